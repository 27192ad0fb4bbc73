#include "Common/TEncryptionAES.h"
#include "platform/TMemData.h"
#include "registrydb/RegistryListReader.h"
#include "registrydb/RegistrySql.h"
#include "registrydb/RegistryTestSupport.h"
#include "registrydb/TRegistryDatabase.h"
#include "support/QtPrinters.h"
#include "support/TLogCapture.h"

#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>

#include <gtest/gtest.h>

using namespace RegistryTest;

namespace
{
const char* Injection = "'); DROP TABLE MODULE;--";

// A connected registry made from the shipped schema.
class TRegistryWrite : public TRegistryFileTest
{
protected:
    void SetUp() override
    {
        TRegistryFileTest::SetUp();
        ASSERT_TRUE(MakeFile(File(), {}));
        ASSERT_TRUE(m_Registry.Connect(TRegistryRules::MainProgram)) << m_Registry.ErrorMessage().toStdString();
    }

    TRegistryDatabase m_Registry{File()};
};

QStringList Names(const TRegistryFields& fields)
{
    QStringList names;
    for (const TRegistryField& field : fields)
        names.append(field.name);
    return names;
}

// What Python reads for a value the library bound: NULL for a null value, the number for an integer,
// the whole text otherwise.
QJsonValue Expected(const QVariant& value)
{
    if (!value.isValid())
        return QJsonValue::Null;
    if (value.typeId() == QMetaType::Int)
        return value.toInt();
    return value.toString();
}
} // namespace

// Values that would break or rewrite a quoted statement travel bound: quotes, an injected statement,
// a comment of 255 characters, a relay password of 40 characters and a module password of 40
// characters in its stored form (longer than the 50 characters its field once allowed), nulls.
// Python reads back exactly what was written; integers stay integers, nulls stay NULL, and MODULE is
// still there.
TEST_F(TRegistryWrite, HostileValuesAreStoredAndReadBackWhole)
{
    const QString longComment = QString("Ő'\"").repeated(85);
    const QString relayPassword = QString("pa'ss\"word").repeated(4);
    const QString storedPassword = TEncryptionAES::EncryptPassword(QString("x'").repeated(20));
    ASSERT_EQ(longComment.size(), 255);
    ASSERT_EQ(relayPassword.size(), 40);
    ASSERT_GT(storedPassword.size(), 50);

    struct TRow
    {
        const char* table;
        TRegistryFields append;
        TRegistryFields edit;
    };
    const TRow rows[] = {
        {"SERVER_CONFIG_VORNMON",
         {{"UID", "C'00000001"}, {"PROTOCOL", 1}, {"ADDRESS", Injection}, {"PORT", 2101}, {"PASSWORD", relayPassword}},
         {{"UID", "C'00000001"},
          {"PROTOCOL", QVariant()},
          {"ADDRESS", "O'Brien"},
          {"PORT", QVariant()},
          {"PASSWORD", QVariant()}}},
        {"SERVER",
         {{"UID", "S'00000001"},
          {"NAME", "Server \"one\""},
          {"UID_SERVER_TYPE", Registry::ServerTypeVornmon},
          {"BUILT_IN", 0},
          {"UID_SERVER_CONFIG", "C'00000001"},
          {"COMMENT", longComment}},
         {{"UID", "S'00000001"},
          {"NAME", Injection},
          {"UID_SERVER_TYPE", Registry::ServerTypeVornmon},
          {"BUILT_IN", QVariant()},
          {"UID_SERVER_CONFIG", "C'00000001"},
          {"COMMENT", QVariant()}}},
        {"MODULE",
         {{"UID", "M'00000001"},
          {"NAME", Injection},
          {"COMMENT", longComment},
          {"UID_MODULE_TYPE", Registry::ModuleTypeQuarl4},
          {"UID_SERVER", "S'00000001"},
          {"IDENTIFIER", "05A'12"},
          {"USER_NAME", QVariant()},
          {"PASSWORD", storedPassword},
          {"ICCID", QVariant()},
          {"PHONE_NUMER", "+36 1 'x'"},
          {"ICCID2", QVariant()},
          {"PHONE_NUMER2", QVariant()},
          {"MAC_IDENTIFIER", QVariant()},
          {"PROTOCOL", QVariant()}},
         {{"UID", "M'00000001"},
          {"NAME", "it's"},
          {"COMMENT", QVariant()},
          {"UID_MODULE_TYPE", Registry::ModuleTypeQuarl4},
          {"UID_SERVER", "S'00000001"},
          {"IDENTIFIER", QVariant()},
          {"USER_NAME", Injection},
          {"PASSWORD", ""},
          {"ICCID", "8936'"},
          {"PHONE_NUMER", QVariant()},
          {"ICCID2", longComment},
          {"PHONE_NUMER2", relayPassword},
          {"MAC_IDENTIFIER", "00:11:22:33:44:55"},
          {"PROTOCOL", 1}}},
    };
    for (const TOperation operation : {opAppend, opEdit})
    {
        SCOPED_TRACE(operation == opAppend ? "append" : "edit");
        QStringList queries;
        for (const TRow& row : rows)
        {
            const TRegistryFields& fields = operation == opAppend ? row.append : row.edit;
            const TRegistryResult result = m_Registry.Write(operation, row.table, fields);
            ASSERT_TRUE(result) << row.table << ": " << result.Message().toStdString();
            queries.append(QString("SELECT %1 FROM %2").arg(Names(fields).join(","), row.table));

            // The library reads back the whole value as well.
            TRegistryRows read;
            ASSERT_TRUE(m_Registry.Select(
                {QString("SELECT * FROM %1 WHERE UID = ?").arg(row.table), {fields.first().value}}, read));
            ASSERT_EQ(read.rows.size(), 1);
            for (const TRegistryField& field : fields)
                EXPECT_EQ(read.Value(0, field.name).toString(), field.value.toString()) << field.name.toStdString();
        }

        const QList<QJsonArray> stored = PythonQueries(File(), queries);
        ASSERT_EQ(stored.size(), std::size(rows));
        for (size_t r = 0; r < std::size(rows); ++r)
        {
            SCOPED_TRACE(rows[r].table);
            const TRegistryFields& fields = operation == opAppend ? rows[r].append : rows[r].edit;
            ASSERT_EQ(stored[r].size(), 1);
            const QJsonArray values = stored[r][0].toArray();
            ASSERT_EQ(values.size(), fields.size());
            for (int i = 0; i < fields.size(); ++i)
                EXPECT_EQ(values[i], Expected(fields[i].value)) << fields[i].name.toStdString();
        }
    }
    EXPECT_EQ(Column(File(), "SELECT typeof(PORT) || typeof(PROTOCOL) FROM SERVER_CONFIG_VORNMON"),
              QStringList{"nullnull"});
    EXPECT_EQ(Column(File(), "SELECT typeof(PROTOCOL) FROM MODULE"), QStringList{"integer"});
    EXPECT_EQ(Column(File(), "PRAGMA integrity_check"), QStringList{"ok"});
}

// Deleting by a key that holds a quote removes that row and no other.
TEST_F(TRegistryWrite, DeleteRemovesOnlyTheRowWithThatKey)
{
    for (const char* uid : {"M'00000001", "M000000002", "M'00000003"})
        ASSERT_TRUE(m_Registry.Write(opAppend, "MODULE", {{"UID", uid}, {"NAME", uid}}));
    ASSERT_TRUE(m_Registry.Write(opDelete, "MODULE", {{"UID", "M'00000001"}, {"NAME", "ignored"}}));
    EXPECT_TRUE(m_Registry.Write(opDelete, "MODULE", {{"UID", "' OR '1'='1"}}));
    EXPECT_EQ(Column(File(), "SELECT UID FROM MODULE ORDER BY UID"), (QStringList{"M'00000003", "M000000002"}));
}

// An append of an existing key fails for the main program and replaces the row for the tool's
// import; a clone always inserts. The failure names the constraint, and the log shows the statement
// with its placeholders, not the values.
TEST_F(TRegistryWrite, AppendOfAnExistingKeyFollowsItsForm)
{
    const TRegistryFields first{{"UID", "T000000001"}, {"NAME", "first"}};
    const TRegistryFields second{{"UID", "T000000001"}, {"NAME", "secret-second"}};
    ASSERT_TRUE(m_Registry.Write(opAppend, "MODULE_TYPE", first));

    TLogCapture log;
    const TRegistryResult refused =
        m_Registry.Write(opAppend, "MODULE_TYPE", second, TAppendForm::Insert, "PostModule (dmModuleManager)");
    EXPECT_FALSE(refused);
    EXPECT_TRUE(refused.Message().contains("UNIQUE constraint failed")) << refused.Message().toStdString();
    EXPECT_FALSE(m_Registry.Write(opClone, "MODULE_TYPE", second, TAppendForm::InsertOrReplace));
    const QString text = log.Text();
    EXPECT_TRUE(text.contains("PostModule (dmModuleManager)")) << text.toStdString();
    EXPECT_TRUE(text.contains("SQL = INSERT INTO MODULE_TYPE(UID,NAME) VALUES (?,?)")) << text.toStdString();
    EXPECT_FALSE(text.contains("secret-second")) << text.toStdString();
    EXPECT_EQ(Column(File(), "SELECT NAME FROM MODULE_TYPE WHERE UID = 'T000000001'"), QStringList{"first"});

    ASSERT_TRUE(m_Registry.Write(opAppend, "MODULE_TYPE", second, TAppendForm::InsertOrReplace));
    EXPECT_EQ(Column(File(), "SELECT NAME FROM MODULE_TYPE WHERE UID = 'T000000001'"), QStringList{"secret-second"});
}

// A list takes a query's rows as they are read. A read that fails part way (the query raises an
// integer overflow at its second row) is logged and puts back the rows the list held; the next good
// read takes its rows whole.
TEST_F(TRegistryWrite, AListReadThatFailsPartWayKeepsTheRowsItHad)
{
    const auto rows = [](const QString& name) {
        return QString("SELECT column1 AS UID, %1 AS NAME FROM (VALUES ('A', 'first'), ('B', 'second'), "
                       "('C', 'third'))")
            .arg(name);
    };
    const auto shown = [](TMemData& list) {
        QStringList values;
        for (list.First(); !list.Eof(); list.Next())
            values << list.FieldByName("UID").AsString() + "=" + list.FieldByName("NAME").AsString();
        return values;
    };
    TMemData list;
    ASSERT_TRUE(ReadRegistryList(m_Registry, list, "LIST", {rows("column2"), {}}, "Connect (test)"));
    const QStringList first{"A=first", "B=second", "C=third"};
    EXPECT_EQ(shown(list), first);

    TLogCapture log;
    const QString failing = rows("CASE WHEN column1 = 'B' THEN abs(-9223372036854775807 - 1) ELSE 'new' END");
    const TRegistryResult result = ReadRegistryList(m_Registry, list, "LIST", {failing, {}}, "Connect (test)");
    EXPECT_FALSE(result);
    EXPECT_TRUE(result.Message().contains("integer overflow")) << result.Message().toStdString();
    EXPECT_EQ(log.Count("Connect (test)", "integer overflow"), 1) << log.Text().toStdString();
    EXPECT_EQ(shown(list), first);

    ASSERT_TRUE(ReadRegistryList(m_Registry, list, "LIST", {rows("'new'"), {}}, "Connect (test)"));
    EXPECT_EQ(shown(list), (QStringList{"A=new", "B=new", "C=new"}));
}

// The statements: placeholders for every value, the first field as the key, nothing for opNone, and
// names that are not plain identifiers refused before anything runs.
TEST(RegistrySql, StatementsByOperation)
{
    const TRegistryFields fields{{"UID", "U1"}, {"NAME", "n"}, {"PORT", 1}};
    struct TCase
    {
        TOperation operation;
        TAppendForm form;
        const char* sql;
        QVariantList values;
    };
    const TCase cases[] = {
        {opAppend, TAppendForm::Insert, "INSERT INTO T(UID,NAME,PORT) VALUES (?,?,?)", {"U1", "n", 1}},
        {opAppend,
         TAppendForm::InsertOrReplace,
         "INSERT OR REPLACE INTO T(UID,NAME,PORT) VALUES (?,?,?)",
         {"U1", "n", 1}},
        {opAppend,
         TAppendForm::InsertIfMissing,
         "INSERT INTO T(UID,NAME,PORT) SELECT ?,?,? WHERE NOT EXISTS (SELECT 1 FROM T WHERE UID = ?)",
         {"U1", "n", 1, "U1"}},
        {opClone, TAppendForm::InsertOrReplace, "INSERT INTO T(UID,NAME,PORT) VALUES (?,?,?)", {"U1", "n", 1}},
        {opClone, TAppendForm::InsertIfMissing, "INSERT INTO T(UID,NAME,PORT) VALUES (?,?,?)", {"U1", "n", 1}},
        {opEdit, TAppendForm::Insert, "UPDATE T SET NAME = ?,PORT = ? WHERE UID = ?", {"n", 1, "U1"}},
        {opDelete, TAppendForm::Insert, "DELETE FROM T WHERE UID = ?", {"U1"}},
        {opNone, TAppendForm::Insert, "", {}},
    };
    for (const TCase& c : cases)
    {
        TSqlStatement statement;
        ASSERT_TRUE(BuildSql(c.operation, "T", fields, statement, c.form));
        EXPECT_EQ(statement.sql, c.sql);
        EXPECT_EQ(statement.values, c.values) << c.sql;
    }

    TSqlStatement statement;
    EXPECT_FALSE(BuildSql(opAppend, "T; DROP TABLE MODULE", fields, statement));
    EXPECT_FALSE(BuildSql(opAppend, "T", {{"UID", "U1"}, {"NAME) VALUES (1);--", "n"}}, statement));
    EXPECT_FALSE(BuildSql(opEdit, "T", {{"UID", "U1"}}, statement)) << "an update needs a field besides the key";
    EXPECT_FALSE(BuildSql(opAppend, "T", {}, statement));
    EXPECT_TRUE(statement.IsEmpty());
}

// A copy takes the named columns from its source row as the file holds them (text in an INTEGER
// column too) and the others from the fields; the key is never copied. Without the source row the
// copy is written from the fields alone. python reads what was stored.
TEST_F(TRegistryWrite, CopyTakesTheUnchangedColumnsFromItsSourceRow)
{
    ASSERT_TRUE(Sqlite(File(), "INSERT INTO SERVER_CONFIG_VORNMON(UID, PROTOCOL, ADDRESS, PORT, PASSWORD) VALUES "
                               "('C000000001', 'yux-2', 'relay.example', 5000000000, 'pw');")
                    .Ok());
    const TRegistryFields copy{
        {"UID", "C000000002"}, {"PROTOCOL", QVariant()}, {"ADDRESS", "new.example"}, {"PORT", QVariant()}};
    ASSERT_TRUE(m_Registry.WriteCopy("SERVER_CONFIG_VORNMON", copy, {"PROTOCOL", "PORT"}, "C000000001"));
    ASSERT_TRUE(
        m_Registry.WriteCopy("SERVER_CONFIG_VORNMON", {{"UID", "C000000003"}, {"PORT", 2101}}, {"PORT"}, "C999999999"));
    EXPECT_FALSE(m_Registry.WriteCopy("SERVER_CONFIG_VORNMON", copy, {"UID"}, "C000000001"));
    const QList<QJsonArray> rows = PythonQueries(
        File(), {"SELECT UID, PROTOCOL, typeof(PROTOCOL), ADDRESS, PORT, PASSWORD FROM SERVER_CONFIG_VORNMON "
                 "ORDER BY UID"});
    ASSERT_EQ(rows.size(), 1);
    EXPECT_EQ(rows[0], QJsonDocument::fromJson(R"([["C000000001", "yux-2", "text", "relay.example", 5000000000, "pw"],
                                                  ["C000000002", "yux-2", "text", "new.example", 5000000000, null],
                                                  ["C000000003", null, "null", null, 2101, null]])")
                           .array());

    TSqlStatement statement;
    ASSERT_TRUE(BuildCopySql("T", {{"UID", "U2"}, {"NAME", "n"}, {"PORT", 1}}, {"PORT"}, "U1", statement));
    EXPECT_EQ(statement.sql, "INSERT INTO T(UID,NAME,PORT) SELECT ?,?,PORT FROM T WHERE UID = ? LIMIT 1");
    EXPECT_EQ(statement.values, (QVariantList{"U2", "n", "U1"}));
}

// One statement per call: a second statement in the text is refused, not run.
TEST_F(TRegistryWrite, SecondStatementInOneCallIsRefused)
{
    const TRegistryResult result = m_Registry.Execute({"SELECT 1; DROP TABLE MODULE", {}});
    EXPECT_FALSE(result);
    EXPECT_EQ(Column(File(), "SELECT count(*) FROM sqlite_master WHERE name = 'MODULE'"), QStringList{"1"});
    EXPECT_FALSE(m_Registry.Execute({"SELECT ?", {}})) << "a placeholder without its value";
}

TEST(RegistryIdentifiers, FreshIdentifiersAreUpperCaseHexadecimal)
{
    const QRegularExpression hex("^[0-9A-F]+$");
    QSet<QString> seen;
    for (int i = 0; i < 100; ++i)
    {
        const QString identifier = GetNewGuidAsIdentifier();
        ASSERT_EQ(identifier.size(), 10);
        ASSERT_TRUE(hex.match(identifier).hasMatch()) << identifier.toStdString();
        seen.insert(identifier);
    }
    EXPECT_EQ(seen.size(), 100);
    EXPECT_EQ(GetNewGuidAsIdentifier(32).size(), 32);
    EXPECT_EQ(GetNewGuidAsIdentifier(40).size(), 32);
    EXPECT_EQ(GetNewGuidAsIdentifier(4).size(), 4);
}
