#pragma once

#include "connection/JobTypes.h"
#include "ui/pages/TMainPage.h"

class QGroupBox;
class QLineEdit;
class QPushButton;
class QToolBar;
class TLookupCombo;
class TValueCheckBox;

// The connection page: the connection-mode buttons, the fields of each mode (only the chosen mode's
// are shown), and the program's events under them.
class TConnectionPage : public TMainPage
{
public:
    TConnectionPage(TPageContext& context, QWidget* parent = nullptr);

    // Shows the fields of a connection mode.
    void ShowModeFields(TConnectionMode mode);

    QToolBar* barConnectionParameters = nullptr;
    QPushButton* cxButton1 = nullptr;
    QGroupBox* lgConnectionParameters = nullptr;
    QLineEdit* meAdminPassword = nullptr;
    TLookupCombo* dblcYuxModuleName = nullptr;
    TLookupCombo* dblcYuxServer = nullptr;
    QLineEdit* dbmeYuxGroupIdentifier = nullptr;
    QLineEdit* dbmeYUXIdentifier = nullptr;
    QLineEdit* dbmeYuxPassword = nullptr;
    TLookupCombo* dblcVORNMonModuleName = nullptr;
    TLookupCombo* dblcVornmonServer = nullptr;
    QLineEdit* dbmeVORNMonIdentifier = nullptr;
    QLineEdit* dbmeVornmonPassword = nullptr;
    TLookupCombo* dblcVornApiModuleName = nullptr;
    TLookupCombo* dblcVornApiService = nullptr;
    QLineEdit* dbmeVornApiIdentifier = nullptr;
    QLineEdit* dbmeVornapiPassword = nullptr;
    TLookupCombo* dblcUdpModuleName = nullptr;
    TLookupCombo* dblcUdpServer = nullptr;
    QLineEdit* dbmeUdpModuleIp = nullptr;
    QLineEdit* dbmeUdpPassword = nullptr;
    TValueCheckBox* cbStorePassword = nullptr;
    QGroupBox* ligtvKandrosEvents = nullptr;
    QTableView* gtvKandrosEvents = nullptr;
};
