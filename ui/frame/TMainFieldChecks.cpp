// The main window's field checks, its time-server lists, the arm-mode question, the list of its
// bound editors and the locks of the protected settings.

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
#include "ui/widgets/TFieldBinding.h"
#include "ui/frame/TMainFields.h"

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

// The two time-server lists and the names they offer. A child of the window of its own: its
// lists may report an entry while the window is being destroyed (the focus leaves them).
class TNtpServerLists : public QObject
{
public:
    TNtpServerLists(QComboBox* first, QComboBox* second, QObject* parent)
        : QObject(parent), m_Servers(FieldValidators::DefaultNtpServers()), m_Boxes{first, second}
    {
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

void TfrmMain::ValidateField(FieldValidators::TKind kind, TEditValidation& validation)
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
        Messages::Show(this, mtWarning, LangText(result.Constant));
        break;
    }
}

TEditValidator TfrmMain::CheckingEditor(TEditValidator validator)
{
    return [this, validator = std::move(validator)](TEditValidation& validation) {
        const QScopedValueRollback<QLineEdit*> checking(m_CheckedEditor, validation.Editor);
        validator(validation);
    };
}

void TfrmMain::RefuseEntry(TEditValidation& validation, const QString& text)
{
    validation.Error = true;
    validation.ErrorText = LangText(text);
    m_HasValidationError = true;
    MarkRefused(validation.Editor, true);
    Messages::Show(this, mtError, validation.ErrorText);
}

void TfrmMain::MarkRefused(QLineEdit* editor, bool refused)
{
    m_RefusedEntries.removeAll(nullptr);
    const bool marked = m_RefusedEntries.contains(editor);
    if (refused && editor && !marked)
        m_RefusedEntries.append(editor);
    else if (!refused && marked)
        m_RefusedEntries.removeAll(editor);
}

void TfrmMain::ReleaseRefusedEntries(TMemData* table)
{
    for (QLineEdit* editor : RejectedEdits())
        if (m_Binder && m_Binder->BoundTable(editor) == table)
        {
            ReleaseEdit(editor);
            MarkRefused(editor, false);
        }
}

void TfrmMain::CreateValidationFields()
{
    TGeneralSettingsPage& page = *m_Pages.GeneralSettings;
    m_NtpLists = new TNtpServerLists(page.dbccbNtpServer1, page.dbccbNtpServer2, this);
    // The user's pick only: a mode shown from a read or a loaded file asks nothing.
    TLookupCombo* armMode = page.dblcArmMode;
    connect(armMode, &TLookupCombo::KeyPicked, this, [this, armMode] {
        if (armMode->KeyValue() != armMode->PickedFrom())
            dblcArmModePropertiesEditValueChanged(armMode->PickedFrom());
    });
}

void TfrmMain::ReadNtpServerSetting(const QString& settingsFile)
{
    QString text;
    if (!settingsFile.isEmpty() && QFile::exists(settingsFile))
        text = TIniFile(settingsFile, false).ReadString("UI", "NtpServers");
    m_NtpLists->Offer(FieldValidators::NtpServersFromSetting(text));
}

QStringList TfrmMain::NtpServers() const
{
    return m_NtpLists->Servers();
}

void TfrmMain::dblcArmModePropertiesEditValueChanged(const QVariant& previous)
{
    TLookupCombo* armMode = m_Pages.GeneralSettings->dblcArmMode;
    if (m_InitPhase)
        return;
    const int inputs = dmMain ? dmMain->ConnectedModuleInputs() : 4;
    const FieldValidators::TArmModeQuestion question = FieldValidators::ArmModeQuestion(
        inputs, armMode->EditValue().toInt(), [](int input) { return dmInEvents && dmInEvents->HasInEvent(input); });
    if (question.Constant.isEmpty())
        return;
    if (Messages::Confirmed(this, LangText(question.Constant)))
    {
        for (int input : question.Inputs)
            dmInEvents->DeleteInEvents(input);
        return;
    }
    // No (or no one to ask): the previous mode comes back and the events stay.
    armMode->SetKeyValue(previous);
    m_Binder->Commit(armMode);
}

void TfrmMain::BuildEditControls()
{
    // The items in the order of the field table.
    QHash<const MainFields::TFieldDef*, TPageField> fields;
    for (const TMainPage* page : m_Pages.All)
        for (const TPageField& field : page->Fields())
            fields.insert(field.Def, field);
    m_EditControls.clear();
    for (const MainFields::TFieldDef& def : MainFields::Fields())
    {
        const TPageField field = fields.value(&def);
        if (!field.Editor || !m_Binder->BoundTable(field.Editor))
            continue;
        if (qobject_cast<QLineEdit*>(field.Editor) || qobject_cast<TLookupCombo*>(field.Editor))
            m_EditControls.append(field.Item);
    }
    WatchProtectionFlags();
}

void TfrmMain::ApplyProtectionLocks()
{
    if (ActivePage() == TPageId::GeneralSettings)
        m_Pages.GeneralSettings->ApplyProtectionLocks(m_HasSuperAdminPrivileges);
    else if (ActivePage() == TPageId::Channels)
        m_Pages.Channels->ApplyProtectionLocks(m_HasSuperAdminPrivileges);
}

TEditValidator TfrmMain::MakeValidator(const MainFields::TValidatorDef& def)
{
    using MainFields::TValidatorKind;
    TEditValidator validator;
    switch (def.Validator)
    {
    case TValidatorKind::CurrencyRange:
        validator = [this](TEditValidation& v) { ValidateCurrencyRange(v); };
        break;
    case TValidatorKind::YuxLfq:
        validator = [this](TEditValidation& v) { ValidateYuxLfq(v); };
        break;
    case TValidatorKind::Field:
        validator = [this, check = def.Check](TEditValidation& v) { ValidateField(check, v); };
        break;
    case TValidatorKind::None:
        return {};
    }
    return CheckingEditor(validator);
}

void TfrmMain::WatchProtectionFlags()
{
    TMemData* flags = MainFields::LookupTable("dmAdminPermissions.mdAdminPermissionsInterface");
    if (!flags || m_ProtectionWatch)
        return;
    // A model of its own follows the flags (and forgets the table when it goes first).
    auto* watch = new TMemDataModel(flags, this);
    watch->setObjectName("ProtectionFlagsWatch");
    m_ProtectionWatch = watch;
    const auto apply = [this] {
        if (!m_InitPhase)
            ApplyProtectionLocks();
    };
    connect(watch, &QAbstractItemModel::dataChanged, this, apply);
    connect(watch, &QAbstractItemModel::modelReset, this, apply);
    connect(watch, &QAbstractItemModel::rowsInserted, this, apply);
    connect(watch, &QAbstractItemModel::rowsRemoved, this, apply);
}
