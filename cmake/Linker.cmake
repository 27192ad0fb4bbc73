# lld, where it is installed: it links the test binaries, each of which holds most of the system, in
# about a third of the processor time of the default linker.
option(KANDROS_LLD "Link with lld when it is installed" ON)
if(KANDROS_LLD)
    find_program(KANDROS_LLD_PROGRAM ld.lld)
    if(KANDROS_LLD_PROGRAM)
        add_link_options(-fuse-ld=lld)
        message(STATUS "Linking with ${KANDROS_LLD_PROGRAM}")
    endif()
endif()

# The test binaries carry line tables only (-g1) in RelWithDebInfo: failures and sanitizer reports
# still name file and line, and their compilation takes about a quarter less time. Set
# KANDROS_TEST_LINE_TABLES=OFF to step through a test with its variables in a debugger.
option(KANDROS_TEST_LINE_TABLES "Test binaries with line tables only in RelWithDebInfo" ON)
# KANDROS_TEST_COMPILE_OPTIONS: options the test binaries (and their test mains, whose precompiled
# headers they share) compile with after all others; the check in scripts/test compiles them without
# optimisation or debug information (-O0;-g0), which takes about half the time.
set(KANDROS_TEST_COMPILE_OPTIONS "" CACHE STRING "Options the test binaries compile with after all others")
function(kandros_test_debug_info target)
    if(KANDROS_TEST_LINE_TABLES)
        target_compile_options(${target} PRIVATE $<$<CONFIG:RelWithDebInfo>:-g1>)
    endif()
    if(KANDROS_TEST_COMPILE_OPTIONS)
        target_compile_options(${target} PRIVATE ${KANDROS_TEST_COMPILE_OPTIONS})
    endif()
endfunction()
