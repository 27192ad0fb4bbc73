# Unity builds: each target's sources are compiled in batches of KANDROS_UNITY_BATCH_SIZE files, one
# compiler run per batch, which saves the cost of parsing the Qt, GoogleTest and standard headers in
# every file. A file whose file-local names clash with another's in the same target is listed in
# cmake/UnitySkip.cmake and compiled on its own.
option(KANDROS_UNITY "Compile each target's sources in batches (unity build)" ON)
set(KANDROS_UNITY_BATCH_SIZE 8 CACHE STRING "Number of sources compiled together in one unity batch")
# The tests in batches while the rest is compiled each source on its own: the sources that ship are
# still checked to include what they use, and the tests, whose GoogleTest and Qt Test headers make up
# most of a build's time, cost a fraction (scripts/includes makes the same check of the system's
# sources without building them).
option(KANDROS_UNITY_TESTS "Compile the tests in batches also when KANDROS_UNITY is off" OFF)

if(KANDROS_UNITY)
    set(CMAKE_UNITY_BUILD ON)
    set(CMAKE_UNITY_BUILD_BATCH_SIZE ${KANDROS_UNITY_BATCH_SIZE})
    if(CMAKE_CXX_COMPILER_ID STREQUAL "GNU")
        # A test fixture in a file's anonymous namespace is sound in its own file; g++ warns about it
        # once the file is included into a batch.
        add_compile_options(-Wno-subobject-linkage)
    endif()
endif()

# Every directory below dir that the configuration added (the GUI and test folders are left out by
# KANDROS_GUI=OFF and KANDROS_TESTS=OFF).
function(kandros_added_directories dir out)
    set(dirs ${dir})
    get_property(subdirs DIRECTORY ${dir} PROPERTY SUBDIRECTORIES)
    foreach(subdir ${subdirs})
        kandros_added_directories(${subdir} below)
        list(APPEND dirs ${below})
    endforeach()
    set(${out} ${dirs} PARENT_SCOPE)
endfunction()

# Marks the listed sources (paths from the project's root) as compiled on their own, in every
# directory that makes targets from them. Call after every add_subdirectory.
function(kandros_unity_skip)
    if(NOT KANDROS_UNITY AND NOT KANDROS_UNITY_TESTS)
        return()
    endif()
    include(${PROJECT_SOURCE_DIR}/cmake/UnitySkip.cmake)
    list(TRANSFORM KANDROS_UNITY_SKIP PREPEND ${PROJECT_SOURCE_DIR}/)
    foreach(source ${KANDROS_UNITY_SKIP})
        if(NOT EXISTS ${source})
            message(FATAL_ERROR "cmake/UnitySkip.cmake names ${source}, which does not exist")
        endif()
    endforeach()
    kandros_added_directories(${PROJECT_SOURCE_DIR} dirs)
    set_source_files_properties(${KANDROS_UNITY_SKIP} DIRECTORY ${dirs} PROPERTIES SKIP_UNITY_BUILD_INCLUSION ON)
endfunction()
