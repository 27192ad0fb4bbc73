#pragma once

#include <QString>
#include <QStyledItemDelegate>

class QAbstractItemView;
class QDateTime;
class QLocale;

// A grid column of date-times shown in the window's language (the locale of the active language,
// TLanguageManager::ActiveLocale), in its short date and time with the seconds ("2026. 12. 16.
// 17:22:05" in Hungarian, "16/12/2026 17:22:05" in British English): events a second apart read
// apart in every language. The column is never narrower than such a text.
class TDateTimeDelegate : public QStyledItemDelegate
{
    Q_OBJECT
public:
    explicit TDateTimeDelegate(QObject* parent = nullptr) : QStyledItemDelegate(parent) {}

    // A date-time in the window's language, whatever locale the view gives; other values as the view
    // shows them.
    QString displayText(const QVariant& value, const QLocale& locale) const override;

    // value in locale's short date and time with its seconds.
    static QString Text(const QDateTime& value, const QLocale& locale);

    // Makes each date-time column of view (a column of this delegate) at least as wide as the widest
    // date and time of the window's language; again after a change of language.
    static void FitColumns(QAbstractItemView* view);
};
