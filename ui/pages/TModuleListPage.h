#pragma once

#include "ui/pages/TRegistryPage.h"

// The registry's modules, grouped by their server's name. New, Modify, Clone and Delete work on the
// registry's current module; New, Clone and Modify keep the grid frozen while the dialog is open.
class TModuleListPage : public TRegistryPage
{
public:
    // focusMoved: what the window does when the grid's current column changes.
    TModuleListPage(TPageContext& context, std::function<void()> focusMoved, QWidget* parent = nullptr);
    // The page's texts in the language manager (the window registers them before the page is made).
    static void RegisterTexts();

    void Bind() override;
    bool RunGridAction(TGridAction action) override;
    int Edit(TEditState state) override;

    void AppendModule();
    void CloneModule();
    void ModifyModule();
    // Asks first; with no module there is nothing to ask.
    void DeleteModule();
    // Reads the registry again.
    void actRefreshExecute();
    // The QOR.Next cloud service's device list for the current server.
    void actGetQorNextModulesExecute();

protected:
    const TMemData* List() const override;

private:
    std::function<void()> m_FocusMoved;
};
