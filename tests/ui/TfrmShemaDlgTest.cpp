#include "ui/dialogs/TfrmShemaDlg.h"
#include "data/TdmMain.h"
#include "data/TdmShemas.h"
#include "platform/TLanguageManager.h"
#include "ui/DialogTestSupport.h"
#include "ui/UiTestSupport.h"
#include "ui/dialogs/CreateForm.h"
#include "ui/widgets/TFieldBinding.h"

using namespace DlgTest;

namespace
{
// The main data module with its templates module, as start-up makes them.
class TfrmShemaDlgTest : public testing::Test
{
protected:
    void SetUp() override
    {
        m_Dm = std::make_unique<TdmMain>();
        dmMain = m_Dm.get();
        dmShemas = new TdmShemas(*dmMain);
        m_Dm->DoAfterCreated();
        CreateForm(frmShemaDlg, nullptr, *dmMain, *dmShemas);
    }
    void TearDown() override
    {
        delete std::exchange(frmShemaDlg, nullptr);
        delete std::exchange(dmShemas, nullptr);
        dmMain = nullptr;
        m_Dm.reset();
    }

    TMemData& Shemas() { return dmShemas->mdShemas; }

    // Opens the dialog as the templates page does after the given operation; script acts inside.
    int Open(TEditState state, const std::function<void(TfrmBaseDlg&)>& script)
    {
        if (state == esAppend)
            dmShemas->AppendShema();
        else if (state == esClone)
            EXPECT_TRUE(dmShemas->CloneShema());
        else
            EXPECT_TRUE(dmShemas->ModifyShema());
        return ShowDialog(*frmShemaDlg, state, script);
    }

    // Every shown row: "STATUS|NAME|PR1|..|PR6".
    QStringList Rows()
    {
        QStringList rows;
        TMemData& t = Shemas();
        for (int row = 0; row < t.RecordCount(); ++row)
        {
            QStringList values;
            for (const char* field : {"STATUS", "NAME", "PR1", "PR2", "PR3", "PR4", "PR5", "PR6"})
                values.append(t.ViewText(row, t.FieldByName(field).Index()));
            rows.append(values.join('|'));
        }
        return rows;
    }

    TMessageDialogFixture m_Messages;
    std::vector<TShownMessage> m_Shown;
    std::unique_ptr<TdmMain> m_Dm;
};

// The channel list of a row is set to caption; "-" picks no channel.
void Channel(QWidget& d, int row, const QString& caption)
{
    const QByteArray name = "dblcChannel" + QByteArray::number(row);
    Pick(d, name.constData(), caption == "-" ? "(Nincs)" : caption);
}

const QString DefaultRow = "0|DEFAULT|m1,1|m2,0|m3,0|m4,0|c1,0|c2,0";

struct TShemaCase
{
    const char* title;
    bool wifi;
    TEditState state;
    // Acts in the open dialog; each text of warnings is a box it expects.
    std::function<void(QWidget& d)> script;
    QStringList warnings; // the constants shown, in order
    int result;
    QStringList rows;
};

class TfrmShemaDlgCases : public TfrmShemaDlgTest, public testing::WithParamInterface<TShemaCase>
{
};

// The template dialog over the templates table: each case opens it as the page does, acts in it,
// and checks the boxes shown, the dialog's result and the table's rows with their states.
TEST_P(TfrmShemaDlgCases, EditsTheTemplateRow)
{
    const TShemaCase& c = GetParam();
    dmMain->SetSetting("IS_WIFI_VERSION", c.wifi);
    dmShemas->InitChannels();
    ASSERT_EQ(Rows(), QStringList{DefaultRow});
    const int result = Open(c.state, [&](TfrmBaseDlg& d) {
        for (int i = 0; i < c.warnings.size(); ++i)
            TMessageDialogFixture::QueueRecordAndAnswer(m_Shown, mrOk);
        c.script(d);
    });
    EXPECT_EQ(result, c.result);
    QStringList shown;
    for (const TShownMessage& message : m_Shown)
        shown.append(message.text);
    QStringList expected;
    for (const QString& constant : c.warnings)
        expected.append(LangText(constant));
    EXPECT_EQ(shown, expected);
    EXPECT_EQ(Rows(), c.rows);
    EXPECT_FALSE(Shemas().Editing());
}

INSTANTIATE_TEST_SUITE_P(
    Shemas, TfrmShemaDlgCases,
    testing::Values(
        // A clone that keeps its source's name is refused; renamed, it is a copy of every channel.
        TShemaCase{"CloneOfDefault",
                   false,
                   esClone,
                   [](QWidget& d) {
                       EXPECT_EQ(Child<QLineEdit>(d, "dbmeName")->text(), "DEFAULT");
                       ClickOk(d);
                       Type(d, "dbmeName", "Copy of it's default");
                       ClickOk(d);
                   },
                   {"NameIsNotUnique"},
                   mrOk,
                   {DefaultRow, "1|Copy of its default|m1,1|m2,0|m3,0|m4,0|c1,0|c2,0"}},
        // Channel 3 naming channel 1's is refused with the focus on channel 3; changed, the new
        // template is stored with a channel picked on an empty priority made required.
        TShemaCase{"Channel3EqualsChannel1",
                   false,
                   esAppend,
                   [](QWidget& d) {
                       Type(d, "dbmeName", "Night");
                       Channel(d, 1, "M2");
                       Channel(d, 3, "M2");
                       ClickOk(d);
                       QCoreApplication::processEvents();
                       EXPECT_EQ(d.focusWidget(), Child(d, "dblcChannel3"));
                       Channel(d, 3, "M3");
                       ClickOk(d);
                   },
                   {"ServerIsNotUnique"},
                   mrOk,
                   {DefaultRow, "1|Night|m2,1||m3,1|||"}},
        // Empty channels never repeat one another, and an empty channel 1 clashes with nothing; the
        // requirement list of an empty channel cannot be chosen. A name is required and unique.
        TShemaCase{"EmptyChannels",
                   false,
                   esAppend,
                   [](QWidget& d) {
                       Channel(d, 2, "M1");
                       EXPECT_FALSE(Child(d, "dblcRequired1")->isEnabled());
                       EXPECT_TRUE(Child(d, "dblcRequired2")->isEnabled());
                       ClickOk(d);
                       Type(d, "dbmeName", "DEFAULT");
                       ClickOk(d);
                       Type(d, "dbmeName", "Sparse");
                       ClickOk(d);
                   },
                   {"NameIsRequired", "NameIsNotUnique"},
                   mrOk,
                   {DefaultRow, "1|Sparse||m1,1||||"}},
        // On a Wi-Fi model rows 5 and 6 are hidden, yet their stored channels count: C1 of row 5 is
        // named by channel 4 too. The name of an existing template cannot be changed; cancelling
        // leaves the row as it was.
        TShemaCase{"WifiRows5And6",
                   true,
                   esModify,
                   [](QWidget& d) {
                       EXPECT_TRUE(Child(d, "lgChannel5")->isHidden());
                       EXPECT_TRUE(Child(d, "lgChannel6")->isHidden());
                       EXPECT_FALSE(Child(d, "dbmeName")->isEnabled());
                       EXPECT_EQ(d.focusWidget(), Child(d, "dblcChannel1"));
                       dmShemas->mdShemas.FieldByName("PR4_CHANNEL").SetAsString("c2");
                       ClickOk(d);
                       Channel(d, 4, "-");
                       EXPECT_FALSE(Child(d, "dblcRequired4")->isEnabled());
                       ClickClose(d);
                   },
                   {"ServerIsNotUnique"},
                   mrCancel,
                   {DefaultRow}}),
    [](const testing::TestParamInfo<TShemaCase>& info) { return std::string(info.param.title); });
} // namespace
