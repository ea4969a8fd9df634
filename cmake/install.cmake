# What cmake --install puts where, the library export for find_package(instconf), and the
# packages CPack makes: a zip for Windows, a .deb and a .tar.gz for Linux.
include(GNUInstallDirs)
include(CMakePackageConfigHelpers)

# The programs that every package carries, and their man pages (doc/NAME.1.in).
set(programs instconf instconf_check)
set(man_pages instconf instconf-check)

set(INSTCONF_MAINTAINER "instconf developers <maintainers@instconf.invalid>")

# The packages carry the notices of the libraries linked in, which Debian's records name
# (notices.cmake), and the .deb Debian's own files (debian_files.cmake): so they are made
# where dpkg-query, gzip and the common licence texts are and a Debian package provides
# each library, and not elsewhere, where cmake --install installs the programs, their man
# pages and the documents. The tools are looked up on PATH alone, as the commands that run
# them would find them.
find_program(INSTCONF_DPKG_QUERY dpkg-query NO_CMAKE_SYSTEM_PATH)
find_program(INSTCONF_GZIP gzip NO_CMAKE_SYSTEM_PATH)
if(INSTCONF_DPKG_QUERY AND INSTCONF_GZIP AND IS_DIRECTORY /usr/share/common-licenses)
  set(INSTCONF_PACKAGES TRUE)
  include(cmake/notices.cmake)
else()
  set(INSTCONF_PACKAGES FALSE)
  message(STATUS "No packages: they need Debian's dpkg-query, gzip and /usr/share/common-licenses")
endif()

# The parts, as each package needs them: the programs and their documents (component
# programs), the licence and notices of the archives (notices), what a Debian package
# carries in their place (debian, and debian_dev for instconf-dev), and the files of other
# CMake builds (cmake: the package with the programs and instconf_fill(); library: the
# library behind the programs and its headers, built for Linux alone).
set(CMAKE_INSTALL_DEFAULT_COMPONENT_NAME programs)
if(WIN32)
  set(program_dir .)
  set(doc_dir .)
  install(FILES doc/README-windows.md RENAME README.md DESTINATION ${doc_dir})
else()
  set(program_dir ${CMAKE_INSTALL_BINDIR})
  set(doc_dir ${CMAKE_INSTALL_DOCDIR})
  foreach(page ${man_pages})
    configure_file(doc/${page}.1.in "${CMAKE_BINARY_DIR}/${page}.1" @ONLY)
  endforeach()
  set(man_page_suffix .1)
  if(INSTCONF_PACKAGES)
    include(cmake/debian_files.cmake)
    set(man_page_suffix .1.gz)
    set_property(DIRECTORY APPEND PROPERTY CMAKE_CONFIGURE_DEPENDS "${PROJECT_SOURCE_DIR}/CHANGELOG.md")
    install(FILES "${CMAKE_BINARY_DIR}/copyright" "${CMAKE_BINARY_DIR}/changelog.gz" DESTINATION ${doc_dir}
            COMPONENT debian EXCLUDE_FROM_ALL)
    install(FILES "${CMAKE_BINARY_DIR}/copyright" "${CMAKE_BINARY_DIR}/changelog.gz"
            DESTINATION ${CMAKE_INSTALL_DATADIR}/doc/instconf-dev COMPONENT debian_dev EXCLUDE_FROM_ALL)
    # Debian's own tools find the override here; the comment in it says why.
    install(FILES cmake/lintian-overrides RENAME instconf DESTINATION ${CMAKE_INSTALL_DATADIR}/lintian/overrides
            COMPONENT debian EXCLUDE_FROM_ALL)
    install(FILES cmake/lintian-overrides-dev RENAME instconf-dev DESTINATION ${CMAKE_INSTALL_DATADIR}/lintian/overrides
            COMPONENT debian_dev EXCLUDE_FROM_ALL)
  endif()
  foreach(page ${man_pages})
    install(FILES "${CMAKE_BINARY_DIR}/${page}${man_page_suffix}" DESTINATION ${CMAKE_INSTALL_MANDIR}/man1)
  endforeach()
  # The README and the documents it links for users. A link to a file that is not
  # installed (CONTRIBUTING.md, bench/, the licence, which the .deb holds as its copyright
  # file) is left as its text in the installed README, so that each link it keeps leads
  # to a file beside it.
  set(linked_documents doc/checking.md doc/ci.md doc/library.md doc/rewriting.md)
  install(FILES ${linked_documents} DESTINATION ${doc_dir}/doc)
  set_property(DIRECTORY APPEND PROPERTY CMAKE_CONFIGURE_DEPENDS "${PROJECT_SOURCE_DIR}/README.md")
  file(READ "${PROJECT_SOURCE_DIR}/README.md" readme)
  string(REGEX MATCHALL "\\[[^]\n]*\\]\\([^)\n]+\\)" links "${readme}")
  foreach(link IN LISTS links)
    string(REGEX REPLACE "^\\[([^]]*)\\]\\(([^)#]*).*$" "\\2" target "${link}")
    if(target AND NOT target IN_LIST linked_documents AND NOT target STREQUAL CHANGELOG.md)
      string(REGEX REPLACE "^\\[([^]]*)\\].*$" "\\1" text "${link}")
      string(REPLACE "${link}" "${text}" readme "${readme}")
    endif()
  endforeach()
  file(WRITE "${CMAKE_BINARY_DIR}/README.md" "${readme}")
  install(FILES "${CMAKE_BINARY_DIR}/README.md" DESTINATION ${doc_dir})
endif()
set_target_properties(instconf_check PROPERTIES EXPORT_NAME check)
install(TARGETS ${programs} EXPORT instconfPrograms RUNTIME DESTINATION ${program_dir})
install(FILES CHANGELOG.md DESTINATION ${doc_dir})
install(DIRECTORY examples/ DESTINATION ${doc_dir}/examples)
install(FILES LICENSE DESTINATION ${doc_dir} COMPONENT notices)
if(INSTCONF_PACKAGES)
  install(FILES "${CMAKE_BINARY_DIR}/THIRD-PARTY-NOTICES.txt" DESTINATION ${doc_dir} COMPONENT notices)
endif()

# The CMake package, for other CMake builds: instconf::instconf and instconf::check name
# the programs, instconf_fill() is a build step that checks and fills a script, and the
# component core gives instconf::core, the library, to load a document or run a command
# in-process. The package finds its files relative to its own folder, so it works from
# wherever it was unpacked.
set(package_dir ${CMAKE_INSTALL_LIBDIR}/cmake/instconf)
install(EXPORT instconfPrograms NAMESPACE instconf:: DESTINATION ${package_dir} COMPONENT cmake)
configure_package_config_file(cmake/instconfConfig.cmake.in "${CMAKE_BINARY_DIR}/instconfConfig.cmake"
                              INSTALL_DESTINATION ${package_dir})
write_basic_package_version_file("${CMAKE_BINARY_DIR}/instconfConfigVersion.cmake" COMPATIBILITY SameMajorVersion)
install(FILES "${CMAKE_BINARY_DIR}/instconfConfig.cmake" "${CMAKE_BINARY_DIR}/instconfConfigVersion.cmake"
              cmake/instconfFill.cmake
        DESTINATION ${package_dir} COMPONENT cmake)
if(NOT WIN32)
  install(TARGETS instconf_core EXPORT instconfCore ARCHIVE DESTINATION ${CMAKE_INSTALL_LIBDIR} COMPONENT library)
  # The headers of the library's interface alone, included as <instconf/instconf.h> (or
  # each on its own): under the project's name, so that they meet no header of the
  # program that uses them. What else the sources hold stays inside the library.
  set(public_headers
    instconf.h
    app/dispatch.h
    commands/command_result.h commands/query_configuration_value.h commands/substitute_placeholders.h
    config/config_reader.h config/document_encoding.h config/installer_config.h
    support/text_encoding.h support/utf8.h support/wide_string.h)
  foreach(header ${public_headers})
    get_filename_component(folder "${header}" DIRECTORY)
    install(FILES src/instconf/${header} DESTINATION ${CMAKE_INSTALL_INCLUDEDIR}/instconf/${folder}
            COMPONENT library)
  endforeach()
  install(FILES "${CMAKE_BINARY_DIR}/include/instconf/version.h" DESTINATION ${CMAKE_INSTALL_INCLUDEDIR}/instconf
          COMPONENT library)
  # For builds that are not CMake's: pkg-config --cflags --libs instconf. It finds the prefix
  # from its own folder, as the CMake package does.
  file(RELATIVE_PATH INSTCONF_PC_TO_PREFIX "/${CMAKE_INSTALL_LIBDIR}/pkgconfig" "/")
  string(REGEX REPLACE "/$" "" INSTCONF_PC_TO_PREFIX "${INSTCONF_PC_TO_PREFIX}")
  configure_file(cmake/instconf.pc.in "${CMAKE_BINARY_DIR}/instconf.pc" @ONLY)
  install(FILES "${CMAKE_BINARY_DIR}/instconf.pc" DESTINATION ${CMAKE_INSTALL_LIBDIR}/pkgconfig COMPONENT library)
  install(EXPORT instconfCore NAMESPACE instconf:: DESTINATION ${package_dir} COMPONENT library)
  install(FILES cmake/instconfPugixml.cmake DESTINATION ${package_dir} COMPONENT library)
endif()

# What CPack makes, where the notices are known.
if(NOT INSTCONF_PACKAGES)
  return()
endif()
set(CPACK_VERBATIM_VARIABLES ON)
set(CPACK_PACKAGE_NAME instconf)
set(CPACK_PACKAGE_VENDOR "the instconf developers")
set(CPACK_PACKAGE_CONTACT "${INSTCONF_MAINTAINER}")
set(CPACK_PACKAGE_DESCRIPTION_SUMMARY "fill installer scripts from an installer configuration")
set(CPACK_PACKAGE_DESCRIPTION "\
instconf reads application settings from an installer configuration
document (XML) for installer builds. \"instconf -nsconfig CONFIG SCRIPT\"
fills the five product placeholders of an installer script (display name,
internal name, version, publisher, legal notice) in place, keeping every
other byte; \"instconf -getconfigure CONFIG NAME FILE\" writes the value of
one setting into a file. It prints nothing, and it rewrites a file as an
ordinary overwrite would, by a flushed rename wherever that changes nothing
else about the file, so that a crash leaves the old or the new content.
The same tool is built for Windows, so Windows and Linux builds of an
installer read their settings the same way.")
set(CPACK_RESOURCE_FILE_LICENSE "${PROJECT_SOURCE_DIR}/LICENSE")
set(CPACK_PROJECT_CONFIG_FILE "${PROJECT_SOURCE_DIR}/cmake/cpack_components.cmake")
if(WIN32)
  set(CPACK_GENERATOR ZIP)
  set(CPACK_PACKAGE_FILE_NAME "instconf-${PROJECT_VERSION}-win64")
else()
  set(CPACK_GENERATOR "DEB;TGZ")
  set(CPACK_STRIP_FILES ON)
  set(CPACK_PACKAGE_FILE_NAME "instconf-${PROJECT_VERSION}-linux-x86_64")
  set(CPACK_DEBIAN_FILE_NAME DEB-DEFAULT)
  set(CPACK_DEBIAN_PACKAGE_SECTION devel)
  set(CPACK_DEBIAN_PACKAGE_PRIORITY optional)
  set(CPACK_DEBIAN_PACKAGE_MAINTAINER "${INSTCONF_MAINTAINER}")
  set(CPACK_DEBIAN_PACKAGE_SHLIBDEPS ON)
  # The .deb's two packages (cpack_components.cmake): the programs, and the files to
  # build with them.
  set(CPACK_DEBIAN_MAIN_PACKAGE_NAME instconf)
  set(CPACK_DEBIAN_DEV_PACKAGE_NAME instconf-dev)
  set(CPACK_DEBIAN_DEV_PACKAGE_SECTION libdevel)
  set(CPACK_DEBIAN_DEV_PACKAGE_DEPENDS "instconf (= ${PROJECT_VERSION}), libpugixml-dev")
  set(CPACK_DEBIAN_DEV_DESCRIPTION "instconf's CMake package and library, to fill installer scripts in a build
This package holds the CMake package of instconf: find_package(instconf)
gives instconf_fill(), a build step that checks an installer script's
settings with instconf-check and fills the script with instconf, and the
imported programs instconf::instconf and instconf::check. Its component
core gives instconf::core, the static library behind the programs, whose
headers it holds too, to read a configuration document or fill a script
from a C++ program.")
endif()
include(CPack)
