#pragma once

#include "ui/dialogs/TfrmBaseDlg.h"
#include "ui/dialogs/TfrmMessageDlg.h"
#include "ui/frame/TMainWindowModes.h"
#include "ui/widgets/TProgressControl.h"

#include <QLabel>
#include <QScreen>
#include <QStringList>
#include <QTest>
#include <QWidget>

#include <gtest/gtest.h>

#include <memory>
#include <vector>

// A main window that only records what the dialogs ask of it.
class TRecordingModes : public TMainWindowModes
{
public:
    TFormMode FormMode() const override { return mode; }
    void SetFormMode(TFormMode value) override
    {
        calls.append("SetFormMode " + Name(value));
        mode = value;
    }
    TFormMode ConnectionFormMode() const override { return connected ? fmConnected : fmDisconnected; }
    bool Disabled() const override { return disabled; }
    void SetDisabled(bool value) override
    {
        calls.append(value ? "SetDisabled true" : "SetDisabled false");
        disabled = value;
    }
    void DisableActions() override { calls.append("DisableActions"); }
    void EnableActions() override { calls.append("EnableActions"); }
    void SetActionsEnableds() override { calls.append("SetActionsEnableds"); }
    QWidget* MainWidget() override { return nullptr; }

    static QString Name(TFormMode value)
    {
        switch (value)
        {
        case fmDisabled:
            return "fmDisabled";
        case fmConnected:
            return "fmConnected";
        default:
            return "fmDisconnected";
        }
    }

    QStringList calls;
    TFormMode mode = fmDisconnected;
    bool disabled = false;
    bool connected = false;
};

// The device link and main data module as the progress window's cancel sees them, recorded.
class TRecordingProgressControl : public TProgressControl
{
public:
    void CancelJobs() override { calls.append("CancelJobs"); }
    void Disconnect() override { calls.append("Disconnect"); }
    void ResetReadWriteOperationStatus() override { calls.append("ResetReadWriteOperationStatus"); }
    void AppendKandrosEvent(const QString& event) override { calls.append("AppendKandrosEvent " + event); }
    void SetAdminPasswordLevel(int level) override { calls.append("SetAdminPasswordLevel " + QString::number(level)); }
    void SetEnableWrite(bool value) override { calls.append(value ? "SetEnableWrite true" : "SetEnableWrite false"); }
    bool WriteOrUploadRuns() const override { return writeOrUpload; }

    QStringList calls;
    bool writeOrUpload = false; // a write or an upload runs
};

// What a message box showed.
struct TShownMessage
{
    TMessageType type = mtNone;
    QString text;
    QString title;
};

// The questions among the boxes shown, each text as one line (a box wraps long texts).
inline QStringList QuestionsAsked(const std::vector<TShownMessage>& shown)
{
    QStringList questions;
    for (const TShownMessage& m : shown)
        if (m.type == mtQuestion)
            questions << m.text.simplified();
    return questions;
}

// The program's message dialog for one test, with no scripts left over from another.
class TMessageDialogFixture
{
public:
    explicit TMessageDialogFixture(TMainWindowModes* mainWindow = nullptr)
    {
        TfrmBaseDlg::ClearModalScripts();
        m_Dialog = std::make_unique<TfrmMessageDlg>(mainWindow);
        frmMessageDlg = m_Dialog.get();
    }
    ~TMessageDialogFixture()
    {
        frmMessageDlg = nullptr;
        TfrmBaseDlg::ClearModalScripts();
    }

    TfrmMessageDlg& Dialog() { return *m_Dialog; }

    // The next box shown is recorded into shown, then runs then (which closes it, or not).
    static void QueueRecord(std::vector<TShownMessage>& shown, std::function<void(TfrmMessageDlg&)> then)
    {
        TfrmBaseDlg::QueueModalScript([&shown, then](TfrmBaseDlg& dialog) {
            auto& box = static_cast<TfrmMessageDlg&>(dialog);
            shown.push_back({box.MessageType(), box.MessageLabel()->text(), box.windowTitle()});
            then(box);
        });
    }
    // The next box shown is recorded and closed with result.
    static void QueueRecordAndAnswer(std::vector<TShownMessage>& shown, int result)
    {
        QueueRecord(shown, [result](TfrmMessageDlg& box) { box.done(result); });
    }

private:
    std::unique_ptr<TfrmMessageDlg> m_Dialog;
};

// Shows window and waits until it covers its screen's work area (a maximized window does).
[[nodiscard]] inline testing::AssertionResult ShownOverTheWorkArea(QWidget& window)
{
    window.show();
    if (!QTest::qWaitForWindowExposed(&window))
        return testing::AssertionFailure() << "the window was not shown";
    if (!QTest::qWaitFor([&window] { return window.frameGeometry() == window.screen()->availableGeometry(); }))
        return testing::AssertionFailure()
               << "the window covers " << window.frameGeometry().width() << " x " << window.frameGeometry().height();
    return testing::AssertionSuccess();
}
