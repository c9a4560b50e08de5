# Runs the VST3 SDK's validator on the built bundle. Give the validator with
# -DLEXIPHON_VST3_VALIDATOR="$(scripts/build-validator.sh)"; without it these
# tests are left out.
set(LEXIPHON_VST3_VALIDATOR "" CACHE FILEPATH "VST3 validator executable; empty leaves out its tests")

if(LEXIPHON_VST3_VALIDATOR)
    if(EXISTS "${LEXIPHON_VST3_VALIDATOR}" AND NOT IS_DIRECTORY "${LEXIPHON_VST3_VALIDATOR}")
        # The extensive mode adds every pairing of 15 speaker arrangements and more automation rates.
        foreach(mode IN ITEMS Normal Extensive)
            set(options "")
            if(mode STREQUAL "Extensive")
                set(options -e)
            endif()
            add_test(NAME Validator.${mode}
                COMMAND "${CMAKE_SOURCE_DIR}/tests/validate-bundle.sh"
                    "${LEXIPHON_VST3_VALIDATOR}" "${LEXIPHON_BUNDLE}" ${options})
            set_tests_properties(Validator.${mode} PROPERTIES LABELS validator TIMEOUT 300)
        endforeach()
    else()
        message(WARNING "LEXIPHON_VST3_VALIDATOR=${LEXIPHON_VST3_VALIDATOR} is not a file; "
            "the validator tests are left out")
    endif()
endif()
