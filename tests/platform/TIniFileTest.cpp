#include "platform/TIniFile.h"

#include "support/ExternalTool.h"
#include "support/QtPrinters.h"
#include "support/TempFolders.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QJsonDocument>
#include <QJsonObject>

#include <gtest/gtest.h>

namespace
{
const QByteArray Bom("\xEF\xBB\xBF");

class TIniFileTest : public testing::Test
{
protected:
    QString Write(const QByteArray& content, const QString& name = "settings.ini")
    {
        const QString fileName = m_Folders.Root() + "/" + name;
        EXPECT_TRUE(WriteTextFile(fileName, content));
        return fileName;
    }

    TTempFolders m_Folders;
};
} // namespace

TEST_F(TIniFileTest, SectionsAndKeysMatchWithoutCaseAndValuesAreTrimmed)
{
    const TIniFile ini(Write("[Main]\r\n  Key.Name  =   some value   \r\n[Other Section]\r\nX=1\r\n"));
    ASSERT_TRUE(ini.Loaded());
    EXPECT_EQ(ini.ReadString("main", "KEY.NAME"), "some value");
    EXPECT_EQ(ini.ReadString("MAIN", "key.name"), "some value");
    EXPECT_EQ(ini.ReadString("other section", "x"), "1");
    EXPECT_EQ(ini.ReadString("Main", "X", "default"), "default");
    EXPECT_EQ(ini.ReadString("Missing", "Key.Name", "default"), "default");
    EXPECT_TRUE(ini.SectionExists("OTHER SECTION"));
    EXPECT_TRUE(ini.ValueExists("main", "key.NAME"));
}

// Values are taken as they stand: no escapes, no quotes removed, no splitting at commas.
TEST_F(TIniFileTest, ValuesHaveNoEscapesAndNoListSplitting)
{
    const TIniFile ini(Write("[Paths]\nFolder=C:\\new\\table\\x.mds\nList=a, b ,c;d\nPercent=100%s %(x)s\n"
                             "Equals=a=b=c\nTabbed=\t v \t\n"));
    EXPECT_EQ(ini.ReadString("Paths", "Folder"), "C:\\new\\table\\x.mds");
    EXPECT_EQ(ini.ReadString("Paths", "List"), "a, b ,c;d");
    EXPECT_EQ(ini.ReadString("Paths", "Percent"), "100%s %(x)s");
    EXPECT_EQ(ini.ReadString("Paths", "Equals"), "a=b=c");
    EXPECT_EQ(ini.ReadString("Paths", "Tabbed"), "v");
}

TEST_F(TIniFileTest, NumbersAndFlags)
{
    const TIniFile ini(Write("[N]\nDec= 42 \nHex=0x1F\nBad=4x\nOn=1\nOff=0\n"));
    EXPECT_EQ(ini.ReadInteger("N", "Dec", -1), 42);
    EXPECT_EQ(ini.ReadInteger("N", "Hex", -1), 31);
    EXPECT_EQ(ini.ReadInteger("N", "Bad", -1), -1);
    EXPECT_EQ(ini.ReadInteger("N", "Missing", 7), 7);
    EXPECT_TRUE(ini.ReadBool("N", "On", false));
    EXPECT_FALSE(ini.ReadBool("N", "Off", true));
    EXPECT_TRUE(ini.ReadBool("N", "Missing", true));
}

TEST_F(TIniFileTest, ByteOrderMarkIsAcceptedAndKeptOnWrite)
{
    const QString fileName = Write(Bom + "[Első]\r\nKulcs=árvíztűrő\r\n");
    TIniFile ini(fileName);
    EXPECT_EQ(ini.ReadSections(), QStringList{"Első"});
    EXPECT_EQ(ini.ReadString("ELSŐ", "kulcs"), "árvíztűrő");
    ASSERT_TRUE(ini.WriteString("Első", "Kulcs", "új"));
    EXPECT_EQ(ReadWholeFile(fileName), Bom + "[Első]\r\nKulcs=új\r\n");
}

// Writing one key rewrites only that line: comments, blank lines, odd lines and the other sections
// stay byte for byte, and the key keeps its place.
TEST_F(TIniFileTest, WritingOneKeyKeepsEveryOtherLine)
{
    const QByteArray before = "; comment at the top\r\n"
                              "[Main]\r\n"
                              "First=1\r\n"
                              "  Spaced Key = old \r\n"
                              "a line without an equals sign\r\n"
                              "\r\n"
                              "[Second]\r\n"
                              "Spaced Key=untouched\r\n"
                              "# another comment\r\n";
    const QString fileName = Write(before);
    TIniFile ini(fileName);
    ASSERT_TRUE(ini.WriteString("MAIN", "spaced key", "new value"));
    QByteArray expected = before;
    expected.replace("  Spaced Key = old \r\n", "spaced key=new value\r\n");
    EXPECT_EQ(ReadWholeFile(fileName), expected);

    // A new key goes after the last line of its section, before the blank line.
    ASSERT_TRUE(ini.WriteString("Main", "Added", "2"));
    expected.replace("equals sign\r\n\r\n", "equals sign\r\nAdded=2\r\n\r\n");
    EXPECT_EQ(ReadWholeFile(fileName), expected);

    // A new section goes to the end.
    ASSERT_TRUE(ini.WriteInteger("Third", "Count", 3));
    expected += "\r\n[Third]\r\nCount=3\r\n";
    EXPECT_EQ(ReadWholeFile(fileName), expected);

    EXPECT_EQ(TIniFile(fileName).ReadString("second", "spaced key"), "untouched");
}

// A line break in a value must not add lines (a section or key of its own) to the file.
TEST_F(TIniFileTest, LineBreaksInAValueCannotAddLines)
{
    const QString fileName = Write("[A]\r\nk=1\r\n");
    TIniFile ini(fileName);
    ASSERT_TRUE(ini.WriteString("A", "k", "x\r\n[Evil]\r\nInjected=1\ry\nz"));
    const TIniFile reread(fileName);
    EXPECT_EQ(reread.ReadSections(), QStringList{"A"});
    EXPECT_EQ(reread.ReadSection("A"), QStringList{"k"});
    EXPECT_EQ(ReadWholeFile(fileName).count("\r\n"), 2);
    EXPECT_FALSE(reread.ReadString("A", "k").contains('\n'));
    EXPECT_FALSE(reread.ReadString("A", "k").contains('\r'));
}

// The file is replaced, not rewritten in place: a reader that opened it before a write still reads
// the whole old content, and no temporary file is left beside it.
TEST_F(TIniFileTest, SaveReplacesTheFileAtomically)
{
    const QByteArray before = "[A]\r\nk=old\r\nother=kept\r\n";
    const QString fileName = Write(before);
    QFile reader(fileName);
    ASSERT_TRUE(reader.open(QIODevice::ReadOnly));
    TIniFile ini(fileName);
    ASSERT_TRUE(ini.WriteString("A", "k", "new"));
    EXPECT_EQ(reader.readAll(), before);
    EXPECT_EQ(ReadWholeFile(fileName), "[A]\r\nk=new\r\nother=kept\r\n");
    EXPECT_EQ(QDir(m_Folders.Root()).entryList(QDir::Files), QStringList{"settings.ini"});
}

TEST_F(TIniFileTest, WriteFailureIsReportedAndNothingIsLost)
{
    // A folder stands where the file should be: the save must fail with a reason.
    QDir().mkpath(m_Folders.Root() + "/blocked.ini");
    TIniFile ini(m_Folders.Root() + "/blocked.ini");
    EXPECT_FALSE(ini.WriteString("A", "k", "v"));
    EXPECT_FALSE(ini.ErrorText().isEmpty());
    EXPECT_EQ(ini.ReadString("A", "k"), "v");
}

// A section's keys and values in one pass give what a read of each key gives: a key written twice
// (in any case) keeps its first value, comments, blank lines and lines without a key are skipped.
TEST_F(TIniFileTest, SectionValuesAreWhatEachReadGives)
{
    const TIniFile ini(Write("[Other]\nA=x\n[Texts]\n; note\nA = one \n\nnot a key\nB=b=c\na=two\nC=\n"
                             "[Last]\nA=y\n"));
    const QList<std::pair<QString, QString>> values = ini.ReadSectionValues("TEXTS");
    const QList<std::pair<QString, QString>> expected{{"A", "one"}, {"B", "b=c"}, {"C", ""}};
    EXPECT_EQ(values, expected);
    for (const auto& [key, value] : values)
        EXPECT_EQ(ini.ReadString("Texts", key), value) << key.toStdString();
    EXPECT_TRUE(ini.ReadSectionValues("Missing").isEmpty());
}

TEST_F(TIniFileTest, EraseSectionAndDeleteKey)
{
    const QString fileName = Write("[A]\r\nk=1\r\nj=2\r\n[B]\r\nx=1\r\n[C]\r\ny=1\r\n");
    TIniFile ini(fileName);
    ASSERT_TRUE(ini.DeleteKey("a", "K"));
    ASSERT_TRUE(ini.EraseSection("b"));
    EXPECT_EQ(ReadWholeFile(fileName), "[A]\r\nj=2\r\n[C]\r\ny=1\r\n");
}

// What we write, Python's configparser reads with the same sections, keys and values.
TEST_F(TIniFileTest, PythonConfigParserReadsWhatWeWrite)
{
    const QString fileName = Write(Bom + "; settings\r\n[Connection]\r\nMode=USB\r\n\r\n[UI]\r\nLanguage=1038\r\n");
    TIniFile ini(fileName);
    ASSERT_TRUE(ini.WriteString("connection", "MODE", "UDP"));
    ASSERT_TRUE(ini.WriteString("Connection", "Address", "192.168.1.10:4000"));
    ASSERT_TRUE(ini.WriteString("ui", "Caption", "  Árvíztűrő; tükörfúró, 100%  "));
    ASSERT_TRUE(ini.WriteString("Paths", "Folder", "C:\\data\\new"));
    ASSERT_TRUE(ini.WriteString("Paths", "Broken", "line1\nline2"));

    const char* script = R"(
import configparser, json, sys
parser = configparser.ConfigParser(interpolation=None, strict=True)
with open(sys.argv[1], encoding="utf-8-sig") as f:
    parser.read_file(f)
print(json.dumps({s: dict(parser.items(s)) for s in parser.sections()}))
)";
    const TToolResult python = RunPython(script, {fileName});
    ASSERT_TRUE(python.Ok()) << python.errors.toStdString();
    const QJsonObject sections = QJsonDocument::fromJson(python.output).object();
    const TIniFile reread(fileName);
    ASSERT_EQ(sections.keys(), (QStringList{"Connection", "Paths", "UI"}));
    for (const QString& section : sections.keys())
    {
        const QJsonObject keys = sections.value(section).toObject();
        EXPECT_EQ(keys.size(), reread.ReadSection(section).size()) << section.toStdString();
        for (const QString& key : keys.keys())
            EXPECT_EQ(keys.value(key).toString(), reread.ReadString(section, key))
                << section.toStdString() << "/" << key.toStdString();
    }
    EXPECT_EQ(sections["Connection"].toObject()["mode"].toString(), "UDP");
    EXPECT_EQ(sections["UI"].toObject()["caption"].toString(), "Árvíztűrő; tükörfúró, 100%");
    EXPECT_EQ(sections["Paths"].toObject()["folder"].toString(), "C:\\data\\new");
}

TEST_F(TIniFileTest, MissingFileGivesDefaultsAndIsCreatedOnWrite)
{
    const QString fileName = m_Folders.Root() + "/new.ini";
    TIniFile ini(fileName);
    EXPECT_FALSE(ini.Loaded());
    EXPECT_EQ(ini.ReadString("A", "k", "d"), "d");
    ASSERT_TRUE(ini.WriteString("A", "k", "v"));
    EXPECT_EQ(ReadWholeFile(fileName), "[A]\r\nk=v\r\n");
}
