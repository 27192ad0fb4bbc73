# ccache, where it is installed and no compiler launcher was given (-DCMAKE_CXX_COMPILER_LAUNCHER=...
# or the variable of that name in the environment): a rebuild of unchanged sources, in this build
# folder or another, takes them from the cache. A fresh clone on a cold cache builds as without it.
option(KANDROS_CCACHE "Compile through ccache when it is installed" ON)
if(KANDROS_CCACHE AND NOT CMAKE_CXX_COMPILER_LAUNCHER)
    find_program(KANDROS_CCACHE_PROGRAM ccache)
    if(KANDROS_CCACHE_PROGRAM)
        set(CMAKE_CXX_COMPILER_LAUNCHER ${KANDROS_CCACHE_PROGRAM})
        set(CMAKE_C_COMPILER_LAUNCHER ${KANDROS_CCACHE_PROGRAM})
        message(STATUS "Compiling through ${KANDROS_CCACHE_PROGRAM}")
    endif()
endif()
