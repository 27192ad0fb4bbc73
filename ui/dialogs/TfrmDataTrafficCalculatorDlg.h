#pragma once

#include "ui/dialogs/TfrmBaseDlg.h"

#include <QGroupBox>
#include <QString>

#include <array>

class QLabel;
class QLineEdit;
class QSpinBox;
class QWidget;
class TdmMain;

// What the traffic estimate is computed from.
struct TTrafficInput
{
    struct TChannel
    {
        bool Shown = false;        // the channel has a server address
        QString Protocol;          // IPCN:CFG.PROTO
        long double Heartbeat = 0; // IPCN:CFG.LFQ, milliseconds
    };
    std::array<TChannel, 4> Channels;
    bool Vornapi = false; // the module reports to the cloud (SYS:CONF.SMODE "NET")
    int Signals = 0;
    int Emails = 0;
    int Pushes = 0;
};

// Megabytes a month: the four channels' heartbeats, signals, e-mails, push messages, the cloud
// connection, and their sum.
struct TTrafficResult
{
    std::array<long double, 8> Counts{};
    long double Summary = 0;
};

// The traffic calculator: estimates the module's monthly mobile data use from the configured
// channels and the counts typed in. It changes nothing.
class TfrmDataTrafficCalculatorDlg : public TfrmBaseDlg
{
    Q_OBJECT
public:
    TfrmDataTrafficCalculatorDlg(TMainWindowModes* mainWindow, TdmMain& dm, QWidget* parent = nullptr);
    ~TfrmDataTrafficCalculatorDlg() override;

    // Bytes of one heartbeat by protocol: "YUX" 218, "SIA IP" 513, "VORNMON" 574, any other 0.
    static int HeartbeatBytes(const QString& protocol);
    // A channel's bytes a month are the whole part of 86400 / heartbeat * 1000 * 31 * bytes, in
    // that order; a hidden channel, an unknown protocol or a heartbeat of 0 counts 0.
    static TTrafficResult CalculateTraffic(const TTrafficInput& input);
    // The counts of the dialog's fields shown in its result fields.
    void CalculateTraffic();

    // A result as shown: "###,###,##0.00 MB/hó" in the program's number format.
    QString FormatMegabytes(long double value) const;

    const TTrafficResult& Result() const { return m_Result; }
    QLineEdit* ResultEdit(int index) const { return m_Results.at(static_cast<size_t>(index)); }
    QLineEdit* SummaryEdit() const { return ceDataCountSummary; }
    QSpinBox* SignalsEdit() const { return ceSignals; }
    QSpinBox* EmailsEdit() const { return ceEmails; }
    QSpinBox* PushesEdit() const { return cePushes; }
    QWidget* ChannelGroup(int index) const { return m_Channels.at(static_cast<size_t>(index)); }
    QWidget* VornapiGroup() const { return lgVornapi; }

    static void RegisterTexts();

protected:
    void DoBeforeShow() override;
    void DoAfterShow() override;

private:
    QString Property(const QString& name) const;

    TdmMain& m_Dm;
    TTrafficInput m_Input;
    TTrafficResult m_Result;
    QGroupBox* lgIPs = nullptr;
    std::array<QGroupBox*, 4> m_Channels{};
    std::array<QLineEdit*, 4> m_Heartbeats{};
    std::array<QLineEdit*, 8> m_Results{};
    QGroupBox* lgSignals = nullptr;
    QGroupBox* lgVornapi = nullptr;
    QSpinBox* ceSignals = nullptr;
    QSpinBox* ceEmails = nullptr;
    QSpinBox* cePushes = nullptr;
    QLineEdit* ceDataCountSummary = nullptr;
    QLabel* lblTrafficNote = nullptr;
};

extern TfrmDataTrafficCalculatorDlg* frmDataTrafficCalculatorDlg;
