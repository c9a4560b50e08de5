# Writes OUT, a header naming the commit SOURCE_DIR is at ("-dirty" when a tracked file other than a
# generated Markdown table differs from it), only when that changes, so that the benchmark is
# recompiled exactly when the commit it is built from changes.
execute_process(COMMAND git rev-parse --short HEAD WORKING_DIRECTORY "${SOURCE_DIR}"
    OUTPUT_VARIABLE commit OUTPUT_STRIP_TRAILING_WHITESPACE RESULT_VARIABLE failed ERROR_QUIET)
if(failed OR commit STREQUAL "")
    set(commit "an unknown commit")
else()
    execute_process(COMMAND git status --porcelain --untracked-files=no -- ":(top)" ":(top,exclude,glob)**/*.md"
        WORKING_DIRECTORY "${SOURCE_DIR}" OUTPUT_VARIABLE changes ERROR_QUIET)
    if(NOT changes STREQUAL "")
        string(APPEND commit "-dirty")
    endif()
endif()
file(WRITE "${OUT}.new" "#pragma once\n#define LEXIPHON_BENCH_COMMIT \"${commit}\"\n")
file(COPY_FILE "${OUT}.new" "${OUT}" ONLY_IF_DIFFERENT)
file(REMOVE "${OUT}.new")
