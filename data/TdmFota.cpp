// The modem firmware list and the update order.
#include "data/TdmFota.h"

#include "data/QueueJob.h"
#include "data/TUiLink.h"
#include "data/TdmMain.h"

#include "Common/TApplicationManager.h"
#include "Common/TLogger.h"
#include "connection/ModuleCommand.h"
#include "platform/TCodePage.h"

#include <QFile>
#include <QStringDecoder>

TdmFota* dmFota = nullptr;

namespace
{
const QString LoadSender = QStringLiteral("InitModemFota (dmFota)");

// The file's text: UTF-8 (a byte-order mark dropped) when the bytes are UTF-8, else the code page.
QString FileText(const QByteArray& bytes)
{
    // A stateless decoder reads the whole file at once; if any byte sequence is not valid UTF-8,
    // the whole file is decoded again from the system code page. A leading U+FEFF left by either
    // decode is then dropped.
    QStringDecoder utf8(QStringDecoder::Utf8, QStringDecoder::Flag::Stateless);
    QString text = utf8.decode(bytes);
    if (utf8.hasError())
        text = TCodePage::FromAnsi(bytes);
    if (text.startsWith(QChar(0xFEFF)))
        text.remove(0, 1);
    return text;
}
} // namespace

// The three fields are declared before InitModemFota opens the table. With no fileName and no
// application manager the path stays empty, so the load only logs "File not found!".
TdmFota::TdmFota(TdmMain& main, const QString& fileName) : TdmBase("dmFota"), m_Main(main)
{
    mdModemFota.AddField("VERSION", TFieldType::String, 50);
    mdModemFota.AddField("URL", TFieldType::String, 256);
    mdModemFota.AddField("COMMENT", TFieldType::String, 255);
    QString path = fileName;
    if (path.isEmpty() && g_ApplicationManager)
        path = g_ApplicationManager->CommonDataPath() + "/" + FileName;
    InitModemFota(path);
    main.SetModemFotaLink(this);
}

TdmFota::~TdmFota()
{
    // Clears the link so the main data module stops offering the update through a module that is
    // being destroyed.
    m_Main.SetModemFotaLink(nullptr);
}

void TdmFota::InitModemFota(const QString& fileName)
{
    // Close then Open empties the table first, so a missing or unreadable file leaves it active
    // but empty.
    mdModemFota.Close();
    mdModemFota.Open();
    QFile file(fileName);
    if (fileName.isEmpty() || !file.exists())
    {
        LogLine(ltError, LoadSender, "File not found! (" + fileName + ")");
        return;
    }
    if (!file.open(QIODevice::ReadOnly))
    {
        LogLine(ltError, LoadSender, file.errorString());
        return;
    }
    // Splitting on '\n' and chopping a trailing '\r' reads both LF and CRLF files. n + 1 is the
    // 1-based line number used in the skip message.
    const QStringList lines = FileText(file.readAll()).split(QChar('\n'));
    for (qsizetype n = 0; n < lines.size(); ++n)
    {
        QString line = lines[n];
        if (line.endsWith(QChar('\r')))
            line.chop(1);
        const QStringList parts = line.split(QChar(';'));
        // A comment containing ';' gives four parts, so "v1;url;a;b" is skipped without a log
        // line.
        if (parts.size() != 3)
            continue;
        // The values become items of a table command.
        QString refusal;
        bool refused = false;
        // The || stops checking after the first refusal, so refusal keeps the reason for the first
        // bad value.
        for (const QString& part : parts)
            refused =
                refused || !ModuleCommand::CheckCommandValue(part, ModuleCommand::TValueKind::TableValue, refusal);
        if (refused)
        {
            LogLine(ltWarning, LoadSender, "Line " + QString::number(n + 1) + " skipped: " + refusal);
            continue;
        }
        mdModemFota.Append();
        mdModemFota.FieldByName("VERSION").SetAsString(parts[0]);
        mdModemFota.FieldByName("URL").SetAsString(parts[1]);
        mdModemFota.FieldByName("COMMENT").SetAsString(parts[2]);
        mdModemFota.Post();
    }
    // Leaves the first entry as the current row.
    mdModemFota.First();
}

bool TdmFota::HasModemFotaUpdate(const QString& version)
{
    // An empty version never matches, even a row whose VERSION is empty. A match moves the cursor,
    // and UpdateOrder and SendModemFotaUpdate then use that row.
    return mdModemFota.Active() && !version.isEmpty() && mdModemFota.Locate("VERSION", version);
}

bool TdmFota::HasModemFotaUpdate(const QString& version, QString& comment)
{
    if (!HasModemFotaUpdate(version))
        return false;
    comment = mdModemFota.FieldByName("COMMENT").AsString();
    return true;
}

QString TdmFota::UpdateOrder() const
{
    const QChar etx = ModuleCommand::Etx;
    const auto value = [this](const char* field) { return mdModemFota.FieldByName(field).AsString(); };
    // Each line is a command word, Etx, then its argument; lines are joined by '\r'. The ADD line
    // packs VERSION, URL and COMMENT of the current row into <vkey=…><url=…><comm=…>.
    return QStringList{
        "DEL" + QString(etx),
        "ADD" + QString(etx) + "<vkey=" + value("VERSION") + "><url=" + value("URL") + "><comm=" + value("COMMENT") +
            ">",
        "PROP" + QString(etx) + "FOTA:CFG.ST=1",
        "PROP" + QString(etx) + "IPState:SRTime=86395",
    }
        .join(QChar('\r'));
}

void TdmFota::SendModemFotaUpdate()
{
    // The order is built from whatever row is current.
    if (!mdModemFota.Active() || mdModemFota.IsEmpty())
        return;
    TJob job;
    job.JobType = jtMultiTodo;
    job.Table = QStringLiteral("GFOTA");
    job.Todo = UpdateOrder();
    job.IntendedClear = true; // the order's first line empties "GFOTA"
    job.SilentMode = true;
    // The module restarts into the update: the connection ends whether or not it took the order.
    job.CallbackProcedure = [] { UiLink().ForceDisconnect(); };
    job.ForcedCallback = true;
    (void)QueueJob(job, QStringLiteral("SendModemFotaUpdate (dmFota)"));
}
