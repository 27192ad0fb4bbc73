#include "UiTestSupport.h"
#include "data/TdmInEvents.h"
#include "data/TdmMain.h"
#include "data/TdmServiceEvents.h"
#include "data/TdmShemas.h"
#include "data/TdmUevCfg.h"
#include "platform/TMemData.h"
#include "platform/TSourceTable.h"
#include "ui/frame/TMainFields.h"
#include "ui/frame/TMainWindowModes.h"
#include "ui/pages/TChannelsPage.h"
#include "ui/pages/TConnectionPage.h"
#include "ui/pages/TEventListPage.h"
#include "ui/pages/TGridPage.h"
#include "ui/pages/TShemasPage.h"
#include "ui/widgets/TFieldBinding.h"

#include <QAbstractProxyModel>
#include <QAction>
#include <QComboBox>
#include <QGroupBox>
#include <QLineEdit>
#include <QSet>
#include <QTableView>

#include <gtest/gtest.h>

#include <memory>

// A page is made and tested without the main window: a small form gives it the validators, the
// modes and the actions, and the page binds to the data modules it reads.
namespace
{
class TPageHost : public QWidget, public TfrmBase, public TMainWindowModes
{
public:
    TPageHost() : TfrmBase(this) { Actions.Create(this); }

    TFormMode FormMode() const override { return fmDisconnected; }
    void SetFormMode(TFormMode) override {}
    TFormMode ConnectionFormMode() const override { return fmDisconnected; }
    bool Disabled() const override { return false; }
    void SetDisabled(bool) override {}
    void DisableActions() override {}
    void EnableActions() override {}
    void SetActionsEnableds() override { ++ActionsRecomputed; }
    QWidget* MainWidget() override { return this; }

    TMainActions Actions;
    TFieldBinder Binder{this};
    int ActionsRecomputed = 0;
    // The window's range and period validators; the entry checks of FieldValidators are the window's.
    TPageContext Context{*this, *this, Binder, Actions, [this](const MainFields::TValidatorDef& def) -> TEditValidator {
                             if (def.Validator == MainFields::TValidatorKind::CurrencyRange)
                                 return [this](TEditValidation& v) { ValidateCurrencyRange(v); };
                             if (def.Validator == MainFields::TValidatorKind::YuxLfq)
                                 return [this](TEditValidation& v) { ValidateYuxLfq(v); };
                             if (def.Validator == MainFields::TValidatorKind::Lfq600)
                                 return [this](TEditValidation& v) { ValidateLfq600(v); };
                             if (def.Validator == MainFields::TValidatorKind::Lfq86400)
                                 return [this](TEditValidation& v) { ValidateLfq86400(v); };
                             return {};
                         }};
};

class TMainPageAlone : public testing::Test
{
protected:
    void SetUp() override
    {
        m_Main = std::make_unique<TdmMain>();
        m_Main->DoAfterCreated();
        dmMain = m_Main.get();
        m_Host.DoAfterCreated();
    }
    void TearDown() override
    {
        m_Pages.clear();
        dmMain = nullptr;
        m_Main.reset();
    }

    template <class TPage, class... TArgs> TPage& Make(TArgs&&... args)
    {
        TPage& made = MakeUnbound<TPage>(std::forward<TArgs>(args)...);
        made.Bind();
        return made;
    }
    template <class TPage, class... TArgs> TPage& MakeUnbound(TArgs&&... args)
    {
        auto page = std::make_unique<TPage>(std::forward<TArgs>(args)..., m_Host.Context, &m_Host);
        TPage& made = *page;
        m_Pages.push_back(std::move(page));
        return made;
    }

    static void SetProperty(const QString& field, const QVariant& value)
    {
        TMemData& table = dmMain->mdModuleProperties;
        table.Edit();
        table.FieldByName(field).SetValue(value);
        table.Post();
    }
    static QString Property(const QString& field) { return dmMain->mdModuleProperties.FieldByName(field).AsString(); }

    std::unique_ptr<TdmMain> m_Main;
    TPageHost m_Host;
    std::vector<std::unique_ptr<QWidget>> m_Pages;
};
} // namespace

// Pages bound in one batch (as the window binds its pages) show the stored values once the batch
// ends, and the editors of a table are shown once, not once for every editor bound to it.
TEST_F(TMainPageAlone, PagesBoundInABatchShowTheStoredValuesOnce)
{
    SetProperty("IPC2:CFG.NAME", "Receiver");
    auto& channels = MakeUnbound<TChannelsPage>();
    auto& connection = MakeUnbound<TConnectionPage>();
    int shown = 0;
    QObject::connect(&m_Host.Binder, &TFieldBinder::Shown, [&shown] { ++shown; });
    {
        TFieldBinder::TBatch outer(m_Host.Binder);
        TFieldBinder::TBatch inner(m_Host.Binder);
        channels.Bind();
        connection.Bind();
    }
    EXPECT_EQ(channels.Ipc[1].dbmeIpcName->text(), "Receiver");
    QSet<TMemData*> tables;
    for (QWidget* editor : m_Host.Binder.BoundEditors())
        tables.insert(m_Host.Binder.BoundTable(editor));
    EXPECT_GT(m_Host.Binder.BoundEditors().size(), 2 * tables.size());
    EXPECT_EQ(shown, tables.size());
    // Bound alone, an editor shows its value at once.
    SetProperty("IPC2:CFG.NAME", "Other");
    auto& alone = Make<TChannelsPage>();
    EXPECT_EQ(alone.Ipc[1].dbmeIpcName->text(), "Other");
}

// The channels page alone: its fields show the module's properties, each IP channel shows the fields
// of its protocol, a changed protocol corrects and stores the life-signal period, and the edition
// and the privileges lock or hide what they should.
TEST_F(TMainPageAlone, ChannelsPageFollowsItsDataModule)
{
    struct TProtocolCase
    {
        const char* Protocol;
        bool InternetProtocol, Key, Details, Force;
    };
    const TProtocolCase cases[] = {
        {"YUX", true, false, true, false},
        {"SIA IP", false, true, true, true},
        {"", false, false, false, false},
    };
    auto& page = Make<TChannelsPage>();
    const TChannelsPage::TIpChannel& c = page.Ipc[1];
    SetProperty("IPC2:CFG.NAME", "Receiver");
    EXPECT_EQ(c.dbmeIpcName->text(), "Receiver");
    EXPECT_EQ(m_Host.Binder.BoundField(c.dblcIpcProto), "IPC2:CFG.PROTO");
    for (const TProtocolCase& t : cases)
    {
        SetProperty("IPC2:CFG.PROTO", t.Protocol);
        page.UpdateChannelFields();
        EXPECT_EQ(c.dblcIpcProto->EditValue(), t.Protocol);
        EXPECT_EQ(!TMainPage::Item(c.dbcbbInternetProtokol)->isHidden(), t.InternetProtocol) << t.Protocol;
        EXPECT_EQ(!TMainPage::Item(c.dbmeIpccrk)->isHidden(), t.Key) << t.Protocol;
        EXPECT_EQ(!TMainPage::Item(c.dbcbSC)->isHidden(), t.Key) << t.Protocol;
        EXPECT_EQ(!c.lgMDetails->isHidden(), t.Details) << t.Protocol;
        EXPECT_EQ(TMainPage::Item(c.dblcIpcForce)->isEnabled(), t.Force) << t.Protocol;
    }

    // A period of 90 s fits SIA IP; switched to YUX it becomes whole minutes, and that is stored.
    SetProperty("IPC2:CFG.PROTO", "SIA IP");
    page.UpdateChannelFields();
    SetProperty("IPC2:CFG.LFQ.DISPLAY", 90);
    const int before = page.ForcedValidations();
    SetProperty("IPC2:CFG.PROTO", "YUX");
    page.UpdateChannelFields();
    EXPECT_EQ(page.ForcedValidations(), before + 1);
    EXPECT_EQ(c.dbceIpcLfq->text(), "120");
    EXPECT_EQ(Property("IPC2:CFG.LFQ.DISPLAY"), "120");
    page.UpdateChannelFields();
    EXPECT_EQ(page.ForcedValidations(), before + 1) << "an unchanged protocol validates nothing again";

    TPageRules rules;
    rules.Wifi = true;
    rules.Pro = false;
    page.ApplyRules(rules);
    EXPECT_TRUE(page.lgRemoteMonitoringGSM->isHidden());
    EXPECT_TRUE(page.lgSMS->isHidden());
    EXPECT_TRUE(page.lgEmail->isHidden());
    rules.Wifi = false;
    rules.Pro = true;
    page.ApplyRules(rules);
    EXPECT_FALSE(page.lgSMS->isHidden());
    EXPECT_FALSE(page.lgEmail->isHidden());
    EXPECT_EQ(page.Sms[0].lblS->width(), page.Sms[9].lblS->width()) << "the SMS rows line up";

    page.ApplyPrivileges(false, false);
    EXPECT_TRUE(c.dbmeIpcName->isReadOnly());
    EXPECT_FALSE(c.dblcIpcProto->isEnabled());
    EXPECT_TRUE(page.Sms[3].dbmeSms->isReadOnly());
    EXPECT_FALSE(page.Sms[4].dbmeSms->isReadOnly()) << "the fifth and later SMS numbers stay open";
    page.ApplyPrivileges(true, false);
    EXPECT_FALSE(c.dbmeIpcName->isReadOnly());
    EXPECT_TRUE(c.dblcIpcProto->isEnabled());
}

// A grid page alone: the notification templates show their data module's table through the grid
// styles, the edition hides the columns of the fifth and sixth channel, the list's rows make the row
// actions' condition, and a double click asks for Modify.
TEST_F(TMainPageAlone, TemplatesPageShowsItsDataModulesList)
{
    auto shemas = std::make_unique<TdmShemas>(*m_Main);
    dmShemas = shemas.get();
    auto& page = Make<TShemasPage>();
    QTableView* grid = page.Grid();
    ASSERT_NE(grid->model(), nullptr);
    EXPECT_NE(qobject_cast<QAbstractProxyModel*>(grid->model()), nullptr) << "the grid styles stand in between";

    TMemData& table = dmShemas->mdShemas;
    table.First();
    while (!table.IsEmpty())
        table.Delete();
    EXPECT_FALSE(page.ListRows());
    table.Append();
    table.FieldByName("NAME").SetValue("Night");
    table.Post();
    EXPECT_TRUE(page.ListRows());
    EXPECT_EQ(grid->model()->rowCount(), 1);

    const int pr5 = ViewColumnOfField(grid->model(), "PR5_CAPTION");
    ASSERT_GE(pr5, 0);
    TPageRules rules;
    rules.Wifi = true;
    page.ApplyRules(rules);
    EXPECT_TRUE(grid->isColumnHidden(pr5));
    rules.Wifi = false;
    page.ApplyRules(rules);
    EXPECT_FALSE(grid->isColumnHidden(pr5));

    int modifies = 0;
    QObject::connect(m_Host.Actions.actModify, &QAction::triggered, [&] { ++modifies; });
    emit grid->doubleClicked(grid->model()->index(0, 0));
    EXPECT_EQ(modifies, 1);

    m_Pages.clear();
    dmShemas = nullptr;
}

// An event list alone: Delete works on the row picked in its grid, asks the list's own question
// naming the row, keeps the row on No and deletes it on Yes, and has the host recompute its actions
// each time; with nothing picked it asks nothing.
TEST_F(TMainPageAlone, EventListPageDeletesThePickedRowAfterItsQuestion)
{
    struct TListCase
    {
        TPageId Page;
        const char* Question;
        std::function<std::unique_ptr<TdmEventTable>()> Make;
    };
    const TListCase cases[] = {
        {TPageId::InEvents, "Biztosan törli a bemeneti eseményt?",
         [this] {
             auto made = std::make_unique<TdmInEvents>(*m_Main, nullptr, nullptr);
             dmInEvents = made.get();
             return made;
         }},
        {TPageId::ServiceEvents, "Biztosan törli a szerviz eseményt?",
         [this] {
             auto made = std::make_unique<TdmServiceEvents>(*m_Main, nullptr);
             dmServiceEvents = made.get();
             return made;
         }},
        {TPageId::UevCfg, "Biztosan törli az SMS parancsot?",
         [this] {
             auto made = std::make_unique<TdmUevCfg>(*m_Main, nullptr);
             dmUevCfg = made.get();
             return made;
         }},
    };
    TMessageDialogFixture boxes(&m_Host);
    for (const TListCase& c : cases)
    {
        SCOPED_TRACE(static_cast<int>(c.Page));
        std::unique_ptr<TdmEventTable> events = c.Make();
        auto& page = Make<TEventListPage>(c.Page);
        TMemData& table = events->Table();
        events->AppendEvent();
        table.FieldByName("NAME").SetValue("Night");
        table.FieldByName("STATUS").SetValue(0);
        table.Post();
        ASSERT_TRUE(page.ListRows());

        std::vector<TShownMessage> shown;
        TMessageDialogFixture::QueueRecordAndAnswer(shown, mrYes);
        page.RunGridAction(TGridAction::Delete);
        EXPECT_TRUE(shown.empty()) << "nothing picked: nothing asked";
        EXPECT_TRUE(page.ListRows());
        TfrmBaseDlg::ClearModalScripts();

        page.Grid()->setCurrentIndex(page.Grid()->model()->index(0, 0));
        for (const int answer : {mrNo, mrYes})
        {
            const int recomputed = m_Host.ActionsRecomputed;
            shown.clear();
            TMessageDialogFixture::QueueRecordAndAnswer(shown, answer);
            EXPECT_TRUE(page.RunGridAction(TGridAction::Delete));
            ASSERT_EQ(shown.size(), 1u);
            EXPECT_EQ(shown[0].text, QString::fromUtf8(c.Question) + "\nNight");
            EXPECT_EQ(page.ListRows(), answer == mrNo);
            EXPECT_GT(m_Host.ActionsRecomputed, recomputed);
        }
        m_Pages.clear();
        dmInEvents = nullptr;
        dmServiceEvents = nullptr;
        dmUevCfg = nullptr;
    }
}

// The connection page alone: before a connect only the chosen mode's identifier or address field
// counts; an identifier is compared in upper case, an address by its four octets, and an empty
// entry is left to the connect's own check of missing values.
TEST_F(TMainPageAlone, ConnectionPageFindsTheModesRejectedField)
{
    using TPage = TConnectionPage;
    struct TEntryCase
    {
        TConnectionMode Mode;
        QLineEdit* TPage::*Editor;
        const char* Entry;
        bool Rejected;
    };
    const TEntryCase cases[] = {
        {cmYUX, &TPage::dbmeYUXIdentifier, "a1f", false},
        {cmYUX, &TPage::dbmeYUXIdentifier, "A1", true},
        {cmYUX, &TPage::dbmeYuxGroupIdentifier, "G00", true},
        {cmVORNMon, &TPage::dbmeVORNMonIdentifier, "00:1a:2b:3c:4d:5e", false},
        {cmVORNMon, &TPage::dbmeVORNMonIdentifier, "00:1A:2B:3C:4D", true},
        {cmVornApi, &TPage::dbmeVornApiIdentifier, "00-1A-2B-3C-4D-5E", true},
        {cmUDP, &TPage::dbmeUdpModuleIp, "192.168.1.255", false},
        {cmUDP, &TPage::dbmeUdpModuleIp, "192.168.1.256", true},
        {cmUDP, &TPage::dbmeUdpModuleIp, "", false},
    };
    const TConnectionMode modes[] = {cmUSB, cmYUX, cmVORNMon, cmVornApi, cmUDP};
    auto& page = Make<TConnectionPage>();
    for (const TEntryCase& t : cases)
    {
        QLineEdit* editor = page.*t.Editor;
        editor->setText(t.Entry);
        for (TConnectionMode mode : modes)
            EXPECT_EQ(page.RejectedField(mode), t.Rejected && mode == t.Mode ? editor : nullptr)
                << t.Entry << " in mode " << mode;
        editor->clear();
    }
}
