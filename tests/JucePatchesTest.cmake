# Checks lexiphon_missing_juce_fixes on a small tree made of the files that the patches touch,
# copied from the JUCE tree: with every fix in it, with one taken out, and with a patch whose
# header has no cost line.
#
#   cmake -DSOURCE_DIR=<repo> -DJUCE_DIR=<tree> -DWORK_DIR=<scratch> -P JucePatchesTest.cmake

list(APPEND CMAKE_MODULE_PATH "${SOURCE_DIR}/cmake")
include(JucePatches)

set(tree "${WORK_DIR}/tree")
set(patchDir "${WORK_DIR}/patches")
file(REMOVE_RECURSE "${WORK_DIR}")
file(MAKE_DIRECTORY "${tree}" "${patchDir}")

find_program(patchCommand patch REQUIRED)
file(GLOB patches "${SOURCE_DIR}/patches/juce/*.patch")
list(SORT patches)
list(LENGTH patches numPatches)
if(numPatches EQUAL 0)
    message(FATAL_ERROR "no patches in ${SOURCE_DIR}/patches/juce")
endif()

foreach(p IN LISTS patches)
    file(COPY "${p}" DESTINATION "${patchDir}")
    file(STRINGS "${p}" targets REGEX "^\\+\\+\\+ b/")
    foreach(target IN LISTS targets)
        string(REGEX REPLACE "^\\+\\+\\+ b/([^\t\r]*).*" "\\1" path "${target}")
        get_filename_component(dir "${tree}/${path}" DIRECTORY)
        file(COPY "${JUCE_DIR}/${path}" DESTINATION "${dir}")
    endforeach()
endforeach()

# The copy gets every fix, whether or not the tree it came from has it.
lexiphon_missing_juce_fixes("${tree}" "${patchDir}" missing)
foreach(p IN LISTS patches)
    get_filename_component(name "${p}" NAME)
    if(missing MATCHES "  ${name}:")
        execute_process(COMMAND "${patchCommand}" -p1 -N -s -d "${tree}" INPUT_FILE "${p}" RESULT_VARIABLE status)
        if(NOT status EQUAL 0)
            message(FATAL_ERROR "${name} does not apply to the copy of ${JUCE_DIR}")
        endif()
    endif()
endforeach()

lexiphon_missing_juce_fixes("${tree}" "${patchDir}" missing)
if(NOT missing STREQUAL "")
    message(FATAL_ERROR "a tree with every fix was reported lacking:\n${missing}")
endif()

# Take the first fix out again: it alone is named, with the cost from its header.
list(GET patches 0 first)
get_filename_component(firstName "${first}" NAME)
file(STRINGS "${first}" costLines REGEX "^Cost: ")
if(NOT costLines)
    message(FATAL_ERROR "${firstName} has no Cost: line in its header")
endif()
list(GET costLines 0 costLine)
string(REGEX REPLACE "^Cost: " "" cost "${costLine}")

execute_process(COMMAND "${patchCommand}" -p1 -R -s -d "${tree}" INPUT_FILE "${first}" RESULT_VARIABLE status)
if(NOT status EQUAL 0)
    message(FATAL_ERROR "could not take ${firstName} out of the copy")
endif()
lexiphon_missing_juce_fixes("${tree}" "${patchDir}" missing)
if(NOT missing STREQUAL "  ${firstName}: ${cost}\n")
    message(FATAL_ERROR "expected only ${firstName} with its cost, got:\n${missing}")
endif()

# Without a Cost: line, the first paragraph of the reason stands for it, on one line.
file(READ "${first}" text)
string(REGEX REPLACE "(^|\n)Cost: [^\n]*\n" "\\1" text "${text}")
file(WRITE "${patchDir}/${firstName}" "${text}")
string(FIND "${text}" "\n\n" end)
string(SUBSTRING "${text}" 0 ${end} reason)
string(REGEX REPLACE "[ \t\n]+" " " reason "${reason}")
lexiphon_missing_juce_fixes("${tree}" "${patchDir}" missing)
if(NOT missing STREQUAL "  ${firstName}: ${reason}\n")
    message(FATAL_ERROR "expected the reason of ${firstName}, got:\n${missing}")
endif()

message(STATUS "the check names exactly the missing fixes")
