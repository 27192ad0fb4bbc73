/*
 * Shows the progress of one operation and keeps the main window disabled while it is up. Init
 * picks the icon, title and bar kind from the mode. It shows the window, or redraws it under a
 * window lock when the mode changes while it is visible. Cancelling reaches the TProgressControl
 * through actCloseExecute, and reject guards window closes during a write. A hide done by the
 * program re-enables the main window.
 */
#include "ui/dialogs/TfrmProgressbarDlg.h"

#include "platform/TLanguageManager.h"
#include "ui/dialogs/Messages.h"
#include "ui/frame/TMainWindowModes.h"
#include "ui/widgets/TProgressControl.h"

#include <QAction>
#include <QHBoxLayout>
#include <QHideEvent>
#include <QLabel>
#include <QProgressBar>
#include <QRandomGenerator>
#include <QStyle>
#include <QVBoxLayout>

#include <algorithm>
#include <climits>
#include <cmath>

TfrmProgressbarDlg* frmProgressbarDlg = nullptr;

namespace
{
// The administrator level of a program without a connected module: every field is editable.
constexpr int OfflineAdminPasswordLevel = 2;

int ToBarValue(double value)
{
    if (!std::isfinite(value))
        return 0;
    return static_cast<int>(std::lround(std::clamp(value, 0.0, static_cast<double>(INT_MAX))));
}

// Modes without a caption return null, and Init then keeps the current title.
const char* CaptionConstant(TTransferMode mode)
{
    switch (mode)
    {
    case tmRead:
        return "CaptionOfRead";
    case tmWrite:
        return "CaptionOfWrite";
    case tmExport:
        return "CaptionOfExport";
    case tmImport:
        return "CaptionOfImport";
    case tmConnecting:
        return "CaptionOfConnecting";
    case tmDisconnecting:
        return "CaptionOfDisconnecting";
    case tmReset:
        return "CaptionOfReset";
    case tmDelete:
        return "CaptionOfDelete";
    case tmInitialize1:
    case tmInitialize2:
        return "CaptionOfInitialize";
    default:
        return nullptr;
    }
}
} // namespace

// Registered again on each construction of the dialog.
void TfrmProgressbarDlg::RegisterTexts()
{
    TLanguageManager::Instance().RegisterConstants({
        {"CaptionOfRead", "Olvasás"},
        {"CaptionOfWrite", "Írás"},
        {"CaptionOfExport", "Exportálás"},
        {"CaptionOfImport", "Importálás"},
        {"CaptionOfConnecting", "Kapcsolódás"},
        {"CaptionOfDisconnecting", "Kapcsolat bontása"},
        {"CaptionOfReset", "Törlés"},
        {"CaptionOfDelete", "Törlés"},
        {"CaptionOfInitialize", "Inicializálás"},
        // The program event of a connect the user cancelled.
        {"ReCanceled", "Megszakítva"},
        {"StopDuringWriteQuestion", "A modulba írás még folyamatban van. Ha most leállítja, a modul részben beírt "
                                    "állapotban maradhat. Leállítja az írást?"},
    });
}

TfrmProgressbarDlg::TfrmProgressbarDlg(TMainWindowModes* mainWindow, TProgressControl* control, QWidget* parent)
    : TfrmBaseDlg(mainWindow, parent), m_Control(control)
{
    RegisterTexts();
    setObjectName("frmProgressbarDlg");
    setWindowTitle(" ");
    resize(600, height());
    // The window's title is set by the operation it shows.
    AddCaptions({{actClose, "Mégse", TCaptionRole::Text, "DialogCancel"}});
    LocalizeCaptions();

    auto* data = new QHBoxLayout(lgDialogData);
    auto* images = new QVBoxLayout;
    // All icons start hidden; Init shows at most one, as each mode appears in only one of its
    // visibility tests.
    imgRead = NewImage(lgDialogData, "imgRead", QStyle::SP_ArrowDown);
    imgWrite = NewImage(lgDialogData, "imgWrite", QStyle::SP_ArrowUp);
    imgConnecting = NewImage(lgDialogData, "imgConnecting", QStyle::SP_DriveNetIcon);
    imgInit = NewImage(lgDialogData, "imgInit", QStyle::SP_BrowserReload);
    imgDisconnecting = NewImage(lgDialogData, "imgDisconnecting", QStyle::SP_DialogCloseButton);
    for (QLabel* image : {imgRead, imgWrite, imgConnecting, imgInit, imgDisconnecting})
    {
        image->hide();
        images->addWidget(image);
    }
    images->addStretch(1);
    auto* right = new QVBoxLayout;
    pbProgress = new QProgressBar(lgDialogData);
    pbProgress->setObjectName("pbProgress");
    lblMessage = NewMessageLabel(lgDialogData, true);
    right->addWidget(pbProgress);
    right->addWidget(lblMessage, 1);
    data->addLayout(images);
    data->addLayout(right, 1);

    FormCreate();
}

TfrmProgressbarDlg::~TfrmProgressbarDlg()
{
    if (frmProgressbarDlg == this)
        frmProgressbarDlg = nullptr;
}

QString TfrmProgressbarDlg::VisibleImage() const
{
    // isHidden, not isVisible, so the answer holds even while the dialog itself is not shown.
    for (QLabel* image : {imgRead, imgWrite, imgConnecting, imgInit, imgDisconnecting})
        if (!image->isHidden())
            return image->objectName();
    return QString();
}

void TfrmProgressbarDlg::Init(TTransferMode _TranferMode, const QString& _Message, double _StartPosition,
                              double _MaxOfProgressbar, bool _CancelButtonIsEnabled)
{
    // A new mode while shown is drawn in one go: the window is updated in place, not shown again.
    std::uint8_t lockToken = 0;
    // Only a mode change on a visible window is locked; the first Init just shows the window.
    if (_TranferMode != m_TransferMode && isVisible())
    {
        // bounded(1, 255) yields 1..254, so the token is never 0, the value that means no lock
        // below.
        lockToken = static_cast<std::uint8_t>(QRandomGenerator::global()->bounded(1, 255));
        LockWindow(lockToken);
    }
    m_TransferMode = _TranferMode;

    const TTransferMode mode = m_TransferMode;
    imgRead->setVisible(mode == tmRead || mode == tmExport);
    imgWrite->setVisible(mode == tmWrite || mode == tmImport || mode == tmInitialize2);
    imgConnecting->setVisible(mode == tmConnecting);
    imgInit->setVisible(mode == tmReset || mode == tmInitialize1);
    imgDisconnecting->setVisible(mode == tmDisconnecting);

    if (const char* caption = CaptionConstant(mode))
        setWindowTitle(LangText(caption));

    // The modes ordered up to tmImport get a percentage bar.
    if (mode <= tmImport)
    {
        // A maximum of 0 would turn the bar into a busy bar: it shows 0 % instead.
        pbProgress->setRange(0, std::max(1, ToBarValue(_MaxOfProgressbar)));
        // The start is capped at the maximum: with a maximum of 0 the range is 0..1, and a start
        // of 5 shows 1, that is 100 %.
        pbProgress->setValue(std::min(ToBarValue(_StartPosition), pbProgress->maximum()));
        pbProgress->setFormat("%p%");
        pbProgress->setTextVisible(true);
    }
    else
    {
        pbProgress->setTextVisible(false);
        // A 0..0 range makes QProgressBar show a busy indicator.
        pbProgress->setRange(0, 0);
    }

    lblMessage->clear();
    lblMessage->setText(_Message);

    // A disconnect can never be cancelled, whatever the caller asks.
    actClose->setEnabled(_CancelButtonIsEnabled && mode != tmDisconnecting);

    // Disabled only once: later calls find it already disabled and skip.
    if (TMainWindowModes* mainWindow = MainWindow(); mainWindow && !mainWindow->Disabled())
    {
        mainWindow->SetDisabled(true);
        mainWindow->DisableActions();
    }

    // A locked update is released instead of shown again; captions are localised only when the
    // window is not yet visible.
    if (lockToken != 0)
        UnlockWindow(lockToken);
    else
    {
        if (!isVisible())
            LocalizeCaptions();
        show();
    }
}

void TfrmProgressbarDlg::actCloseExecute()
{
    TfrmBaseDlg::actCloseExecute();
    if (!m_Control)
        return;
    m_Control->CancelJobs();
    m_Control->ResetReadWriteOperationStatus();
    // A cancelled connect returns here, so it does not switch writing off.
    if (m_TransferMode == tmConnecting)
    {
        m_Control->Disconnect();
        m_Control->AppendKandrosEvent(LangText("ReCanceled"));
        m_Control->SetAdminPasswordLevel(OfflineAdminPasswordLevel);
        if (TMainWindowModes* mainWindow = MainWindow())
            mainWindow->SetActionsEnableds();
        return;
    }
    // A cancelled read or write never leaves the configuration writable.
    m_Control->SetEnableWrite(false);
}

void TfrmProgressbarDlg::reject()
{
    // While Cancel is disabled, Escape and the frame close do nothing.
    if (!actClose->isEnabled())
        return;
    // A write or an upload stopped halfway leaves the module partly written: the user decides, as
    // on the main window's close. The work may have ended while the question was open: then there
    // is nothing left to stop.
    if (m_Control && m_Control->WriteOrUploadRuns() &&
        (!Messages::Confirmed(this, LangText("StopDuringWriteQuestion")) || !m_Control->WriteOrUploadRuns() ||
         !isVisible()))
        return;
    TfrmBaseDlg::reject();
}

void TfrmProgressbarDlg::hideEvent(QHideEvent* event)
{
    TfrmBaseDlg::hideEvent(event);
    // Only hides done by the program re-enable the main window; a spontaneous hide from the window
    // system leaves it disabled.
    if (!event->spontaneous())
        FormHide();
}

void TfrmProgressbarDlg::FormHide()
{
    TMainWindowModes* mainWindow = MainWindow();
    if (!mainWindow)
        return;
    // Undoes Init's disabling of the main window and brings it to the front.
    mainWindow->EnableActions();
    mainWindow->SetDisabled(false);
    if (QWidget* window = mainWindow->MainWidget())
        window->raise();
}
