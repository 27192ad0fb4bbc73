#pragma once

#include "ui/dialogs/TfrmRegistryDlg.h"

#include <QHash>
#include <QVariant>

class QLineEdit;
class QPlainTextEdit;
class QSpinBox;
class TLookupCombo;

// The editor of one registry server or service: the current row of the registry's server list and
// the configuration row of its kind, which the opener has appended, cloned or put into edit. The
// kind decides which settings are shown and which port is proposed; OK copies them into the kind's
// configuration row and posts both; any other way out cancels them.
class TfrmServerDlg : public TfrmRegistryDlg
{
    Q_OBJECT
public:
    // Ports proposed when the kind is chosen.
    static constexpr int QorNextPort = 18010;
    static constexpr int VornmonPort = 3535;
    static constexpr int YuxPort = 3333;

    TfrmServerDlg(TMainWindowModes* mainWindow, TdmModuleManager& manager, QWidget* parent = nullptr);
    ~TfrmServerDlg() override;

    // Shows the settings of the chosen kind and proposes its port.
    void lcServerTypePropertiesChange();

protected:
    void DoBeforeShow() override;
    void DoAfterShow() override;
    void actOKExecute() override;
    void CancelRecord() override;

private:
    QString ServerType() const;
    bool BuiltIn() const;
    // The port of the kind shown (and of the protocol shown, for a relay receiver).
    int ProposedPort() const;
    void LoadServerConfig();
    void SaveServerConfig();
    // The configuration values the editors show, by field name.
    QHash<QString, QVariant> ShownConfig() const;

    QLineEdit* dbmeName = nullptr;
    TLookupCombo* dblcServerType = nullptr;
    QLineEdit* meAddress = nullptr;
    QSpinBox* cePort = nullptr;
    TLookupCombo* lcProtocol = nullptr;
    QLineEdit* meCompany = nullptr;
    QLineEdit* meUserName = nullptr;
    QLineEdit* meUserPassword = nullptr;
    QLineEdit* meUserPassword2 = nullptr;
    QPlainTextEdit* dbmemComment = nullptr;
    // What the editors showed when the dialog opened: on a modify, a value the user left as shown is
    // not written back, so a stored value the list could not hold (shown as 0 or empty) stays as stored.
    QHash<QString, QVariant> m_LoadedConfig;
};

extern TfrmServerDlg* frmServerDlg;
