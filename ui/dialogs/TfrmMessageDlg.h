#pragma once

#include "connection/JobTypes.h"
#include "ui/dialogs/TfrmBaseDlg.h"

#include <QPointer>
#include <QString>

#include <deque>
#include <memory>
#include <optional>

class QLabel;
class QPushButton;

// The message box of every window and data module, in four kinds: a question (Yes 6, No 7) and an
// error, a warning or an information (OK). The text is shown as plain text, wrapped at 100
// characters a line.
//
// One box at a time: a message raised while a box is open waits in a queue and is shown, in turn,
// once the boxes before it have closed. An error, a warning or an information returns Cancel (2) at
// once; a question waits for its turn and returns its answer. A question about the same thing as
// the one on the screen or one waiting (the same text) is not asked twice: it answers No (7).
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
    // A box of type (not a question) that stays until the user answers it: CancelShownBox leaves it.
    int ShowUntilAnswered(QWidget* parent, TMessageType type, const QString& text);
    // The box on the screen stays until the user answers it.
    bool ShownBoxStays() const { return isVisible() && m_ShownStays; }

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

signals:
    // The box on the screen went away (answered, cancelled or closed).
    void BoxClosed();

protected:
    void DoBeforeShow() override;
    void DoAfterShow() override;
    // A loop of the box's own: a message waiting for its turn may have to be shown while the
    // caller of the box that has just closed has not come back from its loop yet.
    int RunModal() override;
    void hideEvent(QHideEvent* event) override;

private:
    struct TPendingMessage
    {
        TMessageType type;
        QPointer<QWidget> parent;
        QString text;
        // A question's answer, once it has been shown.
        std::optional<int> answer;
        bool stays = false;
    };
    using TPending = std::shared_ptr<TPendingMessage>;

    int ShowMessageOfType(QWidget* parent, TMessageType type, const QString& text, bool stays = false);
    int ShowNow(QWidget* parent, TMessageType type, const QString& text, bool stays);
    // Shows the first waiting message; a question keeps its answer.
    void ShowNextPending();
    // Waits (the events run) until question has been answered; when the box on the screen closes
    // and nobody below shows the queue, this caller shows it.
    int WaitForAnswer(const TPending& question);
    bool AskedAlready(const QString& question) const;

    TMessageType m_MessageType = mtNone;
    QString m_ShownText;
    bool m_ShownStays = false; // the box on the screen stays until answered
    std::deque<TPending> m_Pending;
    // Callers inside ShowMessageOfType that show boxes (the first one and those that took the
    // queue over): while one is, a new message waits its turn.
    int m_Showing = 0;

    QPushButton* btnYes = nullptr;
    QPushButton* btnNo = nullptr;
    QLabel* imgQuestion = nullptr;
    QLabel* imgError = nullptr;
    QLabel* imgWarning = nullptr;
    QLabel* imgInformation = nullptr;
    QLabel* lblMessage = nullptr;
};

extern TfrmMessageDlg* frmMessageDlg;
