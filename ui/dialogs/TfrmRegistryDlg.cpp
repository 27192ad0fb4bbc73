/*
 * Registers the message texts of the registry dialogs, resets the password-edited mark each time a
 * dialog is shown, builds the paired password editors and runs a save. Save wraps the post that a
 * concrete dialog passes in. On success it returns true at once. On any failure it logs the
 * message, treats it as either a locked database or some other failure, and shows that over the
 * dialog, so the caller keeps the dialog open.
 */
#include "ui/dialogs/TfrmRegistryDlg.h"

#include "Common/TLogger.h"
#include "data/TdmModuleManager.h"
#include "data/moduleregistry/TRegistryEditor.h"
#include "data/moduleregistry/Types.h"
#include "platform/TLanguageManager.h"
#include "ui/dialogs/Messages.h"

#include <QLineEdit>

#include <exception>

TfrmRegistryDlg::TfrmRegistryDlg(TMainWindowModes* mainWindow, TdmModuleManager& manager, QWidget* parent)
    : TfrmRecordDlg(mainWindow, parent), m_Manager(manager)
{
    RegisterTexts();
}

void TfrmRegistryDlg::RegisterTexts()
{
    TLanguageManager::Instance().RegisterConstants({
        {"IdentifierRequired", "A modulazonosító megadása kötelező!"},
        {"GroupIdentifierRequired", "A csoportkód és az azonosító megadása kötelező (3 + 3 karakter)!"},
        {"NewPasswordsDifferrents", "Az új jelszó és a megerősítése különbözik, kérem próbálja újra!"},
        {"PasswordsDifferrents", "A jelszó és a megerősítése különbözik, kérem próbálja újra!"},
        {"WrongModuleIdentifierWarning", "A modul azonosító nem megfelelő. Kérem ellenőrizze, majd próbálja újra!"},
        {"WrongGroupIdentifierWarning", "A csoportkód nem megfelelő. Kérem ellenőrizze, majd próbálja újra!"},
        {"WrongModuleIpWarning", "A megadott IP-cím helytelen. Kérem ellenőrizze, majd próbálja újra!"},
        {"WrongSimID", "Hibás SIM-azonosító! Kérem ellenőrizze, majd próbálja újra!"},
        {"DatabaseIsLocked", "Adatbázis zárolva."},
        {"RegistrySaveFailed", "A mentés sikertelen!"},
    });
}

void TfrmRegistryDlg::DoBeforeShow()
{
    TfrmRecordDlg::DoBeforeShow();
    // The mark is reset after the base steps so each showing starts with no typed password.
    // Otherwise a password typed during an earlier showing would let the empty text shown for an
    // undecryptable stored value replace it.
    m_PasswordEdited = false;
}

void TfrmRegistryDlg::NewPasswordEdits(QLineEdit*& first, const char* firstName, const char* firstCaption,
                                       QLineEdit*& second, const char* secondName, const char* secondCaption)
{
    first = NewEdit(firstName, firstCaption);
    second = NewEdit(secondName, secondCaption);
    for (QLineEdit* edit : {first, second})
    {
        edit->setEchoMode(QLineEdit::Password);
        // textEdited fires only for user input and not for setText, so loading the decrypted
        // password into both editors does not set the mark.
        connect(edit, &QLineEdit::textEdited, this, [this] { m_PasswordEdited = true; });
    }
}

bool TfrmRegistryDlg::Save(const std::function<void()>& post)
{
    QString message;
    QString reason; // in the user's language; SQLite's or the program's own words are logged
    bool locked = false;
    try
    {
        post();
        return true;
    }
    catch (const ERegistryError& e)
    {
        // The registry's own error is caught first so that its lock flag can be read; other
        // exceptions reach only the text checks below.
        message = QString::fromUtf8(e.what());
        reason = TRegistryEditor::FailureText(e);
        locked = e.IsLocked();
    }
    catch (const std::exception& e)
    {
        message = QString::fromUtf8(e.what());
        reason = TRegistryEditor::FailureText(e);
    }
    LogLine(ltError, "actOKExecute (" + FormName() + ")", message);
    // Either the flag or a message that names a locked database or a nested transaction counts as
    // locked. For example, a plain std::exception whose text holds "database is locked" still gets
    // the lock warning rather than the general failure.
    locked = locked || message.contains("database is locked", Qt::CaseInsensitive) ||
             message.contains("cannot start a transaction within a transaction", Qt::CaseInsensitive);
    if (locked)
        Messages::Show(this, mtWarning, LangText("DatabaseIsLocked"));
    else
        Messages::Show(this, mtError, LangText("RegistrySaveFailed") + "\n(" + reason + ")");
    // The edit is left pending and the caller skips CloseSaved, so the dialog stays open for
    // another try or a cancel.
    return false;
}
