# The benchmark binary links the plug-in's shared code, like the unit tests,
# so no framework module is compiled a second time.
find_package(benchmark REQUIRED)

set(LEXIPHON_BENCH_SOURCES
    benchmarks/BenchMain.cpp
    benchmarks/RenderBench.cpp
    benchmarks/StartupBench.cpp
    benchmarks/EditorBench.cpp)

add_executable(lexiphon-bench ${LEXIPHON_BENCH_SOURCES})
lexiphon_strict_warnings(${LEXIPHON_BENCH_SOURCES})
target_link_libraries(lexiphon-bench PRIVATE Lexiphon LexiphonLetters benchmark::benchmark
    juce::juce_recommended_config_flags)
# The stock framework's blur, asked through the tests' FrameworkSides.h, is timed beside the framework's own.
include(JuceStock)
target_link_libraries(lexiphon-bench PRIVATE LexiphonFrameworkStock)
target_include_directories(lexiphon-bench PRIVATE $<TARGET_PROPERTY:Lexiphon,INCLUDE_DIRECTORIES>
    "${CMAKE_SOURCE_DIR}/tests")
target_compile_definitions(lexiphon-bench PRIVATE $<TARGET_PROPERTY:Lexiphon,COMPILE_DEFINITIONS>)

# The commit the binary is built from, which the tables it writes name: looked at on every build, and
# the header rewritten only when it changes (or the tree is modified), so BenchMain.cpp is then rebuilt.
set(LEXIPHON_BENCH_COMMIT_HEADER "${CMAKE_CURRENT_BINARY_DIR}/generated/BenchCommit.h")
add_custom_target(lexiphon-bench-commit
    COMMAND ${CMAKE_COMMAND} -DSOURCE_DIR=${CMAKE_SOURCE_DIR} -DOUT=${LEXIPHON_BENCH_COMMIT_HEADER}
        -P ${CMAKE_SOURCE_DIR}/cmake/BenchCommit.cmake
    BYPRODUCTS ${LEXIPHON_BENCH_COMMIT_HEADER}
    VERBATIM)
add_dependencies(lexiphon-bench lexiphon-bench-commit)
target_include_directories(lexiphon-bench PRIVATE "${CMAKE_CURRENT_BINARY_DIR}/generated")

# Scanning the bundle goes through the VST3 SDK's hosting code, kept in its own
# source file so the SDK's headers never meet the framework's.
if(TARGET LexiphonVst3Hosting)
    target_sources(lexiphon-bench PRIVATE benchmarks/ScanBench.cpp)
    lexiphon_strict_warnings(benchmarks/ScanBench.cpp)
    target_link_libraries(lexiphon-bench PRIVATE LexiphonVst3Hosting)
    set_source_files_properties(benchmarks/ScanBench.cpp PROPERTIES COMPILE_DEFINITIONS
        "LEXIPHON_BUNDLE_PATH=\"${LEXIPHON_BUNDLE}\"")
    add_dependencies(lexiphon-bench Lexiphon_VST3)
endif()
