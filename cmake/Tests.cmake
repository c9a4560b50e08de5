# Unit tests link the plug-in's shared code, so no plug-in source is compiled twice.
find_package(GTest REQUIRED)
include(GoogleTest)

# lexiphon_add_test(<name> <sources...> [LABEL <label>] [TIMEOUT <seconds>] [ON_SCREEN]): the
# label is unit unless given; ON_SCREEN tests put windows on the shared X display and so run one
# at a time; TIMEOUT bounds each test case.
function(lexiphon_add_test name)
    cmake_parse_arguments(PARSE_ARGV 1 arg "ON_SCREEN" "LABEL;TIMEOUT" "")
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
    set(extra)
    if(arg_ON_SCREEN)
        list(APPEND extra RESOURCE_LOCK x11-screen)
    endif()
    if(NOT arg_TIMEOUT)
        set(arg_TIMEOUT 300)
    endif()
    list(APPEND extra TIMEOUT ${arg_TIMEOUT})
    gtest_discover_tests(${name} DISCOVERY_TIMEOUT 60 PROPERTIES LABELS ${label} ${extra})
endfunction()

lexiphon_add_test(LexiphonProcessorTest tests/LexiphonProcessorTest.cpp)
lexiphon_add_test(OneShotVoiceTest tests/OneShotVoiceTest.cpp)
lexiphon_add_test(LetterRecordingsTest tests/LetterRecordingsTest.cpp)
# The framework's own speed-ups beside JUCE 8.0.6's stock modules built from the same tree with the series
# taken off (cmake/JuceStock.cmake), asked the same thing through tests/FrameworkSides.h: each must give the
# same bytes.
include(JuceStock)
function(lexiphon_add_stock_test name)
    lexiphon_add_test(${name} ${ARGN})
    target_link_libraries(${name} PRIVATE LexiphonFrameworkSides)
    target_include_directories(${name} PRIVATE "${CMAKE_SOURCE_DIR}/tests")
endfunction()
# The single-channel box blur, which the project's JUCE tree computes in another order.
lexiphon_add_stock_test(ImageEffectsTest tests/ImageEffectsTest.cpp)
# Gradient fills, which the project's JUCE tree writes without blending where the colour is opaque.
lexiphon_add_stock_test(GraphicsGradientTest tests/GraphicsGradientTest.cpp)
# Solid fills under shaped clips, which go through the renderer's templates that the project's JUCE tree
# changes.
lexiphon_add_stock_test(GraphicsSolidFillTest tests/GraphicsSolidFillTest.cpp)
# A single-channel image sampled under a transform, which the project's JUCE tree computes in another order
# for a scale.
lexiphon_add_stock_test(TransformedImageFillTest tests/TransformedImageFillTest.cpp)
lexiphon_add_test(SegmentLetterTest tests/SegmentLetterTest.cpp)
lexiphon_add_test(ValueTreeStreamTest tests/ValueTreeStreamTest.cpp)
# Doubles as text beside the stock modules, and text as doubles beside the C library, which the project's JUCE
# tree keeps from an undefined cast of NaN to int and from overflowing a long exponent.
lexiphon_add_stock_test(DoubleTextTest tests/DoubleTextTest.cpp)
# Damaged files that crashed or hung the framework's readers: a hang ends at the timeout.
lexiphon_add_test(AudioFormatReaderTest tests/AudioFormatReaderTest.cpp TIMEOUT 60)
# Float rectangles merged into a list, which the project's JUCE tree keeps from cutting a rounded piece without end.
lexiphon_add_test(RectangleListTest tests/RectangleListTest.cpp TIMEOUT 120)
lexiphon_add_test(LetterButtonTest tests/LetterButtonTest.cpp)
lexiphon_add_test(LexiphonEditorTest tests/LexiphonEditorTest.cpp)
# The face's recorded pixels are compared as SHA-256 hashes: the framework's hashing
# module, which the plug-in itself does not need, is compiled into this test alone.
target_sources(LexiphonEditorTest PRIVATE "${JUCE_DIR}/modules/juce_cryptography/juce_cryptography.cpp")

# Runs the built lexiphon-render as a child process and reads what it writes.
if(TARGET lexiphon-render)
    # Every case runs the tool, which the runner kills after two minutes; ctest bounds the rest.
    lexiphon_add_test(LexiphonRenderTest tests/LexiphonRenderTest.cpp ON_SCREEN TIMEOUT 300)
    target_include_directories(LexiphonRenderTest PRIVATE "${JUCE_DIR}/modules")
    target_compile_definitions(LexiphonRenderTest PRIVATE
        LEXIPHON_VERSION="${PROJECT_VERSION}"
        LEXIPHON_RENDER_TOOL="$<TARGET_FILE:lexiphon-render>"
        LEXIPHON_BUNDLE_PATH="${LEXIPHON_BUNDLE}")
    add_dependencies(LexiphonRenderTest lexiphon-render)
    # The picture of an uncovered editor is held to the recorded face's hash.
    target_sources(LexiphonRenderTest PRIVATE "${JUCE_DIR}/modules/juce_cryptography/juce_cryptography.cpp")
    # A window of its own on the display, over the editor's key.
    target_link_libraries(LexiphonRenderTest PRIVATE X11::X11)
endif()

lexiphon_add_test(LexiphonProcessorStressTest tests/LexiphonProcessorStressTest.cpp)
# ThreadSanitizer runs this label alone; the other stages run every label.
lexiphon_add_test(LexiphonProcessorConcurrencyTest tests/LexiphonProcessorConcurrencyTest.cpp LABEL concurrency)
# The counting allocator replaces malloc and operator new, which the sanitizers replace themselves.
if(NOT LEXIPHON_SANITIZE)
    lexiphon_add_test(LexiphonProcessorAllocationTest tests/LexiphonProcessorAllocationTest.cpp
        tests/AllocationGuard.cpp)
endif()

# How a JUCE tree's fixes are found and applied, on a scratch copy of the files the series touches.
add_test(NAME JucePatchesTest
    COMMAND bash ${CMAKE_SOURCE_DIR}/tests/juce-patches-test.sh ${CMAKE_SOURCE_DIR} ${JUCE_DIR}
        ${CMAKE_CURRENT_BINARY_DIR}/juce-patches-test)
set_tests_properties(JucePatchesTest PROPERTIES LABELS unit TIMEOUT 300)

# One format for the project's own C++ sources; the release stage fails on a file that differs.
if(NOT LEXIPHON_SANITIZE)
    find_program(LEXIPHON_CLANG_FORMAT NAMES clang-format-14 clang-format REQUIRED)
    add_test(NAME Format.ClangFormat
        COMMAND bash ${CMAKE_SOURCE_DIR}/tests/check-format.sh ${CMAKE_SOURCE_DIR} ${LEXIPHON_CLANG_FORMAT})
    set_tests_properties(Format.ClangFormat PROPERTIES LABELS unit TIMEOUT 120)
endif()

include(HostTests)
include(MakeLettersTests)
include(Validator)
if(LEXIPHON_PACKAGE)
    include(PackageTests)
endif()
