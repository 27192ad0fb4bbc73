#pragma once

#include "registrydb/RegistryTestSupport.h"

#include "Common/TApplicationManager.h"

#include <QDir>
#include <QFile>

#include <gtest/gtest.h>

// The program's application manager (g_ApplicationManager) for one test, with the shipped registry
// in the all-users folder and no working copy left by another test, as a fresh installation has.
inline testing::AssertionResult CreateApplicationWithShippedRegistry()
{
    g_ApplicationManager = new TApplicationManager("VORN", "Quarl4");
    const QString shipped = g_ApplicationManager->CommonDataPath() + "/" + Registry::FileName;
    if (!QDir().mkpath(g_ApplicationManager->CommonDataPath()))
        return testing::AssertionFailure() << "no folder " << g_ApplicationManager->CommonDataPath().toStdString();
    QFile::remove(shipped);
    QFile::remove(g_ApplicationManager->UserCommonDataPath() + "/" + Registry::FileName);
    if (!QFile::copy(RegistryTest::ShippedRegistry(), shipped))
        return testing::AssertionFailure() << "the shipped registry could not be copied to " << shipped.toStdString();
    return testing::AssertionSuccess();
}
