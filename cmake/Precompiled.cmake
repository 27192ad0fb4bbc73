# Precompiled headers: the Qt, GoogleTest and standard headers that most sources include are parsed
# once per group of targets instead of once per source (or unity batch). Four are made: the core one
# by kandros_platform (the libraries below the windows), the widgets one by kandros_mobrix (the windows
# of both programs) and the test ones by the two test mains (every test binary). The other targets of
# a group reuse the maker's, which g++ and clang accept as long as every macro defined for the maker is
# defined alike for the user: the maker of each group is the one with the fewest libraries (Qt's
# QT_*_LIB definitions). QtTest stays out: its headers read QT_NETWORK_LIB and the per-folder
# QT_TESTCASE_BUILDDIR, which differ between the test binaries.
option(KANDROS_PCH "Precompile the Qt, GoogleTest and standard headers most sources include" ON)

set(KANDROS_PCH_CORE <QByteArray> <QFile> <QFileInfo> <QHash> <QList> <QMap> <QObject> <QString> <QStringList>
    <QVariant> <algorithm> <atomic> <chrono> <cstdint> <functional> <map> <memory> <mutex> <optional> <vector>)
set(KANDROS_PCH_WIDGETS ${KANDROS_PCH_CORE} <QAction> <QApplication> <QComboBox> <QGroupBox> <QHeaderView> <QLabel>
    <QLineEdit> <QPushButton> <QTableView> <QVBoxLayout> <QWidget>)
set(KANDROS_PCH_TEST ${KANDROS_PCH_CORE} <QDir> <QTemporaryDir> <gtest/gtest.h>)
set(KANDROS_PCH_TEST_WIDGETS ${KANDROS_PCH_WIDGETS} <QDir> <QTemporaryDir> <gtest/gtest.h>)

# kandros_pch(<target> <maker> <header list variable>): the target precompiles the listed headers, made
# once by <maker> (the target itself when it is the maker).
function(kandros_pch target maker headers)
    if(NOT KANDROS_PCH)
        return()
    endif()
    if(target STREQUAL maker)
        target_precompile_headers(${target} PRIVATE ${${headers}})
    else()
        # clang also refuses a header made with the fuzzers' coverage hooks for a target without them
        # (the test support in a fuzz build): such a target parses the headers itself.
        get_target_property(maker_hooks ${maker} COMPILE_OPTIONS)
        get_target_property(target_hooks ${target} COMPILE_OPTIONS)
        list(FILTER maker_hooks INCLUDE REGEX "^-fsanitize=fuzzer")
        list(FILTER target_hooks INCLUDE REGEX "^-fsanitize=fuzzer")
        if(NOT "${maker_hooks}" STREQUAL "${target_hooks}")
            return()
        endif()
        target_precompile_headers(${target} REUSE_FROM ${maker})
        # A header g++ cannot use is skipped in silence and every source parses the headers again.
        target_compile_options(${target} PRIVATE -Winvalid-pch)
    endif()
endfunction()
