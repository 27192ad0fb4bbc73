/*
 * Builds a dialog with an OK button bound to its own action, and relabels the base's close action
 * as Cancel; both built-in Hungarian texts are registered before LangText reads them.
 */
#include "ui/TfrmOkCancelDlg.h"

#include "Common/TLogger.h"
#include "platform/TLanguageManager.h"

#include <QAction>
#include <QPushButton>

#include <exception>

TfrmOkCancelDlg::TfrmOkCancelDlg(TMainWindowModes* mainWindow, QWidget* parent) : TfrmBaseDlg(mainWindow, parent)
{
    TLanguageManager::Instance().RegisterConstants({{"DialogOk", "Rendben"}, {"DialogCancel", "Mégse"}});
    actOK = NewAction("actOK", LangText("DialogOk"), [this] { actOKExecute(); });
    btnOk = AddActionButton("btnOk", actOK, false);
    actClose->setText(LangText("DialogCancel"));
}

TfrmOkCancelDlg::~TfrmOkCancelDlg() = default;
