#pragma once

#include <QDialog>
#include <QStringList>

class QAbstractItemView;
class QHeaderView;
class QListWidget;
class QListWidgetItem;

// The column chooser of a grid: a small window beside the grid listing the columns the user may
// show or hide, each with a check box that is on while its column is shown. Columns are named by
// their field (GridLayoutState::ColumnNames); every column is listed unless the program takes it
// out: the internal ones, and those a rule of the program shows or hides (ShowByRule), which are
// listed exactly while the rule shows them. The last shown column cannot be hidden.
class TGridColumnChooser : public QDialog
{
    Q_OBJECT
public:
    // The chooser of view, made on first use; it lives as long as the view.
    static TGridColumnChooser* Of(QAbstractItemView* view);

    // Takes a column out of the list (or puts it back). The setting is kept on the view, so it holds
    // before the chooser is made and over the model's resets.
    static void SetOffered(QAbstractItemView* view, const QString& field, bool offered);
    static bool Offered(const QAbstractItemView* view, const QString& field);
    // Shows or hides a column by a rule of the program; the user may hide it while the rule shows
    // it, and cannot show it while the rule hides it.
    static void ShowByRule(QAbstractItemView* view, int column, bool shown);

    // The window's title, registered with the language manager.
    static void RegisterTexts();

    // Lists the columns anew and shows the window in front, with the keyboard (Escape closes it); a
    // chooser of another grid open then closes: one is open at a time.
    void Open();
    // The listed columns' fields, in the grid's order.
    QStringList ListedFields() const;
    QListWidget* List() const { return lbColumns; }
    QAbstractItemView* View() const { return m_View; }

private:
    explicit TGridColumnChooser(QAbstractItemView* view);
    void Fill();
    void ItemChanged(QListWidgetItem* item);

    QAbstractItemView* m_View;
    QListWidget* lbColumns;
    bool m_Filling = false;
};
