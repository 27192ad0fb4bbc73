/*
 * Keeps one message box for the program and a queue for messages raised while it is open.
 * ShowMessageOfType is the entry point. When nothing is showing, it shows the box at once and then
 * shows every queued message in order. Otherwise an error, a warning or an information is queued
 * and returns Cancel, while a question is queued and its caller waits in WaitForAnswer. RunModal
 * runs the box's own event loop, which ends on BoxClosed, and hideEvent emits that signal.
 * m_Showing counts the callers that are showing boxes.
 */
#include "ui/dialogs/TfrmMessageDlg.h"

#include "platform/TLanguageManager.h"

#include <QAction>
#include <QEventLoop>
#include <QHBoxLayout>
#include <QLabel>
#include <QPushButton>
#include <QScopeGuard>
#include <QStyle>

#include <algorithm>

TfrmMessageDlg* frmMessageDlg = nullptr;

namespace
{
constexpr int WrapColumn = 100;

bool IsBreakChar(QChar c)
{
    return c == ' ' || c == '\t' || c == '-';
}

bool IsBlank(QChar c)
{
    return c == ' ' || c == '\t';
}

// Wraps one line: each piece ends after the last break character that keeps it within the column;
// a piece without one runs to the first break character after it.
void WrapLine(QString line, QStringList& lines)
{
    // Take a 130-character line with a blank at index 95 and none after it in the first 100. The
    // piece is the first 96 characters with the blank chopped, and the rest starts at 96. With no
    // break before the column, the first break after it is used. With none at all, the line is
    // kept whole.
    while (line.size() > WrapColumn)
    {
        qsizetype end = -1;
        for (qsizetype i = WrapColumn - 1; i >= 0 && end < 0; --i)
            if (IsBreakChar(line.at(i)))
                end = i;
        for (qsizetype i = WrapColumn; i < line.size() - 1 && end < 0; ++i)
            if (IsBreakChar(line.at(i)))
                end = i;
        // A break only at the last character would leave nothing behind it, so the line is added
        // unbroken.
        if (end < 0 || end >= line.size() - 1)
            break;
        QString piece = line.left(end + 1);
        // Only blanks are trimmed, so a hyphen stays at the end of its piece.
        while (!piece.isEmpty() && IsBlank(piece.back()))
            piece.chop(1);
        lines.append(piece);
        qsizetype next = end + 1;
        // The blanks at the break are skipped, so the next piece starts with a word.
        while (next < line.size() && IsBlank(line.at(next)))
            ++next;
        line = line.mid(next);
    }
    lines.append(line);
}

} // namespace

void TfrmMessageDlg::RegisterTexts()
{
    TLanguageManager::Instance().RegisterConstants({
        {"Question", "Kérdés"},
        {"Error", "Hiba"},
        {"Warning", "Figyelmeztetés"},
        {"Information", "Információ"},
    });
}

TfrmMessageDlg::TfrmMessageDlg(TMainWindowModes* mainWindow, QWidget* parent) : TfrmBaseDlg(mainWindow, parent)
{
    RegisterTexts();
    setObjectName("frmMessageDlg");

    btnYes = new QPushButton(this);
    btnYes->setObjectName("btnYes");
    btnNo = new QPushButton(this);
    btnNo->setObjectName("btnNo");
    for (QPushButton* button : {btnYes, btnNo})
        button->setAutoDefault(false);
    AddButton(btnYes);
    AddButton(btnNo);
    connect(btnYes, &QPushButton::clicked, this, [this] { done(mrYes); });
    connect(btnNo, &QPushButton::clicked, this, [this] { done(mrNo); });

    auto* data = new QHBoxLayout(lgDialogData);
    imgQuestion = NewImage(lgDialogData, "imgQuestion", QStyle::SP_MessageBoxQuestion);
    imgError = NewImage(lgDialogData, "imgError", QStyle::SP_MessageBoxCritical);
    imgWarning = NewImage(lgDialogData, "imgWarning", QStyle::SP_MessageBoxWarning);
    imgInformation = NewImage(lgDialogData, "imgInformation", QStyle::SP_MessageBoxInformation);
    lblMessage = NewMessageLabel(lgDialogData, false); // the text comes wrapped
    for (QLabel* image : {imgQuestion, imgError, imgWarning, imgInformation})
        data->addWidget(image);
    data->addWidget(lblMessage, 1);

    // The window's title is set by the kind of each message.
    AddCaptions({
        {actClose, "Rendben", TCaptionRole::Text, "DialogOk"},
        {btnYes, "Igen", TCaptionRole::Text, "Yes"},
        {btnNo, "Nem", TCaptionRole::Text, "No"},
    });
    LocalizeCaptions();
    FormCreate();
}

TfrmMessageDlg::~TfrmMessageDlg()
{
    if (frmMessageDlg == this)
        frmMessageDlg = nullptr;
}

QString TfrmMessageDlg::MessageText() const
{
    return lblMessage->text();
}

QString TfrmMessageDlg::WrapMessageText(const QString& text)
{
    QString normalized = text;
    // CRLF is replaced before lone CR, so each break becomes exactly one "\n".
    normalized.replace("\r\n", "\n");
    normalized.replace('\r', '\n');
    QStringList lines;
    for (const QString& line : normalized.split('\n'))
        WrapLine(line, lines);
    QString wrapped = lines.join('\n');
    // This is a single pass, so "\n\n\n" becomes "\n\n" and leaves one blank line.
    wrapped.replace("\n\n", "\n");
    return wrapped;
}

int TfrmMessageDlg::ShowQuestion(QWidget* _PopupParent, const QString& _Question)
{
    return ShowMessageOfType(_PopupParent, mtQuestion, _Question);
}

int TfrmMessageDlg::ShowError(QWidget* _PopupParent, const QString& _Error)
{
    return ShowMessageOfType(_PopupParent, mtError, _Error);
}

int TfrmMessageDlg::ShowWarning(QWidget* _PopupParent, const QString& _Warning)
{
    return ShowMessageOfType(_PopupParent, mtWarning, _Warning);
}

int TfrmMessageDlg::ShowInformation(QWidget* _PopupParent, const QString& _Information)
{
    return ShowMessageOfType(_PopupParent, mtInformation, _Information);
}

int TfrmMessageDlg::ShowUntilAnswered(QWidget* parent, TMessageType type, const QString& text)
{
    // A question has Yes and No, so a box that stays is shown as an information with OK.
    return ShowMessageOfType(parent, type == mtQuestion ? mtInformation : type, text, true);
}

int TfrmMessageDlg::ShowMessageOfType(QWidget* parent, TMessageType type, const QString& text, bool stays)
{
    // A box on the screen or a caller still showing the queue makes the new message wait.
    if (m_Showing > 0 || isVisible())
    {
        if (type != mtQuestion)
        {
            // The caller gets Cancel at once. The message keeps its stays flag and is shown later.
            m_Pending.push_back(std::make_shared<TPendingMessage>(TPendingMessage{type, parent, text, {}, stays}));
            return mrCancel;
        }
        // The same question once is enough: the second one is not asked.
        if (AskedAlready(text))
            return mrNo;
        const TPending question = std::make_shared<TPendingMessage>(TPendingMessage{type, parent, text, {}, false});
        m_Pending.push_back(question);
        return WaitForAnswer(question);
    }
    // The counter covers the box and the whole queue. The scope guard lowers it however the call
    // ends.
    ++m_Showing;
    const auto leave = qScopeGuard([this] { --m_Showing; });
    const int result = ShowNow(parent, type, text, stays);
    // Questions shown here store their answers, which lets their waiting callers return.
    while (!m_Pending.empty())
        ShowNextPending();
    return result;
}

int TfrmMessageDlg::ShowNow(QWidget* parent, TMessageType type, const QString& text, bool stays)
{
    m_MessageType = type;
    m_ShownText = text;
    m_ShownStays = stays;
    lblMessage->setText(WrapMessageText(text));
    // The text is cleared afterwards, so AskedAlready stops matching a box that has closed.
    const int result = ShowModal(parent);
    m_ShownText.clear();
    m_ShownStays = false;
    return result;
}

void TfrmMessageDlg::ShowNextPending()
{
    // The message leaves the queue before it is shown, so a nested call sees the queue without it.
    const TPending next = m_Pending.front();
    m_Pending.pop_front();
    const int result = ShowNow(next->parent, next->type, next->text, next->stays);
    // Only a question keeps its result, because the other callers already returned Cancel.
    if (next->type == mtQuestion)
        next->answer = result;
}

int TfrmMessageDlg::WaitForAnswer(const TPending& question)
{
    // The box can be destroyed during the nested loop, and the QPointer shows whether it was.
    const QPointer<TfrmMessageDlg> self(this);
    while (self && !question->answer)
    {
        if (!isVisible())
        {
            // The box on the screen has closed, but the caller that showed it is below this one and
            // comes back only after it: the queue is shown from here, up to this question.
            ++m_Showing;
            const auto leave = qScopeGuard([this] { --m_Showing; });
            ShowNextPending();
            continue;
        }
        // A fresh loop runs for each wait. It ends on BoxClosed or when the box is destroyed, and
        // then the answer is checked again.
        QEventLoop loop;
        bool closed = false;
        connect(this, &TfrmMessageDlg::BoxClosed, &loop, [&] {
            closed = true;
            loop.quit();
        });
        connect(this, &QObject::destroyed, &loop, &QEventLoop::quit);
        loop.exec();
        // The event loops were told to end (the program is ending): nobody will show it any more.
        if (self && !closed)
            break;
    }
    // The answer counts even when the loop broke off after it had been set.
    if (question->answer)
        return *question->answer;
    if (self)
        m_Pending.erase(std::remove(m_Pending.begin(), m_Pending.end(), question), m_Pending.end());
    return mrNo;
}

bool TfrmMessageDlg::AskedAlready(const QString& question) const
{
    // The question on the screen is the same question when the type and the text match.
    if (isVisible() && m_MessageType == mtQuestion && m_ShownText == question)
        return true;
    return std::any_of(m_Pending.begin(), m_Pending.end(), [&question](const TPending& pending) {
        return pending->type == mtQuestion && pending->text == question;
    });
}

void TfrmMessageDlg::DoBeforeShow()
{
    TfrmBaseDlg::DoBeforeShow();
    // Only the image of the current kind is shown.
    imgQuestion->setVisible(m_MessageType == mtQuestion);
    imgError->setVisible(m_MessageType == mtError);
    imgWarning->setVisible(m_MessageType == mtWarning);
    imgInformation->setVisible(m_MessageType == mtInformation);
    const bool question = m_MessageType == mtQuestion;
    btnYes->setVisible(question);
    btnNo->setVisible(question);
    btnClose->setVisible(!question);
    btnYes->setDefault(false);
    // No is the default before showing, and DoAfterShow then gives Yes the focus and the default.
    btnNo->setDefault(question);
    btnClose->setDefault(!question);
    FitToContents();
}

int TfrmMessageDlg::RunModal()
{
    const QPointer<TfrmMessageDlg> self(this);
    // WA_ShowModal makes show() modal, so the box does not need QDialog's own exec loop.
    setAttribute(Qt::WA_ShowModal, true);
    // Cancel is preset, so a box closed without a button returns Cancel. Yes and No set their own
    // results through done.
    setResult(mrCancel);
    show();
    int result = mrCancel;
    bool closed = false;
    QEventLoop loop;
    // The result of this showing: a box shown again before this loop returns sets its own.
    connect(this, &TfrmMessageDlg::BoxClosed, &loop, [this, &loop, &result, &closed] {
        if (closed || isVisible())
            return;
        closed = true;
        result = this->result();
        loop.quit();
    });
    // When show did not make the box visible, no loop runs and the current result is returned.
    if (isVisible())
        loop.exec(QEventLoop::DialogExec);
    // A box destroyed during the loop returns Cancel without touching its members.
    if (!self)
        return mrCancel;
    setAttribute(Qt::WA_ShowModal, false);
    return closed ? result : this->result();
}

void TfrmMessageDlg::hideEvent(QHideEvent* event)
{
    TfrmBaseDlg::hideEvent(event);
    // Every hide emits the signal, and both RunModal and WaitForAnswer listen for it.
    emit BoxClosed();
}

void TfrmMessageDlg::DoAfterShow()
{
    // The title is set by the message's kind after showing. mtNone leaves the title as it is.
    switch (m_MessageType)
    {
    case mtQuestion:
        setWindowTitle(LangText("Question"));
        break;
    case mtError:
        setWindowTitle(LangText("Error"));
        break;
    case mtWarning:
        setWindowTitle(LangText("Warning"));
        break;
    case mtInformation:
        setWindowTitle(LangText("Information"));
        break;
    default:
        break;
    }
    QPushButton* button = m_MessageType == mtQuestion ? btnYes : btnClose;
    button->setFocus();
    button->setDefault(true);
}
