/*
 * Declares the advanced-options page, a TMainPage whose constructor creates the groups and fields
 * held in the public pointers below, and whose ApplyRules override enables or hides them by the
 * page rules. The pointers stay null until the constructor fills them.
 */
#pragma once

#include "ui/pages/TMainPage.h"

class QGroupBox;
class QLineEdit;
class TLookupCombo;
class TValueCheckBox;

// The advanced options: the factory-reset lock, the SMS and call limits, the volumes, and the mobile
// network's choice.
class TAdvancedOptionsPage : public TMainPage
{
public:
    TAdvancedOptionsPage(TPageContext& context, QWidget* parent = nullptr);

    void ApplyRules(const TPageRules& rules) override;

    QGroupBox* lgVolume = nullptr;
    QGroupBox* lgDtmfToneDurations = nullptr;
    QGroupBox* lcAdvancedOptionsNetwork = nullptr;
    TLookupCombo* dblcFactoryresetLock = nullptr;
    QLineEdit* dbceSmsSendLimit = nullptr;
    QLineEdit* dbceSmsForwardLimit = nullptr;
    QLineEdit* dbceCallLimit = nullptr;
    QLineEdit* dbceEvCcfgMax = nullptr;
    QLineEdit* dbceMicVolume = nullptr;
    QLineEdit* dbceSpeakerVolume = nullptr;
    TLookupCombo* dblcNetworkSelectionMode = nullptr;
    TValueCheckBox* dbcbChangeGsmNetworkIfDetectedError = nullptr;
    TValueCheckBox* dbcbVolteCall = nullptr;
    TLookupCombo* dblcGsmOperator = nullptr;
};
