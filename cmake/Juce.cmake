# JUCE 8 from a source tree: a user's own checkout through -DJUCE_DIR, or the
# tree that scripts/setup.sh fetched into the cache.
set(JUCE_DIR "" CACHE PATH "A JUCE 8 source tree")
if(NOT JUCE_DIR)
    # scripts/env.sh alone names JUCE's version and where the fetched tree lies.
    execute_process(COMMAND env -u JUCE_DIR bash -c ". \"$1\" && printf %s \"$LEXIPHON_JUCE_TREE\""
            _ "${CMAKE_SOURCE_DIR}/scripts/env.sh"
        OUTPUT_VARIABLE _lexiphon_juce_tree COMMAND_ERROR_IS_FATAL ANY)
    set(JUCE_DIR "${_lexiphon_juce_tree}" CACHE PATH "A JUCE 8 source tree" FORCE)
endif()
if(NOT EXISTS "${JUCE_DIR}/CMakeLists.txt")
    message(FATAL_ERROR "No JUCE tree at ${JUCE_DIR}: run scripts/setup.sh or pass -DJUCE_DIR=<path>")
endif()

# A tree without the project's fixes builds all the same, but keeps the faults they mend.
include(JucePatches)
lexiphon_missing_juce_fixes("${JUCE_DIR}" "${CMAKE_SOURCE_DIR}/patches/juce" _lexiphon_missing_fixes)
if(_lexiphon_missing_fixes)
    message(WARNING "The JUCE tree at ${JUCE_DIR} lacks these fixes from patches/juce/, "
        "so the plug-in keeps the faults they mend:\n${_lexiphon_missing_fixes}"
        "Apply them with: scripts/juce-patches.sh apply ${JUCE_DIR}")
endif()

add_subdirectory("${JUCE_DIR}" "${CMAKE_BINARY_DIR}/juce" EXCLUDE_FROM_ALL)

set(LEXIPHON_VST3_SDK "${JUCE_DIR}/modules/juce_audio_processors/format_types/VST3_SDK")

# Our own sources build with strict warnings; JUCE's module sources, compiled
# into the same targets, keep the framework's own flags.
set(LEXIPHON_WARNINGS -Wall -Wextra -Wpedantic -Wshadow -Wconversion -Wsign-conversion
    -Wnon-virtual-dtor -Woverloaded-virtual -Werror)

function(lexiphon_strict_warnings)
    set_source_files_properties(${ARGN} PROPERTIES COMPILE_OPTIONS "${LEXIPHON_WARNINGS}")
endfunction()
