# lexiphon_missing_juce_fixes(<tree> <patch dir> <out>): which of the fixes in <patch dir> the
# JUCE tree lacks, a line "  <patch>: <cost>" each, in the order of the series (empty when the
# tree has them all). scripts/juce-patches.sh decides which are missing; the cost is the patch
# header's "Cost:" line, or else the first paragraph of its reason.
function(lexiphon_missing_juce_fixes tree patchDir out)
    execute_process(COMMAND bash "${CMAKE_CURRENT_FUNCTION_LIST_DIR}/../scripts/juce-patches.sh"
            missing "${tree}" "${patchDir}"
        RESULT_VARIABLE status OUTPUT_VARIABLE names ERROR_VARIABLE error)
    if(NOT status EQUAL 0)
        string(STRIP "${error}" error)
        set(${out} "  (the tree could not be checked: ${error})\n" PARENT_SCOPE)
        return()
    endif()

    string(REPLACE "\n" ";" names "${names}")
    set(missing "")
    foreach(name IN LISTS names)
        if(name STREQUAL "")
            continue()
        endif()
        file(READ "${patchDir}/${name}" text)
        if(text MATCHES "(^|\n)Cost: ([^\n]*)")
            set(cost "${CMAKE_MATCH_2}")
        else()
            string(FIND "${text}" "\n\n" end)
            string(SUBSTRING "${text}" 0 ${end} cost)
            string(REGEX REPLACE "[ \t\n]+" " " cost "${cost}")
        endif()
        string(APPEND missing "  ${name}: ${cost}\n")
    endforeach()
    set(${out} "${missing}" PARENT_SCOPE)
endfunction()
