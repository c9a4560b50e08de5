# LEXIPHON_SANITIZE: a comma-separated list for -fsanitize (address,undefined
# or thread). Applied to everything, JUCE included, so that the instrumented
# code and the runtime agree about every allocation and every lock.
set(LEXIPHON_SANITIZE "" CACHE STRING "Sanitizers to build with (address,undefined | thread)")

if(LEXIPHON_SANITIZE)
    add_compile_options(-fsanitize=${LEXIPHON_SANITIZE} -fno-omit-frame-pointer -g)
    add_link_options(-fsanitize=${LEXIPHON_SANITIZE})
    if(LEXIPHON_SANITIZE MATCHES "undefined")
        add_compile_options(-fno-sanitize-recover=undefined)
    endif()
endif()

if(LEXIPHON_BUILD_FUZZERS)
    if(NOT CMAKE_CXX_COMPILER_ID MATCHES "Clang")
        message(FATAL_ERROR "The fuzz targets need clang's libFuzzer")
    endif()
    # Coverage for the whole build; only the fuzz executables link libFuzzer's main.
    add_compile_options(-fsanitize=fuzzer-no-link)
endif()
