# lexiphon_missing_juce_fixes(<tree> <patch dir> <out>): which of the fixes in <patch dir> the
# JUCE tree lacks, a line "  <patch>: <cost>" each (empty when the tree has them all). A fix is in
# the tree when its patch reverses cleanly. The cost is the patch header's "Cost:" line, or else
# the first paragraph of its reason.
function(lexiphon_missing_juce_fixes tree patchDir out)
    find_program(LEXIPHON_PATCH_COMMAND patch)
    if(NOT LEXIPHON_PATCH_COMMAND)
        set(${out} "  (the patch program is missing, so the tree could not be checked)\n" PARENT_SCOPE)
        return()
    endif()

    file(GLOB patches "${patchDir}/*.patch")
    list(SORT patches)
    set(missing "")
    foreach(p IN LISTS patches)
        execute_process(COMMAND "${LEXIPHON_PATCH_COMMAND}" -p1 -R --dry-run -s -f -d "${tree}"
            INPUT_FILE "${p}" RESULT_VARIABLE status OUTPUT_QUIET ERROR_QUIET)
        if(status EQUAL 0)
            continue()
        endif()

        file(READ "${p}" text)
        if(text MATCHES "(^|\n)Cost: ([^\n]*)")
            set(cost "${CMAKE_MATCH_2}")
        else()
            string(FIND "${text}" "\n\n" end)
            string(SUBSTRING "${text}" 0 ${end} cost)
            string(REGEX REPLACE "[ \t\n]+" " " cost "${cost}")
        endif()
        get_filename_component(name "${p}" NAME)
        string(APPEND missing "  ${name}: ${cost}\n")
    endforeach()
    set(${out} "${missing}" PARENT_SCOPE)
endfunction()
