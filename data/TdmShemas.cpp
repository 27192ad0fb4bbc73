// The notification schemes and their channel lookups.
#include "data/TdmShemas.h"

#include "data/RowState.h"
#include "data/TFieldCaptions.h"
#include "data/TdmMain.h"

#include "Common/TLogger.h"
#include "platform/TDBHelper.h"
#include "platform/TLanguageManager.h"

// Stays null until assigned; nothing in this file sets it.
TdmShemas* dmShemas = nullptr;

namespace
{
const QString Sender = QStringLiteral("RefreshShemas (dmMain)");

// Builds priority field names: Pr(3) gives "PR3", and Pr(3, "_CHANNEL") gives "PR3_CHANNEL".
QString Pr(int n, const char* suffix = "")
{
    return "PR" + QString::number(n) + QLatin1String(suffix);
}

// The grid's columns: the name and the six priorities' captions.
TFieldCaptions ShemaCaptions()
{
    TFieldCaptions captions{{"NAME", "ColumnName", "Név"}};
    // For n = 2 this adds column PR2_CAPTION with key ColumnPriority2 and default header "2.".
    for (int n = 1; n <= 6; ++n)
        captions.append({Pr(n, "_CAPTION"), "ColumnPriority" + QString::number(n), QString::number(n) + "."});
    return captions;
}
} // namespace

// C1 and C2 are the fallback names that ChannelDisplayName uses for channels c1 and c2.
void TdmShemas::RegisterTexts()
{
    TLanguageManager::Instance().RegisterConstants({
        {"SelectShemas", "Az értesítési sablonok olvasása a modulból folyamatban van, kérem várjon!"},
        {"C1", "C1"},
        {"C2", "C2"},
    });
}

// Init needs the fields declared by DeclareTables. Localize then recomputes captions on the row
// Init may have added, and only after that is the module registered with main.
TdmShemas::TdmShemas(TdmMain& main)
    : TdmBase("dmShemas"), TDeviceTable(main, mdShemas,
                                        {TConfigTable::Schemes,
                                         "EVSCH",
                                         "SelectShemas",
                                         {"NAME", "PR1", "PR2", "PR3", "PR4", "PR5", "PR6"},
                                         1,
                                         blSkip,
                                         Sender})
{
    RegisterTexts();
    DeclareTables();
    RegisterStages();
    Init();
    Localize();
    main.AddDeviceTableModule(this);
}

// Reverses the registration made in the constructor and clears the stage for the schemes table.
TdmShemas::~TdmShemas()
{
    Main().RemoveDeviceTableModule(this);
    Main().RegisterTableStage(TConfigTable::Schemes, {});
}

// Field order is STATUS, NAME, PR1-PR6, the channel and required pairs, then the calculated
// captions; CloneShema copies values by this index.
void TdmShemas::DeclareTables()
{
    m_StatusField = &mdShemas.AddField("STATUS", TFieldType::Integer);
    m_NameField = &mdShemas.AddField("NAME", TFieldType::String, 20, 2);
    for (int n = 1; n <= 6; ++n)
    {
        // PRn holds the joined "channel,flag" text that the module reads and writes; a change to
        // it is split into the two part fields.
        Priority(n).value = &mdShemas.AddField(Pr(n), TFieldType::String, 8, 1);
        Priority(n).value->OnChange = [this, n](TMemField&) { OnPriorityChange(n); };
    }
    for (int n = 1; n <= 6; ++n)
    {
        Priority(n).channel = &mdShemas.AddField(Pr(n, "_CHANNEL"), TFieldType::String, 8);
        // A change to either part rejoins them into PRn.
        Priority(n).channel->OnChange = [this, n](TMemField&) { OnPriorityPartChange(n); };
        Priority(n).required = &mdShemas.AddField(Pr(n, "_REQUIRED"), TFieldType::String, n == 6 ? 8 : 5);
        Priority(n).required->OnChange = [this, n](TMemField&) { OnPriorityPartChange(n); };
    }
    // Computed in mdShemasCalcFields and never stored.
    for (int n = 1; n <= 6; ++n)
        Priority(n).caption = &mdShemas.AddCalculatedField(Pr(n, "_CAPTION"), TFieldType::String, 50);
    mdShemas.OnNewRecord = [this](TMemData& t) { mdShemasNewRecord(t); };
    mdShemas.OnCalcFields = [this](TMemData& t) { mdShemasCalcFields(t); };

    mdChannels.AddField("NAME", TFieldType::String, 5);
    mdChannels.AddField("FRIENDLY_NAME", TFieldType::String, 50);
    // A template may name a channel the list does not offer (a modem channel of a template on a Wi-Fi
    // module): shown by the name its captions give it.
    mdChannels.UnlistedCaption = [this](const QString& channel) { return ChannelDisplayName(channel); };
    mdChannelTypes.AddField("ID", TFieldType::String, 5);
    mdChannelTypes.AddField("CAPTION", TFieldType::String, 25);
}

void TdmShemas::mdShemasNewRecord(TMemData& table)
{
    TDBHelper::InitFieldsOnNewRecord(table);
}

// Reopening empties the table. A non-empty UID_NEW setting leaves it empty; otherwise one DEFAULT
// row is added.
void TdmShemas::Init()
{
    TViewsOff off(mdShemas);
    mdShemas.Close();
    mdShemas.Open();
    RowState::UseViewRule(mdShemas);
    if (!Main().Setting("UID_NEW").AsString().isEmpty())
        return;
    mdShemas.Append();
    mdShemas.FieldByName("NAME").SetAsString("DEFAULT");
    const char* channels[] = {"m1", "m2", "m3", "m4", "c1", "c2"};
    for (int n = 1; n <= 6; ++n)
    {
        mdShemas.FieldByName(Pr(n, "_CHANNEL")).SetAsString(channels[n - 1]);
        // Setting each part triggers JoinPriority. For n = 2, the channel "m2" first gives PR2
        // "m2,1", because join defaults the flag to 1; the flag "0" then makes it "m2,0". Only
        // priority 1 stays required.
        mdShemas.FieldByName(Pr(n, "_REQUIRED")).SetAsString(n == 1 ? "1" : "0");
    }
    mdShemas.Post();
}

// Captions and lookups are rebuilt first, so the recalculated priority captions use the new texts.
void TdmShemas::Localize()
{
    FieldCaptions::Apply(mdShemas, ShemaCaptions());
    InitChannels();
    InitChannelTypes();
    if (!mdShemas.Active() || mdShemas.IsEmpty())
        return;
    TViewsOff off(mdShemas);
    // Any edit is settled before the cursor is bookmarked; refreshing calculated fields can move
    // the cursor, so it is returned to the same row.
    mdShemas.CheckBrowseMode();
    const TBookmark at = mdShemas.GetBookmark();
    mdShemas.RefreshCalcFields();
    mdShemas.GotoBookmark(at);
}

// For m1-m4 this returns the IPCn NAME property, or else its IP, or else the LangText "Mn". For c1
// and c2 it returns the GSMCn NAME, or else PHNR, or else "Cn". Any other channel text is returned
// as it is.
QString TdmShemas::ChannelDisplayName(const QString& channel) const
{
    // Returns the first non-empty property in the given order.
    auto pick = [this](const QStringList& names, const QString& fallback) {
        for (const QString& name : names)
        {
            const QString value = Property(name);
            if (!value.isEmpty())
                return value;
        }
        return LangText(fallback);
    };
    for (int n = 1; n <= 4; ++n)
        if (channel == "m" + QString::number(n))
        {
            const QString group = "IPC" + QString::number(n) + ":CFG.";
            return pick({group + "NAME", group + "IP"}, "M" + QString::number(n));
        }
    for (int n = 1; n <= 2; ++n)
        if (channel == "c" + QString::number(n))
        {
            const QString group = "GSMC" + QString::number(n) + ":CFG.";
            return pick({group + "NAME", group + "PHNR"}, "C" + QString::number(n));
        }
    return channel;
}

void TdmShemas::InitChannels()
{
    TViewsOff off(mdChannels);
    mdChannels.Close();
    mdChannels.Open();
    // The empty first name stands for no channel. Friendly names are taken from the properties at
    // fill time and stay as they are until the next Localize.
    QStringList names = {QString(), "m1", "m2", "m3", "m4"};
    // c1 and c2 are offered only on a module that is not Wi-Fi.
    if (!Main().Setting("IS_WIFI_VERSION").AsBoolean())
        names << "c1"
              << "c2";
    for (const QString& name : names)
    {
        mdChannels.Append();
        mdChannels.FieldByName("NAME").SetAsString(name);
        mdChannels.FieldByName("FRIENDLY_NAME")
            .SetAsString(name.isEmpty() ? "(" + LangText("None") + ")" : ChannelDisplayName(name));
        mdChannels.Post();
    }
    mdChannels.First();
}

void TdmShemas::InitChannelTypes()
{
    TViewsOff off(mdChannelTypes);
    mdChannelTypes.Close();
    mdChannelTypes.Open();
    // These captions come from settings, not language texts; "1" marks a required channel and "0"
    // a reserved one.
    for (const auto& [id, caption] :
         {std::pair<const char*, const char*>{"1", "CAPTION_REQUIRED"}, {"0", "CAPTION_RESERVED"}})
    {
        mdChannelTypes.Append();
        mdChannelTypes.FieldByName("ID").SetAsString(id);
        mdChannelTypes.FieldByName("CAPTION").SetAsString(Main().Setting(caption).AsString());
        mdChannelTypes.Post();
    }
    mdChannelTypes.First();
}

void TdmShemas::mdShemasCalcFields(TMemData&)
{
    // When main does not allow it, the captions keep whatever values they already had.
    if (!Main().CanCalcFields())
        return;
    // The kinds' captions are read once for the row, and only those it needs.
    QString none, kinds[2];
    bool noneRead = false, kindRead[2] = {false, false};
    for (int n = 1; n <= 6; ++n)
    {
        const TPriorityFields& priority = Priority(n);
        const QString channel = priority.channel->AsString();
        QString caption;
        if (channel.isEmpty())
        {
            if (!noneRead)
                none = Main().Setting("CAPTION_NONE").AsString();
            noneRead = true;
            caption = "(" + none + ")";
        }
        else
        {
            // Only the flag "1" counts as required; any other value, such as "0", is shown as
            // reserved. For example, channel m2 with flag "0" gives ChannelDisplayName("m2") + "
            // (" + the CAPTION_RESERVED setting + ")".
            const int kind = priority.required->AsString() == "1" ? 0 : 1;
            if (!kindRead[kind])
                kinds[kind] = Main().Setting(kind == 0 ? "CAPTION_REQUIRED" : "CAPTION_RESERVED").AsString();
            kindRead[kind] = true;
            caption = ChannelDisplayName(channel) + " (" + kinds[kind] + ")";
        }
        priority.caption->SetAsString(caption);
    }
}

// ---------------------------------------------------------------------------------------------
// Priority split and join

void TdmShemas::OnPriorityChange(int n)
{
    // Setting the parts below would fire OnPriorityPartChange and write PRn again; the flag stops
    // that round trip.
    if (m_OnPriorityChange)
        return;
    m_OnPriorityChange = true;
    TMemField& field = *Priority(n).value;
    TMemField& channel = *Priority(n).channel;
    TMemField& required = *Priority(n).required;
    const QString value = field.AsString();
    // Splits at the first comma, so "m1,1" gives channel "m1" and flag "1".
    const qsizetype comma = value.indexOf(QLatin1Char(','));
    if (comma < 0)
    {
        channel.Clear();
        required.Clear();
    }
    else
    {
        bool ok = false;
        // The flag is trimmed and renumbered, so "m1, 01" gives flag "1". A value with no comma,
        // or with a non-numeric flag such as "m1,x", clears both parts but leaves PRn untouched.
        const int flag = value.mid(comma + 1).trimmed().toInt(&ok);
        if (ok)
        {
            channel.SetAsString(value.left(comma));
            required.SetAsString(QString::number(flag));
        }
        else
        {
            // Kept as the module sent it; the dialog shows the priority as unused.
            channel.Clear();
            required.Clear();
            LogLine(ltWarning, "OnPriorityChange (dmMain)",
                    field.FieldName() + " of scheme \"" + m_NameField->AsString() +
                        "\" has no required flag: " + value);
        }
    }
    m_OnPriorityChange = false;
}

// Runs under the same flag, so the PRn written by JoinPriority is not split again.
void TdmShemas::OnPriorityPartChange(int n)
{
    if (m_OnPriorityChange)
        return;
    m_OnPriorityChange = true;
    JoinPriority(n);
    m_OnPriorityChange = false;
}

// A channel with no flag gets flag "1", and a flag with no channel is dropped. PRn then becomes
// "channel,flag" when both are set, or empty otherwise. Callers set m_OnPriorityChange around this
// call.
void TdmShemas::JoinPriority(int n)
{
    TMemField& channel = *Priority(n).channel;
    TMemField& required = *Priority(n).required;
    if (!channel.AsString().isEmpty() && required.AsString().isEmpty())
        required.SetAsString("1");
    else if (channel.AsString().isEmpty() && !required.AsString().isEmpty())
        required.Clear();
    if (!channel.AsString().isEmpty() && !required.AsString().isEmpty())
        Priority(n).value->SetAsString(channel.AsString() + "," + required.AsString());
    else
        Priority(n).value->Clear();
}

// ---------------------------------------------------------------------------------------------
// Reading and editing

void TdmShemas::StoreLine(const QStringList& values)
{
    // values[0] is the name and values[1..6] the raw priorities; a missing index yields an empty
    // string. Each priority is split into its parts by OnPriorityChange.
    mdShemas.Append();
    m_NameField->SetAsString(values.value(0));
    for (int n = 1; n <= 6; ++n)
        Priority(n).value->SetAsString(values.value(n));
    // A row just read from the module is marked as carrying no change.
    m_StatusField->SetAsInteger(ssNone);
    mdShemas.Post();
}

void TdmShemas::AppendShema()
{
    Append("NAME");
}

bool TdmShemas::CloneShema()
{
    if (!mdShemas.Active() || mdShemas.IsEmpty())
        return false;
    mdShemas.CheckBrowseMode();
    Main().Names().Init(mdShemas, "NAME");
    QVariantList values;
    // The current row is copied by field index before Append moves the cursor to the new row.
    for (int i = 0; i < mdShemas.FieldCount(); ++i)
        values << mdShemas.Field(i).Value();
    mdShemas.Append();
    m_OnPriorityChange = true; // the copied parts and priorities agree already
    // STATUS and the calculated captions are not copied. The new row is left in append state,
    // unposted.
    for (int i = 0; i < mdShemas.FieldCount(); ++i)
        if (!mdShemas.Field(i).Calculated() && mdShemas.Field(i).FieldName() != "STATUS")
            mdShemas.Field(i).SetValue(values[i]);
    m_OnPriorityChange = false;
    return true;
}

bool TdmShemas::ModifyShema()
{
    return Modify("NAME");
}

// While editing, each PRn is rebuilt from the parts the dialog edited, so the stored value matches
// them before Post.
void TdmShemas::PostShema(TRecordStatus status)
{
    if (mdShemas.Editing())
        for (int n = 1; n <= 6; ++n)
        {
            m_OnPriorityChange = true;
            JoinPriority(n);
            m_OnPriorityChange = false;
        }
    Post(status);
}

// Asks every registered link about the current row's NAME and stops at the first that uses it;
// with no links, or no row, the result is false.
bool TdmShemas::IsUsedShema()
{
    if (!mdShemas.Active() || mdShemas.IsEmpty())
        return false;
    const QString name = mdShemas.FieldByName("NAME").AsString();
    for (TShemaUseLink* link : m_UseLinks)
        if (link->IsShemaUsed(name))
            return true;
    return false;
}

void TdmShemas::DeleteShema()
{
    Delete();
}
