if(NOT CMAKE_CXX_COMPILER_ID MATCHES "Clang")
    message(FATAL_ERROR "The fuzz targets need clang's libFuzzer")
endif()
if(NOT TARGET LexiphonVst3Hosting)
    message(FATAL_ERROR "The fuzz targets need the test build (LEXIPHON_BUILD_TESTS=ON)")
endif()

# Each target is a libFuzzer executable and a ctest test that fuzzes it for a
# bounded time from the seeds committed under tests/fuzz/corpus/<name>.
set(LEXIPHON_FUZZ_SECONDS 60 CACHE STRING "How long each fuzz test runs")

function(lexiphon_add_fuzzer name source)
    set(target lexiphon-fuzz-${name})
    add_executable(${target} ${source})
    lexiphon_strict_warnings(${source})
    target_link_options(${target} PRIVATE -fsanitize=fuzzer)
    target_link_libraries(${target} PRIVATE Lexiphon LexiphonLetters juce::juce_recommended_config_flags ${ARGN})
    target_include_directories(${target} PRIVATE $<TARGET_PROPERTY:Lexiphon,INCLUDE_DIRECTORIES>
        "${CMAKE_SOURCE_DIR}/tests")
    target_compile_definitions(${target} PRIVATE $<TARGET_PROPERTY:Lexiphon,COMPILE_DEFINITIONS>
        LEXIPHON_BUNDLE_PATH="${LEXIPHON_BUNDLE}")
    set_target_properties(${target} PROPERTIES RUNTIME_OUTPUT_DIRECTORY "${CMAKE_BINARY_DIR}/fuzz")

    add_test(NAME Fuzz.${name}
        COMMAND "${CMAKE_SOURCE_DIR}/tests/fuzz/run-fuzzer.sh" $<TARGET_FILE:${target}>
            "${CMAKE_SOURCE_DIR}/tests/fuzz/corpus/${name}" ${LEXIPHON_FUZZ_SECONDS}
            "${CMAKE_BINARY_DIR}/fuzz/artifacts/${name}")
    math(EXPR timeout "${LEXIPHON_FUZZ_SECONDS} + 120")
    set_tests_properties(Fuzz.${name} PROPERTIES LABELS fuzz TIMEOUT ${timeout})
endfunction()

lexiphon_add_fuzzer(state tests/fuzz/StateFuzzer.cpp LexiphonVst3Hosting)
add_dependencies(lexiphon-fuzz-state Lexiphon_VST3)
lexiphon_add_fuzzer(sample-loader tests/fuzz/SampleLoaderFuzzer.cpp)

# lexiphon-render's readers, which the tool runs on MIDI and text files from anywhere. This build makes no
# tools, so their two sources are compiled here alone; a build with both compiles them once for each, since
# the tool's JUCE modules are configured apart from the plug-in's.
set(LEXIPHON_RENDER_READERS tools/lexiphon-render/MidiScript.cpp tools/lexiphon-render/ScriptInput.cpp)
lexiphon_add_fuzzer(render-script tests/fuzz/RenderScriptFuzzer.cpp)
target_sources(lexiphon-fuzz-render-script PRIVATE ${LEXIPHON_RENDER_READERS})
lexiphon_strict_warnings(${LEXIPHON_RENDER_READERS})
target_include_directories(lexiphon-fuzz-render-script PRIVATE "${CMAKE_SOURCE_DIR}/tools/lexiphon-render")

# Scenes drawn with the patched renderer and with JUCE 8.0.6's own, which must agree pixel for pixel.
include(JuceStock)
lexiphon_add_fuzzer(draw tests/fuzz/DrawFuzzer.cpp LexiphonDrawSceneStock)
target_sources(lexiphon-fuzz-draw PRIVATE tests/fuzz/DrawScene.cpp)
target_compile_definitions(lexiphon-fuzz-draw PRIVATE LEXIPHON_DRAW_SIDE=patched LEXIPHON_DRAW_PATCHED=1)
# The renderers keep their edge counters, but not the tracing of every comparison: in the pixel loops it is a
# call per pixel, over half of each scene's time, and the values the search steers by are the decoder's.
target_compile_options(LexiphonJuceStock PRIVATE -fno-sanitize-coverage=trace-cmp)
set_source_files_properties("${JUCE_DIR}/modules/juce_graphics/juce_graphics.cpp" PROPERTIES
    COMPILE_OPTIONS -fno-sanitize-coverage=trace-cmp)
