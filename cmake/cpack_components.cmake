# Read by CPack for each package it makes: the common files, and either the licence and
# notices of the archives or, in a .deb, Debian's files in their place.
list(GET CPACK_INSTALL_CMAKE_PROJECTS 0 build_dir)
if(CPACK_GENERATOR STREQUAL "DEB")
  set(components Unspecified debian)
else()
  set(components Unspecified notices)
endif()
set(CPACK_INSTALL_CMAKE_PROJECTS "")
foreach(component ${components})
  list(APPEND CPACK_INSTALL_CMAKE_PROJECTS "${build_dir}" instconf ${component} /)
endforeach()
