/*
 * Turns a combo box into a check list. Its model holds user-checkable items, its read-only line
 * edit shows the checked texts, and a filter on the popup's viewport toggles the item under a
 * mouse release instead of letting the popup close. Every item change refreshes the text, but
 * Changed is emitted only while m_Setting is false, so ClearItems, AddItem and SetValue change the
 * model without signalling. Values round-trip as ";" followed by comma-separated indices.
 */
#include "ui/widgets/TCheckListCombo.h"

#include <QAbstractItemView>
#include <QLineEdit>
#include <QMouseEvent>
#include <QStandardItemModel>
#include <QStringList>

TCheckListCombo::TCheckListCombo(QWidget* parent) : QComboBox(parent), m_Items(new QStandardItemModel(this))
{
    setModel(m_Items);
    // Editable only to get a line edit for the joined texts; that edit is made read-only so the
    // user cannot type.
    setEditable(true);
    lineEdit()->setReadOnly(true);
    setMaxVisibleItems(10);
    // A click toggles an item and leaves the list open.
    view()->viewport()->installEventFilter(this);
    // itemChanged fires on a check-state change, so a SetChecked outside SetValue reaches Changed.
    connect(m_Items, &QStandardItemModel::itemChanged, this, [this] {
        ShowText();
        if (!m_Setting)
            emit Changed();
    });
}

void TCheckListCombo::ClearItems()
{
    // The flag keeps the clear from emitting Changed; the text is refreshed by hand afterwards.
    m_Setting = true;
    m_Items->clear();
    m_Setting = false;
    ShowText();
}

void TCheckListCombo::AddItem(const QString& text)
{
    auto* item = new QStandardItem(text);
    item->setFlags(Qt::ItemIsEnabled | Qt::ItemIsUserCheckable);
    // The unchecked state is set explicitly, so checkState reads Unchecked from the start.
    item->setData(Qt::Unchecked, Qt::CheckStateRole);
    m_Setting = true;
    m_Items->appendRow(item);
    m_Setting = false;
    ShowText();
}

int TCheckListCombo::Count() const
{
    return m_Items->rowCount();
}

QString TCheckListCombo::ItemText(int index) const
{
    const QStandardItem* item = m_Items->item(index);
    return item ? item->text() : QString();
}

bool TCheckListCombo::Checked(int index) const
{
    const QStandardItem* item = m_Items->item(index);
    return item && item->checkState() == Qt::Checked;
}

void TCheckListCombo::SetChecked(int index, bool checked)
{
    if (QStandardItem* item = m_Items->item(index))
        item->setCheckState(checked ? Qt::Checked : Qt::Unchecked);
}

QList<int> TCheckListCombo::CheckedIndices() const
{
    QList<int> indices;
    for (int i = 0; i < Count(); ++i)
        if (Checked(i))
            indices.append(i);
    return indices;
}

QString TCheckListCombo::AddCheckedIndex(const QString& value, int index)
{
    // An empty value counts as ";", and the comma comes only after the first index: "" with 2
    // gives ";2", then ";2" with 5 gives ";2,5".
    const QString base = value.isEmpty() ? QString(";") : value;
    return base + (base == ";" ? QString() : QString(",")) + QString::number(index);
}

QString TCheckListCombo::Value() const
{
    QString value = ";";
    for (const int index : CheckedIndices())
        value = AddCheckedIndex(value, index);
    return value;
}

void TCheckListCombo::SetValue(const QString& value)
{
    QList<int> indices;
    // The leading ";" is optional, empty parts are skipped, parts that are not numbers are
    // dropped, and indices at or past Count are never checked; e.g. ";0, 2,x" checks items 0 and
    // 2.
    for (const QString& part : value.mid(value.startsWith(';') ? 1 : 0).split(',', Qt::SkipEmptyParts))
    {
        bool ok = false;
        const int index = part.trimmed().toInt(&ok);
        if (ok)
            indices.append(index);
    }
    m_Setting = true;
    // Every item is set, so items missing from value are unchecked; with m_Setting on, no Changed
    // is emitted.
    for (int i = 0; i < Count(); ++i)
        SetChecked(i, indices.contains(i));
    m_Setting = false;
    ShowText();
}

void TCheckListCombo::SetEmptySelectionText(const QString& text)
{
    m_EmptyText = text;
    ShowText();
}

QString TCheckListCombo::DisplayText() const
{
    QStringList texts;
    for (const int index : CheckedIndices())
        texts.append(ItemText(index));
    // Texts appear in index order, e.g. items A and C checked read "A, C"; with nothing checked,
    // the empty-selection text is shown.
    return texts.isEmpty() ? m_EmptyText : texts.join(", ");
}

void TCheckListCombo::ShowText()
{
    lineEdit()->setText(DisplayText());
    // The cursor goes to 0, so a long joined text shows its start.
    lineEdit()->setCursorPosition(0);
}

bool TCheckListCombo::eventFilter(QObject* watched, QEvent* event)
{
    if (watched == view()->viewport() && event->type() == QEvent::MouseButtonRelease)
    {
        // The release toggles the item under the pointer. Returning true swallows it, which keeps
        // the popup open, also for a click that hits no item.
        const QModelIndex index = view()->indexAt(static_cast<QMouseEvent*>(event)->position().toPoint());
        if (index.isValid())
            SetChecked(index.row(), !Checked(index.row()));
        return true;
    }
    return QComboBox::eventFilter(watched, event);
}
