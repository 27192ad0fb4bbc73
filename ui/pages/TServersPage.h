#pragma once

#include "ui/pages/TRegistryPage.h"

// The registry's servers and services, grouped by their kind's name and sorted by name. New,
// Modify, Clone and Delete work on the registry's current server; a built-in server is neither
// cloned nor deleted, nor is a server a module uses deleted.
class TServersPage : public TRegistryPage
{
public:
    // modules: the page whose groups bear the servers' names.
    TServersPage(TPageContext& context, TRegistryPage& modules, QWidget* parent = nullptr);
    // The page's texts in the language manager (the window registers them before the page is made).
    static void RegisterTexts();

    void Bind() override;
    bool RunGridAction(TGridAction action) override;
    int Edit(TEditState state) override;

    void AppendServer();
    void CloneServer();
    void ModifyServer();
    void DeleteServer();

protected:
    const TMemData* List() const override;

private:
    TRegistryPage& m_Modules;
};
