# Where scripts/setup unpacks pugixml's sources for the Windows build, relative to the
# source tree; "cmake -P cmake/pugixml_sources.cmake" prints it for the script.
set(INSTCONF_PUGIXML_SOURCES build/deps/pugixml)
if(CMAKE_SCRIPT_MODE_FILE)
  execute_process(COMMAND "${CMAKE_COMMAND}" -E echo "${INSTCONF_PUGIXML_SOURCES}")
endif()
