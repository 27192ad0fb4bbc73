# One ctest entry per test suite of a GoogleTest binary: the entry runs the binary once with
# --gtest_filter=<suite>.*, so the cases of a suite share one process (its start, its Qt application
# object) while the suites of a binary still run side by side. The test main gives every case XDG
# folders of its own, as a process of its own would. gtest's output names each failed case; one case
# runs alone with `<binary> --gtest_filter=<suite>.<case>`.
#
# The suites are listed when ctest reads the tests (as gtest_discover_tests' PRE_TEST mode does), again
# only when the binary is newer than the list, so a build that adds or renames a case needs no
# reconfiguration.

set(KANDROS_SUITE_TESTS_SCRIPT ${CMAKE_CURRENT_LIST_DIR}/SuiteTestsAdd.cmake)

# kandros_suite_tests(<target> LABEL <label> [TIMEOUT <seconds>] [ENVIRONMENT <VAR=value>...]): one test
# per suite of <target>, each with the label, the time limit (default 300 s for the whole suite) and
# the environment given.
function(kandros_suite_tests target)
    cmake_parse_arguments(arg "" "LABEL;TIMEOUT" "ENVIRONMENT" ${ARGN})
    if(NOT arg_LABEL)
        message(FATAL_ERROR "kandros_suite_tests(${target}): no LABEL")
    endif()
    if(NOT arg_TIMEOUT)
        set(arg_TIMEOUT 300)
    endif()
    set(base "${CMAKE_CURRENT_BINARY_DIR}/${target}_suites")
    set(list_file "${base}.cmake")
    string(CONCAT content
        "set(executable [==[$<TARGET_FILE:${target}>]==])\n"
        "if(EXISTS \"\${executable}\")\n"
        "  if(NOT EXISTS [==[${list_file}]==] OR NOT [==[${list_file}]==] IS_NEWER_THAN \"\${executable}\"\n"
        "     OR NOT [==[${list_file}]==] IS_NEWER_THAN \"\${CMAKE_CURRENT_LIST_FILE}\")\n"
        "    set(KANDROS_SUITE_EXECUTABLE \"\${executable}\")\n"
        "    set(KANDROS_SUITE_LABEL [==[${arg_LABEL}]==])\n"
        "    set(KANDROS_SUITE_TIMEOUT [==[${arg_TIMEOUT}]==])\n"
        "    set(KANDROS_SUITE_ENVIRONMENT [==[${arg_ENVIRONMENT}]==])\n"
        "    set(KANDROS_SUITE_WORKING_DIR [==[${CMAKE_CURRENT_BINARY_DIR}]==])\n"
        "    set(KANDROS_SUITE_LIST_FILE [==[${list_file}]==])\n"
        "    include([==[${KANDROS_SUITE_TESTS_SCRIPT}]==])\n"
        "  endif()\n"
        "  include([==[${list_file}]==])\n"
        "else()\n"
        "  add_test(${target}_NOT_BUILT ${target}_NOT_BUILT)\n"
        "endif()\n")
    file(GENERATE OUTPUT "${base}_include.cmake" CONTENT "${content}")
    set_property(DIRECTORY APPEND PROPERTY TEST_INCLUDE_FILES "${base}_include.cmake")
endfunction()
