#pragma once

#include <QByteArray>
#include <QHash>
#include <QList>
#include <QObject>
#include <QPointer>
#include <QSet>

class QAbstractItemModel;
class QAbstractItemView;
class QHeaderView;

// The widths of a grid's columns. Each column has a width of its own: for a grid that follows its
// content, what the content needs (its caption and the rows shown), widened as longer values come,
// until the user drags the column or a saved layout gives the widths, which then stay (a table read
// anew is measured anew). A grid that fills its width ("ColumnAutoWidth") shares the room its columns
// leave among them in proportion to their own widths (none goes below its own width: without room,
// the grid scrolls); any other grid shows each column at its own width, but for its stretch column
// (a log's message), which takes the room the others leave.
class TGridColumnFit : public QObject
{
    Q_OBJECT
public:
    // The column widths of view, made on first use from the widths it shows; they live as long as
    // the view.
    static TGridColumnFit* Of(QAbstractItemView* view);
    // Those of the view whose header this is, when they were made.
    static TGridColumnFit* Existing(const QHeaderView* header);

    // The columns follow their content from now on: sized to it at once (only widened when they
    // followed it already), widened as rows come.
    void FollowContents();
    void SetFillsWidth(bool fill);
    // The column that takes the room the others leave while the columns do not fill the width; -1
    // for none.
    void SetStretchColumn(int column);
    // column never shows narrower than width, whatever its own width (a saved one, the user's).
    void SetLeastWidth(int column, int width);
    // Every shown column to what its content needs, the user's widths too.
    void BestFit();
    // The widths shown are those of the user's saved layout: they become the columns' own widths,
    // and no content widens them. False lets the columns follow their content again.
    void SetSavedWidths(bool saved);
    bool SavedWidths() const { return m_Saved; }
    // Widens the columns that follow their content to it now (done by itself as rows come).
    void FitContents();
    // The header's state (QHeaderView::saveState) with each column at its own width, not at its share
    // of this grid's width: restored in a grid of another width, the columns share that one.
    QByteArray SaveState();

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    explicit TGridColumnFit(QAbstractItemView* view);
    void Watch();
    void Schedule();
    void Fit(bool exact);
    // The width a column's caption and shown rows need.
    int ContentWidth(int column) const;
    // The width of its own a column shows at when the grid does not fill its width (never below its
    // least width).
    int OwnWidth(int column) const;
    // Puts the own widths, or their shares of the grid's width, on the header.
    void LayOut();
    void SectionResized(int column, int oldSize, int newSize);
    void UserResized(int column, int oldSize, int newSize);
    QList<int> ShownColumns() const;
    int Room() const;
    void Resize(int column, int width);
    void SetHeaderStretch(bool stretch);
    void Settle();
    void TakeShownWidths();

    QAbstractItemView* m_View;
    QHeaderView* m_Header;
    // The viewports watched, compared by address alone: their events also come while the view is
    // being destroyed, when it may no longer be asked for them.
    QObject* m_ViewViewport;
    QObject* m_HeaderViewport;
    QPointer<QAbstractItemModel> m_Model;
    QList<QMetaObject::Connection> m_Connections;
    QHash<int, int> m_Own;
    QHash<int, int> m_Least;
    // Columns the user sized: no content widens them.
    QSet<int> m_UserSized;
    int m_StretchColumn = -1;
    bool m_Follow = false;
    bool m_Fill = false;
    bool m_Saved = false;
    bool m_Scheduled = false;
    // The header's own setting for its last column, kept while the columns fill the width.
    bool m_StretchLast = false;
    // The widths are being put on the header (their resizes are not the user's).
    bool m_Sizing = false;
    // A mouse button is down on the header: its resizes are the user's.
    bool m_Dragging = false;
};
