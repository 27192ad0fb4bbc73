# Run by ctest (through kandros_suite_tests' include file) when a test binary is newer than its list:
# lists the binary's suites and writes one add_test per suite into KANDROS_SUITE_LIST_FILE.
execute_process(
    COMMAND "${KANDROS_SUITE_EXECUTABLE}" --gtest_list_tests
    WORKING_DIRECTORY "${KANDROS_SUITE_WORKING_DIR}"
    TIMEOUT 60
    OUTPUT_VARIABLE output
    ERROR_VARIABLE errors
    RESULT_VARIABLE result)
if(NOT result EQUAL 0)
    message(FATAL_ERROR "Listing the tests of ${KANDROS_SUITE_EXECUTABLE} failed (${result}):\n${output}\n${errors}")
endif()

# A suite line starts in the first column and ends with '.', a type-parameterised one followed by
# "  # TypeParam = ..."; the case lines under it are indented.
string(REPLACE ";" "\\;" output "${output}")
string(REPLACE "\n" ";" lines "${output}")
set(suites)
foreach(line IN LISTS lines)
    if(line MATCHES "^([^ #][^ ]*)\\.( +#.*)?$")
        list(APPEND suites "${CMAKE_MATCH_1}")
    endif()
endforeach()
if(NOT suites)
    message(FATAL_ERROR "${KANDROS_SUITE_EXECUTABLE} lists no test suite:\n${output}")
endif()

set(script "")
foreach(suite IN LISTS suites)
    string(APPEND script
        "add_test([==[${suite}]==] [==[${KANDROS_SUITE_EXECUTABLE}]==] [==[--gtest_filter=${suite}.*]==])\n"
        "set_tests_properties([==[${suite}]==] PROPERTIES LABELS [==[${KANDROS_SUITE_LABEL}]==]"
        " TIMEOUT ${KANDROS_SUITE_TIMEOUT} WORKING_DIRECTORY [==[${KANDROS_SUITE_WORKING_DIR}]==]")
    if(KANDROS_SUITE_ENVIRONMENT)
        string(APPEND script " ENVIRONMENT [==[${KANDROS_SUITE_ENVIRONMENT}]==]")
    endif()
    string(APPEND script ")\n")
endforeach()
file(WRITE "${KANDROS_SUITE_LIST_FILE}" "${script}")
