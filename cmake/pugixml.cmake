# pugixml as the target instconf_pugixml, which only the build itself sees: natively
# Debian's char build (UTF-8), linked statically; for Windows its wide-character build
# (UTF-16), compiled from the sources that scripts/setup unpacks (see
# pugixml_sources.cmake) as objects that go into instconf_core itself.
# INSTCONF_PUGIXML_EXPORT names what an installed instconf_core needs besides itself.
if(WIN32)
  include("${CMAKE_CURRENT_LIST_DIR}/pugixml_sources.cmake")
  set(INSTCONF_PUGIXML_SOURCE_DIR "${PROJECT_SOURCE_DIR}/${INSTCONF_PUGIXML_SOURCES}"
      CACHE PATH "pugixml's source tree, for the Windows build")
  if(NOT EXISTS "${INSTCONF_PUGIXML_SOURCE_DIR}/src/pugixml.cpp")
    message(FATAL_ERROR "pugixml's sources are not in ${INSTCONF_PUGIXML_SOURCE_DIR}: run scripts/setup")
  endif()
  add_library(instconf_pugixml OBJECT "${INSTCONF_PUGIXML_SOURCE_DIR}/src/pugixml.cpp")
  target_include_directories(instconf_pugixml SYSTEM PUBLIC $<BUILD_INTERFACE:${INSTCONF_PUGIXML_SOURCE_DIR}/src>)
  target_compile_definitions(instconf_pugixml PUBLIC PUGIXML_WCHAR_MODE)
  set(INSTCONF_PUGIXML_EXPORT "")
else()
  find_package(pugixml REQUIRED)
  if(TARGET pugixml::static)
    set(INSTCONF_PUGIXML_EXPORT pugixml::static)
  else()
    set(INSTCONF_PUGIXML_EXPORT pugixml::pugixml)
  endif()
  add_library(instconf_pugixml INTERFACE)
  target_link_libraries(instconf_pugixml INTERFACE ${INSTCONF_PUGIXML_EXPORT})
endif()
