#pragma once

#include <QHash>
#include <QList>
#include <QRegularExpression>
#include <QSortFilterProxyModel>
#include <QString>
#include <QWidget>

class QLineEdit;
class QTableView;

// One column's filter of a grid's filter row: equality, or a LIKE pattern in which "%" stands for
// any run of characters (also none) and "_" for exactly one; letters compare without regard to case
// and the pattern matches the whole value.
struct TGridFilterCondition
{
    enum TOperator
    {
        foEqual,
        foLike
    };

    TOperator Operator = foEqual;
    QString Pattern;
    QRegularExpression Expression; // of a LIKE pattern

    bool Matches(const QString& value) const;
};

namespace GridFilter
{
// What a value typed into a column's filter cell filters by: a plain text column looks for values
// that end with it ("%" + value); LIKE when the pattern holds "%" or "_", equality otherwise.
TGridFilterCondition ConditionOf(const QString& value, bool plainTextColumn);
// The anchored, case-insensitive expression of a LIKE pattern; every character but the two
// wildcards stands for itself.
QRegularExpression LikeExpression(const QString& pattern);
} // namespace GridFilter

// The rows of a source model that pass every column's filter.
class TGridFilterProxy : public QSortFilterProxyModel
{
    Q_OBJECT
public:
    using QSortFilterProxyModel::QSortFilterProxyModel;

    // The filter of a source column from what was typed into its cell: an empty value removes it.
    void SetValue(int column, const QString& value, bool plainTextColumn = true);
    void ClearFilters();
    bool HasFilter(int column) const { return m_Conditions.contains(column); }

protected:
    bool filterAcceptsRow(int sourceRow, const QModelIndex& sourceParent) const override;

private:
    QHash<int, TGridFilterCondition> m_Conditions;
};

// The filter row above a grid: one editor per filtered source column, applied as the user types.
class TGridFilterRow : public QWidget
{
    Q_OBJECT
public:
    TGridFilterRow(TGridFilterProxy* proxy, QWidget* parent = nullptr);

    // Adds the editor of a source column (named name), in the order the grid shows the columns.
    QLineEdit* AddColumn(int sourceColumn, const QString& name);
    QLineEdit* Editor(int index) const { return m_Editors.value(index); }
    // Empties every editor and so every filter.
    void Clear();
    void SetHint(const QString& hint);

private:
    TGridFilterProxy* m_Proxy;
    QList<QLineEdit*> m_Editors;
};
