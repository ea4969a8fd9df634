# The pugixml that instconf::core needs: the system's, in pugixml's default build (char,
# UTF-8), which the library was compiled against and links (libpugixml.a). A host whose own
# pugixml is another build (PUGIXML_WCHAR_MODE) cannot link both, and would only learn so
# from the linker's multiple definitions: at the end of the configure, every target that
# links instconf::core is looked at, with what it links and its folder's definitions, and
# such a build stops the configure with the reason.

set(_instconf_pugixml_sentence
    "instconf::core is built against pugixml's default build (char, UTF-8: Debian's libpugixml-dev) and links it; a pugixml compiled with PUGIXML_WCHAR_MODE cannot be linked beside it")

# True in result when definitions define PUGIXML_WCHAR_MODE; $<$<BOOL:OFF>:...>, as
# pugixml's own package writes a setting that is off, does not.
function(_instconf_defines_wide_pugixml definitions result)
  string(REGEX REPLACE "\\$<\\$<BOOL:(OFF|0|FALSE|NO|N|IGNORE|NOTFOUND)?>:PUGIXML_WCHAR_MODE>" "" definitions
         "${definitions}")
  if(definitions MATCHES "(^|;|:|-D|/D| )PUGIXML_WCHAR_MODE([=;> ]|$)")
    set(${result} TRUE PARENT_SCOPE)
  else()
    set(${result} FALSE PARENT_SCOPE)
  endif()
endfunction()

# The first of target and what it links (instconf::core aside) that builds or brings in the
# wide pugixml, in blame; empty for none.
function(_instconf_wide_pugixml_of target blame)
  set(queue ${target})
  set(seen "")
  set(${blame} "" PARENT_SCOPE)
  while(queue)
    list(POP_FRONT queue current)
    if(current IN_LIST seen OR NOT TARGET "${current}" OR current STREQUAL "instconf::core")
      continue()
    endif()
    list(APPEND seen "${current}")
    get_target_property(type "${current}" TYPE)
    set(definitions "")
    set(links "")
    foreach(property INTERFACE_COMPILE_DEFINITIONS INTERFACE_LINK_LIBRARIES COMPILE_DEFINITIONS LINK_LIBRARIES)
      if(type STREQUAL "INTERFACE_LIBRARY" AND NOT property MATCHES "^INTERFACE_")
        continue()
      endif()
      get_target_property(value "${current}" ${property})
      if(value AND property MATCHES "DEFINITIONS")
        list(APPEND definitions ${value})
      elseif(value)
        list(APPEND links ${value})
      endif()
    endforeach()
    _instconf_defines_wide_pugixml("${definitions}" wide)
    if(wide)
      set(${blame} "${current}" PARENT_SCOPE)
      return()
    endif()
    list(APPEND queue ${links})
  endwhile()
endfunction()

function(_instconf_check_pugixml)
  set(folders "${CMAKE_SOURCE_DIR}")
  while(folders)
    list(POP_FRONT folders folder)
    get_property(subfolders DIRECTORY "${folder}" PROPERTY SUBDIRECTORIES)
    list(APPEND folders ${subfolders})
    get_property(targets DIRECTORY "${folder}" PROPERTY BUILDSYSTEM_TARGETS)
    get_property(folder_definitions DIRECTORY "${folder}" PROPERTY COMPILE_DEFINITIONS)
    foreach(target IN LISTS targets)
      get_target_property(links "${target}" LINK_LIBRARIES)
      if(NOT links OR NOT "instconf::core" IN_LIST links)
        continue()
      endif()
      _instconf_defines_wide_pugixml("${folder_definitions};${CMAKE_CXX_FLAGS}" wide)
      if(wide)
        message(FATAL_ERROR "${_instconf_pugixml_sentence}: ${folder} defines it for ${target}.")
      endif()
      _instconf_wide_pugixml_of("${target}" blame)
      if(blame)
        message(FATAL_ERROR "${_instconf_pugixml_sentence}: ${target} links instconf::core, and ${blame} defines it.")
      endif()
    endforeach()
  endwhile()
endfunction()

get_property(_instconf_pugixml_checked GLOBAL PROPERTY INSTCONF_PUGIXML_CHECKED)
if(NOT _instconf_pugixml_checked)
  set_property(GLOBAL PROPERTY INSTCONF_PUGIXML_CHECKED TRUE)
  cmake_language(DEFER DIRECTORY "${CMAKE_SOURCE_DIR}" CALL _instconf_check_pugixml)
endif()
