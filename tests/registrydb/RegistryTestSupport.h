#pragma once

#include "registrydb/TRegistryDatabase.h"
#include "support/ExternalTool.h"
#include "support/FileMode.h"
#include "support/TestPaths.h"

#include <QDir>
#include <QFile>
#include <QJsonArray>
#include <QJsonDocument>
#include <QProcess>
#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <chrono>
#include <sys/stat.h>

// Registry files made and read by the sqlite3 program and by Python's sqlite3 module, so what the
// library writes is checked by code nobody here wrote.
namespace RegistryTest
{
inline QString BaseSchema()
{
    return QString(TestPaths::ResourcesDir) + "/Registry/ModuleManager.sql";
}

inline QString Fixture(const QString& name)
{
    return QString(TestPaths::DataDir) + "/registry/" + name;
}

// The shipped registry the build made in its all-users Common folder.
inline QString ShippedRegistry()
{
    return QString(TestPaths::BinDir) + "/../share/VORN/Common/ModuleManager.mm3";
}

// sqlite3 -bail file, with the statements on its standard input.
inline TToolResult Sqlite(const QString& fileName, const QByteArray& statements)
{
    return RunTool("sqlite3", {"-bail", fileName}, statements);
}

// A registry file made by sqlite3 from the shipped base schema and then each fixture in turn.
inline bool MakeFile(const QString& fileName, const QStringList& fixtures)
{
    QStringList arguments{"-bail", fileName, ".read '" + BaseSchema() + "'"};
    for (const QString& fixture : fixtures)
        arguments.append(".read '" + Fixture(fixture) + "'");
    const TToolResult result = RunTool("sqlite3", arguments);
    EXPECT_TRUE(result.Ok()) << result.errors.toStdString();
    return result.Ok();
}

inline QByteArray Dump(const QString& fileName)
{
    const TToolResult result = RunTool("sqlite3", {fileName, ".dump"});
    EXPECT_TRUE(result.Ok()) << result.errors.toStdString();
    return result.output;
}

// The rows of each query, read by Python's sqlite3 module in one run, as JSON (NULL is null,
// integers stay numbers, texts stay whole).
inline QList<QJsonArray> PythonQueries(const QString& fileName, const QStringList& queries)
{
    static const char* script = "import json, sqlite3, sys\n"
                                "c = sqlite3.connect(sys.argv[1])\n"
                                "print(json.dumps([[list(r) for r in c.execute(q)] for q in sys.argv[2:]]))\n";
    const TToolResult result = RunPython(script, QStringList{fileName} + queries);
    EXPECT_TRUE(result.Ok()) << result.errors.toStdString();
    QList<QJsonArray> answers;
    for (const QJsonValue& answer : QJsonDocument::fromJson(result.output).array())
        answers.append(answer.toArray());
    return answers;
}

// The first column of every row a query gives, as the sqlite3 program prints it ("NULL" for NULL).
inline QStringList Column(const QString& fileName, const QString& sql)
{
    const TToolResult result = RunTool("sqlite3", {"-bail", "-list", "-noheader", "-nullvalue", "NULL", fileName, sql});
    EXPECT_TRUE(result.Ok()) << result.errors.toStdString();
    QStringList values = QString::fromUtf8(result.output).split('\n');
    if (!values.isEmpty() && values.last().isEmpty())
        values.removeLast();
    return values;
}

// A test with a folder of its own for one registry file.
class TRegistryFileTest : public testing::Test
{
protected:
    void SetUp() override { ASSERT_TRUE(m_Dir.isValid()); }
    QString File() const { return m_Dir.path() + "/" + Registry::FileName; }

    QTemporaryDir m_Dir;
};

// A sqlite3 process that holds a transaction on the file until Release.
class TLockHolder
{
public:
    // statements: what takes the lock ("BEGIN IMMEDIATE;"); returns once sqlite3 has run them.
    bool Hold(const QString& fileName, const QByteArray& statements)
    {
        m_Process.start("sqlite3", {"-bail", fileName});
        if (!m_Process.waitForStarted(30000))
            return false;
        m_Process.write(statements + "\nSELECT 'held';\n");
        const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(30);
        while (!m_Output.contains("held"))
        {
            if (m_Process.state() != QProcess::Running || std::chrono::steady_clock::now() > deadline)
                return false;
            m_Process.waitForReadyRead(100);
            m_Output += m_Process.readAllStandardOutput();
        }
        return true;
    }
    bool Release()
    {
        m_Process.write("ROLLBACK;\n.quit\n");
        m_Process.closeWriteChannel();
        return m_Process.waitForFinished(30000) && m_Process.exitCode() == 0;
    }
    ~TLockHolder()
    {
        if (m_Process.state() != QProcess::NotRunning)
        {
            m_Process.kill();
            m_Process.waitForFinished(5000);
        }
    }

private:
    QProcess m_Process;
    QByteArray m_Output;
};
} // namespace RegistryTest
