#pragma once

#include "data/TdmModuleManager.h"
#include "platform/TMemData.h"
#include "ui/dialogs/TfrmRegistryDlg.h"

class QLineEdit;
class QPlainTextEdit;
class TLookupCombo;

// The editor of one registered module: the current row of the registry's module list, which the
// opener has appended, cloned or positioned and put into edit. OK checks the entries, stores the
// identifier and the password and posts the row; any other way out cancels it.
//
// Which identifier editors are shown follows the module's server: the group code and relay
// identifier for YUX relays (and QOR.Next modules of protocol 1), the IP address for the direct
// connection, the SIM/module identifier for PORTIX modules; a module addressed by its MAC address
// keeps it in MAC_IDENTIFIER alone.
class TfrmModuleDlg : public TfrmRegistryDlg
{
    Q_OBJECT
public:
    TfrmModuleDlg(TMainWindowModes* mainWindow, TdmModuleManager& manager, QWidget* parent = nullptr);
    ~TfrmModuleDlg() override;

    // Shows and hides the editors by the module's server and protocol.
    void UpdateLayout();

    const TServerParameters& ServerParameters() const { return m_ServerParameters; }

protected:
    void DoBeforeShow() override;
    void DoAfterShow() override;
    void actOKExecute() override;
    void CancelRecord() override;

private:
    bool IsPortix() const;
    // A relay identifier of group code and module code is in use (YUX relay or QOR.Next with YUX).
    bool UsesRelayIdentifier() const;
    void ServerOrProtocolChanged();
    void FillServers();
    // The leave check of an editor with a mask: an entry that breaks it is refused, with warning
    // outside esBrowse (everState: in every state).
    void SetMaskCheck(QLineEdit* editor, const QString& pattern, const QString& warning, bool everyState = false);

    TServerParameters m_ServerParameters;
    TMemData m_Servers{"mdModuleDlgServers"}; // the servers by NAME, for the server choice
    QList<QLineEdit*> m_CheckedEdits;

    QLineEdit* dbteName = nullptr;
    QLineEdit* dbmeMacIdentifier = nullptr;
    TLookupCombo* dblcServer = nullptr;
    TLookupCombo* dblcProtocol = nullptr;
    QLineEdit* meYuxGroupIdentifier = nullptr;
    QLineEdit* meYuxIdentifier = nullptr;
    QLineEdit* meUdpModuleIp = nullptr;
    QLineEdit* mePortixControlIdentifier = nullptr;
    QLineEdit* dbmeUserName = nullptr;
    QLineEdit* mePassword1 = nullptr;
    QLineEdit* mePassword2 = nullptr;
    QLineEdit* dbmeIccid = nullptr;
    QLineEdit* dbmeIccid2 = nullptr;
    QLineEdit* dbmePhoneNumber = nullptr;
    QLineEdit* dbmePhoneNumber2 = nullptr;
    QPlainTextEdit* dbmemComment = nullptr;
};

extern TfrmModuleDlg* frmModuleDlg;
