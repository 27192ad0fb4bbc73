# Regvane: the user's guide's two commands and the arguments it refuses, in a private all-users folder.
add_test(NAME acceptance_regvane COMMAND bash ${CMAKE_CURRENT_SOURCE_DIR}/regvane.sh ${CMAKE_BINARY_DIR})
set_tests_properties(acceptance_regvane PROPERTIES TIMEOUT 60)

# Mobrix: its five operations driven through the wizard window on the accessibility bus, on a registry
# made by Quarl4Kandros (an X server and a D-Bus session of its own).
if(KANDROS_GUI)
    add_test(NAME acceptance_mobrix COMMAND /usr/bin/python3 ${CMAKE_CURRENT_SOURCE_DIR}/mobrix_wizard.py --build
                                            ${CMAKE_BINARY_DIR})
    set_tests_properties(acceptance_mobrix PROPERTIES LABELS "gui;acceptance" TIMEOUT 200 COST 30)
endif()
