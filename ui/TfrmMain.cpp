#include "ui/TfrmMain.h"

#include "Common/TLogger.h"
#include "platform/TLanguageManager.h"

#include <QCloseEvent>
#include <QLabel>

TfrmMain* frmMain = nullptr;

TfrmMain::TfrmMain()
{
    setObjectName("frmMain");
    setWindowTitle(TLanguageManager::Instance().TextOr("ApplicationTitle", "Quarl4 Kandros"));
    resize(1184, 761);
    auto* placeholder = new QLabel(this);
    placeholder->setAlignment(Qt::AlignCenter);
    setCentralWidget(placeholder);
}

void TfrmMain::DoAfterCreated()
{
    LogLine(ltDebug, "DoAfterCreated (frmMain)", "Execute..");
}

void TfrmMain::DoAfterShow()
{
    LogLine(ltDebug, "DoAfterShow (frmMain)", "Execute..");
}

void TfrmMain::closeEvent(QCloseEvent* event)
{
    event->accept();
}
