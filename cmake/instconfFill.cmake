# instconf_fill(OUTPUT out.nsi TEMPLATE setup.nsi.in CONFIG installer.xml
#               [MAIN_SCRIPT setup.nsi] [DEFINES NAME=VALUE...] [INCLUDE_DIRS dir...]
#               [PLUGIN_DIRS dir...] [DEPENDS file...])
#   A build step that fills a copy of TEMPLATE with the settings of CONFIG into OUTPUT by
#   "instconf-check --run", which judges the script as makensis will read it, runs
#   instconf and reads back what it wrote. makensis's options go to the checker as the
#   build gives them to makensis: each DEFINES as -DNAME=VALUE, and TEMPLATE's own folder
#   (where its !include names are found), each INCLUDE_DIRS and each PLUGIN_DIRS as
#   -X"!addincludedir DIR" and -X"!addplugindir DIR". A TEMPLATE that is a header of
#   defines is judged within MAIN_SCRIPT, the script that includes it. A check or a fill
#   that fails fails the build with the checker's report and leaves no OUTPUT behind. The
#   step runs again whenever TEMPLATE, CONFIG, MAIN_SCRIPT, the DEPENDS (the headers that
#   the script includes) or the programs change.
#
# instconf_add_installer(TARGET name INSTALLER setup.exe SCRIPT out.nsi CONFIG installer.xml
#                        [DEFINES NAME=VALUE...] [INCLUDE_DIRS dir...] [PLUGIN_DIRS dir...]
#                        [DEPENDS file...])
#   A target that compiles SCRIPT (an OUTPUT of instconf_fill, whose options it takes
#   too) with makensis into INSTALLER, the file its OutFile names, and, where the script
#   sets VIProductVersion, holds the installer's version resource against CONFIG with
#   "instconf-check --installer". makensis that fails, an INSTALLER that it does not write
#   or a version resource that differs fails the build.
#
# Relative inputs are taken from the current source folder, a relative OUTPUT or SCRIPT
# from the current binary folder and a relative INSTALLER from SCRIPT's folder, where
# makensis puts its OutFile. Run with cmake -P, the file is these steps themselves.

if(CMAKE_SCRIPT_MODE_FILE)
  # makensis's options follow "--" on the command line, one argument each.
  set(options "")
  set(taking FALSE)
  foreach(i RANGE 1 ${CMAKE_ARGC})
    if(taking AND DEFINED CMAKE_ARGV${i})
      list(APPEND options "${CMAKE_ARGV${i}}")
    elseif("${CMAKE_ARGV${i}}" STREQUAL "--")
      set(taking TRUE)
    endif()
  endforeach()
  if(STEP STREQUAL "fill")
    # Filled in a folder of its own under OUTPUT's name, and moved into place at the end,
    # so that OUTPUT is never a script that was not checked and filled, and MAIN_SCRIPT
    # includes the checked file by its name.
    get_filename_component(folder "${OUTPUT}" DIRECTORY)
    get_filename_component(name "${OUTPUT}" NAME)
    set(partial "${folder}/.instconf-unfilled/${name}")
    file(REMOVE "${OUTPUT}" "${partial}")
    file(MAKE_DIRECTORY "${folder}/.instconf-unfilled")
    execute_process(COMMAND "${CMAKE_COMMAND}" -E copy "${TEMPLATE}" "${partial}" COMMAND_ERROR_IS_FATAL ANY)
    set(within "")
    if(MAIN_SCRIPT)
      set(within --in "${MAIN_SCRIPT}")
    endif()
    execute_process(COMMAND "${CHECK}" --run ${options} -nsconfig "${CONFIG}" "${partial}" ${within}
                    RESULT_VARIABLE status OUTPUT_VARIABLE report ERROR_VARIABLE report)
    if(NOT status EQUAL 0)
      file(REMOVE "${partial}")
      message(NOTICE "${report}")  # as the checker wrote it, not reflowed as an error's text is
      message(FATAL_ERROR "instconf-check finds that ${TEMPLATE} (as its copy ${partial}) was not filled "
                          "from ${CONFIG} as asked: see its report above")
    endif()
    file(RENAME "${partial}" "${OUTPUT}")
  elseif(STEP STREQUAL "installer")
    file(REMOVE "${INSTALLER}")
    execute_process(COMMAND "${MAKENSIS}" -V2 ${options} "${SCRIPT}" RESULT_VARIABLE status
                    OUTPUT_VARIABLE log ERROR_VARIABLE log)
    if(NOT status EQUAL 0)
      message(NOTICE "${log}")
      message(FATAL_ERROR "makensis did not compile ${SCRIPT} (exit status ${status}): see its output above")
    endif()
    if(NOT EXISTS "${INSTALLER}")
      message(FATAL_ERROR "makensis compiled ${SCRIPT}, but wrote no ${INSTALLER}: name the file that its OutFile "
                          "writes as INSTALLER")
    endif()
    # makensis's commands are case-insensitive; only a script that sets a version has a
    # version resource to hold against the document.
    file(STRINGS "${SCRIPT}" versions REGEX "^[ \t]*[Vv][Ii][Pp][Rr][Oo][Dd][Uu][Cc][Tt][Vv][Ee][Rr][Ss][Ii][Oo][Nn][ \t]")
    if(versions)
      execute_process(COMMAND "${CHECK}" "${CONFIG}" --installer "${INSTALLER}" RESULT_VARIABLE status
                      OUTPUT_VARIABLE report ERROR_VARIABLE report)
      if(NOT status EQUAL 0)
        file(REMOVE "${INSTALLER}")
        message(NOTICE "${report}")
        message(FATAL_ERROR "instconf-check finds that ${INSTALLER} does not carry the settings of ${CONFIG}: "
                            "see its report above")
      endif()
    endif()
  endif()
  return()
endif()

# makensis's options for the build's defines and folders, in the order makensis takes them.
function(_instconf_makensis_options out)
  cmake_parse_arguments(PARSE_ARGV 1 arg "" "" "DEFINES;INCLUDE_DIRS;PLUGIN_DIRS")
  set(options "")
  foreach(define IN LISTS arg_DEFINES)
    list(APPEND options "-D${define}")
  endforeach()
  foreach(kind IN ITEMS INCLUDE PLUGIN)
    string(TOLOWER "${kind}" word)
    foreach(dir IN LISTS arg_${kind}_DIRS)
      cmake_path(ABSOLUTE_PATH dir BASE_DIRECTORY "${CMAKE_CURRENT_SOURCE_DIR}" NORMALIZE)
      list(APPEND options "-X!add${word}dir \"${dir}\"")
    endforeach()
  endforeach()
  set(${out} "${options}" PARENT_SCOPE)
endfunction()

function(instconf_fill)
  cmake_parse_arguments(PARSE_ARGV 0 arg "" "OUTPUT;TEMPLATE;CONFIG;MAIN_SCRIPT" "DEFINES;INCLUDE_DIRS;PLUGIN_DIRS;DEPENDS")
  if(arg_UNPARSED_ARGUMENTS OR NOT arg_OUTPUT OR NOT arg_TEMPLATE OR NOT arg_CONFIG)
    message(FATAL_ERROR "usage: instconf_fill(OUTPUT <file> TEMPLATE <file> CONFIG <file> [MAIN_SCRIPT <file>] "
                        "[DEFINES NAME=VALUE...] [INCLUDE_DIRS <dir>...] [PLUGIN_DIRS <dir>...] [DEPENDS <file>...])")
  endif()
  cmake_path(ABSOLUTE_PATH arg_TEMPLATE BASE_DIRECTORY "${CMAKE_CURRENT_SOURCE_DIR}" NORMALIZE)
  cmake_path(ABSOLUTE_PATH arg_CONFIG BASE_DIRECTORY "${CMAKE_CURRENT_SOURCE_DIR}" NORMALIZE)
  cmake_path(ABSOLUTE_PATH arg_OUTPUT BASE_DIRECTORY "${CMAKE_CURRENT_BINARY_DIR}" NORMALIZE)
  cmake_path(GET arg_TEMPLATE PARENT_PATH template_dir)
  _instconf_makensis_options(options DEFINES ${arg_DEFINES} INCLUDE_DIRS "${template_dir}" ${arg_INCLUDE_DIRS}
                             PLUGIN_DIRS ${arg_PLUGIN_DIRS})
  # instconf_add_installer compiles the filled script with the same options.
  set_property(GLOBAL PROPERTY "instconf_makensis_options:${arg_OUTPUT}" "${options}")
  set(main "")
  if(arg_MAIN_SCRIPT)
    cmake_path(ABSOLUTE_PATH arg_MAIN_SCRIPT BASE_DIRECTORY "${CMAKE_CURRENT_SOURCE_DIR}" NORMALIZE)
    set(main -D "MAIN_SCRIPT=${arg_MAIN_SCRIPT}")
  endif()
  add_custom_command(
    OUTPUT "${arg_OUTPUT}"
    COMMAND "${CMAKE_COMMAND}" -D STEP=fill -D "TEMPLATE=${arg_TEMPLATE}" -D "CONFIG=${arg_CONFIG}"
            -D "OUTPUT=${arg_OUTPUT}" ${main} -D "CHECK=$<TARGET_FILE:instconf::check>"
            -P "${CMAKE_CURRENT_FUNCTION_LIST_FILE}" -- ${options}
    # instconf::instconf is the program that the checker runs, beside it.
    DEPENDS "${arg_TEMPLATE}" "${arg_CONFIG}" ${arg_MAIN_SCRIPT} ${arg_DEPENDS} instconf::check instconf::instconf
            "${CMAKE_CURRENT_FUNCTION_LIST_FILE}"
    COMMENT "Filling ${arg_OUTPUT} from ${arg_CONFIG}"
    VERBATIM)
endfunction()

function(instconf_add_installer)
  cmake_parse_arguments(PARSE_ARGV 0 arg "" "TARGET;INSTALLER;SCRIPT;CONFIG" "DEFINES;INCLUDE_DIRS;PLUGIN_DIRS;DEPENDS")
  if(arg_UNPARSED_ARGUMENTS OR NOT arg_TARGET OR NOT arg_INSTALLER OR NOT arg_SCRIPT OR NOT arg_CONFIG)
    message(FATAL_ERROR "usage: instconf_add_installer(TARGET <name> INSTALLER <file> SCRIPT <file> CONFIG <file> "
                        "[DEFINES NAME=VALUE...] [INCLUDE_DIRS <dir>...] [PLUGIN_DIRS <dir>...] [DEPENDS <file>...])")
  endif()
  find_program(INSTCONF_MAKENSIS makensis DOC "makensis, which instconf_add_installer() runs")
  if(NOT INSTCONF_MAKENSIS)
    message(FATAL_ERROR "instconf_add_installer(${arg_TARGET}) needs makensis on the PATH, or INSTCONF_MAKENSIS set")
  endif()
  cmake_path(ABSOLUTE_PATH arg_SCRIPT BASE_DIRECTORY "${CMAKE_CURRENT_BINARY_DIR}" NORMALIZE)
  cmake_path(ABSOLUTE_PATH arg_CONFIG BASE_DIRECTORY "${CMAKE_CURRENT_SOURCE_DIR}" NORMALIZE)
  cmake_path(GET arg_SCRIPT PARENT_PATH script_dir)
  cmake_path(ABSOLUTE_PATH arg_INSTALLER BASE_DIRECTORY "${script_dir}" NORMALIZE)
  get_property(filled GLOBAL PROPERTY "instconf_makensis_options:${arg_SCRIPT}")
  _instconf_makensis_options(options DEFINES ${arg_DEFINES} INCLUDE_DIRS ${arg_INCLUDE_DIRS}
                             PLUGIN_DIRS ${arg_PLUGIN_DIRS})
  list(PREPEND options ${filled})
  list(REMOVE_DUPLICATES options)
  add_custom_command(
    OUTPUT "${arg_INSTALLER}"
    COMMAND "${CMAKE_COMMAND}" -D STEP=installer -D "SCRIPT=${arg_SCRIPT}" -D "INSTALLER=${arg_INSTALLER}"
            -D "CONFIG=${arg_CONFIG}" -D "MAKENSIS=${INSTCONF_MAKENSIS}" -D "CHECK=$<TARGET_FILE:instconf::check>"
            -P "${CMAKE_CURRENT_FUNCTION_LIST_FILE}" -- ${options}
    DEPENDS "${arg_SCRIPT}" "${arg_CONFIG}" ${arg_DEPENDS} instconf::check "${CMAKE_CURRENT_FUNCTION_LIST_FILE}"
    COMMENT "Compiling ${arg_INSTALLER} with makensis"
    VERBATIM)
  add_custom_target(${arg_TARGET} ALL DEPENDS "${arg_INSTALLER}")
endfunction()
