#pragma once

#include "ui/Types.h"
#include "ui/frame/TPageId.h"

#include <QString>
#include <QStringList>

#include <functional>
#include <map>
#include <optional>
#include <vector>

// Everything the main window's action rules read, gathered in one place so that the rules are a
// pure function of it. Status values are empty while the module's status does not report them.
struct TMainRuleInputs
{
    TFormMode FormMode = fmDisconnected;
    bool Disabled = false;
    bool Admin = true;      // m_HasAdminPrivileges
    bool SuperAdmin = true; // m_HasSuperAdminPrivileges
    bool Connected = false;
    bool Usb = true; // the connection manager's mode is USB (true without a manager)
    bool Pro = false;
    bool Wifi = false;
    int Inputs = 4; // ConnectedModuleInputs
    bool ListRows = false;
    // A row of the page's list is picked in its grid (true on the pages whose grid follows its
    // table's current row).
    bool RowPicked = true;
    bool EnableWrite = false;
    bool EventsFollow = false;
    bool CanUpdateFirmware = false;
    QString EnableCloud;         // edit value of the cloud switch
    bool CloudServerRow = false; // the current server row is of the cloud-service kind
    std::optional<int> Arm, Ade, Rel1, Rel2, Wscp;
    TPageId Page = TPageId::ConnectionParameters;

    // The effective mode: fmDisabled while the window is disabled.
    TFormMode EffectiveMode() const { return Disabled ? fmDisabled : FormMode; }
};

// One rule: the action and the condition under which the state holds.
struct TActionRule
{
    TMainActions::TMember Action;
    std::function<bool(const TMainRuleInputs&)> Condition;
};

namespace MainRules
{
// The managed actions' enabled rules, the connect/disconnect and connection-mode rules included.
const std::vector<TActionRule>& EnabledRules();
// The visibility rules (navigation items included).
const std::vector<TActionRule>& VisibleRules();

// The states the rules give for the inputs, by action name.
std::map<QString, bool> Enabled(const TMainRuleInputs& inputs);
std::map<QString, bool> Visible(const TMainRuleInputs& inputs);

// The page to show instead of page for the module's edition (the page itself when it is shown).
TPageId FallbackPage(TPageId page, bool wifi, bool pro);

// Pages of the two kinds the visibility rules name.
bool IsConfigurationPage(TPageId page);
bool IsListPage(TPageId page);

// The captions the status gives the arm and output actions: the text names of the language file.
struct TCustomCaptions
{
    QString Arm, Output1, Output2;
};
TCustomCaptions CustomCaptions(const TMainRuleInputs& inputs);

// What the event grids' column rules read from the module's properties and settings.
struct TColumnInputs
{
    QStringList SmsPhones;    // SMSC1:CFG.PHNR .. SMSC10:CFG.PHNR
    QStringList GsmPhones;    // GSMC1:CFG.PHNR, GSMC2:CFG.PHNR
    QStringList Emails;       // EMAIL1:CFG.ADDR .. EMAIL4:CFG.ADDR
    QStringList CameraUrls;   // CAM1:CFG.URL .. CAM4:CFG.URL
    QStringList IpcAddresses; // IPC1:CFG.IP .. IPC4:CFG.IP
    bool Pro = false;
    bool Wifi = false;
    int Inputs = 4;
};
// The visible columns (by field name) of the three event-rule grids (input events, service
// events, SMS commands).
std::map<QString, bool> EventRuleColumns(const TColumnInputs& inputs);
// The visible channel columns of the followed-events grid.
std::map<QString, bool> FollowedEventColumns(const TColumnInputs& inputs);
} // namespace MainRules

// Remembers each IP channel's protocol and force value, so that the period validator is exchanged
// and forced only when one of them has changed, never on a mere mode change.
class TChannelFieldsTracker
{
public:
    // True when the channel's protocol or force value differs from the one last seen (the first
    // sight counts as unchanged: the stored value was validated when it was entered).
    bool Changed(int channel, const QString& protocol, const QString& force);
    void Forget() { m_Seen.clear(); }

private:
    std::map<int, std::pair<QString, QString>> m_Seen;
};
