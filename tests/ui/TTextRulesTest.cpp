// The reserved-character rule of typed names, messages and passwords, and the file choice's test
// answers with the work folder written back.

#include "ui/widgets/TTextRules.h"
#include "ui/widgets/TFileChooser.h"

#include "data/TdmMain.h"

#include <QDir>
#include <QLineEdit>
#include <QTemporaryDir>
#include <QValidator>

#include <gtest/gtest.h>

namespace
{

// One parameterised case: text, reserved-character set and length range, with the expected
// verdict. The name becomes the test's suffix, so each name must be unique and made of letters and
// digits only.
struct TTextCase
{
    const char* name;
    QString text;
    TReservedSet set;
    // Bounds are inclusive: a maximum of 20 accepts a 20-character name and refuses 21. The
    // character-only cases pass -1, and their allowed three-to-five character texts show it
    // refuses no short text.
    int minLength;
    int maxLength;
    bool allowed;
};

class TextRulesTest : public testing::TestWithParam<TTextCase>
{
};

// Both ways of checking must agree: the function's verdict must equal whether the validator
// reports Acceptable for the whole text.
TEST_P(TextRulesTest, FunctionAndValidatorAgree)
{
    const TTextCase& c = GetParam();
    EXPECT_EQ(TextRules::IsAllowedText(c.text, c.set, c.minLength, c.maxLength), c.allowed);

    QLineEdit edit;
    QValidator* validator = TextRules::NewTextValidator(&edit, c.set, c.minLength, c.maxLength);
    // validate takes the text and cursor by reference, so it works on a copy of the case's text;
    // pos 0 is enough because the verdict covers the whole string.
    QString text = c.text;
    int pos = 0;
    const QValidator::State state = validator->validate(text, pos);
    EXPECT_EQ(state == QValidator::Acceptable, c.allowed) << int(state);
}

// The Name set refuses each listed punctuation mark and control characters, including tab, line
// breaks, DEL and C1 codes, while backslash, brackets and dash pass. Message takes = and $ but not
// comma or question mark; ConnectionPassword takes ? but not =.
const TTextCase textCases[] = {
    {"PlainName", "Riasztás 1", TReservedSet::Name, 0, 20, true},
    {"EmptyName", "", TReservedSet::Name, 0, 20, true},
    {"NameAtItsLimit", QString(20, 'a'), TReservedSet::Name, 0, 20, true},
    {"NameOverItsLimit", QString(21, 'a'), TReservedSet::Name, 0, 20, false},
    {"Tilde", "a~b", TReservedSet::Name, 0, -1, false},
    {"LessThan", "a<b", TReservedSet::Name, 0, -1, false},
    {"GreaterThan", "a>b", TReservedSet::Name, 0, -1, false},
    {"Equals", "a=b", TReservedSet::Name, 0, -1, false},
    {"Bar", "a|b", TReservedSet::Name, 0, -1, false},
    {"Ampersand", "a&b", TReservedSet::Name, 0, -1, false},
    {"Dollar", "a$b", TReservedSet::Name, 0, -1, false},
    {"Percent", "a%b", TReservedSet::Name, 0, -1, false},
    {"DoubleQuote", "a\"b", TReservedSet::Name, 0, -1, false},
    {"Comma", "a,b", TReservedSet::Name, 0, -1, false},
    {"Caret", "a^b", TReservedSet::Name, 0, -1, false},
    {"Question", "a?b", TReservedSet::Name, 0, -1, false},
    {"Apostrophe", "a'b", TReservedSet::Name, 0, -1, false},
    {"Backslash", "a\\b", TReservedSet::Name, 0, -1, true},
    {"BracketsAndDash", "[a-b]", TReservedSet::Name, 0, -1, true},
    {"PastedLineBreak", "Office\r\nWi-Fi", TReservedSet::Name, 0, -1, false},
    {"Tab", "a\tb", TReservedSet::Name, 0, -1, false},
    {"Delete", QString("a") + QChar(0x7f), TReservedSet::Name, 0, -1, false},
    {"C1Control", QString("a") + QChar(0x85), TReservedSet::Name, 0, -1, false},
    {"MessageTakesEqualsAndDollar", "A=1 $2", TReservedSet::Message, 0, -1, true},
    {"MessageRefusesComma", "A,B", TReservedSet::Message, 0, -1, false},
    {"MessageRefusesQuestion", "A?", TReservedSet::Message, 0, -1, false},
    {"ConnectionPasswordTakesQuestion", "ab?d", TReservedSet::ConnectionPassword, 4, 8, true},
    {"ConnectionPasswordRefusesEquals", "ab=d", TReservedSet::ConnectionPassword, 4, 8, false},
    {"PasswordTooShort", "abc", TReservedSet::ConnectionPassword, 4, 8, false},
    {"PasswordTooLong", "abcdefghi", TReservedSet::ConnectionPassword, 4, 8, false},
};

INSTANTIATE_TEST_SUITE_P(Texts, TextRulesTest, testing::ValuesIn(textCases),
                         [](const testing::TestParamInfo<TTextCase>& info) { return std::string(info.param.name); });

// While typing, a text below the minimum is Intermediate, so the field still accepts it, but a
// reserved character makes the edit Invalid and it cannot be typed.
TEST(TextRulesValidatorTest, ShortTextStaysIncompleteAndReservedCannotBeTyped)
{
    QLineEdit edit;
    edit.setValidator(TextRules::NewTextValidator(&edit, TReservedSet::Name, 4, 8));
    QString text = "ab";
    int pos = 2;
    EXPECT_EQ(edit.validator()->validate(text, pos), QValidator::Intermediate);
    text = "ab,";
    pos = 3;
    EXPECT_EQ(edit.validator()->validate(text, pos), QValidator::Invalid);
}

class FileChooserTest : public testing::Test
{
protected:
    // Answers live in a static queue of TFileChooser, so it is emptied before and after each test
    // to keep leftovers out of the next one.
    void SetUp() override { TFileChooser::ClearAnswers(); }
    void TearDown() override { TFileChooser::ClearAnswers(); }
};

TEST_F(FileChooserTest, QueuedAnswersSplitIntoFolderAndNameInOrder)
{
    // Answers are consumed in queue order: a path means the user accepted it, and an empty string
    // means cancel.
    TFileChooser::QueueAnswer("/tmp/a folder/x.cfgk4");
    TFileChooser::QueueAnswer(QString());
    ASSERT_EQ(TFileChooser::QueuedAnswers(), 2);

    TFileChoice choice;
    choice.Open = false;
    choice.ProposedName = "20261215_101500_backup.cfgk4";
    const TFileChosen first = TFileChooser::Choose(nullptr, choice);
    EXPECT_TRUE(first.Accepted);
    // Folder keeps its trailing separator, so FullPath is simply the folder followed by the name.
    EXPECT_EQ(first.Folder, "/tmp/a folder/");
    EXPECT_EQ(first.Name, "x.cfgk4");
    EXPECT_EQ(first.FullPath(), "/tmp/a folder/x.cfgk4");
    // LastChoice records the request that was handed to Choose.
    EXPECT_EQ(TFileChooser::LastChoice().ProposedName, choice.ProposedName);

    const TFileChosen second = TFileChooser::Choose(nullptr, choice);
    EXPECT_FALSE(second.Accepted);
    // The cancel answer used up the last queued entry.
    EXPECT_EQ(TFileChooser::QueuedAnswers(), 0);
}

TEST_F(FileChooserTest, WorkFolderOpensTheChoiceAndTakesTheConfirmedFolder)
{
    TdmMain dm;
    // The data module is finished with DoAfterCreated before its settings are used.
    dm.DoAfterCreated();
    QTemporaryDir start, chosen;
    dm.SetSetting("WORK_DIRECTORY", start.path());

    QString openedIn;
    // A function answer receives the request, so the test can read the folder the choice opened
    // in.
    TFileChooser::QueueAnswer([&](const TFileChoice& choice) {
        openedIn = choice.Folder;
        return QString(); // cancelled: the folder stays
    });
    EXPECT_FALSE(TFileChooser::ChooseInWorkFolder(nullptr, {}, &dm).Accepted);
    EXPECT_EQ(openedIn, start.path());
    EXPECT_EQ(dm.Setting("WORK_DIRECTORY").AsString(), start.path());

    TFileChooser::QueueAnswer(chosen.filePath("voice.wav"));
    EXPECT_TRUE(TFileChooser::ChooseInWorkFolder(nullptr, {}, &dm).Accepted);
    // Canonical paths are compared because the stored folder and the temporary one may spell the
    // same directory differently.
    EXPECT_EQ(QDir(dm.Setting("WORK_DIRECTORY").AsString()).canonicalPath(), QDir(chosen.path()).canonicalPath());

    // The log-file choice keeps its own folder.
    TFileChooser::QueueAnswer(start.filePath("x.log"));
    // Naming another setting key makes the choice read and write that key, so WORK_DIRECTORY keeps
    // the folder from the step before.
    EXPECT_TRUE(TFileChooser::ChooseInWorkFolder(nullptr, {}, &dm, "DEBUG_WORK_DIRECTORY").Accepted);
    EXPECT_EQ(QDir(dm.Setting("WORK_DIRECTORY").AsString()).canonicalPath(), QDir(chosen.path()).canonicalPath());
    EXPECT_EQ(QDir(dm.Setting("DEBUG_WORK_DIRECTORY").AsString()).canonicalPath(), QDir(start.path()).canonicalPath());
}

} // namespace
