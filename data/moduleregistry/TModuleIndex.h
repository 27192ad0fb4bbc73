#pragma once

#include "platform/TMemData.h"

#include <QHash>
#include <QList>
#include <QString>
#include <QStringList>

// The modules of one server in the module list by identifier and by MAC address, so that each
// device of a long list is found without reading every module. Rows are filed as the merge leaves
// them: a row it adds or rewrites is filed again under its new values.
class TModuleIndex
{
public:
    TModuleIndex(TMemData& modules, QString serverUid);

    // The first shown row, in the list's order, whose identifier or MAC address is key; -1 when none.
    int Find(const QString& key) const;
    // Files the list's current row again, under the values it holds now.
    void RefileCurrent();

private:
    void File(const TBookmark& bookmark, const QString& identifier, const QString& mac);

    TMemData& m_Modules;
    QString m_ServerUid;
    QHash<QString, QList<TBookmark>> m_Rows; // identifier or MAC address -> the rows holding it
    QHash<quint64, QStringList> m_Keys;      // a row's serial -> the keys it is filed under
};
