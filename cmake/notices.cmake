# The licence notices of what the program contains: THIRD-PARTY-NOTICES.txt for the
# archives (with the full texts of the licences that the notices refer to) and a Debian
# copyright file for the .deb (which refers to the texts that every Debian system has in
# /usr/share/common-licenses). Each notice is the copyright file of the Debian package
# that provided the library this build links, found by asking the compiler for the file.
# Where no Debian package provides a library (a compiler of its own in /opt, a conda
# toolchain), its notice is unknown: then there are no packages, as where Debian's tools
# are not, and the build and cmake --install work as before.
function(package_notice library result)
  execute_process(COMMAND ${CMAKE_CXX_COMPILER} -print-file-name=${library} OUTPUT_VARIABLE file
                  OUTPUT_STRIP_TRAILING_WHITESPACE COMMAND_ERROR_IS_FATAL ANY)
  file(REAL_PATH "${file}" file)
  execute_process(COMMAND "${INSTCONF_DPKG_QUERY}" -S "${file}" OUTPUT_VARIABLE owner RESULT_VARIABLE status
                  OUTPUT_STRIP_TRAILING_WHITESPACE ERROR_QUIET)
  if(NOT status EQUAL 0)
    set(unknown_notice "${file}" PARENT_SCOPE)
    return()
  endif()
  string(REGEX REPLACE ":.*" "" owner "${owner}")
  set(${result} /usr/share/doc/${owner}/copyright PARENT_SCOPE)
endfunction()

# Each library, and the variable that gets the file of its notice.
if(WIN32)
  set(libraries libstdc++.a gcc_runtime libwinpthread.a mingw_runtime)
else()
  set(libraries libstdc++.a gcc_runtime libpugixml.a pugixml libc.a glibc)
endif()
while(libraries)
  list(POP_FRONT libraries library notice)
  package_notice(${library} ${notice})
  if(DEFINED unknown_notice)
    set(INSTCONF_PACKAGES FALSE)
    message(STATUS "No packages: no Debian package provides ${unknown_notice} (${library}), "
                   "so its licence notice is unknown")
    return()
  endif()
endwhile()

set(gcc_runtime_name "libstdc++ and libgcc, the GCC runtime libraries (GPL 3 with the GCC Runtime Library Exception)")
if(WIN32)
  set(notices
    "pugixml, the XML parser" "${INSTCONF_PUGIXML_SOURCE_DIR}/LICENSE.md"
    "the MinGW-w64 runtime and winpthreads" "${mingw_runtime}"
    "${gcc_runtime_name}" "${gcc_runtime}")
else()
  set(notices
    "pugixml, the XML parser" "${pugixml}"
    "${gcc_runtime_name}" "${gcc_runtime}"
    "the GNU C Library (LGPL 2.1 or later)" "${glibc}")
endif()
set(licence_texts GPL-3 LGPL-2.1)
set(contents "")
set(index "")
list(LENGTH notices count)
math(EXPR last "${count} - 1")
foreach(i RANGE 0 ${last} 2)
  math(EXPR j "${i} + 1")
  list(GET notices ${i} what)
  list(GET notices ${j} notice)
  file(READ "${notice}" text)
  string(APPEND index "  - ${what}\n")
  string(APPEND contents "\n==== ${what}\n\n${text}")
endforeach()

set(intro "instconf is released under the MIT licence (the file LICENSE). The program also
contains, linked into it:\n\n${index}")
if(NOT WIN32)
  string(APPEND intro "
The GNU C Library is linked statically. The complete source of instconf is
available under the MIT licence, so you may rebuild the program against a changed
GNU C Library; its source is Debian's glibc source package (apt-get source glibc).\n")
endif()

set(texts "")
foreach(licence ${licence_texts})
  file(READ /usr/share/common-licenses/${licence} text)
  string(APPEND texts "\n==== The text of ${licence}\n\n${text}")
endforeach()
file(WRITE "${CMAKE_BINARY_DIR}/THIRD-PARTY-NOTICES.txt"
     "${intro}\nTheir notices follow, then the full texts of the licences that they name.\n${contents}${texts}")

if(NOT WIN32)
  # Debian's copyright file: the MIT licence, then the notices.
  file(READ "${PROJECT_SOURCE_DIR}/LICENSE" licence)
  file(WRITE "${CMAKE_BINARY_DIR}/copyright"
       "${licence}\n${intro}\nOn Debian systems the full texts of the GNU licences are in\n"
       "/usr/share/common-licenses. The notices follow.\n${contents}")
endif()
