# lexiphon-render: loads the built bundle through JUCE's VST3 hosting, as a JUCE-based host
# would, and renders text or MIDI files offline. It must not link the plug-in's own code.
find_package(X11 REQUIRED)
# The command line is declared through CLI11 (header-only, from scripts/setup.sh).
find_package(CLI11 CONFIG REQUIRED)
if(NOT TARGET X11::Xtst)
    message(FATAL_ERROR "lexiphon-render needs the XTest library (libxtst-dev): run scripts/setup.sh")
endif()
# The editor's own pixels are read through the Composite extension where the display has it.
if(NOT TARGET X11::Xcomposite)
    message(FATAL_ERROR "lexiphon-render needs the Composite library (libxcomposite-dev): run scripts/setup.sh")
endif()

juce_add_console_app(lexiphon-render PRODUCT_NAME "lexiphon-render")

set(LEXIPHON_RENDER_SOURCES
    tools/lexiphon-render/main.cpp
    tools/lexiphon-render/RenderOptions.cpp
    tools/lexiphon-render/AudioRender.cpp
    tools/lexiphon-render/EditorPicture.cpp
    tools/lexiphon-render/ScriptInput.cpp
    tools/lexiphon-render/MidiScript.cpp
    tools/lexiphon-render/HostedPlugin.cpp
    tools/lexiphon-render/OfflineHost.cpp
    tools/lexiphon-render/OutputFile.cpp
    tools/lexiphon-render/ProgressLine.cpp
    tools/lexiphon-render/EditorSnapshot.cpp
    tools/lexiphon-render/X11Screen.cpp)
target_sources(lexiphon-render PRIVATE ${LEXIPHON_RENDER_SOURCES})
lexiphon_strict_warnings(${LEXIPHON_RENDER_SOURCES})

# Only headers are shared with the plug-in (the key map, the face's geometry): none of its code.
target_include_directories(lexiphon-render PRIVATE
    "${CMAKE_SOURCE_DIR}/tools/lexiphon-render"
    "${CMAKE_SOURCE_DIR}/plugin")

target_compile_definitions(lexiphon-render PRIVATE
    JUCE_PLUGINHOST_VST3=1
    JUCE_WEB_BROWSER=0
    JUCE_USE_CURL=0
    JUCE_MODAL_LOOPS_PERMITTED=1
    # FLAC and Ogg Vorbis are written through JUCE's writers on the system's codec libraries.
    JUCE_USE_FLAC=1
    JUCE_USE_OGGVORBIS=1
    JUCE_DISPLAY_SPLASH_SCREEN=0
    JUCE_REPORT_APP_USAGE=0
    LEXIPHON_DEFAULT_BUNDLE="${LEXIPHON_BUNDLE}"
    LEXIPHON_BUILD_DIR="${CMAKE_BINARY_DIR}"
    LEXIPHON_VERSION="${PROJECT_VERSION}"
    LEXIPHON_PRODUCT_NAME="$<TARGET_PROPERTY:Lexiphon,JUCE_PRODUCT_NAME>"
    LEXIPHON_COMPANY_NAME="$<TARGET_PROPERTY:Lexiphon,JUCE_COMPANY_NAME>")

target_link_libraries(lexiphon-render PRIVATE
    juce::juce_audio_formats
    juce::juce_audio_processors
    juce::juce_gui_extra
    X11::X11
    X11::Xtst
    X11::Xcomposite
    CLI11::CLI11
    PkgConfig::LEXIPHON_CODECS
    juce::juce_recommended_config_flags)

set_target_properties(lexiphon-render PROPERTIES
    RUNTIME_OUTPUT_DIRECTORY "${CMAKE_BINARY_DIR}/tools")

# The default bundle is the one this build makes, so make it first.
add_dependencies(lexiphon-render Lexiphon_VST3)
