# Lays out the run-time folders beside the built programs, so they run from the build tree:
#   bin/Localization/*.lng                  the language files
#   share/VORN/Common/*.bla                 the shared lists (all-users data)
#   share/VORN/Quarl4 v<major>/...          the all-users settings files
# scripts/run points XDG_DATA_DIRS at build/share.
set(KANDROS_SHARE_DIR ${CMAKE_BINARY_DIR}/share)
set(KANDROS_COMMON_DIR ${KANDROS_SHARE_DIR}/VORN/Common)
set(KANDROS_APP_COMMON_DIR "${KANDROS_SHARE_DIR}/VORN/Quarl4 v${PROJECT_VERSION_MAJOR}")

file(GLOB KANDROS_LNG_FILES CONFIGURE_DEPENDS ${PROJECT_SOURCE_DIR}/resources/Localization/*.lng)
file(GLOB KANDROS_COMMON_FILES CONFIGURE_DEPENDS ${PROJECT_SOURCE_DIR}/resources/Common/*)
file(GLOB KANDROS_SETTINGS_FILES CONFIGURE_DEPENDS ${PROJECT_SOURCE_DIR}/resources/Settings/*)

set(layout_outputs)
foreach(f ${KANDROS_LNG_FILES})
    get_filename_component(n ${f} NAME)
    list(APPEND layout_outputs ${CMAKE_BINARY_DIR}/bin/Localization/${n})
    add_custom_command(OUTPUT ${CMAKE_BINARY_DIR}/bin/Localization/${n}
        COMMAND ${CMAKE_COMMAND} -E copy_if_different ${f} ${CMAKE_BINARY_DIR}/bin/Localization/${n}
        DEPENDS ${f})
endforeach()
foreach(f ${KANDROS_COMMON_FILES})
    get_filename_component(n ${f} NAME)
    list(APPEND layout_outputs ${KANDROS_COMMON_DIR}/${n})
    add_custom_command(OUTPUT ${KANDROS_COMMON_DIR}/${n}
        COMMAND ${CMAKE_COMMAND} -E copy_if_different ${f} ${KANDROS_COMMON_DIR}/${n}
        DEPENDS ${f})
endforeach()
foreach(f ${KANDROS_SETTINGS_FILES})
    get_filename_component(n ${f} NAME)
    list(APPEND layout_outputs "${KANDROS_APP_COMMON_DIR}/${n}")
    add_custom_command(OUTPUT "${KANDROS_APP_COMMON_DIR}/${n}"
        COMMAND ${CMAKE_COMMAND} -E copy_if_different ${f} "${KANDROS_APP_COMMON_DIR}/${n}"
        DEPENDS ${f})
endforeach()
add_custom_target(kandros_runtime_layout ALL DEPENDS ${layout_outputs})
