/*
 * Base of the registry's editor dialogs. It lays out labelled form rows that a field binder ties
 * to table fields. Its OK action runs the subclass's actOKExecute and logs any exception that
 * escapes. Every close except CloseSaved cancels the pending edit. Save wraps the subclass's post,
 * logs a failure, and shows either a lock warning or an error box. The password pair sets
 * m_PasswordEdited on typing, and DoBeforeShow clears it each time the dialog is shown.
 */
#include "ui/TfrmRegistryDlg.h"

#include "Common/TLogger.h"
#include "data/TdmModuleManager.h"
#include "platform/TLanguageManager.h"
#include "platform/TMemData.h"
#include "ui/TFieldBinding.h"
#include "ui/TfrmMessageDlg.h"

#include <QAction>
#include <QApplication>
#include <QFormLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QPushButton>

#include <exception>
#include <memory>
#include <vector>

TfrmRegistryDlg::TfrmRegistryDlg(TMainWindowModes* mainWindow, TdmModuleManager& manager, const QString& caption,
                                 QWidget* parent)
    : TfrmBaseDlg(mainWindow, parent), m_Manager(manager)
{
    // Registers DialogOk before LangText reads it below, along with DatabaseIsLocked and
    // RegistrySaveFailed, which Save shows.
    RegisterTexts();
    setWindowTitle(caption);
    m_Layout = new QFormLayout(lgDialogData);
    m_Binder = new TFieldBinder(this);
    // An entry its check refused is not stored.
    m_Binder->SetGate([this](QWidget* editor) {
        // Only a one-line editor has a check to ask; any other editor passes unless the dialog is
        // being released.
        auto* line = qobject_cast<QLineEdit*>(editor);
        return !m_Releasing && (!line || !EditRejected(line));
    });

    actOK = new QAction(LangText("DialogOk"), this);
    actOK->setObjectName("actOK");
    alActions.append(actOK);
    // An exception from actOKExecute is logged under the form's name and goes no further than this
    // handler.
    connect(actOK, &QAction::triggered, this, [this] {
        try
        {
            actOKExecute();
        }
        catch (const std::exception& e)
        {
            LogLine(ltError, "actOKExecute (" + FormName() + ")", QString::fromUtf8(e.what()));
        }
    });
    btnOK = new QPushButton(this);
    btnOK->setObjectName("btnOK");
    // Not auto-default, so the button does not become the default button when it gets the focus.
    btnOK->setAutoDefault(false);
    BindButton(btnOK, actOK);
    AddButton(btnOK);
}

void TfrmRegistryDlg::RegisterTexts()
{
    TLanguageManager::Instance().RegisterConstants({
        {"DialogOk", "Rendben"},
        {"NameIsRequired", "A név megadása kötelező!"},
        {"IdentifierRequired", "A modulazonosító megadása kötelező!"},
        {"GroupIdentifierRequired", "A csoportkód és az azonosító megadása kötelező (3 + 3 karakter)!"},
        {"NewPasswordsDifferrents", "Az új jelszó és a megerősétése különbözik, kérem próbálja újra!"},
        {"PasswordsDifferrents", "A jelszó és a megerősítése különbözik, kérem próbálja újra!"},
        {"WrongModuleIdentifierWarning", "A modul azonosító nem megfelelő. Kérem ellenőrizze, majd próbálja újra!"},
        {"WrongGroupIdentifierWarning", "A csoportkód nem megfelelő. Kérem ellenőrizze, majd próbálja újra!"},
        {"WrongModuleIpWarning", "A megadott IP-cím helytelen. Kérem ellenőrizze, majd próbálja újra!"},
        {"WrongSimID", "Hibás SIM-azonosító! Kérem ellenorizze, majd próbálja újra!"},
        {"DatabaseIsLocked", "Adatbázis zárolva."},
        {"RegistrySaveFailed", "A mentés sikertelen!"},
    });
}

void TfrmRegistryDlg::DoBeforeShow()
{
    TfrmBaseDlg::DoBeforeShow();
    m_InitPhase = false;
    // Cleared at each showing, so a password counts as edited only when it was typed since this
    // showing.
    m_PasswordEdited = false;
}

void TfrmRegistryDlg::AddRow(const QString& caption, QWidget* widget)
{
    auto* label = new QLabel(caption, lgDialogData);
    label->setTextFormat(Qt::PlainText);
    label->setBuddy(widget);
    m_Layout->addRow(label, widget);
}

void TfrmRegistryDlg::SetRowVisible(QWidget* widget, bool visible)
{
    m_Layout->setRowVisible(widget, visible);
}

bool TfrmRegistryDlg::RowVisible(QWidget* widget) const
{
    // isHidden reads the widget's own hidden flag, not whether it is on screen, so the answer
    // holds before the dialog is shown.
    return !widget->isHidden();
}

QLineEdit* TfrmRegistryDlg::NewEdit(const char* name, const QString& caption, TMemData* table, const char* field)
{
    auto* edit = new QLineEdit(lgDialogData);
    edit->setObjectName(name);
    AddRow(caption, edit);
    if (table && field)
    {
        // A field of positive size caps the entry length: a 20-character field allows at most 20
        // characters. A size of 0, or an unknown field, leaves the editor unlimited.
        if (const TMemField* bound = table->FindField(field); bound && bound->Size() > 0)
            edit->setMaxLength(bound->Size());
        m_Binder->Bind(edit, *table, field);
    }
    return edit;
}

TLookupCombo* TfrmRegistryDlg::NewLookup(const char* name, const QString& caption, TMemData& lookup,
                                         const char* keyField, const char* captionField, TMemData* table,
                                         const char* field)
{
    auto* box = new TLookupCombo(lgDialogData);
    box->setObjectName(name);
    box->SetLookup(&lookup, keyField, captionField);
    // Adds a row even for an empty caption.
    AddRow(caption, box);
    if (table && field)
        m_Binder->Bind(box, *table, field);
    return box;
}

QPlainTextEdit* TfrmRegistryDlg::NewMemo(const char* name, const QString& caption, TMemData& table, const char* field)
{
    auto* memo = new QPlainTextEdit(lgDialogData);
    memo->setObjectName(name);
    memo->setTabChangesFocus(true);
    // Fixed at four text lines high, so the row does not grow with the text; Tab moves the focus
    // on instead of being typed.
    memo->setFixedHeight(memo->fontMetrics().lineSpacing() * 4);
    AddRow(caption, memo);
    m_Binder->Bind(memo, table, field);
    SetKeyFilter(memo, &TfrmBase::FilterApostropheKey);
    return memo;
}

void TfrmRegistryDlg::NewPasswordEdits(QLineEdit*& first, const char* firstName, const QString& firstCaption,
                                       QLineEdit*& second, const char* secondName, const QString& secondCaption)
{
    // Both are made without a table or field, so the binder holds no field for them and the
    // concrete dialog reads their text itself.
    first = NewEdit(firstName, firstCaption);
    second = NewEdit(secondName, secondCaption);
    for (QLineEdit* edit : {first, second})
    {
        edit->setEchoMode(QLineEdit::Password);
        // textEdited fires on the user's typing only, not on setText from code, so filling the
        // editors does not set the flag.
        connect(edit, &QLineEdit::textEdited, this, [this] { m_PasswordEdited = true; });
    }
}

void TfrmRegistryDlg::CommitEditors()
{
    // The editor that has the focus has not been left yet: its check runs first.
    if (auto* focused = qobject_cast<QLineEdit*>(focusWidget()))
        ValidateEdit(focused);
    // The editors show the stored values again only once all are stored: a store shown at once
    // would replace the entries not stored yet.
    QList<QWidget*> editors;
    QList<TMemData*> tables;
    // Each table gets one guard, however many of its editors there are. The guards stay in quiet
    // until the method returns, so they span every commit below.
    std::vector<std::unique_ptr<TControlsDisabled>> quiet;
    // findChildren searches the whole data area, nested widgets included; a child with no bound
    // table, such as a label, is skipped.
    for (QWidget* editor : lgDialogData->findChildren<QWidget*>())
        if (TMemData* table = m_Binder->BoundTable(editor))
        {
            if (!tables.contains(table))
            {
                tables.append(table);
                quiet.push_back(std::make_unique<TControlsDisabled>(*table));
            }
            editors.append(editor);
        }
    for (QWidget* editor : editors)
        m_Binder->Commit(editor);
}

void TfrmRegistryDlg::ShowWarning(const QString& constant, QWidget* focus)
{
    // Without a message dialog no warning is shown; the focus is set once, after the box call
    // returns.
    if (frmMessageDlg)
        frmMessageDlg->ShowWarning(this, LangText(constant));
    if (focus && focus->isEnabled() && focus->isVisible())
        focus->setFocus();
}

bool TfrmRegistryDlg::Save(const std::function<void()>& post)
{
    QString message;
    bool locked = false;
    try
    {
        // A successful post returns true at once, with nothing logged.
        post();
        return true;
    }
    catch (const ERegistryError& e)
    {
        // Caught first so that its IsLocked flag is kept for the choice of box below.
        message = QString::fromUtf8(e.what());
        locked = e.IsLocked();
    }
    catch (const std::exception& e)
    {
        message = QString::fromUtf8(e.what());
    }
    LogLine(ltError, "actOKExecute (" + FormName() + ")", message);
    // A message naming a locked database or a nested transaction also counts as locked, in any
    // letter case: "Database Is Locked" matches. A lock is shown as a DatabaseIsLocked warning
    // instead of an error.
    locked = locked || message.contains("database is locked", Qt::CaseInsensitive) ||
             message.contains("cannot start a transaction within a transaction", Qt::CaseInsensitive);
    if (frmMessageDlg)
    {
        if (locked)
            frmMessageDlg->ShowWarning(this, LangText("DatabaseIsLocked"));
        else
            frmMessageDlg->ShowError(this, LangText("RegistrySaveFailed") + "\n(" + message + ")");
    }
    // Without a message dialog the failure is only logged; the result is false either way, and the
    // edit stays pending.
    return false;
}

void TfrmRegistryDlg::ReleaseEditors()
{
    m_Releasing = true;
    // Only a focus inside this dialog is cleared. The editor loses it now, while the gate already
    // refuses, rather than later during deletion.
    if (QWidget* focused = QApplication::focusWidget(); focused && isAncestorOf(focused))
        focused->clearFocus();
}

void TfrmRegistryDlg::CloseSaved()
{
    // Cleared before done, so the override below does not cancel the edit just saved.
    m_CancelOnClose = false;
    done(mrOk);
}

void TfrmRegistryDlg::done(int result)
{
    if (m_CancelOnClose)
    {
        // A failing cancel is logged under the form's name, and the dialog still closes with
        // result.
        try
        {
            CancelRecord();
        }
        catch (const std::exception& e)
        {
            LogLine(ltError, "FormClose (" + FormName() + ")", QString::fromUtf8(e.what()));
        }
    }
    TfrmBaseDlg::done(result);
}
