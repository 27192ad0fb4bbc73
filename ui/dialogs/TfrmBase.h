#pragma once

#include <QList>
#include <QPointer>
#include <QString>

#include <cstdint>
#include <functional>

class QAbstractItemView;
class QAction;
class QChar;
class QGroupBox;
class QLineEdit;
class QMenu;
class QObject;
class QWidget;
class TFormEventFilter;

// The settings of an editor that its validator reads: the range of a number editor, whether it may
// be left empty, and the identifier length (its tag).
struct TEditorSettings
{
    double Minimum = 0;
    double Maximum = 0;
    bool Nullable = false;
    int Tag = 0;
};

// One validation of an editor's entry: the validator reads and may change DisplayValue, and may
// report an error. The editor then shows DisplayValue.
struct TEditValidation
{
    QLineEdit* Editor = nullptr;
    TEditorSettings Settings;
    QString DisplayValue;
    QString ErrorText;
    bool Error = false;
};

using TEditValidator = std::function<void(TEditValidation&)>;

// What a number editor can hold: up to Digits digits before the decimal separator, up to Decimals
// after it (0: a whole number), and a leading minus only when Negative.
struct TNumberKind
{
    int Digits = 0;
    int Decimals = 0;
    bool Negative = false;
};

// A key filter may clear the key (set it to a null character); the editor then never sees it.
using TKeyFilter = std::function<void(QChar& key)>;

// The tag of an action: 0 never switched off, 1 managed, 2 managed and switched off by the last
// DisableActions of the main window.
int ActionTag(const QAction* action);
void SetActionTag(QAction* action, int tag);

// Base of every window of the program: the life cycle lines of the log, the init phase, a repaint
// lock by token, layout-group captions, the window placement in the user's settings file, grid
// settings files with the grid popup, and the edit validators and key filters that descendants
// attach to their editors.
//
// It is not a QObject: a window derives from its Qt widget class first and from this second, and
// hands itself to the constructor. The concrete window calls FormCreate at the end of its
// constructor (its widgets exist then) and FormClose when it closes. Main thread only.
class TfrmBase
{
public:
    virtual ~TfrmBase();
    TfrmBase(const TfrmBase&) = delete;
    TfrmBase& operator=(const TfrmBase&) = delete;

    // Called once every form and data module exists: restores the grid views, ends the init phase.
    virtual void DoAfterCreated();

    bool InitPhase() const { return m_InitPhase; }
    QString FormName() const;
    QWidget* Form() const { return m_Form; }
    const QList<QAction*>& Actions() const { return alActions; }

    // Repaint lock: only the caller whose token took the lock releases it; nesting is not counted.
    // The window stops painting until the lock is released or control is back in an event loop,
    // whichever comes first: a lock is for one rebuild, not for a box or dialog shown meanwhile.
    void LockWindow(std::uint8_t token);
    void UnlockWindow(std::uint8_t token);
    std::uint8_t Locker() const { return m_Locker; }

    // Shows the captions of the layout groups under root without blanks at their ends (a group with
    // an empty caption and the groups inside it are left alone); a click on the caption of a
    // first-level group that is expandable (SetGroupExpandable) folds it or opens it again.
    void InitLayoutGroups(QWidget* root);
    static void SetGroupExpandable(QGroupBox* group, bool expandable);
    static bool GroupExpandable(const QGroupBox* group);
    static bool GroupExpanded(const QGroupBox* group);
    static void SetGroupExpanded(QGroupBox* group, bool expanded);

    // Window placement in the user's settings file (keys Top, Left, Height, Width, Maximized of
    // section); each does nothing when that file does not exist.
    void SaveFormPlacement(const QString& section);
    void LoadFormPlacement(const QString& section);
    void DeleteFormPlacement(const QString& section);

    // Grid settings of one view (a table or a grouped tree) in the file folder + "/" + the view's
    // object name + ".local": the header's state (column order, widths, visibility, sorting) with
    // the names of its columns, by which it is put back (GridLayoutState), and, for a prepared view,
    // the "ColumnAutoWidth" setting. PrepareGridView also gives the view the grid popup.
    void PrepareGridView(QAbstractItemView* view);
    // The grid popup on a right click on the view or its header (PrepareGridView does it too).
    void AttachGridPopup(QAbstractItemView* view);
    // True when the file's column layout was taken.
    bool RestoreGridSettingsFromFile(QAbstractItemView* view, const QString& folder);
    void StoreGridSettingsToFile(QAbstractItemView* view, const QString& folder);
    void DeleteGridSettingsFromFile(QAbstractItemView* view, const QString& folder);
    // By the view's object name (a view not made yet).
    void DeleteGridSettingsFromFile(const QString& viewName, const QString& folder);
    static QString GridSettingsFileName(const QAbstractItemView* view, const QString& folder);
    static QString GridSettingsFileName(const QString& viewName, const QString& folder);
    // Columns fill the view's width (on) or keep their own widths (off).
    static bool ColumnAutoWidth(const QAbstractItemView* view);
    static void SetColumnAutoWidth(QAbstractItemView* view, bool value);

    // The grid popup: opened on a view, it remembers the view and checks the auto-width item by
    // the view's setting; each action works on the remembered view and forgets it. Its last entry
    // opens the view's column chooser.
    void ppmGridActionsPopup(QAbstractItemView* view);
    void actColumnAutoWidthExecute();
    void actApplyBestFitExecute();
    void actColumnChooserExecute();
    QMenu* GridPopup() const { return ppmGridActions; }
    // The grid popup's texts in the active language; the popup runs it whenever it opens.
    void LocalizeGridActions();
    QAction* ColumnAutoWidthAction() const { return actColumnAutoWidth; }
    QAction* ApplyBestFitAction() const { return actApplyBestFit; }
    QAction* ColumnChooserAction() const { return actColumnChooser; }

    // Attaches (or replaces) the validator of an editor. It runs when the focus leaves the editor
    // for another control; attach it after the editor is bound to its data, so the corrected text
    // is what gets stored.
    void SetEditValidator(QLineEdit* editor, TEditValidator validator, const TEditorSettings& settings = {});
    // Runs the editor's validator now; true when it reported an error.
    bool ValidateEdit(QLineEdit* editor);
    // Runs the editor's validator now as a forced validation (the value is checked and corrected
    // although the user did not change it).
    bool ForceValidateEdit(QLineEdit* editor);
    // True when the editor's last validation reported an error (its entry was refused).
    bool EditRejected(QLineEdit* editor) const;
    // The editor's refused entry is let go: the editor takes the stored value again.
    void ReleaseEdit(QLineEdit* editor);
    // The editors whose entry is refused now.
    QList<QLineEdit*> RejectedEdits() const;
    // Every refused entry is let go.
    void ReleaseEdits();
    // Attaches a key filter to an editor; a cleared key never reaches it.
    void SetKeyFilter(QWidget* editor, TKeyFilter filter);
    // True while the window puts the focus where it opens: an editor it leaves then is not checked.
    bool PlacingFocus() const { return m_PlacingFocus; }

    // The range of the heartbeat periods, in seconds.
    static constexpr double LfqMinimum = 30;
    static constexpr double Lfq600Maximum = 600;
    static constexpr double Lfq86400Maximum = 86400;

    // The validators. The range validators correct silently and never report an error.
    void ValidateCurrencyRange(TEditValidation& validation);
    void ValidateIdentifierLength(TEditValidation& validation);
    void ValidateYuxLfq(TEditValidation& validation);
    void ValidateLfq600(TEditValidation& validation);
    void ValidateLfq86400(TEditValidation& validation);

    static void FilterNumberKey(QChar& key);
    static void FilterApostropheKey(QChar& key);

    // The number a range editor holds: as many digits as its larger bound has, decimals as given,
    // a minus when its minimum is below 0.
    static TNumberKind NumberKindOf(const TEditorSettings& settings, int decimals = 0);
    // The editor takes, as the user types or pastes, only what a number of kind can hold; anything
    // else never reaches it. A key filter attached to it still runs first; its validator still
    // corrects the number when the editor is left.
    static void SetNumberInput(QLineEdit* editor, const TNumberKind& kind);

    // Keeps the digits, "," and "." of text and reads them as a number in the program's number
    // format; false (and 0) when they do not make one.
    static bool ParseDecimalText(const QString& text, double& value);
    // A number as the validators show it.
    static QString FormatDecimal(double value);

    // Texts of the validators' messages, registered with the language manager.
    static void RegisterTexts();

protected:
    explicit TfrmBase(QWidget* form);

    // Logs the creation, starts the init phase and prepares the grid views.
    void FormCreate();
    // Logs the close, starts the init phase again and stores the grid views.
    void FormClose();

    virtual void InitGridSettings() {}
    virtual void RestoreGridSettings() {}
    virtual void StoreGridSettings() {}
    virtual void DeleteGridSettings() {}

    QList<QAction*> alActions;                    // the form's actions; descendants add theirs
    QPointer<QAbstractItemView> m_ActiveGridView; // the view the grid popup was opened on
    bool m_InitPhase = true;                      // descendants skip their change handlers while set
    bool m_ForceValidateEdit = false;             // set while a descendant forces its editors to validate
    bool m_PlacingFocus = false;                  // set while the window puts the focus where it opens

private:
    static void ValidatePeriod(TEditValidation& validation, double minimum, double maximum);

    QWidget* const m_Form;
    std::uint8_t m_Locker = 0;
    TFormEventFilter* m_Filter = nullptr;
    QMenu* ppmGridActions = nullptr;
    QAction* actColumnAutoWidth = nullptr;
    QAction* actApplyBestFit = nullptr;
    QAction* actColumnChooser = nullptr;
};
