#pragma once

#include "ui/dialogs/TfrmBaseDlg.h"

#include <QElapsedTimer>

#include <chrono>

class QAction;
class QLineEdit;
class QPushButton;
class QSortFilterProxyModel;
class QStackedWidget;
class QTableView;
class QTimer;
class TFieldBinder;
class THeaderCaptions;
class TMemDataModel;
class TdmMain;
class TdmStatusAndDebug;
class TdmWifi;

// The Wi-Fi search wizard: the module scans for networks, the user picks one from the list (or
// types its name when the scan failed) and gives its WPA key; both land in dmWifi.mdAPList and reach
// the module with the next write. Pages: 0 information, 1 scanning, 2 the networks found, 3 the scan
// failed (name typed), 4 the key, 5 done.
//
// While the wizard waits for the scan (and for the list that follows it) it polls the module status
// item WSCP every 100 ms: 2 is a finished scan, and so is 0 once a running value was seen (or the
// module reported 0 after the scan was ordered); 3 is a failed scan. A scan that has not ended within the time limit
// (setting AP_SCAN_TIME_LIMIT, seconds) counts as failed. The poll stops when the dialog closes.
class TfrmAPSearchDlg : public TfrmBaseDlg
{
    Q_OBJECT
public:
    static constexpr int PollInterval = 100;         // ms
    static constexpr int DefaultScanTimeLimit = 120; // s

    TfrmAPSearchDlg(TMainWindowModes* mainWindow, TdmMain& dm, TdmWifi& wifi, TdmStatusAndDebug& status,
                    QWidget* parent = nullptr);
    ~TfrmAPSearchDlg() override;

    void GoToStep(int step);
    void actNextExecute();
    void actBackExecute();
    void jvtPoolScanStatusTimer();
    void done(int result) override;

    int ProgressState() const { return m_ProgressState; }
    int CurrentPage() const;
    bool Polling() const;
    // Rows of the visible-network list; it counts as empty with at most 2 (the fixed rows).
    int VisibleRows() const;

    QAction* NextAction() const { return actNext; }
    QAction* BackAction() const { return actBack; }
    QTableView* VisibleAPsGrid() const { return gtvVisibleAPs; }
    QLineEdit* SsidEdit() const { return dbmeSSID; }
    QLineEdit* WpaEdit() const { return dbmeWPA; }

    static void RegisterTexts();

protected:
    void DoBeforeShow() override;

private:
    void StartScan();
    void ShowScanResult();
    void ShowScanFailed();
    void ShowPasswordPage();
    void ShowDone();
    void SetButtons(bool back, bool next);
    int Wscp() const;
    std::chrono::seconds ScanTimeLimit() const;

    TdmMain& m_Dm;
    TdmWifi& m_Wifi;
    TdmStatusAndDebug& m_Status;
    int m_ProgressState = 0;
    bool m_RunningSeen = false;
    QElapsedTimer m_ScanTime;
    TFieldBinder* m_Binder = nullptr;
    TMemDataModel* m_VisibleModel = nullptr;
    QSortFilterProxyModel* m_VisibleView = nullptr;
    THeaderCaptions* m_Headers = nullptr;
    QStackedWidget* lgPages = nullptr;
    QTableView* gtvVisibleAPs = nullptr;
    QLineEdit* dbmeSSID = nullptr;
    QLineEdit* dbmeWPA = nullptr;
    QAction* actBack = nullptr;
    QAction* actNext = nullptr;
    QTimer* jvtPoolScanStatus = nullptr;
};

extern TfrmAPSearchDlg* frmAPSearchDlg;
