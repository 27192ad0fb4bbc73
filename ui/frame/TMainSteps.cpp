// The main window's read/write step machine and its polling timers: the read, write, follow and
// status actions, the read/write timer's tick, and the two refresh timers that bring the connection
// manager's and the data slot's state into the window.
#include "ui/frame/TfrmMain.h"
#include "ui/pages/TGeneralSettingsPage.h"

#include "Common/TLogger.h"
#include "connection/TConnectionManager.h"
#include "connection/TDataSlot.h"
#include "data/TGuard.h"
#include "data/TStageLinks.h"
#include "data/TdmGsmOperators.h"
#include "data/TdmMain.h"
#include "data/TdmShemas.h"
#include "data/TdmStatus.h"
#include "platform/TLanguageManager.h"
#include "ui/dialogs/Messages.h"
#include "ui/widgets/TBusyWait.h"
#include "ui/frame/TMainCaptions.h"
#include "ui/dialogs/TfrmProgressbarDlg.h"

#include <QAction>
#include <QActionGroup>
#include <QLineEdit>
#include <QMenu>
#include <QTimer>

namespace
{
const QString TypeField = QStringLiteral("READ_WRITE_OPERATION_TYPE");
const QString StatusField = QStringLiteral("READ_WRITE_OPERATION_STATUS");
const QString TickSender = QStringLiteral("jvtReadWriteTimerTimer (frmMain)");

// The end of a read that was started to follow events: the status module starts following.
class TStatusFollowLink final : public TEventFollowLink
{
public:
    void FollowEvents() override
    {
        if (dmStatusAndDebug)
            dmStatusAndDebug->FollowEvents();
    }
};

QString ExceptionText()
{
    try
    {
        throw;
    }
    catch (const std::exception& e)
    {
        return QString::fromUtf8(e.what());
    }
    catch (...)
    {
        return QStringLiteral("unknown exception");
    }
}

// Parameters of the module properties row; empty while no row has been read.
QString ModuleProperty(const QString& name)
{
    const TMemData& properties = dmMain->mdModuleProperties;
    const TMemField* field = properties.FindField(name);
    return field && properties.Active() && !properties.IsEmpty() ? field->AsString() : QString();
}

void SetSetting(const QString& name, const QVariant& value)
{
    dmMain->SetSetting(name, value);
}

bool BoolSetting(const QString& name)
{
    return dmMain->Setting(name).AsBoolean();
}
} // namespace

void TfrmMain::CreateStepMachine()
{
    TLanguageManager::Instance().RegisterConstants({
        {"ReadPropertiesQuestion", "A művelet elvégzése előtt ki kell olvasni a beállításokat. Bitosan folytatja?"},
        {"ScanGsmOperatorsReady", "Az a GSM operátorok keresését befejezte a modul, frissíti a listát?"},
    });
    connect(jvtReadWriteTimer, &QTimer::timeout, this, &TfrmMain::jvtReadWriteTimerTimer);
    connect(jvtRefreshUI, &QTimer::timeout, this, &TfrmMain::jvtRefreshUITimer);
    connect(jvtRefreshUI2, &QTimer::timeout, this, &TfrmMain::jvtRefreshUI2Timer);
}

void TfrmMain::FillFollowMenu()
{
    // One group of checked buttons: the number of events asked for.
    auto* group = new QActionGroup(bppmFollow);
    group->setExclusive(true);
    const std::pair<QAction**, const char*> items[] = {
        {&bbSetFollowCountTo10, "bbSetFollowCountTo10"},
        {&bbSetFollowCountTo20, "bbSetFollowCountTo20"},
        {&bbSetFollowCountToAll, "bbSetFollowCountToAll"},
    };
    for (const auto& [member, name] : items)
    {
        QAction* item = bppmFollow->addAction(MainCaptions::Caption(name));
        item->setObjectName(name);
        item->setCheckable(true);
        group->addAction(item);
        *member = item;
    }
    bbSetFollowCountTo10->setChecked(true);
}

void TfrmMain::AttachStepLinks()
{
    static TStatusFollowLink followLink;
    if (dmMain)
        dmMain->SetEventFollowLink(&followLink);
}

QString TfrmMain::FollowCount(bool capitalAll) const
{
    if (bbSetFollowCountTo10->isChecked())
        return QStringLiteral("10");
    if (bbSetFollowCountTo20->isChecked())
        return QStringLiteral("20");
    return capitalAll ? QStringLiteral("ALL") : QStringLiteral("all");
}

// ---- Actions ----

void TfrmMain::actReadExecute()
{
    if (!dmMain)
        return;
    DisableActions();
    SetSetting(TypeField, 0);
    SetSetting(StatusField, 1);
    // A read replaces whatever an archive loaded: the next write is an ordinary one.
    SetSetting("IMPORT", false);
    jvtReadWriteTimer->start();
}

void TfrmMain::actWriteExecute()
{
    if (!dmMain)
        return;
    // A module without a user code and without any channel has nowhere to report to.
    bool anyTarget = !ModuleProperty("IPC:CFG.UC").isEmpty();
    for (int n = 1; n <= 4 && !anyTarget; ++n)
        anyTarget = !ModuleProperty(QString("IPC%1:CFG.IP").arg(n)).isEmpty();
    for (int n = 1; n <= 2 && !anyTarget; ++n)
        anyTarget = !ModuleProperty(QString("GSMC%1:CFG.PHNR").arg(n)).isEmpty();
    if (!anyTarget)
    {
        LogLine(ltDebug, "actWrite(frmMain)", "IPC:CFG.UC is empty");
        Messages::Show(this, mtWarning, LangText("UserCodeForCidRequired"));
        ShowPage(TPageId::GeneralSettings);
        if (QLineEdit* userCode = m_Pages.GeneralSettings->dbmeIpcUC; userCode->isVisible())
            userCode->setFocus();
        return;
    }
    DisableActions();
    // The entry being typed is stored before the write reads the tables.
    if (QWidget* focused = focusWidget())
    {
        focused->clearFocus();
        focused->setFocus();
    }
    SetSetting(TypeField, 1);
    SetSetting(StatusField, 1);
    jvtReadWriteTimer->start();
}

void TfrmMain::actFollowEventsExecute()
{
    if (!dmMain)
        return;
    const bool readDone = BoolSetting("ENABLE_WRITE");
    if (!readDone && !Messages::Confirmed(this, LangText("ReadPropertiesQuestion")))
        return;
    const QString count = FollowCount(false);
    if (readDone)
    {
        if (dmStatusAndDebug)
        {
            dmStatusAndDebug->SetFollowEventsCount(count);
            dmStatusAndDebug->FollowEvents();
        }
        SetActionsEnableds();
        return;
    }
    // The whole configuration is read first; its end starts the following.
    SetSetting("READ_WRITE_OPERATION_POST_OP", 1);
    SetSetting(TypeField, 0);
    SetSetting(StatusField, 1);
    jvtReadWriteTimer->start();
}

void TfrmMain::actStopFollowEventsExecute()
{
    if (dmStatusAndDebug)
        dmStatusAndDebug->StopFollowEvents();
    if (!dmMain)
        return;
    const bool following = BoolSetting("EVENTS_FOLLOW");
    m_Actions.actFollowEvents->setEnabled(!following);
    m_Actions.actStopFollowEvents->setEnabled(following);
}

void TfrmMain::actEventStatusExecute()
{
    if (!dmStatusAndDebug)
        return;
    const QString count = FollowCount(true);
    if (ActivePage() == TPageId::DebugLog)
        dmStatusAndDebug->GetDebugLog(count);
    else
    {
        dmStatusAndDebug->SetFollowEventsCount(count);
        dmStatusAndDebug->FollowEvents();
    }
}

void TfrmMain::actGetStatusExecute()
{
    if (dmStatusAndDebug)
        dmStatusAndDebug->GetStatus();
}

// ---- The read/write timer ----

void TfrmMain::jvtReadWriteTimerTimer()
{
    if (m_InReadWriteTick)
        return;
    const TGuard guard(m_InReadWriteTick);
    jvtReadWriteTimer->stop();
    if (!dmMain)
        return;
    dmMain->SetOnReadWriteData(true);
    int type = -1;
    try
    {
        type = dmMain->Setting(TypeField).AsInteger();
        // Starts the stage the status names (a failing start ends its operation there).
        dmMain->RunReadWriteStage();
    }
    catch (...)
    {
        EndReadWriteOnError(ExceptionText());
    }
    // The finish steps run whatever the stage did.
    int status = 0;
    try
    {
        status = dmMain->Setting(StatusField).AsInteger();
        if (type != -1 && status == 0)
        {
            // IMPORT stays as the operation's end left it: a failed write keeps it for the next one.
            if (dmMain->Setting(TypeField).AsInteger() != -1)
                SetSetting(TypeField, -1);
            EnableActions();
        }
    }
    catch (...)
    {
        LogLine(ltError, TickSender, ExceptionText());
        status = 0;
        EnableActions();
    }
    dmMain->SetOnReadWriteData(status != 0);
    if (status != 0)
    {
        jvtReadWriteTimer->start();
        return;
    }
    try
    {
        SetActionsVisibilities();
        SetCustomProperties();
        if (dmShemas)
            dmShemas->InitChannels();
    }
    catch (...)
    {
        LogLine(ltError, TickSender, ExceptionText());
    }
}

void TfrmMain::EndReadWriteOnError(const QString& what)
{
    LogLine(ltError, TickSender, what);
    try
    {
        dmMain->ResetOperationStatusCallback();
    }
    catch (...)
    {
        LogLine(ltError, TickSender, ExceptionText());
        try
        {
            dmMain->ResetReadWriteOperationStatus();
        }
        catch (...)
        {
            LogLine(ltError, TickSender, "The read/write counter could not be reset.");
        }
    }
    Messages::Show(this, mtError, FormatText(LangText("ReadWriteStageFailed"), {what}));
}

void TfrmMain::StopReadWriteOnClose()
{
    jvtReadWriteTimer->stop();
    if (dmMain && dmMain->Setting(StatusField).AsInteger() != 0)
    {
        LogLine(ltDebug, "FormClose (frmMain)", "The running read or write is stopped.");
        dmMain->ResetReadWriteOperationStatus();
    }
    if (dmMain)
    {
        if (dmMain->Setting(TypeField).AsInteger() != -1)
            SetSetting(TypeField, -1);
        dmMain->SetOnReadWriteData(false);
    }
    if (frmProgressbarDlg && frmProgressbarDlg->isVisible())
        frmProgressbarDlg->hide();
}

// ---- The refresh timers ----

void TfrmMain::jvtRefreshUITimer()
{
    if (m_InRefreshUITick)
        return;
    const TGuard guard(m_InRefreshUITick);
    const QString sender = "jvtRefreshUITimer (" + objectName() + ")";
    try
    {
        if (g_ConnectionManager)
            SetConnected(g_ConnectionManager->Connected());
        TDataSlot* slot = g_DataSlot.load();
        // Taken off the slot before it is shown: a message posted while the box is open waits for
        // the next tick.
        TMessageType type = mtNone;
        QString text;
        if (slot && slot->TakeMessage(type, text))
        {
            if (frmProgressbarDlg && frmProgressbarDlg->isVisible())
                frmProgressbarDlg->hide();
            // A question left by the slot has no one to answer it: it is not shown.
            if (type == mtError || type == mtWarning || type == mtInformation)
                Messages::Show(this, type, text);
        }
        if (frmProgressbarDlg && !Messages::BoxShown())
        {
            if (g_ConnectionManager && g_ConnectionManager->ProgressbarTransferMode() != tmNone)
                frmProgressbarDlg->Init(
                    g_ConnectionManager->ProgressbarTransferMode(), g_ConnectionManager->ProgressbarText(),
                    g_ConnectionManager->ProgressbarPosition(), g_ConnectionManager->ProgressbarMax(),
                    g_ConnectionManager->ProgressbarCancelButtonIsEnabled());
            else if (slot && slot->ProgressbarTransferMode() != tmNone && !slot->Cancel())
                frmProgressbarDlg->Init(slot->ProgressbarTransferMode(), slot->ProgressbarText(),
                                        slot->ProgressbarPosition(), slot->ProgressbarMax(),
                                        slot->ProgressbarCancelButtonIsEnabled());
            // Between the stages of a read or write, and while a handler waits, the window stays up.
            else if (frmProgressbarDlg->isVisible() && !(dmMain && dmMain->OnReadWriteData()) && !TBusyWait::Running())
                frmProgressbarDlg->hide();
        }
        ActualizePrivileges();
        if (Messages::BoxShown() || (frmProgressbarDlg && frmProgressbarDlg->isVisible()))
            return;
        if (dmMain && BoolSetting("ON_GSM_OP_SEARCH_READY"))
        {
            Messages::Show(this, mtInformation, LangText("ScanGsmOperatorsReady"));
            SetSetting("ON_GSM_OP_SEARCH", false);
            SetSetting("ON_GSM_OP_SEARCH_READY", false);
            LogLine(ltDebug, sender, "Read GSM operators..");
            if (dmGsmOperators)
                dmGsmOperators->ReadGsmOperators();
        }
    }
    catch (...)
    {
        LogLine(ltError, sender, ExceptionText());
    }
}

void TfrmMain::jvtRefreshUI2Timer()
{
    if (m_InRefreshUI2Tick)
        return;
    const TGuard guard(m_InRefreshUI2Tick);
    try
    {
        // A change of the connection closes the open box.
        if (Messages::BoxShown() && g_ConnectionManager)
            SetConnected(g_ConnectionManager->Connected());
    }
    catch (...)
    {
        LogLine(ltError, "jvtRefreshUI2Timer (" + objectName() + ")", ExceptionText());
    }
}
