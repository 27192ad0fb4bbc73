#include "widgets/TGridFilterRow.h"

#include <QHBoxLayout>
#include <QLineEdit>

bool TGridFilterCondition::Matches(const QString& value) const
{
    if (Operator == foEqual)
        return value.compare(Pattern, Qt::CaseInsensitive) == 0;
    return Expression.match(value).hasMatch();
}

namespace GridFilter
{
TGridFilterCondition ConditionOf(const QString& value, bool plainTextColumn)
{
    TGridFilterCondition condition;
    condition.Pattern = plainTextColumn ? "%" + value : value;
    condition.Operator = condition.Pattern.contains('%') || condition.Pattern.contains('_')
                             ? TGridFilterCondition::foLike
                             : TGridFilterCondition::foEqual;
    if (condition.Operator == TGridFilterCondition::foLike)
        condition.Expression = LikeExpression(condition.Pattern);
    return condition;
}

QRegularExpression LikeExpression(const QString& pattern)
{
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
    return QRegularExpression(expression, QRegularExpression::CaseInsensitiveOption |
                                              QRegularExpression::DotMatchesEverythingOption);
}
} // namespace GridFilter

void TGridFilterProxy::SetValue(int column, const QString& value, bool plainTextColumn)
{
    if (value.isEmpty())
        m_Conditions.remove(column);
    else
        m_Conditions.insert(column, GridFilter::ConditionOf(value, plainTextColumn));
    invalidateFilter();
}

void TGridFilterProxy::ClearFilters()
{
    m_Conditions.clear();
    invalidateFilter();
}

bool TGridFilterProxy::filterAcceptsRow(int sourceRow, const QModelIndex& sourceParent) const
{
    for (auto it = m_Conditions.constBegin(); it != m_Conditions.constEnd(); ++it)
    {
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
}

QLineEdit* TGridFilterRow::AddColumn(int sourceColumn, const QString& name)
{
    auto* editor = new QLineEdit(this);
    editor->setObjectName(name);
    editor->setClearButtonEnabled(true);
    layout()->addWidget(editor);
    m_Editors.append(editor);
    connect(editor, &QLineEdit::textChanged, this,
            [this, sourceColumn](const QString& text) { m_Proxy->SetValue(sourceColumn, text); });
    return editor;
}

void TGridFilterRow::Clear()
{
    for (QLineEdit* editor : m_Editors)
        editor->clear();
    m_Proxy->ClearFilters();
}

void TGridFilterRow::SetHint(const QString& hint)
{
    for (QLineEdit* editor : m_Editors)
        editor->setPlaceholderText(hint);
}
