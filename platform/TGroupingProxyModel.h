#pragma once

#include <QAbstractItemModel>
#include <QHash>
#include <QPointer>

#include <functional>
#include <vector>

class TMemDataModel;

// A grid grouped by one column, for a tree view: the rows of a flat source model (a TMemDataModel,
// or a proxy over one) sit under one group row per distinct value of the grouping column. A group
// row shows only the group's value (bold through SetGroupRowData), the same in every column, so a
// view that spans the row shows it from whichever column it puts first; it takes no edits, and
// choosing it leaves the table's current row where it was. Groups are ordered by their
// value (numbers by number, texts by text); rows keep the source's order within their group. Any
// change of the source's rows, or of a grouping value, lays the groups out again (a model reset);
// other value changes pass through as they are.
class TGroupingProxyModel : public QAbstractItemModel
{
    Q_OBJECT
public:
    // The text shown for a source row's group (e.g. a lookup's caption); by default the grouping
    // column's shown text.
    using TGroupText = std::function<QString(int sourceRow)>;

    enum Role
    {
        GroupRowRole = Qt::UserRole + 100, // true on group rows
    };

    explicit TGroupingProxyModel(QObject* parent = nullptr);

    void SetSourceModel(QAbstractItemModel* source);
    QAbstractItemModel* SourceModel() const { return m_Source; }
    void SetGroupColumn(int sourceColumn);
    int GroupColumn() const { return m_GroupColumn; }
    void SetGroupText(TGroupText groupText);
    // What group rows give for a role besides their text (the view sets a bold font).
    void SetGroupRowData(int role, const QVariant& value);

    int GroupCount() const { return static_cast<int>(m_Groups.size()); }
    QString GroupTextOf(int group) const;
    bool IsGroupRow(const QModelIndex& index) const;
    // The source row of a data row; -1 for a group row or an invalid index.
    int SourceRow(const QModelIndex& index) const;
    QModelIndex IndexOfSourceRow(int sourceRow, int column = 0) const;
    QModelIndex mapToSource(const QModelIndex& index) const;
    QModelIndex mapFromSource(const QModelIndex& sourceIndex) const;

    // The table under the source model (through any proxies), and its row for a data row (-1 else).
    TMemDataModel* TableModel() const;
    int TableRow(const QModelIndex& index) const;
    QModelIndex IndexOfTableRow(int tableRow) const;
    // Makes a data row the table's current row; a group row changes nothing.
    void SetCurrent(const QModelIndex& index);

    QModelIndex index(int row, int column, const QModelIndex& parent = QModelIndex()) const override;
    QModelIndex parent(const QModelIndex& child) const override;
    int rowCount(const QModelIndex& parent = QModelIndex()) const override;
    int columnCount(const QModelIndex& parent = QModelIndex()) const override;
    bool hasChildren(const QModelIndex& parent = QModelIndex()) const override;
    QVariant data(const QModelIndex& index, int role = Qt::DisplayRole) const override;
    bool setData(const QModelIndex& index, const QVariant& value, int role = Qt::EditRole) override;
    Qt::ItemFlags flags(const QModelIndex& index) const override;
    QVariant headerData(int section, Qt::Orientation orientation, int role = Qt::DisplayRole) const override;

private:
    struct TGroup
    {
        QVariant key;
        QString text;
        bool isNumber; // the key read as a number
        double number;
        std::vector<int> rows; // source rows in source order
    };

    void Rebuild();
    void Regroup();
    void SourceDataChanged(const QModelIndex& topLeft, const QModelIndex& bottomRight, const QList<int>& roles);

    QPointer<QAbstractItemModel> m_Source;
    int m_GroupColumn = 0;
    TGroupText m_GroupText;
    std::vector<TGroup> m_Groups;
    std::vector<std::pair<int, int>> m_Place; // source row → (group, row in group)
    QList<QMetaObject::Connection> m_Connections;
    QHash<int, QVariant> m_GroupRowData;
    int m_Changing = 0;
};
