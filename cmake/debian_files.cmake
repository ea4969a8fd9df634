# The files that a Debian package carries beside the program, made at configure time in
# the build tree: the man pages (made by install.cmake) and the changelog, gzipped without
# a time stamp so that the same sources give the same package, and the copyright file
# (cmake/notices.cmake).

# The Debian changelog of this release, from its section of CHANGELOG.md: "## VERSION
# (DATE)" and its "- " items.
file(STRINGS CHANGELOG.md changelog_lines)
set(in_release FALSE)
set(entries "")
foreach(line IN LISTS changelog_lines)
  if(line MATCHES "^## ([^ ]+) \\(([0-9-]+)\\)")
    if(CMAKE_MATCH_1 STREQUAL PROJECT_VERSION)
      set(in_release TRUE)
      set(release_date "${CMAKE_MATCH_2}")
    else()
      set(in_release FALSE)
    endif()
  elseif(in_release AND line MATCHES "^- (.*)")
    string(APPEND entries "  * ${CMAKE_MATCH_1}\n")
  elseif(in_release AND line MATCHES "^  (.*)")
    string(APPEND entries "    ${CMAKE_MATCH_1}\n")
  endif()
endforeach()
if(NOT DEFINED release_date)
  message(FATAL_ERROR "CHANGELOG.md has no section for ${PROJECT_VERSION}")
endif()
string(REPLACE "`" "" entries "${entries}")
execute_process(COMMAND date -u -R -d "${release_date} 12:00" OUTPUT_VARIABLE release_time
                OUTPUT_STRIP_TRAILING_WHITESPACE COMMAND_ERROR_IS_FATAL ANY)
file(WRITE "${CMAKE_BINARY_DIR}/changelog"
     "instconf (${PROJECT_VERSION}) unstable; urgency=medium\n\n${entries}\n"
     " -- ${INSTCONF_MAINTAINER}  ${release_time}\n")

list(TRANSFORM man_pages APPEND .1 OUTPUT_VARIABLE gzipped)
foreach(file ${gzipped} changelog)
  execute_process(COMMAND "${INSTCONF_GZIP}" -9 -n -c "${CMAKE_BINARY_DIR}/${file}" OUTPUT_FILE "${CMAKE_BINARY_DIR}/${file}.gz"
                  COMMAND_ERROR_IS_FATAL ANY)
endforeach()
