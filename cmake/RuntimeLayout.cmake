# Lays out the run-time folders beside the built programs, so they run from the build tree:
#   bin/Localization/*.lng                  the language files
#   share/VORN/Common/*.bla                 the shared lists (all-users data)
#   share/VORN/Common/ModuleManager.mm3     the shipped module registry, made from its SQL text
#   share/VORN/Quarl4 v<major>/...          the all-users settings files of Quarl4Kandros
#   share/VORN/Mobrix/...                   those of Mobrix (its folders carry no version)
# scripts/run points XDG_DATA_DIRS at build/share.
set(KANDROS_SHARE_DIR ${CMAKE_BINARY_DIR}/share)
set(KANDROS_COMMON_DIR ${KANDROS_SHARE_DIR}/VORN/Common)
set(KANDROS_APP_COMMON_DIR "${KANDROS_SHARE_DIR}/VORN/Quarl4 v${PROJECT_VERSION_MAJOR}")
set(KANDROS_TOOL_COMMON_DIR "${KANDROS_SHARE_DIR}/VORN/Mobrix")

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
    if(n MATCHES "^Mobrix\\.")
        set(settings_dir "${KANDROS_TOOL_COMMON_DIR}")
    else()
        set(settings_dir "${KANDROS_APP_COMMON_DIR}")
    endif()
    list(APPEND layout_outputs "${settings_dir}/${n}")
    add_custom_command(OUTPUT "${settings_dir}/${n}"
        COMMAND ${CMAKE_COMMAND} -E copy_if_different ${f} "${settings_dir}/${n}"
        DEPENDS ${f})
endforeach()
# The shipped registry is built by the sqlite3 program under a temporary name, then moved into place,
# so an interrupted build never leaves half a file behind.
find_program(KANDROS_SQLITE3_PROGRAM sqlite3 REQUIRED)
set(KANDROS_REGISTRY_SQL ${PROJECT_SOURCE_DIR}/resources/Registry/ModuleManager.sql)
set(KANDROS_SHIPPED_REGISTRY ${KANDROS_COMMON_DIR}/ModuleManager.mm3)
list(APPEND layout_outputs ${KANDROS_SHIPPED_REGISTRY})
add_custom_command(OUTPUT ${KANDROS_SHIPPED_REGISTRY}
    COMMAND ${CMAKE_COMMAND} -E make_directory ${KANDROS_COMMON_DIR}
    COMMAND ${CMAKE_COMMAND} -E rm -f ${KANDROS_SHIPPED_REGISTRY}.new
    COMMAND ${KANDROS_SQLITE3_PROGRAM} -bail ${KANDROS_SHIPPED_REGISTRY}.new ".read '${KANDROS_REGISTRY_SQL}'"
    COMMAND ${CMAKE_COMMAND} -E rename ${KANDROS_SHIPPED_REGISTRY}.new ${KANDROS_SHIPPED_REGISTRY}
    DEPENDS ${KANDROS_REGISTRY_SQL}
    VERBATIM)

add_custom_target(kandros_runtime_layout ALL DEPENDS ${layout_outputs})
