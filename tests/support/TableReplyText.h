#pragma once

#include <QString>
#include <QStringList>

// Reply text of table rows "<i><a><b>..." as the data slot hands it over: each line ends with "\r".
inline QString TableReplyText(const QStringList& lines)
{
    QString text;
    for (const QString& line : lines)
        text += line + "\r";
    return text;
}
