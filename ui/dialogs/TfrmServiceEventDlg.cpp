/*
 * Builds the service-event dialog on the shared event-dialog base: a trigger list of error types,
 * an incoming-call group, and three groups of module parameters bound to the main data module's
 * property row. The event row's ETYPE decides which groups are shown and which editors are
 * enabled, and a type pick reruns that layout. Before showing, the dialog records the parameter
 * values. OnPosted posts the property row if it is in edit. OnCancelled writes the recorded fields
 * back only when one of them has changed.
 */
#include "ui/dialogs/TfrmServiceEventDlg.h"

#include "data/TdmMain.h"
#include "data/TdmServiceEvents.h"
#include "ui/widgets/TCheckListCombo.h"
#include "ui/widgets/TFieldBinding.h"

#include <QFont>
#include <QGridLayout>
#include <QGroupBox>
#include <QLabel>
#include <QLineEdit>
#include <QRegularExpressionValidator>

#include <stdexcept>

// The destructor clears this only while it still points at the dialog being destroyed, so a newer
// instance stays registered.
TfrmServiceEventDlg* frmServiceEventDlg = nullptr;

namespace
{
// Throws std::logic_error rather than dereferencing a null module pointer. The constructor calls
// it for both the base and m_ServiceEvents, so a missing module stops construction.
TdmServiceEvents& ServiceEvents()
{
    if (!dmServiceEvents)
        throw std::logic_error("the service-event data module does not exist");
    return *dmServiceEvents;
}

// Handed to the base dialog; ETYPE is also the event-row field that the layout code reads.
const TEventDlgTraits ServiceEventTraits{"frmServiceEventDlg", "Szerviz esemény", "ETYPE", "ServiceEventIsNotUnique"};

// The voltage editors take decimals but no sign and no exponent.
void FilterVoltageKey(QChar& key)
{
    // A rejected key is turned into a null QChar; digits and other characters pass unchanged.
    if (key == '-' || key == 'e' || key == 'E')
        key = QChar();
}
} // namespace

TfrmServiceEventDlg::TfrmServiceEventDlg(TMainWindowModes* mainWindow, QWidget* parent)
    : TfrmEventDlgBase(ServiceEventTraits, ServiceEvents(), mainWindow, parent), m_ServiceEvents(ServiceEvents())
{
}

TfrmServiceEventDlg::~TfrmServiceEventDlg()
{
    // Clears the global pointer only if it still refers to this dialog, so a newer instance stays
    // registered.
    if (frmServiceEventDlg == this)
        frmServiceEventDlg = nullptr;
}

void TfrmServiceEventDlg::CreateTrigger(QGridLayout* grid, int row)
{
    QWidget* parent = grid->parentWidget();
    // The trigger is bound to the event row's ETYPE. It lists the error types by CODE and shows
    // their CAPTION.
    dblcEventType = NewLookup(parent, "dblcEventType", "ETYPE", &m_ServiceEvents.mdErrorTypes, "CODE", "CAPTION");
    dblcEventType->setMaxVisibleItems(12);
    grid->addWidget(NewBuddyLabel(dblcEventType), row, 0);
    AddCaptions({{dblcEventType, "Hiba típus"}});
    grid->addWidget(dblcEventType, row, 1);
    // Connected after the binding: the data module has set the type's codes when this runs.
    connect(dblcEventType, &TLookupCombo::KeyPicked, this, [this] {
        // Picks during initial loading are ignored, so showing a stored type neither clears its
        // incoming-call numbers nor refits the dialog.
        if (!m_InitPhase)
            dblcEventTypePropertiesChange();
    });
}

TMemData& TfrmServiceEventDlg::QualifierList()
{
    // The base dialog shows the event types list as the qualifier. UpdateEventTypeLayout enables
    // it only for the types it names.
    return m_ServiceEvents.mdEventTypes;
}

QLineEdit* TfrmServiceEventDlg::NewParameter(QWidget* parent, const QString& name, const QString& field, double minimum,
                                             double maximum, int decimals, TKeyFilter filter)
{
    auto* edit = new QLineEdit(parent);
    edit->setObjectName(name);
    // Five characters hold the largest values allowed, e.g. "2047" or "30.0".
    edit->setMaxLength(5);
    m_Binder->Bind(edit, dmMain->mdModuleProperties, field);
    TEditorSettings settings;
    settings.Minimum = minimum;
    settings.Maximum = maximum;
    // The range check runs ValidateCurrencyRange against the settings' bounds, except once
    // m_Destroying is set.
    SetEditValidator(
        edit,
        [this](TEditValidation& validation) {
            if (!m_Destroying)
                ValidateCurrencyRange(validation);
        },
        settings);
    SetNumberInput(edit, NumberKindOf(settings, decimals));
    if (filter)
        SetKeyFilter(edit, filter);
    // Recording the field makes BeforeShowOwn snapshot it and OnCancelled restore it.
    m_ParameterFields.append(field);
    return edit;
}

void TfrmServiceEventDlg::CreateOwnGroups(QLayout* data)
{
    // The warning sits at the bottom of the messages group in bold. No shown code hides it,
    // whatever the type.
    auto* warning = new QLabel(lgMessages);
    warning->setObjectName("lbMessageLengthWarning");
    warning->setWordWrap(true);
    QFont bold = warning->font();
    bold.setBold(true);
    warning->setFont(bold);
    lgMessages->layout()->addWidget(warning);

    // The group is shown only for MTC on models other than Wi-Fi. Its check-list holds the calling
    // numbers stored in EVQ.
    lgIncomingCal = new QGroupBox(lgDialogData);
    lgIncomingCal->setObjectName("lgIncomingCal");
    auto* incoming = new QGridLayout(lgIncomingCal);
    TLookupCombo* ecm = NewLookup(lgIncomingCal, "dblcEcm", "ECM", &m_ServiceEvents.mdEcmTypes, "ID", "CAPTION");
    ccbbIncomingCall = NewCheckList(lgIncomingCal, "ccbbIncomingCall");
    incoming->addWidget(NewBuddyLabel(ecm), 0, 0);
    incoming->addWidget(ecm, 0, 1);
    incoming->addWidget(NewBuddyLabel(ccbbIncomingCall), 1, 0);
    AddCaptions({
        {warning, "A szöveg hosszától függően, akár több SMS-ben is történhet az üzenet "
                  "kiküldése, ami többletköltséget okozhat!"},
        {lgIncomingCal, "Bejövő hívás"},
        {ecm, "Művelet", TCaptionRole::Text, "EventDlg.dblcEcm.Caption"},
        {ccbbIncomingCall, "Hívószámok"},
    });
    incoming->addWidget(ccbbIncomingCall, 1, 1);
    data->addWidget(lgIncomingCal);
    connect(ccbbIncomingCall, &TCheckListCombo::Changed, this, [this] {
        // Changes during initial loading are skipped, so EVQ is not rewritten while the list is
        // being filled.
        if (!m_InitPhase)
            ccbbIncomingCallPropertiesChange();
    });

    // The module parameters some types carry.
    const auto group = [this, data](const char* name, const char* caption) {
        // Each group starts hidden; UpdateEventTypeLayout shows the one the type needs.
        auto* box = new QGroupBox(lgDialogData);
        box->setObjectName(name);
        AddCaptions({{box, caption}});
        box->setVisible(false);
        new QGridLayout(box);
        data->addWidget(box);
        return box;
    };
    // A parameter: its caption, the editor and its unit (a sign that reads the same in every language).
    const auto add = [this](QGroupBox* box, const char* caption, QWidget* editor, const char* unit) {
        auto* grid = static_cast<QGridLayout*>(box->layout());
        // Taking the grid's current row count places each parameter below the one added before it.
        const int row = grid->rowCount();
        grid->addWidget(NewBuddyLabel(editor), row, 0);
        grid->addWidget(editor, row, 1);
        grid->addWidget(new QLabel(QString::fromLatin1(unit), box), row, 2);
        AddCaptions({{editor, caption}});
    };
    const TKeyFilter number = &TfrmBase::FilterNumberKey;
    lgBatteryLow = group("lgBatteryLow", "Feszültség küszöbök");
    // The low-voltage threshold takes 9.5 to 30.0 V with one decimal; the restore level takes 10.0
    // to 30.0 V.
    add(lgBatteryLow, "Alacsony",
        NewParameter(lgBatteryLow, "dbceLowBatError", "ERR:CFG.P1L.DISPLAY", 9.5, 30.0, 1, FilterVoltageKey), "V");
    add(lgBatteryLow, "Visszaállás",
        NewParameter(lgBatteryLow, "dbceLowBatRestore", "ERR:CFG.P1H.DISPLAY", 10.0, 30.0, 1, FilterVoltageKey), "V");
    lgTestReport = group("lgTestReport", "Tesztjelentés");
    // The report interval takes 1 to 168 hours, in whole numbers.
    add(lgTestReport, "Gyakoriság", NewParameter(lgTestReport, "dbceTstrCfgTp", "TSTR:CFG.TP", 1, 168, 0, number), "h");
    auto* time = new QLineEdit(lgTestReport);
    time->setObjectName("dbteTstrCfgTs");
    // Hours and minutes; an input mask would store its bare ":" for an untouched empty time.
    time->setValidator(new QRegularExpressionValidator(QRegularExpression("(([01]?\\d|2[0-3])(:[0-5]?\\d?)?)?"), time));
    m_Binder->Bind(time, dmMain->mdModuleProperties, "TSTR:CFG.TS.DISPLAY");
    m_ParameterFields.append("TSTR:CFG.TS.DISPLAY");
    add(lgTestReport, "Időpont", time, "");
    lgDataTraffic = group("lgDataTraffic", "Adatforgalom");
    // Both limit editors are kept so UpdateEventTypeLayout can enable only the one for MNLA1 or
    // MNLA2.
    dbceMlcCfgLima1 = NewParameter(lgDataTraffic, "dbceMlcCfgLima1", "MLC:CFG.LIMA1.DISPLAY", 0, 2047, 0, number);
    dbceMlcCfgLima2 = NewParameter(lgDataTraffic, "dbceMlcCfgLima2", "MLC:CFG.LIMA2.DISPLAY", 0, 2047, 0, number);
    add(lgDataTraffic, "1. figyelmeztetés", dbceMlcCfgLima1, "MB");
    add(lgDataTraffic, "2. figyelmeztetés", dbceMlcCfgLima2, "MB");
    // The settlement day takes 1 to 28, so every month has that day.
    add(lgDataTraffic, "Fordulónap", NewParameter(lgDataTraffic, "dbceMlcCfgMda", "MLC:CFG.MDA", 1, 28, 0, number), "");
    add(lgDataTraffic, "Kerekítés",
        NewParameter(lgDataTraffic, "dbceMlcCfgTrua1", "MLC:CFG.TRUA.DISPLAY", 0, 1024, 0, number), "KB");
}

void TfrmServiceEventDlg::UpdateEventTypeLayout()
{
    // Every choice comes from the row's ETYPE. For example, PWR shows the voltage group and
    // enables the qualifier, while TST shows only the test-report group and disables the
    // qualifier.
    const QString type = RowValue("ETYPE");
    static const QStringList ownQualifier{"GSM", "NW", "PWR", "MRS1", "MRS2", "MRS3", "MRS4"};
    dblcType->setEnabled(ownQualifier.contains(type));
    lgBatteryLow->setVisible(type == "PWR");
    lgTestReport->setVisible(type == "TST");
    // MNLA1 and MNLA2 share one group, but each may change only its own limit.
    lgDataTraffic->setVisible(type == "MNLA1" || type == "MNLA2");
    dbceMlcCfgLima1->setEnabled(type == "MNLA1");
    dbceMlcCfgLima2->setEnabled(type == "MNLA2");
    lgIncomingCal->setVisible(type == "MTC" && !dmMain->Setting("IS_WIFI_VERSION").AsBoolean());
}

void TfrmServiceEventDlg::dblcEventTypePropertiesChange()
{
    // The init flag is raised around the clear, so the check-list's Changed handler does not write
    // EVQ. It is then restored to its earlier value in case this runs during loading.
    const bool initPhase = m_InitPhase;
    m_InitPhase = true;
    // Any type other than MTC gets an empty number list.
    if (RowValue("ETYPE") != "MTC")
        ccbbIncomingCall->SetValue(";");
    m_InitPhase = initPhase;
    UpdateEventTypeLayout();
    // The groups of the type chosen take their room.
    FitToContents();
}

void TfrmServiceEventDlg::ccbbIncomingCallPropertiesChange()
{
    // The row is written only while it is in edit.
    if (!m_Table.Editing())
        return;
    QString numbers;
    // Indices are joined with a trailing comma: checks at 0 and 2 give "0,2,", and nothing checked
    // stores an empty string.
    for (const int index : ccbbIncomingCall->CheckedIndices())
        numbers += QString::number(index) + ",";
    m_Table.FieldByName("EVQ").SetAsString(numbers);
}

void TfrmServiceEventDlg::FillOwnValidationArray()
{
    // Each error type code gets two entries, for event types "1" and "3", each starting with
    // InnerId -1.
    TMemData& types = m_ServiceEvents.mdErrorTypes;
    for (int row = 0; types.Active() && row < types.RecordCount(); ++row)
        for (const char* type : {"1", "3"})
            m_ValidationArray.append({-1, types.ViewText(row, types.FieldByName("CODE").Index()), type, {}});
    const int etype = m_Table.FieldByName("ETYPE").Index();
    const int ctype = m_Table.FieldByName("CTYPE").Index();
    // A table row whose ETYPE and CTYPE match an entry sets that entry's InnerId to the 1-based
    // row number. If several rows match, the last one wins.
    for (int row = 0; row < m_Table.RecordCount(); ++row)
        for (TValidationRecord& entry : m_ValidationArray)
            if (entry.OutherId == m_Table.ViewText(row, etype) && entry.EventType == m_Table.ViewText(row, ctype))
                entry.InnerId = row + 1;
}

void TfrmServiceEventDlg::BeforeShowOwn()
{
    UpdateEventTypeLayout();
    // The name can be changed only for an appended or cloned event.
    dbmeName->setEnabled(m_EditState == esAppend || m_EditState == esClone);

    const bool initPhase = m_InitPhase;
    m_InitPhase = true;
    // The number list is rebuilt on each showing and then set from EVQ under the init flag, so the
    // Changed handler does not write EVQ back.
    ccbbIncomingCall->ClearItems();
    AddPhoneItems(ccbbIncomingCall);
    ccbbIncomingCall->SetValue(";" + RowValue("EVQ"));
    m_InitPhase = initPhase;

    // The parameters as they are now, for a cancel to put back.
    TMemData& properties = dmMain->mdModuleProperties;
    m_ParametersAtOpen.clear();
    // Whether the row was already in edit decides whether a cancel posts the restored values or
    // leaves the row in edit.
    m_ParametersWereEditing = properties.Active() && properties.Editing();
    // With an inactive or empty row nothing is recorded, so OnCancelled has nothing to put back.
    if (properties.Active() && !properties.IsEmpty())
        for (const QString& field : m_ParameterFields)
            m_ParametersAtOpen.insert(field, properties.FieldByName(field).Value());
}

QWidget* TfrmServiceEventDlg::FirstFocus() const
{
    // On a modify the name is disabled, so focus starts at the zone editor.
    return m_EditState == esModify ? dbmeZone : dbmeName;
}

void TfrmServiceEventDlg::OnPosted()
{
    TMemData& properties = dmMain->mdModuleProperties;
    // Edits made through the bound parameter editors are posted only if the row is in edit.
    if (properties.Active() && properties.Editing())
        properties.Post();
}

void TfrmServiceEventDlg::OnCancelled()
{
    TMemData& properties = dmMain->mdModuleProperties;
    if (!properties.Active() || properties.IsEmpty() || m_ParametersAtOpen.isEmpty())
        return;
    bool changed = false;
    for (auto it = m_ParametersAtOpen.constBegin(); it != m_ParametersAtOpen.constEnd(); ++it)
        changed = changed || properties.FieldByName(it.key()).Value() != it.value();
    if (!changed)
        return;
    // Only this dialog's parameters go back; other edits of the row stay.
    if (!properties.Editing())
        properties.Edit();
    for (auto it = m_ParametersAtOpen.constBegin(); it != m_ParametersAtOpen.constEnd(); ++it)
        properties.FieldByName(it.key()).SetValue(it.value());
    // If the row was in edit when the dialog opened, it is left in edit.
    if (!m_ParametersWereEditing)
        properties.Post();
}
