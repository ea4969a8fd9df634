# What cmake --install puts where, the library export for find_package(instconf), and the
# packages CPack makes: a zip for Windows, a .deb and a .tar.gz for Linux.
include(GNUInstallDirs)
include(CMakePackageConfigHelpers)

# pugixml is linked into the program, so its licence goes with it: the notice is taken
# from the pugixml that this build used.
if(WIN32)
  set(pugixml_notice "${INSTCONF_PUGIXML_SOURCE_DIR}/LICENSE.md")
else()
  set(pugixml_notice /usr/share/doc/libpugixml-dev/copyright)
endif()
file(READ "${pugixml_notice}" pugixml_licence)
file(WRITE "${CMAKE_BINARY_DIR}/THIRD-PARTY-NOTICES.txt"
     "instconf contains pugixml, under the following licence:\n\n${pugixml_licence}")

if(WIN32)
  set(doc_dir .)
  install(TARGETS instconf RUNTIME DESTINATION .)
else()
  set(doc_dir ${CMAKE_INSTALL_DOCDIR})
  install(TARGETS instconf RUNTIME DESTINATION ${CMAKE_INSTALL_BINDIR})
  configure_file(doc/instconf.1.in "${CMAKE_BINARY_DIR}/instconf.1" @ONLY)
  install(FILES "${CMAKE_BINARY_DIR}/instconf.1" DESTINATION ${CMAKE_INSTALL_MANDIR}/man1)
endif()
install(FILES README.md "${CMAKE_BINARY_DIR}/THIRD-PARTY-NOTICES.txt" DESTINATION ${doc_dir})

# The library, for programs that load a configuration document or run a command
# in-process. It is not part of the packages.
install(TARGETS instconf_core instconf_pugixml EXPORT instconfTargets
        ARCHIVE DESTINATION ${CMAKE_INSTALL_LIBDIR} COMPONENT development EXCLUDE_FROM_ALL)
install(DIRECTORY src/ DESTINATION ${CMAKE_INSTALL_INCLUDEDIR}/instconf COMPONENT development EXCLUDE_FROM_ALL
        FILES_MATCHING
        PATTERN "app/argument_list.h" PATTERN "app/dispatch.h"
        PATTERN "commands/*.h"
        PATTERN "config/config_element.h" PATTERN "config/config_item.h" PATTERN "config/config_reader.h"
        PATTERN "config/installer_config.h" PATTERN "config/load_report.h"
        PATTERN "support/text_file.h" PATTERN "support/utf8.h" PATTERN "support/wide_string.h")
install(EXPORT instconfTargets NAMESPACE instconf:: DESTINATION ${CMAKE_INSTALL_LIBDIR}/cmake/instconf
        COMPONENT development EXCLUDE_FROM_ALL)
configure_package_config_file(cmake/instconfConfig.cmake.in "${CMAKE_BINARY_DIR}/instconfConfig.cmake"
                              INSTALL_DESTINATION ${CMAKE_INSTALL_LIBDIR}/cmake/instconf)
write_basic_package_version_file("${CMAKE_BINARY_DIR}/instconfConfigVersion.cmake" COMPATIBILITY SameMajorVersion)
install(FILES "${CMAKE_BINARY_DIR}/instconfConfig.cmake" "${CMAKE_BINARY_DIR}/instconfConfigVersion.cmake"
        DESTINATION ${CMAKE_INSTALL_LIBDIR}/cmake/instconf COMPONENT development EXCLUDE_FROM_ALL)

set(CPACK_PACKAGE_NAME instconf)
set(CPACK_PACKAGE_VENDOR "instconf developers")
set(CPACK_PACKAGE_CONTACT "instconf developers")
set(CPACK_PACKAGE_DESCRIPTION_SUMMARY "${PROJECT_DESCRIPTION}")
set(CPACK_RESOURCE_FILE_README "${PROJECT_SOURCE_DIR}/README.md")
set(CPACK_COMPONENTS_ALL Unspecified)
set(CPACK_STRIP_FILES ON)
if(WIN32)
  set(CPACK_GENERATOR ZIP)
  set(CPACK_PACKAGE_FILE_NAME "instconf-${PROJECT_VERSION}-win64")
else()
  set(CPACK_GENERATOR "DEB;TGZ")
  set(CPACK_PACKAGE_FILE_NAME "instconf-${PROJECT_VERSION}-linux-x86_64")
  set(CPACK_DEBIAN_FILE_NAME DEB-DEFAULT)
  set(CPACK_DEBIAN_PACKAGE_SECTION devel)
  # The program is linked statically: it depends on no other package.
  set(CPACK_DEBIAN_PACKAGE_DEPENDS "")
endif()
include(CPack)
