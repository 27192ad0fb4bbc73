#pragma once

#include <QList>
#include <QObject>
#include <QPointer>
#include <QString>

class QAbstractItemModel;
class QAbstractItemView;
class QLabel;

// The text of an empty grid ("Nincs megjelenítendő adat"): a label in the middle of the grid's rows
// area, shown while the grid has no rows (or no model yet) and hidden as soon as a row comes. It
// takes no clicks: the grid's own menu and double click work through it.
class TGridEmptyText : public QObject
{
    Q_OBJECT
public:
    // The empty text of view, made on first use; it lives as long as the view.
    static TGridEmptyText* Of(QAbstractItemView* view);

    void SetText(const QString& text);
    QString Text() const;
    // Follows the view's current model (done again by itself when the view shows another model).
    void Watch();
    // The label is not hidden: the grid has no rows.
    bool Shown() const;
    QLabel* Label() const { return m_Label; }

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    explicit TGridEmptyText(QAbstractItemView* view);
    void Update();

    QAbstractItemView* m_View;
    // The viewport watched, compared by address alone: its events also come while the view is being
    // destroyed, when it may no longer be asked for it.
    QObject* m_Viewport;
    QLabel* m_Label;
    QPointer<QAbstractItemModel> m_Model;
    QList<QMetaObject::Connection> m_Connections;
};
