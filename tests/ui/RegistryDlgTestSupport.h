#pragma once

#include "datamodules/ModuleManagerTestSupport.h"
#include "platform/TLanguageManager.h"
#include "ui/DialogTestSupport.h"
#include "ui/UiTestSupport.h"

#include <QJsonArray>
#include <QJsonValue>
#include <QSpinBox>

#include <functional>
#include <vector>

// A registry data module on a working copy with a server of each kind, the program's message box
// recording what it shows, and helpers that act on a registry dialog inside its modal loop.
class TRegistryDlgTest : public TModuleManagerTest
{
protected:
    void SetUp() override
    {
        TModuleManagerTest::SetUp();
        Sql(RegistryRows);
        // The protocol list, as the main data module's localizing fills it at start.
        Manager().Localize();
    }

    // The next message box is recorded and closed.
    void ExpectBox() { TMessageDialogFixture::QueueRecordAndAnswer(m_Shown, mrOk); }
    QStringList ShownTexts() const
    {
        QStringList texts;
        for (const TShownMessage& shown : m_Shown)
            texts.append(shown.text);
        return texts;
    }

    // One row of a query, read by Python's sqlite3 module.
    QJsonArray PyRow(const QString& sql)
    {
        const QList<QJsonArray> answers = RegistryTest::PythonQueries(File(), {sql});
        if (answers.isEmpty() || answers.first().isEmpty())
            return {};
        return answers.first().first().toArray();
    }
    static bool Empty(const QJsonValue& value) { return value.isNull() || value.toString().isEmpty(); }

    TMessageDialogFixture m_Messages;
    std::vector<TShownMessage> m_Shown;
};
