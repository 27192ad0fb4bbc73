// The main window's grid styles: the followed events and the templates show their tables through
// a style proxy, which colours and explains their cells (the status tree has its own, in
// TfrmMainStatusTree.cpp).
#include "platform/TMemDataModel.h"
#include "ui/TGridStyleProxy.h"
#include "ui/TfrmMain.h"

#include <QTableView>

#include <utility>

void TfrmMain::BindGridStyles()
{
    using TKind = TGridStyleProxy::TKind;
    static const std::pair<const char*, TKind> styled[] = {
        {"gtvEvents", TKind::Events},
        {"gtvShemas", TKind::Templates},
    };
    for (const auto& [name, kind] : styled)
    {
        QTableView* view = GridView(name);
        // A grid without its table, or one already styled, stays as it is.
        auto* table = view ? qobject_cast<TMemDataModel*>(view->model()) : nullptr;
        if (!table)
            continue;
        // The proxy takes the view's place as the table model's owner: a table shown anew in the
        // view frees both.
        auto* proxy = new TGridStyleProxy(kind, table, view);
        table->setParent(proxy);
        view->setModel(proxy);
    }
}
