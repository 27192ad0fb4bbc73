/*
 * Computes a server's group code and the identifier forms a module may have in the registry.
 * ServerGroupCode gives the code only for a Vornmon server whose protocol is the numeric YUX
 * value. StoredForm and Forms then prefix a 3-character identifier with that code and list the
 * stored and bare forms for lookups.
 */
#include "registrydb/YuxIdentifier.h"

#include "Common/YuxGroupCode.h"
#include "registrydb/RegistryTypes.h"

namespace
{
constexpr int BareLength = 3;
constexpr int StoredLength = 6;
} // namespace

std::optional<QString> YuxIdentifier::ServerGroupCode(const QString& serverType, const QVariant& protocol,
                                                      const QString& password)
{
    if (serverType != Registry::ServerTypeVornmon)
        return std::nullopt;
    // A protocol the file holds as text or NULL is not the YUX protocol.
    bool isNumber = false;
    const qlonglong value = protocol.toLongLong(&isNumber);
    // Text such as "5" converts to a number, but it is refused by its type. A value that does not
    // convert at all is refused too.
    if (!isNumber || protocol.typeId() == QMetaType::QString || value != Registry::ProtocolYux)
        return std::nullopt;
    return GetYuxGroupCode(password);
}

QString YuxIdentifier::StoredForm(const QString& identifier, const std::optional<QString>& groupCode)
{
    if (identifier.size() != BareLength || !groupCode)
        return identifier;
    return *groupCode + identifier;
}

QStringList YuxIdentifier::Forms(const QString& identifier, const std::optional<QString>& groupCode)
{
    if (identifier.isEmpty())
        return {};
    const QString stored = StoredForm(identifier, groupCode);
    QStringList forms{stored};
    // With code "1A2", "B05" gives ["1A2B05", "B05"]. "9F9B05" stays only itself, because it does
    // not begin with the code.
    if (groupCode && stored.size() == StoredLength && stored.startsWith(*groupCode))
        forms.append(stored.mid(BareLength));
    return forms;
}
