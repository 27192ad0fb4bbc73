#pragma once

#include "ui/dialogs/TfrmBase.h"

#include <QObject>
#include <QRect>
#include <QWidget>

#include <map>

class QEvent;
class QGroupBox;
class QLineEdit;

// Runs the validators when the focus leaves an editor (an entry refused keeps the focus), the key
// filters on typed keys, and the caption clicks of expandable groups. One per form, owned by the
// form's widget.
class TFormEventFilter : public QObject
{
public:
    TFormEventFilter(TfrmBase& form, QWidget* widget) : QObject(widget), m_Form(form) {}

    void SetValidator(QLineEdit* editor, TEditValidator validator, const TEditorSettings& settings);
    void SetKeyFilter(QWidget* editor, TKeyFilter filter);
    void WatchGroup(QGroupBox* group);

    // The form, shown maximized with the screen's work area as its own place, takes normal back as
    // its place when it is made normal again.
    void RestoreWhenNormal(const QRect& normal);

    // True when the editor's last validation reported an error.
    bool Rejected(QLineEdit* editor) const;
    void Release(QLineEdit* editor);
    QList<QLineEdit*> RejectedEditors() const;
    // Runs the editor's validator; true when it reported an error.
    bool Validate(QLineEdit* editor);

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    struct TValidatorEntry
    {
        TEditValidator validator;
        TEditorSettings settings;
        bool rejected = false; // the last validation reported an error
    };

    void Watch(QObject* object);
    // An entry its validator refused as the focus left it keeps the focus (after the box that said
    // why).
    void KeepFocus(QLineEdit* editor);

    TfrmBase& m_Form;
    std::map<QObject*, bool> m_Watched;
    // Keyed by the object, so an entry is dropped when its widget is destroyed, without a cast of it.
    std::map<QObject*, TValidatorEntry> m_Validators;
    std::map<QObject*, TKeyFilter> m_KeyFilters;
    std::map<QObject*, bool> m_Groups;
    QRect m_Normal; // the form's place when it is made normal again; null when none is owed
    bool m_Validating = false;
};
