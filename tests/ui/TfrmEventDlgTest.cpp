// The input-event, service-event and SMS-command dialogs, opened as their page opens them: the
// snapshot, the data module's append, clone or modify, the edit state, the modal show. Checked on
// the event tables' rows and row states.

#include "DialogTestSupport.h"

#include "data/TdmInEvents.h"
#include "data/TdmInputs.h"
#include "data/TdmMain.h"
#include "data/TdmServiceEvents.h"
#include "data/TdmShemas.h"
#include "data/TdmUevCfg.h"
#include "platform/TLanguageManager.h"
#include "platform/TMemDataModel.h"
#include "ui/UiTestSupport.h"
#include "ui/dialogs/CreateForm.h"
#include "ui/dialogs/TfrmCidListDlg.h"
#include "ui/dialogs/TfrmInEventDlg.h"
#include "ui/dialogs/TfrmRpEditorDlg.h"
#include "ui/dialogs/TfrmServiceEventDlg.h"
#include "ui/dialogs/TfrmUevCfgDlg.h"
#include "ui/widgets/TCheckListCombo.h"
#include "ui/widgets/TFieldBinding.h"

#include <QApplication>
#include <QGroupBox>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QTableView>
#include <QTest>

#include <gtest/gtest.h>

#include <algorithm>
#include <deque>
#include <functional>
#include <memory>
#include <string>
#include <utility>

namespace
{
// The data modules in start-up's order, a known module of 4 inputs (PRO, modem), the message box
// and the three dialogs.
class EventDlgFixture : public testing::Test
{
protected:
    void SetUp() override
    {
        m_Dm = std::make_unique<TdmMain>();
        dmMain = m_Dm.get();
        dmShemas = new TdmShemas(*dmMain);
        dmInputs = new TdmInputs(*dmMain);
        dmInEvents = new TdmInEvents(*dmMain, dmInputs, dmShemas);
        dmServiceEvents = new TdmServiceEvents(*dmMain, dmShemas);
        dmUevCfg = new TdmUevCfg(*dmMain, dmShemas);
        m_Dm->DoAfterCreated();
        m_Dm->SetSetting("UID_NEW", "0123456789");
        m_Dm->SetSetting("IS_WIFI_VERSION", false);
        m_Dm->SetSetting("IS_PRO_VERSION", true);
        m_Dm->SetConnectedInputsSource([this] { return inputs; });
        m_Dm->Localize();
        SetInputs(4);
        m_Messages = std::make_unique<TMessageDialogFixture>();
        CreateForm(frmInEventDlg, nullptr);
        CreateForm(frmServiceEventDlg, nullptr);
        CreateForm(frmUevCfgDlg, nullptr);
    }
    void TearDown() override
    {
        TfrmBaseDlg::ClearModalScripts();
        delete frmRpEditorDlg;
        delete frmCidListDlg;
        delete frmUevCfgDlg;
        delete frmServiceEventDlg;
        delete frmInEventDlg;
        m_Messages.reset();
        delete std::exchange(dmUevCfg, nullptr);
        delete std::exchange(dmServiceEvents, nullptr);
        delete std::exchange(dmInEvents, nullptr);
        delete std::exchange(dmInputs, nullptr);
        delete std::exchange(dmShemas, nullptr);
        dmMain = nullptr;
        m_Dm.reset();
    }

    // The module's inputs as the input lookup lists them.
    void SetInputs(int count)
    {
        inputs = count;
        TMemData& ins = dmInEvents->mdIns;
        ins.Close();
        ins.Open();
        for (int i = 1; i <= count; ++i)
        {
            ins.Append();
            ins.FieldByName("ID").SetValue(QString::number(i));
            ins.FieldByName("CAPTION").SetValue("IN" + QString::number(i));
            ins.Post();
        }
    }

    void SetProperty(const QString& name, const QVariant& value)
    {
        TMemData& properties = m_Dm->mdModuleProperties;
        if (!properties.Editing())
            properties.Edit();
        properties.FieldByName(name).SetValue(value);
    }

    // The code picker's list: 130 of new events, 131 and 132 of recoveries.
    void SeedCidList()
    {
        TMemData& list = m_Dm->mdCidList;
        list.Close();
        list.Open();
        for (const auto& [code, type] : {std::pair<const char*, const char*>{"130", "1"}, {"131", "3"}, {"132", "3"}})
        {
            list.Append();
            list.FieldByName("ID").SetValue(QString(type) + code);
            list.FieldByName("CODE").SetValue(code);
            list.FieldByName("CAPTION").SetValue(QString("Code ") + code);
            list.FieldByName("TYPE").SetValue(type);
            list.Post();
        }
    }

    // A row as the module sent it (status 0).
    static void AddRow(TdmEventTable& events, const QList<std::pair<QString, QVariant>>& values)
    {
        TMemData& table = events.Table();
        events.AppendEvent();
        for (const auto& [field, value] : values)
            table.FieldByName(field).SetValue(value);
        table.Post();
    }

    // Opens a dialog as its page does (snapshot, then the data module's operation, then the edit
    // state), runs act inside the modal loop and answers every message box (recorded in shown);
    // a dialog act leaves open is cancelled and stayedOpen says so.
    int Open(TfrmEventDlgBase& dialog, TdmEventTable& events, TEditState state,
             const std::function<void(TfrmEventDlgBase&)>& act)
    {
        dialog.FillValidationArray();
        switch (state)
        {
        case esAppend:
            events.AppendEvent();
            break;
        case esClone:
            EXPECT_TRUE(events.CloneEvent());
            break;
        default:
            EXPECT_TRUE(events.ModifyEvent());
            break;
        }
        dialog.SetEditState(state);
        stayedOpen = false;
        TfrmBaseDlg::QueueModalScript([this, act](TfrmBaseDlg& shownDialog) {
            auto& d = static_cast<TfrmEventDlgBase&>(shownDialog);
            act(d);
            if (d.isVisible())
            {
                stayedOpen = true;
                d.CloseButton()->click();
            }
        });
        // Every dialog opened from inside: a message box is recorded and answered, the editor or
        // the picker runs the next of nested (or is cancelled).
        for (int i = 0; i < 8; ++i)
            TfrmBaseDlg::QueueModalScript([this](TfrmBaseDlg& inner) {
                if (auto* box = qobject_cast<TfrmMessageDlg*>(&inner))
                {
                    shown.push_back({box->MessageType(), box->MessageLabel()->text(), box->windowTitle()});
                    box->done(mrOk);
                }
                else if (!nested.empty())
                {
                    const auto script = std::move(nested.front());
                    nested.pop_front();
                    script(inner);
                }
                else
                    inner.CloseButton()->click();
            });
        const int result = dialog.ShowModal(nullptr);
        TfrmBaseDlg::ClearModalScripts();
        return result;
    }

public:
    static void Type(TfrmEventDlgBase& d, const QString& editor, const QString& text)
    {
        QLineEdit* edit = DlgTest::Child<QLineEdit>(d, editor);
        edit->setFocus();
        edit->selectAll();
        QTest::keyClick(edit, Qt::Key_Delete);
        QTest::keyClicks(edit, text);
        // Left for another editor: validated, then stored.
        d.ValidateEdit(edit);
        d.CommitEditors();
    }
    // Picks a lookup row by key as the user does.
    static void Pick(TfrmEventDlgBase& d, const QString& lookup, const QString& key)
    {
        TLookupCombo* combo = DlgTest::Child<TLookupCombo>(d, lookup);
        ASSERT_NE(combo, nullptr) << lookup.toStdString();
        TMemDataModel* model = combo->Lookup();
        ASSERT_NE(model, nullptr);
        TMemData& table = *model->Table();
        for (int row = 0; row < model->rowCount(); ++row)
            for (int f = 0; f < table.FieldCount(); ++f)
                if (table.ViewText(row, f) == key &&
                    (table.Field(f).FieldName() == "ID" || table.Field(f).FieldName() == "CODE" ||
                     table.Field(f).FieldName() == "NAME"))
                {
                    combo->setCurrentIndex(row);
                    emit combo->activated(row);
                    ASSERT_EQ(combo->KeyValue().toString(), key);
                    return;
                }
        ADD_FAILURE() << "no row " << key.toStdString() << " in " << lookup.toStdString();
    }
    static void Ok(TfrmEventDlgBase& d) { QTest::mouseClick(d.OkButton(), Qt::LeftButton); }

    QStringList ShownTexts() const
    {
        QStringList texts;
        for (const TShownMessage& message : shown)
            texts << message.text;
        return texts;
    }

    static QString Value(TdmEventTable& events, const QString& field)
    {
        return events.Table().FieldByName(field).AsString();
    }

    std::unique_ptr<TdmMain> m_Dm;
    std::unique_ptr<TMessageDialogFixture> m_Messages;
    std::vector<TShownMessage> shown;
    bool stayedOpen = false;
    int inputs = 4;
    std::deque<std::function<void(TfrmBaseDlg&)>> nested;
};

// ---------------------------------------------------------------------------------------------
// OK's checks, one table over the three dialogs

struct TOkCase
{
    const char* name;
    int dialog; // 0 input events, 1 service events, 2 SMS commands
    TEditState state;
    std::function<void(TfrmEventDlgBase&)> edit;
    const char* message; // the constant of the refusal; empty: accepted
};

class EventDlgOkCases : public EventDlgFixture, public testing::WithParamInterface<TOkCase>
{
protected:
    // Two live rows per table: input 1 / "1" "Door", input 2 / "3" "Window"; NW / "1", PWR / "3";
    // commands "ARM" and "ARMX".
    void Seed()
    {
        AddRow(*dmInEvents, {{"INID", 1}, {"NAME", "Door"}, {"CTYPE", "1"}});
        AddRow(*dmInEvents, {{"INID", 2}, {"NAME", "Window"}, {"CTYPE", "3"}});
        AddRow(*dmServiceEvents, {{"ETYPE", "NW"}, {"NAME", "Net"}, {"CTYPE", "1"}});
        AddRow(*dmServiceEvents, {{"ETYPE", "PWR"}, {"NAME", "Power"}, {"CTYPE", "3"}});
        AddRow(*dmUevCfg, {{"NAME", "Arm"}, {"CMD", "ARM"}});
        AddRow(*dmUevCfg, {{"NAME", "ArmX"}, {"CMD", "ARMX"}});
        for (TdmEventTable* events :
             {static_cast<TdmEventTable*>(dmInEvents), static_cast<TdmEventTable*>(dmServiceEvents),
              static_cast<TdmEventTable*>(dmUevCfg)})
            events->Table().First();
    }
};

TEST_P(EventDlgOkCases, OkChecksTheRowInOrder)
{
    const TOkCase& c = GetParam();
    Seed();
    TfrmEventDlgBase* dialogs[] = {frmInEventDlg, frmServiceEventDlg, frmUevCfgDlg};
    TdmEventTable* modules[] = {dmInEvents, dmServiceEvents, dmUevCfg};
    TfrmEventDlgBase& dialog = *dialogs[c.dialog];
    TdmEventTable& events = *modules[c.dialog];
    const int rowsBefore = events.Table().RecordCount();
    const int result = Open(dialog, events, c.state, [&](TfrmEventDlgBase& d) {
        c.edit(d);
        Ok(d);
    });
    if (QString(c.message).isEmpty())
    {
        EXPECT_EQ(result, mrOk);
        EXPECT_TRUE(shown.empty()) << ShownTexts().join('|').toStdString();
        EXPECT_FALSE(events.Table().Editing());
        EXPECT_EQ(Value(events, "STATUS"), c.state == esModify ? "2" : "1");
        EXPECT_EQ(events.Table().RecordCount(), rowsBefore + (c.state == esModify ? 0 : 1));
    }
    else
    {
        EXPECT_EQ(result, mrCancel);
        EXPECT_TRUE(stayedOpen);
        ASSERT_EQ(shown.size(), 1u);
        EXPECT_EQ(shown[0].text, LangText(c.message));
        // The refused edit was cancelled with the dialog: the table is as it was.
        EXPECT_FALSE(events.Table().Editing());
        EXPECT_EQ(events.Table().RecordCount(), rowsBefore);
    }
}

void Nothing(TfrmEventDlgBase&) {}

INSTANTIATE_TEST_SUITE_P(
    Rows, EventDlgOkCases,
    testing::Values(
        TOkCase{"InAppendNamed", 0, esAppend,
                [](TfrmEventDlgBase& d) {
                    EventDlgFixture::Type(d, "dbmeName", "Garage");
                    EventDlgFixture::Pick(d, "dblcInid", "3");
                },
                ""},
        TOkCase{"InAppendWithoutName", 0, esAppend, Nothing, "NameIsRequired"},
        TOkCase{"InAppendTakenName", 0, esAppend,
                [](TfrmEventDlgBase& d) { EventDlgFixture::Type(d, "dbmeName", "Window"); }, "NameIsNotUnique"},
        TOkCase{"InCloneUnrenamed", 0, esClone, Nothing, "NameIsNotUnique"},
        TOkCase{"InCloneSameInputAndType", 0, esClone,
                [](TfrmEventDlgBase& d) { EventDlgFixture::Type(d, "dbmeName", "Door 2"); }, "InEventIsNotUnique"},
        TOkCase{"InModifyUnchanged", 0, esModify, Nothing, ""},
        TOkCase{"InModifyToAnothersPair", 0, esModify,
                [](TfrmEventDlgBase& d) {
                    EventDlgFixture::Pick(d, "dblcInid", "2");
                    EventDlgFixture::Pick(d, "dblcType", "3");
                },
                "InEventIsNotUnique"},
        TOkCase{"InModifyWithoutZone", 0, esModify,
                [](TfrmEventDlgBase& d) { EventDlgFixture::Type(d, "dbmeZone", ""); }, "CidRequired"},
        TOkCase{"ServiceAppendDefaultTypeTaken", 1, esAppend,
                [](TfrmEventDlgBase& d) { EventDlgFixture::Type(d, "dbmeName", "Net 2"); }, "ServiceEventIsNotUnique"},
        TOkCase{"ServiceAppendOtherType", 1, esAppend,
                [](TfrmEventDlgBase& d) {
                    EventDlgFixture::Type(d, "dbmeName", "Test");
                    EventDlgFixture::Pick(d, "dblcEventType", "TST");
                },
                ""},
        TOkCase{"ServiceModifyUnchanged", 1, esModify, Nothing, ""},
        TOkCase{"ServiceCloneUnrenamed", 1, esClone, Nothing, "NameIsNotUnique"},
        TOkCase{"SmsAppendLongerCommand", 2, esAppend,
                [](TfrmEventDlgBase& d) {
                    EventDlgFixture::Type(d, "dbmeName", "ArmXY");
                    EventDlgFixture::Type(d, "dbmeCommand", "ARMXY");
                },
                ""},
        TOkCase{"SmsAppendEqualCommand", 2, esAppend,
                [](TfrmEventDlgBase& d) {
                    EventDlgFixture::Type(d, "dbmeName", "Again");
                    EventDlgFixture::Type(d, "dbmeCommand", "ARMX");
                },
                "UevCfgIsNotUnique"},
        TOkCase{"SmsCommandCaseCounts", 2, esAppend,
                [](TfrmEventDlgBase& d) {
                    EventDlgFixture::Type(d, "dbmeName", "Lower");
                    EventDlgFixture::Type(d, "dbmeCommand", "armx");
                },
                ""},
        TOkCase{"SmsModifyUnchanged", 2, esModify, Nothing, ""}),
    [](const testing::TestParamInfo<TOkCase>& info) { return std::string(info.param.name); });

// ---------------------------------------------------------------------------------------------
// A refused entry belongs to its showing

enum class TCancel
{
    Button, // "Mégse" clicked with the mouse
    Escape,
    Frame, // the window's close button
};

struct TRefusalCase
{
    const char* name;
    int dialog; // 0 input events, 1 service events, 2 SMS commands
    const char* editor;
    const char* field;
    const char* refused;
    TCancel cancel;
};

class EventDlgRefusals : public EventDlgFixture, public testing::WithParamInterface<TRefusalCase>
{
protected:
    using TValues = QList<std::pair<QString, QVariant>>;
    // The contact codes of the first and the second row of each table.
    static TValues Codes(int row)
    {
        return row == 0 ? TValues{{"CCODE", "301"}, {"CZONE", "011"}, {"CPART", "01"}}
                        : TValues{{"CCODE", "302"}, {"CZONE", "022"}, {"CPART", "02"}};
    }
    static QString Code(int row, const QString& field)
    {
        for (const auto& [name, value] : Codes(row))
            if (name == field)
                return value.toString();
        return {};
    }
    void Seed()
    {
        AddRow(*dmInEvents, TValues{{"INID", 1}, {"NAME", "Door"}} + Codes(0));
        AddRow(*dmInEvents, TValues{{"INID", 2}, {"NAME", "Window"}} + Codes(1));
        AddRow(*dmServiceEvents, TValues{{"ETYPE", "PWR"}, {"NAME", "Supply"}} + Codes(0));
        AddRow(*dmServiceEvents, TValues{{"ETYPE", "MTC"}, {"NAME", "Call"}} + Codes(1));
        AddRow(*dmUevCfg, TValues{{"NAME", "Arm"}, {"CMD", "ARM"}} + Codes(0));
        AddRow(*dmUevCfg, TValues{{"NAME", "Disarm"}, {"CMD", "DIS"}} + Codes(1));
    }

    static void Cancel(TfrmEventDlgBase& d, TCancel how)
    {
        switch (how)
        {
        case TCancel::Button:
            QTest::mouseClick(d.CloseButton(), Qt::LeftButton);
            break;
        case TCancel::Escape:
            QTest::keyClick(d.focusWidget(), Qt::Key_Escape);
            break;
        case TCancel::Frame:
            d.close();
            break;
        }
    }
};

// The entry is refused when its editor is left; the user goes back into it and cancels: nothing is
// checked on the way out, and the next showing, of another row or of a new one, shows that row's
// value, with OK taking it.
TEST_P(EventDlgRefusals, CancellingLetsTheRefusedEntryGo)
{
    const TRefusalCase& c = GetParam();
    Seed();
    TfrmEventDlgBase* dialogs[] = {frmInEventDlg, frmServiceEventDlg, frmUevCfgDlg};
    TdmEventTable* modules[] = {dmInEvents, dmServiceEvents, dmUevCfg};
    TfrmEventDlgBase& dialog = *dialogs[c.dialog];
    TdmEventTable& events = *modules[c.dialog];
    const QString refusal = LangText("InvalidIdentifier");
    events.Table().First();
    const int cancelled = Open(dialog, events, esModify, [&](TfrmEventDlgBase& d) {
        QLineEdit* edit = DlgTest::Child<QLineEdit>(d, c.editor);
        DlgTest::Activate(d);
        edit->setFocus();
        edit->selectAll();
        QTest::keyClicks(edit, c.refused);
        QTest::keyClick(edit, Qt::Key_Tab);
        ASSERT_EQ(ShownTexts(), QStringList({refusal}));
        ASSERT_TRUE(d.EditRejected(edit));
        DlgTest::Activate(d);
        edit->setFocus();
        ASSERT_TRUE(edit->hasFocus());
        Cancel(d, c.cancel);
    });
    EXPECT_EQ(cancelled, mrCancel);
    EXPECT_FALSE(stayedOpen);
    EXPECT_EQ(ShownTexts(), QStringList({refusal})) << "cancelling checks nothing";
    events.Table().First();
    EXPECT_EQ(Value(events, c.field), Code(0, c.field)) << "the refused entry was never stored";

    events.Table().Next();
    const QString next = Code(1, c.field);
    const int accepted = Open(dialog, events, esModify, [&](TfrmEventDlgBase& d) {
        QLineEdit* edit = DlgTest::Child<QLineEdit>(d, c.editor);
        EXPECT_EQ(edit->text(), next);
        EXPECT_FALSE(d.EditRejected(edit));
        Ok(d);
    });
    EXPECT_EQ(accepted, mrOk);
    EXPECT_EQ(ShownTexts(), QStringList({refusal}));
    EXPECT_EQ(Value(events, c.field), next);

    Open(dialog, events, esAppend, [&](TfrmEventDlgBase& d) {
        QLineEdit* edit = DlgTest::Child<QLineEdit>(d, c.editor);
        EXPECT_EQ(edit->text(), Value(events, c.field));
        EXPECT_NE(edit->text(), QString(c.refused));
        EXPECT_FALSE(d.EditRejected(edit));
        Cancel(d, c.cancel);
    });
    EXPECT_EQ(ShownTexts(), QStringList({refusal}));
}

// A code picked replaces the code refused before: the editor shows it and OK takes it.
TEST_F(EventDlgRefusals, APickedCodeReplacesTheRefusedOne)
{
    SeedCidList();
    Seed();
    dmInEvents->Table().First();
    QString picked;
    const int result = Open(*frmInEventDlg, *dmInEvents, esModify, [&](TfrmEventDlgBase& d) {
        QLineEdit* code = DlgTest::Child<QLineEdit>(d, "dbmeCode");
        DlgTest::Activate(d);
        code->setFocus();
        code->selectAll();
        QTest::keyClicks(code, "12");
        QTest::keyClick(code, Qt::Key_Tab);
        ASSERT_TRUE(d.EditRejected(code));
        nested.push_back([&](TfrmBaseDlg& picker) {
            auto& p = static_cast<TfrmCidListDlg&>(picker);
            picked = p.ShownCodes().value(0);
            p.Grid()->setCurrentIndex(p.Grid()->model()->index(0, 0));
            QTest::mouseClick(p.OkButton(), Qt::LeftButton);
        });
        QTest::mouseClick(d.CidListButton(), Qt::LeftButton);
        ASSERT_FALSE(picked.isEmpty());
        EXPECT_EQ(code->text(), picked);
        EXPECT_FALSE(d.EditRejected(code));
        Ok(d);
    });
    EXPECT_EQ(result, mrOk);
    EXPECT_EQ(ShownTexts(), QStringList({LangText("InvalidIdentifier")}));
    EXPECT_EQ(Value(*dmInEvents, "CCODE"), picked);
}

INSTANTIATE_TEST_SUITE_P(
    Editors, EventDlgRefusals,
    testing::Values(TRefusalCase{"ServiceZoneMegse", 1, "dbmeZone", "CZONE", "5", TCancel::Button},
                    TRefusalCase{"ServiceCodeEscape", 1, "dbmeCode", "CCODE", "12", TCancel::Escape},
                    TRefusalCase{"InZoneFrame", 0, "dbmeZone", "CZONE", "5", TCancel::Frame},
                    TRefusalCase{"InPartitionMegse", 0, "dbmePartition", "CPART", "1", TCancel::Button},
                    TRefusalCase{"SmsCodeMegse", 2, "dbmeCode", "CCODE", "9", TCancel::Button},
                    TRefusalCase{"SmsZoneEscape", 2, "dbmeZone", "CZONE", "77", TCancel::Escape}),
    [](const testing::TestParamInfo<TRefusalCase>& info) { return std::string(info.param.name); });

// ---------------------------------------------------------------------------------------------
// Inputs and the arm mode

TEST(InEventDlgInputs, TheArmModeTakesTheLastInputs)
{
    struct TCase
    {
        int armMode;
        int inputs;
        QList<int> refused;
    };
    const TCase cases[] = {{3, 4, {3, 4}}, {1, 4, {4}}, {2, 6, {6}}, {3, 6, {5, 6}}, {0, 4, {}}, {4, 4, {}}};
    for (const TCase& c : cases)
        for (int input = 1; input <= c.inputs; ++input)
            EXPECT_EQ(TfrmInEventDlg::InputAvailable(input, c.armMode, c.inputs), !c.refused.contains(input))
                << "mode " << c.armMode << " input " << input << " of " << c.inputs;
}

// Picking an input the arm mode uses names it at once and keeps it; OK refuses it.
TEST_F(EventDlgFixture, AnInputOfTheArmModeIsRefused)
{
    SetProperty("ARM:CFG.MODE", 3);
    Open(*frmInEventDlg, *dmInEvents, esAppend, [](TfrmEventDlgBase& d) {
        Type(d, "dbmeName", "Arm input");
        Pick(d, "dblcInid", "3");
        Ok(d);
    });
    EXPECT_TRUE(stayedOpen);
    EXPECT_EQ(ShownTexts(), QStringList({LangText("NotAvailableInput"), LangText("NotAvailableInput")}));
    EXPECT_EQ(shown[0].type, mtError);
    EXPECT_EQ(dmInEvents->mdInEvents.RecordCount(), 0);
}

// A 6-input module: an event for input 6 / "1" is refused while another live row has it.
TEST_F(EventDlgFixture, SixInputsOneEventPerInputAndQualifier)
{
    SetInputs(6);
    AddRow(*dmInEvents, {{"INID", 6}, {"NAME", "Six"}, {"CTYPE", "1"}});
    Open(*frmInEventDlg, *dmInEvents, esAppend, [](TfrmEventDlgBase& d) {
        Type(d, "dbmeName", "Six again");
        Pick(d, "dblcInid", "6");
        Ok(d);
    });
    EXPECT_EQ(ShownTexts(), QStringList({LangText("InEventIsNotUnique")}));
    // A module with one relay shows it as its only output.
    EXPECT_FALSE(DlgTest::Child<QGroupBox>(*frmInEventDlg, "lgRP1")->isVisibleTo(frmInEventDlg));
    EXPECT_EQ(frmInEventDlg->findChild<QLabel*>("lblRP2Display")->text(), LangText("OutputMode"));
}

// ---------------------------------------------------------------------------------------------
// Recipients, relays, the picker, cancel

// Checking the second and fourth phone numbers sets S2 and S4 and clears the other eight; the
// lists name a slot by its name, its number, or the slot caption.
TEST_F(EventDlgFixture, CheckedPhoneNumbersSetTheirColumns)
{
    SetProperty("SMSC2:CFG.PHNR", "+36301234567");
    SetProperty("SMSC2:CFG.NAME", "Anna");
    SetProperty("SMSC4:CFG.PHNR", "+36701112222");
    AddRow(*dmInEvents, {{"INID", 1}, {"NAME", "Door"}, {"S1", 1}, {"S7", 1}, {"T3", 1}});
    QStringList items;
    QString display;
    Open(*frmInEventDlg, *dmInEvents, esModify, [&](TfrmEventDlgBase& d) {
        TCheckListCombo* sms = DlgTest::Child<TCheckListCombo>(d, "ccbbSMS");
        for (int i = 0; i < 4; ++i)
            items << sms->ItemText(i);
        EXPECT_EQ(sms->Value(), ";0,6");
        EXPECT_EQ(DlgTest::Child<TCheckListCombo>(d, "ccbbVoiceCall")->Value(), ";2");
        EXPECT_EQ(DlgTest::Child<TCheckListCombo>(d, "ccbbEmail")->DisplayText(), LangText("Nobody"));
        sms->SetChecked(0, false);
        sms->SetChecked(6, false);
        sms->SetChecked(1, true);
        sms->SetChecked(3, true);
        display = sms->DisplayText();
        Ok(d);
    });
    EXPECT_EQ(items, QStringList({"1.", "Anna", "3.", "+36701112222"}));
    EXPECT_EQ(display, "Anna, +36701112222");
    QString flags;
    for (int n = 1; n <= 10; ++n)
        flags += Value(*dmInEvents, "S" + QString::number(n));
    EXPECT_EQ(flags, "0101000000");
    EXPECT_EQ(Value(*dmInEvents, "T3"), "1");
    EXPECT_EQ(Value(*dmInEvents, "STATUS"), "2");
}

// The parameter button works only for "mono" and "pulse"; it opens the relay program editor and
// stores what it returns.
TEST_F(EventDlgFixture, RelayButtonsOpenTheEditor)
{
    AddRow(*dmUevCfg, {{"NAME", "Arm"}, {"CMD", "ARM"}, {"RP1.DISPLAY", "on"}, {"RP2", "mono, 1500"}});
    bool firstEnabled = true;
    Open(*frmUevCfgDlg, *dmUevCfg, esModify, [&](TfrmEventDlgBase& d) {
        firstEnabled = d.RelayButton(1)->isEnabled();
        EXPECT_TRUE(d.RelayButton(2)->isEnabled());
        // The editor: 3 seconds.
        nested.push_back([](TfrmBaseDlg& editor) {
            auto& rp = static_cast<TfrmRpEditorDlg&>(editor);
            rp.MonoValue()->setText("3");
            rp.MonoUnit()->SetKeyValue(2);
            QTest::mouseClick(rp.OkButton(), Qt::LeftButton);
        });
        QTest::mouseClick(d.RelayButton(2), Qt::LeftButton);
        EXPECT_EQ(DlgTest::Child<QLineEdit>(d, "dbbeRp2")->text(), "mono, 3000");
        Pick(d, "dblcRP1Display", "pulse");
        EXPECT_TRUE(d.RelayButton(1)->isEnabled());
        Ok(d);
    });
    EXPECT_FALSE(firstEnabled);
    EXPECT_EQ(Value(*dmUevCfg, "RP2"), "mono, 3000");
    EXPECT_EQ(Value(*dmUevCfg, "RP2.DISPLAY"), "mono");
    EXPECT_EQ(Value(*dmUevCfg, "RP1"), "pulse, 10 100 1 5");
}

// The picker is narrowed by the qualifier; a choice goes into CCODE, a cancel leaves it.
TEST_F(EventDlgFixture, ThePickerSetsTheCode)
{
    SeedCidList();
    AddRow(*dmInEvents, {{"INID", 1}, {"NAME", "Door"}, {"CTYPE", "3"}});
    QStringList offered;
    Open(*frmInEventDlg, *dmInEvents, esModify, [&](TfrmEventDlgBase& d) {
        nested.push_back([](TfrmBaseDlg& picker) { picker.CloseButton()->click(); });
        QTest::mouseClick(d.CidListButton(), Qt::LeftButton);
        EXPECT_EQ(DlgTest::Child<QLineEdit>(d, "dbmeCode")->text(), "130");
        EXPECT_EQ(d.focusWidget(), DlgTest::Child<QLineEdit>(d, "dbmeCode"));
        nested.push_back([&](TfrmBaseDlg& picker) {
            auto& p = static_cast<TfrmCidListDlg&>(picker);
            offered = p.ShownCodes();
            p.Grid()->setCurrentIndex(p.Grid()->model()->index(1, 0));
            QTest::mouseClick(p.OkButton(), Qt::LeftButton);
        });
        QTest::mouseClick(d.CidListButton(), Qt::LeftButton);
        EXPECT_EQ(DlgTest::Child<QLineEdit>(d, "dbmeCode")->text(), "132");
        EXPECT_EQ(d.focusWidget(), DlgTest::Child<QLineEdit>(d, "dbmePartition"));
        Ok(d);
    });
    EXPECT_EQ(offered, QStringList({"131", "132"}));
    EXPECT_EQ(Value(*dmInEvents, "CCODE"), "132");
}

// Closing an append dialog removes its row; closing a modify dialog gives the row its values back.
TEST_F(EventDlgFixture, CancelDropsTheEdit)
{
    AddRow(*dmUevCfg, {{"NAME", "Arm"}, {"CMD", "ARM"}});
    EXPECT_EQ(Open(*frmUevCfgDlg, *dmUevCfg, esAppend,
                   [](TfrmEventDlgBase& d) {
                       Type(d, "dbmeName", "New");
                       QTest::mouseClick(d.CloseButton(), Qt::LeftButton);
                   }),
              mrCancel);
    EXPECT_EQ(dmUevCfg->mdUevCfg.RecordCount(), 1);
    EXPECT_EQ(Open(*frmUevCfgDlg, *dmUevCfg, esModify,
                   [](TfrmEventDlgBase& d) {
                       Type(d, "dbmeName", "Changed");
                       DlgTest::Child<TCheckListCombo>(d, "ccbbPush")->SetChecked(2, true);
                       QTest::keyClick(&d, Qt::Key_Escape);
                   }),
              mrCancel);
    EXPECT_EQ(Value(*dmUevCfg, "NAME"), "Arm");
    EXPECT_EQ(Value(*dmUevCfg, "P3"), "0");
    EXPECT_EQ(Value(*dmUevCfg, "STATUS"), "0");
    EXPECT_FALSE(dmUevCfg->mdUevCfg.Editing());
}

// ---------------------------------------------------------------------------------------------
// The service-event dialog

// Leaving "MTC" for "NW" empties the incoming-call list and hides its group; the data module
// empties EVQ and ECM. The name cannot be changed on modify.
TEST_F(EventDlgFixture, LeavingIncomingCallEmptiesItsList)
{
    AddRow(*dmServiceEvents, {{"ETYPE", "MTC"}, {"NAME", "Call"}, {"EVQ", "0,2,"}, {"ECM", "ad"}});
    Open(*frmServiceEventDlg, *dmServiceEvents, esModify, [](TfrmEventDlgBase& d) {
        EXPECT_FALSE(DlgTest::Child<QLineEdit>(d, "dbmeName")->isEnabled());
        EXPECT_EQ(d.focusWidget(), DlgTest::Child<QLineEdit>(d, "dbmeZone"));
        EXPECT_TRUE(DlgTest::Child<QGroupBox>(d, "lgIncomingCal")->isVisible());
        TCheckListCombo* calls = DlgTest::Child<TCheckListCombo>(d, "ccbbIncomingCall");
        EXPECT_EQ(calls->CheckedIndices(), QList<int>({0, 2}));
        calls->SetChecked(1, true);
        EXPECT_EQ(dmServiceEvents->mdServiceEvents.FieldByName("EVQ").AsString(), "0,1,2,");
        Pick(d, "dblcEventType", "NW");
        EXPECT_FALSE(DlgTest::Child<QGroupBox>(d, "lgIncomingCal")->isVisible());
        EXPECT_TRUE(calls->CheckedIndices().isEmpty());
        EXPECT_TRUE(DlgTest::Child<TLookupCombo>(d, "dblcType")->isEnabled());
        Pick(d, "dblcEventType", "TST");
        EXPECT_FALSE(DlgTest::Child<TLookupCombo>(d, "dblcType")->isEnabled());
        EXPECT_TRUE(DlgTest::Child<QGroupBox>(d, "lgTestReport")->isVisible());
        Ok(d);
    });
    EXPECT_EQ(Value(*dmServiceEvents, "ETYPE"), "TST");
    EXPECT_EQ(Value(*dmServiceEvents, "EVQ"), "");
    EXPECT_EQ(Value(*dmServiceEvents, "ECM"), "");
    EXPECT_EQ(Value(*dmServiceEvents, "CCODE"), "602");
}

// The three dialogs in either language, the service-event dialog with the supply thresholds of a
// "PWR" row: no control is drawn over another or cuts its text (the two notes of the PRO group
// among them), and the fields of every group start at one x.
TEST_F(EventDlgFixture, NoControlCoversAnotherAndTheFieldsShareOneColumn)
{
    AddRow(*dmServiceEvents, {{"ETYPE", "PWR"}, {"NAME", "Power"}, {"CTYPE", "3"}});
    AddRow(*dmInEvents, {{"INID", 1}, {"NAME", "Door"}});
    AddRow(*dmUevCfg, {{"NAME", "Arm"}, {"CMD", "ARM"}});
    TLanguageManager& languages = TLanguageManager::Instance();
    ASSERT_TRUE(DlgTest::LoadShippedEnglish());
    const DlgTest::TBuiltInLanguageAfter builtIn;
    const std::pair<TfrmEventDlgBase*, TdmEventTable*> dialogs[] = {
        {frmServiceEventDlg, dmServiceEvents}, {frmInEventDlg, dmInEvents}, {frmUevCfgDlg, dmUevCfg}};
    for (const int language : {TLanguageManager::BuiltInLanguageId, 1033})
    {
        ASSERT_TRUE(languages.SetActiveLanguage(language));
        for (const auto& [dialog, events] : dialogs)
        {
            SCOPED_TRACE(dialog->objectName().toStdString() + " in " + std::to_string(language));
            events->Table().First();
            Open(*dialog, *events, esModify, [](TfrmEventDlgBase& d) {
                if (d.objectName() == "frmServiceEventDlg")
                {
                    EXPECT_TRUE(DlgTest::Child<QGroupBox>(d, "lgBatteryLow")->isVisible());
                }
                EXPECT_EQ(DlgTest::OverlappingWidgets(d), QStringList());
                EXPECT_EQ(DlgTest::CutLabels(d), QStringList());
                const QMap<int, QStringList> columns = DlgTest::FieldColumns(d);
                EXPECT_EQ(columns.size(), 1) << DlgTest::ColumnsText(columns);
                d.CloseButton()->click();
            });
        }
    }
}

namespace
{
// The control the focus is on: a spin box rather than its own line editor.
QWidget* FocusedControl()
{
    QWidget* focused = QApplication::focusWidget();
    while (focused && focused->parentWidget() && focused->parentWidget()->focusProxy() == focused)
        focused = focused->parentWidget();
    return focused;
}

// What Tab reaches in dialog from its focused control on, until it comes back there.
QList<QWidget*> TabCycle(QWidget& dialog)
{
    QList<QWidget*> reached{FocusedControl()};
    for (int press = 0; press < 100; ++press)
    {
        QTest::keyClick(QApplication::focusWidget(), Qt::Key_Tab);
        QWidget* next = FocusedControl();
        if (!next || next == reached.first() || next->window() != &dialog)
            break;
        reached << next;
    }
    return reached;
}

// widgets as a user reads them in dialog: row by row from the top (widgets whose heights overlap
// share a row), left to right within a row.
QList<QWidget*> ReadingOrder(QList<QWidget*> widgets, QWidget& dialog)
{
    const auto box = [&dialog](const QWidget* w) { return QRect(w->mapTo(&dialog, QPoint(0, 0)), w->size()); };
    std::stable_sort(widgets.begin(), widgets.end(),
                     [&box](const QWidget* a, const QWidget* b) { return box(a).center().y() < box(b).center().y(); });
    QList<QWidget*> ordered;
    QList<QWidget*> row;
    int rowBottom = -1;
    const auto endRow = [&] {
        std::stable_sort(row.begin(), row.end(),
                         [&box](const QWidget* a, const QWidget* b) { return box(a).left() < box(b).left(); });
        ordered << row;
        row.clear();
    };
    for (QWidget* widget : widgets)
    {
        if (!row.isEmpty() && box(widget).top() >= rowBottom)
            endRow();
        row << widget;
        rowBottom = std::max(row.size() == 1 ? -1 : rowBottom, box(widget).bottom());
    }
    endRow();
    return ordered;
}

QStringList Names(const QList<QWidget*>& widgets)
{
    QStringList names;
    for (const QWidget* widget : widgets)
        names << widget->objectName();
    return names;
}
} // namespace

// In each event dialog Tab goes through the fields as they stand, row by row from the top: the code
// picker ("...") right after its code, "Rendben" before "Mégse" at the end.
TEST_F(EventDlgFixture, TabFollowsTheFieldsAsTheyStand)
{
    AddRow(*dmServiceEvents, {{"ETYPE", "PWR"}, {"NAME", "Power"}, {"CTYPE", "3"}});
    AddRow(*dmInEvents, {{"INID", 1}, {"NAME", "Door"}});
    AddRow(*dmUevCfg, {{"NAME", "Arm"}, {"CMD", "ARM"}});
    const std::pair<TfrmEventDlgBase*, TdmEventTable*> dialogs[] = {
        {frmInEventDlg, dmInEvents}, {frmServiceEventDlg, dmServiceEvents}, {frmUevCfgDlg, dmUevCfg}};
    for (const auto& [dialog, events] : dialogs)
    {
        SCOPED_TRACE(dialog->objectName().toStdString());
        events->Table().First();
        Open(*dialog, *events, esModify, [](TfrmEventDlgBase& d) {
            DlgTest::Activate(d);
            DlgTest::Child<QLineEdit>(d, "dbmeName")->setFocus();
            QList<QWidget*> reached = TabCycle(d);
            ASSERT_GT(reached.size(), 10);
            const QList<QWidget*> reading = ReadingOrder(reached, d);
            // The cycle from the first field on.
            std::rotate(reached.begin(), reached.begin() + reached.indexOf(reading.first()), reached.end());
            EXPECT_EQ(Names(reached), Names(reading));
            const QStringList names = Names(reached);
            EXPECT_EQ(names.indexOf("btnCidList"), names.indexOf("dbmeCode") + 1);
            EXPECT_EQ(names.mid(names.size() - 2), (QStringList{"btnOk", "btnClose"}));
            d.CloseButton()->click();
        });
    }
}

// A code, zone or partition of the wrong length keeps the focus after the box that refuses it, also
// when the focus left it for the next field with Tab.
TEST_F(EventDlgFixture, ARefusedEntryKeepsTheFocusAfterItsBox)
{
    AddRow(*dmInEvents, {{"INID", 1}, {"NAME", "Door"}});
    for (const char* field : {"dbmeCode", "dbmeZone", "dbmePartition"})
    {
        SCOPED_TRACE(field);
        shown.clear();
        dmInEvents->Table().First();
        Open(*frmInEventDlg, *dmInEvents, esModify, [this, field](TfrmEventDlgBase& d) {
            DlgTest::Activate(d);
            QLineEdit* edit = DlgTest::Child<QLineEdit>(d, field);
            edit->setFocus();
            edit->selectAll();
            QTest::keyClicks(edit, "5");
            QTest::keyClick(edit, Qt::Key_Tab);
            // The dialog's control with the focus (it has it again once the dialog is active).
            EXPECT_TRUE(QTest::qWaitFor([&d, edit] { return d.focusWidget() == edit; }, 5000))
                << "the focus is on " << (d.focusWidget() ? d.focusWidget()->objectName().toStdString() : "none");
            EXPECT_EQ(ShownTexts(), QStringList{"A megadott azonosító nem megfelelő!"});
            d.CloseButton()->click();
        });
    }
}

// The supply thresholds of a "PWR" event: OK stores them with the event, cancel puts them back.
TEST_F(EventDlgFixture, ParametersFollowOkAndCancel)
{
    SetProperty("ERR:CFG.P1L.DISPLAY", 11.5);
    m_Dm->mdModuleProperties.Post();
    AddRow(*dmServiceEvents, {{"ETYPE", "PWR"}, {"NAME", "Power"}, {"CTYPE", "3"}});
    const auto low = [this] { return m_Dm->mdModuleProperties.FieldByName("ERR:CFG.P1L.DISPLAY").AsFloat(); };
    Open(*frmServiceEventDlg, *dmServiceEvents, esModify, [](TfrmEventDlgBase& d) {
        EXPECT_TRUE(DlgTest::Child<QGroupBox>(d, "lgBatteryLow")->isVisible());
        Type(d, "dbceLowBatError", "40");
        EXPECT_EQ(DlgTest::Child<QLineEdit>(d, "dbceLowBatError")->text(), "30");
        QTest::mouseClick(d.CloseButton(), Qt::LeftButton);
    });
    EXPECT_DOUBLE_EQ(low(), 11.5);
    EXPECT_FALSE(m_Dm->mdModuleProperties.Editing());
    Open(*frmServiceEventDlg, *dmServiceEvents, esModify, [](TfrmEventDlgBase& d) {
        Type(d, "dbceLowBatError", "12");
        Ok(d);
    });
    EXPECT_DOUBLE_EQ(low(), 12);
    EXPECT_FALSE(m_Dm->mdModuleProperties.Editing());
    EXPECT_EQ(Value(*dmServiceEvents, "STATUS"), "2");
}
} // namespace

namespace
{
// What the three dialogs show follows the module's variant and edition; a relay whose mode word
// has no parameters has its button off.
TEST_F(EventDlgFixture, ShownGroupsFollowVariantAndEdition)
{
    TMemData& cameras = dmInputs->mdIpCam;
    cameras.Close();
    cameras.Open();
    for (const char* index : {"1", "2"})
    {
        cameras.Append();
        cameras.FieldByName("INDEX").SetValue(index);
        cameras.FieldByName("CAPTION").SetValue(QString("Cam ") + index);
        cameras.Post();
    }
    AddRow(*dmInEvents, {{"INID", 1}, {"NAME", "Door"}, {"RP1.DISPLAY", "on"}, {"RP2.DISPLAY", "off"}});
    AddRow(*dmServiceEvents, {{"ETYPE", "NW"}, {"NAME", "Net"}, {"RP1.DISPLAY", "on"}, {"RP2.DISPLAY", "switch"}});
    AddRow(*dmUevCfg, {{"NAME", "Arm"}, {"CMD", "ARM"}, {"RP1.DISPLAY", "on"}, {"RP2.DISPLAY", "on"}});
    struct TCase
    {
        bool wifi;
        bool pro;
    };
    const TCase cases[] = {{false, false}, {true, false}, {true, true}, {false, true}};
    const std::pair<TfrmEventDlgBase*, TdmEventTable*> dialogs[] = {
        {frmInEventDlg, dmInEvents}, {frmServiceEventDlg, dmServiceEvents}, {frmUevCfgDlg, dmUevCfg}};
    for (const TCase& c : cases)
    {
        m_Dm->SetSetting("IS_WIFI_VERSION", c.wifi);
        m_Dm->SetSetting("IS_PRO_VERSION", c.pro);
        // voice group, SMS list, PRO items (e-mail, push, warning, camera), message
        const QString expected =
            QString("%1%2%3%3%3%3%4 00").arg(int(!c.wifi)).arg(int(!c.wifi)).arg(int(c.pro)).arg(int(!c.wifi || c.pro));
        for (const auto& [dialog, events] : dialogs)
        {
            events->Table().First();
            QString shownItems;
            Open(*dialog, *events, esModify, [&](TfrmEventDlgBase& d) {
                for (const char* name :
                     {"lgVoiceGroup", "liSMS", "liEmail", "liPush", "lblAppidWarning", "liCam", "liMessage"})
                    shownItems += QString::number(int(d.findChild<QWidget*>(name)->isVisibleTo(&d)));
                shownItems += " " + QString::number(int(d.RelayButton(1)->isEnabled())) +
                              QString::number(int(d.RelayButton(2)->isEnabled()));
                d.CloseButton()->click();
            });
            EXPECT_EQ(shownItems, expected)
                << dialog->objectName().toStdString() << " wifi " << c.wifi << " pro " << c.pro;
        }
    }
}
} // namespace
