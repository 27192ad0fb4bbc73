#include "support/TempFolders.h"

#include <QCoreApplication>

#include <gtest/gtest.h>

#include <memory>

// Every test binary runs with a Qt application object and its own XDG folders, so no test reads or
// writes the user's real settings.
int main(int argc, char** argv)
{
    testing::InitGoogleTest(&argc, argv);
    QCoreApplication app(argc, argv);
    auto folders = std::make_unique<TTempFolders>();
    const int result = RUN_ALL_TESTS();
    folders.reset();
    return result;
}
