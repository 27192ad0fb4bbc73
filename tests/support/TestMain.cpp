#include "support/ProcessState.h"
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

// Every case gets XDG folders of its own, made before its fixture and removed after it, so a case
// finds nothing that the cases run before it in the same process left there (settings, layouts,
// registry copies, logs).
class TFoldersPerCase : public testing::EmptyTestEventListener
{
public:
    void OnTestStart(const testing::TestInfo&) override { m_Folders = std::make_unique<TTempFolders>(); }
    void OnTestEnd(const testing::TestInfo&) override { m_Folders.reset(); }

private:
    std::unique_ptr<TTempFolders> m_Folders;
};
} // namespace

// Every test binary runs with a Qt application object and its own XDG folders, so no test reads or
// writes the user's real settings; each case has folders of its own within them, and fails when it
// leaves the process's state (limits, capabilities, environment, ...) changed.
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
    testing::UnitTest::GetInstance()->listeners().Append(new TFoldersPerCase);
    // After the folders' listener: it compares the state with the case's own folders in place.
    testing::UnitTest::GetInstance()->listeners().Append(ProcessStateWatch::Listener().release());
    const int result = RUN_ALL_TESTS();
    folders.reset();
    return result;
}
