#pragma once

#include "ui/pages/TGridPage.h"

class TdmEventTable;
class TfrmEventDlgBase;
class TMainWindowModes;

// A list of the module's events edited in an event dialog: the input events, the service events and
// the SMS commands. New, Modify and Clone open the list's dialog over the row its data module has just
// appended, cloned or put into edit; Delete asks first, naming the row.
class TEventListPage : public TGridPage
{
public:
    // What tells the lists apart: their data module, their dialog, their delete question, and
    // whether the dialog edits the module's parameters as well.
    struct TEventList
    {
        TPageId Page;
        const char* Grid;
        TdmEventTable* (*Events)();
        TfrmEventDlgBase* (*Dialog)(TMainWindowModes& modes, QWidget* parent);
        const char* DeleteQuestion;
        bool EditsParameters;
        // The list's camera column offers the inputs' cameras (their list is made anew first).
        bool Cameras;
    };

    // id: TPageId::InEvents, TPageId::ServiceEvents or TPageId::UevCfg.
    TEventListPage(TPageId id, TPageContext& context, QWidget* parent = nullptr);
    // The page's texts in the language manager (the window registers them before the page is made).
    static void RegisterTexts();

    bool RunGridAction(TGridAction action) override;
    // The recipient, camera and output columns follow the module's edition and its settings.
    void ApplyRules(const TPageRules& rules) override;

private:
    void EditEvent(TEditState state);
    void DeleteEvent();

    const TEventList& m_List;
};
