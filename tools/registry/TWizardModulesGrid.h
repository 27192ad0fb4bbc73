#pragma once

#include <QWidget>

class QAbstractItemModel;
class TdmMigration;
class TGridFilterProxy;
class TGridFilterRow;
class TGroupedTreeView;
class TGroupingProxyModel;
class TWizardGridModel;

// The modules page's grid: the candidate modules grouped under their server's name (group rows in
// bold, always expanded), sorted by name within their server, with a filter row above the columns
// that filters once FilterDelayMs after the last key (a typed text finds the values that contain
// it, "%" and "_" as wildcards, in any case). Only new modules can be chosen or edited; existing
// ones are grey. The user-name column is shown, and offered in the column chooser, only for the
// module type that has users.
class TWizardModulesGrid : public QWidget
{
    Q_OBJECT
public:
    static constexpr int FilterDelayMs = 500;
    static constexpr const char* ModuleTypeWithUser = "7E0137426E";

    TWizardModulesGrid(TdmMigration& migration, QWidget* parent = nullptr);

    TGroupedTreeView* Grid() const { return grdModules; }
    TGridFilterRow* FilterRow() const { return m_FilterRow; }
    TGridFilterProxy* Filter() const { return m_Filter; }
    TWizardGridModel* Model() const { return m_Model; }

    // The columns for the module type the modules have.
    void ApplyModuleType(const QString& moduleType);
    // The groups anew (their servers may have been renamed since).
    void Regroup();
    // The texts of the active language: the filter row's hint and the empty grid's text.
    void Localize();

private:
    TdmMigration& m_Migration;
    TWizardGridModel* m_Model;
    TGridFilterProxy* m_Filter;
    TGroupingProxyModel* m_Grouping;
    TGridFilterRow* m_FilterRow;
    TGroupedTreeView* grdModules;
};
