# lexiphon_missing_juce_fixes(<tree> <patch dir> <out>): which of the fixes in <patch dir> the
# JUCE tree lacks, a line "  <patch>: <cost>" each, in the order of the series (empty when the
# tree has them all). scripts/juce-patches.sh decides which are missing and gives each one's
# "Cost:" line, or else the summary of its Description.
function(lexiphon_missing_juce_fixes tree patchDir out)
    execute_process(COMMAND bash "${CMAKE_CURRENT_FUNCTION_LIST_DIR}/../scripts/juce-patches.sh"
            missing "${tree}" "${patchDir}" --cost
        RESULT_VARIABLE status OUTPUT_VARIABLE lines ERROR_VARIABLE error)
    if(NOT status EQUAL 0)
        string(STRIP "${error}" error)
        set(${out} "  (the tree could not be checked: ${error})\n" PARENT_SCOPE)
        return()
    endif()
    string(REGEX REPLACE "([^\n]+)" "  \\1" lines "${lines}")
    set(${out} "${lines}" PARENT_SCOPE)
endfunction()
