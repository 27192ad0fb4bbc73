#pragma once

#include "ui/dialogs/TfrmRecordDlg.h"

#include <QString>

#include <functional>

class QLineEdit;
class TdmModuleManager;

// Base of the registry's editor dialogs: rows of the registry's lists, the password editors, and the
// save with its failure shown.
class TfrmRegistryDlg : public TfrmRecordDlg
{
    Q_OBJECT
public:
    static void RegisterTexts();

protected:
    TfrmRegistryDlg(TMainWindowModes* mainWindow, TdmModuleManager& manager, QWidget* parent);

    void DoBeforeShow() override;

    // Two editors that echo password characters; an entry typed into either marks the passwords edited.
    void NewPasswordEdits(QLineEdit*& first, const char* firstName, const char* firstCaption, QLineEdit*& second,
                          const char* secondName, const char* secondCaption);
    // Runs the registry's post. A failure is logged; a locked file is shown as DatabaseIsLocked, any
    // other failure with its message; the edit stays pending and the result is false.
    bool Save(const std::function<void()>& post);

    TdmModuleManager& m_Manager;
    // An entry was typed into a password editor since the dialog was shown: only then is the stored
    // password replaced (a stored value that cannot be decrypted shows empty and is kept otherwise).
    bool m_PasswordEdited = false;
};
