# The licence notices of what the program contains, taken from the files that this build
# linked: THIRD-PARTY-NOTICES.txt for the archives (with the full texts of the licences
# that the notices refer to) and a Debian copyright file for the .deb (which refers to
# the texts that every Debian system has in /usr/share/common-licenses).
string(REGEX MATCH "^[0-9]+" gcc_major "${CMAKE_CXX_COMPILER_VERSION}")
if(WIN32)
  set(notices
    "pugixml, the XML parser" "${INSTCONF_PUGIXML_SOURCE_DIR}/LICENSE.md"
    "the MinGW-w64 runtime and winpthreads" /usr/share/doc/mingw-w64-common/copyright
    "libstdc++ and libgcc, the GCC runtime libraries (GPL 3 with the GCC Runtime Library Exception)"
    /usr/share/doc/gcc-mingw-w64-base/copyright)
  set(licence_texts GPL-3 LGPL-2.1)
else()
  set(notices
    "pugixml, the XML parser" /usr/share/doc/libpugixml-dev/copyright
    "libstdc++ and libgcc, the GCC runtime libraries (GPL 3 with the GCC Runtime Library Exception)"
    /usr/share/doc/gcc-${gcc_major}-base/copyright
    "the GNU C Library (LGPL 2.1 or later)" /usr/share/doc/libc6/copyright)
  set(licence_texts GPL-3 LGPL-2.1)
endif()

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
