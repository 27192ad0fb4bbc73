#include "registrydb/RegistryTypes.h"

#include <QUuid>

QString GetNewGuidAsIdentifier(int length)
{
    const QString guid = QUuid::createUuid().toString(QUuid::Id128).toUpper();
    return guid.left(qMax(0, length));
}
