# Runs a test executable with a function name that no class of it has: the
# runner must refuse it before running anything, with exit code 1, so that a
# misspelt name on the command line (or in a script) can never pass quietly.
# cmake -DPROGRAM=<test executable> -P unknown_function.cmake
set(name noSuchTestFunctionAnywhere)
execute_process(COMMAND ${PROGRAM} ${name}
  RESULT_VARIABLE result OUTPUT_VARIABLE out ERROR_VARIABLE err TIMEOUT 120)
if(NOT result EQUAL 1)
  message(FATAL_ERROR "${PROGRAM} ${name} ended with '${result}', not 1\n${out}\n${err}")
endif()
if(NOT err MATCHES "Unknown test function: ${name}")
  message(FATAL_ERROR "${PROGRAM} ${name} did not name the unknown function\n${err}")
endif()
if(out MATCHES "Start testing|PASS   :|FAIL!  :")
  message(FATAL_ERROR "${PROGRAM} ${name} ran tests\n${out}")
endif()
