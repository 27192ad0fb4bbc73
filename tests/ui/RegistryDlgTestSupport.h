#pragma once

#include "datamodules/ModuleManagerTestSupport.h"
#include "platform/TLanguageManager.h"
#include "ui/UiTestSupport.h"

#include <QComboBox>
#include <QJsonArray>
#include <QJsonValue>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QSpinBox>
#include <QTest>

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

    template <class TWidget = QWidget> static TWidget* Child(QWidget& dialog, const char* name)
    {
        auto* widget = dialog.findChild<TWidget*>(name);
        EXPECT_NE(widget, nullptr) << name;
        return widget;
    }

    // Types text into an editor as a user would (empty: the editor is cleared first).
    static void Type(QWidget& dialog, const char* name, const QString& text, bool clear = true)
    {
        QWidget* editor = Child<QWidget>(dialog, name);
        if (!editor)
            return;
        editor->setFocus();
        if (clear)
        {
            if (auto* line = qobject_cast<QLineEdit*>(editor))
                line->selectAll();
            else if (auto* memo = qobject_cast<QPlainTextEdit*>(editor))
                memo->selectAll();
            QTest::keyClick(editor, Qt::Key_Delete);
        }
        QTest::keyClicks(editor, text);
    }

    // Picks the row of a list box shown with caption, by the keyboard.
    static void Pick(QWidget& dialog, const char* name, const QString& caption)
    {
        auto* box = Child<QComboBox>(dialog, name);
        if (!box)
            return;
        const int index = box->findText(caption);
        ASSERT_GE(index, 0) << caption.toStdString();
        box->setFocus();
        QTest::keyClick(box, Qt::Key_Home);
        for (int i = 0; i < index; ++i)
            QTest::keyClick(box, Qt::Key_Down);
        EXPECT_EQ(box->currentIndex(), index);
    }

    // Shows dialog in state as its opener does, with script acting inside its modal loop.
    static int ShowDialog(TfrmBaseDlg& dialog, TEditState state, const std::function<void(TfrmBaseDlg&)>& script)
    {
        TfrmBaseDlg::QueueModalScript(script);
        dialog.SetEditState(state);
        const int result = dialog.ShowModal();
        EXPECT_EQ(TfrmBaseDlg::QueuedModalScripts(), 0);
        return result;
    }

    static void ClickOk(QWidget& dialog) { QTest::mouseClick(Child<QPushButton>(dialog, "btnOK"), Qt::LeftButton); }
    static void ClickClose(QWidget& dialog)
    {
        QTest::mouseClick(Child<QPushButton>(dialog, "btnClose"), Qt::LeftButton);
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
