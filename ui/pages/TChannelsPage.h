#pragma once

#include "ui/frame/TMainRules.h"
#include "ui/pages/TMainPage.h"

#include <array>

class QComboBox;
class QGroupBox;
class QLabel;
class QLineEdit;
class TLookupCombo;
class TValueCheckBox;
namespace MainFields
{
struct TPeriodCheck;
}

// The notification channels: the four IP channels (each with its details), the GSM voice channels,
// the SMS numbers and the e-mail addresses. An IP channel's protocol decides which of its fields are
// shown and which period its life signal may have.
class TChannelsPage : public TMainPage
{
public:
    TChannelsPage(TPageContext& context, QWidget* parent = nullptr);

    void ApplyRules(const TPageRules& rules) override;
    void ApplyPrivileges(bool admin, bool super) override;
    void LanguageChanged() override;
    // The IP channels are locked while their protection flag is on (the super administrator changes
    // them all the same).
    void ApplyProtectionLocks(bool super);
    // Shows and enables each IP channel's fields by its protocol and force value, and gives its
    // period the check and typing limit of its protocol; a channel whose protocol or force value the
    // user changed gets its period validated again (the corrected value stored).
    void UpdateChannelFields();
    // The stored values are the first seen (they were validated when entered).
    void ForgetChannelValues() { m_ChannelFields.Forget(); }
    // How many periods were validated again; for the tests.
    int ForcedValidations() const { return m_ForcedValidations; }

    struct TIpChannel
    {
        QGroupBox* lgM = nullptr;
        QGroupBox* lgMDetails = nullptr;
        QLineEdit* dbmeIpcName = nullptr;
        QLineEdit* dbmeIpcIp = nullptr;
        QLineEdit* dbceIpcPort = nullptr;
        TLookupCombo* dblcIpcProto = nullptr;
        TLookupCombo* dblcIpcForce = nullptr;
        QLineEdit* dbceIpcLfq = nullptr;
        QComboBox* dbcbbInternetProtokol = nullptr;
        QLineEdit* dbmeIpccrk = nullptr;
        TValueCheckBox* dbcbSC = nullptr;
    };
    struct TSmsChannel
    {
        QLabel* lblS = nullptr;
        QLineEdit* dbmeSmsName = nullptr;
        QLineEdit* dbmeSms = nullptr;
    };

    QGroupBox* lgRemoteMonitoringGSM = nullptr;
    QGroupBox* lgSMS = nullptr;
    QGroupBox* lgEmail = nullptr;
    std::array<TIpChannel, 4> Ipc;
    std::array<QLineEdit*, 2> dbmeGsmCName{};
    std::array<QLineEdit*, 2> dbceGsmCTD{};
    std::array<TSmsChannel, 10> Sms;
    QLineEdit* dbmeSmsForward = nullptr;
    std::array<QLineEdit*, 4> dbmeEmailName{};
    std::array<QLineEdit*, 4> dbmeEmail{};

private:
    // The SMS rows line up: each number label as wide as the tenth.
    void AlignSmsLabels();
    // The channel's (1..4) period takes the check and the typing limit of protocol.
    void ApplyPeriodCheck(int channel, const QString& protocol);

    TChannelFieldsTracker m_ChannelFields;
    // The check each channel's period has (none yet: the one of its definition).
    std::array<const MainFields::TPeriodCheck*, 4> m_PeriodChecks{};
    int m_ForcedValidations = 0;
};
