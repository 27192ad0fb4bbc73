/*
 * Builds the Wi-Fi search wizard as six stacked pages and drives it through m_ProgressState. Next
 * and Back choose a step, and GoToStep shows that step's page and records it, so the step number
 * is also the page index. StartScan resets the module's WSCP item, orders the scan and starts the
 * poll. The timer slot then restarts the poll each tick until the scan, and the list read after
 * it, succeed, fail or exceed the time limit. The SSID and WPA editors are bound to mdAPList
 * through m_Binder: Commit writes an editor's text there and Revert reloads the editors after the
 * record has changed.
 */
#include "ui/dialogs/TfrmAPSearchDlg.h"

#include "data/TdmMain.h"
#include "data/TdmStatus.h"
#include "data/TdmWifi.h"
#include "platform/TLanguageManager.h"
#include "platform/TMemDataModel.h"
#include "ui/widgets/TFieldBinding.h"
#include "ui/widgets/THeaderCaptions.h"
#include "ui/widgets/TTextRules.h"

#include <QAction>
#include <QFormLayout>
#include <QHeaderView>
#include <QLabel>
#include <QLineEdit>
#include <QProgressBar>
#include <QPushButton>
#include <QSortFilterProxyModel>
#include <QStackedWidget>
#include <QTableView>
#include <QTimer>
#include <QVBoxLayout>

TfrmAPSearchDlg* frmAPSearchDlg = nullptr;

namespace
{
// The scan's progress item: 2 finished, 3 failed, 0 reset before the scan (and, from some
// firmware, finished once a running value was seen); anything else: running.
constexpr int ScanFinished = 2;
constexpr int ScanFailed = 3;
constexpr int ScanIdle = 0;
// The visible list counts as holding no networks found by a scan while it has no more than this
// many rows.
constexpr int FixedRows = 2;

// The networks of the visible list: rows without a signal (the fixed entries) are left out, the
// strongest first.
class TVisibleNetworks : public QSortFilterProxyModel
{
public:
    TVisibleNetworks(int rssiColumn, QObject* parent) : QSortFilterProxyModel(parent), m_RssiColumn(rssiColumn)
    {
        // Sorting uses the raw RSSI values rather than their display text, and the dynamic setting
        // keeps the filter and order current as the list refreshes.
        setSortRole(Qt::EditRole);
        setDynamicSortFilter(true);
    }

protected:
    bool filterAcceptsRow(int row, const QModelIndex& parent) const override
    {
        const QVariant rssi = sourceModel()->index(row, m_RssiColumn, parent).data(Qt::EditRole);
        // Rows whose RSSI is missing, null or "?" are hidden.
        return rssi.isValid() && !rssi.isNull() && rssi.toString() != QLatin1String("?");
    }

private:
    int m_RssiColumn;
};
} // namespace

void TfrmAPSearchDlg::RegisterTexts()
{
    TLanguageManager::Instance().RegisterConstants({
        {"APSearchCaption", "WIFI-hálózatok keresése"},
        {"APSearchInfo", "A WIFI hálózat keresése közben nem tud internet kapcsolatot létesíteni (átjelezni "
                         "sem). A keresés befejezését egy felugró üzenet fogja jelezni."},
        {"APSearchProgress", "A keresés folyamatban van, kérem várjon!"},
        {"APSearchResult", "Válasszon az elérhető WIFI hálózatok közül!"},
        {"APSearchFailed", "A keresés sikertelen volt, amennyiben ismeri a WIFI hálózat azonosítóját, kérem adja meg! "
                           "Ellenkező esetben próbálja meg később!"},
        {"APSearchFailedReason", "A sikertelenség oka lehet, hogy nincs látható WIFI hálózat. Lehet interferencia "
                                 "több WIFI hálózat esetén. Lehet rejtett a WIFI hálózat."},
        {"APSearchWpa", "Adja meg a kapcsolódáshoz szükséges jelszót"},
        {"APSearchDone", "A hálózati beállítások az írás gomb megnyomásával, a többi beállítással együtt kerülnek a "
                         "modulba!"},
        {"APSearchBack", "Vissza"},
        {"APSearchNext", "Tovább"},
        {"frmAPSearchDlg.gtvVisibleAPsSSID.Caption", "SSID"},
        {"frmAPSearchDlg.gtvVisibleAPsRSSI.Caption", "RSSI"},
        {"frmAPSearchDlg.gtvVisibleAPsRSSIDISPLAY.Caption", "Jelerősség"},
    });
}

TfrmAPSearchDlg::TfrmAPSearchDlg(TMainWindowModes* mainWindow, TdmMain& dm, TdmWifi& wifi, TdmStatusAndDebug& status,
                                 QWidget* parent)
    : TfrmBaseDlg(mainWindow, parent), m_Dm(dm), m_Wifi(wifi), m_Status(status)
{
    RegisterTexts();
    setObjectName("frmAPSearchDlg");
    resize(520, 380);

    auto* layout = new QVBoxLayout(lgDialogData);
    lgPages = new QStackedWidget(lgDialogData);
    lgPages->setObjectName("lgPages");
    layout->addWidget(lgPages);
    // Pages are appended in creation order, so the order below fixes the page indexes 0 to 5 that
    // GoToStep uses.
    auto newPage = [this] {
        auto* page = new QWidget(lgPages);
        new QVBoxLayout(page);
        lgPages->addWidget(page);
        return page;
    };
    // A page's text: its caption is the constant, its name "lbl" and the constant.
    auto newText = [this](QWidget* parent, const char* constant) {
        auto* label = new QLabel(parent);
        label->setObjectName(QStringLiteral("lbl") + QString::fromLatin1(constant));
        label->setWordWrap(true);
        // Plain text, so a translated text is never taken as markup.
        label->setTextFormat(Qt::PlainText);
        AddCaption(FormName(), {label, nullptr, TCaptionRole::Text, constant});
        return label;
    };
    auto* info = newPage();
    info->layout()->addWidget(newText(info, "APSearchInfo"));

    auto* progress = newPage();
    progress->layout()->addWidget(newText(progress, "APSearchProgress"));
    auto* bar = new QProgressBar(progress);
    bar->setObjectName("pbProgress");
    // A range of 0..0 makes the bar a busy indicator, since the scan reports no percentage.
    bar->setRange(0, 0);
    progress->layout()->addWidget(bar);

    auto* result = newPage();
    result->layout()->addWidget(newText(result, "APSearchResult"));
    gtvVisibleAPs = new QTableView(result);
    gtvVisibleAPs->setObjectName("gtvVisibleAPs");
    gtvVisibleAPs->setEditTriggers(QAbstractItemView::NoEditTriggers);
    gtvVisibleAPs->setSelectionBehavior(QAbstractItemView::SelectRows);
    gtvVisibleAPs->setSelectionMode(QAbstractItemView::SingleSelection);
    // The view chain is the raw list, then the filtering and sorting proxy, then the header
    // captions, then the grid.
    m_VisibleModel = new TMemDataModel(&m_Wifi.mdVisibleAPList, this);
    const int rssi = m_VisibleModel->ColumnOfField("RSSI");
    m_VisibleView = new TVisibleNetworks(rssi, this);
    m_VisibleView->setSourceModel(m_VisibleModel);
    m_Headers = new THeaderCaptions(this);
    m_Headers->setSourceModel(m_VisibleView);
    m_Headers->SetCaption("SSID", "frmAPSearchDlg.gtvVisibleAPsSSID.Caption");
    m_Headers->SetCaption("RSSI", "frmAPSearchDlg.gtvVisibleAPsRSSI.Caption");
    m_Headers->SetCaption("RSSI.DISPLAY", "frmAPSearchDlg.gtvVisibleAPsRSSIDISPLAY.Caption");
    gtvVisibleAPs->setModel(m_Headers);
    // Descending RSSI puts the strongest network first.
    m_VisibleView->sort(rssi, Qt::DescendingOrder);
    for (int column = 0; column < m_VisibleModel->columnCount(); ++column)
    {
        const QString name = m_VisibleModel->FieldOfColumn(column)->FieldName();
        // Every column but SSID, RSSI and the RSSI display is hidden.
        gtvVisibleAPs->setColumnHidden(column, name != "SSID" && name != "RSSI" && name != "RSSI.DISPLAY");
    }
    gtvVisibleAPs->horizontalHeader()->setStretchLastSection(true);
    result->layout()->addWidget(gtvVisibleAPs);

    m_Binder = new TFieldBinder(this);
    auto newEntry = [this](QWidget* page, const char* name, const char* label, const QString& field) {
        auto* edit = new QLineEdit(page);
        edit->setObjectName(name);
        const TMemField* bound = m_Wifi.mdAPList.FindField(field);
        // The length limit comes from the bound field; -1 is passed when the field is missing or
        // has no positive size.
        const int size = bound && bound->Size() > 0 ? bound->Size() : -1;
        m_Binder->Watch(edit);
        edit->setValidator(TextRules::NewTextValidator(edit, TReservedSet::Name, 0, size));
        m_Binder->Bind(edit, m_Wifi.mdAPList, field);
        auto* form = new QFormLayout;
        form->addRow(NewBuddyLabel(edit), edit);
        AddCaption(FormName(), {edit, label});
        static_cast<QVBoxLayout*>(page->layout())->addLayout(form);
        return edit;
    };
    auto* failed = newPage();
    failed->layout()->addWidget(newText(failed, "APSearchFailed"));
    failed->layout()->addWidget(newText(failed, "APSearchFailedReason"));
    dbmeSSID = newEntry(failed, "dbmeSSID", "SSID:", "SSID.DISPLAY");

    auto* password = newPage();
    password->layout()->addWidget(newText(password, "APSearchWpa"));
    dbmeWPA = newEntry(password, "dbmeWPA", "WPA:", "WPA.DISPLAY");

    auto* done = newPage();
    done->layout()->addWidget(newText(done, "APSearchDone"));
    for (int page = 0; page < lgPages->count(); ++page)
        static_cast<QVBoxLayout*>(lgPages->widget(page)->layout())->addStretch(1);

    actBack = new QAction(this);
    actBack->setObjectName("actBack");
    actNext = new QAction(this);
    actNext->setObjectName("actNext");
    for (QAction* action : {actBack, actNext})
    {
        alActions.append(action);
        auto* button = new QPushButton(this);
        button->setObjectName(action == actBack ? "btnBack" : "btnNext");
        // The buttons are not auto-default, so focusing one does not make it the dialog's default
        // button.
        button->setAutoDefault(false);
        BindButton(button, action);
        AddButton(button);
    }
    connect(actBack, &QAction::triggered, this, [this] { actBackExecute(); });
    connect(actNext, &QAction::triggered, this, [this] { actNextExecute(); });
    // The close button is hidden: Back on page 0 and Next on page 5 close the dialog instead.
    btnClose->hide();

    jvtPoolScanStatus = new QTimer(this);
    jvtPoolScanStatus->setObjectName("jvtPoolScanStatus");
    // The slot stops the timer on entry and restarts it only to keep waiting, so any early return
    // ends the poll.
    jvtPoolScanStatus->setInterval(PollInterval);
    connect(jvtPoolScanStatus, &QTimer::timeout, this, [this] { jvtPoolScanStatusTimer(); });

    AddCaptions({
        {this, nullptr, TCaptionRole::Text, "APSearchCaption"},
        {actBack, nullptr, TCaptionRole::Text, "APSearchBack"},
        {actNext, nullptr, TCaptionRole::Text, "APSearchNext"},
    });
    LocalizeCaptions();
    FormCreate();
}

TfrmAPSearchDlg::~TfrmAPSearchDlg()
{
    jvtPoolScanStatus->stop();
}

int TfrmAPSearchDlg::CurrentPage() const
{
    return lgPages->currentIndex();
}

bool TfrmAPSearchDlg::Polling() const
{
    return jvtPoolScanStatus->isActive();
}

int TfrmAPSearchDlg::VisibleRows() const
{
    TMemData& list = m_Wifi.mdVisibleAPList;
    return list.Active() ? list.RecordCount() : 0;
}

std::chrono::seconds TfrmAPSearchDlg::ScanTimeLimit() const
{
    const TMemField* field = m_Dm.mdSettings.FindField("AP_SCAN_TIME_LIMIT");
    const int seconds = field && !field->IsNull() ? field->AsInteger() : DefaultScanTimeLimit;
    // A missing, null, zero or negative setting falls back to 120 s; a setting of 30 gives 30 s.
    return std::chrono::seconds(seconds > 0 ? seconds : DefaultScanTimeLimit);
}

int TfrmAPSearchDlg::Wscp() const
{
    TMemData& status = m_Status.mdModuleStatus;
    if (!status.Active() || status.IsEmpty())
        return ScanIdle;
    return status.FieldByName("WSCP").AsInteger();
}

void TfrmAPSearchDlg::DoBeforeShow()
{
    TfrmBaseDlg::DoBeforeShow();
    m_Headers->Refresh();
    // A poll left from the last opening must not move this one.
    jvtPoolScanStatus->stop();
    // Each opening starts clean: the editors reload from mdAPList and the wizard returns to page
    // 0, step 0.
    m_Binder->Revert();
    lgPages->setCurrentIndex(0);
    m_ProgressState = 0;
    SetButtons(true, true);
}

void TfrmAPSearchDlg::done(int result)
{
    // Stopping here keeps a queued tick from moving pages after the dialog has closed.
    jvtPoolScanStatus->stop();
    TfrmBaseDlg::done(result);
}

void TfrmAPSearchDlg::SetButtons(bool back, bool next)
{
    actBack->setEnabled(back);
    actNext->setEnabled(next);
}

void TfrmAPSearchDlg::GoToStep(int step)
{
    switch (step)
    {
    case 0:
        lgPages->setCurrentIndex(0);
        break;
    case 1:
        // A scan starts only from step 0; Back from the failed page resets the state first so a
        // rescan passes.
        if (m_ProgressState != 0)
            return;
        StartScan();
        break;
    case 2:
        // Only step 1 (scanning) reads the list. Reaching step 2 from the key page only shows the
        // list already read.
        if (m_ProgressState == 1)
            ShowScanResult();
        else
        {
            lgPages->setCurrentIndex(2);
            SetButtons(false, true);
        }
        break;
    case 3:
        ShowScanFailed();
        break;
    case 4:
        ShowPasswordPage();
        break;
    case 5:
        ShowDone();
        break;
    // An unknown step leaves both the page and m_ProgressState unchanged.
    default:
        return;
    }
    // The step is recorded after the page handlers run, so during them m_ProgressState still holds
    // the previous step.
    m_ProgressState = step;
}

void TfrmAPSearchDlg::StartScan()
{
    lgPages->setCurrentIndex(1);
    SetButtons(false, false);
    TMemData& status = m_Status.mdModuleStatus;
    if (status.Active())
    {
        status.Edit();
        // A 2 or 3 left over from an earlier scan would otherwise be read as this scan's result.
        status.FieldByName("WSCP").SetAsInteger(ScanIdle);
        status.Post();
    }
    m_RunningSeen = false;
    // The time limit is measured from here and covers both the scan and the list read that
    // follows.
    m_ScanTime.start();
    m_Wifi.ScanAPs();
    jvtPoolScanStatus->start();
}

void TfrmAPSearchDlg::ShowScanResult()
{
    lgPages->setCurrentIndex(2);
    SetButtons(false, true);
    gtvVisibleAPs->setFocus();
    // The poll keeps running in step 2 and watches this refresh to tell whether networks were
    // found.
    m_Wifi.ReadVisibleAPList2();
}

void TfrmAPSearchDlg::ShowScanFailed()
{
    jvtPoolScanStatus->stop();
    lgPages->setCurrentIndex(3);
    SetButtons(true, true);
    TMemData& ap = m_Wifi.mdAPList;
    if (ap.Active())
    {
        if (!ap.Editing())
            ap.Edit();
        // The name field is emptied and the editor reverted, so the user types the network name
        // into a blank field.
        ap.FieldByName("SSID.DISPLAY").SetAsString(QString());
        ap.Post();
    }
    m_Binder->Revert();
    m_Wifi.SetOnVisibleAPListRefresh(false);
    dbmeSSID->setFocus();
}

void TfrmAPSearchDlg::ShowPasswordPage()
{
    SetButtons(true, true);
    lgPages->setCurrentIndex(4);
    TMemData& ap = m_Wifi.mdAPList;
    if (ap.Active())
    {
        QString ssid;
        // Only when the scan found networks is SSID taken from the current row, or from the first
        // sorted row when nothing is selected; otherwise the name committed from the failed page
        // stays.
        const bool fromList = VisibleRows() > FixedRows;
        if (fromList)
        {
            QModelIndex current = gtvVisibleAPs->currentIndex();
            if (!current.isValid())
                current = m_VisibleView->index(0, 0);
            const int column = m_VisibleModel->ColumnOfField("SSID");
            ssid = m_VisibleView->index(current.row(), column).data(Qt::EditRole).toString();
        }
        if (!ap.Editing())
            ap.Edit();
        if (fromList)
            ap.FieldByName("SSID").SetAsString(ssid);
        // The key field is always cleared, so every visit asks for the key again.
        ap.FieldByName("WPA.DISPLAY").SetAsString(QString());
        ap.Post();
    }
    m_Binder->Revert();
    dbmeWPA->setFocus();
}

void TfrmAPSearchDlg::ShowDone()
{
    // Back is off, and Next closes the dialog.
    SetButtons(false, true);
    lgPages->setCurrentIndex(5);
}

void TfrmAPSearchDlg::actNextExecute()
{
    switch (m_ProgressState)
    {
    case 0:
        GoToStep(1);
        break;
    // Both the list and the failed page commit the name editor before the key page;
    // ShowPasswordPage then overwrites SSID from the list when networks were found.
    case 2:
    case 3:
        m_Binder->Commit(dbmeSSID);
        GoToStep(4);
        break;
    case 4:
        m_Binder->Commit(dbmeWPA);
        GoToStep(5);
        break;
    case 5:
        TfrmBaseDlg::actCloseExecute();
        break;
    default:
        break;
    }
}

void TfrmAPSearchDlg::actBackExecute()
{
    switch (m_ProgressState)
    {
    case 0:
        TfrmBaseDlg::actCloseExecute();
        break;
    // Retrying the scan needs the state reset to 0, because GoToStep(1) refuses any other state.
    case 3:
        m_ProgressState = 0;
        GoToStep(1);
        break;
    case 4:
        // Back from the key page returns to the list when the scan found networks, and to the
        // typed-name page otherwise.
        GoToStep(VisibleRows() > FixedRows ? 2 : 3);
        break;
    default:
        break;
    }
}

void TfrmAPSearchDlg::jvtPoolScanStatusTimer()
{
    jvtPoolScanStatus->stop();
    // The poll only serves the scan and the list read after it: on any other page it ends.
    if (m_ProgressState != 1 && m_ProgressState != 2)
        return;
    const int wscp = Wscp();
    // Any value other than 0, 2 or 3 counts as running; for example, a poll reading 1 and the next
    // reading 0 counts as finished.
    if (wscp != ScanIdle && wscp != ScanFinished && wscp != ScanFailed)
        m_RunningSeen = true;
    // The status module flags a 0 the module reports after the scan was ordered: a running value
    // may have come and gone between two polls.
    const bool reportedIdle = m_Dm.Setting("ON_AP_SEARCH_READY").AsBoolean();
    const bool finished = wscp == ScanFinished || (wscp == ScanIdle && (m_RunningSeen || reportedIdle));
    // When the scan finishes, GoToStep(2) asks for the list and sets the state to 2, so the same
    // tick goes on to the list checks below.
    if (m_ProgressState == 1)
    {
        if (finished)
            GoToStep(2);
        else if (wscp == ScanFailed)
        {
            GoToStep(3);
            return;
        }
    }
    const bool refreshing = m_Wifi.OnVisibleAPListRefresh();
    // Once the list read is over with no more than the fixed rows, the scan counts as failed.
    if (m_ProgressState == 2 && !refreshing && VisibleRows() <= FixedRows)
    {
        GoToStep(3);
        return;
    }
    // Once the list read is over with networks in it, polling ends and the list stays shown.
    if (m_ProgressState == 2 && !refreshing)
        return;
    // A scan, or the list read after it, that outlasts the limit counts as failed.
    if (m_ScanTime.isValid() && m_ScanTime.elapsed() >= std::chrono::milliseconds(ScanTimeLimit()).count())
    {
        GoToStep(3);
        return;
    }
    jvtPoolScanStatus->start();
}
