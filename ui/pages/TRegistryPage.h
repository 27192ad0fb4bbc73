#pragma once

#include "ui/pages/TMainPage.h"

class TGroupedTreeView;

// A page of the module registry: the modules (grouped by their server) or the servers and services
// (grouped by their kind), each in a grouped grid.
class TRegistryPage : public TMainPage
{
public:
    // id: TPageId::ModuleManager or TPageId::Servers.
    TRegistryPage(TPageId id, TPageContext& context, QWidget* parent = nullptr);

    QList<QAbstractItemView*> Views() const override;
    bool ListRows() const override;

    TGroupedTreeView* Grid() const { return m_Grid; }

private:
    TGroupedTreeView* m_Grid;
};
