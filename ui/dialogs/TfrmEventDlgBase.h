#pragma once

#include "platform/TRecordStatus.h"
#include "ui/dialogs/TfrmBaseDlg.h"

#include <QList>
#include <QString>
#include <QVector>

class QGridLayout;
class QGroupBox;
class QLabel;
class QLineEdit;
class QWidget;
class TCheckListCombo;
class TFieldBinder;
class TLookupCombo;
class TMemData;
class TdmEventTable;

// One entry of the uniqueness snapshot an event dialog takes before its row is appended, cloned
// or opened: the record number of the live row holding the key (-1 none), the key (input number,
// service-event type or the whole SMS command) and the qualifier.
struct TValidationRecord
{
    qint32 InnerId = -1;
    QString OutherId;
    QString EventType;
    QString PhoneNumbers;
};
using TValidationArray = QVector<TValidationRecord>;

// What tells the three event dialogs apart.
struct TEventDlgTraits
{
    const char* ObjectName = "";
    const char* Caption = "";
    // The field that triggers the event (INID, ETYPE, CMD) and the message of a second event for it.
    const char* TriggerField = "";
    const char* NotUniqueMessage = "";
};

// The shape the input-event, service-event and SMS-command dialogs share: editors on the current
// row of the event table (which the opener has appended, cloned or put into edit), the recipient
// check lists, the relay program buttons, the Contact ID picker, and OK, which checks the row and
// posts it with the status the edit state calls for. Closing without OK cancels the row.
class TfrmEventDlgBase : public TfrmBaseDlg
{
    Q_OBJECT
public:
    ~TfrmEventDlgBase() override;

    void DoAfterCreated() override;

    // The uniqueness snapshot; the opener calls it before the data module's append, clone or modify.
    void FillValidationArray();
    const TValidationArray& ValidationArray() const { return m_ValidationArray; }

    void actOKExecute();
    void actCidListExecute();
    // What is typed into the text editors and not yet stored (it is stored when an editor is left)
    // goes into the row now.
    void CommitEditors();
    void dbbeRpPropertiesButtonClick(int relay);

    QPushButton* OkButton() const { return btnOk; }
    QPushButton* CidListButton() const { return btnCidList; }
    QPushButton* RelayButton(int relay) const { return relay == 1 ? btnRp1 : btnRp2; }

    static void RegisterTexts();

protected:
    TfrmEventDlgBase(const TEventDlgTraits& traits, TdmEventTable& events, TMainWindowModes* mainWindow,
                     QWidget* parent);

    void DoBeforeShow() override;
    void DoAfterShow() override;
    void ShowStoredValues() override;

public:
    void done(int result) override;

protected:
    // The trigger editor and the own lookups of a dialog, placed in the event group's grid.
    virtual void CreateTrigger(QGridLayout* grid, int row) = 0;
    // The qualifier list ("1" alarm, "3" recovery) of the dialog's data module.
    virtual TMemData& QualifierList() = 0;
    // The dialog's own editors below the shared ones (operation, parameters).
    virtual void CreateOwnGroups(QLayout* data) { Q_UNUSED(data) }
    virtual void FillOwnValidationArray() = 0;
    virtual bool IsUniqueEvent() const;
    // The dialog's own checks after the uniqueness (the input's arm mode).
    virtual bool CheckOwn() { return true; }
    virtual void BeforeShowOwn() {}
    virtual void OnPosted() {}
    virtual void OnCancelled() {}
    virtual QWidget* FirstFocus() const;
    // The caption of a recipient slot when it has no name or address: its number, as the channels
    // page shows it beside the slot ("3.").
    static QString SlotCaption(int n);
    void InitRecipients();
    // Fills an incoming-call list as the SMS list (the service-event dialog).
    void AddPhoneItems(TCheckListCombo* list);

    QLineEdit* NewLineEdit(QWidget* parent, const QString& name, const QString& field);
    TLookupCombo* NewLookup(QWidget* parent, const QString& name, const QString& field, TMemData* lookup,
                            const QString& keyField, const QString& captionField);
    TCheckListCombo* NewCheckList(QWidget* parent, const QString& name);
    void FocusIfPossible(QWidget* editor);
    QString RowValue(const QString& field) const;
    // The module property's value as text.
    static QString Property(const QString& name);

    const TEventDlgTraits m_Traits;
    TdmEventTable& m_Events;
    TMemData& m_Table;
    TFieldBinder* m_Binder = nullptr;

    QString m_ClonedName;
    bool m_Destroying = false;
    TValidationArray m_ValidationArray;

    QGroupBox* lgEvent = nullptr;
    QGroupBox* lgMonitoring = nullptr;
    QGroupBox* lgOutputs = nullptr;
    QGroupBox* lgRP1 = nullptr;
    QGroupBox* lgRP2 = nullptr;
    QGroupBox* lgMessages = nullptr;
    QGroupBox* lgVoiceGroup = nullptr;
    QLineEdit* dbmeName = nullptr;
    TLookupCombo* dblcType = nullptr;
    TLookupCombo* dblcShema = nullptr;
    QLineEdit* dbmeCode = nullptr;
    QLineEdit* dbmeZone = nullptr;
    QLineEdit* dbmePartition = nullptr;
    QPushButton* btnCidList = nullptr;
    QLineEdit* dbmeMessage = nullptr;
    TLookupCombo* dblcCam = nullptr;
    TLookupCombo* dblcVoiceIndex = nullptr;
    TLookupCombo* dblcRP1Display = nullptr;
    TLookupCombo* dblcRP2Display = nullptr;
    QLineEdit* dbbeRp1 = nullptr;
    QLineEdit* dbbeRp2 = nullptr;
    QPushButton* btnRp1 = nullptr;
    QPushButton* btnRp2 = nullptr;
    TCheckListCombo* ccbbSMS = nullptr;
    TCheckListCombo* ccbbVoiceCall = nullptr;
    TCheckListCombo* ccbbEmail = nullptr;
    TCheckListCombo* ccbbPush = nullptr;
    QLabel* lblAppidWarning = nullptr;
    QWidget* liCam = nullptr;
    QWidget* liMessage = nullptr;
    QWidget* liSMS = nullptr;
    QWidget* liEmail = nullptr;
    QWidget* liPush = nullptr;
    QLabel* lblRP1Display = nullptr;
    QLabel* lblRp1 = nullptr;
    QLabel* lblRP2Display = nullptr;
    QLabel* lblRp2 = nullptr;
    QList<TCheckListCombo*> m_CheckLists; // every recipient list, the dialog's own among them
    QAction* actOK = nullptr;
    QAction* actCidList = nullptr;
    QPushButton* btnOk = nullptr;

private:
    void CreateEditors();
    void AddEventCaptions();
    void UpdateRelayButtons();
    void RecipientsChanged(TCheckListCombo* list, const QString& prefix);
};
