# LEXIPHON_SANITIZE: a comma-separated list for -fsanitize (address,undefined
# or thread). Applied to everything, JUCE included, so that the instrumented
# code and the runtime agree about every allocation and every lock.
set(LEXIPHON_SANITIZE "" CACHE STRING "Sanitizers to build with (address,undefined | thread)")

if(LEXIPHON_SANITIZE)
    add_compile_options(-fsanitize=${LEXIPHON_SANITIZE} -fno-omit-frame-pointer -g)
    add_link_options(-fsanitize=${LEXIPHON_SANITIZE})
    # UBSan's checks stay recoverable, as only those can be suppressed; the test presets set
    # UBSAN_OPTIONS=halt_on_error=1, so any report that is not suppressed still ends the run.
    if(LEXIPHON_SANITIZE MATCHES "undefined")
        add_compile_options(-fsanitize-recover=undefined)
    endif()
    # A shared module gets no sanitizer runtime of its own: it uses the one in
    # the host executable that loads it, so its sanitizer symbols stay
    # undefined at link time. JUCE links plug-in modules with --no-undefined;
    # undo that, after JUCE's own option, once the bundle target exists.
    function(_lexiphon_allow_runtime_from_host)
        if(TARGET Lexiphon_VST3)
            target_link_options(Lexiphon_VST3 PRIVATE "LINKER:-z,undefs")
        endif()
    endfunction()
    cmake_language(DEFER DIRECTORY "${CMAKE_SOURCE_DIR}" CALL _lexiphon_allow_runtime_from_host)
endif()

if(LEXIPHON_BUILD_FUZZERS)
    if(NOT CMAKE_CXX_COMPILER_ID MATCHES "Clang")
        message(FATAL_ERROR "The fuzz targets need clang's libFuzzer")
    endif()
    # Coverage for the whole build; only the fuzz executables link libFuzzer's main.
    add_compile_options(-fsanitize=fuzzer-no-link)
endif()
