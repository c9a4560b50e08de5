# The letter lab's own tests (lab/), under the label `lab`: run by CI after the release stage, outside
# the release gate (scripts/test.sh). They speak letters with espeak-ng and flite and judge them with
# pocketsphinx, which the lab stage of scripts/setup.sh installs.
if(NOT LEXIPHON_SANITIZE)
    foreach(module test_sound test_panel test_recogniser test_report test_vocoder test_listener)
        add_test(NAME lab.${module}
            COMMAND /usr/bin/python3 -m unittest -v tests.${module}
            WORKING_DIRECTORY "${CMAKE_SOURCE_DIR}/lab")
        set_tests_properties(lab.${module} PROPERTIES
            LABELS lab
            ENVIRONMENT PYTHONDONTWRITEBYTECODE=1)
    endforeach()
endif()
