#include "support/TempFolders.h"
#include "support/TestChild.h"

#include <QCoreApplication>
#ifdef KANDROS_TEST_WIDGETS
#include <QApplication>
#endif

#include <gtest/gtest.h>

#include <cstring>
#include <memory>

namespace
{
// "--kandros-child=<name> [arguments]": run the registered child function instead of the tests.
int RunChild(int argc, char** argv, const char* name)
{
    QCoreApplication app(argc, argv);
    const auto it = TestChild::Registry().find(name);
    if (it == TestChild::Registry().end())
        return 125;
    return it->second(QCoreApplication::arguments().mid(2));
}
} // namespace

// Every test binary runs with a Qt application object and its own XDG folders, so no test reads or
// writes the user's real settings.
int main(int argc, char** argv)
{
    if (argc > 1 && std::strncmp(argv[1], TestChild::Option, std::strlen(TestChild::Option)) == 0)
        return RunChild(argc, argv, argv[1] + std::strlen(TestChild::Option));
    testing::InitGoogleTest(&argc, argv);
#ifdef KANDROS_TEST_WIDGETS
    // The window and dialog tests run offscreen, also when CTest lists them.
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM"))
        qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication app(argc, argv);
#else
    QCoreApplication app(argc, argv);
#endif
    auto folders = std::make_unique<TTempFolders>();
    const int result = RUN_ALL_TESTS();
    folders.reset();
    return result;
}
