# pugixml as the target instconf_pugixml, compiled from the sources that scripts/setup
# unpacks into build/deps/pugixml (Debian's pugixml source package): the char build
# (UTF-8) natively, the wide-character build (UTF-16) for Windows. Both in its compact
# form, whose nodes take less than half the memory of the ordinary ones, so that a
# document's tree stays smaller than the document itself; that is also what makes the
# prebuilt library unfit.
set(INSTCONF_PUGIXML_SOURCE_DIR "${PROJECT_SOURCE_DIR}/build/deps/pugixml" CACHE PATH "pugixml's source tree")
if(NOT EXISTS "${INSTCONF_PUGIXML_SOURCE_DIR}/src/pugixml.cpp")
  message(FATAL_ERROR "pugixml's sources are not in ${INSTCONF_PUGIXML_SOURCE_DIR}: run scripts/setup")
endif()
add_library(instconf_pugixml STATIC "${INSTCONF_PUGIXML_SOURCE_DIR}/src/pugixml.cpp")
target_include_directories(instconf_pugixml SYSTEM PUBLIC $<BUILD_INTERFACE:${INSTCONF_PUGIXML_SOURCE_DIR}/src>)
target_compile_definitions(instconf_pugixml PUBLIC PUGIXML_COMPACT $<$<BOOL:${WIN32}>:PUGIXML_WCHAR_MODE>)
