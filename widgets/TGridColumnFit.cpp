#include "widgets/TGridColumnFit.h"

#include "widgets/TGridLayoutState.h"

#include <QAbstractItemModel>
#include <QAbstractItemView>
#include <QEvent>
#include <QHeaderView>
#include <QScopedValueRollback>
#include <QScrollBar>
#include <QTimer>
#include <QVariant>

#include <algorithm>

namespace
{
const char* const ColumnFitProperty = "ColumnFit";
} // namespace

TGridColumnFit* TGridColumnFit::Of(QAbstractItemView* view)
{
    if (!view || !GridLayoutState::Header(view))
        return nullptr;
    if (auto* existing = view->property(ColumnFitProperty).value<TGridColumnFit*>())
        return existing;
    auto* fit = new TGridColumnFit(view);
    view->setProperty(ColumnFitProperty, QVariant::fromValue(fit));
    return fit;
}

TGridColumnFit* TGridColumnFit::Existing(const QHeaderView* header)
{
    const auto* view = header ? qobject_cast<const QAbstractItemView*>(header->parentWidget()) : nullptr;
    if (!view || GridLayoutState::Header(view) != header)
        return nullptr;
    return view->property(ColumnFitProperty).value<TGridColumnFit*>();
}

TGridColumnFit::TGridColumnFit(QAbstractItemView* view)
    : QObject(view), m_View(view), m_Header(GridLayoutState::Header(view)), m_ViewViewport(view->viewport()),
      m_HeaderViewport(m_Header->viewport())
{
    m_StretchLast = m_Header->stretchLastSection();
    m_Header->setSectionResizeMode(QHeaderView::Interactive);
    Settle();
    TakeShownWidths();
    connect(m_Header, &QHeaderView::sectionResized, this, &TGridColumnFit::SectionResized);
    connect(m_Header, &QHeaderView::sectionCountChanged, this, &TGridColumnFit::Schedule);
    // Rows scrolled into sight may need wider columns.
    connect(m_View->verticalScrollBar(), &QScrollBar::valueChanged, this, [this] {
        if (m_Follow)
            Schedule();
    });
    m_ViewViewport->installEventFilter(this);
    m_HeaderViewport->installEventFilter(this);
    Watch();
}

void TGridColumnFit::Watch()
{
    QAbstractItemModel* model = m_View->model();
    if (model == m_Model)
        return;
    for (const QMetaObject::Connection& connection : std::as_const(m_Connections))
        disconnect(connection);
    m_Connections.clear();
    m_Model = model;
    if (!model)
        return;
    using M = QAbstractItemModel;
    // A table read anew is measured anew, at once: the grid shows it with its widths.
    m_Connections << connect(model, &M::modelReset, this, [this] {
        if (m_Follow)
            Fit(true);
        else
            LayOut();
    });
    // Single rows and values come often (events, status): measured once they have come.
    m_Connections << connect(model, &M::rowsInserted, this, &TGridColumnFit::Schedule);
    m_Connections << connect(model, &M::columnsInserted, this, &TGridColumnFit::Schedule);
    m_Connections << connect(model, &M::layoutChanged, this, &TGridColumnFit::Schedule);
    m_Connections << connect(model, &M::dataChanged, this, &TGridColumnFit::Schedule);
    m_Connections << connect(model, &M::headerDataChanged, this, &TGridColumnFit::Schedule);
}

void TGridColumnFit::Schedule()
{
    if (m_Scheduled)
        return;
    m_Scheduled = true;
    QTimer::singleShot(0, this, [this] {
        m_Scheduled = false;
        Watch();
        if (m_Follow)
            Fit(false);
        else
            LayOut();
    });
}

void TGridColumnFit::FollowContents()
{
    Watch();
    const bool following = m_Follow;
    m_Follow = true;
    Fit(!following);
}

void TGridColumnFit::FitContents()
{
    if (m_Follow)
        Fit(false);
}

void TGridColumnFit::BestFit()
{
    m_UserSized.clear();
    m_Saved = false;
    Fit(true);
}

void TGridColumnFit::SetSavedWidths(bool saved)
{
    m_Saved = saved;
    if (!saved)
        return;
    // A restored layout may carry resize modes and a stretched last column of its own.
    m_Header->setSectionResizeMode(QHeaderView::Interactive);
    if (m_Fill && m_Header->stretchLastSection())
    {
        m_StretchLast = true;
        SetHeaderStretch(false);
    }
    else
        Settle();
    TakeShownWidths();
    LayOut();
}

void TGridColumnFit::SetFillsWidth(bool fill)
{
    m_Header->setSectionResizeMode(QHeaderView::Interactive);
    if (fill != m_Fill)
    {
        // The header's own stretch of its last column would take the room the shares leave.
        if (fill)
        {
            m_StretchLast = m_Header->stretchLastSection();
            SetHeaderStretch(false);
        }
        else
            SetHeaderStretch(m_StretchLast);
        m_Fill = fill;
    }
    LayOut();
}

void TGridColumnFit::SetHeaderStretch(bool stretch)
{
    const QScopedValueRollback sizing(m_Sizing, true);
    m_Header->setStretchLastSection(stretch);
    Settle();
}

void TGridColumnFit::Settle()
{
    // A section hidden while the header stretched keeps its room until the header lays its sections
    // out, which it does by itself only while it stretches.
    const QScopedValueRollback sizing(m_Sizing, true);
    m_Header->resizeSections(QHeaderView::Interactive);
}

void TGridColumnFit::SetLeastWidth(int column, int width)
{
    if (m_Least.value(column, -1) == width)
        return;
    m_Least[column] = width;
    LayOut();
}

void TGridColumnFit::SetStretchColumn(int column)
{
    m_StretchColumn = column;
    LayOut();
}

QByteArray TGridColumnFit::SaveState()
{
    QByteArray state;
    {
        const QScopedValueRollback sizing(m_Sizing, true);
        for (const int column : ShownColumns())
            Resize(column, OwnWidth(column));
        state = m_Header->saveState();
    }
    LayOut();
    return state;
}

int TGridColumnFit::ContentWidth(int column) const
{
    const int caption = m_Header->isHidden() ? 0 : m_Header->sectionSizeHint(column);
    return std::max(caption, static_cast<const QAbstractItemView*>(m_View)->sizeHintForColumn(column));
}

int TGridColumnFit::OwnWidth(int column) const
{
    return std::max(m_Own.value(column, m_Header->sectionSize(column)), m_Least.value(column, 0));
}

void TGridColumnFit::Fit(bool exact)
{
    for (const int column : ShownColumns())
    {
        if (m_Saved || m_UserSized.contains(column))
            continue;
        const int content = ContentWidth(column);
        m_Own[column] = exact || !m_Own.contains(column) ? content : std::max(m_Own[column], content);
    }
    LayOut();
}

void TGridColumnFit::LayOut()
{
    if (m_Sizing)
        return;
    const QList<int> shown = ShownColumns();
    if (shown.isEmpty())
        return;
    const QScopedValueRollback sizing(m_Sizing, true);
    if (!m_Fill)
    {
        int others = 0;
        for (const int column : shown)
            if (column != m_StretchColumn)
                others += OwnWidth(column);
        // The stretch column takes the room the others leave, or its own width when that is more.
        for (const int column : shown)
            Resize(column, column == m_StretchColumn ? std::max(OwnWidth(column), Room() - others) : OwnWidth(column));
        return;
    }
    qint64 total = 0;
    for (const int column : shown)
        total += std::max(1, OwnWidth(column));
    // Without room to share, no column goes below its own width: the grid scrolls.
    const qint64 room = std::max<qint64>(Room(), total);
    // Each column ends where its share of the room ends, so the shares add up to the room exactly.
    qint64 before = 0;
    int left = 0;
    for (const int column : shown)
    {
        before += std::max(1, OwnWidth(column));
        const int right = static_cast<int>(before * room / total);
        Resize(column, right - left);
        left = right;
    }
}

void TGridColumnFit::SectionResized(int column, int oldSize, int newSize)
{
    if (m_Sizing)
        return;
    // Hidden: the others take its room. Shown again: at its own width.
    if (newSize == 0 || m_Header->isSectionHidden(column) || (oldSize == 0 && m_Own.contains(column)))
    {
        Schedule();
        return;
    }
    if (m_Dragging)
    {
        UserResized(column, oldSize, newSize);
        return;
    }
    const QList<int> shown = ShownColumns();
    // The header's own stretch of its last column is not a width of the column.
    if (m_Header->stretchLastSection() && !shown.isEmpty() && shown.last() == column)
        return;
    // A width the program gave (a fit, a restored layout) is the column's own.
    m_Own[column] = newSize;
    if (m_Fill)
        Schedule();
}

void TGridColumnFit::UserResized(int column, int oldSize, int newSize)
{
    m_UserSized.insert(column);
    const QList<int> shown = ShownColumns();
    int filled = oldSize - newSize;
    for (const int shownColumn : shown)
        filled += m_Header->sectionSize(shownColumn);
    // A grid that scrolls (or does not fill its width) gives the column the width the user drags; a
    // stretch column takes what the others leave.
    if (!m_Fill || filled != Room())
    {
        m_Own[column] = newSize;
        if (!m_Fill && m_StretchColumn >= 0 && column != m_StretchColumn)
            LayOut();
        return;
    }
    // The columns before it stay; those after it share what is left in proportion to their widths.
    const QScopedValueRollback sizing(m_Sizing, true);
    const int place = static_cast<int>(shown.indexOf(column));
    const int least = m_Header->minimumSectionSize();
    int before = 0;
    for (int i = 0; i < place; ++i)
        before += m_Header->sectionSize(shown[i]);
    const QList<int> after = shown.mid(place + 1);
    const int room = Room();
    const int most = room - before - static_cast<int>(after.size()) * least;
    const int width =
        after.isEmpty() ? std::max(least, room - before) : std::clamp(newSize, least, std::max(least, most));
    Resize(column, width);
    qint64 total = 0;
    for (const int next : after)
        total += std::max(1, m_Header->sectionSize(next));
    const qint64 rest = std::max(0, room - before - width);
    qint64 passed = 0;
    int left = 0;
    for (const int next : after)
    {
        passed += std::max(1, m_Header->sectionSize(next));
        const int right = static_cast<int>(passed * rest / total);
        Resize(next, std::max(least, right - left));
        left = right;
    }
    // The user's proportions stay: every shown column's own width is the one it shows now.
    for (const int shownColumn : shown)
    {
        m_Own[shownColumn] = m_Header->sectionSize(shownColumn);
        m_UserSized.insert(shownColumn);
    }
}

QList<int> TGridColumnFit::ShownColumns() const
{
    QList<int> shown;
    for (int visual = 0; visual < m_Header->count(); ++visual)
        if (const int column = m_Header->logicalIndex(visual); !m_Header->isSectionHidden(column))
            shown << column;
    return shown;
}

int TGridColumnFit::Room() const
{
    return m_View->viewport()->width();
}

void TGridColumnFit::Resize(int column, int width)
{
    if (m_Header->sectionSize(column) != width)
        m_Header->resizeSection(column, width);
}

void TGridColumnFit::TakeShownWidths()
{
    const QList<int> shown = ShownColumns();
    for (const int column : shown)
        if (!(m_Header->stretchLastSection() && column == shown.last()))
            m_Own[column] = m_Header->sectionSize(column);
}

bool TGridColumnFit::eventFilter(QObject* watched, QEvent* event)
{
    if (watched == m_ViewViewport && event->type() == QEvent::Resize && (m_Fill || m_StretchColumn >= 0))
        LayOut();
    else if (watched == m_HeaderViewport)
        switch (event->type())
        {
        case QEvent::MouseButtonPress:
        case QEvent::MouseButtonDblClick:
            m_Dragging = true;
            break;
        case QEvent::MouseButtonRelease:
            m_Dragging = false;
            break;
        default:
            break;
        }
    return QObject::eventFilter(watched, event);
}
