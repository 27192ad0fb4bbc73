/*
 * Adds the OK action, wired to the subclass's actOKExecute, with its default button, and relabels
 * the inherited close action as the cancel button.
 */
#include "ui/dialogs/TfrmOkCancelDlg.h"

#include "Common/TLogger.h"

#include <QAction>
#include <QPushButton>

#include <exception>

TfrmOkCancelDlg::TfrmOkCancelDlg(TMainWindowModes* mainWindow, QWidget* parent) : TfrmBaseDlg(mainWindow, parent)
{
    actOK = NewAction({"actOK", "Rendben", "DialogOk"}, [this] { actOKExecute(); });
    btnOk = AddActionButton("btnOk", actOK, true);
    AddCaptions({{actClose, "Mégse", TCaptionRole::Text, "DialogCancel"}});
    LocalizeCaptions();
}

TfrmOkCancelDlg::~TfrmOkCancelDlg() = default;
