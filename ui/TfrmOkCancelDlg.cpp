#include "ui/TfrmOkCancelDlg.h"

#include "Common/TLogger.h"
#include "platform/TLanguageManager.h"

#include <QAction>
#include <QPushButton>

#include <exception>

TfrmOkCancelDlg::TfrmOkCancelDlg(TMainWindowModes* mainWindow, QWidget* parent) : TfrmBaseDlg(mainWindow, parent)
{
    TLanguageManager::Instance().RegisterConstants({{"DialogOk", "Rendben"}, {"DialogCancel", "Mégse"}});
    actOK = new QAction(LangText("DialogOk"), this);
    actOK->setObjectName("actOK");
    alActions.append(actOK);
    connect(actOK, &QAction::triggered, this, [this] {
        try
        {
            actOKExecute();
        }
        catch (const std::exception& e)
        {
            LogLine(ltError, "actOKExecute (" + FormName() + ")", QString::fromUtf8(e.what()));
        }
    });
    btnOk = new QPushButton(this);
    btnOk->setObjectName("btnOk");
    btnOk->setAutoDefault(false);
    BindButton(btnOk, actOK);
    AddButton(btnOk);
    actClose->setText(LangText("DialogCancel"));
}

TfrmOkCancelDlg::~TfrmOkCancelDlg() = default;
