#pragma once

#include <QHash>
#include <QList>
#include <QRegularExpression>
#include <QSortFilterProxyModel>
#include <QString>
#include <QWidget>

class QHeaderView;
class QLineEdit;
class QTimer;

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
// Which values of a plain text column a typed value finds: those that end with it, or those that
// contain it.
enum class TMatch
{
    Ending,
    Containing
};

// What a value typed into a column's filter cell filters by: a plain text column looks for values
// that end with it ("%" + value) or contain it ("%" + value + "%"); LIKE when the pattern holds "%" or
// "_", equality otherwise.
TGridFilterCondition ConditionOf(const QString& value, bool plainTextColumn, TMatch match = TMatch::Ending);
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

    void SetMatch(GridFilter::TMatch match) { m_Match = match; }
    // The filter of a source column from what was typed into its cell: an empty value removes it.
    void SetValue(int column, const QString& value, bool plainTextColumn = true);
    // Every column's filter at once (a column without a value has none): the rows are filtered once.
    void SetValues(const QHash<int, QString>& values);
    void ClearFilters();

signals:
    // The rows were filtered anew.
    void Refiltered();

protected:
    bool filterAcceptsRow(int sourceRow, const QModelIndex& sourceParent) const override;

private:
    void Refilter();

    QHash<int, TGridFilterCondition> m_Conditions;
    GridFilter::TMatch m_Match = GridFilter::TMatch::Ending;
};

// The filter row above a grid: one editor per filtered source column. It applies what is typed at
// once, or, with a delay, once that long after the last key. Following the grid's header, each
// editor stands above its column (the header's columns being the filtered source's), as wide as it,
// and hidden with it.
class TGridFilterRow : public QWidget
{
    Q_OBJECT
public:
    TGridFilterRow(TGridFilterProxy* proxy, QWidget* parent = nullptr);

    // Places the editors above the header's columns; the row then stands right above the grid.
    void FollowHeader(QHeaderView* header);
    // Milliseconds between the last key and the filtering; 0 filters at each key.
    void SetDelay(int milliseconds);
    QTimer* DelayTimer() const { return m_Timer; }
    // Adds the editor of a source column (named name), in the order the grid shows the columns.
    QLineEdit* AddColumn(int sourceColumn, const QString& name);
    QLineEdit* Editor(int index) const { return m_Editors.value(index); }
    int EditorCount() const { return static_cast<int>(m_Editors.size()); }
    // Empties every editor and so every filter.
    void Clear();
    void SetHint(const QString& hint);

    QSize sizeHint() const override;

protected:
    void resizeEvent(QResizeEvent* event) override;

private:
    void Apply();
    void Place();

    TGridFilterProxy* m_Proxy;
    QList<QLineEdit*> m_Editors;
    QList<int> m_Columns; // the source column of each editor
    QHeaderView* m_Header = nullptr;
    QTimer* m_Timer = nullptr;
};
