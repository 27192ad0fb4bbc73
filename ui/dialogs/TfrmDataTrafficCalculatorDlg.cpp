/*
 * Estimates the module's monthly data use in megabytes and shows it per item and in total.
 * DoBeforeShow reads the four channels' address, protocol and heartbeat from the module properties
 * into m_Input, shows or hides each channel group and the cloud group, and zeroes the three count
 * spin boxes. The member CalculateTraffic copies the spin box values into m_Input, passes it to
 * the static CalculateTraffic, which does all the arithmetic, and writes the eight counts and
 * their sum into the read-only fields. Every spin box change runs the member CalculateTraffic
 * again; nothing is written back to the module.
 */
#include "ui/dialogs/TfrmDataTrafficCalculatorDlg.h"

#include "data/TdmMain.h"
#include "platform/TLanguageManager.h"
#include "ui/frame/TMainCaptions.h"

#include <QFormLayout>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QSpinBox>
#include <QVBoxLayout>

#include <cmath>

TfrmDataTrafficCalculatorDlg* frmDataTrafficCalculatorDlg = nullptr;

namespace
{
// 1048576 bytes; every count is divided by this, or by 1024 twice, to give megabytes.
constexpr long double Megabyte = 1024.0L * 1024.0L;
constexpr long double SignalBytes = 567;
constexpr long double CloudSignalBytes = 747;
constexpr long double MessageBytes = 1051;
constexpr long double CloudBytes = 12349470;
// Upper bound of each count spin box; at 9999 e-mails that line is 9999 * 1051 = 10508949 bytes,
// about 10.02 MB.
constexpr int MaximumCount = 9999;

// Builds keys and object names such as Numbered("IPC", 2, ":CFG.IP") -> "IPC2:CFG.IP".
QString Numbered(const char* prefix, int n, const char* suffix)
{
    return QString::fromLatin1(prefix) + QString::number(n) + QString::fromLatin1(suffix);
}

// The channels page's caption of channel N's heartbeat.
const char* const HeartbeatCaptions[] = {"lidbceIpcLfq1.Caption", "lidbceIpcLfq2.Caption", "lidbceIpcLfq3.Caption",
                                         "lidbceIpcLfq4.Caption"};
} // namespace

void TfrmDataTrafficCalculatorDlg::RegisterTexts()
{
    // The calculator, the channels and their heartbeat are named as the window names them.
    MainCaptions::RegisterTexts();
    TLanguageManager::Instance().RegisterConstants({
        {"TrafficServers", "Beállított távfelügyeleti szerverek"},
        {"TrafficUnit", "Mértékegység"},
        {"TrafficExpected", "Várható adatforgalom"},
        {"TrafficSignalsGroup", "Várható havi átjelzések száma"},
        {"TrafficSignals", "Távfelügyeleti átjelzések"},
        {"TrafficEmails", "E-mail üzenetek küldése"},
        {"TrafficPushes", "Push üzenetek küldése"},
        {"TrafficSummary", "Várható összes adatforgalom"},
        {"TrafficNote", "Az itt megjelenített értékek csak tájékoztató jellegűek."},
        {"TrafficMonthlyUnit", "MB/hó"},
        {"UnitPieces", "db"},
    });
}

TfrmDataTrafficCalculatorDlg::TfrmDataTrafficCalculatorDlg(TMainWindowModes* mainWindow, TdmMain& dm, QWidget* parent)
    : TfrmBaseDlg(mainWindow, parent), m_Dm(dm)
{
    RegisterTexts();
    setObjectName("frmDataTrafficCalculatorDlg");
    resize(560, 620);

    // Result field index = slot in m_Results and the "ceDataCount" suffix minus one: 0-3 channels,
    // 4-6 signals, e-mails and pushes, 7 the cloud connection.
    auto newResult = [this](QWidget* parent, int index) {
        auto* edit = new QLineEdit(parent);
        edit->setObjectName(Numbered("ceDataCount", index + 1, ""));
        edit->setReadOnly(true);
        edit->setAlignment(Qt::AlignRight);
        m_Results.at(static_cast<size_t>(index)) = edit;
        return edit;
    };
    // Each count box allows 0..9999 and recalculates everything on every value change.
    auto newCounter = [this](QWidget* parent, const char* name) {
        auto* box = new QSpinBox(parent);
        box->setObjectName(name);
        box->setRange(0, MaximumCount);
        connect(box, &QSpinBox::valueChanged, this, [this] { CalculateTraffic(); });
        return box;
    };

    auto* layout = new QVBoxLayout(lgDialogData);
    lgIPs = new QGroupBox(lgDialogData);
    lgIPs->setObjectName("lgIPs");
    auto* ips = new QVBoxLayout(lgIPs);
    // One group per channel: the heartbeat period as the module reports it for display, then that
    // channel's monthly result.
    for (int n = 0; n < 4; ++n)
    {
        auto* group = new QGroupBox(lgIPs);
        group->setObjectName(Numbered("lgM", n + 1, ""));
        auto* form = new QFormLayout(group);
        auto* heartbeat = new QLineEdit(group);
        heartbeat->setObjectName(Numbered("ceLfq", n + 1, ""));
        heartbeat->setReadOnly(true);
        m_Heartbeats.at(static_cast<size_t>(n)) = heartbeat;
        // The period in seconds, its unit beside it.
        auto* unit = new QLabel(group);
        unit->setObjectName(Numbered("lblLfq", n + 1, "Unit"));
        AddCaption(FormName(), {unit, "mp", TCaptionRole::Text, "UnitSeconds"});
        auto* row = new QHBoxLayout;
        row->addWidget(heartbeat, 1);
        row->addWidget(unit);
        form->addRow(AddFieldLabel(NewBuddyLabel(heartbeat)), row);
        QLineEdit* result = newResult(group, n);
        form->addRow(AddFieldLabel(NewBuddyLabel(result)), result);
        m_Channels.at(static_cast<size_t>(n)) = group;
        ips->addWidget(group);
    }
    layout->addWidget(lgIPs);

    lgSignals = new QGroupBox(lgDialogData);
    lgSignals->setObjectName("lgSignals");
    auto* signalForm = new QFormLayout(lgSignals);
    ceSignals = newCounter(lgSignals, "ceSignals");
    ceEmails = newCounter(lgSignals, "ceEmails");
    cePushes = newCounter(lgSignals, "cePushes");
    for (int n = 0; n < 3; ++n)
    {
        // Pairs each counter with result fields 4, 5 and 6 in the order signals, e-mails, pushes,
        // matching Counts[4..6].
        QSpinBox* counter = n == 0 ? ceSignals : n == 1 ? ceEmails : cePushes;
        signalForm->addRow(AddFieldLabel(NewBuddyLabel(counter)), counter);
        QLineEdit* result = newResult(lgSignals, 4 + n);
        signalForm->addRow(AddFieldLabel(NewBuddyLabel(result)), result);
    }
    layout->addWidget(lgSignals);

    lgVornapi = new QGroupBox(lgDialogData);
    lgVornapi->setObjectName("lgVornapi");
    auto* cloudForm = new QFormLayout(lgVornapi);
    QLineEdit* cloudResult = newResult(lgVornapi, 7);
    cloudForm->addRow(AddFieldLabel(NewBuddyLabel(cloudResult)), cloudResult);
    layout->addWidget(lgVornapi);

    auto* summaryForm = new QFormLayout;
    ceDataCountSummary = new QLineEdit(lgDialogData);
    ceDataCountSummary->setObjectName("ceDataCountSummary");
    ceDataCountSummary->setReadOnly(true);
    ceDataCountSummary->setAlignment(Qt::AlignRight);
    summaryForm->addRow(AddFieldLabel(NewBuddyLabel(ceDataCountSummary)), ceDataCountSummary);
    layout->addLayout(summaryForm);
    lblTrafficNote = new QLabel(lgDialogData);
    lblTrafficNote->setObjectName("lblTrafficNote");
    // On one line: the dialog is as tall as its content at any width.
    lblTrafficNote->setWordWrap(false);
    layout->addWidget(lblTrafficNote);

    AddCaptions({
        {this, nullptr, TCaptionRole::Text, "actDataTrafficCalculator.Caption"},
        {lgIPs, nullptr, TCaptionRole::Text, "TrafficServers"},
        {lgSignals, nullptr, TCaptionRole::Text, "TrafficSignalsGroup"},
        {ceSignals, nullptr, TCaptionRole::Text, "TrafficSignals"},
        {ceEmails, nullptr, TCaptionRole::Text, "TrafficEmails"},
        {cePushes, nullptr, TCaptionRole::Text, "TrafficPushes"},
        {ceSignals, nullptr, TCaptionRole::Suffix, "UnitPieces"},
        {ceEmails, nullptr, TCaptionRole::Suffix, "UnitPieces"},
        {cePushes, nullptr, TCaptionRole::Suffix, "UnitPieces"},
        {ceDataCountSummary, nullptr, TCaptionRole::Text, "TrafficSummary"},
        {lblTrafficNote, nullptr, TCaptionRole::Text, "TrafficNote"},
        // The cloud service by its name; the channels are named when shown.
        {lgVornapi, "VORNAPI"},
    });
    // Each heartbeat field takes the caption of its own channel's heartbeat, by index 0..3.
    for (size_t n = 0; n < m_Heartbeats.size(); ++n)
        AddCaption(FormName(), {m_Heartbeats[n], nullptr, TCaptionRole::Text, HeartbeatCaptions[n]});
    for (QLineEdit* result : m_Results)
        AddCaption(FormName(), {result, nullptr, TCaptionRole::Text, "TrafficExpected"});
    LocalizeCaptions();
    FormCreate();
}

TfrmDataTrafficCalculatorDlg::~TfrmDataTrafficCalculatorDlg() = default;

// Compares the whole protocol string, case included; an empty or unknown protocol gives 0, which
// makes CalculateTraffic skip the channel.
int TfrmDataTrafficCalculatorDlg::HeartbeatBytes(const QString& protocol)
{
    if (protocol == QLatin1String("YUX"))
        return 218;
    if (protocol == QLatin1String("SIA IP"))
        return 513;
    if (protocol == QLatin1String("VORNMON"))
        return 574;
    return 0;
}

TTrafficResult TfrmDataTrafficCalculatorDlg::CalculateTraffic(const TTrafficInput& input)
{
    TTrafficResult result;
    for (size_t n = 0; n < input.Channels.size(); ++n)
    {
        const TTrafficInput::TChannel& channel = input.Channels[n];
        const int bytesPerHeartbeat = HeartbeatBytes(channel.Protocol);
        // A heartbeat period of 0 sends no heartbeat the calculator can count.
        if (!channel.Shown || bytesPerHeartbeat == 0 || !(channel.Heartbeat > 0))
            continue;
        // The heartbeats a day (86400 / period in ms * 1000) times 31 times the bytes of one
        // heartbeat, with the fraction dropped. For example, YUX every 60000 ms: 1.44 * 1000 =
        // 1440, * 31 = 44640, * 218 = 9731520 bytes.
        const long double bytes = std::trunc(86400.0L / channel.Heartbeat * 1000.0L * 31.0L * bytesPerHeartbeat);
        // Only the byte count is truncated; the megabytes keep their fraction: 9731520 / 1048576 =
        // 9.2807, shown as 9.28.
        result.Counts[n] = bytes / 1024.0L / 1024.0L;
    }
    // In cloud mode each signal costs the cloud constant instead of the plain one; for example,
    // 100 signals without the cloud give 56700 bytes, 0.05 MB.
    result.Counts[4] = input.Signals * (input.Vornapi ? CloudSignalBytes : SignalBytes) / 1024.0L / 1024.0L;
    result.Counts[5] = input.Emails * MessageBytes / 1024.0L / 1024.0L;
    result.Counts[6] = input.Pushes * MessageBytes / 1024.0L / 1024.0L;
    // The cloud connection adds a fixed amount, and only when the module reports to the cloud.
    result.Counts[7] = input.Vornapi ? CloudBytes / Megabyte : 0.0L;
    // The sum covers all eight slots; skipped channels and the cloud slot outside cloud mode add
    // 0.
    for (const long double count : result.Counts)
        result.Summary += count;
    return result;
}

QString TfrmDataTrafficCalculatorDlg::FormatMegabytes(long double value) const
{
    // Two decimals in the program's number format, then the unit; for example, 9.2807 becomes
    // "9.28 MB/hó", with the decimal sign the format gives.
    return m_Dm.FormatSettings().toString(static_cast<double>(value), 'f', 2) + ' ' + LangText("TrafficMonthlyUnit");
}

QString TfrmDataTrafficCalculatorDlg::Property(const QString& name) const
{
    TMemData& properties = m_Dm.mdModuleProperties;
    // An inactive or empty property table, or a missing property, gives an empty string, which
    // hides the channel and leaves cloud mode off.
    if (!properties.Active() || properties.IsEmpty())
        return QString();
    const TMemField* field = properties.FindField(name);
    return field ? field->AsString() : QString();
}

void TfrmDataTrafficCalculatorDlg::DoBeforeShow()
{
    TfrmBaseDlg::DoBeforeShow();
    for (QSpinBox* box : {ceSignals, ceEmails, cePushes})
    {
        // The boxes are zeroed without their signal, so no recalculation runs on half-read input;
        // one CalculateTraffic follows once all channels are read.
        const QSignalBlocker block(box);
        box->setValue(0);
    }
    m_Input.Signals = m_Input.Emails = m_Input.Pushes = 0;
    bool anyChannel = false;
    for (int n = 0; n < 4; ++n)
    {
        TTrafficInput::TChannel& channel = m_Input.Channels.at(static_cast<size_t>(n));
        // A channel counts and is shown only when its server address is set.
        channel.Shown = !Property(Numbered("IPC", n + 1, ":CFG.IP")).isEmpty();
        channel.Protocol = Property(Numbered("IPC", n + 1, ":CFG.PROTO"));
        // The raw period in milliseconds; text that is not a number gives 0, and the channel then
        // counts 0 MB.
        channel.Heartbeat = Property(Numbered("IPC", n + 1, ":CFG.LFQ")).toLongLong();
        QLineEdit* heartbeat = m_Heartbeats.at(static_cast<size_t>(n));
        heartbeat->setText(Property(Numbered("IPC", n + 1, ":CFG.LFQ.DISPLAY")));
        heartbeat->setMinimumWidth(TextWidth(heartbeat));
        // As the channels page names the channel, with the channel's own name when it has one.
        const QString name = Property(Numbered("IPC", n + 1, ":CFG.NAME"));
        const QString channelCaption = MainCaptions::Caption(Numbered("lgM", n + 1, ""));
        // The group title is the channels page's caption, followed by ": " and the channel's name
        // when the module has one.
        m_Channels.at(static_cast<size_t>(n))->setTitle(name.isEmpty() ? channelCaption : channelCaption + ": " + name);
        m_Channels.at(static_cast<size_t>(n))->setVisible(channel.Shown);
        anyChannel = anyChannel || channel.Shown;
    }
    // Cloud mode only when SYS:CONF.SMODE is exactly "NET".
    m_Input.Vornapi = Property("SYS:CONF.SMODE") == QLatin1String("NET");
    lgVornapi->setVisible(m_Input.Vornapi);
    // The server group disappears when no channel has an address.
    lgIPs->setVisible(anyChannel);
    CalculateTraffic();
    AlignFieldColumn();
    // As tall as what it shows, at any width: no empty band below the note, nor in a group when the
    // dialog is made taller; its width may grow.
    setMaximumHeight(QWIDGETSIZE_MAX);
    FitToContents();
    setMaximumHeight(height());
}

void TfrmDataTrafficCalculatorDlg::DoAfterShow()
{
    btnClose->setFocus();
}

void TfrmDataTrafficCalculatorDlg::CalculateTraffic()
{
    // The spin boxes are the only source of the three counts; m_Input's channel part stays as
    // DoBeforeShow read it.
    m_Input.Signals = ceSignals->value();
    m_Input.Emails = ceEmails->value();
    m_Input.Pushes = cePushes->value();
    m_Result = CalculateTraffic(m_Input);
    for (size_t n = 0; n < m_Results.size(); ++n)
        m_Results[n]->setText(FormatMegabytes(m_Result.Counts[n]));
    ceDataCountSummary->setText(FormatMegabytes(m_Result.Summary));
    // A value is never cut: the dialog narrows only as far as its values allow.
    for (QLineEdit* result : m_Results)
        result->setMinimumWidth(TextWidth(result));
    ceDataCountSummary->setMinimumWidth(TextWidth(ceDataCountSummary));
}
