#pragma once

#include <QString>
#include <QStyledItemDelegate>

class QDateTime;
class QLocale;

// A grid column of date-times shown in the locale's short date and time, the time with its seconds
// ("2026. 12. 16. 17:22:05" in Hungarian, "16/12/2026 17:22:05" in British English): events a
// second apart read apart in every locale.
class TDateTimeDelegate : public QStyledItemDelegate
{
    Q_OBJECT
public:
    explicit TDateTimeDelegate(QObject* parent = nullptr) : QStyledItemDelegate(parent) {}

    QString displayText(const QVariant& value, const QLocale& locale) const override;

    static QString Text(const QDateTime& value, const QLocale& locale);
    // The locale's short time format with the seconds after the minutes, in the locale's separator.
    static QString TimeFormatWithSeconds(const QLocale& locale);
};
