# JUCE 8.0.6's own drawing, for the drawing fuzzer to compare the patched renderer with: the modules that
# drawing needs (juce_core, juce_events, juce_graphics), copied from the JUCE tree with every patch in
# patches/juce/ reversed, and compiled into LexiphonJuceStock with the framework's namespace renamed
# (juce becomes juce_stock), so that both copies live in one process without a symbol in common.
# Harfbuzz and SheenBidi, which no patch touches and which are C, come from the patched build.

set(LEXIPHON_STOCK_MODULES juce_core juce_events juce_graphics)
set(_stock_tree "${CMAKE_BINARY_DIR}/juce-stock")

# The patches in the order they are applied (a series file when there is one), so that they can be
# taken out in the opposite order.
function(_lexiphon_patches_in_order out)
    set(dir "${CMAKE_SOURCE_DIR}/patches/juce")
    if(EXISTS "${dir}/series")
        set_property(DIRECTORY "${CMAKE_SOURCE_DIR}" APPEND PROPERTY CMAKE_CONFIGURE_DEPENDS "${dir}/series")
        file(STRINGS "${dir}/series" names REGEX "^[^#]")
        set(patches)
        foreach(name IN LISTS names)
            string(STRIP "${name}" name)
            if(name)
                list(APPEND patches "${dir}/${name}")
            endif()
        endforeach()
    else()
        file(GLOB patches "${dir}/*.patch")
        list(SORT patches)
    endif()
    set(${out} "${patches}" PARENT_SCOPE)
endfunction()

function(_lexiphon_make_stock_tree tree)
    _lexiphon_patches_in_order(patches)
    set(fingerprint "${JUCE_DIR}\n")
    foreach(p IN LISTS patches)
        file(SHA256 "${p}" hash)
        string(APPEND fingerprint "${p} ${hash}\n")
    endforeach()
    set_property(DIRECTORY "${CMAKE_SOURCE_DIR}" APPEND PROPERTY CMAKE_CONFIGURE_DEPENDS ${patches})
    if(EXISTS "${tree}/.made-from")
        file(READ "${tree}/.made-from" made)
        if(made STREQUAL fingerprint)
            return()
        endif()
    endif()

    message(STATUS "Making JUCE's stock drawing modules for the drawing fuzzer in ${tree}")
    file(REMOVE_RECURSE "${tree}")
    foreach(module IN LISTS LEXIPHON_STOCK_MODULES)
        file(COPY "${JUCE_DIR}/modules/${module}" DESTINATION "${tree}/modules")
    endforeach()
    # Every file a patch touches, so that each patch can be reversed whole.
    foreach(p IN LISTS patches)
        file(STRINGS "${p}" targets REGEX "^\\+\\+\\+ b/")
        foreach(target IN LISTS targets)
            string(REGEX REPLACE "^\\+\\+\\+ b/([^\t\r]*).*" "\\1" path "${target}")
            if(NOT EXISTS "${tree}/${path}" AND EXISTS "${JUCE_DIR}/${path}")
                get_filename_component(dir "${tree}/${path}" DIRECTORY)
                file(COPY "${JUCE_DIR}/${path}" DESTINATION "${dir}")
            endif()
        endforeach()
    endforeach()

    find_program(LEXIPHON_PATCH_COMMAND patch REQUIRED)
    list(REVERSE patches)
    foreach(p IN LISTS patches)
        get_filename_component(name "${p}" NAME)
        execute_process(COMMAND "${LEXIPHON_PATCH_COMMAND}" -p1 -R -E -s -f --no-backup-if-mismatch -d "${tree}" INPUT_FILE "${p}"
            RESULT_VARIABLE status OUTPUT_VARIABLE output ERROR_VARIABLE output)
        if(NOT status EQUAL 0)
            # A tree given without this fix is already stock here.
            execute_process(COMMAND "${LEXIPHON_PATCH_COMMAND}" -p1 -N --dry-run -s -f -d "${tree}" INPUT_FILE "${p}"
                RESULT_VARIABLE applies OUTPUT_QUIET ERROR_QUIET)
            if(NOT applies EQUAL 0)
                message(FATAL_ERROR "${name} neither reverses nor applies in the copy of ${JUCE_DIR}:\n${output}")
            endif()
        endif()
    endforeach()
    file(WRITE "${tree}/.made-from" "${fingerprint}")
endfunction()

_lexiphon_make_stock_tree("${_stock_tree}")

set(_stock_modules "${_stock_tree}/modules")
add_library(LexiphonJuceStock STATIC
    "${_stock_modules}/juce_core/juce_core.cpp"
    "${_stock_modules}/juce_core/juce_core_CompilationTime.cpp"
    "${_stock_modules}/juce_events/juce_events.cpp"
    "${_stock_modules}/juce_graphics/juce_graphics.cpp"
    "${CMAKE_SOURCE_DIR}/tests/fuzz/DrawScene.cpp")
lexiphon_strict_warnings("${CMAKE_SOURCE_DIR}/tests/fuzz/DrawScene.cpp")
target_include_directories(LexiphonJuceStock PRIVATE "${_stock_modules}" "${CMAKE_SOURCE_DIR}/tests/fuzz")
# The settings the plug-in's modules are built with, for the three modules alone.
target_compile_definitions(LexiphonJuceStock PRIVATE
    juce=juce_stock
    LEXIPHON_DRAW_SIDE=stock
    JUCE_GLOBAL_MODULE_SETTINGS_INCLUDED=1
    JUCE_MODULE_AVAILABLE_juce_core=1
    JUCE_MODULE_AVAILABLE_juce_events=1
    JUCE_MODULE_AVAILABLE_juce_graphics=1
    JUCE_STANDALONE_APPLICATION=0
    JUCE_USE_CURL=0
    JUCE_WEB_BROWSER=0
    JUCE_REPORT_APP_USAGE=0)
target_link_libraries(LexiphonJuceStock PRIVATE juce::pkgconfig_juce_graphics_LINUX_DEPS
    juce::pkgconfig_JUCE_IMG_LINUX_DEPS)
# The fonts' C libraries, which the stock modules call but do not build.
target_link_libraries(LexiphonJuceStock INTERFACE $<LINK_ONLY:Lexiphon>)
