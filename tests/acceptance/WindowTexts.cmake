# The rules of the window-text check, on their own (no X server needed).
add_test(NAME acceptance_text_rules COMMAND /usr/bin/python3 ${CMAKE_CURRENT_SOURCE_DIR}/text_rules_test.py)
set_tests_properties(acceptance_text_rules PROPERTIES LABELS unit TIMEOUT 30)

# Every text Quarl4Kandros and Mobrix show, in the built-in language and in English, through the
# accessibility bus: no identifiers, no Hungarian in English, the fixed captions in place. The tours
# run side by side, each in an X server and a D-Bus session of its own; the script ends them at 180 s.
if(KANDROS_GUI)
    add_test(NAME acceptance_window_texts COMMAND /usr/bin/python3 ${CMAKE_CURRENT_SOURCE_DIR}/window_texts.py --build
                                                  ${CMAKE_BINARY_DIR})
    set_tests_properties(acceptance_window_texts PROPERTIES LABELS "gui;acceptance" TIMEOUT 240 COST 60)
endif()
