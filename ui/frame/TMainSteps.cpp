#include "ui/frame/TMainSteps.h"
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
#include "ui/dialogs/TfrmProgressbarDlg.h"
#include "ui/frame/TMainCaptions.h"
#include "ui/frame/TModuleConnector.h"
#include "ui/widgets/TBusyWait.h"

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

TMainSteps::TMainSteps(TfrmMain& window, MainCaptions::TCaptionBindings& captions) : QObject(&window), m_Window(window)
{
    TLanguageManager::Instance().RegisterConstants({
        {"ReadPropertiesQuestion", "A művelet elvégzése előtt ki kell olvasni a beállításokat. Biztosan folytatja?"},
        {"ScanGsmOperatorsReady", "A GSM operátorok keresését befejezte a modul, frissíti a listát?"},
    });
    bppmFollow = new QMenu(&window);
    bppmFollow->setObjectName("bppmFollow");
    FillFollowMenu(captions);

    jvtReadWriteTimer = new QTimer(&window);
    jvtRefreshUI = new QTimer(&window);
    jvtRefreshUI2 = new QTimer(&window);
    for (QTimer* timer : {jvtReadWriteTimer, jvtRefreshUI, jvtRefreshUI2})
        timer->setInterval(100);
    jvtReadWriteTimer->setObjectName("jvtReadWriteTimer");
    jvtRefreshUI->setObjectName("jvtRefreshUI");
    jvtRefreshUI2->setObjectName("jvtRefreshUI2");
    connect(jvtReadWriteTimer, &QTimer::timeout, this, &TMainSteps::jvtReadWriteTimerTimer);
    connect(jvtRefreshUI, &QTimer::timeout, this, &TMainSteps::jvtRefreshUITimer);
    connect(jvtRefreshUI2, &QTimer::timeout, this, &TMainSteps::jvtRefreshUI2Timer);
    jvtReadWriteTimer->start();
}

void TMainSteps::FillFollowMenu(MainCaptions::TCaptionBindings& captions)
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
        QAction* item = captions.Bind(bppmFollow->addAction(MainCaptions::Caption(name)), name);
        item->setObjectName(name);
        item->setCheckable(true);
        group->addAction(item);
        *member = item;
    }
    bbSetFollowCountTo10->setChecked(true);
}

void TMainSteps::Start()
{
    static TStatusFollowLink followLink;
    if (dmMain)
        dmMain->SetEventFollowLink(&followLink);
    jvtRefreshUI->start();
    jvtRefreshUI2->start();
}

QString TMainSteps::FollowCount(bool capitalAll) const
{
    if (bbSetFollowCountTo10->isChecked())
        return QStringLiteral("10");
    if (bbSetFollowCountTo20->isChecked())
        return QStringLiteral("20");
    return capitalAll ? QStringLiteral("ALL") : QStringLiteral("all");
}

// ---- Actions ----

void TMainSteps::actReadExecute()
{
    if (!dmMain)
        return;
    m_Window.DisableActions();
    SetSetting(TypeField, 0);
    SetSetting(StatusField, 1);
    // A read replaces whatever an archive loaded: the next write is an ordinary one.
    SetSetting("IMPORT", false);
    jvtReadWriteTimer->start();
}

void TMainSteps::actWriteExecute()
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
        Messages::Show(&m_Window, mtWarning, LangText("UserCodeForCidRequired"));
        m_Window.ShowPage(TPageId::GeneralSettings);
        if (QLineEdit* userCode = m_Window.MainPages().GeneralSettings()->dbmeIpcUC; userCode->isVisible())
            userCode->setFocus();
        return;
    }
    m_Window.DisableActions();
    // The entry being typed is stored before the write reads the tables.
    if (QWidget* focused = m_Window.focusWidget())
    {
        focused->clearFocus();
        focused->setFocus();
    }
    SetSetting(TypeField, 1);
    SetSetting(StatusField, 1);
    jvtReadWriteTimer->start();
}

void TMainSteps::actFollowEventsExecute()
{
    if (!dmMain)
        return;
    const bool readDone = BoolSetting("ENABLE_WRITE");
    if (!readDone && !Messages::Confirmed(&m_Window, LangText("ReadPropertiesQuestion")))
        return;
    const QString count = FollowCount(false);
    if (readDone)
    {
        if (dmStatusAndDebug)
        {
            dmStatusAndDebug->SetFollowEventsCount(count);
            dmStatusAndDebug->FollowEvents();
        }
        m_Window.SetActionsEnableds();
        return;
    }
    // The whole configuration is read first; its end starts the following.
    SetSetting("READ_WRITE_OPERATION_POST_OP", 1);
    SetSetting(TypeField, 0);
    SetSetting(StatusField, 1);
    jvtReadWriteTimer->start();
}

void TMainSteps::actStopFollowEventsExecute()
{
    if (dmStatusAndDebug)
        dmStatusAndDebug->StopFollowEvents();
    if (!dmMain)
        return;
    const bool following = BoolSetting("EVENTS_FOLLOW");
    m_Window.ActionTable().actFollowEvents->setEnabled(!following);
    m_Window.ActionTable().actStopFollowEvents->setEnabled(following);
}

void TMainSteps::actEventStatusExecute()
{
    if (!dmStatusAndDebug)
        return;
    const QString count = FollowCount(true);
    if (m_Window.ActivePage() == TPageId::DebugLog)
        dmStatusAndDebug->GetDebugLog(count);
    else
    {
        dmStatusAndDebug->SetFollowEventsCount(count);
        dmStatusAndDebug->FollowEvents();
    }
}

void TMainSteps::actGetStatusExecute()
{
    if (dmStatusAndDebug)
        dmStatusAndDebug->GetStatus();
}

// ---- The read/write timer ----

void TMainSteps::jvtReadWriteTimerTimer()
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
            m_Window.EnableActions();
        }
    }
    catch (...)
    {
        LogLine(ltError, TickSender, ExceptionText());
        status = 0;
        m_Window.EnableActions();
    }
    dmMain->SetOnReadWriteData(status != 0);
    if (status != 0)
    {
        jvtReadWriteTimer->start();
        return;
    }
    try
    {
        m_Window.Modes().SetActionsVisibilities();
        m_Window.Modes().SetCustomProperties();
        if (dmShemas)
            dmShemas->InitChannels();
    }
    catch (...)
    {
        LogLine(ltError, TickSender, ExceptionText());
    }
}

void TMainSteps::EndReadWriteOnError(const QString& what)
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
    // The error's own words are in the log; the user reads that it was not one the program expects.
    Messages::Show(&m_Window, mtError,
                   FormatText(LangText("ReadWriteStageFailed"), {LangText("UnexpectedErrorReason")}));
}

void TMainSteps::StopOnClose()
{
    jvtRefreshUI->stop();
    jvtRefreshUI2->stop();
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

void TMainSteps::jvtRefreshUITimer()
{
    if (m_InRefreshUITick)
        return;
    const TGuard guard(m_InRefreshUITick);
    const QString sender = "jvtRefreshUITimer (" + m_Window.objectName() + ")";
    try
    {
        if (g_ConnectionManager)
            m_Window.Modes().SetConnected(g_ConnectionManager->Connected());
        TDataSlot* slot = g_DataSlot.load();
        // Taken off the slot before it is shown: a message posted while the box is open waits for
        // the next tick.
        TMessageType type = mtNone;
        QString text;
        bool stays = false;
        if (slot && slot->TakeMessage(type, text, &stays))
        {
            if (frmProgressbarDlg && frmProgressbarDlg->isVisible())
                frmProgressbarDlg->hide();
            // A question left by the slot has no one to answer it: it is not shown. Why an upload
            // failed stays until the user has read it, over the end of the connection that follows.
            if (type == mtError || type == mtWarning || type == mtInformation)
                Messages::Show(&m_Window, type, text,
                               stays ? Messages::TBoxLife::UntilAnswered : Messages::TBoxLife::UntilConnectionChanges);
        }
        // A connect given up at its deadline: the window is ready for the next, and the box says why.
        if (QString failure; g_ConnectionManager && g_ConnectionManager->TakeConnectFailure(failure))
            m_Window.Connector().ConnectGivenUp(failure);
        if (frmProgressbarDlg && !Messages::BoxShown())
        {
            // The manager's progress comes first: connecting, and the notice of a module that
            // restarts into a new firmware (the link is closed then).
            if (g_ConnectionManager && g_ConnectionManager->ProgressbarTransferMode() != tmNone)
                frmProgressbarDlg->Init(
                    g_ConnectionManager->ProgressbarTransferMode(), g_ConnectionManager->ProgressbarText(),
                    g_ConnectionManager->ProgressbarPosition(), g_ConnectionManager->ProgressbarMax(),
                    g_ConnectionManager->ProgressbarCancelButtonIsEnabled());
            else if (slot && slot->ProgressbarTransferMode() != tmNone && !slot->Cancel())
            {
                int position = slot->ProgressbarPosition();
                int max = slot->ProgressbarMax();
                // A job of a write shows the whole write's progress.
                if (slot->ProgressbarTransferMode() == tmWrite && dmMain)
                    (void)dmMain->WriteProgress(slot->ProgressbarPosition(), position, max);
                frmProgressbarDlg->Init(slot->ProgressbarTransferMode(), slot->ProgressbarText(), position, max,
                                        slot->ProgressbarCancelButtonIsEnabled());
            }
            // Between the stages of a read or write, and while a handler waits, the window stays up.
            else if (frmProgressbarDlg->isVisible() && !(dmMain && dmMain->OnReadWriteData()) && !TBusyWait::Running())
                frmProgressbarDlg->hide();
        }
        m_Window.Modes().ActualizePrivileges();
        if (Messages::BoxShown() || (frmProgressbarDlg && frmProgressbarDlg->isVisible()))
            return;
        if (dmMain && BoolSetting("ON_GSM_OP_SEARCH_READY"))
        {
            Messages::Show(&m_Window, mtInformation, LangText("ScanGsmOperatorsReady"));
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

void TMainSteps::jvtRefreshUI2Timer()
{
    if (m_InRefreshUI2Tick)
        return;
    const TGuard guard(m_InRefreshUI2Tick);
    try
    {
        // A change of the connection closes the open box.
        if (Messages::BoxShown() && g_ConnectionManager)
            m_Window.Modes().SetConnected(g_ConnectionManager->Connected());
    }
    catch (...)
    {
        LogLine(ltError, "jvtRefreshUI2Timer (" + m_Window.objectName() + ")", ExceptionText());
    }
}
