#include "ui/frame/TMainFieldChecks.h"
#include "ui/frame/TfrmMain.h"
#include "ui/pages/TChannelsPage.h"
#include "ui/pages/TGeneralSettingsPage.h"

#include "Common/CommonHelpers.h"
#include "data/TdmInEvents.h"
#include "data/TdmMain.h"
#include "platform/TIniFile.h"
#include "platform/TLanguageManager.h"
#include "platform/TMemDataModel.h"
#include "ui/dialogs/Messages.h"
#include "ui/frame/TMainFields.h"
#include "ui/widgets/TFieldBinding.h"

#include <QComboBox>
#include <QFile>
#include <QLineEdit>
#include <QPointer>
#include <QScopedValueRollback>
#include <QSignalBlocker>
#include <QStackedWidget>

namespace
{
// Offers the servers in the list; the text the box shows stays.
void OfferNtpServers(QComboBox* box, const QStringList& servers)
{
    const QSignalBlocker blocker(box);
    const QString shown = box->currentText();
    for (const QString& server : servers)
        if (box->findText(server, Qt::MatchFixedString | Qt::MatchCaseSensitive) < 0)
            box->addItem(server);
    box->setCurrentIndex(-1);
    box->setEditText(shown);
}
} // namespace

// The two time-server lists and the names they offer. A child of the checks of its own: its lists
// may report an entry while the window is being destroyed (the focus leaves them).
class TNtpServerLists : public QObject
{
public:
    explicit TNtpServerLists(QObject* parent) : QObject(parent), m_Servers(FieldValidators::DefaultNtpServers()) {}

    // The lists of the general page, once it is made.
    void Attach(QComboBox* first, QComboBox* second)
    {
        m_Boxes = {first, second};
        for (QComboBox* box : {first, second})
        {
            // The lists grow by what the user enters, and by nothing else.
            box->setInsertPolicy(QComboBox::NoInsert);
            // A name the user changed; a value shown from a read or a file is no entry.
            connect(box->lineEdit(), &QLineEdit::editingFinished, this, [this, box] {
                if (box->lineEdit()->isModified())
                    Offer(FieldValidators::WithNtpServer(m_Servers, box->currentText().trimmed()));
            });
        }
        Offer(m_Servers);
    }

    const QStringList& Servers() const { return m_Servers; }
    void Offer(const QStringList& servers)
    {
        m_Servers = servers;
        for (const QPointer<QComboBox>& box : m_Boxes)
            if (box)
                OfferNtpServers(box, m_Servers);
    }

private:
    QStringList m_Servers;
    QList<QPointer<QComboBox>> m_Boxes;
};

TMainFieldChecks::TMainFieldChecks(TfrmMain& window)
    : QObject(&window), m_Window(window), m_NtpLists(new TNtpServerLists(this))
{
}

void TMainFieldChecks::ValidateField(FieldValidators::TKind kind, TEditValidation& validation)
{
    using namespace FieldValidators;
    const TResult result = Validate(kind, validation.DisplayValue, validation.Settings.Tag);
    switch (result.Verdict)
    {
    case TVerdict::Accept:
        m_HasValidationError = false;
        MarkRefused(validation.Editor, false);
        break;
    case TVerdict::Refuse:
        RefuseEntry(validation, result.Constant);
        break;
    case TVerdict::Warn:
        // The entry is not stored, but the actions go on.
        validation.Error = true;
        MarkRefused(validation.Editor, false);
        Messages::Show(&m_Window, mtWarning, LangText(result.Constant));
        break;
    }
}

TEditValidator TMainFieldChecks::CheckingEditor(TEditValidator validator)
{
    return [this, validator = std::move(validator)](TEditValidation& validation) {
        const int boxes = Messages::ShownCount();
        {
            const QScopedValueRollback<QLineEdit*> checking(m_CheckedEditor, validation.Editor);
            validator(validation);
        }
        // A box about the entry took the focus off its editor (the window is off while a box is
        // open): the editor has it back, where the user corrects or confirms what the box was about.
        if (Messages::ShownCount() != boxes)
            FocusAfterBox(validation.Editor);
    };
}

void TMainFieldChecks::RefuseEntry(TEditValidation& validation, const QString& text)
{
    validation.Error = true;
    validation.ErrorText = LangText(text);
    m_HasValidationError = true;
    MarkRefused(validation.Editor, true);
    Messages::Show(&m_Window, mtError, validation.ErrorText);
}

void TMainFieldChecks::MarkRefused(QLineEdit* editor, bool refused)
{
    m_RefusedEntries.removeAll(nullptr);
    const bool marked = m_RefusedEntries.contains(editor);
    if (refused && editor && !marked)
        m_RefusedEntries.append(editor);
    else if (!refused && marked)
        m_RefusedEntries.removeAll(editor);
}

void TMainFieldChecks::ReleaseRefusedEntries(TMemData* table)
{
    if (m_KeepRefusedEntries)
        return;
    for (QLineEdit* editor : m_Window.RejectedEdits())
        if (m_Window.Binder().BoundTable(editor) == table)
        {
            m_Window.ReleaseEdit(editor);
            MarkRefused(editor, false);
        }
}

void TMainFieldChecks::AttachFields(TMainPage& made)
{
    if (made.Id() != TPageId::GeneralSettings)
        return;
    auto& page = static_cast<TGeneralSettingsPage&>(made);
    m_NtpLists->Attach(page.dbccbNtpServer1, page.dbccbNtpServer2);
    // The user's pick only: a mode shown from a read or a loaded file asks nothing.
    TLookupCombo* armMode = page.dblcArmMode;
    connect(armMode, &TLookupCombo::KeyPicked, this, [this, armMode] {
        if (armMode->KeyValue() != armMode->PickedFrom())
            dblcArmModePropertiesEditValueChanged(armMode->PickedFrom());
    });
}

void TMainFieldChecks::ReadNtpServerSetting(const QString& settingsFile)
{
    QString text;
    if (!settingsFile.isEmpty() && QFile::exists(settingsFile))
        text = TIniFile(settingsFile, false).ReadString("UI", "NtpServers");
    m_NtpLists->Offer(FieldValidators::NtpServersFromSetting(text));
}

QStringList TMainFieldChecks::NtpServers() const
{
    return m_NtpLists->Servers();
}

void TMainFieldChecks::dblcArmModePropertiesEditValueChanged(const QVariant& previous)
{
    TLookupCombo* armMode = m_Window.MainPages().GeneralSettings()->dblcArmMode;
    if (m_Window.InitPhase())
        return;
    const int inputs = dmMain ? dmMain->ConnectedModuleInputs() : 4;
    const FieldValidators::TArmModeQuestion question = FieldValidators::ArmModeQuestion(
        inputs, armMode->EditValue().toInt(), [](int input) { return dmInEvents && dmInEvents->HasInEvent(input); });
    if (question.Constant.isEmpty())
        return;
    if (Messages::Confirmed(&m_Window, LangText(question.Constant)))
    {
        for (int input : question.Inputs)
            dmInEvents->DeleteInEvents(input);
        return;
    }
    // No (or no one to ask): the previous mode comes back and the events stay.
    armMode->SetKeyValue(previous);
    m_Window.Binder().Commit(armMode);
}

void TMainFieldChecks::BuildEditControls()
{
    // The items in the order of the field table.
    QHash<const MainFields::TFieldDef*, TPageField> fields;
    for (const TMainPage* page : m_Window.MainPages().Made())
        for (const TPageField& field : page->Fields())
            fields.insert(field.Def, field);
    m_EditControls.clear();
    for (const MainFields::TFieldDef& def : MainFields::Fields())
    {
        const TPageField field = fields.value(&def);
        if (!field.Editor || !m_Window.Binder().BoundTable(field.Editor))
            continue;
        if (qobject_cast<QLineEdit*>(field.Editor) || qobject_cast<TLookupCombo*>(field.Editor))
            m_EditControls.append(field.Item);
    }
    WatchProtectionFlags();
}

void TMainFieldChecks::ApplyProtectionLocks()
{
    if (m_Window.ActivePage() == TPageId::GeneralSettings)
        m_Window.MainPages().GeneralSettings()->ApplyProtectionLocks(m_Window.Modes().HasSuperAdminPrivileges());
    else if (m_Window.ActivePage() == TPageId::Channels)
        m_Window.MainPages().Channels()->ApplyProtectionLocks(m_Window.Modes().HasSuperAdminPrivileges());
}

TEditValidator TMainFieldChecks::MakeValidator(const MainFields::TValidatorDef& def)
{
    using MainFields::TValidatorKind;
    TEditValidator validator;
    switch (def.Validator)
    {
    case TValidatorKind::CurrencyRange:
        validator = [this](TEditValidation& v) { m_Window.ValidateCurrencyRange(v); };
        break;
    case TValidatorKind::YuxLfq:
        validator = [this](TEditValidation& v) { m_Window.ValidateYuxLfq(v); };
        break;
    case TValidatorKind::Lfq600:
        validator = [this](TEditValidation& v) { m_Window.ValidateLfq600(v); };
        break;
    case TValidatorKind::Lfq86400:
        validator = [this](TEditValidation& v) { m_Window.ValidateLfq86400(v); };
        break;
    case TValidatorKind::Field:
        validator = [this, check = def.Check](TEditValidation& v) { ValidateField(check, v); };
        break;
    case TValidatorKind::None:
        return {};
    }
    return CheckingEditor(validator);
}

void TMainFieldChecks::WatchProtectionFlags()
{
    TMemData* flags = MainFields::LookupTable("dmAdminPermissions.mdAdminPermissionsInterface");
    if (!flags || m_ProtectionWatch)
        return;
    // A model of its own follows the flags (and forgets the table when it goes first).
    auto* watch = new TMemDataModel(flags, this);
    watch->setObjectName("ProtectionFlagsWatch");
    m_ProtectionWatch = watch;
    const auto apply = [this] {
        if (!m_Window.InitPhase())
            ApplyProtectionLocks();
    };
    connect(watch, &QAbstractItemModel::dataChanged, this, apply);
    connect(watch, &QAbstractItemModel::modelReset, this, apply);
    connect(watch, &QAbstractItemModel::rowsInserted, this, apply);
    connect(watch, &QAbstractItemModel::rowsRemoved, this, apply);
}

bool TMainFieldChecks::HasValidationError()
{
    m_HasValidationError = false;
    const auto validate = [this](QLineEdit* editor) {
        // A refusal sets m_HasValidationError; a warning only keeps the entry from being stored.
        m_Window.ValidateEdit(editor);
        if (!m_Window.EditRejected(editor))
            m_Window.Binder().Commit(editor);
    };
    // The entry of the window's focused editor is validated and, when accepted, stored (also while
    // another window, a message box for one, is active).
    if (auto* editor = qobject_cast<QLineEdit*>(m_Window.focusWidget()); editor && editor->window() == &m_Window)
        validate(editor);
    // An entry refused earlier and left since stops the action as well: its check runs again (its
    // box says why) and the focus goes back to it.
    const QList<QPointer<QLineEdit>> refused = m_RefusedEntries;
    for (const QPointer<QLineEdit>& editor : refused)
    {
        if (m_HasValidationError)
            break;
        if (!editor || !m_Window.EditRejected(editor))
            continue;
        validate(editor);
        if (m_HasValidationError)
            FocusEditor(editor);
    }
    return m_HasValidationError;
}

void TMainFieldChecks::FocusEditor(QLineEdit* editor)
{
    for (TMainPage* page : m_Window.MainPages().Made())
        if (page->isAncestorOf(editor))
        {
            if (page != m_Window.Pages()->currentWidget())
                m_Window.ShowPage(page->Id());
            break;
        }
    editor->setFocus();
}

void TMainFieldChecks::FocusAfterBox(QLineEdit* editor)
{
    // Now, and again once the window is active after the box: its activation gives the focus back
    // to the control that had it when the box opened.
    const QPointer<QLineEdit> target(editor);
    const auto give = [target] {
        if (target && target->isEnabled() && target->isVisible())
            target->setFocus(Qt::OtherFocusReason);
    };
    give();
    QMetaObject::invokeMethod(this, give, Qt::QueuedConnection);
}
