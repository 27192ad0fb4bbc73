// The event tables (input events, service events, SMS commands): reply lines into rows, the
// relay-program sync, the input and type handlers, the type lists, the recipient columns, the text
// form, and the read, edit, write and read-back against the simulated module.

#include "datamodules/StagesLinkSupport.h"

#include "data/TdmInEvents.h"
#include "data/TdmServiceEvents.h"
#include "data/TdmUevCfg.h"

#include "platform/TDBHelper.h"
#include "support/TableReplyText.h"

using namespace StagesTest;

namespace
{
// "<i><v1>...<vn>": the row index, then the values.
QString Line(int index, const QStringList& values)
{
    // Builds a reply line; for example, Line(2, {"a", "b"}) gives "<2><a><b>".
    QString line = "<" + QString::number(index) + ">";
    for (const QString& value : values)
        line += "<" + value + ">";
    return line;
}

// The 38 values every table's line ends with: codes, scheme, S1..S10, T1..T10, E1..E4, P1..P4,
// voice, message, relay programs and camera; recipients as flags.
QStringList Tail(const QStringList& codes, const QString& scheme, const QStringList& setColumns, const QString& msg,
                 const QString& rp1, const QString& rp2, const QString& cam)
{
    // The four codes and the scheme come first, then the flags, so S1 is the sixth value; with 28
    // flags and five trailing values that makes 4 + 1 + 28 + 5 = 38.
    QStringList values = codes;
    values << scheme;
    // A flag is "1" only for a column named in setColumns; {"S3", "T4", "P2"} sets those three and
    // leaves the other 25 at "0".
    for (const auto& [prefix, count] : {std::pair<const char*, int>{"S", 10}, {"T", 10}, {"E", 4}, {"P", 4}})
        for (int n = 1; n <= count; ++n)
            values << (setColumns.contains(prefix + QString::number(n)) ? "1" : "0");
    // The trailing five are the voice flag "1", the message, RP1, RP2 and the camera, so counting
    // from the end the camera is first, RP1 third and the voice fifth.
    values << "1" << msg << rp1 << rp2 << cam;
    return values;
}

QStringList InEventValues(int inid, const QString& name, const QString& uid)
{
    // An input event line: INID, a "0", the name and the UID, then the tail, which makes 42 values
    // after the index.
    return QStringList{QString::number(inid), "0", name, uid} +
           Tail({"131", "3", "02", "007"}, "Night", {"S3", "T4", "P2"}, "Msg", "mono, 2500", "pulse, 5 50 2 3", "2");
}

QStringList ServiceEventValues(const QString& type, const QString& name, const QString& uid)
{
    // A service event line: type, EVQ, ECM, name and UID, then the tail, which makes 43 values,
    // one more than the other two tables.
    return QStringList{type, "0,2,", "ad", name, uid} +
           Tail({"399", "3", "05", "012"}, "DEFAULT", {"S1", "T10", "E4"}, "Low", "on", "", "1");
}

QStringList UevCfgValues(const QString& name, const QString& command, const QString& uid)
{
    // An SMS command line: name, command, ECM and UID, then the tail, which makes 42 values; the
    // command here contains a comma.
    return QStringList{name, command, "a", uid} +
           Tail({"401", "3", "01", "002"}, "DEFAULT", {"S3", "P1"}, "Armed", "off", "switch", "");
}

// Every field of every row, hidden rows included, "NAME=value" joined.
QStringList Rows(TMemData& table)
{
    // Lists every field in field order so that two tables can be compared whole; the filter is off
    // during the walk and restored afterwards, and the cursor ends past the last row.
    QStringList rows;
    const bool filtered = table.Filtered();
    table.SetFiltered(false);
    for (table.First(); !table.Eof(); table.Next())
    {
        QStringList fields;
        for (int i = 0; i < table.FieldCount(); ++i)
            fields << table.Field(i).FieldName() + "=" + table.Field(i).AsString();
        rows << fields.join(' ');
    }
    table.SetFiltered(filtered);
    return rows;
}

QString Value(TMemData& table, const QString& field)
{
    return table.FieldByName(field).AsString();
}

// The main data module with the inputs, schemes and the three event tables.
struct TEvents : TDeviceTableModules
{
    // The base constructor receives the Wi-Fi and Pro settings as a callback on the main module,
    // and the event modules are built only in the body, after the base.
    explicit TEvents(bool wifi = false, bool pro = true)
        : TDeviceTableModules([=](TdmMain& main) {
              main.SetSetting("IS_WIFI_VERSION", wifi);
              main.SetSetting("IS_PRO_VERSION", pro);
          })
    {
        in = std::make_unique<TdmInEvents>(*dm, inputs.get(), shemas.get());
        service = std::make_unique<TdmServiceEvents>(*dm, shemas.get());
        sms = std::make_unique<TdmUevCfg>(*dm, shemas.get());
    }
    ~TEvents()
    {
        // Released in reverse order of creation, before the base releases the data module, inputs
        // and schemes they were built on.
        sms.reset();
        service.reset();
        in.reset();
    }
    std::unique_ptr<TdmInEvents> in;
    std::unique_ptr<TdmServiceEvents> service;
    std::unique_ptr<TdmUevCfg> sms;
};
} // namespace

// ---------------------------------------------------------------------------------------------
// Reply lines

// Each table's pieces land in their fields; the handlers' derived values are overwritten by the
// later pieces, so a row holds exactly what the module sent; the mode words follow the programs.
TEST(EventReplyTest, LinesGiveRowsAsSent)
{
    TEvents e;
    e.in->RefreshFrom(TableReplyText({Line(0, InEventValues(3, "Window", "B2C3D4E5F6"))}));
    TMemData& in = e.in->mdInEvents;
    ASSERT_EQ(in.RecordCount(), 1);
    EXPECT_EQ(Value(in, "INID"), "3");
    EXPECT_EQ(Value(in, "NAME"), "Window");
    EXPECT_EQ(Value(in, "UID"), "B2C3D4E5F6");
    // The four code pieces come through unchanged, padding included: 131, 3, 02, 007.
    EXPECT_EQ(Value(in, "CCODE") + Value(in, "CTYPE") + Value(in, "CPART") + Value(in, "CZONE"), "131302007");
    // Flags set in the tail read 1 and the rest 0: S3 1, S2 0, T4 1, P2 1.
    EXPECT_EQ(Value(in, "S3") + Value(in, "S2") + Value(in, "T4") + Value(in, "P2"), "1011");
    // Each mode word is the first word of its program: "mono, 2500" gives mono and "pulse, 5 50 2
    // 3" gives pulse, while RP1 keeps its full text.
    EXPECT_EQ(Value(in, "RP1.DISPLAY") + "/" + Value(in, "RP2.DISPLAY"), "mono/pulse");
    EXPECT_EQ(Value(in, "RP1"), "mono, 2500");
    // CAM is 2 from the line's last piece, and STATUS is 0 for a read row.
    EXPECT_EQ(Value(in, "CAM") + Value(in, "STATUS"), "20");

    e.service->RefreshFrom(TableReplyText({Line(0, ServiceEventValues("PWR", "Supply", "D4E5F6A7B8")),
                                           Line(1, ServiceEventValues("MTC", "Call", "C3D4E5F6A7"))}));
    TMemData& s = e.service->mdServiceEvents;
    ASSERT_EQ(s.RecordCount(), 2);
    EXPECT_EQ(Value(s, "CCODE") + Value(s, "CTYPE") + Value(s, "CPART") + Value(s, "CZONE"), "399305012");
    // EVQ and ECM hold what the line sent, even though setting ETYPE on its own empties them.
    EXPECT_EQ(Value(s, "EVQ") + "|" + Value(s, "ECM"), "0,2,|ad") << "the type change ran before the pieces";
    // T10 and E4 are set, and the program "on" gives the mode word on.
    EXPECT_EQ(Value(s, "T10") + Value(s, "E4") + Value(s, "RP1.DISPLAY"), "11on");

    e.sms->RefreshFrom(TableReplyText({Line(0, UevCfgValues("Arm", "open, sesame", "E5F6A7B8C9"))}));
    TMemData& u = e.sms->mdUevCfg;
    // The command, comma included, lands whole in CMD.
    EXPECT_EQ(Value(u, "CMD") + "|" + Value(u, "ECM") + "|" + Value(u, "NAME"), "open, sesame|a|Arm");
    EXPECT_EQ(Value(u, "S3") + Value(u, "P1") + Value(u, "RP2.DISPLAY"), "11switch");
}

// A reply line gives the row that the table's own rules give its pieces: a new row with its defaults,
// each piece set in the line's order through its field's change rule, then STATUS 0. The lines vary
// what a rule reads: the relay programs, the input, the service type (in the list, out of it, the call
// type, none), empty and padded numbers; the plain lines are those of the benchmark's large image.
TEST(EventReplyTest, RowsAreThoseOfTheFieldRules)
{
    // Builds each line's row the way an editor would: it appends a row, sets each value on the
    // field the table's binding gives for its position, sets STATUS to ssNone and posts. The read
    // must produce the same rows.
    const auto through = [](TdmEventTable& t, const QList<QStringList>& lines) {
        TMemData& table = t.Table();
        const QStringList& fields = t.Binding().Fields;
        for (const QStringList& values : lines)
        {
            table.Append();
            for (qsizetype n = 0; n < values.size() && n < fields.size(); ++n)
            {
                // An empty name in the binding marks a position with no field, and its value is
                // skipped.
                if (fields[n].isEmpty())
                    continue;
                TMemField& field = table.FieldByName(fields[n]);
                // A blank integer value becomes a null field rather than a number; padded values
                // such as " 7 " go through SetAsString as they are.
                if (field.DataType() == TFieldType::Integer && values[n].trimmed().isEmpty())
                    field.Clear();
                else
                    field.SetAsString(values[n]);
            }
            table.FieldByName("STATUS").SetAsInteger(ssNone);
            table.Post();
        }
    };
    // The programs RP1 and RP2, and a piece of the tail (from its end) changed.
    const auto vary = [](QStringList values, const QString& rp1, const QString& rp2, int fromEnd = 0,
                         const QString& piece = {}) {
        values[values.size() - 3] = rp1;
        values[values.size() - 2] = rp2;
        if (fromEnd > 0)
            values[values.size() - fromEnd] = piece;
        return values;
    };
    const QStringList plain = Tail({"130", "1", "01", "001"}, "DEFAULT", {}, "Door", "", "", "");
    // Distances from the end of a line: 33 lands on S1 (38 − 33 = 5, just after the four codes and
    // the scheme), and 5 lands on the voice flag.
    constexpr int S1 = 33, VI = 5;
    struct TCase
    {
        const char* table;
        QList<QStringList> lines;
    };
    // For each table the lines vary the programs (on/off, unknown words, switch, bogus), the input
    // number, the service type (XYZ, MTC, an empty type, MRS2), an emptied S1, a blank or padded
    // voice, and a padded S1.
    const TCase cases[] = {
        {"INEV",
         {QStringList{"0", "1", "0", "Event 0", "A000000000"} + plain.mid(1), InEventValues(3, "Window", "B2C3D4E5F6"),
          vary(InEventValues(0, "Zero", "0000000001"), "on", "off", S1, ""),
          vary(InEventValues(12, "Twelve", "0000000002"), "", "", VI, " 7 "),
          vary(InEventValues(2, "Two", "0000000003"), "switch", "bogus"),
          vary(InEventValues(5, "Five", "0000000004"), "onx", "mono", VI, "")}},
        {"SRVEV",
         {QStringList{"PWR", "", "", "Supply 0", "B000000000"} + plain,
          ServiceEventValues("PWR", "Supply", "D4E5F6A7B8"), ServiceEventValues("MTC", "Call", "C3D4E5F6A7"),
          vary(ServiceEventValues("ARM", "Arm", "0000000005"), "pulse, 5 50 2 3", "on"),
          vary(ServiceEventValues("XYZ", "Unknown", "0000000006"), "", "switch 2", S1, ""),
          vary(ServiceEventValues("", "None", "0000000007"), "off", "", VI, ""),
          ServiceEventValues("MRS2", "Output", "0000000008")}},
        {"UEVCFG",
         {QStringList{"Command 0", "cmd 0", "a", "C000000000"} + plain,
          UevCfgValues("Arm", "open, sesame", "E5F6A7B8C9"),
          vary(UevCfgValues("Off", "off", "0000000009"), "mono", "pulse", S1, " 1"),
          vary(UevCfgValues("None", "", "000000000A"), "", "", VI, "")}},
    };
    // Two independent module sets, so rows built by reading never meet rows built through the
    // rules.
    TEvents read;
    TEvents rules;
    for (const TCase& c : cases)
    {
        // Picks the table whose module table name matches the case; a name that no table has
        // throws, which fails the test.
        const auto find = [&](TEvents& e) -> TdmEventTable& {
            for (TdmEventTable* t :
                 {static_cast<TdmEventTable*>(e.in.get()), static_cast<TdmEventTable*>(e.service.get()),
                  static_cast<TdmEventTable*>(e.sms.get())})
                if (t->Binding().ModuleTable == QLatin1String(c.table))
                    return *t;
            throw std::logic_error(c.table);
        };
        TdmEventTable& fromReply = find(read);
        TdmEventTable& fromRules = find(rules);
        QStringList reply;
        for (qsizetype i = 0; i < c.lines.size(); ++i)
            reply << Line(int(i), c.lines[i]);
        // Lines are numbered 0, 1, 2 and so on.
        fromReply.RefreshFrom(TableReplyText(reply));
        through(fromRules, c.lines);
        ASSERT_EQ(fromReply.Table().RecordCount(), c.lines.size()) << c.table;
        const QStringList got = Rows(fromReply.Table());
        const QStringList expected = Rows(fromRules.Table());
        // Compared line by line, so each differing row is reported with its table and line.
        for (qsizetype i = 0; i < expected.size(); ++i)
            EXPECT_EQ(got.value(i), expected[i]) << c.table << " line " << i;
    }
}

// A line one piece short is refused (the stage then fails); an empty reply gives an empty table.
TEST(EventReplyTest, ShortLinesAreRefused)
{
    TLogCapture log;
    TEvents e;
    struct TCase
    {
        TdmEventTable* table;
        QStringList values;
    };
    const TCase cases[] = {
        {e.in.get(), InEventValues(1, "A", "0000000001")},
        {e.service.get(), ServiceEventValues("NW", "B", "0000000002")},
        {e.sms.get(), UevCfgValues("C", "x", "0000000003")},
    };
    for (const TCase& c : cases)
    {
        const QString table = c.table->Binding().ModuleTable;
        // The same line with its last value removed, sent after a complete line.
        QStringList shortValues = c.values;
        shortValues.removeLast();
        EXPECT_THROW(c.table->RefreshFrom(TableReplyText({Line(0, c.values), Line(1, shortValues)})),
                     TDeviceTable::TBadLine)
            << table.toStdString();
        // InitTable clears the failed read before the empty reply, which gives an empty table with
        // its controls enabled.
        c.table->InitTable();
        c.table->RefreshFrom(TableReplyText({}));
        EXPECT_TRUE(c.table->Table().IsEmpty()) << table.toStdString();
        EXPECT_FALSE(c.table->Table().ControlsDisabled());
        // A flag the module leaves empty is no recipient; a flag that is no number is a bad line.
        QStringList noFlag = c.values;
        // Index size − 38 + 5 is S1: the tail starts 38 from the end, and S1 follows the four
        // codes and the scheme.
        noFlag[noFlag.size() - 38 + 5] = "";
        c.table->RefreshFrom(TableReplyText({Line(0, noFlag)}));
        // An empty flag reads as 0.
        EXPECT_EQ(c.table->Table().FieldByName("S1").AsInteger(), 0) << table.toStdString();
        noFlag[noFlag.size() - 38 + 5] = "x";
        // The same position holding "x" fails as a bad line.
        EXPECT_THROW(c.table->RefreshFrom(TableReplyText({Line(1, noFlag)})), TDeviceTable::TBadLine);
    }
}

// The SMS command of a reply line never reaches the log.
TEST(EventReplyTest, CommandsStayOutOfTheLog)
{
    TLogCapture log;
    TEvents e;
    // POWER_USER and LOG_DEBUG make the read write its lines to the log.
    e.dm->SetSetting("POWER_USER", true);
    e.dm->SetSetting("LOG_DEBUG", true);
    e.sms->RefreshFrom(TableReplyText({Line(0, UevCfgValues("Arm", "open, sesame", "E5F6A7B8C9"))}));
    ASSERT_EQ(Value(e.sms->mdUevCfg, "CMD"), "open, sesame");
    const QString text = log.Text();
    EXPECT_TRUE(text.contains("E5F6A7B8C9")) << "the line is logged";
    // The UID shows that the line reached the log; the command text must not appear in it.
    EXPECT_FALSE(text.contains("sesame")) << text.toStdString();
}

// ---------------------------------------------------------------------------------------------
// Handlers

TEST(EventHandlerTest, RelayProgramsAndModeWordsFollowEachOther)
{
    TEvents e;
    // Each of the three tables takes the same steps on a freshly appended row.
    for (TdmEventTable* t : {static_cast<TdmEventTable*>(e.in.get()), static_cast<TdmEventTable*>(e.service.get()),
                             static_cast<TdmEventTable*>(e.sms.get())})
    {
        TMemData& table = t->Table();
        t->AppendEvent();
        struct TStep
        {
            const char* field;
            const char* value;
            const char* program;
            const char* word;
        };
        // Each step sets one field and checks both. A mode word brings its default program (mono
        // gives "mono, 1500", pulse gives "pulse, 10 100 1 5"). A program brings its first word
        // (switch 2 gives switch), or an empty word when the program is unknown (onx). An empty
        // word empties the program, and an unknown word empties the program but is itself kept.
        const TStep steps[] = {
            {"RP1.DISPLAY", "mono", "mono, 1500", "mono"},
            {"RP1", "mono, 3000", "mono, 3000", "mono"},
            {"RP1.DISPLAY", "pulse", "pulse, 10 100 1 5", "pulse"},
            {"RP1", "switch 2", "switch 2", "switch"},
            {"RP1", "onx", "onx", ""},
            {"RP1.DISPLAY", "on", "on", "on"},
            {"RP1.DISPLAY", "", "", ""},
            {"RP1.DISPLAY", "bogus", "", "bogus"},
        };
        for (const TStep& step : steps)
        {
            table.FieldByName(step.field).SetAsString(step.value);
            EXPECT_EQ(Value(table, "RP1"), step.program) << step.field << "=" << step.value;
            EXPECT_EQ(Value(table, "RP1.DISPLAY"), step.word) << step.field << "=" << step.value;
        }
        table.FieldByName("RP2").SetAsString("off");
        EXPECT_EQ(Value(table, "RP2.DISPLAY"), "off");
        {
            // While TImportingHold lives, the data module reports importing and setting RP2 leaves
            // RP2.DISPLAY alone; the hold ends with its scope.
            TImportingHold importing(*e.dm);
            table.FieldByName("RP2").SetAsString("pulse, 1 2 3 4");
            EXPECT_EQ(Value(table, "RP2.DISPLAY"), "off") << "no sync while loading";
        }
        EXPECT_FALSE(e.dm->Importing());
        // The appended row is cancelled, so nothing is posted.
        t->CancelEvent();
    }
}

TEST(EventHandlerTest, NewRowsAndTheInputChange)
{
    TEvents e;
    TMemData& in = e.in->mdInEvents;
    // A new input event starts at input 1 with codes 130, 01 and 001, CTYPE 1, voice 1, the
    // DEFAULT scheme, STATUS 0 and a UID of ten uppercase hexadecimal digits.
    e.in->AppendInEvents();
    EXPECT_EQ(Value(in, "INID") + Value(in, "CCODE") + Value(in, "CPART") + Value(in, "CZONE"), "113001001");
    EXPECT_EQ(Value(in, "CTYPE") + Value(in, "VI") + Value(in, "SNAME") + Value(in, "STATUS"), "11DEFAULT0");
    EXPECT_TRUE(QRegularExpression("^[0-9A-F]{10}$").match(Value(in, "UID")).hasMatch());
    in.FieldByName("CCODE").SetAsString("999");
    in.FieldByName("INID").SetAsInteger(4);
    // Changing INID to 4 resets CCODE to 130 over the edited 999 and sets CZONE to 004 from the
    // input number, while CPART stays 01.
    EXPECT_EQ(Value(in, "CCODE") + Value(in, "CPART") + Value(in, "CZONE"), "13001004");
    e.in->PostInEvent(ssNew);

    TMemData& s = e.service->mdServiceEvents;
    e.service->AppendServiceEvents();
    // A new service event starts as type NW with CCODE 363, CZONE 000, CPART 00 and CTYPE 1.
    EXPECT_EQ(Value(s, "ETYPE") + Value(s, "CCODE") + Value(s, "CZONE") + Value(s, "CPART") + Value(s, "CTYPE"),
              "NW363000001");

    TMemData& u = e.sms->mdUevCfg;
    e.sms->AppendUevCfg();
    // A new SMS command starts with CCODE 000, CPART 00, CZONE 000 and CTYPE 1, the DEFAULT scheme
    // and no ECM.
    EXPECT_EQ(Value(u, "CCODE") + Value(u, "CPART") + Value(u, "CZONE") + Value(u, "CTYPE"), "000000001");
    EXPECT_EQ(Value(u, "SNAME") + "|" + Value(u, "ECM"), "DEFAULT|");
    e.sms->PostUevCfg(ssNew);
    // A snapshot of the posted new row, STATUS included, to compare with after the edit.
    const QStringList before = Rows(u);
    ASSERT_TRUE(e.sms->ModifyUevCfg());
    u.FieldByName("CMD").SetAsString("arm now");
    u.FieldByName("ECM").SetAsString("ad");
    e.sms->PostUevCfg(ssModified);
    QStringList after = Rows(u);
    // Putting back the two edited values in the text must give the snapshot again, so editing CMD
    // and ECM changed nothing else and posting as modified left the new row's STATUS as it was.
    after[0].replace("CMD=arm now", "CMD=").replace("ECM=ad", "ECM=");
    EXPECT_EQ(after, before) << "CMD and ECM touch no other field";
}

// The type change sets the qualifier and the type's codes, and empties the call columns.
TEST(EventHandlerTest, TypeChangeSetsCodes)
{
    struct TCase
    {
        const char* from;      // type of the row before
        const char* qualifier; // CTYPE before
        const char* to;
        const char* expected; // CTYPE CCODE CZONE CPART | EVQ | ECM
    };
    // Each expected value is CTYPE, CCODE, CZONE and CPART run together, then EVQ and ECM. For
    // example, NW to RARM gives CTYPE 3, CCODE 407, CZONE 000 and CPART 01 and empties EVQ and
    // ECM, while MTC as the target keeps "0,1," and "a".
    const TCase cases[] = {
        {"MTC", "3", "TST", "160200000||"},     {"NW", "3", "PWR", "330200000||"},  {"NW", "1", "RARM", "340700001||"},
        {"NW", "1", "MNLA2", "166500200||"},    {"NW", "1", "MRS3", "166800300||"}, {"MTC", "1", "MTUC", "166000000||"},
        {"NW", "1", "MTC", "166000000|0,1,|a"}, {"NW", "1", "XYZ", "136300000||"}, // not in the list: codes stay
    };
    TEvents e;
    TMemData& s = e.service->mdServiceEvents;
    for (const TCase& c : cases)
    {
        e.service->AppendServiceEvents();
        s.FieldByName("ETYPE").SetAsString(c.from);
        s.FieldByName("CTYPE").SetAsString(c.qualifier);
        // EVQ and ECM are filled after the first type change, so only the change under test can
        // empty them.
        s.FieldByName("EVQ").SetAsString("0,1,");
        s.FieldByName("ECM").SetAsString("a");
        s.FieldByName("ETYPE").SetAsString(c.to);
        EXPECT_EQ(Value(s, "CTYPE") + Value(s, "CCODE") + Value(s, "CZONE") + Value(s, "CPART") + "|" +
                      Value(s, "EVQ") + "|" + Value(s, "ECM"),
                  c.expected)
            << c.from << " -> " << c.to;
        // Each case cancels its row, so the next one starts from a fresh row.
        e.service->CancelServiceEvent();
    }
}

// The type list follows the edition and the variant; a type missing from it changes no code.
TEST(EventHandlerTest, TypeListsByEditionAndVariant)
{
    // With Wi-Fi and without Pro, the type list has fourteen entries.
    TEvents e(true, false);
    TMemData& types = e.service->mdErrorTypes;
    QStringList codes;
    for (types.First(); !types.Eof(); types.Next())
        codes << Value(types, "CODE");
    EXPECT_EQ(codes, (QStringList{"NW", "PWR", "ARM", "RARM", "DA", "RDA", "AFL", "AFR", "TST", "EDS", "LDS", "MNLA1",
                                  "MNLA2", "CFC"}));
    e.service->AppendServiceEvents();
    TMemData& s = e.service->mdServiceEvents;
    s.FieldByName("ETYPE").SetAsString("MRS2");
    // MRS2 is not in this list, so setting it leaves the new row's CCODE at 363 and CZONE at 000.
    EXPECT_EQ(Value(s, "CCODE") + Value(s, "CZONE"), "363000");
    e.service->CancelServiceEvent();

    // After switching to the modem and Pro editions the list holds 24 types, starting with GSM
    // under ID 1.
    e.dm->SetModemVersion();
    e.dm->SetProVersion();
    EXPECT_EQ(types.RecordCount(), 24);
    types.First();
    EXPECT_EQ(Value(types, "CODE") + Value(types, "ID") + Value(types, "CAPTION"), "GSM1GSM hiba");
    ASSERT_TRUE(types.Locate("CODE", "MRS4"));
    // MRS4 carries CID 668, PARTITION 00 and ZONE 004.
    EXPECT_EQ(Value(types, "CID") + Value(types, "PARTITION") + Value(types, "ZONE"), "66800004");
    QStringList ecm;
    // The walk starts where the cursor stands, without First; the expected list begins with the
    // empty none entry, so the cursor must be on the first row.
    for (TMemData& t = e.service->mdEcmTypes; !t.Eof(); t.Next())
        ecm << Value(t, "ID") + ":" + Value(t, "CAPTION");
    EXPECT_EQ(ecm, (QStringList{":(Nincs)", "a:Csak élesítés", "d:Csak hatástalanítás", "ad:Élesítés/Hatástalanítás"}));
    // The SMS module's event type lookup stands on ID 1 with its caption.
    EXPECT_EQ(Value(e.sms->mdEventTypes, "ID") + Value(e.sms->mdEventTypes, "CAPTION"), "1Riasztás");
}

// ---------------------------------------------------------------------------------------------
// Editing operations and recipient columns

TEST(EventEditTest, ClearFieldMarksChangedRowsOnly)
{
    TEvents e;
    TMemData& in = e.in->mdInEvents;
    // Two read rows, A and B; both lines set S3 and leave T3 at 0.
    e.in->RefreshFrom(
        TableReplyText({Line(0, InEventValues(1, "A", "000000000A")), Line(1, InEventValues(2, "B", "000000000B"))}));
    ASSERT_TRUE(in.Locate("NAME", "B"));
    // B's S3 is set to 0 through the bare table, so its STATUS stays 0.
    in.Edit();
    in.FieldByName("S3").SetAsInteger(0);
    in.Post();
    // A new row C with S3 and T3 set, posted as new.
    e.in->AppendInEvents();
    in.FieldByName("NAME").SetAsString("C");
    in.FieldByName("S3").SetAsInteger(1);
    in.FieldByName("T3").SetAsInteger(1);
    e.in->PostInEvent(ssNew);
    ASSERT_TRUE(in.Locate("NAME", "A"));

    e.dm->ClearSmsNumber("3"); // the recipient handlers: S3 and T3 of every event table
    EXPECT_EQ(Value(in, "NAME"), "A") << "the current row stays";
    QStringList rows;
    for (in.First(); !in.Eof(); in.Next())
        rows << Value(in, "NAME") + ":" + Value(in, "S3") + ":" + Value(in, "T3") + ":" + Value(in, "STATUS");
    // The rule traced on S3 and T3: a flag at 1 is emptied and a 0 stays. A changed, so its STATUS
    // becomes 2; B did not change and keeps 0; C keeps STATUS 1 as a new row.
    EXPECT_EQ(rows, (QStringList{"A::0:2", "B:0:0:0", "C:::1"}));
}

TEST(EventEditTest, CloneUseAndInputOperations)
{
    TEvents e;
    TMemData& in = e.in->mdInEvents;
    e.in->RefreshFrom(
        TableReplyText({Line(0, InEventValues(4, "A", "000000000A")), Line(1, InEventValues(2, "B", "000000000B"))}));
    ASSERT_TRUE(in.Locate("NAME", "A"));
    // A is the first row read, so the first entry from Rows is its full text; Locate is repeated
    // because Rows leaves the cursor past the end.
    const QString source = Rows(in).first();
    ASSERT_TRUE(in.Locate("NAME", "A"));
    ASSERT_TRUE(e.in->CloneInEvent());
    // The clone is an unposted row with STATUS 1 and a fresh UID.
    EXPECT_EQ(Value(in, "STATUS"), "1");
    EXPECT_NE(Value(in, "UID"), "000000000A");
    in.FieldByName("NAME").SetAsString("A2");
    e.in->PostInEvent(ssNew);
    QString copy = Rows(in).last();
    // Once A's UID, name and status are put back, the text of the copy must match the source field
    // for field.
    copy.replace(QRegularExpression("UID=\\w+"), "UID=000000000A")
        .replace("NAME=A2", "NAME=A")
        .replace("STATUS=1", "STATUS=0");
    EXPECT_EQ(copy, source) << "every value copied, relay programs and mode words included";

    TMemData& s = e.service->mdServiceEvents;
    e.service->RefreshFrom(TableReplyText({Line(0, ServiceEventValues("PWR", "S", "000000000C"))}));
    ASSERT_TRUE(e.service->CloneServiceEvent());
    // Cloning runs no type change, so CCODE 399, CZONE 012 and EVQ "0,2," come through.
    EXPECT_EQ(Value(s, "CCODE") + Value(s, "CZONE") + Value(s, "EVQ"), "3990120,2,") << "a clone keeps its codes";
    e.service->CancelServiceEvent();

    // The schemes ask the three tables before a scheme goes.
    TMemData& schemes = e.shemas->mdShemas;
    // The input events read above use Night, so Night is in use; no table uses Spare until the SMS
    // row below names it.
    e.shemas->RefreshFrom(TableReplyText({"<0><Night><m1,1><><><><><>", "<1><Spare><m1,1><><><><><>"}));
    ASSERT_TRUE(schemes.Locate("NAME", "Night"));
    EXPECT_TRUE(e.shemas->IsUsedShema());
    ASSERT_TRUE(schemes.Locate("NAME", "Spare"));
    EXPECT_FALSE(e.shemas->IsUsedShema());
    e.sms->AppendUevCfg();
    e.sms->mdUevCfg.FieldByName("SNAME").SetAsString("Spare");
    e.sms->PostUevCfg(ssNew);
    EXPECT_TRUE(e.shemas->IsUsedShema());

    EXPECT_TRUE(e.in->HasInEvent(4));
    // HasInEvent looks rows up by INID, and DeleteInEvents(4) covers both rows with INID 4, the
    // one that was read and its clone.
    e.in->DeleteInEvents(4);
    EXPECT_FALSE(e.in->HasInEvent(4));
    EXPECT_TRUE(e.in->HasInEvent(2));
    QStringList states;
    for (const QString& row : Rows(in))
        states << row.section("STATUS=", 1).section(' ', 0, 0);
    EXPECT_EQ(states, (QStringList{"3", "0"})) << "the read row marked, the new copy gone";
}

TEST(EventEditTest, InputLookupFollowsTheInputs)
{
    TEvents e;
    e.inputs->RefreshFrom(
        TableReplyText({"<0><IN1><A><NO><5><5><0><0><0><0><0><0>", "<1><IN2><B><NO><5><5><0><0><0><0><0><0>"}));
    e.in->InitIns(); // what the input read calls afterwards
    QStringList ins;
    for (TMemData& t = e.in->mdIns; !t.Eof(); t.Next())
        ins << Value(t, "ID") + ":" + Value(t, "CAPTION");
    // Each input appears under its number, with its ID as the caption: IN1 gives 1 and IN2 gives
    // 2.
    EXPECT_EQ(ins, (QStringList{"1:IN1", "2:IN2"}));
    EXPECT_EQ(Value(e.in->mdInEventTypes, "CAPTION"), "Riasztás");
}

// ---------------------------------------------------------------------------------------------
// Text form

// Saving and loading keeps every field of every row: the type change and the relay sync stay
// quiet while the rows load, so a service event keeps its own codes and call columns.
TEST(EventTextFormTest, RoundTripKeepsEveryField)
{
    TEvents e;
    e.in->RefreshFrom(TableReplyText({Line(0, InEventValues(3, "Window", "B2C3D4E5F6"))}));
    e.service->RefreshFrom(TableReplyText({Line(0, ServiceEventValues("MTC", "Call", "C3D4E5F6A7")),
                                           Line(1, ServiceEventValues("PWR", "Supply", "D4E5F6A7B8"))}));
    e.sms->RefreshFrom(TableReplyText({Line(0, UevCfgValues("Arm", "open, sesame", "E5F6A7B8C9"))}));
    // A mode word the program would not give: only a load that leaves the sync quiet keeps it.
    TMemData& in = e.in->mdInEvents;
    in.Edit();
    in.FieldByName("RP1.DISPLAY").SetAsString("mono");
    in.FieldByName("RP1").SetAsString("mono, 777");
    in.Post();

    // A second module set loads each table's text.
    TEvents other;
    for (const auto& [from, to] : {std::pair<TdmEventTable*, TdmEventTable*>{e.in.get(), other.in.get()},
                                   {e.service.get(), other.service.get()},
                                   {e.sms.get(), other.sms.get()}})
    {
        // Saves, loads into the other set, compares every field, then saves again and compares the
        // bytes.
        const QByteArray text = from->SaveToText();
        QString error;
        ASSERT_TRUE(to->LoadFromText(text, &error)) << error.toStdString();
        EXPECT_EQ(Rows(to->Table()), Rows(from->Table())) << from->Binding().ModuleTable.toStdString();
        EXPECT_EQ(to->SaveToText(), text);
    }
    // The load leaves the data module out of importing.
    EXPECT_FALSE(other.dm->Importing());
    TMemData& s = other.service->mdServiceEvents;
    ASSERT_TRUE(s.Locate("NAME", "Supply"));
    // The values checked, 399, 3 and "0,2,", are the ones the read line sent.
    EXPECT_EQ(Value(s, "CCODE") + Value(s, "CTYPE") + Value(s, "EVQ"), "39930,2,");

    // The field order is the file's column order.
    const auto header = [](TdmEventTable& t) {
        // The header is the first CR LF line of the text, with the byte order mark removed, split
        // on tabs.
        return QString::fromUtf8(t.SaveToText()).section("\r\n", 0, 0).remove(QChar(0xFEFF)).split('\t');
    };
    const QStringList sms = {"S1", "S2", "S3", "S4", "S5", "S6", "S7", "S8", "S9", "S10"};
    const QStringList ep = {"E1", "E2", "E3", "E4", "P1", "P2", "P3", "P4"};
    const QStringList codes = {"CCODE", "CTYPE", "CPART", "CZONE", "SNAME"};
    // The input event and SMS files put T4 after T10, while the service file keeps T1 to T10 in
    // order.
    const QStringList t4Last = {"T1", "T2", "T3", "T5", "T6", "T7", "T8", "T9", "T10", "T4"};
    const QStringList rp1 = {"MSG", "RP1", "RP1.DISPLAY"};
    const QStringList rp2 = {"CAM", "RP2", "RP2.DISPLAY", "VI"};
    const QStringList inOrder =
        QStringList{"STATUS", "INID", "NAME"} + codes + sms + rp1 + QStringList{"UID"} + ep + rp2 + t4Last;
    const QStringList serviceOrder =
        QStringList{"STATUS", "NAME"} + codes + sms + rp1 + QStringList{"ETYPE", "UID"} + ep + rp2 +
        QStringList{"T1", "T2", "T3", "T4", "T5", "T6", "T7", "T8", "T9", "T10", "ECM", "EVQ"};
    // In the SMS file, S3 comes right after NAME, S1, S2 and CMD follow the codes, and S4 to S10
    // follow CMD.
    const QStringList smsOrder = QStringList{"STATUS", "NAME", "S3"} + codes + QStringList{"S1", "S2", "CMD"} +
                                 sms.mid(3) + rp1 + QStringList{"UID"} + ep + rp2 + t4Last + QStringList{"ECM"};
    EXPECT_EQ(header(*e.in), inOrder);
    EXPECT_EQ(header(*e.service), serviceOrder);
    EXPECT_EQ(header(*e.sms), smsOrder);
}

// ---------------------------------------------------------------------------------------------
// Against the simulated module

namespace
{
// The event tables against the simulated module; the image comes from ImageName, which a subclass
// may replace.
class EventTablesEndToEndTest : public DeviceTablesLinkTest
{
protected:
    void SetUp() override
    {
        // StartTables is given the image and the Schemes and AdminPermissions configuration
        // tables.
        ASSERT_NO_FATAL_FAILURE(StartTables(ImageName(), {TConfigTable::Schemes, TConfigTable::AdminPermissions}));
        in = std::make_unique<TdmInEvents>(*stages->dm, nullptr, nullptr);
        // Here the modules get no inputs module and no schemes module.
        service = std::make_unique<TdmServiceEvents>(*stages->dm, nullptr);
        sms = std::make_unique<TdmUevCfg>(*stages->dm, nullptr);
    }

    void TearDown() override
    {
        sms.reset();
        service.reset();
        in.reset();
        StopDeviceTables();
    }

    virtual QString ImageName() const { return "event-tables.txt"; }

    // "column=value" of the image's row whose uid is given.
    QString ImageValue(const QString& table, const QString& uid, const QString& column)
    {
        // Finds the image row whose uid column holds the given UID and returns its value in
        // column; it returns "(no row)" when no row matches, as for a deleted row.
        const QStringList columns = ColumnsOf(table);
        for (const QStringList& row : Image().Rows(table))
            if (row.value(columns.indexOf("uid")) == uid)
                return row.value(columns.indexOf(column));
        return "(no row)";
    }

    static QStringList ColumnsOf(const QString& table)
    {
        // Column names come from event-tables.txt whatever ImageName returns: the line after
        // "[TABLE name n]" is taken, and the text after its first '=' is split on commas.
        QFile file(ImageFile("event-tables.txt"));
        EXPECT_TRUE(file.open(QIODevice::ReadOnly));
        const QStringList lines = QString::fromUtf8(file.readAll()).split('\n');
        const qsizetype at = lines.indexOf(QRegularExpression("^\\[TABLE " + table + " \\d+\\]$"));
        return lines.value(at + 1).section('=', 1).split(',');
    }

    std::unique_ptr<TdmInEvents> in;
    std::unique_ptr<TdmServiceEvents> service;
    std::unique_ptr<TdmUevCfg> sms;
};
} // namespace

TEST_P(EventTablesEndToEndTest, ReadEditWriteAndReadBack)
{
    // The read must show no message and give the rows of the image.
    ASSERT_TRUE(stages->Run(0));
    EXPECT_TRUE(ui.messages.isEmpty()) << ui.messages.join(" | ").toStdString();
    TMemData& i = in->mdInEvents;
    TMemData& s = service->mdServiceEvents;
    TMemData& u = sms->mdUevCfg;
    ASSERT_EQ(RowStates(i, "NAME"), (QStringList{"Door open:0", "Window:0"}));
    ASSERT_EQ(RowStates(s, "NAME"), (QStringList{"Call:0", "Supply:0"}));
    ASSERT_EQ(RowStates(u, "NAME"), (QStringList{"Arm by SMS:0", "Disarm:0"}));
    ASSERT_TRUE(s.Locate("NAME", "Supply"));
    EXPECT_EQ(Value(s, "CCODE") + Value(s, "RP2.DISPLAY"), "399switch");
    ASSERT_TRUE(u.Locate("NAME", "Arm by SMS"));
    EXPECT_EQ(Value(u, "CMD"), "open, sesame");

    // Disarm gets a new command and T4 set, Both is appended with its own command and ECM,
    // Window's mode word becomes pulse, and Call is deleted.
    ASSERT_TRUE(u.Locate("NAME", "Disarm"));
    ASSERT_TRUE(sms->ModifyUevCfg());
    u.FieldByName("CMD").SetAsString("new, secret");
    u.FieldByName("T4").SetAsInteger(1);
    sms->PostUevCfg(ssModified);
    sms->AppendUevCfg();
    u.FieldByName("NAME").SetAsString("Both");
    u.FieldByName("CMD").SetAsString("third, word");
    u.FieldByName("ECM").SetAsString("ad");
    sms->PostUevCfg(ssNew);
    // Kept to find the new row in the image and after the read-back.
    const QString newUid = Value(u, "UID");
    ASSERT_TRUE(i.Locate("NAME", "Window"));
    ASSERT_TRUE(in->ModifyInEvent());
    i.FieldByName("RP1.DISPLAY").SetAsString("pulse");
    in->PostInEvent(ssModified);
    ASSERT_TRUE(s.Locate("NAME", "Call"));
    service->DeleteServiceEvent();

    ASSERT_TRUE(stages->Run(1));
    EXPECT_EQ(stages->Status(), 0);
    EXPECT_TRUE(ui.messages.isEmpty()) << ui.messages.join(" | ").toStdString();
    // The edited command and flag reach the image row with UID F6A7B8C9D0.
    EXPECT_EQ(ImageValue("UEVCFG", "F6A7B8C9D0", "cmd"), "new, secret");
    EXPECT_EQ(ImageValue("UEVCFG", "F6A7B8C9D0", "t4"), "1");
    EXPECT_EQ(ImageValue("UEVCFG", newUid, "cmd") + "|" + ImageValue("UEVCFG", newUid, "ecm"), "third, word|ad");
    // The new row carries the defaults of a new SMS command: CCODE 000 and the DEFAULT scheme.
    EXPECT_EQ(ImageValue("UEVCFG", newUid, "ccode") + ImageValue("UEVCFG", newUid, "sname"), "000DEFAULT");
    // Setting the word pulse wrote its default program, and the input event's zone stayed 007.
    EXPECT_EQ(ImageValue("INEV", "B2C3D4E5F6", "rp1"), "pulse, 10 100 1 5");
    EXPECT_EQ(ImageValue("INEV", "B2C3D4E5F6", "czone"), "007");
    // The deleted Call row is gone from the image, while Supply keeps CCODE 399.
    EXPECT_EQ(ImageValue("SRVEV", "C3D4E5F6A7", "name"), "(no row)");
    EXPECT_EQ(ImageValue("SRVEV", "D4E5F6A7B8", "ccode"), "399");

    ASSERT_TRUE(stages->Run(0));
    // In the read-back, Both comes after the two rows read before and Call stays gone.
    EXPECT_EQ(RowStates(u, "NAME"), (QStringList{"Arm by SMS:0", "Disarm:0", "Both:0"}));
    EXPECT_EQ(RowStates(s, "NAME"), (QStringList{"Supply:0"}));
    ASSERT_TRUE(u.Locate("NAME", "Both"));
    EXPECT_EQ(Value(u, "CMD") + "|" + Value(u, "UID"), "third, word|" + newUid);
    ASSERT_TRUE(i.Locate("NAME", "Window"));
    EXPECT_EQ(Value(i, "RP1.DISPLAY") + "|" + Value(i, "RP1"), "pulse|pulse, 10 100 1 5");

    // Debug lines in clear hold the rows, never a command.
    const QString text = log.Text();
    EXPECT_TRUE(text.contains("F6A7B8C9D0"));
    // The reply rows in the log show the command column as asterisks.
    EXPECT_TRUE(text.contains("<Disarm><*****><d>")) << "the link's reply rows are masked by column";
    for (const char* command : {"sesame", "letmein", "secret", "third, word"})
        EXPECT_FALSE(text.contains(command)) << command;
}

INSTANTIATE_TEST_SUITE_P(Links, EventTablesEndToEndTest, testing::Values(TLink::InProcess, TLink::Hid), LinkName);

namespace
{
// The same fixture on an image whose service table has a short line.
class EventTablesShortLineTest : public EventTablesEndToEndTest
{
protected:
    QString ImageName() const override { return "event-tables-short.txt"; }
};
} // namespace

// A line the module sends short fails the read: the counter returns to 0, the failure is shown and
// no row of the table is left as if it were the module's.
TEST_P(EventTablesShortLineTest, ShortLineFailsTheRead)
{
    ASSERT_TRUE(stages->Run(0));
    EXPECT_EQ(stages->Status(), 0);
    EXPECT_EQ(stages->Type(), -1);
    ASSERT_FALSE(ui.messages.isEmpty());
    // The table is left empty, with none of the rows read before the short line.
    EXPECT_TRUE(service->mdServiceEvents.IsEmpty());
    EXPECT_FALSE(service->mdServiceEvents.ControlsDisabled());
    EXPECT_TRUE(log.Text().contains("SRVEV: line 1: line 1 has 42 values, 43 expected"));
}

// Both links again.
INSTANTIATE_TEST_SUITE_P(Links, EventTablesShortLineTest, testing::Values(TLink::InProcess, TLink::Hid), LinkName);
