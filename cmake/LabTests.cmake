# The letter lab's own tests (lab/), under the label `lab`: run by CI after the release stage, outside
# the release gate (scripts/test.sh). They speak letters with espeak-ng and flite and judge them with
# pocketsphinx, which the lab stage of scripts/setup.sh installs. The neural judges' tests run under
# the lab's virtual environment, which the same stage makes; the rest under Debian's python.
if(NOT LEXIPHON_SANITIZE)
    if(DEFINED ENV{LEXIPHON_CACHE})
        set(lab_cache "$ENV{LEXIPHON_CACHE}")
    elseif(DEFINED ENV{XDG_CACHE_HOME})
        set(lab_cache "$ENV{XDG_CACHE_HOME}/lexiphon")
    else()
        set(lab_cache "$ENV{HOME}/.cache/lexiphon")
    endif()
    set(LEXIPHON_LAB_PYTHON "${lab_cache}/lab-venv/bin/python" CACHE FILEPATH
        "The lab's virtual environment's python (scripts/setup.sh lab makes it)")
    set(lab_venv_modules test_whisper test_wav2vec2)
    foreach(module test_sound test_panel test_recogniser test_report test_vocoder test_listener ${lab_venv_modules})
        if(module IN_LIST lab_venv_modules)
            # One line saying what to run when the environment is not there, rather than ctest's
            # "could not find executable". The script is passed as one quoted argument: kept in a
            # variable, its semicolons would split it into several.
            add_test(NAME lab.${module}
                COMMAND /bin/sh -c "[ -x \"$0\" ] || { echo \"$0 is missing: run scripts/setup.sh lab\" >&2; exit 1; }; exec \"$0\" -m unittest -v tests.$1"
                    "${LEXIPHON_LAB_PYTHON}" ${module}
                WORKING_DIRECTORY "${CMAKE_SOURCE_DIR}/lab")
        else()
            add_test(NAME lab.${module}
                COMMAND /usr/bin/python3 -m unittest -v tests.${module}
                WORKING_DIRECTORY "${CMAKE_SOURCE_DIR}/lab")
        endif()
        set_tests_properties(lab.${module} PROPERTIES
            LABELS lab
            ENVIRONMENT PYTHONDONTWRITEBYTECODE=1)
    endforeach()
endif()
