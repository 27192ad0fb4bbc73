/*
 * Base of the record dialogs: a form of captioned rows whose editors a TFieldBinder ties to table
 * fields, with groups that take the rows added after them. OK runs the subclass's actOKExecute,
 * which calls CommitEditors to store the entries before checking them. CloseSaved marks a
 * successful save so done skips CancelRecord; any other close runs it.
 */
#include "ui/dialogs/TfrmRecordDlg.h"

#include "Common/TLogger.h"
#include "platform/TLanguageManager.h"
#include "platform/TMemData.h"
#include "ui/dialogs/Messages.h"
#include "ui/widgets/TFieldBinding.h"

#include <QAction>
#include <QApplication>
#include <QFormLayout>
#include <QGroupBox>
#include <QLabel>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QPointer>
#include <QPushButton>

#include <exception>
#include <memory>
#include <vector>

TfrmRecordDlg::TfrmRecordDlg(TMainWindowModes* mainWindow, QWidget* parent) : TfrmBaseDlg(mainWindow, parent)
{
    TLanguageManager::Instance().RegisterConstants({
        {"NameIsRequired", "A név megadása kötelező!"},
    });
    m_Layout = new QFormLayout(lgDialogData);
    // Rows go into m_RowLayout; it starts as the top form and AddGroup switches it to each new
    // group.
    m_RowLayout = m_Layout;
    m_Binder = new TFieldBinder(this);
    // An entry its check refused is not stored.
    m_Binder->SetGate([this](QWidget* editor) {
        // Editors other than line edits always pass, unless the dialog is releasing.
        auto* line = qobject_cast<QLineEdit*>(editor);
        return !m_Releasing && (!line || !EditRejected(line));
    });

    actOK = NewAction({"actOK", "Rendben", "DialogOk"}, [this] { actOKExecute(); });
    btnOK = AddActionButton("btnOK", actOK, true);
    LocalizeCaptions();
}

void TfrmRecordDlg::DoBeforeShow()
{
    TfrmBaseDlg::DoBeforeShow();
    // Cleared only after the base show steps; handlers that test it ignore events until then.
    m_InitPhase = false;
    AlignFieldColumn();
}

void TfrmRecordDlg::ShowStoredValues()
{
    m_Binder->Revert();
}

void TfrmRecordDlg::AddRow(const char* caption, QWidget* widget, QWidget* buddy)
{
    // buddy lets the caption name a widget other than the one placed in the row.
    QWidget* named = buddy ? buddy : widget;
    auto* label = AddFieldLabel(new QLabel(m_RowLayout->parentWidget()));
    label->setTextFormat(Qt::PlainText);
    m_RowLayout->addRow(label, widget);
    // Without a caption the row gets an empty label with no buddy and no caption entry.
    if (caption && *caption)
    {
        label->setBuddy(named);
        AddCaption(FormName(), {named, caption});
    }
}

void TfrmRecordDlg::AddRow(const char* caption, QLayout* field, QWidget* named)
{
    auto* label = AddFieldLabel(new QLabel(m_RowLayout->parentWidget()));
    label->setTextFormat(Qt::PlainText);
    label->setBuddy(named);
    m_RowLayout->addRow(label, field);
    AddCaption(FormName(), {named, caption});
}

QGroupBox* TfrmRecordDlg::AddGroup(const char* name, const char* caption)
{
    auto* group = new QGroupBox(lgDialogData);
    group->setObjectName(name);
    m_Layout->addRow(group);
    m_RowLayout = new QFormLayout(group);
    m_GroupLayouts.append(m_RowLayout);
    AddCaption(FormName(), {group, caption});
    return group;
}

void TfrmRecordDlg::SetRowVisible(QWidget* widget, bool visible)
{
    // getWidgetPosition sets row to -1 when the widget is not in that layout; the top form is the
    // fallback.
    int row = -1;
    QFormLayout::ItemRole role = QFormLayout::FieldRole;
    for (QFormLayout* layout : m_GroupLayouts)
    {
        layout->getWidgetPosition(widget, &row, &role);
        if (row >= 0)
        {
            layout->setRowVisible(widget, visible);
            return;
        }
    }
    m_Layout->setRowVisible(widget, visible);
}

QLineEdit* TfrmRecordDlg::NewEdit(const char* name, const char* caption, TMemData* table, const char* field)
{
    auto* edit = new QLineEdit(lgDialogData);
    edit->setObjectName(name);
    AddRow(caption, edit);
    if (table && field)
    {
        // A field size above 0 caps the typed length, e.g. NAME of size 50 takes at most 50
        // characters.
        if (const TMemField* bound = table->FindField(field); bound && bound->Size() > 0)
            edit->setMaxLength(bound->Size());
        m_Binder->Bind(edit, *table, field);
    }
    return edit;
}

TLookupCombo* TfrmRecordDlg::NewLookup(const char* name, const char* caption, TMemData& lookup, const char* keyField,
                                       const char* captionField, TMemData* table, const char* field)
{
    auto* box = new TLookupCombo(lgDialogData);
    box->setObjectName(name);
    box->SetLookup(&lookup, keyField, captionField);
    // Without a caption the combo gets no row here.
    if (caption && *caption)
        AddRow(caption, box);
    if (table && field)
        m_Binder->Bind(box, *table, field);
    return box;
}

QPlainTextEdit* TfrmRecordDlg::NewMemo(const char* name, const char* caption, TMemData& table, const char* field)
{
    auto* memo = new QPlainTextEdit(lgDialogData);
    memo->setObjectName(name);
    // Tab leaves the memo instead of inserting a tab; the height fits four lines.
    memo->setTabChangesFocus(true);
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
    std::vector<std::unique_ptr<TControlsDisabled>> quiet;
    // Each table gets one TControlsDisabled however many editors it backs; editors without a table
    // are skipped.
    for (QWidget* editor : m_Binder->BoundEditors())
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

void TfrmRecordDlg::WarnAndFocus(const QString& constant, QWidget* focus)
{
    Messages::Show(this, mtWarning, LangText(constant));
    // Again once the dialog is active after the box: the activation gives the focus back to the
    // control that had it before.
    const QPointer<QWidget> target(focus);
    // QPointer: if the target is deleted before the queued call, nothing is focused; hidden or
    // disabled targets are skipped too.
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
    // Clearing the focus leaves the focused editor while m_Releasing already silences its check
    // and the gate.
    if (QWidget* focused = QApplication::focusWidget(); focused && isAncestorOf(focused))
        focused->clearFocus();
}

void TfrmRecordDlg::CloseSaved()
{
    // Cleared so done skips CancelRecord for the posted row.
    m_CancelOnClose = false;
    done(mrOk);
}

void TfrmRecordDlg::done(int result)
{
    if (m_CancelOnClose)
    {
        // A failing cancel is logged, not thrown, so the dialog still closes.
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
