# cmake -DEMULATOR=<a|b|...> -DPROGRAM=<file> -P run_silent.cmake
# Runs PROGRAM (through EMULATOR, its parts separated by "|") and fails unless
# it exits with 0 and writes nothing to either output stream.
string(REPLACE "|" ";" emulator "${EMULATOR}")
execute_process(COMMAND ${emulator} ${PROGRAM}
  RESULT_VARIABLE code OUTPUT_VARIABLE out ERROR_VARIABLE err)
if(NOT code EQUAL 0 OR NOT out STREQUAL "" OR NOT err STREQUAL "")
  message(FATAL_ERROR "${PROGRAM}: exit ${code}\nstdout: [${out}]\nstderr: [${err}]")
endif()
