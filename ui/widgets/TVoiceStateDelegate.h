#pragma once

#include <QStyledItemDelegate>

// The voice grid's recording state: the column of the field ST shows an image in place of the
// module's state character ("1": a recording is stored; anything else: the slot is empty). The
// value itself stays in the model; other columns are drawn as usual.
class TVoiceStateDelegate : public QStyledItemDelegate
{
    Q_OBJECT
public:
    explicit TVoiceStateDelegate(QObject* parent = nullptr);

    // The image of a state value.
    QIcon StateIcon(const QString& state) const { return Recorded(state) ? m_Recorded : m_Empty; }
    static bool Recorded(const QString& state) { return state == QLatin1String("1"); }
    // The option the grid draws the cell with (the state's image and no text in the ST column).
    QStyleOptionViewItem CellOption(const QModelIndex& index) const;

protected:
    void initStyleOption(QStyleOptionViewItem* option, const QModelIndex& index) const override;

private:
    QIcon m_Recorded;
    QIcon m_Empty;
};
