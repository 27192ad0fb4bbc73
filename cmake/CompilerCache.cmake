# ccache, where it is installed and no compiler launcher was given (-DCMAKE_CXX_COMPILER_LAUNCHER=...
# or the variable of that name in the environment): a rebuild of unchanged sources, in this build
# folder or another, takes them from the cache. A fresh clone on a cold cache builds as without it.
option(KANDROS_CCACHE "Compile through ccache when it is installed" ON)
if(KANDROS_CCACHE AND NOT CMAKE_CXX_COMPILER_LAUNCHER)
    find_program(KANDROS_CCACHE_PROGRAM ccache)
    if(KANDROS_CCACHE_PROGRAM)
        set(launcher ${KANDROS_CCACHE_PROGRAM})
        if(KANDROS_PCH)
            # ccache reuses results of sources built with a precompiled header only when told to overlook
            # the header's macro definitions and time stamps.
            set(launcher ${CMAKE_COMMAND} -E env CCACHE_SLOPPINESS=pch_defines,time_macros ${KANDROS_CCACHE_PROGRAM})
        endif()
        set(CMAKE_CXX_COMPILER_LAUNCHER ${launcher})
        set(CMAKE_C_COMPILER_LAUNCHER ${launcher})
        message(STATUS "Compiling through ${KANDROS_CCACHE_PROGRAM}")
    endif()
endif()
