# pugixml as the target instconf_pugixml: natively Debian's char build (UTF-8), linked
# statically; for Windows its wide-character build (UTF-16), compiled from the sources
# that scripts/setup unpacks (see pugixml_sources.cmake).
if(WIN32)
  include("${CMAKE_CURRENT_LIST_DIR}/pugixml_sources.cmake")
  set(INSTCONF_PUGIXML_SOURCE_DIR "${PROJECT_SOURCE_DIR}/${INSTCONF_PUGIXML_SOURCES}"
      CACHE PATH "pugixml's source tree, for the Windows build")
  if(NOT EXISTS "${INSTCONF_PUGIXML_SOURCE_DIR}/src/pugixml.cpp")
    message(FATAL_ERROR "pugixml's sources are not in ${INSTCONF_PUGIXML_SOURCE_DIR}: run scripts/setup")
  endif()
  add_library(instconf_pugixml STATIC "${INSTCONF_PUGIXML_SOURCE_DIR}/src/pugixml.cpp")
  target_include_directories(instconf_pugixml SYSTEM PUBLIC $<BUILD_INTERFACE:${INSTCONF_PUGIXML_SOURCE_DIR}/src>)
  target_compile_definitions(instconf_pugixml PUBLIC PUGIXML_WCHAR_MODE)
else()
  find_package(pugixml REQUIRED)
  add_library(instconf_pugixml INTERFACE)
  if(TARGET pugixml::static)
    target_link_libraries(instconf_pugixml INTERFACE pugixml::static)
  else()
    target_link_libraries(instconf_pugixml INTERFACE pugixml::pugixml)
  endif()
endif()
