#pragma once

#include "connection/JobTypes.h"
#include "ui/frame/TMainActions.h"
#include "ui/pages/TMainPage.h"

class QGroupBox;
class QLineEdit;
class QPushButton;
class QToolBar;
class TLookupCombo;
class TValueCheckBox;

// The connection page: the connection-mode buttons, the fields of each mode (only the chosen mode's
// are shown), and the program's events under them. The page knows which of its fields belong to
// which mode and how an identifier or an address is written.
class TConnectionPage : public TMainPage
{
public:
    TConnectionPage(TPageContext& context, QWidget* parent = nullptr);

    // Shows the fields of a connection mode.
    void ShowModeFields(TConnectionMode mode);

    // The registry module picker of a relay or direct mode and the settings it fills.
    struct TModePicker
    {
        TConnectionMode Mode;
        TMainActions::TMember Action;
        TLookupCombo* TConnectionPage::*Picker;
        const char* ModuleField;
        const char* BackupField;
        QStringList OtherFields;
        // The editors whose items are enabled exactly when no registry module is picked.
        QList<QWidget*> (*FixedEditors)(const TConnectionPage&);
    };
    static const QList<TModePicker>& ModePickers();
    // The mode's picker; null for USB.
    static const TModePicker* PickerOf(TConnectionMode mode);
    TLookupCombo* Picker(const TModePicker& picker) const { return this->*picker.Picker; }
    void EnableModuleFields(TConnectionMode mode, bool enable);

    // The identifier and address editors, each checked against its pattern.
    QList<QLineEdit*> PatternEditors() const;
    // Checks the entry of a pattern editor (an identifier in upper case): a rejected one shows its
    // warning and is marked as an error. An empty entry passes (a missing one is the connect's own
    // check). True when rejected.
    bool RejectEntry(TEditValidation& validation);
    // The mode's identifier or address field whose entry its pattern rejects, else null.
    QLineEdit* RejectedField(TConnectionMode mode) const;
    // The password editor the mode connects with.
    QLineEdit* PasswordEditor(TConnectionMode mode) const;

    // The mode buttons' widths for a bar this wide: each of the first four a fifth (integer
    // division), the fifth what is left.
    static QList<int> ModeButtonWidths(int barWidth);
    void dcConnectionModeResize();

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

private:
    void PrepareModeBar();
    void FollowNewestEvents();

    // The event list was at its end before its range last changed.
    bool m_EventsAtEnd = true;
};
