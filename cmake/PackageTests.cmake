# The Debian package, checked step by step: made, linted, unpacked and run, and on a CI
# machine installed with apt and purged again. Package.Build makes the package the others read.
set(_check "${CMAKE_SOURCE_DIR}/tests/check-package.sh")

add_test(NAME Package.Build COMMAND "${_check}" build "${CMAKE_BINARY_DIR}")
set_tests_properties(Package.Build PROPERTIES FIXTURES_SETUP lexiphon-package)

add_test(NAME Package.Lintian COMMAND "${_check}" lint "${CMAKE_BINARY_DIR}")
add_test(NAME Package.Unpacked COMMAND "${_check}" unpack "${CMAKE_BINARY_DIR}" "$<TARGET_FILE:PluginHostTest>")
add_test(NAME Package.Installed COMMAND "${_check}" install "${CMAKE_BINARY_DIR}")
set_tests_properties(Package.Lintian Package.Unpacked Package.Installed PROPERTIES
    FIXTURES_REQUIRED lexiphon-package)
# The host test opens the editor on the shared display.
set_tests_properties(Package.Unpacked PROPERTIES RESOURCE_LOCK x11-screen)
set_tests_properties(Package.Installed PROPERTIES SKIP_RETURN_CODE 77)
set_tests_properties(Package.Build Package.Lintian Package.Unpacked Package.Installed PROPERTIES
    LABELS package TIMEOUT 300)
