# JUCE 8.0.6's own drawing, for the framework tests and the drawing fuzzer to compare the patched framework
# with: the modules that drawing needs (juce_core, juce_events, juce_graphics), copied from the JUCE tree
# with the series of patches/juce/ taken off by scripts/juce-patches.sh, and compiled into LexiphonJuceStock
# with the framework's namespace renamed (juce becomes juce_stock), so that both copies live in one process
# without a symbol in common.
# Harfbuzz and SheenBidi, which no patch touches and which are C, come from the patched build.

set(LEXIPHON_STOCK_MODULES juce_core juce_events juce_graphics)
set(_stock_tree "${CMAKE_BINARY_DIR}/juce-stock")
set(_juce_patches "${CMAKE_SOURCE_DIR}/scripts/juce-patches.sh")

# The series' patches in order, as scripts/juce-patches.sh reads them; a change to any of them, to
# the series or to the script configures again.
function(_lexiphon_patches_in_order out)
    execute_process(COMMAND bash "${_juce_patches}" list
        RESULT_VARIABLE status OUTPUT_VARIABLE patches ERROR_VARIABLE error)
    if(NOT status EQUAL 0)
        message(FATAL_ERROR "The series of patches/juce/ cannot be read:\n${error}")
    endif()
    string(STRIP "${patches}" patches)
    string(REPLACE "\n" ";" patches "${patches}")
    set_property(DIRECTORY "${CMAKE_SOURCE_DIR}" APPEND PROPERTY CMAKE_CONFIGURE_DEPENDS
        "${CMAKE_SOURCE_DIR}/patches/juce/series" "${_juce_patches}" ${patches})
    set(${out} "${patches}" PARENT_SCOPE)
endfunction()

# A hash of the files of JUCE_DIR that the stock copy is made from, by name and content: every file of
# the modules named and every file the series touches. They are configure dependencies too, so that a
# tree updated in place configures again.
function(_lexiphon_stock_sources_hash modules out)
    set(names "")
    foreach(module IN LISTS modules)
        file(GLOB_RECURSE files LIST_DIRECTORIES false RELATIVE "${JUCE_DIR}" "${JUCE_DIR}/modules/${module}/*")
        list(APPEND names ${files})
    endforeach()
    execute_process(COMMAND bash "${_juce_patches}" files "${JUCE_DIR}"
        OUTPUT_VARIABLE touched COMMAND_ERROR_IS_FATAL ANY)
    string(REPLACE "\n" ";" touched "${touched}")
    list(APPEND names ${touched})
    list(REMOVE_ITEM names "")
    list(REMOVE_DUPLICATES names)
    list(SORT names)
    set(listing "")
    set(paths "")
    foreach(name IN LISTS names)
        file(SHA256 "${JUCE_DIR}/${name}" hash)
        string(APPEND listing "${hash}  ${name}\n")
        list(APPEND paths "${JUCE_DIR}/${name}")
    endforeach()
    set_property(DIRECTORY "${CMAKE_SOURCE_DIR}" APPEND PROPERTY CMAKE_CONFIGURE_DEPENDS ${paths})
    string(SHA256 hash "${listing}")
    set(${out} "${hash}" PARENT_SCOPE)
endfunction()

# The stock modules, made by the script with the series taken off (without fuzz), and made again
# only when the files they are made from, the module list or what the series does to a tree changes.
function(_lexiphon_make_stock_tree tree)
    _lexiphon_patches_in_order(patches)
    execute_process(COMMAND bash "${_juce_patches}" stamp OUTPUT_VARIABLE stamp OUTPUT_STRIP_TRAILING_WHITESPACE
        COMMAND_ERROR_IS_FATAL ANY)
    _lexiphon_stock_sources_hash("${LEXIPHON_STOCK_MODULES}" sources)
    string(JOIN "," modules ${LEXIPHON_STOCK_MODULES})
    set(fingerprint "${modules}\n${stamp}\n${sources}")
    if(EXISTS "${tree}/.made-from")
        file(READ "${tree}/.made-from" made)
        if(made STREQUAL fingerprint)
            return()
        endif()
    endif()

    message(STATUS "Making JUCE's stock drawing modules for the drawing fuzzer in ${tree}")
    file(REMOVE_RECURSE "${tree}")
    execute_process(COMMAND bash "${_juce_patches}" stock "${JUCE_DIR}" "${tree}" --modules "${modules}"
        RESULT_VARIABLE status ERROR_VARIABLE error)
    if(NOT status EQUAL 0)
        message(FATAL_ERROR "No stock copy of ${JUCE_DIR}:\n${error}")
    endif()
    file(WRITE "${tree}/.made-from" "${fingerprint}")
endfunction()

_lexiphon_make_stock_tree("${_stock_tree}")

# Both the tests and the fuzzers ask for the stock modules.
if(TARGET LexiphonJuceStock)
    return()
endif()

set(_stock_modules "${_stock_tree}/modules")
# The settings the plug-in's modules are built with, for the three modules alone.
set(_stock_definitions
    juce=juce_stock
    JUCE_GLOBAL_MODULE_SETTINGS_INCLUDED=1
    JUCE_MODULE_AVAILABLE_juce_core=1
    JUCE_MODULE_AVAILABLE_juce_events=1
    JUCE_MODULE_AVAILABLE_juce_graphics=1
    JUCE_STANDALONE_APPLICATION=0
    JUCE_USE_CURL=0
    JUCE_WEB_BROWSER=0
    JUCE_REPORT_APP_USAGE=0)

add_library(LexiphonJuceStock STATIC
    "${_stock_modules}/juce_core/juce_core.cpp"
    "${_stock_modules}/juce_core/juce_core_CompilationTime.cpp"
    "${_stock_modules}/juce_events/juce_events.cpp"
    "${_stock_modules}/juce_graphics/juce_graphics.cpp")
target_include_directories(LexiphonJuceStock PRIVATE "${_stock_modules}")
target_compile_definitions(LexiphonJuceStock PRIVATE ${_stock_definitions})
target_link_libraries(LexiphonJuceStock PRIVATE juce::juce_recommended_config_flags
    juce::pkgconfig_juce_graphics_LINUX_DEPS juce::pkgconfig_JUCE_IMG_LINUX_DEPS)
# The fonts' C libraries, which the stock modules call but do not build.
target_link_libraries(LexiphonJuceStock INTERFACE $<LINK_ONLY:Lexiphon>)

# lexiphon_add_stock_side(<target> <source> <side macro> [include dirs...]): a library of one of the
# project's sources compiled against the stock headers, with <side macro>=stock naming the side it is on.
# The source's interface holds nothing of the framework, so that it links beside the patched one.
function(lexiphon_add_stock_side target source side)
    add_library(${target} STATIC "${source}")
    lexiphon_strict_warnings("${source}")
    target_include_directories(${target} PRIVATE "${_stock_modules}" ${ARGN})
    target_compile_definitions(${target} PRIVATE ${_stock_definitions} ${side}=stock)
    target_link_libraries(${target} PRIVATE juce::juce_recommended_config_flags PUBLIC LexiphonJuceStock)
endfunction()

# The drawing fuzzer's scene.
lexiphon_add_stock_side(LexiphonDrawSceneStock "${CMAKE_SOURCE_DIR}/tests/fuzz/DrawScene.cpp" LEXIPHON_DRAW_SIDE
    "${CMAKE_SOURCE_DIR}/tests/fuzz")

# The framework tests' questions, asked of either JUCE (tests/FrameworkSides.h): the patched side is compiled
# like the tests, against the plug-in's modules.
set(_sides_source "${CMAKE_SOURCE_DIR}/tests/FrameworkSides.cpp")
lexiphon_add_stock_side(LexiphonFrameworkStock "${_sides_source}" LEXIPHON_FRAMEWORK_SIDE "${CMAKE_SOURCE_DIR}/tests")
add_library(LexiphonFrameworkPatched STATIC "${_sides_source}")
target_include_directories(LexiphonFrameworkPatched PRIVATE $<TARGET_PROPERTY:Lexiphon,INCLUDE_DIRECTORIES>
    "${CMAKE_SOURCE_DIR}/tests")
target_compile_definitions(LexiphonFrameworkPatched PRIVATE $<TARGET_PROPERTY:Lexiphon,COMPILE_DEFINITIONS>
    LEXIPHON_FRAMEWORK_SIDE=patched)
target_link_libraries(LexiphonFrameworkPatched PRIVATE juce::juce_recommended_config_flags PUBLIC Lexiphon)
add_library(LexiphonFrameworkSides INTERFACE)
target_link_libraries(LexiphonFrameworkSides INTERFACE LexiphonFrameworkPatched LexiphonFrameworkStock)
