/*
 * Keeps the paired fields of the property row consistent: a stored parameter has a shown twin
 * (".DISPLAY", ".HEX" or a unit pair), and the OnChange handlers attached in the constructor
 * convert whichever half changes into the other. Guard flags make the write into the twin return
 * at once instead of calling back; some flags serve several kinds of pair, so one kind's handler
 * does nothing while another holds that flag. Other handlers derive dependent parameters (channel
 * protocol, service mode, time zone, server address) or relabel recipients. New rows get defaults
 * inside TInitPhase, which the quantity handlers skip.
 */
#include "data/properties/TPropertyRules.h"

#include "data/TGuard.h"
#include "data/TdmMainLinks.h"
#include "data/lists/TLookupLists.h"
#include "data/properties/PropertyNames.h"
#include "data/properties/TPropertyTable.h"
#include "data/properties/TRecipientLabels.h"
#include "data/settings/TMainSettings.h"

#include "Common/DefaultServer.h"
#include "Common/TBase64Encoder.h"
#include "Common/TEncryptionAES.h"
#include "Common/TLogger.h"
#include "platform/TCodePage.h"
#include "platform/TDBHelper.h"
#include "platform/TLanguageManager.h"

#include <QRegularExpression>
#include <optional>

#include <algorithm>
#include <cmath>
#include <limits>

namespace
{
// Suffix of the shown twin of a stored parameter, matched without regard to case.
const QString DisplaySuffix = QStringLiteral(".DISPLAY");
const QString HexSuffix = QStringLiteral(".HEX");

bool IsDisplay(const TMemField& field)
{
    return field.FieldName().endsWith(DisplaySuffix, Qt::CaseInsensitive);
}

// Precondition: name ends with DisplaySuffix; its last eight characters are cut in any case.
QString WithoutDisplay(const QString& name)
{
    return name.left(name.size() - DisplaySuffix.size());
}

// The text the locale puts between hours and minutes.
QString TimeSeparator(const QLocale& locale)
{
    // Finds the first hour letter, skips the run of them and returns the text before the next 'm':
    // "HH:mm" gives ":", "h.mm ap" gives ".". With no hour letter, no 'm' after it or nothing
    // between them, ":" is returned.
    const QString format = locale.timeFormat(QLocale::ShortFormat);
    const qsizetype hour = format.indexOf(QRegularExpression("[hH]"));
    if (hour >= 0)
    {
        qsizetype end = hour;
        while (end < format.size() && (format[end] == 'h' || format[end] == 'H'))
            ++end;
        qsizetype next = end;
        while (next < format.size() && format[next] != 'm')
            ++next;
        if (next > end && next < format.size())
            return format.mid(end, next - end);
    }
    return QStringLiteral(":");
}

// A unit pair: the stored field counts units of Factor; the shown field's whole units.
struct TUnitPair
{
    // Name of the stored parameter; the shown twin is this name plus ".DISPLAY".
    const char* stored;
    // Stored units per shown unit: IPC1:CFG.LFQ 60000 with factor 1000 is shown as 60.
    qint64 factor;
    bool fraction; // the shown value keeps the fraction (thousandths shown as a decimal)
};

// Both the stored name and its display twin of each entry get OnUnitChange attached; FindUnitPair
// looks names up here.
const TUnitPair UnitPairs[] = {
    {"IPC1:CFG.LFQ", 1000, false}, {"IPC2:CFG.LFQ", 1000, false},     {"IPC3:CFG.LFQ", 1000, false},
    {"IPC4:CFG.LFQ", 1000, false}, {"MLC:CFG.LIMA1", 1048576, false}, {"MLC:CFG.LIMA2", 1048576, false},
    {"MLC:CFG.TRUA", 1024, false}, {"ERR:CFG.P1L", 1000, true},       {"ERR:CFG.P1H", 1000, true},
};

const TUnitPair* FindUnitPair(const QString& name)
{
    // Either half of a pair finds the same entry, and the comparison ignores case.
    const QString stored = name.endsWith(DisplaySuffix, Qt::CaseInsensitive) ? WithoutDisplay(name) : name;
    for (const TUnitPair& pair : UnitPairs)
        if (stored.compare(QLatin1String(pair.stored), Qt::CaseInsensitive) == 0)
            return &pair;
    return nullptr;
}

// The integer nearest to value within the 32-bit range.
qint32 Clamped(double value)
{
    // NaN gives 0; values beyond the range give the nearer bound (3e9 gives 2147483647); halves
    // round away from zero, so 2.5 gives 3.
    if (std::isnan(value))
        return 0;
    return static_cast<qint32>(std::clamp(std::round(value), double(std::numeric_limits<qint32>::min()),
                                          double(std::numeric_limits<qint32>::max())));
}
} // namespace

using PropertyNames::Numbered;

// ---------------------------------------------------------------------------------------------
// Attaching

TPropertyRules::TPropertyRules(TMainSettings& settings, TPropertyTable& properties, TLookupLists& lists,
                               TRecipientLabels& recipients)
    : m_Settings(settings), m_Properties(properties), m_Lists(lists), m_Recipients(recipients)
{
    // New rows take their defaults from mdModulePropertiesNewRecord.
    m_Properties.mdModuleProperties.OnNewRecord = [this](TMemData& table) { mdModulePropertiesNewRecord(table); };
    AttachPropertyRules();
    AttachSettingRules();
}

void TPropertyRules::AttachSettingRules()
{
    TMemData& settings = m_Settings.mdSettings;
    settings.FieldByName("IMPORT").OnChange = [this](TMemField& field) {
        // Voice files are not part of an archive.
        TMemData& properties = m_Properties.mdModuleProperties;
        // Only while the property row is open and editing, since the rule writes into it.
        if (field.AsBoolean() && properties.Active() && properties.Editing())
        {
            properties.FieldByName("GVOICE:CFG.NVM").SetAsInteger(0);
            properties.FieldByName("GVOICE:CFG.NVS").SetAsInteger(0);
        }
    };
    settings.FieldByName("IS_PRO_VERSION").OnChange = [this](TMemField& field) {
        TMemData& properties = m_Properties.mdModuleProperties;
        // Leaving the pro version falls back to the "GSM" service mode, for which
        // OnServiceModeChange does nothing.
        if (!field.AsBoolean() && properties.Active() && properties.Editing())
            properties.FieldByName("SYS:CONF.SMODE").SetAsString("GSM");
    };
}

void TPropertyRules::AttachPropertyRules()
{
    TMemData& p = m_Properties.mdModuleProperties;
    // Assigns the field's OnChange, so a field keeps only the last rule attached to it.
    const auto attach = [&p](const QString& name, std::function<void(TMemField&)> rule) {
        p.FieldByName(name).OnChange = std::move(rule);
    };
    // Each of these handlers serves both halves of a pair and tells them apart by the field's
    // name.
    const auto encoded = [this](TMemField& f) { OnEncodedChange(f); };
    const auto unit = [this](TMemField& f) { OnUnitChange(f); };
    const auto zero = [this](TMemField& f) { OnZeroAsEmptyChange(f); };
    const auto hex = [this](TMemField& f) { OnHexValueChange(f); };
    const auto time = [this](TMemField& f) { OnTimeValueChange(f); };

    for (int n = 1; n <= 4; ++n)
    {
        attach(Numbered("APPID", n, ":CFG.PW"), encoded);
        attach(Numbered("APPID", n, ":CFG.PW.DISPLAY"), encoded);
        attach(Numbered("CAM", n, ":CFG.URL"), encoded);
        attach(Numbered("CAM", n, ":CFG.URL.DISPLAY"), encoded);
        attach(Numbered("APPID", n, ":CFG.NAME"), [this, n](TMemField&) { m_Recipients.LabelAppid(n); });
        attach(Numbered("EMAIL", n, ":CFG.NAME"), [this, n](TMemField&) { m_Recipients.LabelEmail(n); });
        // Relabels the recipient and, when the address is emptied, also calls ClearEmailAddress
        // with the channel number as text.
        attach(Numbered("EMAIL", n, ":CFG.ADDR"), [this, n](TMemField& f) {
            m_Recipients.LabelEmail(n);
            if (f.AsString().isEmpty())
                m_Recipients.ClearEmailAddress(QString::number(n));
        });
        for (const char* key : {":CFG.NAME", ":CFG.IP"})
            attach(Numbered("IPC", n, key), [this, n](TMemField&) { m_Recipients.LabelChannel(n); });
        attach(Numbered("IPC", n, ":CFG.PROTO"), [this](TMemField& f) { OnProtocolChange(f); });
    }
    attach("GPRS:APN1.PIN", encoded);
    attach("GPRS:APN1.PIN.DISPLAY", encoded);
    for (const TUnitPair& pair : UnitPairs)
    {
        attach(QLatin1String(pair.stored), unit);
        attach(QLatin1String(pair.stored) + DisplaySuffix, unit);
    }
    for (const char* name : {"GSM:CONF.SLM", "GSM:CONF.SLMF", "GSM:CONF.OCL"})
    {
        attach(QLatin1String(name), zero);
        attach(QLatin1String(name) + DisplaySuffix, zero);
    }
    for (const char* name : {"IPC:CFG.DID", "IPC:CFG.SID"})
    {
        attach(QLatin1String(name), hex);
        attach(QLatin1String(name) + HexSuffix, hex);
    }
    attach("TSTR:CFG.TS", time);
    attach("TSTR:CFG.TS.DISPLAY", time);
    // SMS recipients 1 to 10: a change of name or number relabels, and an empty number also calls
    // ClearSmsNumber.
    for (int n = 1; n <= 10; ++n)
        for (const char* key : {":CFG.NAME", ":CFG.PHNR"})
            attach(Numbered("SMSC", n, key), [this, n](TMemField& f) {
                m_Recipients.LabelSms(n);
                if (f.DataSet().FieldByName(Numbered("SMSC", n, ":CFG.PHNR")).AsString().isEmpty())
                    m_Recipients.ClearSmsNumber(QString::number(n));
            });
    // The label of a voice channel without a name is its phone number, so both relabel it.
    for (int n = 1; n <= 2; ++n)
        for (const char* key : {":CFG.NAME", ":CFG.PHNR"})
            attach(Numbered("GSMC", n, key), [this, n](TMemField&) { m_Recipients.LabelVoiceChannel(n); });
    attach("SYS:CONF.SMODE", [this](TMemField& f) { OnServiceModeChange(f); });
    attach("SYS:DATE.TZI", [this](TMemField& f) { OnTimeZoneChange(f); });
    // An emptied lock value becomes "0"; that write calls this rule once more, which finds the
    // text non-empty and stops.
    attach("DEV:UCFG.LOCK", [](TMemField& f) {
        if (f.AsString().isEmpty())
            f.SetAsString(QStringLiteral("0"));
    });
    // A change of the network code rebuilds the list of network selection modes.
    attach("MDM1:CFG.NC", [this](TMemField&) { m_Lists.InitNetworkSelectionModes(); });
    // Only the shown server name has a rule; ShowServerQuietly sets it without the rule doing
    // anything.
    attach("REM:IPR1.IP.DISPLAY", [this](TMemField& f) { OnServerChange(f); });
}

// For a quantity with units, the number and its shown twin share OnQuantityChange and the ".ME"
// unit field gets OnMeasurementChange; the ".RATE" field is written by these handlers but not
// watched.
void TPropertyRules::AttachQuantityRules(TMemData& table, const QString& quantity)
{
    const auto onQuantity = [this](TMemField& f) { OnQuantityChange(f); };
    table.FieldByName(quantity).OnChange = onQuantity;
    table.FieldByName(quantity + DisplaySuffix).OnChange = onQuantity;
    table.FieldByName(quantity + ".ME").OnChange = [this](TMemField& f) { OnMeasurementChange(f); };
}

// ---------------------------------------------------------------------------------------------
// New-row defaults

void TPropertyRules::mdModulePropertiesNewRecord(TMemData& table)
{
    {
        // While this phase object lives, OnQuantityChange and OnMeasurementChange return at once.
        TMainSettings::TInitPhase phase(m_Settings);
        TControlsDisabled disabled(table);
        // Generic defaults first; the values set below overwrite them.
        TDBHelper::InitFieldsOnNewRecord(table);
        const auto set = [&table](const QString& name, const QVariant& value) {
            table.FieldByName(name).SetValue(value);
        };
        for (int n = 1; n <= 4; ++n)
        {
            set(Numbered("IPC", n, ":CFG.PORT"), 3333);
            set(Numbered("IPC", n, ":CFG.PROTO"), QStringLiteral("YUX"));
            set(Numbered("IPC", n, ":CFG.LFQ"), 60000);
            set(Numbered("IPC", n, ":CFG.LFQ.DISPLAY"), 60);
            set(Numbered("IPC", n, ":CFG.NP"), QStringLiteral("TCP"));
            set(Numbered("IPC", n, ":CFG.FORCE"), 1);
            set(Numbered("IPC", n, ":CFG.TT"), QStringLiteral("U"));
            set(Numbered("CAM", n, ":CFG.TYPE"), QStringLiteral("P"));
        }
        set("SYS:CONF.SMODE", QStringLiteral("GSM"));
        set("GSMC1:CFG.TD", 50);
        set("GSMC2:CFG.TD", 50);
        set("ARM:CFG.ATIM", 5);
        set("ARM:CFG.ACNT", 1);
        set("TSTR:CFG.TP", 1);
        set("TSTR:CFG.TS", QStringLiteral("00:00"));
        set("SYS:DATE.TZI", 20);
        set("ERR:CFG.P1L", 11500);
        set("ERR:CFG.P1H", 12200);
        set("MLC:CFG.LIMA1", 10485760);
        set("MLC:CFG.LIMA2", 12582912);
        set("MLC:CFG.MDA", 5);
        set("MLC:CFG.TRUA", 10240);
        set("EV:CCFG.MAX", 3);
        // The registry's built-in cloud server: its rule fills the remote-access address and port.
        set("REM:IPR1.IP.DISPLAY", QString::fromLatin1(Registry::BuiltInCloudServer));
    }
    // Labels are computed after the scope above has ended, from the finished defaults.
    for (int n = 1; n <= 4; ++n)
        m_Recipients.LabelAppid(n);
}

// ---------------------------------------------------------------------------------------------
// Encoded pairs

void TPropertyRules::OnEncodedChange(TMemField& field)
{
    // Writing the twin calls this handler for it; the guard makes that inner call return, and the
    // same flag also blocks the fractional unit pairs.
    if (m_OnEncrypting)
        return;
    TGuard guard(m_OnEncrypting);
    const bool display = IsDisplay(field);
    const QString name = field.FieldName();
    TMemField& other = field.DataSet().FieldByName(display ? WithoutDisplay(name) : name + DisplaySuffix);
    const QString text = field.AsString();
    // An emptied half empties the other; no empty text is encrypted or encoded.
    if (text.isEmpty())
    {
        other.Clear();
        return;
    }
    const bool camera = name.startsWith(QLatin1String("CAM"), Qt::CaseInsensitive);
    // Camera URLs are only Base64 of their UTF-8 text: the shown URL is encoded into the stored
    // one and the stored one decoded back.
    if (camera)
    {
        other.SetAsString(display ? QString::fromLatin1(TBase64Encoder::EncodeUTF8(text))
                                  : TBase64Encoder::DecodeUTF8(text.toLatin1()));
        return;
    }
    if (display)
    {
        // The shown text is converted to the ANSI code page, AES-encrypted and stored as Latin-1
        // text.
        other.SetAsString(QString::fromLatin1(TEncryptionAES::EncryptStringECBAES(TCodePage::ToAnsi(text))));
        return;
    }
    std::optional<QByteArray> plain = TEncryptionAES::DecryptStringECBAES(TCodePage::ToAnsi(text));
    if (!plain)
    {
        // The stored text itself is not shown: it is what protects the secret.
        LogLine(ltError, "OnEncodedChange (dmMain)", name + " is not an encrypted text; its shown value is emptied.");
        other.Clear();
        return;
    }
    // The cipher works on whole blocks padded with zeros.
    while (plain->endsWith('\0'))
        plain->chop(1);
    other.SetAsString(TCodePage::FromAnsi(*plain));
}

// ---------------------------------------------------------------------------------------------
// Unit and zero-as-empty pairs

void TPropertyRules::OnUnitChange(TMemField& field)
{
    // A name not found in UnitPairs leaves the handler doing nothing.
    const TUnitPair* pair = FindUnitPair(field.FieldName());
    // The thousandths pairs share the encoded pairs' guard.
    bool& guardFlag = pair && pair->fraction ? m_OnEncrypting : m_OnDataChange;
    if (!pair || guardFlag)
        return;
    TGuard guard(guardFlag);
    TMemData& table = field.DataSet();
    TMemField& stored = table.FieldByName(QLatin1String(pair->stored));
    TMemField& shown = table.FieldByName(QLatin1String(pair->stored) + DisplaySuffix);
    // A cleared half clears the other.
    if (field.IsNull())
    {
        (IsDisplay(field) ? stored : shown).Clear();
        return;
    }
    if (!IsDisplay(field))
    {
        // Stored to shown: ERR:CFG.P1L 11500 shows 11.5; IPC1:CFG.LFQ 60500 shows 60.
        if (pair->fraction)
            shown.SetAsFloat(double(stored.AsInteger()) / double(pair->factor));
        else
            shown.SetValue(static_cast<int>(stored.AsInteger() / pair->factor)); // the fraction is cut off
        return;
    }
    // Shown in whole units, except the thousandths; rounded to the nearest integer either way.
    const double units = pair->fraction ? shown.AsFloat() : std::round(shown.AsFloat());
    const double product = units * double(pair->factor);
    const qint32 value = Clamped(product);
    // The clamped product differs from the rounded one only when the 32-bit range was left.
    if (double(value) != std::round(product))
    {
        // A 32-bit parameter holds no more: the largest value it holds is stored and shown.
        const qint64 most =
            (product > 0 ? std::numeric_limits<qint32>::max() : std::numeric_limits<qint32>::min()) / pair->factor;
        LogLine(ltWarning, "OnUnitChange (dmMain)",
                field.FieldName() + " " + QString::number(units, 'g', 15) + " is beyond " + QString::number(most) +
                    ", the most the parameter holds; " + QString::number(most) + " is stored.");
        // The shown value is rewritten as well; the guard keeps that write from coming back here.
        shown.SetValue(static_cast<int>(most));
        stored.SetAsInteger(static_cast<qint32>(most * pair->factor));
        return;
    }
    stored.SetAsInteger(value);
}

void TPropertyRules::OnZeroAsEmptyChange(TMemField& field)
{
    // Shares its flag with the quantity handlers, so neither runs inside the other.
    if (m_OnQuantityChange)
        return;
    TGuard guard(m_OnQuantityChange);
    TMemData& table = field.DataSet();
    if (IsDisplay(field))
    {
        // The shown number is copied first, so an entered zero is stored as 0 before its cell is
        // emptied.
        table.FieldByName(WithoutDisplay(field.FieldName())).SetAsInteger(field.AsInteger());
        // Zero is always shown as an empty cell, also when it was entered (or set by a new row).
        if (!field.IsNull() && field.AsInteger() == 0)
            field.Clear();
        return;
    }
    TMemField& shown = table.FieldByName(field.FieldName() + DisplaySuffix);
    // A stored 0 shows an empty cell; any other value is shown unchanged.
    if (field.AsInteger() == 0)
        shown.Clear();
    else
        shown.SetAsInteger(field.AsInteger());
}

// ---------------------------------------------------------------------------------------------
// Hexadecimal and time pairs

void TPropertyRules::OnHexValueChange(TMemField& field)
{
    if (m_OnHexValueChange)
        return;
    TGuard guard(m_OnHexValueChange);
    TMemData& table = field.DataSet();
    const QString name = field.FieldName();
    // Hex text to number: at most eight digits are parsed as unsigned, and empty text clears the
    // number; longer or invalid text throws EConvertError quoting at most 20 characters.
    if (name.endsWith(HexSuffix, Qt::CaseInsensitive))
    {
        TMemField& number = table.FieldByName(name.left(name.size() - HexSuffix.size()));
        const QString text = field.AsString().trimmed();
        if (text.isEmpty())
        {
            number.Clear();
            return;
        }
        bool ok = false;
        const uint value = text.size() <= 8 ? text.toUInt(&ok, 16) : 0;
        if (!ok)
            throw EConvertError("'" + text.left(20).toStdString() + "' is not a valid hexadecimal number");
        // Eight digits give the 32-bit pattern, as the number shows it.
        number.SetAsInteger(static_cast<qint32>(value));
        return;
    }
    TMemField& hexText = table.FieldByName(name + HexSuffix);
    // Number to text: 0 shows empty, any other value its 32-bit pattern in upper-case hex of at
    // least three digits, so 255 gives "0FF" and -1 gives "FFFFFFFF".
    const qint32 value = field.AsInteger();
    if (value == 0)
        hexText.SetAsString(QString());
    else
        hexText.SetAsString(QStringLiteral("%1").arg(static_cast<quint32>(value), 3, 16, QLatin1Char('0')).toUpper());
}

void TPropertyRules::OnTimeValueChange(TMemField& field)
{
    if (m_DataChange)
        return;
    TGuard guard(m_DataChange);
    TMemData& table = field.DataSet();
    // The separator follows m_FormatSettings, so with a "." locale "08:30" is shown as "08.30".
    const QString separator = TimeSeparator(m_FormatSettings);
    QString text = field.AsString();
    // A field with a non-zero Tag copies its text to the ".DISPLAY" twin with ':' replaced by the
    // separator; any other field copies its text to the name without ".DISPLAY" with the separator
    // replaced by ':'.
    if (field.Tag() != 0)
        table.FieldByName(field.FieldName() + DisplaySuffix).SetAsString(text.replace(':', separator));
    else
        table.FieldByName(WithoutDisplay(field.FieldName())).SetAsString(text.replace(separator, ":"));
}

// ---------------------------------------------------------------------------------------------
// Quantities with units

TTimeQuantity TPropertyRules::OptimizeTimeMeValue(int currentQuantity)
{
    // Picks the largest unit that divides the value: 120000 gives 2 with unit 3 and rate 60000,
    // 5000 gives 5 with unit 2 and rate 1000, and 1500 or 0 stay as they are with unit 1 and rate
    // 1.
    if (currentQuantity >= 60000 && currentQuantity % 60000 == 0)
        return {currentQuantity / 60000, 3, 60000};
    if (currentQuantity >= 1000 && currentQuantity % 1000 == 0)
        return {currentQuantity / 1000, 2, 1000};
    return {currentQuantity, 1, 1};
}

TTimeQuantity TPropertyRules::OptimizeLsTimeMeValue(int currentQuantity)
{
    // Adds unit 4 with rate 3600000 for long spans, so 7200000 gives 2; other values fall through
    // to OptimizeTimeMeValue.
    if (currentQuantity >= 3600000 && currentQuantity % 3600000 == 0)
        return {currentQuantity / 3600000, 4, 3600000};
    return OptimizeTimeMeValue(currentQuantity);
}

void TPropertyRules::OnQuantityChange(TMemField& field)
{
    // Skipped while defaults are set; calls caused by its own writes, by OnMeasurementChange or by
    // OnZeroAsEmptyChange return at once.
    if (m_Settings.InitPhase() || m_OnQuantityChange)
        return;
    TGuard guard(m_OnQuantityChange);
    TMemData& table = field.DataSet();
    try
    {
        const bool display = IsDisplay(field);
        const QString base = display ? WithoutDisplay(field.FieldName()) : field.FieldName();
        // Names containing "LFQ" use the long-span rates and unit 4.
        const bool longSpan = base.contains(QLatin1String("LFQ"), Qt::CaseInsensitive);
        TMemField& quantity = table.FieldByName(base);
        TMemField& shown = table.FieldByName(base + DisplaySuffix);
        TMemField& measurement = table.FieldByName(base + ".ME");
        // While m_OnReadWriteData is set only the stored value drives the shown one; changes of
        // the shown half are ignored.
        if (m_OnReadWriteData)
        {
            // Values from the module: shown in the largest unit that divides them.
            if (display)
                return;
            const TTimeQuantity best =
                longSpan ? OptimizeLsTimeMeValue(quantity.AsInteger()) : OptimizeTimeMeValue(quantity.AsInteger());
            shown.SetValue(best.Quantity);
            measurement.SetAsInteger(best.Measurement);
            // The rate is kept so that OnMeasurementChange can rescale from it later.
            table.FieldByName(base + ".RATE").SetValue(best.Rate);
            return;
        }
        const int unit = measurement.AsInteger();
        // Otherwise the unit chosen in ".ME" gives the rate from the lookup lists.
        const int rate = longSpan ? m_Lists.GetRateForLS(unit) : m_Lists.GetRate(unit);
        if (display)
        {
            // Shown 2.5 with rate 1000 stores 2500.
            quantity.SetAsInteger(Clamped(shown.AsFloat() * rate));
            return;
        }
        // Stored 2500 with rate 1000 shows 2.5 in a float field and 3 in an integer field.
        const double units = double(quantity.AsInteger()) / rate;
        if (shown.DataType() == TFieldType::Float)
            shown.SetAsFloat(units);
        else
            shown.SetAsInteger(Clamped(units));
    }
    catch (const std::exception& e)
    {
        // Errors are logged with the table's name and not passed on.
        LogLine(ltError, "OnQuantityChange (dmMain)", "(" + table.Name() + ")" + QString::fromUtf8(e.what()));
    }
}

void TPropertyRules::OnMeasurementChange(TMemField& field)
{
    // Only user edits of the unit rescale; values from the module set ".ME" in OnQuantityChange.
    if (m_Settings.InitPhase() || m_OnReadWriteData)
        return;
    TMemData& table = field.DataSet();
    const QString base = field.FieldName().left(field.FieldName().size() - 3); // without ".ME"
    TMemField& rateField = table.FieldByName(base + ".RATE");
    const int oldRate = rateField.AsInteger();
    // With no rate stored yet (0) there is nothing to rescale from, and no division by it is made.
    if (oldRate == 0)
        return;
    const bool longSpan = base.contains(QLatin1String("LFQ"), Qt::CaseInsensitive);
    const int newRate = longSpan ? m_Lists.GetRateForLS(field.AsInteger()) : m_Lists.GetRate(field.AsInteger());
    // Holding the quantity flag keeps OnQuantityChange from recomputing the shown number from the
    // new quantity.
    TGuard guard(m_OnQuantityChange);
    TMemField& quantity = table.FieldByName(base);
    // The shown number stays: 5 seconds become 5 minutes.
    quantity.SetAsInteger(Clamped(std::trunc(double(quantity.AsInteger()) / oldRate * newRate)));
    rateField.SetAsInteger(newRate);
}

// ---------------------------------------------------------------------------------------------
// Derived parameters

void TPropertyRules::OnProtocolChange(TMemField& field)
{
    TMemData& table = field.DataSet();
    const QString channel = field.FieldName().section(':', 0, 0); // "IPCn"
    const QString protocol = field.AsString();
    // The YUX protocol forces TCP; every protocol except "SIA IP" sets FORCE to 1, and "SIA IP"
    // leaves FORCE as it was.
    if (protocol == QLatin1String("YUX"))
        table.FieldByName(channel + ":CFG.NP").SetAsString(QStringLiteral("TCP"));
    if (protocol != QLatin1String("SIA IP"))
        table.FieldByName(channel + ":CFG.FORCE").SetAsInteger(1);
}

void TPropertyRules::OnServiceModeChange(TMemField& field)
{
    // Only non-GSM modes need the remote-access server; an empty address or port gets the default,
    // and values already present stay.
    if (field.AsString() == QLatin1String("GSM"))
        return;
    TMemData& table = field.DataSet();
    TMemField& address = table.FieldByName("REM:IPR1.IP");
    if (address.AsString().isEmpty())
        address.SetAsString(DefaultServer::Address());
    TMemField& port = table.FieldByName("REM:IPR1.PORT");
    if (port.AsString().isEmpty())
        port.SetAsString(QString::number(DefaultServer::Port));
}

void TPropertyRules::OnTimeZoneChange(TMemField& field)
{
    const TMemData& mdTimeZones = m_Lists.mdTimeZones;
    // Without the time zone list, or with an empty zone, the date parameters keep their values; an
    // ID that no row has changes nothing either.
    if (!mdTimeZones.Active() || field.IsNull())
        return;
    const int id = field.AsInteger();
    const int idColumn = mdTimeZones.FieldByName("ID").Index();
    for (int row = 0; row < mdTimeZones.RecordCount(); ++row)
    {
        if (mdTimeZones.ViewValue(row, idColumn).toInt() != id)
            continue;
        // Wide enough that no value of the list file makes the sums below overflow.
        const auto value = [&](const char* name) -> qint64 {
            return mdTimeZones.ViewValue(row, mdTimeZones.FieldByName(name).Index()).toInt();
        };
        const auto join = [](std::initializer_list<qint64> numbers) {
            QStringList parts;
            for (qint64 number : numbers)
                parts.append(QString::number(number));
            return parts.join(';');
        };
        TMemData& table = field.DataSet();
        const qint64 daylightBias = value("DLT_BIAS");
        // TZ takes the list's standard bias with the opposite sign.
        table.FieldByName("SYS:DATE.TZ").SetAsInteger(static_cast<int>(-value("STD_BIAS")));
        // Daylight saving is switched on only when the list gives both a daylight bias and a
        // daylight month.
        table.FieldByName("SYS:DATE.DLEN").SetAsInteger(daylightBias != 0 && value("DLT_MONTH") != 0 ? 1 : 0);
        // Each value is "month;day;weekday+1;minutes of the day;bias": month 3, day 5, weekday 0,
        // 2:00 and a daylight bias of -60 give "3;5;1;120;60"; DLWIN takes the bias without the
        // sign change.
        table.FieldByName("SYS:DATE.DLSUM")
            .SetAsString(join({value("DLT_MONTH"), value("DLT_DAY"), value("DLT_DAY_OF_WEEK") + 1,
                               value("DLT_HOUR") * 60 + value("DLT_MIN"), -daylightBias}));
        table.FieldByName("SYS:DATE.DLWIN")
            .SetAsString(join({value("STD_MONTH"), value("STD_DAY"), value("STD_DAY_OF_WEEK") + 1,
                               value("STD_HOUR") * 60 + value("STD_MIN"), daylightBias}));
        return;
    }
}

void TPropertyRules::OnServerChange(TMemField& field)
{
    // ShowServerQuietly holds this flag, and so does OnUnitChange for the whole-unit pairs, so
    // none of their writes starts a server lookup.
    if (m_OnDataChange)
        return;
    TGuard guard(m_OnDataChange);
    QString address;
    int port = 0;
    const QString server = field.AsString();
    // With a registry link the registry resolves the server; without one only the built-in servers
    // are known.
    const bool known =
        !server.isEmpty() && (m_RegistryLink ? m_RegistryLink->GetServerAddress(server, address, port)
                                             : TModuleRegistryLink::BuiltInServerAddress(server, address, port));
    TMemData& table = field.DataSet();
    // An unknown server leaves nothing of the one chosen before.
    table.FieldByName("REM:IPR1.IP").SetAsString(known ? address : QString());
    table.FieldByName("REM:IPR1.PORT").SetAsString(known ? QString::number(port) : QString());
}

void TPropertyRules::ShowServerQuietly(const QString& serverUid)
{
    // The guard keeps OnServerChange from overwriting the address and port; only the shown server
    // name changes.
    TGuard guard(m_OnDataChange);
    m_Properties.mdModuleProperties.FieldByName("REM:IPR1.IP.DISPLAY").SetAsString(serverUid);
}
