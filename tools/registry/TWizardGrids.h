#pragma once

#include <QObject>

class QAbstractItemView;
class QAction;
class QLabel;
class QMenu;
class QPoint;
class QTableView;
class QWidget;
class TGroupedTreeView;
class TWizardGridModel;
class TWizardModulesGrid;

// The wizard's three grids: the servers and the modules found in an older registry file (over the
// migration's tables) and the import log, with the popup menu they share (best fit, automatic
// column width, the column chooser and, on the modules grid, choosing all or none) and the count of
// modules chosen for import. The grids are bound to the tool's data modules when those exist; the
// window puts each grid on its page.
class TWizardGrids : public QObject
{
public:
    explicit TWizardGrids(QWidget* window);

    QTableView* Servers() const { return grdServers; }
    // The modules grid with the count of modules chosen above it.
    QWidget* ModulesPage() const { return m_ModulesPage; }
    QTableView* ImportLog() const { return grdImportLog; }
    // Null without the migration's data module.
    TWizardModulesGrid* ModulesGrid() const { return m_ModulesGrid; }
    TGroupedTreeView* Modules() const { return grdModules; }

    // The texts of the active language: the popup, the grids' empty text, the column captions.
    void Localize();
    void UpdateImportCount();

private:
    void CreateMenu(QWidget* window);
    void Bind();
    void CreateGrid(QTableView* grid, TWizardGridModel* model);
    void AttachMenu(QAbstractItemView* grid);
    void ShowMenu(QAbstractItemView* grid, const QPoint& position);
    void SetAllImport(bool value);

    QTableView* grdServers = nullptr;
    QWidget* m_ModulesPage = nullptr;
    QLabel* lblImportCount = nullptr;
    TWizardModulesGrid* m_ModulesGrid = nullptr; // made with the migration's data module
    TGroupedTreeView* grdModules = nullptr;
    QTableView* grdImportLog = nullptr;
    QAbstractItemView* m_ActiveGridView = nullptr;
    QMenu* ppmGridActions = nullptr;
    QAction* actApplyBestFit = nullptr;
    QAction* actColumnAutoWidth = nullptr;
    QAction* actSelectAll = nullptr;
    QAction* actDeselectAll = nullptr;
    QAction* actColumnChooser = nullptr;
};
