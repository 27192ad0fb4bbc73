#pragma once

#include "platform/TGroupingProxyModel.h"

#include <QPointer>
#include <QTreeView>

// A grid grouped by one column: group rows in bold, spanning the row from the first column shown
// (whichever of the model's columns that is, the hidden grouping column too), always expanded. The current
// data row follows the table's current row and the table's current row follows it; a group row
// chosen by the user leaves the table's current row alone. Following the table does not scroll the
// tree: a table the program fills, reads anew or walks through leaves the tree where it was (a new
// tree at its top).
class TGroupedTreeView : public QTreeView
{
    Q_OBJECT
public:
    explicit TGroupedTreeView(QWidget* parent = nullptr);
    // Lets go of the grouping first: models that are the view's own children go only after the
    // view's part is gone, and their resets must not reach it.
    ~TGroupedTreeView() override;

    // Shows the grouping model (not owned; its parent keeps it).
    void SetGrouping(TGroupingProxyModel* grouping);
    TGroupingProxyModel* Grouping() const { return m_Grouping.data(); }
    // Makes a column as wide as its widest cell and, when it is the first one shown, as its widest
    // group caption.
    void FitColumn(int column);
    // The column shown leftmost; -1 when none is shown.
    int FirstShownColumn() const;

protected:
    // The widest cell of a column; of the first one shown, also the widest group caption (group rows
    // span the row from there, so the tree does not measure them itself).
    int sizeHintForColumn(int column) const override;
    void drawRow(QPainter* painter, const QStyleOptionViewItem& option, const QModelIndex& index) const override;

private:
    void Disconnect();
    void LayOut();
    void FollowTable(int tableRow);

    QPointer<TGroupingProxyModel> m_Grouping;
    bool m_Following = false;
};
