# Host-level tests load the built bundle from disk through the VST3 SDK's own
# hosting code (the copy inside JUCE), as a host that knows nothing of JUCE would.
find_package(X11 REQUIRED)

set(_sdk "${LEXIPHON_VST3_SDK}")
add_library(LexiphonVst3Hosting STATIC
    "${_sdk}/pluginterfaces/base/coreiids.cpp"
    "${_sdk}/pluginterfaces/base/funknown.cpp"
    "${_sdk}/pluginterfaces/base/ustring.cpp"
    "${_sdk}/public.sdk/source/common/commonstringconvert.cpp"
    "${_sdk}/public.sdk/source/common/memorystream.cpp"
    "${_sdk}/public.sdk/source/vst/hosting/hostclasses.cpp"
    "${_sdk}/public.sdk/source/vst/hosting/module.cpp"
    "${_sdk}/public.sdk/source/vst/hosting/module_linux.cpp"
    "${_sdk}/public.sdk/source/vst/hosting/pluginterfacesupport.cpp"
    "${_sdk}/public.sdk/source/vst/utility/stringconvert.cpp"
    "${_sdk}/public.sdk/source/vst/vstinitiids.cpp")
target_include_directories(LexiphonVst3Hosting SYSTEM PUBLIC "${_sdk}")
target_compile_definitions(LexiphonVst3Hosting PUBLIC RELEASE=1)
target_link_libraries(LexiphonVst3Hosting PUBLIC ${CMAKE_DL_LIBS})

add_executable(PluginHostTest tests/PluginHostTest.cpp)
lexiphon_strict_warnings(tests/PluginHostTest.cpp)
target_link_libraries(PluginHostTest PRIVATE LexiphonVst3Hosting GTest::gtest GTest::gtest_main X11::X11)
target_compile_definitions(PluginHostTest PRIVATE
    LEXIPHON_BUNDLE_PATH="${LEXIPHON_BUNDLE}"
    LEXIPHON_SOURCE_DIR="${CMAKE_SOURCE_DIR}")
add_dependencies(PluginHostTest Lexiphon_VST3)
# Its editor test maps a window on the shared X display.
gtest_discover_tests(PluginHostTest DISCOVERY_TIMEOUT 60 PROPERTIES LABELS host TIMEOUT 300 RESOURCE_LOCK x11-screen)
