/*
 * Tests how TArgumentManager reads and writes argument text. One reading is the constructor, which
 * reads program text whose values are Base64. The other is FromToolArgument, which also takes
 * plain values, and ToString writes text back that both readings accept. Each parameterised case
 * gives the text as UTF-8 and the expected entries. Entries are compared only under the fixed
 * Keys, so a second check on Count catches any entry under some other key.
 */
#include "Common/TArgumentManager.h"

#include <gtest/gtest.h>

#include <QMap>

namespace
{
using TEntries = QMap<QString, QString>;

// Contains is checked first, so a missing key stays absent from the map instead of showing up with
// an empty value.
TEntries EntriesOf(const TArgumentManager& manager, const QStringList& keys)
{
    TEntries result;
    for (const QString& key : keys)
        if (manager.Contains(key))
            result.insert(key, manager.Get(key));
    return result;
}

// Both "CM" and "cm" are listed, so the case-sensitivity case can tell the two keys apart.
const QStringList Keys = {"CM", "UID", "Password", "cm", "Todo", "Application", "Version", "ModuleType", "X"};

struct TParseCase
{
    // The text is a UTF-8 char literal and is turned into a QString with fromUtf8. A case such as
    // "é" therefore reaches the parser as one character.
    const char* text;
    TEntries expected;
};

class ProgramArgumentText : public testing::TestWithParam<TParseCase>
{
};

TEST_P(ProgramArgumentText, GivesTheEntries)
{
    const TArgumentManager manager(QString::fromUtf8(GetParam().text));
    EXPECT_EQ(EntriesOf(manager, Keys), GetParam().expected);
    // Without this, an entry stored under a key outside Keys would go unnoticed.
    EXPECT_EQ(manager.Count(), GetParam().expected.size());
}

// In this reading every item needs its closing ";", and a value is always read as Base64, as the
// expected entries show.
INSTANTIATE_TEST_SUITE_P(Cases, ProgramArgumentText,
                         testing::Values(TParseCase{"CM|VVNC;", {{"CM", "USB"}}}, // one item
                                         TParseCase{"CM|VVNC", {}},               // no final ";": nothing
                                         TParseCase{"CM|VVNC;UID|QUJD;", {{"CM", "USB"}, {"UID", "ABC"}}}, // two items
                                         TParseCase{"CM|VVNC;CM|QUJD;", {{"CM", "ABC"}}}, // the later item wins
                                         TParseCase{"CM|VVNC;UID|QUJD",
                                                    {{"CM", "USB"}}},                  // the unfinished tail is dropped
                                         TParseCase{"CM;UID|QUJD;", {{"UID", "ABC"}}}, // an item without "|" is skipped
                                         TParseCase{"CM|VVNC|QUJD;", {{"CM", "USB"}}}, // further parts are ignored
                                         TParseCase{"cm|VVNC;", {{"cm", "USB"}}},      // keys are case-sensitive
                                         TParseCase{"", {}}, TParseCase{";;;", {}}));

TEST(ArgumentManager, ToStringEncodesTheUtf8BytesOfTheValue)
{
    TArgumentManager manager;
    manager.AddOrSet("X", QString::fromUtf8("é"));
    // The item ends with ";" even when it is the only one, which the program reading requires.
    EXPECT_EQ(manager.ToString(), "X|w6k=;"); // Base64 of C3 A9
}

TEST(ArgumentManager, GetOfAMissingKeyIsEmptyAndClearEmpties)
{
    // The item "CM" is read first, so that AddOrSet replaces an existing key. Count then stays 1,
    // and after Clear, ToString gives an empty string rather than a lone ";".
    TArgumentManager manager("CM|VVNC;");
    EXPECT_EQ(manager.Get("UID"), QString());
    manager.AddOrSet("CM", "UDP");
    EXPECT_EQ(manager.Get("CM"), "UDP");
    EXPECT_EQ(manager.Count(), 1);
    manager.Clear();
    EXPECT_EQ(manager.Count(), 0);
    EXPECT_EQ(manager.ToString(), QString());
}

// Values that hold the text's own delimiters, non-ASCII letters, line breaks or nothing survive
// ToString and both readings unchanged.
TEST(ArgumentManager, ToStringRoundTripsThroughBothReadings)
{
    TArgumentManager original;
    original.AddOrSet("CM", "USB");
    original.AddOrSet("UID", "a|b;c");
    // The four-byte UTF-8 sequence checks that the characters needing two QString units survive
    // the Base64 step.
    original.AddOrSet("Password", QString::fromUtf8("Árvíztűrő tükörfúrógép \xF0\x9F\x94\x91"));
    original.AddOrSet("Todo", "line\r\nbreak");
    // An empty value must come back as a present key with an empty value, not be dropped.
    original.AddOrSet("X", "");
    const QString text = original.ToString();

    const TArgumentManager program(text);
    const TArgumentManager tool = TArgumentManager::FromToolArgument(text);
    EXPECT_EQ(EntriesOf(program, Keys), EntriesOf(original, Keys));
    EXPECT_EQ(EntriesOf(tool, Keys), EntriesOf(original, Keys));
    // Re-encoding what the program reading produced must give back exactly the same text.
    EXPECT_EQ(program.ToString(), text);
}

class ToolArgumentText : public testing::TestWithParam<TParseCase>
{
};

TEST_P(ToolArgumentText, GivesTheEntries)
{
    // Here a value is taken as Base64 only when it decodes strictly to valid UTF-8; any other
    // value is kept as written.
    const TArgumentManager manager = TArgumentManager::FromToolArgument(QString::fromUtf8(GetParam().text));
    EXPECT_EQ(EntriesOf(manager, Keys), GetParam().expected);
    // As in the program cases, this catches entries under keys outside Keys.
    EXPECT_EQ(manager.Count(), GetParam().expected.size());
}

// Unlike the program reading, the last item may end without ";". Values that are not strict
// Base64, such as "2.1.0" or "é", are kept literally, and "X|" keeps X with an empty value.
INSTANTIATE_TEST_SUITE_P(
    Cases, ToolArgumentText,
    testing::Values(TParseCase{"Todo|Create", {{"Todo", "Create"}}},    // the last item needs no ";"
                    TParseCase{"Todo|Q3JlYXRl;", {{"Todo", "Create"}}}, // Base64 of "Create"
                    TParseCase{"Todo|Create;Todo|Delete", {{"Todo", "Delete"}}},
                    TParseCase{";;Todo|Delete;;", {{"Todo", "Delete"}}}, // empty items are skipped
                    TParseCase{"Todo;X|Zg==", {{"X", "f"}}},             // an item without "|" is skipped
                    TParseCase{"Version|1234", {{"Version", "1234"}}},   // Base64 form, but not UTF-8
                    TParseCase{"Version|ABCD", {{"Version", "ABCD"}}},   // likewise
                    TParseCase{"X|Zm9v", {{"X", "foo"}}},
                    TParseCase{"X|Zm9v=", {{"X", "Zm9v="}}}, // length not a multiple of 4
                    TParseCase{"X|Zh==", {{"X", "Zh=="}}},   // padding bits set: not strict
                    TParseCase{"X|Zm=v", {{"X", "Zm=v"}}},   // "=" inside the text
                    TParseCase{"X|2.1.0", {{"X", "2.1.0"}}}, TParseCase{"X|", {{"X", ""}}},
                    TParseCase{"X|w6k=", {{"X", "é"}}}, TParseCase{"X|é", {{"X", "é"}}}, TParseCase{"", {}}));
} // namespace
