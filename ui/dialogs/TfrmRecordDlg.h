#pragma once

#include "ui/dialogs/TfrmBaseDlg.h"

#include <QString>

class QAction;
class QFormLayout;
class QGroupBox;
class QLayout;
class QLineEdit;
class QPlainTextEdit;
class QPushButton;
class TFieldBinder;
class TLookupCombo;
class TMemData;

// Base of the dialogs that edit one row of a table, which the opener has appended, cloned or put
// into edit: a form of labelled rows whose editors are bound to the table's current row, the OK
// action, and the cancel of the pending edit when the dialog closes any other way than through a
// successful OK.
class TfrmRecordDlg : public TfrmBaseDlg
{
    Q_OBJECT
public:
    QAction* OkAction() const { return actOK; }
    QPushButton* OkButton() const { return btnOK; }

    // Closing while the edit is still pending (any way but a successful OK) cancels it.
    void done(int result) override;

protected:
    TfrmRecordDlg(TMainWindowModes* mainWindow, QWidget* parent);

    virtual void actOKExecute() = 0;
    // Cancels the pending edit of the dialog's table.
    virtual void CancelRecord() = 0;

    // The base steps; the init phase ends.
    void DoBeforeShow() override;
    void ShowStoredValues() override;

    // A labelled row of the data area (or of the group added last) holding widget; caption is the
    // label's built-in text, a caption of the control the label names: buddy, else widget (none: an
    // empty label that names nothing, beside a control that shows its own caption).
    void AddRow(const char* caption, QWidget* widget, QWidget* buddy = nullptr);
    // A row whose field is a layout of several controls (a number and its unit), named by caption.
    // The controls stay siblings of the label, so named is labelled by it also for screen readers.
    void AddRow(const char* caption, QLayout* field, QWidget* named);
    // A captioned group of the data area; the rows added after it go into it.
    QGroupBox* AddGroup(const char* name, const char* caption);
    void SetRowVisible(QWidget* widget, bool visible);
    static bool RowVisible(const QWidget* widget) { return !widget->isHidden(); }
    // A one-line editor, bound to field of table when one is given.
    QLineEdit* NewEdit(const char* name, const char* caption, TMemData* table = nullptr, const char* field = nullptr);
    // A look-up list showing captionField of lookup and holding its keyField, bound to field of
    // table when one is given (stored as soon as the user picks a row). Without a caption it gets
    // no row of its own: the caller places it.
    TLookupCombo* NewLookup(const char* name, const char* caption, TMemData& lookup, const char* keyField,
                            const char* captionField, TMemData* table = nullptr, const char* field = nullptr);
    QPlainTextEdit* NewMemo(const char* name, const char* caption, TMemData& table, const char* field);
    // Every bound editor's entry is stored into its field.
    void CommitEditors();

    // The warning of a language constant over this dialog, then the focus on focus (when given).
    void WarnAndFocus(const QString& constant, QWidget* focus = nullptr);
    // Closes with OK once the edit is stored (no longer pending).
    void CloseSaved();
    // Called first by the destructor of a concrete dialog: the editors are let go without their
    // entries being checked or stored (a focused editor is left when it is deleted).
    void ReleaseEditors();

    TFieldBinder* m_Binder = nullptr;
    QFormLayout* m_Layout = nullptr;
    QFormLayout* m_RowLayout = nullptr; // where AddRow puts a row: m_Layout or the last group's
    QList<QFormLayout*> m_GroupLayouts;
    QAction* actOK = nullptr;
    QPushButton* btnOK = nullptr;
    bool m_Releasing = false;
};
