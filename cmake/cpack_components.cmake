# Read by CPack for each package it makes. An archive holds everything that a plain
# cmake --install installs: the programs, the licence and notices, and the CMake package
# (on Linux with the library). The .deb is split as Debian splits a package: instconf with
# the programs, and instconf-dev with the CMake package, the library and its headers, each
# with Debian's files in place of the notices.
if(CPACK_GENERATOR STREQUAL "DEB")
  set(CPACK_DEB_COMPONENT_INSTALL ON)
  set(CPACK_COMPONENTS_GROUPING ONE_PER_GROUP)
  set(CPACK_COMPONENTS_ALL programs debian cmake library debian_dev)
  set(CPACK_COMPONENT_PROGRAMS_GROUP main)
  set(CPACK_COMPONENT_DEBIAN_GROUP main)
  set(CPACK_COMPONENT_CMAKE_GROUP dev)
  set(CPACK_COMPONENT_LIBRARY_GROUP dev)
  set(CPACK_COMPONENT_DEBIAN_DEV_GROUP dev)
  # Each package's description starts with a summary line of its own, which CPack takes
  # only where no common summary is set.
  set(CPACK_DEBIAN_MAIN_DESCRIPTION "${CPACK_PACKAGE_DESCRIPTION_SUMMARY}\n${CPACK_PACKAGE_DESCRIPTION}")
  set(CPACK_PACKAGE_DESCRIPTION_SUMMARY "${CPACK_DEFAULT_PACKAGE_DESCRIPTION_SUMMARY}")
endif()
