/*
 * Builds a record editor dialog. Labelled rows sit in a form layout over the data area, and a
 * field binder ties each editor to a table field. The OK action's work comes from a subclass.
 * CommitEditors stores every bound entry before a save, and done cancels the pending record unless
 * CloseSaved cleared m_CancelOnClose first. ReleaseEditors sets a flag that the binder's gate
 * reads, so editors that lose the focus while the dialog is torn down store nothing.
 */
#include "ui/TfrmRecordDlg.h"

#include "Common/TLogger.h"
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
#include <QPointer>
#include <QPushButton>

#include <exception>
#include <memory>
#include <vector>

TfrmRecordDlg::TfrmRecordDlg(TMainWindowModes* mainWindow, const QString& caption, QWidget* parent)
    : TfrmBaseDlg(mainWindow, parent)
{
    // Registered before LangText reads DialogOk below, so the first lookup finds a text.
    TLanguageManager::Instance().RegisterConstants({
        {"DialogOk", "Rendben"},
        {"NameIsRequired", "A név megadása kötelező!"},
    });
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

    actOK = NewAction("actOK", LangText("DialogOk"), [this] { actOKExecute(); });
    btnOK = AddActionButton("btnOK", actOK, false);
}

void TfrmRecordDlg::DoBeforeShow()
{
    TfrmBaseDlg::DoBeforeShow();
    // Cleared only after the base's before-show step has run, so that step still runs inside the
    // init phase.
    m_InitPhase = false;
}

void TfrmRecordDlg::AddRow(const QString& caption, QWidget* widget)
{
    auto* label = new QLabel(caption, lgDialogData);
    label->setTextFormat(Qt::PlainText);
    label->setBuddy(widget);
    m_Layout->addRow(label, widget);
}

void TfrmRecordDlg::SetRowVisible(QWidget* widget, bool visible)
{
    m_Layout->setRowVisible(widget, visible);
}

QLineEdit* TfrmRecordDlg::NewEdit(const char* name, const QString& caption, TMemData* table, const char* field)
{
    auto* edit = new QLineEdit(lgDialogData);
    edit->setObjectName(name);
    AddRow(caption, edit);
    if (table && field)
    {
        // A field of positive size caps the entry length: a 30-character field allows at most 30
        // characters. A size of 0, or an unknown field, leaves the editor unlimited.
        if (const TMemField* bound = table->FindField(field); bound && bound->Size() > 0)
            edit->setMaxLength(bound->Size());
        // Bound only when both a table and a field are given; otherwise the editor is a plain row
        // the caller handles.
        m_Binder->Bind(edit, *table, field);
    }
    return edit;
}

TLookupCombo* TfrmRecordDlg::NewLookup(const char* name, const QString& caption, TMemData& lookup, const char* keyField,
                                       const char* captionField, TMemData* table, const char* field)
{
    auto* box = new TLookupCombo(lgDialogData);
    box->setObjectName(name);
    box->SetLookup(&lookup, keyField, captionField);
    // An empty caption adds no row, so the box is made in the data area but placed by the caller.
    if (!caption.isEmpty())
        AddRow(caption, box);
    if (table && field)
        m_Binder->Bind(box, *table, field);
    return box;
}

QPlainTextEdit* TfrmRecordDlg::NewMemo(const char* name, const QString& caption, TMemData& table, const char* field)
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

void TfrmRecordDlg::CommitEditors()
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

void TfrmRecordDlg::ShowWarning(const QString& constant, QWidget* focus)
{
    // Without a message dialog no warning is shown, but the focus still moves.
    if (frmMessageDlg)
        frmMessageDlg->ShowWarning(this, LangText(constant));
    // Again once the dialog is active after the box: the activation gives the focus back to the
    // control that had it before.
    const QPointer<QWidget> target(focus);
    // The QPointer lets the queued call skip a control deleted in the meantime; a disabled or
    // hidden control is not focused.
    auto give = [target] {
        if (target && target->isEnabled() && target->isVisible())
            target->setFocus();
    };
    give();
    QMetaObject::invokeMethod(this, give, Qt::QueuedConnection);
}

void TfrmRecordDlg::ReleaseEditors()
{
    m_Releasing = true;
    // Only a focus inside this dialog is cleared. The editor loses it now, while the gate already
    // refuses, rather than later during deletion.
    if (QWidget* focused = QApplication::focusWidget(); focused && isAncestorOf(focused))
        focused->clearFocus();
}

void TfrmRecordDlg::CloseSaved()
{
    // Cleared before done, so the override below does not cancel the record just saved.
    m_CancelOnClose = false;
    done(mrOk);
}

void TfrmRecordDlg::done(int result)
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
