/*
 * Shared base of the event editing dialogs. It edits the current row of a TdmEventTable through a
 * TFieldBinder, and a TEventDlgTraits value supplies the object name, the caption, the trigger
 * field and the not-unique message. Derived classes add the trigger row (CreateTrigger), their own
 * groups, checks and validation entries through the virtual hooks. The constructor builds the
 * actions and the OK button. DoAfterCreated builds and binds the editors. DoBeforeShow prepares
 * each show: relay labels, recipient lists and the visibility of the version-dependent parts. OK
 * stores the typed texts, runs the checks in a fixed order and posts the row. Any other close
 * cancels the edit, driven by m_CancelOnClose. m_InitPhase blocks writing recipients while the
 * lists are being filled, and m_Destroying blocks storing and validating during destruction.
 */
#include "ui/dialogs/TfrmEventDlgBase.h"

#include "Common/TLogger.h"
#include "data/TdmEventTable.h"
#include "data/TdmInputs.h"
#include "data/TdmMain.h"
#include "data/TdmShemas.h"
#include "platform/TLanguageManager.h"
#include "ui/dialogs/CreateForm.h"
#include "ui/dialogs/Messages.h"
#include "ui/dialogs/TfrmCidListDlg.h"
#include "ui/dialogs/TfrmRpEditorDlg.h"
#include "ui/frame/TMainWindowModes.h"
#include "ui/widgets/TCheckListCombo.h"
#include "ui/widgets/TFieldBinding.h"
#include "ui/widgets/TTextRules.h"

#include <QAction>
#include <QFont>
#include <QGridLayout>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QRegularExpressionValidator>
#include <QVBoxLayout>

#include <exception>
#include <stdexcept>
#include <utility>

namespace
{
constexpr int PhoneSlots = 10;
constexpr int AddressSlots = 4;
// One fixed width for the three recipient lists and the message editor, so they line up in the
// messages group.
constexpr int RecipientListWidth = 200;

// Only the relay modes "mono" and "pulse" enable the relay's settings button.
bool HasParameters(const QString& modeWord)
{
    return modeWord == QLatin1String("mono") || modeWord == QLatin1String("pulse");
}
} // namespace

void TfrmEventDlgBase::RegisterTexts()
{
    TLanguageManager::Instance().RegisterConstants({
        {"Nobody", "Senki"},
        {"NameIsRequired", "A név megadása kötelező!"},
        {"NameIsNotUnique", "A névnek egyedinek kell lenni!"},
        {"CidRequired", "A CID megadása kötelező! Kérem pótolja!"},
        {"InEventIsNotUnique", "Egy bemenet / típus pároshoz egy bemeneti eseményt rögzíthet!"},
        {"ServiceEventIsNotUnique", "Egy hiba típus / típus pároshoz egy bemeneti eseményt rögzíthet!"},
        {"UevCfgIsNotUnique", "Az SMS parancs nem egyedi. Kérem ellenőrizze, majd próbálja újra!"},
        {"NotAvailableInput", "Az élesítés módja miatt nem adhat meg bemeneti eseményt ehhez a bemenethez."},
        {"Output2Mode", "2. Relé működés"},
        {"Output2Parameters", "2. Relé működés paraméterek"},
        {"OutputMode", "Relé működés"},
        {"OutputParameters", "Relé működés paraméterek"},
    });
}

TfrmEventDlgBase::TfrmEventDlgBase(const TEventDlgTraits& traits, TdmEventTable& events, TMainWindowModes* mainWindow,
                                   QWidget* parent)
    : TfrmBaseDlg(mainWindow, parent), m_Traits(traits), m_Events(events), m_Table(events.Table())
{
    if (!dmMain)
        throw std::logic_error("the main data module does not exist");
    RegisterTexts();
    TfrmBase::RegisterTexts();
    setObjectName(traits.ObjectName);
    m_Binder = new TFieldBinder(this);
    // An entry its validator refused is not stored.
    m_Binder->SetGate([this](QWidget* editor) {
        if (m_Destroying)
            return false;
        auto* line = qobject_cast<QLineEdit*>(editor);
        return !line || !EditRejected(line);
    });
    actOK = NewAction({"actOK", "Rendben", "DialogOk"}, [this] { actOKExecute(); });
    actCidList = NewAction({"actCidList"}, [this] { actCidListExecute(); });
    actCidList->setText(QStringLiteral("..."));
    btnOk = new QPushButton(this);
    btnOk->setObjectName("btnOk");
    btnOk->setDefault(true);
    BindButton(btnOk, actOK);
    AddButton(btnOk);
}

TfrmEventDlgBase::~TfrmEventDlgBase()
{
    // The focused editor is left while everything it reports to still exists, and nothing is stored
    // or checked any more.
    m_Destroying = true;
    delete m_Binder;
    m_Binder = nullptr;
    if (QWidget* focused = focusWidget())
        focused->clearFocus();
}

QLineEdit* TfrmEventDlgBase::NewLineEdit(QWidget* parent, const QString& name, const QString& field)
{
    auto* edit = new QLineEdit(parent);
    edit->setObjectName(name);
    if (!field.isEmpty())
    {
        // A field size above 0 becomes the edit's maximum length; a field name the table lacks
        // leaves the length unlimited but still binds.
        if (const TMemField* f = m_Table.FindField(field); f && f->Size() > 0)
            edit->setMaxLength(f->Size());
        // An empty field name gives an unbound edit.
        m_Binder->Bind(edit, m_Table, field);
    }
    return edit;
}

TLookupCombo* TfrmEventDlgBase::NewLookup(QWidget* parent, const QString& name, const QString& field, TMemData* lookup,
                                          const QString& keyField, const QString& captionField)
{
    auto* combo = new TLookupCombo(parent);
    combo->setObjectName(name);
    combo->SetLookup(lookup, keyField, captionField);
    // The combo's key is bound to the field; the lookup table may be null, as for the scheme list
    // when dmShemas is absent.
    m_Binder->Bind(combo, m_Table, field);
    return combo;
}

// Check lists are not bound to a field; their checks reach the row through RecipientsChanged, and
// m_CheckLists lets DoBeforeShow set their empty-selection text.
TCheckListCombo* TfrmEventDlgBase::NewCheckList(QWidget* parent, const QString& name)
{
    auto* list = new TCheckListCombo(parent);
    list->setObjectName(name);
    m_CheckLists.append(list);
    return list;
}

namespace
{
// A captioned editor as one item that can be shown and hidden; the label names the editor.
QWidget* Item(QWidget* parent, const QString& name, QWidget* editor)
{
    auto* item = new QWidget(parent);
    item->setObjectName(name);
    auto* layout = new QHBoxLayout(item);
    layout->setContentsMargins(0, 0, 0, 0);
    auto* label = new QLabel(item);
    label->setBuddy(editor);
    layout->addWidget(label);
    // The editor is moved into the item, so showing or hiding the item shows or hides the caption
    // and editor together.
    editor->setParent(item);
    layout->addWidget(editor, 1);
    // An editor of a fixed width keeps beside its caption; the rest of the row stays empty.
    layout->addStretch();
    return item;
}
} // namespace

void TfrmEventDlgBase::CreateEditors()
{
    auto* data = new QVBoxLayout(lgDialogData);
    data->setContentsMargins(0, 0, 0, 0);

    // The event: name, trigger, qualifier.
    lgEvent = new QGroupBox(lgDialogData);
    lgEvent->setObjectName("lgEvent");
    auto* event = new QGridLayout(lgEvent);
    dbmeName = NewLineEdit(lgEvent, "dbmeName", "NAME");
    dbmeName->setValidator(TextRules::NewTextValidator(dbmeName, TReservedSet::Name));
    event->addWidget(NewBuddyLabel(dbmeName), 0, 0);
    event->addWidget(dbmeName, 0, 1);
    // Row 1 of the event grid is left to the derived class's trigger editors, between name and
    // type.
    CreateTrigger(event, 1);
    dblcType = NewLookup(lgEvent, "dblcType", "CTYPE", &QualifierList(), "ID", "CAPTION");
    event->addWidget(NewBuddyLabel(dblcType), 2, 0);
    event->addWidget(dblcType, 2, 1);
    data->addWidget(lgEvent);

    // Monitoring: scheme, code, zone, partition and the picker.
    lgMonitoring = new QGroupBox(lgDialogData);
    lgMonitoring->setObjectName("lgMonitoring");
    auto* monitoring = new QGridLayout(lgMonitoring);
    // Without dmShemas the scheme lookup is built with no list.
    dblcShema = NewLookup(lgMonitoring, "dblcShema", "SNAME", dmShemas ? &dmShemas->mdShemas : nullptr, "NAME", "NAME");
    // A digit-only field: the validator allows 0..N digits and the maximum length is N, for
    // example 3 for code and zone and 2 for partition.
    const auto digits = [this](QWidget* parent, const QString& name, const QString& field, int length) {
        QLineEdit* edit = NewLineEdit(parent, name, field);
        edit->setValidator(new QRegularExpressionValidator(QRegularExpression(QString("\\d{0,%1}").arg(length)), edit));
        edit->setMaxLength(length);
        return edit;
    };
    dbmeCode = digits(lgMonitoring, "dbmeCode", "CCODE", 3);
    dbmeZone = digits(lgMonitoring, "dbmeZone", "CZONE", 3);
    dbmePartition = digits(lgMonitoring, "dbmePartition", "CPART", 2);
    btnCidList = new QPushButton(lgMonitoring);
    btnCidList->setObjectName("btnCidList");
    BindButton(btnCidList, actCidList);
    // Tab reaches the picker beside its code.
    QWidget::setTabOrder(dbmeCode, btnCidList);
    monitoring->addWidget(NewBuddyLabel(dblcShema), 0, 0);
    monitoring->addWidget(dblcShema, 0, 1, 1, 3);
    monitoring->addWidget(NewBuddyLabel(dbmeCode), 1, 0);
    monitoring->addWidget(dbmeCode, 1, 1);
    monitoring->addWidget(btnCidList, 1, 2);
    monitoring->addWidget(NewBuddyLabel(dbmeZone), 2, 0);
    monitoring->addWidget(dbmeZone, 2, 1);
    monitoring->addWidget(NewBuddyLabel(dbmePartition), 3, 0);
    monitoring->addWidget(dbmePartition, 3, 1);
    data->addWidget(lgMonitoring);

    // The outputs: two relays, each a mode word and its program.
    lgOutputs = new QGroupBox(lgDialogData);
    lgOutputs->setObjectName("lgOutputs");
    auto* outputs = new QVBoxLayout(lgOutputs);
    for (int relay = 1; relay <= 2; ++relay)
    {
        const QString n = QString::number(relay);
        auto* group = new QGroupBox(lgOutputs);
        group->setObjectName("lgRP" + n);
        auto* grid = new QGridLayout(group);
        TLookupCombo* mode =
            NewLookup(group, "dblcRP" + n + "Display", "RP" + n + ".DISPLAY", &dmMain->mdRpTypes, "ID", "CAPTION");
        QLineEdit* program = NewLineEdit(group, "dbbeRp" + n, "RP" + n);
        program->setReadOnly(true);
        auto* button = new QPushButton(group);
        button->setObjectName("btnRp" + n);
        // References to the member pointers, so one loop body fills the relay 1 or the relay 2
        // members.
        QLabel*& modeLabel = relay == 1 ? lblRP1Display : lblRP2Display;
        modeLabel = new QLabel(group);
        modeLabel->setObjectName("lblRP" + n + "Display");
        modeLabel->setBuddy(mode);
        QLabel*& programLabel = relay == 1 ? lblRp1 : lblRp2;
        programLabel = new QLabel(group);
        programLabel->setObjectName("lblRp" + n);
        programLabel->setBuddy(program);
        grid->addWidget(modeLabel, 0, 0);
        grid->addWidget(mode, 0, 1, 1, 2);
        grid->addWidget(programLabel, 1, 0);
        grid->addWidget(program, 1, 1);
        grid->addWidget(button, 1, 2);
        outputs->addWidget(group);
        // An exception from the relay editor is logged under the dialog's name instead of leaving
        // the click handler.
        connect(button, &QPushButton::clicked, this, [this, relay] {
            try
            {
                dbbeRpPropertiesButtonClick(relay);
            }
            catch (const std::exception& e)
            {
                LogLine(ltError, "dbbeRpPropertiesButtonClick (" + FormName() + ")", QString::fromUtf8(e.what()));
            }
        });
        // A mode change can enable or disable both settings buttons.
        connect(mode, &TLookupCombo::KeyChanged, this, &TfrmEventDlgBase::UpdateRelayButtons);
        (relay == 1 ? lgRP1 : lgRP2) = group;
        (relay == 1 ? dblcRP1Display : dblcRP2Display) = mode;
        (relay == 1 ? dbbeRp1 : dbbeRp2) = program;
        (relay == 1 ? btnRp1 : btnRp2) = button;
    }
    data->addWidget(lgOutputs);

    // Messages: the recipient lists, the text, the camera and the push condition.
    lgMessages = new QGroupBox(lgDialogData);
    lgMessages->setObjectName("lgMessages");
    auto* messages = new QVBoxLayout(lgMessages);
    ccbbSMS = NewCheckList(lgMessages, "ccbbSMS");
    ccbbEmail = NewCheckList(lgMessages, "ccbbEmail");
    ccbbPush = NewCheckList(lgMessages, "ccbbPush");
    dbmeMessage = NewLineEdit(lgMessages, "dbmeMessage", "MSG");
    dbmeMessage->setValidator(TextRules::NewTextValidator(dbmeMessage, TReservedSet::Message));
    dblcCam = NewLookup(lgMessages, "dblcCam", "CAM", dmInputs ? &dmInputs->mdIpCam : nullptr, "INDEX", "CAPTION");
    liSMS = Item(lgMessages, "liSMS", ccbbSMS);
    liEmail = Item(lgMessages, "liEmail", ccbbEmail);
    liPush = Item(lgMessages, "liPush", ccbbPush);
    liMessage = Item(lgMessages, "liMessage", dbmeMessage);
    liCam = Item(lgMessages, "liCam", dblcCam);
    lblAppidWarning = new QLabel(lgMessages);
    lblAppidWarning->setObjectName("lblAppidWarning");
    lblAppidWarning->setWordWrap(true);
    QFont bold = lblAppidWarning->font();
    bold.setBold(true);
    lblAppidWarning->setFont(bold);
    for (QWidget* item : {liSMS, liEmail, liPush, liMessage, liCam, static_cast<QWidget*>(lblAppidWarning)})
        messages->addWidget(item);
    for (QWidget* editor : {static_cast<QWidget*>(ccbbSMS), static_cast<QWidget*>(ccbbEmail),
                            static_cast<QWidget*>(ccbbPush), static_cast<QWidget*>(dbmeMessage)})
        editor->setFixedWidth(RecipientListWidth);
    data->addWidget(lgMessages);

    lgVoiceGroup = new QGroupBox(lgDialogData);
    lgVoiceGroup->setObjectName("lgVoiceGroup");
    auto* voice = new QVBoxLayout(lgVoiceGroup);
    ccbbVoiceCall = NewCheckList(lgVoiceGroup, "ccbbVoiceCall");
    dblcVoiceIndex = NewLookup(lgVoiceGroup, "dblcVoiceIndex", "VI", &dmMain->mdVoiceCaptions, "NAME", "CAPTION");
    voice->addWidget(Item(lgVoiceGroup, "liVoiceCall", ccbbVoiceCall));
    voice->addWidget(Item(lgVoiceGroup, "liVoiceIndex", dblcVoiceIndex));
    data->addWidget(lgVoiceGroup);

    // The derived groups come after the shared ones and before the captions, so AddEventCaptions
    // and the label loop also reach their editors.
    CreateOwnGroups(data);
    AddEventCaptions();
    // Every caption that names an editor heads its row: the editors of all groups start at one x.
    for (QLabel* label : lgDialogData->findChildren<QLabel*>())
        if (label->buddy())
            AddFieldLabel(label);

    // The field prefix of each list: SMS S, voice call T, e-mail E, push P; item i writes field
    // prefix + (i + 1).
    const std::pair<TCheckListCombo*, const char*> recipients[] = {
        {ccbbSMS, "S"}, {ccbbVoiceCall, "T"}, {ccbbEmail, "E"}, {ccbbPush, "P"}};
    for (const auto& recipient : recipients)
        connect(
            recipient.first, &TCheckListCombo::Changed, this,
            [this, list = recipient.first, prefix = QString(recipient.second)] { RecipientsChanged(list, prefix); });
}

void TfrmEventDlgBase::AddEventCaptions()
{
    // The controls of every event dialog share their captions.
    AddCaptions("EventDlg", {
                                {actClose, "Mégse", TCaptionRole::Text, "DialogCancel"},
                                {actCidList, "Eseménykód kiválasztása", TCaptionRole::Tip},
                                {lgEvent, "Esemény"},
                                {dbmeName, "Név"},
                                {dblcType, "Típus"},
                                {lgMonitoring, "Távfelügyelet"},
                                {dblcShema, "Értesítési sablon"},
                                {dbmeCode, "Kód"},
                                {dbmeZone, "Zóna"},
                                {dbmePartition, "Partíció"},
                                {lgOutputs, "Kimenet"},
                                {btnRp1, "Beállítás"},
                                {btnRp2, "Beállítás", TCaptionRole::Text, "EventDlg.btnRp1.Caption"},
                                {lgMessages, "Pro"},
                                {ccbbSMS, "SMS"},
                                {ccbbEmail, "E-mail"},
                                {ccbbPush, "Push"},
                                {dbmeMessage, "Üzenet"},
                                {dblcCam, "Kamera"},
                                {lblAppidWarning, "A push üzenetek kiküldésének feltétele, hogy a mobil "
                                                  "alkalmazást regisztrálja a modulhoz."},
                                {lgVoiceGroup, "Hanghívás"},
                                {ccbbVoiceCall, "Hanghívás"},
                                {dblcVoiceIndex, "Hang"},
                            });
    // The relay labels follow the module's relay count (DoBeforeShow); these are the one-relay texts.
    AddCaptions("EventDlg", {
                                {lblRP1Display, nullptr, TCaptionRole::Text, "OutputMode"},
                                {lblRp1, nullptr, TCaptionRole::Text, "OutputParameters"},
                                {lblRP2Display, nullptr, TCaptionRole::Text, "OutputMode"},
                                {lblRp2, nullptr, TCaptionRole::Text, "OutputParameters"},
                            });
    // The window title comes from the traits, under the dialog's own name rather than the shared
    // "EventDlg" one.
    AddCaptions({{this, m_Traits.Caption}});
}

void TfrmEventDlgBase::DoAfterCreated()
{
    // The editors must exist before LocalizeCaptions and FormCreate use them, and binding to the
    // row comes after both.
    CreateEditors();
    LocalizeCaptions();
    FormCreate();
    // The editors follow the row the opener appended, cloned or chose.
    m_Binder->FollowCurrentRow(m_Table);
    TfrmBaseDlg::DoAfterCreated();
    for (QLineEdit* edit : {dbmeCode, dbmeZone, dbmePartition})
    {
        TEditorSettings settings;
        // The Tag is 2 for the partition and 3 for code and zone, the same counts as their maximum
        // lengths.
        settings.Tag = edit == dbmePartition ? 2 : 3;
        SetEditValidator(
            edit,
            [this](TEditValidation& validation) {
                // No length check runs once destruction has begun.
                if (!m_Destroying)
                    ValidateIdentifierLength(validation);
            },
            settings);
    }
    SetKeyFilter(dbmeName, &TfrmBase::FilterApostropheKey);
    SetKeyFilter(dbmeMessage, &TfrmBase::FilterApostropheKey);
}

QString TfrmEventDlgBase::RowValue(const QString& field) const
{
    // A field the table lacks reads as empty, which the checks of OK treat as "not given".
    const TMemField* f = m_Table.FindField(field);
    return f ? f->AsString() : QString();
}

QString TfrmEventDlgBase::Property(const QString& name)
{
    TMemData& properties = dmMain->mdModuleProperties;
    // Empty when the property table is inactive or empty, or lacks the property.
    const TMemField* field = properties.Active() ? properties.FindField(name) : nullptr;
    return field && !properties.IsEmpty() ? field->AsString() : QString();
}

// ---- Uniqueness

void TfrmEventDlgBase::FillValidationArray()
{
    // Cleared first, so an inactive table leaves no entries and every event counts as unique.
    m_ValidationArray.clear();
    if (!m_Table.Active())
        return;
    // The table leaves edit mode (CheckBrowseMode) before the derived class collects the existing
    // entries.
    m_Table.CheckBrowseMode();
    FillOwnValidationArray();
}

bool TfrmEventDlgBase::IsUniqueEvent() const
{
    const int recNo = m_Table.RecNo();
    const QString key = RowValue(m_Traits.TriggerField);
    const QString type = RowValue("CTYPE");
    // The first entry with the same trigger key and type decides. For example, an entry ("3", "1",
    // InnerId 5) makes row 7 with trigger 3 and type 1 not unique, but leaves row 5 unique; no
    // matching entry means unique.
    for (const TValidationRecord& entry : m_ValidationArray)
        if (entry.OutherId == key && entry.EventType == type)
            return entry.InnerId == -1 || entry.InnerId == recNo;
    return true;
}

// ---- Opening and closing

void TfrmEventDlgBase::DoBeforeShow()
{
    TfrmBaseDlg::DoBeforeShow();
    m_InitPhase = false;
    BeforeShowOwn();
    for (TCheckListCombo* list : std::as_const(m_CheckLists))
        list->SetEmptySelectionText(LangText("Nobody"));
    // From here until a successful OK, any close cancels the edit.
    m_CancelOnClose = true;
    // The cloned row's name is kept so OK can refuse a clone that still has its source's name.
    m_ClonedName = m_EditState == esClone ? RowValue("NAME") : QString();

    // A module with four inputs has two relays; the others have one, shown as the only output.
    const bool twoRelays = dmMain->ConnectedModuleInputs() == 4;
    lgRP1->setVisible(twoRelays);
    lblRP1Display->setText(LangText("OutputMode"));
    lblRp1->setText(LangText("OutputParameters"));
    lblRP2Display->setText(LangText(twoRelays ? "Output2Mode" : "OutputMode"));
    lblRp2->setText(LangText(twoRelays ? "Output2Parameters" : "OutputParameters"));
    UpdateRelayButtons();
    InitRecipients();

    const bool wifi = dmMain->Setting("IS_WIFI_VERSION").AsBoolean();
    const bool pro = dmMain->Setting("IS_PRO_VERSION").AsBoolean();
    // WiFi hides voice and SMS; Pro shows e-mail, push and the app warning; the message group
    // shows unless the module is WiFi and not Pro; the camera needs Pro and more than one camera
    // row.
    lgVoiceGroup->setVisible(!wifi);
    liSMS->setVisible(!wifi);
    liPush->setVisible(pro);
    liEmail->setVisible(pro);
    lblAppidWarning->setVisible(pro);
    liMessage->setVisible(!wifi || pro);
    lgMessages->setVisible(!wifi || pro);
    liCam->setVisible(pro && dmInputs && dmInputs->mdIpCam.Active() && dmInputs->mdIpCam.RecordCount() > 1);
    AlignFieldColumn();
    FitToContents();
}

QWidget* TfrmEventDlgBase::FirstFocus() const
{
    return dbmeName;
}

void TfrmEventDlgBase::DoAfterShow()
{
    FocusIfPossible(FirstFocus());
}

void TfrmEventDlgBase::ShowStoredValues()
{
    if (m_Binder)
        m_Binder->Revert();
}

void TfrmEventDlgBase::done(int result)
{
    // The flag is read and cleared before the base done, so the cancel runs at most once per show.
    const bool cancel = m_CancelOnClose;
    m_CancelOnClose = false;
    TfrmBaseDlg::done(result);
    if (!cancel)
        return;
    // Closing without OK drops the edit: a new row disappears, a changed one gets its values back.
    m_Events.CancelEvent();
    OnCancelled();
}

void TfrmEventDlgBase::FocusIfPossible(QWidget* editor)
{
    if (editor && editor->isVisible() && editor->isEnabled())
        editor->setFocus();
}

// ---- Recipients

QString TfrmEventDlgBase::SlotCaption(int n)
{
    return QString::number(n) + ".";
}

void TfrmEventDlgBase::AddPhoneItems(TCheckListCombo* list)
{
    for (int n = 1; n <= PhoneSlots; ++n)
    {
        const QString phone = Property(QString("SMSC%1:CFG.PHNR").arg(n));
        const QString name = Property(QString("SMSC%1:CFG.NAME").arg(n));
        // A slot with no phone number shows "n."; otherwise the name when set, else the number.
        // For example, slot 3 with a number and no name shows the number, and empty slot 4 shows
        // "4.".
        list->AddItem(phone.isEmpty() ? SlotCaption(n) : !name.isEmpty() ? name : phone);
    }
}

void TfrmEventDlgBase::InitRecipients()
{
    const bool initPhase = m_InitPhase;
    // Rebuilding and setting the lists emits their change signals; the flag keeps
    // RecipientsChanged from writing them back, and the earlier value is restored at the end.
    m_InitPhase = true;
    for (TCheckListCombo* list : {ccbbSMS, ccbbVoiceCall, ccbbEmail, ccbbPush})
        list->ClearItems();
    AddPhoneItems(ccbbSMS);
    AddPhoneItems(ccbbVoiceCall);
    // Each value starts as ";" and AddCheckedIndex adds the zero-based index of each slot whose
    // field is "1"; for example, S1 = "1" checks item 0.
    QString sms = ";", voice = ";", email = ";", push = ";";
    for (int n = 1; n <= PhoneSlots; ++n)
    {
        if (RowValue(QString("S%1").arg(n)) == "1")
            sms = TCheckListCombo::AddCheckedIndex(sms, n - 1);
        if (RowValue(QString("T%1").arg(n)) == "1")
            voice = TCheckListCombo::AddCheckedIndex(voice, n - 1);
    }
    for (int n = 1; n <= AddressSlots; ++n)
    {
        const QString emailName = Property(QString("EMAIL%1:CFG.NAME").arg(n));
        const QString address = Property(QString("EMAIL%1:CFG.ADDR").arg(n));
        // Unlike the phones, an e-mail or push slot shows its name even without an address; the
        // order is name, then address or app ID, then "n.".
        ccbbEmail->AddItem(!emailName.isEmpty() ? emailName : !address.isEmpty() ? address : SlotCaption(n));
        const QString appName = Property(QString("APPID%1:CFG.NAME").arg(n));
        const QString appid = Property(QString("APPID%1:CFG.APPID").arg(n));
        ccbbPush->AddItem(!appName.isEmpty() ? appName : !appid.isEmpty() ? appid : SlotCaption(n));
        if (RowValue(QString("E%1").arg(n)) == "1")
            email = TCheckListCombo::AddCheckedIndex(email, n - 1);
        if (RowValue(QString("P%1").arg(n)) == "1")
            push = TCheckListCombo::AddCheckedIndex(push, n - 1);
    }
    ccbbSMS->SetValue(sms);
    ccbbVoiceCall->SetValue(voice);
    ccbbEmail->SetValue(email);
    ccbbPush->SetValue(push);
    m_InitPhase = initPhase;
}

void TfrmEventDlgBase::RecipientsChanged(TCheckListCombo* list, const QString& prefix)
{
    // Nothing is written while the lists are being filled or while the row is not being edited.
    if (m_InitPhase || !m_Table.Editing())
        return;
    // Every item writes 1 or 0, so unchecking clears the field; an item with no matching field is
    // skipped.
    for (int i = 0; i < list->Count(); ++i)
        if (TMemField* field = m_Table.FindField(prefix + QString::number(i + 1)))
            field->SetAsInteger(list->Checked(i) ? 1 : 0);
}

// ---- Relays and the code picker

void TfrmEventDlgBase::UpdateRelayButtons()
{
    btnRp1->setEnabled(HasParameters(dblcRP1Display->EditValue()));
    btnRp2->setEnabled(HasParameters(dblcRP2Display->EditValue()));
}

void TfrmEventDlgBase::dbbeRpPropertiesButtonClick(int relay)
{
    const QString n = QString::number(relay);
    CreateForm(frmRpEditorDlg, MainWindow());
    // The relay editor starts from the row's mode and program; the result is stored only while
    // editing and only when it differs.
    const QString program = frmRpEditorDlg->GetRpValue(this, RowValue("RP" + n + ".DISPLAY"), RowValue("RP" + n));
    if (m_Table.Editing() && program != RowValue("RP" + n))
        m_Table.FieldByName("RP" + n).SetAsString(program);
}

void TfrmEventDlgBase::actCidListExecute()
{
    CreateForm(frmCidListDlg, MainWindow());
    const QString type = RowValue("CTYPE");
    // CTYPE "1" limits the picker to new-event codes and "3" to recovery codes; any other type
    // shows the whole list.
    frmCidListDlg->SetCidListFilter(type == "1" ? clfNewEvent : type == "3" ? clfRecovery : clfNone);
    if (frmCidListDlg->ShowModal(this) == mrOk && m_Table.Editing())
    {
        // The code picked takes the place of a code refused before (also when it is the stored one).
        ReleaseEdit(dbmeCode);
        m_Table.FieldByName("CCODE").SetAsString(frmCidListDlg->SelectedCidCode());
        dbmeCode->setText(RowValue("CCODE"));
        // After a pick, focus skips to the partition; after a cancel, it returns to the code.
        FocusIfPossible(dbmePartition);
    }
    else
        FocusIfPossible(dbmeCode);
}

// ---- OK

void TfrmEventDlgBase::CommitEditors()
{
    // Storing one entry shows the row again in every editor: the typed texts are taken first.
    QList<std::pair<QLineEdit*, QString>> typed;
    // Storing one entry shows the row again in every editor, so all typed texts are collected
    // before any is stored.
    for (QWidget* editor : m_Binder->BoundEditors())
        if (auto* edit = qobject_cast<QLineEdit*>(editor); edit && edit->isModified())
            typed.append({edit, edit->text()});
    for (const auto& [edit, text] : typed)
    {
        // The collected text is put back when an earlier commit replaced it, then stored.
        if (edit->text() != text)
            edit->setText(text);
        m_Binder->Commit(edit);
    }
}

void TfrmEventDlgBase::actOKExecute()
{
    // Typed but unstored texts reach the row first, so the checks below see them.
    CommitEditors();
    const QString name = RowValue("NAME");
    if (name.isEmpty())
    {
        Messages::Show(this, mtWarning, LangText("NameIsRequired"));
        FocusIfPossible(dbmeName);
        return;
    }
    // A clone whose name is unchanged is refused like a duplicate, even before the name list is
    // asked.
    if (name == m_ClonedName || !m_Events.Names().IsUnique(name, m_Table.RecNo()))
    {
        Messages::Show(this, mtWarning, LangText("NameIsNotUnique"));
        FocusIfPossible(dbmeName);
        return;
    }
    if (RowValue("CCODE").isEmpty() || RowValue("CZONE").isEmpty() || RowValue("CPART").isEmpty())
    {
        Messages::Show(this, mtWarning, LangText("CidRequired"));
        // Focus goes to the first empty, visible and enabled field, in the order code, partition,
        // zone.
        for (QLineEdit* edit : {dbmeCode, dbmePartition, dbmeZone})
            if (edit->text().isEmpty() && edit->isVisible() && edit->isEnabled())
            {
                edit->setFocus();
                break;
            }
        return;
    }
    if (!IsUniqueEvent())
    {
        Messages::Show(this, mtWarning, LangText(m_Traits.NotUniqueMessage));
        return;
    }
    // The derived class's own checks run last; it shows its own message when it refuses.
    if (!CheckOwn())
        return;
    // Cleared before posting, so the following done keeps the posted row instead of cancelling it.
    m_CancelOnClose = false;
    // Appended and cloned rows are posted as new, all others as modified.
    m_Events.PostEvent(m_EditState == esAppend || m_EditState == esClone ? ssNew : ssModified);
    OnPosted();
    done(mrOk);
}
