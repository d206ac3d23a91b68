# Fails when a test executable lists a parameterised case whose parameter GoogleTest can
# only print as raw bytes: give the case type a PrintTo (its name) or the instantiation a
# name generator. Run as: cmake -DTESTS=<test executable> -P <this file>.
execute_process(COMMAND "${TESTS}" --gtest_list_tests OUTPUT_VARIABLE listing
                RESULT_VARIABLE status)
if(NOT status EQUAL 0)
  message(FATAL_ERROR "${TESTS} --gtest_list_tests failed")
endif()
string(REGEX MATCHALL "[^\n]*-byte object[^\n]*" dumped "${listing}")
if(dumped)
  list(JOIN dumped "\n" lines)
  message(FATAL_ERROR "Cases printed as bytes:\n${lines}")
endif()
