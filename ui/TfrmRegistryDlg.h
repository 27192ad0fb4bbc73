#pragma once

#include "ui/TfrmBaseDlg.h"

#include <QString>

#include <functional>

class QAction;
class QFormLayout;
class QLineEdit;
class QPlainTextEdit;
class QPushButton;
class TFieldBinder;
class TLookupCombo;
class TMemData;
class TdmModuleManager;

// Base of the registry's editor dialogs: a form of labelled rows bound to the current row of the
// registry's lists, the OK action, the save with its failure shown, the password editors, and the
// cancel of the pending edit when the dialog closes any other way than by a successful save.
class TfrmRegistryDlg : public TfrmBaseDlg
{
    Q_OBJECT
public:
    QAction* OkAction() const { return actOK; }
    QPushButton* OkButton() const { return btnOK; }

    // Closing while the edit is still pending (any way but a successful save) cancels it.
    void done(int result) override;

    static void RegisterTexts();

protected:
    TfrmRegistryDlg(TMainWindowModes* mainWindow, TdmModuleManager& manager, const QString& caption, QWidget* parent);

    virtual void actOKExecute() = 0;
    // Cancels the pending edit of the dialog's list.
    virtual void CancelRecord() = 0;

    void DoBeforeShow() override;

    // A labelled row of the data area holding widget.
    void AddRow(const QString& caption, QWidget* widget);
    void SetRowVisible(QWidget* widget, bool visible);
    bool RowVisible(QWidget* widget) const;
    // A one-line editor, bound to field of table when one is given.
    QLineEdit* NewEdit(const char* name, const QString& caption, TMemData* table = nullptr,
                       const char* field = nullptr);
    // A look-up list showing captionField of lookup and holding its keyField, bound to field of
    // table when one is given (stored as soon as the user picks a row).
    TLookupCombo* NewLookup(const char* name, const QString& caption, TMemData& lookup, const char* keyField,
                            const char* captionField, TMemData* table = nullptr, const char* field = nullptr);
    QPlainTextEdit* NewMemo(const char* name, const QString& caption, TMemData& table, const char* field);
    // Two editors that echo password characters; an entry typed into either marks the passwords edited.
    void NewPasswordEdits(QLineEdit*& first, const char* firstName, const QString& firstCaption, QLineEdit*& second,
                          const char* secondName, const QString& secondCaption);
    // Every bound editor's entry is stored into its field.
    void CommitEditors();

    // A warning with this dialog as parent, then the focus on focus (when given).
    void ShowWarning(const QString& constant, QWidget* focus = nullptr);
    // Runs the registry's post. A failure is logged; a locked file is shown as DatabaseIsLocked, any
    // other failure with its message; the edit stays pending and the result is false.
    bool Save(const std::function<void()>& post);
    // Closes with OK after a successful save (the edit is no longer pending).
    void CloseSaved();
    // Called first by the destructor of a concrete dialog: the editors are let go without their
    // entries being checked or stored (a focused editor is left when it is deleted).
    void ReleaseEditors();

    TdmModuleManager& m_Manager;
    TFieldBinder* m_Binder = nullptr;
    QFormLayout* m_Layout = nullptr;
    QAction* actOK = nullptr;
    QPushButton* btnOK = nullptr;
    // An entry was typed into a password editor since the dialog was shown: only then is the stored
    // password replaced (a stored value that cannot be decrypted shows empty and is kept otherwise).
    bool m_PasswordEdited = false;
    bool m_Releasing = false;
};
