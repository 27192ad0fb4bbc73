/*
 * Filters a grid's rows by what is typed into one line editor per source column. Applied text
 * becomes a TGridFilterCondition held by TGridFilterProxy under its source column, and
 * filterAcceptsRow keeps a row only when every condition matches that column's display text. Each
 * key either sets one column's filter at once or restarts the single-shot timer, whose timeout
 * rebuilds every filter from every editor in one pass. After FollowHeader the editors are placed
 * by hand over the header's sections and placed again on each section, geometry or scroll change.
 */
#include "widgets/TGridFilterRow.h"

#include <QAbstractItemView>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QLineEdit>
#include <QScrollBar>
#include <QTimer>

#include <algorithm>

bool TGridFilterCondition::Matches(const QString& value) const
{
    // Equality is a whole-value compare without regard to case; foLike uses the expression built
    // when the condition was made.
    if (Operator == foEqual)
        return value.compare(Pattern, Qt::CaseInsensitive) == 0;
    return Expression.match(value).hasMatch();
}

namespace GridFilter
{
TGridFilterCondition ConditionOf(const QString& value, bool plainTextColumn, TMatch match)
{
    TGridFilterCondition condition;
    // A plain text column turns "abc" into "%abc" (Ending) or "%abc%" (Containing); any other
    // column keeps the value as typed, so "abc" there means equality.
    condition.Pattern = !plainTextColumn ? value : match == TMatch::Containing ? "%" + value + "%" : "%" + value;
    // A plain text column's pattern always holds '%', so it always filters by LIKE; a typed '%' or
    // '_' makes any column's value a LIKE pattern.
    condition.Operator = condition.Pattern.contains('%') || condition.Pattern.contains('_')
                             ? TGridFilterCondition::foLike
                             : TGridFilterCondition::foEqual;
    if (condition.Operator == TGridFilterCondition::foLike)
        condition.Expression = LikeExpression(condition.Pattern);
    return condition;
}

QRegularExpression LikeExpression(const QString& pattern)
{
    // Anchored at both ends so the pattern must cover the whole value: "%ab_" becomes \A.*ab.\z,
    // which matches "xxabc" but not "abcd".
    QString expression = "\\A";
    for (const QChar c : pattern)
    {
        if (c == '%')
            expression += ".*";
        else if (c == '_')
            expression += '.';
        else
            expression += QRegularExpression::escape(QString(c));
    }
    expression += "\\z";
    // DotMatchesEverything lets '%' and '_' match line breaks as well.
    return QRegularExpression(expression, QRegularExpression::CaseInsensitiveOption |
                                              QRegularExpression::DotMatchesEverythingOption);
}
} // namespace GridFilter

void TGridFilterProxy::SetValue(int column, const QString& value, bool plainTextColumn)
{
    // An empty value removes the column's filter rather than looking for empty values.
    if (value.isEmpty())
        m_Conditions.remove(column);
    else
        m_Conditions.insert(column, GridFilter::ConditionOf(value, plainTextColumn, m_Match));
    Refilter();
}

void TGridFilterProxy::SetValues(const QHash<int, QString>& values)
{
    m_Conditions.clear();
    for (auto it = values.constBegin(); it != values.constEnd(); ++it)
        if (!it.value().isEmpty())
            m_Conditions.insert(it.key(), GridFilter::ConditionOf(it.value(), true, m_Match));
    Refilter();
}

void TGridFilterProxy::ClearFilters()
{
    m_Conditions.clear();
    Refilter();
}

void TGridFilterProxy::Refilter()
{
    // invalidateFilter runs filterAcceptsRow again for the source rows; Refiltered comes after
    // that.
    invalidateFilter();
    emit Refiltered();
}

bool TGridFilterProxy::filterAcceptsRow(int sourceRow, const QModelIndex& sourceParent) const
{
    for (auto it = m_Conditions.constBegin(); it != m_Conditions.constEnd(); ++it)
    {
        // Keys are source columns; with no conditions the loop is empty and every row passes.
        const QModelIndex index = sourceModel()->index(sourceRow, it.key(), sourceParent);
        if (!it.value().Matches(index.data(Qt::DisplayRole).toString()))
            return false;
    }
    return true;
}

TGridFilterRow::TGridFilterRow(TGridFilterProxy* proxy, QWidget* parent) : QWidget(parent), m_Proxy(proxy)
{
    auto* layout = new QHBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    m_Timer = new QTimer(this);
    m_Timer->setObjectName("tmrFilterRow");
    m_Timer->setSingleShot(true);
    connect(m_Timer, &QTimer::timeout, this, &TGridFilterRow::Apply);
}

void TGridFilterRow::SetDelay(int milliseconds)
{
    // A negative delay counts as 0, which filters at each key.
    m_Timer->setInterval(std::max(0, milliseconds));
}

void TGridFilterRow::FollowHeader(QHeaderView* header)
{
    // Only the first header is followed; a later call, or a null header, does nothing.
    if (!header || m_Header)
        return;
    m_Header = header;
    // The editors stand where the header's columns are, not in a row of their own.
    delete layout();
    // Every change that can move or resize a section, horizontal scrolling of the grid included,
    // places the editors again.
    const auto place = [this] { Place(); };
    connect(header, &QHeaderView::sectionResized, this, place);
    connect(header, &QHeaderView::sectionMoved, this, place);
    connect(header, &QHeaderView::sectionCountChanged, this, place);
    connect(header, &QHeaderView::geometriesChanged, this, place);
    // The scroll bar is found only when the header's parent widget is an item view.
    if (auto* view = qobject_cast<QAbstractItemView*>(header->parentWidget()))
        connect(view->horizontalScrollBar(), &QScrollBar::valueChanged, this, place);
    Place();
}

QLineEdit* TGridFilterRow::AddColumn(int sourceColumn, const QString& name)
{
    auto* editor = new QLineEdit(this);
    editor->setObjectName(name);
    editor->setClearButtonEnabled(true);
    // Without a followed header the editors line up in the layout; once FollowHeader deleted it,
    // layout() is null and Place positions them.
    if (layout())
        layout()->addWidget(editor);
    m_Editors.append(editor);
    m_Columns.append(sourceColumn);
    connect(editor, &QLineEdit::textChanged, this, [this, sourceColumn](const QString& text) {
        // With a delay, each key restarts the timer and Apply later reads every editor; without
        // one, only this column's filter changes.
        if (m_Timer->interval() > 0)
            m_Timer->start(); // again from the last key
        else
            m_Proxy->SetValue(sourceColumn, text);
    });
    Place();
    return editor;
}

void TGridFilterRow::Apply()
{
    QHash<int, QString> values;
    // Empty texts are passed on too; SetValues drops them, removing those filters.
    for (int i = 0; i < m_Editors.size(); ++i)
        values.insert(m_Columns[i], m_Editors[i]->text());
    m_Proxy->SetValues(values);
}

void TGridFilterRow::Clear()
{
    m_Timer->stop();
    for (QLineEdit* editor : m_Editors)
    {
        // Blocked signals keep the emptied editors from restarting the timer or filtering column
        // by column; ClearFilters then filters once.
        const QSignalBlocker blocker(editor);
        editor->clear();
    }
    m_Proxy->ClearFilters();
}

void TGridFilterRow::SetHint(const QString& hint)
{
    for (QLineEdit* editor : m_Editors)
        editor->setPlaceholderText(hint);
}

QSize TGridFilterRow::sizeHint() const
{
    if (!m_Header)
        return QWidget::sizeHint();
    // The first editor's height and the total length of the header's sections; no editors gives a
    // height of 0.
    const int height = m_Editors.isEmpty() ? 0 : m_Editors.first()->sizeHint().height();
    return QSize(m_Header->length(), height);
}

void TGridFilterRow::resizeEvent(QResizeEvent* event)
{
    QWidget::resizeEvent(event);
    Place();
}

void TGridFilterRow::Place()
{
    if (!m_Header)
        return;
    // The row does not get shorter than an editor.
    setMinimumHeight(sizeHint().height());
    // The header's left edge within the grid, which stands right below this row.
    const int left = m_Header->geometry().left();
    for (int i = 0; i < m_Editors.size(); ++i)
    {
        const int column = m_Columns[i];
        QLineEdit* editor = m_Editors[i];
        // A column being hidden has no width before it counts as hidden.
        const bool shown =
            column < m_Header->count() && !m_Header->isSectionHidden(column) && m_Header->sectionSize(column) > 0;
        // sectionViewportPosition follows the horizontal scroll, so an editor of a column scrolled
        // away lies outside the row and is clipped by it.
        editor->setVisible(shown);
        if (shown)
            editor->setGeometry(left + m_Header->sectionViewportPosition(column), 0, m_Header->sectionSize(column),
                                height());
    }
}
