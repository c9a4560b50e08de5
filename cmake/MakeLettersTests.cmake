# The letter generator's own tests (tools/make-letters), run by Debian's Python with its numpy.
# Plain Python gains nothing from the sanitizer builds, so only the release stage runs them.
if(NOT LEXIPHON_SANITIZE)
    foreach(module test_synth test_frames test_recording test_encode test_rebuild test_speak test_sounds)
        add_test(NAME make-letters.${module}
            COMMAND /usr/bin/python3 -m unittest -v tests.${module}
            WORKING_DIRECTORY "${CMAKE_SOURCE_DIR}/tools/make-letters")
        set_tests_properties(make-letters.${module} PROPERTIES
            LABELS unit
            ENVIRONMENT PYTHONDONTWRITEBYTECODE=1)
    endforeach()
    # The neural voices speak through the lab's venv, which only scripts/setup.sh lab makes: these run
    # in the lab stage (label lab), the shipped letters' consonant check among them.
    add_test(NAME make-letters.test_piper
        COMMAND /usr/bin/python3 -m unittest -v tests.test_piper
        WORKING_DIRECTORY "${CMAKE_SOURCE_DIR}/tools/make-letters")
    set_tests_properties(make-letters.test_piper PROPERTIES
        LABELS lab
        ENVIRONMENT PYTHONDONTWRITEBYTECODE=1)
endif()
