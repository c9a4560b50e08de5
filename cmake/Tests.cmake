# Unit tests link the plug-in's shared code, so no plug-in source is compiled twice.
find_package(GTest REQUIRED)
include(GoogleTest)

# lexiphon_add_test(<name> <sources...> [LABEL <label>] [ON_SCREEN]): the label is unit unless
# given; ON_SCREEN tests put windows on the shared X display and so run one at a time.
function(lexiphon_add_test name)
    cmake_parse_arguments(PARSE_ARGV 1 arg "ON_SCREEN" "LABEL" "")
    set(sources ${arg_UNPARSED_ARGUMENTS})
    # One label only: a list would not survive the discovered tests' property expansion.
    set(label unit)
    if(arg_LABEL)
        set(label ${arg_LABEL})
    endif()
    add_executable(${name} ${sources})
    lexiphon_strict_warnings(${sources})
    target_link_libraries(${name} PRIVATE Lexiphon LexiphonLetters GTest::gtest GTest::gtest_main
        juce::juce_recommended_config_flags)
    # The framework's headers and settings as the shared code sees them, without
    # its module sources, which the shared-code library already holds.
    target_include_directories(${name} PRIVATE $<TARGET_PROPERTY:Lexiphon,INCLUDE_DIRECTORIES>)
    target_compile_definitions(${name} PRIVATE $<TARGET_PROPERTY:Lexiphon,COMPILE_DEFINITIONS>
        LEXIPHON_SOURCE_DIR="${CMAKE_SOURCE_DIR}")
    set(lock)
    if(arg_ON_SCREEN)
        set(lock RESOURCE_LOCK x11-screen)
    endif()
    gtest_discover_tests(${name} DISCOVERY_TIMEOUT 60 PROPERTIES LABELS ${label} TIMEOUT 300 ${lock})
endfunction()

lexiphon_add_test(LexiphonProcessorTest tests/LexiphonProcessorTest.cpp)
lexiphon_add_test(OneShotVoiceTest tests/OneShotVoiceTest.cpp)
lexiphon_add_test(AlphabetDataTest tests/AlphabetDataTest.cpp)
lexiphon_add_test(LetterRecordingsTest tests/LetterRecordingsTest.cpp)
lexiphon_add_test(SegmentLetterTest tests/SegmentLetterTest.cpp)
lexiphon_add_test(LetterButtonTest tests/LetterButtonTest.cpp)
lexiphon_add_test(LexiphonEditorTest tests/LexiphonEditorTest.cpp)

# Runs the built lexiphon-render as a child process and reads what it writes.
if(TARGET lexiphon-render)
    lexiphon_add_test(LexiphonRenderTest tests/LexiphonRenderTest.cpp ON_SCREEN)
    target_include_directories(LexiphonRenderTest PRIVATE "${JUCE_DIR}/modules")
    target_compile_definitions(LexiphonRenderTest PRIVATE
        LEXIPHON_RENDER_TOOL="$<TARGET_FILE:lexiphon-render>"
        LEXIPHON_BUNDLE_PATH="${LEXIPHON_BUNDLE}")
    add_dependencies(LexiphonRenderTest lexiphon-render)
endif()

lexiphon_add_test(LexiphonProcessorStressTest tests/LexiphonProcessorStressTest.cpp)
# ThreadSanitizer runs this label alone; the other stages run every label.
lexiphon_add_test(LexiphonProcessorConcurrencyTest tests/LexiphonProcessorConcurrencyTest.cpp LABEL concurrency)
# The counting allocator replaces malloc and operator new, which the sanitizers replace themselves.
if(NOT LEXIPHON_SANITIZE)
    lexiphon_add_test(LexiphonProcessorAllocationTest tests/LexiphonProcessorAllocationTest.cpp
        tests/AllocationGuard.cpp)
endif()

# The configure-time check that a JUCE tree holds the fixes in patches/juce/.
add_test(NAME JucePatchesTest
    COMMAND ${CMAKE_COMMAND} -DSOURCE_DIR=${CMAKE_SOURCE_DIR} -DJUCE_DIR=${JUCE_DIR}
        -DWORK_DIR=${CMAKE_CURRENT_BINARY_DIR}/juce-patches-test -P ${CMAKE_SOURCE_DIR}/tests/JucePatchesTest.cmake)
set_tests_properties(JucePatchesTest PROPERTIES LABELS unit TIMEOUT 60)

include(HostTests)
include(Validator)
