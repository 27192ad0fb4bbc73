#pragma once

#include <QStringList>
#include <QTableView>

class QComboBox;

// The drop-down of a combo box over a look-up table, as a user reads it: the columns of the given
// fields in that order under their captions (no header when one column shows), every other column
// of the table hidden. The popup keeps to this when the list's table is rebuilt or the combo box is
// given another model. A drop-down of several columns is as wide as its captions and first rows need.
class TListPopup : public QTableView
{
    Q_OBJECT
public:
    explicit TListPopup(const QStringList& fields, QWidget* parent = nullptr);

    const QStringList& Fields() const { return m_Fields; }
    void setModel(QAbstractItemModel* model) override;

    // The rows whose values the widths are fitted to (a long list is not measured row by row).
    static constexpr int MeasuredRows = 100;

private:
    void ShowColumns();
    void FitWidthLater();
    void FitWidth();

    QStringList m_Fields;
    QList<QMetaObject::Connection> m_ModelConnections;
    bool m_FitPending = false;
};

// Gives the combo box a TListPopup of these fields as its drop-down.
TListPopup* ShowListColumns(QComboBox* box, const QStringList& fields);
