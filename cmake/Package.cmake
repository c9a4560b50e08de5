# The Debian package: Lexiphun.vst3 in the system VST3 folder and lexiphon-render,
# made by CPack from the release build (see scripts/build.sh). Everything is
# installed as the "lexiphon" component, so the framework's own install rules
# (its helper tools and CMake files) stay out of the package.
set(LEXIPHON_VST3_DIR lib/vst3)
set(LEXIPHON_DOC_DIR share/doc/lexiphon)
get_target_property(_product Lexiphon JUCE_PRODUCT_NAME)
set(_bundle_dest "${LEXIPHON_VST3_DIR}/${_product}.vst3")

# What is shipped is linked without the code it never calls: every function and object gets its
# own section, and the linker drops the sections nothing refers to. Debian's usual hardening
# (checked string and memory functions, all symbols bound at load time) comes with it.
foreach(target IN ITEMS Lexiphon Lexiphon_VST3 lexiphon-render)
    target_compile_options(${target} PRIVATE
        $<$<CONFIG:Release>:-ffunction-sections -fdata-sections -D_FORTIFY_SOURCE=2>)
endforeach()
foreach(target IN ITEMS Lexiphon_VST3 lexiphon-render)
    target_link_options(${target} PRIVATE $<$<CONFIG:Release>:LINKER:--gc-sections,-z,relro,-z,now>)
endforeach()

# install(TARGETS) rather than copying the bundle's folder, so that CPack strips the shared object.
install(TARGETS Lexiphon_VST3
    LIBRARY DESTINATION "${_bundle_dest}/Contents/${JUCE_TARGET_ARCHITECTURE}-linux"
    PERMISSIONS OWNER_READ OWNER_WRITE GROUP_READ WORLD_READ
    COMPONENT lexiphon)
install(FILES "${LEXIPHON_BUNDLE}/Contents/Resources/moduleinfo.json"
    DESTINATION "${_bundle_dest}/Contents/Resources"
    COMPONENT lexiphon)
install(TARGETS lexiphon-render RUNTIME DESTINATION bin COMPONENT lexiphon)

set(CPACK_DEBIAN_PACKAGE_MAINTAINER "Kelvaro <lexiphon@kelvaro.invalid>")

# The man page and changelog carry the version; Debian wants them compressed with
# gzip -9n (no name or time stamp, so every build gives the same bytes).
set(_gzipped)
foreach(name IN ITEMS lexiphon-render.1 changelog)
    configure_file("packaging/${name}.in" "${CMAKE_BINARY_DIR}/packaging/${name}" @ONLY)
    set(output "${CMAKE_BINARY_DIR}/packaging/${name}.gz")
    add_custom_command(OUTPUT "${output}"
        COMMAND sh -c "gzip -9nc \"$1\" > \"$2\"" gzip "${CMAKE_BINARY_DIR}/packaging/${name}" "${output}"
        DEPENDS "${CMAKE_BINARY_DIR}/packaging/${name}"
        VERBATIM)
    list(APPEND _gzipped "${output}")
endforeach()
add_custom_target(lexiphon-package-docs ALL DEPENDS ${_gzipped})

install(FILES "${CMAKE_BINARY_DIR}/packaging/lexiphon-render.1.gz" DESTINATION share/man/man1 COMPONENT lexiphon)

# README.md as the package ships it: the pictures it shows go with it, in the same place beside it; a
# link to another page of the source tree, which the package does not hold, becomes that page's path.
file(READ README.md _readme)
set_property(DIRECTORY APPEND PROPERTY CMAKE_CONFIGURE_DEPENDS "${CMAKE_SOURCE_DIR}/README.md")
string(REGEX MATCHALL "!?\\[[^]]*\\]\\([^)]*\\)" _links "${_readme}")
foreach(link IN LISTS _links)
    string(REGEX REPLACE "^!?\\[([^]]*)\\]\\(([^)]*)\\)$" "\\1" text "${link}")
    string(REGEX REPLACE "^!?\\[([^]]*)\\]\\(([^)]*)\\)$" "\\2" target "${link}")
    if(target MATCHES "^#|://")
        continue()
    elseif(link MATCHES "^!")
        get_filename_component(folder "${target}" DIRECTORY)
        install(FILES "${target}" DESTINATION "${LEXIPHON_DOC_DIR}/${folder}" COMPONENT lexiphon)
    elseif(text STREQUAL target)
        string(REPLACE "${link}" "`${target}`" _readme "${_readme}")
    else()
        string(REPLACE "${link}" "${text} (`${target}`)" _readme "${_readme}")
    endif()
endforeach()
file(WRITE "${CMAKE_BINARY_DIR}/packaging/README.md" "${_readme}")

install(FILES
        "${CMAKE_BINARY_DIR}/packaging/README.md"
        LICENSE
        packaging/copyright
        "${CMAKE_BINARY_DIR}/packaging/changelog.gz"
    DESTINATION "${LEXIPHON_DOC_DIR}"
    COMPONENT lexiphon)
install(FILES packaging/lintian-overrides
    DESTINATION share/lintian/overrides
    RENAME lexiphon
    COMPONENT lexiphon)

set(CPACK_GENERATOR DEB)
set(CPACK_PACKAGE_NAME lexiphon)
# The plug-in's version, set once in project().
set(CPACK_PACKAGE_VERSION "${PROJECT_VERSION}")
set(CPACK_PACKAGE_VENDOR Kelvaro)
set(CPACK_PACKAGE_DESCRIPTION_SUMMARY "spoken-letter VST3 instrument")
# CPack copies the line breaks; Debian wants the lines under 80 characters.
set(CPACK_PACKAGE_DESCRIPTION "Lexiphun is a VST3 instrument that speaks the letters A to Z, one on
each white key from MIDI note 60 up, each letter played whole when its key
is struck. It is installed in the system VST3 folder, where plug-in hosts
find it.
.
lexiphon-render loads the plug-in as a host does and renders spelled text
or MIDI files to WAV, FLAC or Ogg files, or its editor to a PNG picture.")
set(CPACK_PACKAGE_DIRECTORY "${CMAKE_BINARY_DIR}/package")
set(CPACK_INSTALL_CMAKE_PROJECTS "${CMAKE_BINARY_DIR};Lexiphon;lexiphon;/")
set(CPACK_STRIP_FILES ON)
set(CPACK_THREADS 0)

set(CPACK_DEBIAN_FILE_NAME DEB-DEFAULT)
set(CPACK_DEBIAN_PACKAGE_SECTION sound)
set(CPACK_DEBIAN_PACKAGE_PRIORITY optional)
set(CPACK_DEBIAN_PACKAGE_SHLIBDEPS ON)
set(CPACK_DEBIAN_COMPRESSION_TYPE xz)
# Debian's permissions for the control files and folders, whatever the build machine's umask.
set(CPACK_DEBIAN_PACKAGE_CONTROL_STRICT_PERMISSION ON)
set(CPACK_INSTALL_DEFAULT_DIRECTORY_PERMISSIONS
    OWNER_READ OWNER_WRITE OWNER_EXECUTE GROUP_READ GROUP_EXECUTE WORLD_READ WORLD_EXECUTE)

include(CPack)
set(LEXIPHON_PACKAGE ON)

# Only the package's own parts, not the whole tree that CPack's "package" target would build first.
add_custom_target(lexiphon-deb
    COMMAND "${CMAKE_CPACK_COMMAND}" --config "${CMAKE_BINARY_DIR}/CPackConfig.cmake"
    WORKING_DIRECTORY "${CMAKE_BINARY_DIR}"
    COMMENT "Making the Debian package in ${CPACK_PACKAGE_DIRECTORY}"
    VERBATIM)
add_dependencies(lexiphon-deb Lexiphon_VST3 lexiphon-render lexiphon-package-docs)
