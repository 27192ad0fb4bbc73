#include "ui/widgets/TCsvExport.h"

#include "platform/TAtomicFile.h"

#include <QHeaderView>
#include <QLocale>
#include <QMetaType>
#include <QStyledItemDelegate>
#include <QTableView>
#include <QVariant>

namespace
{
bool IsDateOrTime(const QVariant& value)
{
    const int type = value.metaType().id();
    return type == QMetaType::QDateTime || type == QMetaType::QDate || type == QMetaType::QTime;
}
} // namespace

namespace CsvExport
{
QByteArray Field(const QString& value)
{
    QByteArray text = value.toUtf8();
    if (!text.contains(Separator) && !text.contains('"') && !text.contains('\r') && !text.contains('\n'))
        return text;
    text.replace('"', "\"\"");
    return '"' + text + '"';
}

QByteArray Line(const QStringList& fields)
{
    QByteArray line;
    for (qsizetype i = 0; i < fields.size(); ++i)
    {
        if (i > 0)
            line += Separator;
        line += Field(fields.at(i));
    }
    return line + "\r\n";
}

QByteArray Text(const QStringList& header, const QList<QStringList>& rows)
{
    QByteArray text = Line(header);
    for (const QStringList& row : rows)
        text += Line(row);
    return text;
}

QList<int> VisibleColumns(const QTableView& view)
{
    QList<int> columns;
    const QHeaderView* header = view.horizontalHeader();
    const int count = view.model() ? view.model()->columnCount() : 0;
    for (int visual = 0; visual < count; ++visual)
    {
        const int logical = header->logicalIndex(visual);
        if (logical >= 0 && !view.isColumnHidden(logical))
            columns.append(logical);
    }
    return columns;
}

QStringList Header(const QTableView& view)
{
    QStringList captions;
    for (int column : VisibleColumns(view))
        captions.append(view.model()->headerData(column, Qt::Horizontal, Qt::DisplayRole).toString());
    return captions;
}

QList<QStringList> Rows(const QTableView& view)
{
    QList<QStringList> rows;
    const QAbstractItemModel* model = view.model();
    if (!model)
        return rows;
    const QList<int> columns = VisibleColumns(view);
    // The locale and the plain delegate the view paints its cells with.
    const QLocale locale = view.locale();
    const QStyledItemDelegate plain;
    for (int row = 0; row < model->rowCount(); ++row)
    {
        QStringList fields;
        for (int column : columns)
        {
            const QModelIndex index = model->index(row, column);
            const QVariant value = model->data(index, Qt::DisplayRole);
            const QVariant check = model->data(index, Qt::CheckStateRole);
            if (!value.isValid() && check.isValid())
            {
                fields.append(check.toInt() == Qt::Checked ? "1" : "0");
                continue;
            }
            // A column's own delegate (a lookup shows its caption) gives the shown text, and so do
            // dates and times (as the grid shows them, not in their stored form); other values as
            // they are, so numbers keep their plain form.
            const auto* delegate = qobject_cast<const QStyledItemDelegate*>(view.itemDelegateForIndex(index));
            const bool ownDelegate =
                delegate && delegate->metaObject() != &QStyledItemDelegate::staticMetaObject && value.isValid();
            QString text;
            if (ownDelegate)
                text = delegate->displayText(value, locale);
            else if (IsDateOrTime(value))
                text = (delegate ? delegate : &plain)->displayText(value, locale);
            else
                text = value.toString();
            // The view shows line breaks as line separators; the file keeps them as they are.
            text.replace(QChar::LineSeparator, QLatin1Char('\n'));
            fields.append(text);
        }
        rows.append(fields);
    }
    return rows;
}

QByteArray GridText(const QTableView& view)
{
    return Text(Header(view), Rows(view));
}

bool SaveGrid(const QTableView& view, const QString& fileName, QString* errorText)
{
    // An export the user hands on gets the rights of any file the user makes.
    return TAtomicFile::Save(fileName, GridText(view), TAtomicFile::TAccess::Shared, errorText);
}
} // namespace CsvExport
