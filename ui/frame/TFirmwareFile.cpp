/*
 * Loads a firmware file as lines and decides whether its payload may go to the connected module.
 * Load caps the size, reads the bytes and passes them to SetContent, which splits them with
 * SplitLines. Check then works only on the stored lines, testing the line count, hardware type,
 * Wi-Fi mark, length and payload, and the Pro mark last. MessageConstant maps Check's verdict to a
 * text key whose built-in text RegisterTexts supplies.
 */
#include "ui/frame/TFirmwareFile.h"

#include "platform/TLanguageManager.h"

#include <QFile>
#include <QFileInfo>

namespace
{
bool IsHexDigit(QChar c)
{
    return (c >= u'0' && c <= u'9') || (c >= u'a' && c <= u'f') || (c >= u'A' && c <= u'F');
}

// A positive decimal integer, digits only (blanks around it allowed); 0 otherwise.
qint64 PositiveDecimal(const QString& text)
{
    const QString trimmed = text.trimmed();
    // More than 12 digits is refused at once, so the value stays below 10^12 and the multiply
    // cannot overflow qint64. Examples: " 256 " gives 256, while "+5", "1.5" and "0" give 0.
    if (trimmed.isEmpty() || trimmed.size() > 12)
        return 0;
    qint64 value = 0;
    for (QChar c : trimmed)
    {
        if (c < u'0' || c > u'9')
            return 0;
        value = value * 10 + (c.unicode() - u'0');
    }
    return value;
}
} // namespace

bool TFirmwareFile::Load(const QString& fileName, QString* errorText)
{
    // Cleared first, so every failure below leaves no lines from an earlier load.
    m_Lines.clear();
    const auto fail = [errorText](const QString& text) {
        if (errorText)
            *errorText = text;
        return false;
    };
    const QFileInfo info(fileName);
    if (!info.isFile())
        return fail("No such file: " + fileName);
    if (info.size() > MaxFileSize)
        return fail(QString("The file is larger than %1 bytes: %2").arg(MaxFileSize).arg(fileName));
    QFile file(fileName);
    if (!file.open(QIODevice::ReadOnly))
        return fail(file.errorString() + ": " + fileName);
    // Read one byte past the cap, so a file that grew since the size check is still refused.
    const QByteArray content = file.read(MaxFileSize + 1);
    if (content.size() > MaxFileSize)
        return fail(QString("The file is larger than %1 bytes: %2").arg(MaxFileSize).arg(fileName));
    SetContent(content);
    return true;
}

void TFirmwareFile::SetContent(const QByteArray& content)
{
    m_Lines = SplitLines(content);
}

QString TFirmwareFile::Line(int n) const
{
    return n >= 1 && n <= m_Lines.size() ? m_Lines.at(n - 1) : QString();
}

QStringList TFirmwareFile::SplitLines(const QByteArray& text)
{
    QStringList lines;
    qsizetype start = 0;
    qsizetype i = 0;
    while (i < text.size())
    {
        const char c = text.at(i);
        if (c != '\r' && c != '\n')
        {
            ++i;
            continue;
        }
        // Latin-1 maps each byte to one character, so character counts equal byte counts. Example:
        // "a\r\nb\n\nc" gives "a", "b", "", "c", because CR LF is one break and a lone CR or LF is
        // one break each.
        lines.append(QString::fromLatin1(text.mid(start, i - start)));
        i += (c == '\r' && i + 1 < text.size() && text.at(i + 1) == '\n') ? 2 : 1;
        start = i;
    }
    // Text after the last break becomes a final line; a trailing break adds none, so "a\n" is one
    // line.
    if (start < text.size())
        lines.append(QString::fromLatin1(text.mid(start)));
    return lines;
}

TFirmwareFile::TCheck TFirmwareFile::Check(const QString& connectedModuleType, bool production) const
{
    TCheck check;
    const auto refuse = [&check](TVerdict verdict, const QString& reason) {
        check.Verdict = verdict;
        check.Reason = reason;
        // Returns a copy in which Payload is still empty.
        return check;
    };
    if (m_Lines.size() != LineCount)
        return refuse(TVerdict::WrongLineCount, QString("%1 lines instead of %2").arg(m_Lines.size()).arg(LineCount));

    // The line count is already six, so Line(2) exists; a line without "=" splits into one part
    // and is refused.
    const QStringList hardware = Line(2).split('=');
    if (hardware.size() != 2 || hardware.at(0) != QLatin1String("HWTYPE") ||
        !hardware.at(1).contains(QLatin1String("Quarl4"), Qt::CaseInsensitive))
        return refuse(TVerdict::NotProductFile, "not a firmware file of this product");
    const QString& fileType = hardware.at(1);
    const auto marked = [](const QString& type, const char* mark) {
        return type.contains(QLatin1String(mark), Qt::CaseInsensitive);
    };
    // Each side counts as Wi-Fi when its type text holds a "W", in either case, anywhere.
    if (marked(fileType, "W") != marked(connectedModuleType, "W"))
        return refuse(TVerdict::WifiMismatch, "the Wi-Fi mark differs from the module's");

    const QStringList header = Line(1).split(',');
    const qint64 length = header.size() >= 2 ? PositiveDecimal(header.at(1)) : 0;
    if (length <= 0)
        return refuse(TVerdict::Invalid, "the length is not a positive decimal number");
    const QString& data = m_Lines.at(LineCount - 1);
    // Each byte takes two hex digits. For example, length 3 needs at least 6 characters, and
    // characters past the first 2 × length are ignored.
    if (data.size() < 2 * length)
        return refuse(TVerdict::Invalid,
                      QString("the payload has %1 characters, %2 expected").arg(data.size()).arg(2 * length));
    const QString payload = data.left(2 * length);
    for (qsizetype i = 0; i < payload.size(); ++i)
        if (!IsHexDigit(payload.at(i)))
            return refuse(TVerdict::Invalid, QString("the payload is not hexadecimal at character %1").arg(i + 1));

    // Tested after the payload checks, so a broken file is reported as Invalid even when its Pro
    // mark also differs; production lifts only this one test.
    if (marked(fileType, "PRO") != marked(connectedModuleType, "PRO") && !production)
        return refuse(TVerdict::ProMismatch, "the Pro mark differs from the module's");
    check.Verdict = TVerdict::Upload;
    check.Payload = payload;
    return check;
}

QString TFirmwareFile::MessageConstant(TVerdict verdict)
{
    switch (verdict)
    {
    case TVerdict::Upload:
        return {};
    case TVerdict::WrongLineCount:
        return QStringLiteral("FirmwareFileWrongLineCount");
    case TVerdict::NotProductFile:
        return QStringLiteral("FirmwareFileNotOfTheProduct");
    case TVerdict::WifiMismatch:
        return QStringLiteral("FirmwareFileWifiMismatch");
    case TVerdict::ProMismatch:
        return QStringLiteral("InadequateFirmwareFile");
    case TVerdict::Invalid:
        return QStringLiteral("InvalidFirmwareFile");
    }
    // Reached only for a value outside the enum's cases.
    return {};
}

void TFirmwareFile::RegisterTexts()
{
    TLanguageManager::Instance().RegisterConstants({
        {"FirmwareFileWrongLineCount", "A firmware fájl sorainak száma nem megfelelő, nem tölthető fel."},
        {"FirmwareFileNotOfTheProduct", "A fájl nem a modul firmware fájlja, nem tölthető fel."},
        {"FirmwareFileWifiMismatch", "A firmware fájl és a modul Wi-Fi kivitele eltér, nem tölthető fel."},
        {"InadequateFirmwareFile", "Nem a modulnak megfelelő a firmware fájl, nem tölthető fel."},
        {"InvalidFirmwareFile", "A firmware fájl hibás vagy sérült, nem tölthető fel."},
    });
}
