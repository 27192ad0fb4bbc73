/*
 * Keeps the module status table. Init appends one row per status key in five numbered groups, with
 * the key lists chosen by the link kind, the Wi-Fi setting and the input count. Each row is
 * captioned from the language texts or, for the channel rows, from the properties row. SetValue
 * writes a raw value into the row with that key, and the OnChange handler set in DefineFields
 * turns it into the shown text through DisplayText. DisplayText may also change settings, the
 * properties row and the user interface. Refresh rewrites captions and the shown time, and
 * rebuilds the table when it is closed or empty; DefineFields must run before any rows are added.
 */
#include "data/status/TModuleStatusTree.h"

#include "Common/TLogger.h"
#include "data/TUiLink.h"
#include "platform/DateTimeTexts.h"
#include "platform/TLanguageManager.h"

#include <QDateTime>
#include <QLocale>
#include <QRegularExpression>

namespace
{
// Keys of group 1: the four combinations of USB and Wi-Fi give lists of six, six, four and five
// keys.
QStringList Group1(bool usb, bool wifi)
{
    if (usb)
        return wifi ? QStringList{"FWv", "WVER", "TPv", "TID", "PWR", "ARM"}
                    : QStringList{"FWv", "SIMID", "TPv", "TID", "PWR", "ARM"};
    return wifi ? QStringList{"FWv", "TID", "PWR", "ARM"} : QStringList{"FWv", "SIMID", "TID", "PWR", "ARM"};
}
// Keys of group 2: three or five over USB and one or two otherwise, with Wi-Fi taking the shorter
// list.
QStringList Group2(bool usb, bool wifi)
{
    if (usb)
        return wifi ? QStringList{"DTS", "IUTM", "SUTM"} : QStringList{"DTS", "IUTM", "SUTM", "GUTM", "GTRA"};
    return wifi ? QStringList{"DTS"} : QStringList{"DTS", "GUTM"};
}
QStringList Group3(bool usb, bool wifi)
{
    if (usb)
        return wifi ? QStringList{"WAPN", "RFP", "GIPA", "SCNT", "WSCP", "TAST"}
                    : QStringList{"PRN", "ACT", "RFP", "GIPA", "SCNT", "GST", "TAST"};
    return wifi ? QStringList{"WAPN", "RFP", "WSCP", "TAST"} : QStringList{"PRN", "ACT", "RFP", "TAST"};
}
// With four inputs the list ends in both REL1 and REL2; otherwise it runs to IN6 and ends in REL2
// alone.
QStringList Group4(bool fourInputs)
{
    return fourInputs ? QStringList{"IN1", "IN2", "IN3", "IN4", "REL1", "REL2"}
                      : QStringList{"IN1", "IN2", "IN3", "IN4", "IN5", "IN6", "REL2"};
}
const QStringList Group5 = {"S1S", "S2S", "S3S", "S4S"};
// The module's system time as its status reports it.
const QString ModuleTimeFormat = QStringLiteral("yyyy.MM.dd. HH:mm:ss");

} // namespace

TModuleStatusTree::TModuleStatusTree(TMemData& tree, const TStatusSurroundings& surroundings,
                                     std::function<QString(const QString&)> statusValue)
    : m_Tree(tree), m_Surroundings(surroundings), m_StatusValue(std::move(statusValue))
{
}

void TModuleStatusTree::DefineFields()
{
    using T = TFieldType;
    m_Tree.AddField("GROUP.INDEX", T::Integer);
    m_Tree.AddField("ITEM.CAPTION", T::String, 50);
    // Five characters is enough for the longest key, SIMID.
    m_Tree.AddField("ITEM.KEY", T::String, 5);
    m_Tree.AddField("ITEM.VALUE", T::String, 50);
    m_Tree.AddField("ITEM.VALUE.TEXT", T::String, 50);
    // The handler reads ITEM.KEY of the row being edited, so the key must already be in the row
    // when a value is written; SetValue only edits rows whose keys Init has set.
    m_Tree.FieldByName("ITEM.VALUE").OnChange = [this](TMemField& field) {
        const QString key = m_Tree.FieldByName("ITEM.KEY").AsString();
        const QString value = field.AsString();
        QString text;
        // A throwing conversion, such as a DTS value that is no date-time, is logged with its key
        // and a log-safe value, and "?" is shown instead.
        try
        {
            text = DisplayText(key, value);
        }
        catch (const std::exception& e)
        {
            LogLine(ltError, "mdModuleStatus2ITEM_VALUEChange (dmMain)", QString::fromUtf8(e.what()));
            LogLine(ltError, "mdModuleStatus2ITEM_VALUEChange (dmMain)",
                    "Key: " + key + " Value: " + TStatusSurroundings::LogSafe(value));
            text = "?";
        }
        // Only a null text is skipped; the empty text that DisplayText returns for an empty value
        // does clear the shown text.
        if (!text.isNull())
            m_Tree.FieldByName("ITEM.VALUE.TEXT").SetAsString(text);
    };
}

QString TModuleStatusTree::ItemCaption(const QString& key) const
{
    // indexOf gives -1 for keys outside Group5, so channel is 0 there; for example, S3S gives
    // channel 3 and the prefix IPC3:CFG.
    const int channel = Group5.indexOf(key) + 1;
    if (channel > 0)
    {
        const QString prefix = "IPC" + QString::number(channel) + ":CFG.";
        // The channel's NAME field wins over its IP field; when the properties row is unset or
        // both fields are empty, the text M plus the channel number is used.
        for (const char* suffix : {"NAME", "IP"})
        {
            const TMemField* field =
                m_Surroundings.Properties() ? m_Surroundings.Properties()->FindField(prefix + suffix) : nullptr;
            if (field && !field->AsString().isEmpty())
                return field->AsString();
        }
        return LangText("M" + QString::number(channel));
    }
    if (key == "REL2")
        return LangText(m_Surroundings.Inputs() == 4 ? "Output2" : "Output");
    if (key == "RFP" && m_Surroundings.IsWifi())
        return LangText("StatusItemWRS");
    // Other keys look up StatusItem plus the upper-cased key, so FWv looks up StatusItemFWV.
    return LangText("StatusItem" + key.toUpper());
}

void TModuleStatusTree::AppendGroup(int group, const QStringList& keys)
{
    for (const QString& key : keys)
    {
        m_Tree.Append();
        m_Tree.FieldByName("GROUP.INDEX").SetAsInteger(group);
        m_Tree.FieldByName("ITEM.CAPTION").SetAsString(ItemCaption(key));
        m_Tree.FieldByName("ITEM.KEY").SetAsString(key);
        m_Tree.Post();
    }
}

void TModuleStatusTree::Init()
{
    LogLine(ltDebug, "InitModuleStatus2", QString());
    TControlsDisabled disabled(m_Tree);
    m_Tree.Close();
    m_Tree.Open();
    const bool usb = m_Surroundings.IsUsb();
    const bool wifi = m_Surroundings.IsWifi();
    AppendGroup(1, Group1(usb, wifi));
    AppendGroup(2, Group2(usb, wifi));
    AppendGroup(3, Group3(usb, wifi));
    AppendGroup(4, Group4(m_Surroundings.Inputs() == 4));
    AppendGroup(5, Group5);
}

void TModuleStatusTree::Refresh()
{
    if (!m_Tree.Active() || m_Tree.IsEmpty())
    {
        Init();
        return;
    }
    // The rows are edited one after another, so any pending edit is settled first; the bookmark
    // brings back the current row afterwards.
    m_Tree.CheckBrowseMode();
    TControlsDisabled disabled(m_Tree);
    const TBookmark bookmark = m_Tree.GetBookmark();
    for (m_Tree.First(); !m_Tree.Eof(); m_Tree.Next())
    {
        const QString key = m_Tree.FieldByName("ITEM.KEY").AsString();
        m_Tree.Edit();
        m_Tree.FieldByName("ITEM.CAPTION").SetAsString(ItemCaption(key));
        // The module's time is shown again in the language now in force (a value that is no time
        // keeps the text it has).
        if (key == QLatin1String("DTS"))
        {
            const QDateTime time = QDateTime::fromString(m_Tree.FieldByName("ITEM.VALUE").AsString(), ModuleTimeFormat);
            if (time.isValid())
                m_Tree.FieldByName("ITEM.VALUE.TEXT").SetAsString(DateTimeTexts::ActiveText(time));
        }
        m_Tree.Post();
    }
    (void)m_Tree.GotoBookmark(bookmark);
}

void TModuleStatusTree::SetValue(const QString& key, const QString& value)
{
    if (!m_Tree.Active())
        return;
    m_Tree.CheckBrowseMode();
    TControlsDisabled disabled(m_Tree);
    // An empty table has no current row to return to, so a null bookmark is kept and no jump is
    // made.
    const TBookmark bookmark = m_Tree.IsEmpty() ? TBookmark{} : m_Tree.GetBookmark();
    // ITEM.KEY matches exactly, case included ("FWv", "TPv").
    for (m_Tree.First(); !m_Tree.Eof(); m_Tree.Next())
    {
        // Init adds each key once, so the loop stops at the first match; an unknown key changes
        // nothing.
        if (m_Tree.FieldByName("ITEM.KEY").AsString() != key)
            continue;
        m_Tree.Edit();
        // Writing ITEM.VALUE runs the OnChange handler; if writing or posting throws, the edit is
        // cancelled so the row leaves edit state before the exception goes on.
        try
        {
            m_Tree.FieldByName("ITEM.VALUE").SetAsString(value);
            m_Tree.Post();
        }
        catch (...)
        {
            m_Tree.Cancel();
            throw;
        }
        break;
    }
    if (!bookmark.IsNull())
        (void)m_Tree.GotoBookmark(bookmark);
}

QString TModuleStatusTree::DisplayText(const QString& key, const QString& v) const
{
    static const QRegularExpression inputKey("^IN[1-6]$");
    if (inputKey.match(key).hasMatch())
        return v.isEmpty() ? QString("") : LangText(v == "1" ? "Default" : "Active");
    if (key == "REL1" || key == "REL2" || key == "ARM")
    {
        // The captions are set again before the empty check, so an empty value refreshes them too.
        UiLink().SetArmAndOutputCaptions();
        if (v.isEmpty())
            return QString("");
        if (key == "ARM")
            return LangText(v == "0" ? "Disarmed" : "Armed");
        return LangText(v == "0" ? "Default" : "Active");
    }
    if (key == "RFP" || key == "WRS")
    {
        if (v.isEmpty())
            return QString("");
        // For example, on Wi-Fi with POWER_USER set, RFP value 3 and MRSSI -70 give the text of
        // RssiValue3 followed by " (-70 dB)"; without either setting, only the text is shown.
        QString text = LangText("RssiValue" + v);
        const QString mrssi = m_StatusValue("MRSSI");
        if (key == "RFP" && !mrssi.isEmpty() &&
            (m_Surroundings.Setting("POWER_USER", false).toBool() ||
             m_Surroundings.Setting("PRODUCTION", false).toBool()))
            text += m_Surroundings.IsWifi() ? " (" + mrssi + " dB)" : " (" + mrssi + ")";
        return text;
    }
    if (key == "TID")
    {
        UiLink().RedrawIdentifierQrCode();
        return v;
    }
    if (key == "IUTM" || key == "SUTM" || key == "GUTM")
        return v.isEmpty() ? QString("") : v + " " + LangText("Second");
    if (key == "GTRA")
        return v.isEmpty() ? QString("") : v + " B";
    if (key == "SCNT")
        return v.isEmpty() ? QString("") : v + " " + LangText("Piece");
    if (key == "TPv")
    {
        // TPv and ACT show a language text when one exists under the derived name, and the raw
        // value otherwise: "A B" looks up A_B, and "A-B" looks up StatusItemActAB.
        const QString name = QString(v).replace(' ', '_');
        return !v.isEmpty() && TLanguageManager::Instance().HasConstant(name) ? LangText(name) : v;
    }
    if (key == "ACT")
    {
        const QString name = "StatusItemAct" + QString(v).remove('-');
        return !v.isEmpty() && TLanguageManager::Instance().HasConstant(name) ? LangText(name) : v;
    }
    if (Group5.contains(key))
    {
        // Only -1 to 4 are shown, with -1 taking the text of state 0: "3" gives ServerState3,
        // while "5" or a non-number gives an empty text.
        bool number = false;
        const int id = v.toInt(&number);
        if (v.isEmpty() || !number || id < -1 || id > 4)
            return QString("");
        return LangText("ServerState" + QString::number(qMax(id, 0)));
    }
    if (key == "PWR")
    {
        // The value is in millivolts and is shown in volts with two decimals in the default
        // locale: 12000 gives 12.00 V, with that locale's decimal sign.
        bool number = false;
        const int millivolts = v.toInt(&number);
        return number ? QLocale().toString(millivolts / 1000.0, 'f', 2) + " V" : QString("");
    }
    if (key == "SIMID")
    {
        // The value is also copied into SYS:ID.SIM1 of the properties row, which is put into edit
        // and not posted here.
        if (TMemField* field =
                m_Surroundings.Properties() ? m_Surroundings.Properties()->FindField("SYS:ID.SIM1") : nullptr)
        {
            if (!m_Surroundings.Properties()->Editing())
                m_Surroundings.Properties()->Edit();
            field->SetAsString(v);
        }
        return v;
    }
    if (key == "TAST")
    {
        if (v == "0")
            return LangText("Disconnected");
        if (v == "1")
            return LangText("Connected");
        if (v == "2")
            return LangText("Disabled");
        return QString(); // null: the display text stays as it was
    }
    if (key == "PRN")
    {
        // A non-empty value while ON_GSM_OP_SEARCH is set marks that search ready.
        if (!v.isEmpty() && m_Surroundings.Setting("ON_GSM_OP_SEARCH", false).toBool())
            m_Surroundings.SetSetting("ON_GSM_OP_SEARCH_READY", true);
        return v;
    }
    if (key == "WSCP")
    {
        UiLink().SetActionsVisibilities();
        // The value 0 while ON_AP_SEARCH is set marks that search ready; the shown text is Yes
        // only for 1.
        if (v == "0" && m_Surroundings.Setting("ON_AP_SEARCH", false).toBool())
            m_Surroundings.SetSetting("ON_AP_SEARCH_READY", true);
        return LangText(v == "1" ? "Yes" : "No");
    }
    if (key == "DTS")
    {
        if (v.isEmpty())
            return QString("");
        // A value that does not parse throws, and the OnChange handler then logs it and shows "?".
        const QDateTime time = QDateTime::fromString(v, ModuleTimeFormat);
        if (!time.isValid())
            throw std::runtime_error("not a date-time");
        return DateTimeTexts::ActiveText(time);
    }
    return v;
}
