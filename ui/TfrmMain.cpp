#include "ui/TfrmMain.h"

#include "Common/TLogger.h"
#include "data/TdmMain.h"
#include "platform/TLanguageManager.h"
#include "ui/TfrmMessageDlg.h"

#include <QAction>
#include <QCloseEvent>
#include <QLabel>

TfrmMain* frmMain = nullptr;

namespace
{
// The repaint lock the window takes while it is switched off.
constexpr std::uint8_t DisabledLockToken = 121;
} // namespace

TfrmMain::TfrmMain() : TfrmBase(this)
{
    setObjectName("frmMain");
    setWindowTitle(TLanguageManager::Instance().TextOr("ApplicationTitle", "Quarl4 Kandros"));
    resize(1184, 761);
    auto* placeholder = new QLabel(this);
    placeholder->setObjectName("pcMain");
    placeholder->setAlignment(Qt::AlignCenter);
    setCentralWidget(placeholder);
    FormCreate();
}

TfrmMain::~TfrmMain()
{
    if (frmMain == this)
        frmMain = nullptr;
}

void TfrmMain::DoAfterCreated()
{
    LogLine(ltDebug, "DoAfterCreated (frmMain)", "Do.");
    TfrmBase::DoAfterCreated();
    ApplyConnected(false, true);
    Localize();
    LoadFormPlacement("Main");
    LogLine(ltDebug, "DoAfterCreated (frmMain)", "Done.");
}

void TfrmMain::Localize()
{
    if (!dmMain)
        return;
    TMemData& languages = dmMain->mdLanguages;
    if (!languages.IsEmpty())
    {
        const int id = languages.FieldByName("LOCALE_ID").AsInteger();
        LogLine(ltDebug, "Localize (Main)", "Set LanguageID.. (" + QString::number(id) + ")");
        TLanguageManager::Instance().SetActiveLanguage(id);
    }
    LogLine(ltDebug, "Localize (Main)", "Localize datamodules..");
    dmMain->Localize();
    setWindowTitle(TLanguageManager::Instance().TextOr("ApplicationTitle", "Quarl4 Kandros"));
    LogLine(ltDebug, "Localize (Main)", "Success.");
}

void TfrmMain::DoAfterShow()
{
    LogLine(ltDebug, "DoAfterShow (frmMain)", "Execute..");
}

void TfrmMain::AddAction(QAction* action, int tag)
{
    SetActionTag(action, tag);
    alActions.append(action);
}

void TfrmMain::SetFormMode(TFormMode value)
{
    if (m_InitPhase)
        return;
    m_FormMode = value;
    const TFormMode effective = m_Disabled ? fmDisabled : value;
    const bool enable = effective != fmDisabled;
    QWidget* area = centralWidget();
    if (area && area->isEnabled() != enable)
    {
        if (!enable)
            LockWindow(DisabledLockToken);
        area->setEnabled(enable);
        if (enable)
            UnlockWindow(DisabledLockToken);
    }
}

TFormMode TfrmMain::ConnectionFormMode() const
{
    return m_Connected ? fmConnected : fmDisconnected;
}

void TfrmMain::SetDisabled(bool value)
{
    // While an EnableActions is still owed the window stays off.
    m_Disabled = (m_CanEnable || value) ? value : true;
    SetFormMode(m_FormMode);
}

void TfrmMain::DisableActions()
{
    m_CanEnable = false;
    for (QAction* action : alActions)
        if (ActionTag(action) == 1 && action->isEnabled())
        {
            SetActionTag(action, 2);
            action->setEnabled(false);
        }
}

void TfrmMain::EnableActions()
{
    for (QAction* action : alActions)
        if (ActionTag(action) == 2)
        {
            SetActionTag(action, 1);
            action->setEnabled(true);
        }
    m_CanEnable = true;
    SetDisabled(false);
}

void TfrmMain::SetActionsEnableds()
{
    // The enabled state of the page actions follows the rules of the pages; none exists yet.
}

void TfrmMain::ApplyConnected(bool value, bool force)
{
    if (!force && value == m_Connected)
        return;
    m_Connected = value;
    SetFormMode(value ? fmConnected : fmDisconnected);
    if (frmMessageDlg && frmMessageDlg->isVisible())
        frmMessageDlg->done(mrCancel);
}

void TfrmMain::closeEvent(QCloseEvent* event)
{
    // With layout saving off the next start shows the designed layout.
    if (dmMain && !dmMain->Setting("SAVE_LAYOUT").AsBoolean())
    {
        DeleteFormPlacement("Main");
        dmMain->ClearIniFile();
    }
    else
        SaveFormPlacement("Main");
    FormClose();
    event->accept();
}
