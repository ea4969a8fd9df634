# instconf_fill(OUTPUT out.nsi TEMPLATE setup.nsi.in CONFIG installer.xml): a build step
# that fills a copy of TEMPLATE with the settings of CONFIG into OUTPUT by
# "instconf-check --run", which runs instconf and reads back what it wrote; a check or a
# fill that fails fails the build with the checker's report, and leaves no OUTPUT behind. The step runs again
# whenever TEMPLATE, CONFIG or the programs change. Relative inputs are taken from the
# current source folder, a relative OUTPUT from the current binary folder.
#
# Run with cmake -P, the file is that step itself.

if(CMAKE_SCRIPT_MODE_FILE)
  # Filled under a name of its own and renamed at the end, so that OUTPUT is never a
  # script that was not checked and filled.
  set(partial "${OUTPUT}.unfilled")
  file(REMOVE "${OUTPUT}" "${partial}")
  get_filename_component(folder "${OUTPUT}" DIRECTORY)
  file(MAKE_DIRECTORY "${folder}")
  execute_process(COMMAND "${CMAKE_COMMAND}" -E copy "${TEMPLATE}" "${partial}" COMMAND_ERROR_IS_FATAL ANY)
  execute_process(COMMAND "${CHECK}" --run -nsconfig "${CONFIG}" "${partial}" RESULT_VARIABLE status
                  OUTPUT_VARIABLE report ERROR_VARIABLE report)
  if(NOT status EQUAL 0)
    file(REMOVE "${partial}")
    message(NOTICE "${report}")  # as the checker wrote it, not reflowed as an error's text is
    message(FATAL_ERROR "instconf-check finds that ${TEMPLATE} (as its copy ${partial}) was not filled "
                        "from ${CONFIG} as asked: see its report above")
  endif()
  file(RENAME "${partial}" "${OUTPUT}")
  return()
endif()

function(instconf_fill)
  cmake_parse_arguments(PARSE_ARGV 0 arg "" "OUTPUT;TEMPLATE;CONFIG" "")
  if(arg_UNPARSED_ARGUMENTS OR NOT arg_OUTPUT OR NOT arg_TEMPLATE OR NOT arg_CONFIG)
    message(FATAL_ERROR "usage: instconf_fill(OUTPUT <file> TEMPLATE <file> CONFIG <file>)")
  endif()
  cmake_path(ABSOLUTE_PATH arg_TEMPLATE BASE_DIRECTORY "${CMAKE_CURRENT_SOURCE_DIR}" NORMALIZE)
  cmake_path(ABSOLUTE_PATH arg_CONFIG BASE_DIRECTORY "${CMAKE_CURRENT_SOURCE_DIR}" NORMALIZE)
  cmake_path(ABSOLUTE_PATH arg_OUTPUT BASE_DIRECTORY "${CMAKE_CURRENT_BINARY_DIR}" NORMALIZE)
  add_custom_command(
    OUTPUT "${arg_OUTPUT}"
    COMMAND "${CMAKE_COMMAND}" -D "TEMPLATE=${arg_TEMPLATE}" -D "CONFIG=${arg_CONFIG}" -D "OUTPUT=${arg_OUTPUT}"
            -D "CHECK=$<TARGET_FILE:instconf::check>" -P "${CMAKE_CURRENT_FUNCTION_LIST_FILE}"
    # instconf::instconf is the program that the checker runs, beside it.
    DEPENDS "${arg_TEMPLATE}" "${arg_CONFIG}" instconf::check instconf::instconf "${CMAKE_CURRENT_FUNCTION_LIST_FILE}"
    COMMENT "Filling ${arg_OUTPUT} from ${arg_CONFIG}"
    VERBATIM)
endfunction()
