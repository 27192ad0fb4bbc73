/*
 * Checks the ModuleCommand helpers against fixed expectations: the text each request builder
 * emits, how many records a request covers per connection mode and table, how count answers and
 * module-type answers are parsed, which values and item lists may go into a command, and which
 * received item counts as a given request's answer. Each test is table-driven: it runs a list of
 * cases through one function and tags every expectation with the case's input, so a failure names
 * the case. The helpers are free functions called with plain values, so the tests share no state
 * and need no particular order.
 */
#include "connection/ModuleCommand.h"

#include <gtest/gtest.h>

using namespace ModuleCommand;

namespace
{
// Pairs a builder's output with the line it must produce; call holds the call written out as text
// so that a mismatch names the builder that differs.
struct TGolden
{
    const char* call;
    // Computed while the cases array is initialized, so every builder has run before the first
    // comparison.
    QString actual;
    const char* expected;
};

// The expected lines were produced by Python's % operator on the module's request forms
// ("%s::%s::[+%d,%d]::{<__INDEXL()?><()?>}%s" % (...)), not by this code.
TEST(ModuleCommandTest, RequestLinesMatchTheModuleForms)
{
    // Every expected line ends in "\r\n"; EventReportSwitches returns three such lines, which are
    // joined with no separator so that they compare against one string.
    const TGolden cases[] = {
        {"PropRequest(\"REM:STS1?\")", PropRequest("REM:STS1?"), "PROP => REM:STS1?\r\n"},
        {"RowCountRequest(\"INEV\", \"<scheme=Scheme B>\")", RowCountRequest("INEV", "<scheme=Scheme B>"),
         "INEV::<scheme=Scheme B>::[*]::__ROWCNT?,__ROWMAX?\r\n"},
        {"StatexRequest(\"INCF\")", StatexRequest("INCF"), "INCF::STATEX\r\n"},
        {"RowsRequest(\"INCF\", \"\", 20, 10)", RowsRequest("INCF", "", 20, 10),
         "INCF::::[+20,10]::{<__INDEXL()?><()?>}\r\n"},
        {"RowsRequest(\"INEV\", \"<scheme=Scheme B>\", 0, 2)", RowsRequest("INEV", "<scheme=Scheme B>", 0, 2),
         "INEV::<scheme=Scheme B>::[+0,2]::{<__INDEXL()?><()?>}\r\n"},
        {"AddRequest(\"EVSCH\", \"<name=Scheme D><pr1=1>\")", AddRequest("EVSCH", "<name=Scheme D><pr1=1>"),
         "EVSCH::ADD::<name=Scheme D><pr1=1>\r\n"},
        {"ModifyRequest(\"EVSCH\", \"<name=Scheme A>\", \"<pr2=1><pr3=0>\")",
         ModifyRequest("EVSCH", "<name=Scheme A>", "<pr2=1><pr3=0>"),
         "EVSCH::<name=Scheme A>::[*]::{<pr2=1><pr3=0>}\r\n"},
        {"DeleteRequest(\"EVSCH\", \"<name=Scheme B>\")", DeleteRequest("EVSCH", "<name=Scheme B>"),
         "EVSCH::<name=Scheme B>::[*]::{<DEL>}\r\n"},
        {"ResetRequest(\"INEV\")", ResetRequest("INEV"), "INEV::RESET\r\n"},
        {"EventsRequest(7, 2)", EventsRequest(7, 2), "EVENTS::::[-7,2]::{<__INDEXL()?><()?>}\r\n"},
        {"DebugLogRequest(1, 2)", DebugLogRequest(1, 2), "DEBLOG::::[-1,2]::{<__INDEXL()?><()?>}\r\n"},
        {"PasswordRequest(\"AP2\", ...)", PasswordRequest("AP2", "0C9A8074F8640985DA6ABE73BA57ACCD"),
         "PROP => PERM:AP2=0C9A8074F8640985DA6ABE73BA57ACCD\r\n"},
        {"PasswordRequest(\"AP1\", ...)", PasswordRequest("AP1", "0C9A8074F8640985DA6ABE73BA57ACCD"),
         "PROP => PERM:AP1=0C9A8074F8640985DA6ABE73BA57ACCD\r\n"},
        {"RawRequest(\"AT+CSQ\")", RawRequest("AT+CSQ"), "AT+CSQ\r\n"},
        {"EventReportSwitches(true)", EventReportSwitches(true).join(QString()),
         "TAB => EVENTS<00>EVREP_ADD=1\r\nTAB => EVENTS<00>EVREP_CHONE=1\r\nTAB => EVENTS<00>EVREP_DEL=1\r\n"},
        {"EventReportSwitches(false)", EventReportSwitches(false).join(QString()),
         "TAB => EVENTS<00>EVREP_ADD=0\r\nTAB => EVENTS<00>EVREP_CHONE=0\r\nTAB => EVENTS<00>EVREP_DEL=0\r\n"},
    };
    // Converting to std::string lets gtest print both texts in full on a mismatch.
    for (const TGolden& c : cases)
        EXPECT_EQ(c.actual.toStdString(), std::string(c.expected)) << c.call;
}

// Each row gives the count per table in the order of tables, e.g. cmUDP expects 5 for CFG and
// EVSCH, 2 for EVCFG, INEV and SRVEV and 1 for APLIST, while cmUSB expects 10 for all six.
TEST(ModuleCommandTest, RecordsPerRequestByModeAndTable)
{
    const char* tables[] = {"CFG", "EVSCH", "EVCFG", "INEV", "SRVEV", "APLIST"};
    struct TRow
    {
        TConnectionMode mode;
        // Six entries, indexed by the same i as the six table names.
        int counts[6];
    };
    const TRow rows[] = {
        {cmUSB, {10, 10, 10, 10, 10, 10}}, {cmYUX, {1, 5, 1, 1, 1, 1}}, {cmVORNMon, {1, 1, 1, 1, 1, 1}},
        {cmVornApi, {1, 5, 1, 1, 1, 1}},   {cmUDP, {5, 5, 2, 2, 2, 1}}, {cmNone, {1, 1, 1, 1, 1, 1}},
    };
    for (const TRow& row : rows)
        for (int i = 0; i < 6; ++i)
            EXPECT_EQ(RecordsPerRequest(row.mode, tables[i]), row.counts[i])
                << ConnectionModeName(row.mode).toStdString() << " " << tables[i];
}

// ParseRowCount reads "__ROWCNT=n" with an optional ",__ROWMAX=m"; the STATEX cases carry ROWMAX
// on the third and ROWCNT on the fifth "\r"-separated line, and an answer with only four lines, or
// with a fifth line whose count is not a number, is refused.
TEST(ModuleCommandTest, CountParsersTakeTheirNumbersAndRefuseOtherText)
{
    struct TCase
    {
        bool statex;
        QString answer;
        bool ok;
        int count;
        // -1 where no maximum is taken, e.g. "__ROWCNT=3" gives count 3 and max -1; every refusal
        // expects count 0 and max -1.
        int max;
    };
    const TCase cases[] = {
        {false, "__ROWCNT=25,__ROWMAX=40", true, 25, 40},
        {false, "__ROWCNT=3", true, 3, -1},
        {false, "__ROWCNT=3,__ROWMAX=40,x=1", true, 3, -1}, // the maximum only with exactly two items
        {false, "__ROWCNT=abc,__ROWMAX=40", false, 0, -1},
        {false, "no count here", false, 0, -1},
        {false, "", false, 0, -1},
        {true, "INCF::STATEX\rROWSIZE= 64\rROWMAX= 40\rFREE= 15\rROWCNT= 25", true, 25, 40},
        {true, "T::STATEX\rA= 1\rROWMAX= 9\rB= 2\rROWCNT= 0", true, 0, 9},
        {true, "T::STATEX\rA= 1\rROWMAX= 9\rB= 2", false, 0, -1}, // four lines
        {true, "T::STATEX\rA= 1\rROWMAX= 9\rB= 2\rROWCNT= x", false, 0, -1},
        {true, "T::STATEX\rA= 1\rROWMAX= 9\rB= 2\rROWCNT", false, 0, -1},
        {true, "T::STATEX\rA= 1\rROWMAX= 9\rB= 2\rROWCNT=", false, 0, -1}, // nothing after the "="
    };
    for (const TCase& c : cases)
    {
        // No case expects -7, so starting from it shows that the parser writes both outputs on
        // every path, refusals included.
        int count = -7;
        int max = -7;
        QString error;
        const bool ok =
            c.statex ? ParseStatex(c.answer, count, max, error) : ParseRowCount(c.answer, count, max, error);
        EXPECT_EQ(ok, c.ok) << c.answer.toStdString();
        EXPECT_EQ(count, c.count) << c.answer.toStdString();
        EXPECT_EQ(max, c.max) << c.answer.toStdString();
        // A success must leave error empty, and every refusal must fill it with a reason.
        EXPECT_EQ(error.isEmpty(), c.ok) << c.answer.toStdString();
    }
}

// Text values refuse CR, LF, byte 03 and NUL, while "<" and ">" pass; TableValue refuses those
// same characters and also "<" and ">".
TEST(ModuleCommandTest, CommandValueCheckRefusesLineBreaksEtxNulAndTableDelimiters)
{
    struct TCase
    {
        QString value;
        TValueKind kind;
        bool ok;
        // Matched with contains, so the reason must spell the character exactly as given here,
        // e.g. "byte 03" or a quoted ">".
        const char* named; // the character the reason names (a refused value only)
    };
    const TCase cases[] = {
        {"REM:STATE=1", TValueKind::Text, true, ""},
        {"", TValueKind::Text, true, ""},
        {"SSID <home>", TValueKind::Text, true, ""}, // "<" and ">" are table delimiters only
        {"a\rPROP => REM:FRESET=1", TValueKind::Text, false, "CR"},
        {"a\nb", TValueKind::Text, false, "LF"},
        {QString("a") + QChar(0x03) + "b", TValueKind::Text, false, "byte 03"},
        {QString("a") + QChar(0) + "b", TValueKind::Text, false, "NUL"},
        {"Scheme A", TValueKind::TableValue, true, ""},
        {"a>b", TValueKind::TableValue, false, "\">\""},
        {"a<b", TValueKind::TableValue, false, "\"<\""},
        {"a\rb", TValueKind::TableValue, false, "CR"},
    };
    for (const TCase& c : cases)
    {
        QString error;
        EXPECT_EQ(CheckCommandValue(c.value, c.kind, error), c.ok) << c.value.toStdString();
        EXPECT_EQ(error.isEmpty(), c.ok) << error.toStdString();
        if (!c.ok)
        {
            EXPECT_TRUE(error.contains(c.named)) << error.toStdString();
        }
    }
}

// A valid list is zero or more "<name=value>" items placed back to back: the name must not be
// empty, the value may be empty but may hold no "<", ">" or line break, nothing may stand before
// or after the items, and an empty list passes only when allowEmpty is set.
TEST(ModuleCommandTest, ItemListsMustBeNameValueItemsWithNothingAround)
{
    struct TCase
    {
        QString items;
        bool allowEmpty;
        bool ok;
    };
    const TCase cases[] = {
        {"<name=Scheme A><pr1=1>", false, true},
        {"<name=>", false, true},
        {"", true, true},
        {"", false, false},
        {"<name=a>b>", false, false},  // a ">" inside a value
        {"<name=a<b>", false, false},  // a "<" inside a value
        {"<name=a", false, false},     // no closing ">"
        {"x<name=a>", false, false},   // text before the first item
        {"<name=a>x", false, false},   // text after the last item
        {"<=a>", false, false},        // no name
        {"<DEL>", false, false},       // not name=value
        {"<name=a\nb>", false, false}, // line break
    };
    for (const TCase& c : cases)
    {
        QString error;
        EXPECT_EQ(CheckItemList(c.items, c.allowEmpty, error), c.ok) << c.items.toStdString();
        EXPECT_EQ(error.isEmpty(), c.ok) << c.items.toStdString();
    }
}
} // namespace

namespace
{
// Which item counts as a request's answer: a late answer of another request, or the module-type item
// a relay sends by itself, is never taken for it.
TEST(ModuleCommandTest, AnItemIsTheAnswerOnlyOfARequestItCanAnswer)
{
    struct TCase
    {
        QString request;
        QString item;
        // One of Answer (the item belongs to the request), Other (it does not) or ModuleType (a
        // module-type item that belongs to no other request).
        TAnswerMatch match;
    };
    // Built once and used as the request of five cases below.
    const QString trial = PasswordRequest("AP2", "0C9A8074F8640985DA6ABE73BA57ACCD");
    // A query takes an item naming its own key, or the error item; a module-type item received for
    // a different query is classed as ModuleType rather than Other, and a trial for AP1 refuses
    // "PERM:AP2=" because the key differs.
    const TCase cases[] = {
        // Queries take what names their key.
        {PropRequest("ID:UID?"), "ID:UID=0123456789", TAnswerMatch::Answer},
        {PropRequest("ID:UID?"), "A=1", TAnswerMatch::Other},
        {PropRequest("ID:UID?"), "#ERROR#0#", TAnswerMatch::Answer},
        {PropRequest("Version:HW_Description?"), "Version:HW_Description=Quarl4_K6*#2", TAnswerMatch::Answer},
        {PropRequest("ID:UID?"), "Version:HW_Description=Quarl4_K6*#2", TAnswerMatch::ModuleType},
        // A password trial takes only its own answer form.
        {trial, "", TAnswerMatch::Answer},
        {trial, "PERM:AP2=OK", TAnswerMatch::Answer},
        {trial, "#ERROR#0#", TAnswerMatch::Answer},
        {trial, "ID:UID=0123456789", TAnswerMatch::Other},
        {trial, "late text", TAnswerMatch::Other},
        {PasswordRequest("AP1", "X"), "PERM:AP2=", TAnswerMatch::Other},
        // A property write takes no item that names another key.
        {PropRequest("REM:STATE=1"), "", TAnswerMatch::Answer},
        {PropRequest("REM:STATE=1"), "REM:STATE=1", TAnswerMatch::Answer},
        {PropRequest("REM:STATE=1"), "ID:UID=0123456789", TAnswerMatch::Other},
        {PropRequest("GSM:APN.NAME=who?"), "", TAnswerMatch::Answer},
        {PropRequest("REM:STATE=1"), "Version:HW_Description=Quarl4_K6*#2", TAnswerMatch::ModuleType},
        // Table writes and raw commands take the first item.
        {AddRequest("CFG", "<name=a>"), "", TAnswerMatch::Answer},
        {AddRequest("CFG", "<name=a>"), "__ROWCNT=5,__ROWMAX=10", TAnswerMatch::Answer},
        {RawRequest("TAB => EVENTS<00>EVREP_ADD=1"), "anything", TAnswerMatch::Answer},
    };
    for (const TCase& c : cases)
        EXPECT_EQ(MatchAnswer(c.request, c.item), c.match)
            << c.request.trimmed().toStdString() << " <- " << c.item.toStdString();
}

// Only a PROP query ending in "?" yields a name: "ID:UID?" yields "ID:UID". A write whose value
// ends in "?" after an "=" yields an empty name, as does a table request; a raw PROP line is read
// the same way as a built query.
TEST(ModuleCommandTest, OnlyAQueryExpectsANamedAnswer)
{
    const std::pair<QString, QString> cases[] = {
        {PropRequest("ID:UID?"), "ID:UID"},     {PropRequest("REM:STS1?"), "REM:STS1"},
        {PropRequest("GSM:APN.NAME=who?"), ""}, {PropRequest("REM:STATE=1"), ""},
        {RowCountRequest("INEV", ""), ""},      {RawRequest("PROP => A?"), "A"},
    };
    for (const auto& [request, name] : cases)
        EXPECT_EQ(ExpectedName(request), name) << request.trimmed().toStdString();
}
// The answer of the module-type query: the module's own type lines and the texts that are not one.
TEST(ModuleCommandTest, ModuleTypeAnswersGiveTypeVersionInputsAndEdition)
{
    using TKind = TModuleTypeAnswer::TKind;
    struct TCase
    {
        QString answer;
        TKind kind;
        const char* typeName;
        unsigned major;
        int inputs;
        bool pro;
        bool wifi;
    };
    // In "Quarl4_K6_PRO_WiFi*#2" the type name is the part before "*#" and the major version the
    // digit after it; the character at index 8 ("6") gives the input count, and the PRO and WiFi
    // parts set the two flags. "*#" followed by no number, or by a non-number, makes the answer
    // BadVersion.
    const TCase cases[] = {
        {"Version:HW_Description=Quarl4_K6_PRO_WiFi*#2", TKind::Kandros, "Quarl4_K6_PRO_WiFi", 2, 6, true, true},
        {"Version:HW_Description=Quarl4_K8*#3", TKind::Kandros, "Quarl4_K8", 3, 8, false, false},
        // Without "*#" the module is of major version 2; without a digit at index 8 it has 4 inputs.
        {"Version:HW_Description=Quarl4_K_WiFi", TKind::Kandros, "Quarl4_K_WiFi", 2, 4, false, true},
        {"Version:HW_Description=Quarl4_K6*#x", TKind::BadVersion, "Quarl4_K6", 0, 4, false, false},
        {"Version:HW_Description=Quarl4_K6*#", TKind::BadVersion, "Quarl4_K6", 0, 4, false, false},
        {"Version:HW_Description=Sentry_X2*#5", TKind::Other, "Sentry_X2", 2, 4, false, false},
        {"Version:HW_Description=", TKind::Unusable, "", 2, 4, false, false},
        {"#ERROR#", TKind::Unusable, "", 2, 4, false, false},
        {"", TKind::Unusable, "", 2, 4, false, false},
    };
    for (const TCase& c : cases)
    {
        SCOPED_TRACE(c.answer.toStdString());
        const TModuleTypeAnswer answer = ParseModuleType(c.answer);
        EXPECT_EQ(answer.Kind, c.kind);
        EXPECT_EQ(answer.TypeName, QString::fromLatin1(c.typeName));
        // Unusable keeps the whole answer as Description; every other kind keeps the text after
        // the first "=", e.g. "Quarl4_K8*#3".
        if (c.kind == TKind::Unusable)
            EXPECT_EQ(answer.Description, c.answer);
        else
            EXPECT_EQ(answer.Description, c.answer.mid(c.answer.indexOf('=') + 1));
        // Major, Inputs, Pro and WiFi are checked for Kandros answers only, so the values given in
        // the other cases are not compared.
        if (c.kind == TKind::Kandros)
        {
            EXPECT_EQ(answer.Major, c.major);
            EXPECT_EQ(answer.Inputs, c.inputs);
            EXPECT_EQ(answer.Pro, c.pro);
            EXPECT_EQ(answer.WiFi, c.wifi);
        }
    }
}

// Any run of trailing CR and LF characters is dropped ("A\r\n\r\n" gives "A"), but line ends
// inside the text stay ("A\rB\n" gives "A\rB").
TEST(ModuleCommandTest, WithoutLineEndDropsOnlyTheTrailingLineEnd)
{
    EXPECT_EQ(WithoutLineEnd(PropRequest("ID:UID?")), "PROP => ID:UID?");
    EXPECT_EQ(WithoutLineEnd("A\r\n\r\n"), "A");
    EXPECT_EQ(WithoutLineEnd("A\rB\n"), "A\rB");
    EXPECT_EQ(WithoutLineEnd(""), "");
}
} // namespace
