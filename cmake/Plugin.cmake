# The plug-in: a VST3 instrument. juce_add_plugin makes the shared-code target
# "Lexiphon", which the tests, tools and benchmarks link, and the bundle
# target "Lexiphon_VST3", which builds Lexiphun.vst3 with its moduleinfo.json.
set(LEXIPHON_LETTER_FILES)
foreach(letter A B C D E F G H I J K L M N O P Q R S T U V W X Y Z)
    list(APPEND LEXIPHON_LETTER_FILES "${CMAKE_SOURCE_DIR}/resources/letters/${letter}.wav")
endforeach()

juce_add_binary_data(LexiphonLetters
    NAMESPACE AlphabetData
    HEADER_NAME AlphabetData.h
    SOURCES ${LEXIPHON_LETTER_FILES})
set_target_properties(LexiphonLetters PROPERTIES POSITION_INDEPENDENT_CODE ON)

juce_add_plugin(Lexiphon
    PRODUCT_NAME "Lexiphun"
    COMPANY_NAME "Kelvaro"
    COMPANY_WEBSITE ""
    COMPANY_EMAIL ""
    PLUGIN_MANUFACTURER_CODE Kvro
    PLUGIN_CODE Lxph
    VERSION ${PROJECT_VERSION}
    FORMATS VST3
    IS_SYNTH TRUE
    NEEDS_MIDI_INPUT TRUE
    NEEDS_MIDI_OUTPUT FALSE
    IS_MIDI_EFFECT FALSE
    VST3_CATEGORIES Instrument Synth
    VST2_CATEGORY ""
    COPY_PLUGIN_AFTER_BUILD FALSE)

set(LEXIPHON_PLUGIN_SOURCES
    plugin/LexiphonProcessor.cpp
    plugin/OneShotVoice.cpp
    plugin/LexiphonEditor.cpp
    plugin/LetterButton.cpp)
target_sources(Lexiphon PRIVATE ${LEXIPHON_PLUGIN_SOURCES})
lexiphon_strict_warnings(${LEXIPHON_PLUGIN_SOURCES})

target_include_directories(Lexiphon PUBLIC "${CMAKE_CURRENT_SOURCE_DIR}/plugin")

target_compile_definitions(Lexiphon
    PUBLIC
        JUCE_WEB_BROWSER=0
        JUCE_USE_CURL=0
        JUCE_VST3_CAN_REPLACE_VST2=0
        JUCE_REPORT_APP_USAGE=0)

# Debian's JUCE leaves the codecs out of its tree and expects the system's.
find_package(PkgConfig REQUIRED)
pkg_check_modules(LEXIPHON_CODECS REQUIRED IMPORTED_TARGET flac vorbis vorbisenc vorbisfile ogg zlib)

target_link_libraries(Lexiphon
    PRIVATE
        PkgConfig::LEXIPHON_CODECS
        LexiphonLetters
        juce::juce_audio_formats
        juce::juce_audio_processors
    PUBLIC
        juce::juce_recommended_config_flags)

# Where the bundle is built, as the framework records it: everything that loads the bundle,
# the scripts included (through bundle-path.txt in the build tree), takes it from here.
set(LEXIPHON_BUNDLE "$<GENEX_EVAL:$<TARGET_PROPERTY:Lexiphon_VST3,JUCE_PLUGIN_ARTEFACT_FILE>>")
file(GENERATE OUTPUT "${CMAKE_BINARY_DIR}/bundle-path.txt" CONTENT "${LEXIPHON_BUNDLE}\n")
