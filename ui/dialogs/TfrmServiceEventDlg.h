#pragma once

#include "ui/dialogs/TfrmEventDlgBase.h"

#include <QHash>
#include <QVariant>

class TdmServiceEvents;

// The service-event dialog ("Szerviz esemény"): one event per type and qualifier. Some types carry
// module parameters (supply thresholds, test report, data traffic), edited here on the main data
// module's property row: OK stores them with the event, cancel puts back what they were.
class TfrmServiceEventDlg : public TfrmEventDlgBase
{
    Q_OBJECT
public:
    explicit TfrmServiceEventDlg(TMainWindowModes* mainWindow, QWidget* parent = nullptr);
    ~TfrmServiceEventDlg() override;

    // Shows the qualifier, the parameter groups and the incoming-call group the type calls for.
    void UpdateEventTypeLayout();

protected:
    void CreateTrigger(QGridLayout* grid, int row) override;
    void CreateOwnGroups(QLayout* data) override;
    TMemData& QualifierList() override;
    void FillOwnValidationArray() override;
    void BeforeShowOwn() override;
    QWidget* FirstFocus() const override;
    void OnPosted() override;
    void OnCancelled() override;

private:
    // A parameter editor on the property row, kept within minimum..maximum, taking a number with up
    // to decimals decimals.
    QLineEdit* NewParameter(QWidget* parent, const QString& name, const QString& field, double minimum, double maximum,
                            int decimals, TKeyFilter filter);
    void dblcEventTypePropertiesChange();
    void ccbbIncomingCallPropertiesChange();

    TdmServiceEvents& m_ServiceEvents;
    TLookupCombo* dblcEventType = nullptr;
    TCheckListCombo* ccbbIncomingCall = nullptr;
    QGroupBox* lgIncomingCal = nullptr;
    QGroupBox* lgBatteryLow = nullptr;
    QGroupBox* lgTestReport = nullptr;
    QGroupBox* lgDataTraffic = nullptr;
    QLineEdit* dbceMlcCfgLima1 = nullptr;
    QLineEdit* dbceMlcCfgLima2 = nullptr;
    QStringList m_ParameterFields;
    QHash<QString, QVariant> m_ParametersAtOpen;
    bool m_ParametersWereEditing = false;
};

extern TfrmServiceEventDlg* frmServiceEventDlg;
