# Regvane: the README's two commands and the arguments it refuses, in a private all-users folder.
add_test(NAME acceptance_regvane COMMAND bash ${CMAKE_CURRENT_SOURCE_DIR}/regvane.sh ${CMAKE_BINARY_DIR})
set_tests_properties(acceptance_regvane PROPERTIES TIMEOUT 60)
