// The Wi-Fi search wizard against the simulated module: the scan's endings (finished, failed,
// finished without networks, back to 0 after running, never), the time limit, and a close in the
// middle of a scan.

#include "ui/dialogs/TfrmAPSearchDlg.h"

#include "Common/TBase64Encoder.h"
#include "connection/TConnectionManager.h"
#include "data/TdmMain.h"
#include "data/TdmStatus.h"
#include "data/TdmWifi.h"
#include "sim/TSimConfigModule.h"
#include "sim/TSimInProcessConnector.h"
#include "sim/TSimWifiScan.h"
#include "support/FastTimings.h"
#include "support/Pump.h"
#include "ui/LinkedDialogSupport.h"
#include "ui/UiTestSupport.h"

#include <QCoreApplication>
#include <QFile>
#include <QLineEdit>
#include <QTableView>
#include <QTemporaryDir>
#include <QTest>

#include <gtest/gtest.h>

#include <memory>

using namespace LinkedDialog;

namespace
{
// Module and client must agree: the simulated module stores the MD5 hash of this password, and
// Connect sends the same hash.
const QString Password = QStringLiteral("wifi1234");

} // namespace

// One link to the simulated Wi-Fi module for the binary's search tests.
class TAPSearchDialog : public testing::Test
{
protected:
    // Runs once for the suite and builds one connected link that every test shares. The order is
    // simulated module, data modules, manager, links, and then the connection.
    static void SetUpTestSuite()
    {
        s_Folder = new QTemporaryDir;
        QFile image(s_Folder->filePath("image.txt"));
        ASSERT_TRUE(image.open(QIODevice::WriteOnly));
        // Configuration image for the simulated module, holding an APSR table with ssid and rssi
        // columns.
        image.write("[TABLE APSR 20]\ncolumns=ssid,rssi\n");
        image.close();
        s_Config = std::make_shared<TSimConfigModule>();
        ASSERT_TRUE(s_Config->Load(image.fileName()));
        s_Scan = new TSimWifiScan(s_Config);
        s_Module = std::make_shared<TSimCommandModule>();
        s_Module->SetPasswords(THasherMD5::HashMD5(Password), QString());
        // Requests go first to the scan simulation; only those it does not answer reach the
        // configuration module.
        s_Module->SetHandler([](const QString& request, int count) -> std::optional<TSimCommandModule::TReply> {
            if (auto reply = s_Scan->Handle(request))
                return reply;
            return s_Config->Handle(request, count);
        });

        s_Dm = new TdmMain;
        s_Wifi = new TdmWifi(*s_Dm);
        s_Manager = new TConnectionManager(
            [](TConnectionMode) -> std::shared_ptr<TConnector> {
                auto connector = std::make_shared<TSimInProcessConnector>(s_Module);
                // The sink holds the connector weakly, so information pushed after the connector
                // is gone is dropped instead of keeping it alive.
                s_Config->SetInformationSink([weak = std::weak_ptr(connector)](const QString& item) {
                    if (auto link = weak.lock())
                        link->PushInformation(item);
                });
                return connector;
            },
            Timing(), [] { return 2u; });
        s_Status = new TdmStatusAndDebug(s_Folder->path(), {[] { return s_Manager->ConnectionMode(); },
                                                            [] { return s_Manager->ConnectedModuleInputs(); }});
        s_Status->SetMainTables(&s_Dm->mdSettings, &s_Dm->mdModuleProperties);
        s_Status->Init();
        // The status and edition links are set before DoAfterCreated runs.
        s_Dm->SetStatusLink(s_Status);
        s_Dm->AddEditionLink(s_Status);
        s_Dm->DoAfterCreated();
        s_Wifi->Init();
        s_Manager->SetMainDataModule(s_Dm);
        s_Manager->SetStatusAndDebugDataModule(s_Status);
        // Code that reaches the manager through the global finds this one; the global is cleared
        // again before the manager is deleted.
        g_ConnectionManager = s_Manager;
        s_Manager->Resume();
        // Connect needs the connector and data slot that Resume creates, so the pump waits for
        // both first.
        ASSERT_TRUE(PumpUntil([] { return s_Manager->Connector() && s_Manager->DataSlot(); }));
        s_Dm->DoBeforeConnect();
        s_Manager->Connect(THasherMD5::HashMD5(Password), {}, s_Dm->ConnectSettings());
        // Tests start only once the link is connected with no request pending and no job queued,
        // so their command counts begin from a quiet link.
        ASSERT_TRUE(PumpUntil([] {
            return s_Manager->Connected() && !s_Manager->Connecting() && !s_Manager->DataSlot()->WaitingRequest() &&
                   !s_Manager->DataSlot()->HasJob();
        }));
    }

    static void TearDownTestSuite()
    {
        // Teardown runs in reverse. The manager and its links go first, then the information sink
        // is cleared. TdmWifi, built on TdmMain, is deleted before it, and the folder the status
        // module used goes last.
        s_Manager->DoBeforeDestroy();
        s_Manager->SetStatusAndDebugDataModule(nullptr);
        g_ConnectionManager = nullptr;
        delete s_Manager;
        s_Manager = nullptr;
        s_Config->SetInformationSink({});
        delete s_Wifi;
        delete s_Status;
        delete s_Dm;
        delete s_Scan;
        s_Wifi = nullptr;
        s_Status = nullptr;
        s_Dm = nullptr;
        s_Scan = nullptr;
        s_Module.reset();
        s_Config.reset();
        delete s_Folder;
        s_Folder = nullptr;
    }

    void SetUp() override
    {
        // All tests share the link, so each one gets a reset AP list, a time limit of 120, and two
        // networks, with Home the stronger at -60.
        s_Wifi->Init();
        s_Dm->SetSetting("AP_SCAN_TIME_LIMIT", 120);
        s_Scan->SetVisibleNetworks({{"Cafe", -85}, {"Home", -60}});
    }

    int Show(std::function<void(TfrmAPSearchDlg&)> script)
    {
        // The script runs while the dialog is shown modally and drives it. Each test's script ends
        // by closing or finishing the dialog, so ShowModal returns.
        TfrmBaseDlg::QueueModalScript([script](TfrmBaseDlg& shown) { script(static_cast<TfrmAPSearchDlg&>(shown)); });
        return dialog.ShowModal();
    }

    // From the first page into the scan; waits until the wizard stops waiting on page.
    static bool ScanUntilPage(TfrmAPSearchDlg& d, int page)
    {
        // Next on page 0 starts the scan. RunUntil returns false if the page is not reached with
        // polling stopped in time.
        d.NextAction()->trigger();
        return RunUntil([&] { return d.CurrentPage() == page && !d.Polling(); });
    }

    // Reads a field of the current AP list record as text.
    static QString AP(const char* field) { return s_Wifi->mdAPList.FieldByName(field).AsString(); }

    static inline QTemporaryDir* s_Folder = nullptr;
    static inline std::shared_ptr<TSimConfigModule> s_Config;
    static inline TSimWifiScan* s_Scan = nullptr;
    static inline std::shared_ptr<TSimCommandModule> s_Module;
    static inline TdmMain* s_Dm = nullptr;
    static inline TdmWifi* s_Wifi = nullptr;
    static inline TdmStatusAndDebug* s_Status = nullptr;
    static inline TConnectionManager* s_Manager = nullptr;

    // modes is declared first because the message fixture and the dialog both take its address.
    // The dialog uses the suite's data modules, which exist before any fixture is built.
    TRecordingModes modes;
    TMessageDialogFixture messages{&modes};
    TfrmAPSearchDlg dialog{&modes, *s_Dm, *s_Wifi, *s_Status};
};

TEST_F(TAPSearchDialog, ScanEndingsLeadToTheListOrTheManualPage)
{
    struct TCase
    {
        const char* name;
        TSimWifiScan::TEnding ending;
        bool networks;
        int page;
    };
    // Pages run 0 start, 1 scanning, 2 network list, 3 manual name, 4 key, 5 last. A finished or
    // back-to-idle scan with networks leads to the list; a failure or an empty result leads to the
    // manual page.
    const TCase cases[] = {
        {"finished", TSimWifiScan::Finished, true, 2},
        {"back to 0 after running", TSimWifiScan::BackToIdle, true, 2},
        {"failed", TSimWifiScan::Failed, true, 3},
        {"finished without networks", TSimWifiScan::Finished, false, 3},
    };
    for (const TCase& c : cases)
    {
        SCOPED_TRACE(c.name);
        // All cases run inside one test, so the AP list is reset per case here rather than by
        // SetUp.
        s_Wifi->Init();
        s_Scan->SetEnding(c.ending);
        if (!c.networks)
            s_Scan->SetVisibleNetworks({});
        // The scan count is taken before showing, so exactly one new scan per case can be checked.
        const int scans = s_Scan->Scans();
        Show([&](TfrmAPSearchDlg& d) {
            EXPECT_EQ(d.CurrentPage(), 0);
            ASSERT_TRUE(ScanUntilPage(d, c.page)) << "page " << d.CurrentPage();
            EXPECT_EQ(s_Scan->Scans(), scans + 1);
            EXPECT_FALSE(s_Wifi->OnVisibleAPListRefresh());
            if (c.page == 2)
            {
                EXPECT_FALSE(d.BackAction()->isEnabled());
                // The networks, the strongest first; the fixed rows are not shown.
                const QAbstractItemModel* grid = d.VisibleAPsGrid()->model();
                // Two rows, Home first at -60 before Cafe at -85; picking row 1 and pressing Next
                // stores Cafe as the SSID.
                ASSERT_EQ(grid->rowCount(), 2);
                EXPECT_EQ(grid->index(0, 0).data().toString(), "Home");
                d.VisibleAPsGrid()->setCurrentIndex(grid->index(1, 0));
                d.NextAction()->trigger();
                EXPECT_EQ(AP("SSID"), "Cafe");
            }
            else
            {
                EXPECT_TRUE(d.SsidEdit()->text().isEmpty());
                QTest::keyClicks(d.SsidEdit(), "Hidden\r");
                d.NextAction()->trigger();
                EXPECT_EQ(AP("SSID.DISPLAY"), "Hidden");
            }
            EXPECT_EQ(d.CurrentPage(), 4);
            EXPECT_FALSE(d.Polling()) << "no poll pulls the user back from the key";
            QTest::keyClicks(d.WpaEdit(), "secret12");
            d.NextAction()->trigger();
            EXPECT_EQ(d.CurrentPage(), 5);
            // Next on the last page ends the dialog, and the key is then checked in the AP record.
            d.NextAction()->trigger();
        });
        EXPECT_EQ(AP("WPA.DISPLAY"), "secret12");
        EXPECT_FALSE(dialog.Polling());
        // The empty-network case cleared the list, so it is restored for the next case.
        s_Scan->SetVisibleNetworks({{"Cafe", -85}, {"Home", -60}});
    }
}

TEST_F(TAPSearchDialog, BackFromTheKeyReturnsToWhereTheNameCameFrom)
{
    // A failed scan puts the user on the manual page; Next goes on to the key, and Back must
    // return to the manual page, not to the list.
    s_Scan->SetEnding(TSimWifiScan::Failed);
    Show([&](TfrmAPSearchDlg& d) {
        ASSERT_TRUE(ScanUntilPage(d, 3));
        d.NextAction()->trigger();
        d.BackAction()->trigger();
        EXPECT_EQ(d.CurrentPage(), 3);
        // Back on the failed page scans again.
        s_Scan->SetEnding(TSimWifiScan::Finished);
        // Back on the manual page scans again, and this time the scan finishes with networks, so
        // the wizard lands on the list.
        d.BackAction()->trigger();
        ASSERT_TRUE(RunUntil([&] { return d.CurrentPage() == 2 && !d.Polling(); }));
        // ROWS commands are counted so the test can show that Next and then Back from the key
        // return to the list without reading it again.
        const int reads = s_Config->CommandCount("ROWS");
        d.NextAction()->trigger();
        d.BackAction()->trigger();
        EXPECT_EQ(d.CurrentPage(), 2);
        EXPECT_EQ(s_Config->CommandCount("ROWS"), reads) << "the list is not read again";
        d.close();
    });
}

TEST_F(TAPSearchDialog, AScanThatNeverEndsFailsAtTheLimit)
{
    s_Scan->SetEnding(TSimWifiScan::Never);
    // A scan that never ends, combined with a limit of 1, forces the failure path at the limit.
    s_Dm->SetSetting("AP_SCAN_TIME_LIMIT", 1);
    Show([&](TfrmAPSearchDlg& d) {
        ASSERT_TRUE(ScanUntilPage(d, 3));
        EXPECT_FALSE(s_Wifi->OnVisibleAPListRefresh()) << "the refresh flag is cleared";
        // Next stays usable on the manual page so a name can still be typed.
        EXPECT_TRUE(d.NextAction()->isEnabled());
        d.close();
    });
}

TEST_F(TAPSearchDialog, ClosingMidScanStopsThePollAndTheNextOpeningStartsAfresh)
{
    s_Scan->SetEnding(TSimWifiScan::Never);
    const int scans = s_Scan->Scans();
    Show([&](TfrmAPSearchDlg& d) {
        // Page 1 waits on the scan with both Next and Back disabled.
        d.NextAction()->trigger();
        EXPECT_EQ(d.CurrentPage(), 1);
        EXPECT_FALSE(d.NextAction()->isEnabled());
        EXPECT_FALSE(d.BackAction()->isEnabled());
        // Escape is sent only after the module has taken the scan, so the close really happens
        // mid-scan.
        ASSERT_TRUE(RunUntil([&] { return s_Scan->Scans() > scans; }));
        QTest::keyClick(&d, Qt::Key_Escape);
    });
    EXPECT_FALSE(dialog.Polling());
    // The module finishes the scan afterwards; the next opening still starts on the first page.
    s_Status->mdModuleStatus.Edit();
    // The status field changes after the dialog closed, as if the module ended the scan late. The
    // next opening must still start on page 0 with no progress and no poll.
    s_Status->mdModuleStatus.FieldByName("WSCP").SetAsInteger(2);
    s_Status->mdModuleStatus.Post();
    Show([&](TfrmAPSearchDlg& d) {
        EXPECT_EQ(d.CurrentPage(), 0);
        EXPECT_EQ(d.ProgressState(), 0);
        EXPECT_TRUE(d.NextAction()->isEnabled());
        EXPECT_FALSE(d.Polling());
        // The first page's Back closes without a scan.
        d.BackAction()->trigger();
    });
    // Only the first opening scanned; Back on page 0 of the second opening closed the dialog
    // without a scan.
    EXPECT_EQ(s_Scan->Scans(), scans + 1);
}
