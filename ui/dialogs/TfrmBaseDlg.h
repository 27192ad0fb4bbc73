#pragma once

#include "ui/Types.h"
#include "ui/dialogs/TFormCaptions.h"
#include "ui/dialogs/TfrmBase.h"

#include <QDialog>
#include <QList>
#include <QPointer>
#include <QStyle>

#include <functional>

class QAction;
class QFrame;
class QLabel;
class QLineEdit;
class QPushButton;
class QVBoxLayout;
class TMainWindowModes;

// Base of every dialog: a data area, a separator and a button row with the close button; the edit
// state the opener sets; and the modal show that switches the main window off while it is open.
//
// Modal results are the numbers of TModalResult: closing by the close action, the window frame or
// Escape gives mrCancel. What a showing refused or had typed stays in it: however the dialog closes,
// its refused entries are let go and its editors show the stored values again, and closing by the
// close button checks no entry (the button takes no focus from the editor on a click).
//
// A test may script what a modal dialog does once it is shown (inside its modal loop): scripts run
// one per ShowModal, in order, after DoAfterShow. With none queued the dialog waits for the user.
class TfrmBaseDlg : public QDialog, public TfrmBase
{
    Q_OBJECT
public:
    using TModalScript = std::function<void(TfrmBaseDlg& dialog)>;

    // mainWindow: the window to switch off while the dialog is modal (none: nothing to switch).
    explicit TfrmBaseDlg(TMainWindowModes* mainWindow, QWidget* parent = nullptr);
    ~TfrmBaseDlg() override;

    // Shows the dialog modally over popupParent (none: over the main window) and returns its modal
    // result. While any dialog is modal the main window is off; it is switched off when the first
    // one opens and on again when the last one closes, in the mode its connected state calls for.
    int ShowModal(QWidget* popupParent = nullptr);

    TEditState EditState() const { return m_EditState; }
    void SetEditState(TEditState value) { m_EditState = value; }

    // The close action: cancel-on-close, the dialog closes with mrCancel.
    virtual void actCloseExecute();

    QAction* CloseAction() const { return actClose; }
    QPushButton* CloseButton() const { return btnClose; }

    // The dialog's captions (title, labels, buttons, groups, tips) by language constant.
    const TFormCaptions& Captions() const { return m_Captions; }
    // Sets every caption in the active language; ShowModal runs it before each show, so a dialog
    // made once follows a language chosen later. The captions whose control or text was not found
    // (they are logged).
    QStringList LocalizeCaptions();

    // Number of modal dialogs open now.
    static int ModalDepth();

    // Test hooks: the next shown modal dialog runs script, or closes with result.
    static void QueueModalScript(TModalScript script);
    static void QueueModalAnswer(int result);
    static int QueuedModalScripts();
    static void ClearModalScripts();

    void done(int result) override;
    void reject() override;

protected:
    // Prepares the fields before the dialog is shown; descendants call it first.
    virtual void DoBeforeShow();
    // Runs once the shown dialog is in front; the base does nothing.
    virtual void DoAfterShow() {}
    // The editors show the stored values again (the dialog closes); the base has none bound.
    virtual void ShowStoredValues() {}
    // Shows the dialog and runs its modal loop until it closes; returns the modal result.
    virtual int RunModal() { return exec(); }

    void showEvent(QShowEvent* event) override;
    void changeEvent(QEvent* event) override;

    // Adds captions of the dialog; their constants are made from section (default: the dialog's
    // object name) where the table names none.
    void AddCaptions(std::initializer_list<TCaptionDef> captions) { m_Captions.Add(FormName(), captions); }
    void AddCaptions(const QString& section, std::initializer_list<TCaptionDef> captions)
    {
        m_Captions.Add(section, captions);
    }
    void AddCaption(const QString& section, const TCaptionDef& caption) { m_Captions.Add(section, caption); }

    // Puts a button into the button row, before the close button.
    void AddButton(QPushButton* button);
    // A dialog action: its object name (the sender of its log lines), its caption's built-in text and
    // constant (neither: the action gets its caption elsewhere).
    struct TActionDef
    {
        const char* Name = "";
        const char* Text = nullptr;
        const char* Constant = nullptr;
    };
    // A dialog action with its caption; its handler runs with any error caught and logged under the
    // action's name + "Execute".
    QAction* NewAction(const TActionDef& def, std::function<void()> handler);
    // A button named name in the button row that shows action's caption and state and triggers it;
    // isDefault: Enter presses it.
    QPushButton* AddActionButton(const QString& name, QAction* action, bool isDefault);
    // A button that shows an action's caption and state and triggers it.
    static void BindButton(QPushButton* button, QAction* action);
    // A picture of the style's standard icons, without focus.
    static QLabel* NewImage(QWidget* parent, const char* name, QStyle::StandardPixmap pixmap);
    // An empty label that names buddy (its caption comes from the dialog's captions).
    static QLabel* NewBuddyLabel(QWidget* buddy);
    // The label of a dialog's message: plain text, as texts may come from the module or from files.
    static QLabel* NewMessageLabel(QWidget* parent, bool wordWrap);

    TMainWindowModes* MainWindow() const { return m_MainWindow; }

    // The caption of a field's row. The fields of all such rows start at one x across the dialog's
    // groups: AlignFieldColumn gives the captions one column.
    QLabel* AddFieldLabel(QLabel* label);
    // Every field row's caption takes the width that ends it where the widest one ends, less what
    // its groups indent it, so the fields beside them start at one x. Runs in the active language,
    // before the dialog sizes itself to its contents (the captions of hidden rows count too, so a
    // row shown later lines up as well).
    void AlignFieldColumn();
    // The dialog takes the size of what it shows now: the size its controls ask for, and the height
    // its word-wrapped texts need at that width. What a hidden dialog's layouts last worked out
    // (before its controls changed) does not count.
    void FitToContents();
    // A line editor is at least as wide as the text it holds now (and keeps its own width where
    // that is more).
    static void WidenToText(QLineEdit* edit);
    // The width a line editor needs to show the whole text it holds now.
    static int TextWidth(const QLineEdit* edit);
    // The buttons come last in the Tab order, in their row's order.
    void PutButtonsLast();

    QVBoxLayout* lcBaseDlg = nullptr;
    QWidget* lgDialogData = nullptr;
    QFrame* liSeparator = nullptr;
    QWidget* lgDialogButtons = nullptr;
    QPushButton* btnClose = nullptr;
    QAction* actClose = nullptr;

    TEditState m_EditState = esBrowse;
    bool m_CancelOnClose = true;

private:
    void FormShow();

    TFormCaptions m_Captions;
    QList<QPointer<QLabel>> m_FieldLabels;
    TMainWindowModes* const m_MainWindow;
    bool m_RunModalScript = false;
};
