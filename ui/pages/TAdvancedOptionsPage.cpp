/*
 * Builds the advanced-options page: the constructor adds three groups and the page's fields,
 * placing each field either directly under the layout control or inside one of those groups.
 * ApplyRules then enables or hides them from the page rules and one module property. The field
 * pointers are set only here, so ApplyRules depends on the constructor having run.
 */
#include "ui/pages/TAdvancedOptionsPage.h"

#include "ui/pages/TPageHelpers.h"
#include "ui/widgets/TFieldBinding.h"

#include <QGroupBox>
#include <QLineEdit>

TAdvancedOptionsPage::TAdvancedOptionsPage(TPageContext& context, QWidget* parent)
    : TMainPage(TPageId::AdvancedOptions, context, parent)
{
    QWidget* lc = LayoutControl();
    lgVolume = AddGroup(lc, "lgVolume");
    lgDtmfToneDurations = AddGroup(lc, "lgDtmfToneDurations");
    lcAdvancedOptionsNetwork = AddGroup(lc, "lcAdvancedOptionsNetwork");
    dblcFactoryresetLock = AddField<TLookupCombo>(lc, "dblcFactoryresetLock");
    dbceSmsSendLimit = AddField<QLineEdit>(lc, "dbceSmsSendLimit");
    dbceSmsForwardLimit = AddField<QLineEdit>(lc, "dbceSmsForwardLimit");
    dbceCallLimit = AddField<QLineEdit>(lc, "dbceCallLimit");
    dbceEvCcfgMax = AddField<QLineEdit>(lc, "dbceEvCcfgMax");
    dbceMicVolume = AddField<QLineEdit>(lgVolume, "dbceMicVolume");
    dbceSpeakerVolume = AddField<QLineEdit>(lgVolume, "dbceSpeakerVolume");
    dblcNetworkSelectionMode = AddField<TLookupCombo>(lcAdvancedOptionsNetwork, "dblcNetworkSelectionMode");
    dbcbChangeGsmNetworkIfDetectedError =
        AddField<TValueCheckBox>(lcAdvancedOptionsNetwork, "dbcbChangeGsmNetworkIfDetectedError");
    dbcbVolteCall = AddField<TValueCheckBox>(lcAdvancedOptionsNetwork, "dbcbVolteCall");
    dblcGsmOperator = AddField<TLookupCombo>(lcAdvancedOptionsNetwork, "dblcGsmOperator");
}

void TAdvancedOptionsPage::ApplyRules(const TPageRules& rules)
{
    // Only the super administrator may change the factory-reset lock; for anyone else the item is
    // disabled, and its visibility is left alone.
    Item(dblcFactoryresetLock)->setEnabled(rules.SuperAdmin);
    for (QGroupBox* group : {lgVolume, lgDtmfToneDurations, lcAdvancedOptionsNetwork})
        ShowGroup(group, !rules.Wifi);
    // The network choice is editable for a power user, while disconnected, or over USB. For
    // example, a connected user who is not a power user and is on a non-USB link gets both network
    // controls disabled.
    const bool network = rules.PowerUser || !rules.Connected || rules.Usb;
    Item(dblcNetworkSelectionMode)->setEnabled(network);
    Item(dbcbChangeGsmNetworkIfDetectedError)->setEnabled(network);
    // The VoLTE check box shows only when the property converts to a nonzero integer; an empty or
    // non-numeric value converts to 0 and hides it.
    Item(dbcbVolteCall)->setVisible(PageHelpers::ModuleProperty("MDM1:CFG.VE").toInt() != 0);
}
