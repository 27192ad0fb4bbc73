#pragma once

#include "connection/JobTypes.h"
#include "ui/TfrmBaseDlg.h"

#include <QPointer>
#include <QString>

#include <deque>

class QLabel;
class QPushButton;

// The message box of every window and data module, in four kinds: a question (Yes 6, No 7) and an
// error, a warning or an information (OK). The text is shown as plain text, wrapped at 100
// characters a line.
//
// One box at a time: a question asked while a box is open answers No (7) at once; any other
// message raised meanwhile returns Cancel (2) at once and is shown when the open box closes.
class TfrmMessageDlg : public TfrmBaseDlg
{
    Q_OBJECT
public:
    explicit TfrmMessageDlg(TMainWindowModes* mainWindow, QWidget* parent = nullptr);
    ~TfrmMessageDlg() override;

    int ShowQuestion(QWidget* _PopupParent, const QString& _Question);
    int ShowError(QWidget* _PopupParent, const QString& _Error);
    int ShowWarning(QWidget* _PopupParent, const QString& _Warning);
    int ShowInformation(QWidget* _PopupParent, const QString& _Information);

    TMessageType MessageType() const { return m_MessageType; }
    // The text as shown.
    QString MessageText() const;
    // Messages waiting for the open box to close.
    int PendingMessages() const { return static_cast<int>(m_Pending.size()); }

    QPushButton* YesButton() const { return btnYes; }
    QPushButton* NoButton() const { return btnNo; }
    QLabel* MessageLabel() const { return lblMessage; }

    // Wraps text at 100 characters a line, breaking after a blank, a tab or a hyphen; lines are
    // joined by "\n", and a blank line between two lines is dropped.
    static QString WrapMessageText(const QString& text);

    static void RegisterTexts();

protected:
    void DoBeforeShow() override;
    void DoAfterShow() override;

private:
    struct TPendingMessage
    {
        TMessageType type;
        QPointer<QWidget> parent;
        QString text;
    };

    int ShowMessageOfType(QWidget* parent, TMessageType type, const QString& text);
    int ShowNow(QWidget* parent, TMessageType type, const QString& text);

    TMessageType m_MessageType = mtNone;
    std::deque<TPendingMessage> m_Pending;

    QPushButton* btnYes = nullptr;
    QPushButton* btnNo = nullptr;
    QLabel* imgQuestion = nullptr;
    QLabel* imgError = nullptr;
    QLabel* imgWarning = nullptr;
    QLabel* imgInformation = nullptr;
    QLabel* lblMessage = nullptr;
};

extern TfrmMessageDlg* frmMessageDlg;
