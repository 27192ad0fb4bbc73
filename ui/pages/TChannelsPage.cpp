/*
 * Builds the notification-channels page and keeps each IP channel's fields in step with its
 * protocol. The constructor creates all groups first, then the fields, and connects both lookup
 * combos of each channel to UpdateChannelFields. ApplyRules, ApplyPrivileges and LanguageChanged
 * toggle visibility, editing and label widths. UpdateChannelFields shows or hides each channel's
 * fields and gives its period the check of its protocol through ApplyPeriodCheck. It revalidates
 * and commits the period only for a change the user made, counting each one in
 * m_ForcedValidations.
 */
#include "ui/pages/TChannelsPage.h"

#include "data/TdmMain.h"
#include "ui/frame/TMainFields.h"
#include "ui/pages/TPageHelpers.h"
#include "ui/widgets/TFieldBinding.h"

#include <QComboBox>
#include <QGroupBox>
#include <QLabel>
#include <QLineEdit>

namespace
{
// Fills %1 in a Latin-1 pattern with n; for example, N("lgM%1", 3) gives "lgM3".
QString N(const char* pattern, int n)
{
    return QString::fromLatin1(pattern).arg(n);
}
} // namespace

TChannelsPage::TChannelsPage(TPageContext& context, QWidget* parent) : TMainPage(TPageId::Channels, context, parent)
{
    QWidget* lc = LayoutControl();
    lgRemoteMonitoringGSM = AddGroup(lc, "lgRemoteMonitoringGSM");
    lgSMS = AddGroup(lc, "lgSMS");
    lgEmail = AddGroup(lc, "lgEmail");
    // All four channel groups and their details groups exist before the second loop adds fields
    // into them.
    for (int n = 1; n <= 4; ++n)
    {
        TIpChannel& c = Ipc[n - 1];
        c.lgM = AddGroup(lc, N("lgM%1", n).toLatin1().constData());
        c.lgMDetails = AddGroup(c.lgM, N("lgM%1Details", n).toLatin1().constData());
    }
    for (int n = 1; n <= 4; ++n)
    {
        TIpChannel& c = Ipc[n - 1];
        c.dbmeIpcName = AddField<QLineEdit>(c.lgM, N("dbmeIpcName%1", n));
        c.dbmeIpcIp = AddField<QLineEdit>(c.lgM, N("dbmeIpcIp%1", n));
        c.dbceIpcPort = AddField<QLineEdit>(c.lgM, N("dbceIpcPort%1", n));
        c.dblcIpcProto = AddField<TLookupCombo>(c.lgM, N("dblcIpcProto%1", n));
        c.dblcIpcForce = AddField<TLookupCombo>(c.lgM, N("dblcIpc%1Force", n));
        c.dbceIpcLfq = AddField<QLineEdit>(c.lgM, N("dbceIpcLfq%1", n));
        c.dbcbbInternetProtokol = AddField<QComboBox>(c.lgMDetails, N("dbcbbInternetProtokol%1", n));
        c.dbmeIpccrk = AddField<QLineEdit>(c.lgMDetails, N("dbmeIpc%1crk", n));
        c.dbcbSC = AddField<TValueCheckBox>(c.lgMDetails, N("dbcbSC%1", n));
        // A value the user picks; values shown from the table are handled once all are shown.
        for (TLookupCombo* box : {c.dblcIpcProto, c.dblcIpcForce})
            connect(box, &TLookupCombo::KeyChanged, this, [this] {
                // Skips changes made during the form's init phase or while the binder shows stored
                // values, so only a pick that is not part of showing values reruns the update.
                if (!Context().Form.InitPhase() && !Context().Binder.Showing())
                    UpdateChannelFields();
            });
    }
    for (int n = 1; n <= 2; ++n)
    {
        dbmeGsmCName[n - 1] = AddField<QLineEdit>(lgRemoteMonitoringGSM, N("dbmeGsmC%1Name", n));
        dbceGsmCTD[n - 1] = AddField<QLineEdit>(lgRemoteMonitoringGSM, N("dbceGsmC%1TD", n));
    }
    for (int n = 1; n <= 10; ++n)
    {
        TSmsChannel& c = Sms[n - 1];
        c.lblS = AddField<QLabel>(lgSMS, N("lblS%1", n));
        c.dbmeSmsName = AddField<QLineEdit>(lgSMS, N("dbmeSmsName%1", n));
        c.dbmeSms = AddField<QLineEdit>(lgSMS, N("dbmeSms%1", n));
    }
    dbmeSmsForward = AddField<QLineEdit>(lgSMS, "dbmeSmsForward");
    for (int n = 1; n <= 4; ++n)
    {
        dbmeEmailName[n - 1] = AddField<QLineEdit>(lgEmail, N("dbmeEmailName%1", n));
        dbmeEmail[n - 1] = AddField<QLineEdit>(lgEmail, N("dbmeEmail%1", n));
    }
    AddInnerGroups();
}

void TChannelsPage::ApplyRules(const TPageRules& rules)
{
    lgRemoteMonitoringGSM->setVisible(!rules.Wifi);
    lgSMS->setVisible(!rules.Wifi);
    ApplyProtectionLocks(rules.SuperAdmin);
    lgEmail->setVisible(rules.Pro);
    // The label width comes from the tenth label's current text, so it is measured again after the
    // rules change what is shown.
    AlignSmsLabels();
}

void TChannelsPage::ApplyProtectionLocks(bool super)
{
    for (const TIpChannel& c : Ipc)
        c.lgM->setEnabled(super || !PageHelpers::SettingProtected("IPC"));
}

void TChannelsPage::ApplyPrivileges(bool admin, bool)
{
    for (const TIpChannel& c : Ipc)
    {
        // Text fields become read-only for a non-admin, which keeps them readable; the combo boxes
        // have no read-only state, so they are disabled instead.
        for (QLineEdit* edit : {c.dbmeIpcName, c.dbmeIpcIp, c.dbceIpcPort, c.dbceIpcLfq})
            edit->setReadOnly(!admin);
        for (QWidget* box : std::initializer_list<QWidget*>{c.dblcIpcProto, c.dbcbbInternetProtokol, c.dblcIpcForce})
            box->setEnabled(admin);
    }
    for (int n = 0; n < 4; ++n)
    {
        Sms[n].dbmeSmsName->setReadOnly(!admin);
        Sms[n].dbmeSms->setReadOnly(!admin);
    }
    dbmeSmsForward->setReadOnly(!admin);
}

void TChannelsPage::LanguageChanged()
{
    AlignSmsLabels();
}

void TChannelsPage::AlignSmsLabels()
{
    QLabel* last = Sms.back().lblS;
    // The width is the tenth label's text advance plus 4 pixels. For example, text 60 pixels wide
    // sets every label to 64, so all the number fields start in one column.
    const int width = last->fontMetrics().horizontalAdvance(last->text()) + 4;
    for (const TSmsChannel& c : Sms)
        c.lblS->setFixedWidth(width);
}

void TChannelsPage::UpdateChannelFields()
{
    TfrmBase& form = Context().Form;
    // Painting pauses while the fields are shown and hidden; a period's check may show a box after.
    LayoutControl()->setUpdatesEnabled(false);
    for (const TIpChannel& c : Ipc)
    {
        const QString v = c.dblcIpcProto->EditValue();
        // The period is editable only when the force value is "1", and the force combo itself only
        // for the SIA IP protocol.
        Item(c.dbceIpcLfq)->setEnabled(c.dblcIpcForce->EditValue() == "1");
        Item(c.dblcIpcForce)->setEnabled(v == "SIA IP");
        Item(c.dbcbbInternetProtokol)->setVisible(v == "YUX");
        Item(c.dbmeIpccrk)->setVisible(v == "SIA IP");
        Item(c.dbcbSC)->setVisible(v == "SIA IP");
        // The details group shows only for the two protocols that have a detail field; any other
        // protocol hides it together with its fields.
        c.lgMDetails->setVisible(v == "YUX" || v == "SIA IP");
    }
    LayoutControl()->setUpdatesEnabled(true);
    for (int n = 1; n <= 4; ++n)
    {
        const TIpChannel& c = Ipc[n - 1];
        const QString v = c.dblcIpcProto->EditValue();
        // The period's check and the digits it takes follow the protocol the channel holds, however
        // it came there (the user's pick, a read, a load, an undo).
        ApplyPeriodCheck(n, v);
        // The period is validated again only when the user changed the protocol or the force value:
        // a read or a load brings the module's own period with its protocol.
        const bool changed = m_ChannelFields.Changed(n, v, c.dblcIpcForce->EditValue());
        // Changed is evaluated on every pass before the data-module checks. A change during the
        // data module's init phase, or during a read or write, is not revalidated.
        if (!changed || (dmMain && (dmMain->InitPhase() || dmMain->OnReadWriteData())))
            continue;
        // The counter only grows, once per channel revalidated, so a test can compare it before
        // and after an update.
        ++m_ForcedValidations;
        form.ForceValidateEdit(c.dbceIpcLfq);
        // The corrected period is what the module gets.
        Context().Binder.Commit(c.dbceIpcLfq);
    }
}

void TChannelsPage::ApplyPeriodCheck(int channel, const QString& protocol)
{
    const MainFields::TPeriodCheck& check = MainFields::PeriodCheckOf(protocol);
    const MainFields::TPeriodCheck*& applied = m_PeriodChecks[static_cast<size_t>(channel - 1)];
    // Checks are compared by address, so a channel whose new protocol maps to the same check
    // object keeps its current validator and input kind.
    if (applied == &check)
        return;
    applied = &check;
    QLineEdit* period = Ipc[static_cast<size_t>(channel - 1)].dbceIpcLfq;
    const MainFields::TValidatorDef def = MainFields::PeriodValidator(period->objectName(), check);
    // The input kind is set every time the check changes. A validator is installed only when the
    // context has a factory and that factory returns one that tests true.
    TfrmBase::SetNumberInput(period, TfrmBase::NumberKindOf(def.Settings));
    if (Context().Validator)
        if (TEditValidator validate = Context().Validator(def))
            Context().Form.SetEditValidator(period, std::move(validate), def.Settings);
}
