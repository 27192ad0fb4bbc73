#pragma once

#include <QComboBox>
#include <QList>
#include <QString>

class QStandardItemModel;

// A drop-down list of check boxes: the closed box shows the checked items joined by ", " (or the
// empty-selection text). Its value is ";" followed by the checked indices joined by ",".
class TCheckListCombo : public QComboBox
{
    Q_OBJECT
public:
    explicit TCheckListCombo(QWidget* parent = nullptr);

    void ClearItems();
    void AddItem(const QString& text);
    int Count() const;
    QString ItemText(int index) const;

    bool Checked(int index) const;
    // Sets an item as the user does: Changed is emitted when the state changes.
    void SetChecked(int index, bool checked);
    QList<int> CheckedIndices() const;
    // The value text, and the checked items from one (without Changed).
    QString Value() const;
    void SetValue(const QString& value);
    // Appends an index to a value text: the first right after ";", each further one after ",".
    static QString AddCheckedIndex(const QString& value, int index);

    void SetEmptySelectionText(const QString& text);
    QString DisplayText() const;

signals:
    // The user checked or unchecked an item.
    void Changed();

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    void ShowText();

    QStandardItemModel* m_Items;
    QString m_EmptyText;
    bool m_Setting = false;
};
