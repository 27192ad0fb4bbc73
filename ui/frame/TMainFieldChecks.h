#pragma once

#include "ui/dialogs/TfrmBase.h"
#include "ui/widgets/TFieldValidators.h"

#include <QList>
#include <QObject>
#include <QPointer>

class QLineEdit;
class TMemData;
class TMainPage;
class TNtpServerLists;
class TfrmMain;
namespace MainFields
{
struct TValidatorDef;
}

// The main window's field checks: the validators of the pages' editors, the entries they refused
// (each one stops the window's actions until it is corrected), the two time-server lists, the
// arm-mode question, the list of the bound editors and the locks of the protected settings. The
// window owns it; it is a child of the window.
class TMainFieldChecks : public QObject
{
public:
    explicit TMainFieldChecks(TfrmMain& window);

    // A page was made: the general page's time-server lists and arm-mode list are taken over.
    void AttachFields(TMainPage& page);
    // The fields are bound: the layout items of the bound editors are listed, the protection flags
    // watched.
    void BuildEditControls();

    // The validator the window runs for an editor's definition.
    TEditValidator MakeValidator(const MainFields::TValidatorDef& def);
    // Runs a check of FieldValidators on an editor's entry: a refusal shows its box, sets the
    // validation error and keeps the entry from being stored; a warning shows its box and keeps the
    // entry from being stored only.
    void ValidateField(FieldValidators::TKind kind, TEditValidation& validation);
    // Checks the focused editor's entry and every entry refused earlier: true (the focus on the
    // refused editor) when one is refused; an accepted entry is stored.
    bool HasValidationError();
    void SetValidationError(bool value) { m_HasValidationError = value; }
    // The editor whose check runs now: its entry is not stored before the check has decided.
    QLineEdit* CheckedEditor() const { return m_CheckedEditor; }
    // The rows of table were made anew: the entries refused in its editors give way to them, unless
    // they are kept.
    void ReleaseRefusedEntries(TMemData* table);
    // While set, tables made anew leave the refused entries as they are (the disconnect the program
    // makes itself empties the tables; a refused entry stays for the user to correct).
    void SetKeepRefusedEntries(bool keep) { m_KeepRefusedEntries = keep; }

    // The time servers both NTP lists offer: the setting's (key NtpServers of section UI of the
    // user's settings file, comma separated) and every one typed since.
    QStringList NtpServers() const;
    void ReadNtpServerSetting(const QString& settingsFile);
    // The user picked an arm mode: inputs the mode takes away from their input events are named
    // in a question; Yes deletes those events, No puts the previous mode back.
    void dblcArmModePropertiesEditValueChanged(const QVariant& previous);
    // The layout items of the bound text editors and look-up lists (built in BuildEditControls).
    const QList<QWidget*>& EditControls() const { return m_EditControls; }

private:
    void RefuseEntry(TEditValidation& validation, const QString& text);
    // The editor's entry stops the actions (refused) or no longer does.
    void MarkRefused(QLineEdit* editor, bool refused);
    // Shows the page of the editor and gives it the focus.
    void FocusEditor(QLineEdit* editor);
    // Gives the editor the focus back after a box its check showed.
    void FocusAfterBox(QLineEdit* editor);
    // Protected settings are locked unless the user is the super administrator or the flag is off;
    // applied when a page is shown and whenever a flag changes.
    void ApplyProtectionLocks();
    void WatchProtectionFlags();
    // The validator marks its editor while it runs: its box disables the pages, which takes the
    // focus off the editor, and the entry must not be stored before the check has decided.
    TEditValidator CheckingEditor(TEditValidator validator);

    TfrmMain& m_Window;
    bool m_HasValidationError = false;
    bool m_KeepRefusedEntries = false;
    QLineEdit* m_CheckedEditor = nullptr;
    // The editors whose entry was refused and not corrected since: each one stops the actions.
    QList<QPointer<QLineEdit>> m_RefusedEntries;
    QObject* m_ProtectionWatch = nullptr;
    TNtpServerLists* m_NtpLists = nullptr;
    QList<QWidget*> m_EditControls;
};
