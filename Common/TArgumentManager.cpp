#include "Common/TArgumentManager.h"

#include "Common/TBase64Encoder.h"

#include <QStringDecoder>

namespace
{
// The value of an item of the tool's argument: Base64 of UTF-8 only when it is exactly that, so
// plain words such as "Create" are not read as Base64.
QString ToolValue(const QString& part)
{
    const QByteArray raw = part.toLatin1();
    if (part.size() != raw.size() || !TBase64Encoder::IsStrictBase64(raw))
        return part;
    const QByteArray bytes = TBase64Encoder::DecodeBytes(raw);
    QStringDecoder utf8(QStringDecoder::Utf8, QStringDecoder::Flag::Stateless);
    const QString text = utf8(bytes);
    if (utf8.hasError() || text.isEmpty())
        return part;
    return text;
}
} // namespace

TArgumentManager::TArgumentManager(const QString& parameter)
{
    const QStringList pieces = parameter.split(';');
    // The text after the last ";" is never an item.
    for (qsizetype i = 0; i + 1 < pieces.size(); ++i)
    {
        const QStringList parts = pieces[i].split('|');
        if (parts.size() < 2)
            continue;
        AddOrSet(parts[0], TBase64Encoder::DecodeUTF8(parts[1].toLatin1()));
    }
}

TArgumentManager TArgumentManager::FromToolArgument(const QString& parameter)
{
    TArgumentManager result;
    for (const QString& piece : parameter.split(';'))
    {
        if (piece.isEmpty())
            continue;
        const QStringList parts = piece.split('|');
        if (parts.size() < 2)
            continue;
        result.AddOrSet(parts[0], ToolValue(parts[1]));
    }
    return result;
}

void TArgumentManager::AddOrSet(const QString& key, const QString& value)
{
    m_Arguments.insert(key, value);
}

QString TArgumentManager::Get(const QString& key) const
{
    return m_Arguments.value(key);
}

void TArgumentManager::Clear()
{
    m_Arguments.clear();
}

QString TArgumentManager::ToString() const
{
    QString result;
    for (auto it = m_Arguments.cbegin(); it != m_Arguments.cend(); ++it)
        result += it.key() + "|" + QString::fromLatin1(TBase64Encoder::EncodeUTF8(it.value())) + ";";
    return result;
}
