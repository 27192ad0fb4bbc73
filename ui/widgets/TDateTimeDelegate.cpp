/*
 * Shows a grid's date-time values in the active language's short date and time with seconds, and
 * widens each column drawn by this delegate so the widest such text fits. displayText ignores the
 * locale the view passes for date-times and uses DateTimeTexts instead. FitColumns measures sample
 * texts through the view's style and font, then hands the widest width to GridColumnWidths for
 * every column whose own delegate is a TDateTimeDelegate.
 */
#include "ui/widgets/TDateTimeDelegate.h"

#include "platform/DateTimeTexts.h"
#include "platform/TLanguageManager.h"
#include "widgets/TGridColumnWidths.h"

#include <QAbstractItemView>
#include <QDateTime>
#include <QLocale>
#include <QStyle>
#include <QTableView>
#include <QVariant>

#include <algorithm>

QString TDateTimeDelegate::displayText(const QVariant& value, const QLocale& locale) const
{
    // Only a QDateTime takes the active-language text. A QDate, a QTime or any other type goes to
    // the base delegate with the view's locale.
    if (value.metaType().id() == QMetaType::QDateTime)
        return DateTimeTexts::ActiveText(value.toDateTime());
    return QStyledItemDelegate::displayText(value, locale);
}

QString TDateTimeDelegate::Text(const QDateTime& value, const QLocale& locale)
{
    return DateTimeTexts::ShortText(value, locale);
}

void TDateTimeDelegate::FitColumns(QAbstractItemView* view)
{
    const QAbstractItemModel* model = view ? view->model() : nullptr;
    // A null view, or a view with no model, has nothing to fit.
    if (!model)
        return;
    // The widest text of the language: a two-digit day of every month, before and after noon.
    const QLocale locale = TLanguageManager::Instance().ActiveLocale();
    // The option is set up as the view would paint a text-only item, so sizeFromContents includes
    // the style's margins. Without HasDisplay the style would not count the text.
    QStyleOptionViewItem option;
    option.initFrom(view);
    option.font = view->font();
    option.fontMetrics = view->fontMetrics();
    option.features = QStyleOptionViewItem::HasDisplay;
    int widest = 0;
    for (int month = 1; month <= 12; ++month)
        for (const QTime time : {QTime(10, 58, 58), QTime(23, 58, 58)})
        {
            // Day 28 exists in every month, so each QDate is valid. The loop measures 24 texts: 12
            // months times two times of day.
            option.text = Text(QDateTime(QDate(2028, month, 28), time), locale);
            widest = std::max(widest,
                              view->style()->sizeFromContents(QStyle::CT_ItemViewItem, &option, QSize(), view).width());
        }
    // A table draws its grid line inside the column.
    if (const auto* table = qobject_cast<const QTableView*>(view); table && table->showGrid())
        ++widest;
    // itemDelegateForColumn finds only delegates set for a single column.
    for (int column = 0; column < model->columnCount(); ++column)
        if (qobject_cast<TDateTimeDelegate*>(view->itemDelegateForColumn(column)))
            GridColumnWidths::SetLeastWidth(view, column, widest);
}
