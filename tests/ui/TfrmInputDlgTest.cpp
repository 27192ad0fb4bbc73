#include "ui/dialogs/TfrmInputDlg.h"
#include "data/TdmInputs.h"
#include "data/TdmMain.h"
#include "platform/TLanguageManager.h"
#include "ui/DialogTestSupport.h"
#include "ui/UiTestSupport.h"
#include "ui/dialogs/CreateForm.h"

using namespace DlgTest;

namespace
{
// Units in the order the unit lists show them (by rate).
enum TUnitRow
{
    Ms = 0,
    Sec = 1,
    Min = 2,
};

struct TInputCase
{
    const char* title;
    int preset;    // the trigger sensitivity the row holds, in milliseconds, when the dialog opens
    QString isen;  // typed into the trigger sensitivity (empty: left alone)
    int isenUnit;  // the unit row picked after typing (-1: none)
    QString osen;  // typed into the restore sensitivity
    QString entry; // typed into the entry delay
    int informations;
    // Stored: ISEN, ISEN.DISPLAY, ISEN.ME, OSEN, ED.
    QString stored;
};

// The main data module with its inputs module, as start-up makes them, and six inputs.
class TfrmInputDlgTest : public testing::TestWithParam<TInputCase>
{
protected:
    void SetUp() override
    {
        m_Dm = std::make_unique<TdmMain>();
        dmMain = m_Dm.get();
        dmInputs = new TdmInputs(*dmMain);
        m_Dm->DoAfterCreated();
        m_Dm->Localize(); // the unit and polarity lists, as the main window's start fills them
        dmInputs->ConfigureInputs(6);
        CreateForm(frmInputDlg, nullptr, *dmMain, *dmInputs);
    }
    void TearDown() override
    {
        delete std::exchange(frmInputDlg, nullptr);
        delete std::exchange(dmInputs, nullptr);
        dmMain = nullptr;
        m_Dm.reset();
    }

    TMemData& Inputs() { return dmInputs->mdInputs; }
    QString Stored(const char* id)
    {
        EXPECT_TRUE(Inputs().Locate("ID", id));
        QStringList values;
        for (const char* field : {"STATUS", "ISEN", "ISEN.DISPLAY", "ISEN.ME", "OSEN", "ED"})
            values.append(Inputs().FieldByName(field).AsString());
        return values.join('|');
    }
    int Modify(const char* id, const std::function<void(TfrmBaseDlg&)>& script, int preset = 0)
    {
        EXPECT_TRUE(Inputs().Locate("ID", id));
        EXPECT_TRUE(dmInputs->ModifyInput());
        if (preset > 0)
            Inputs().FieldByName("ISEN.DISPLAY").SetAsInteger(preset);
        return ShowDialog(*frmInputDlg, esModify, script);
    }

    TMessageDialogFixture m_Messages;
    std::vector<TShownMessage> m_Shown;
    std::unique_ptr<TdmMain> m_Dm;
};

// Entries and units of the input dialog and what is stored: a sensitivity below 100 ms becomes
// 100 ms and one above 10 minutes becomes 10 minutes, each with the information; a unit change is
// checked in the unit chosen (50 ms switched to seconds is 50 s); a delay above 600 s is lowered to
// 600 without a message. OK stores the row as modified.
TEST_P(TfrmInputDlgTest, EntriesAndUnitsAreStored)
{
    const TInputCase& c = GetParam();
    const int result = Modify(
        "IN2",
        [&](TfrmBaseDlg& d) {
            EXPECT_EQ(Child<QLineEdit>(d, "dbmeName")->text(), "IN2");
            for (int i = 0; i < c.informations; ++i)
                TMessageDialogFixture::QueueRecordAndAnswer(m_Shown, mrOk);
            if (!c.isen.isEmpty())
                Type(d, "dbceIsen", c.isen);
            if (c.isenUnit >= 0)
                PickIndex(d, "dblcIsenME", c.isenUnit);
            if (!c.osen.isEmpty())
                Type(d, "dbceOsen", c.osen);
            if (!c.entry.isEmpty())
                Type(d, "dbceEntryDelay", c.entry);
            ClickOk(d);
        },
        c.preset);
    EXPECT_EQ(result, mrOk);
    ASSERT_EQ(static_cast<int>(m_Shown.size()), c.informations);
    for (const TShownMessage& shown : m_Shown)
    {
        EXPECT_EQ(shown.type, mtInformation);
        EXPECT_EQ(shown.text, LangText("TimePeriodValidationError1"));
    }
    EXPECT_EQ(Stored("IN2"), "2|" + c.stored);
    EXPECT_EQ(Stored("IN1"), "0|5|5|1|5|0");
    EXPECT_FALSE(Inputs().Editing());
}

INSTANTIATE_TEST_SUITE_P(
    Inputs, TfrmInputDlgTest,
    testing::Values(TInputCase{"Below100MsBecomes100Ms", 0, "50", -1, "", "", 1, "100|100|1|5|0"},
                    TInputCase{"InRangeMs", 0, "1500", -1, "", "", 0, "1500|1500|1|5|0"},
                    TInputCase{"UnitChangeUsesTheNewUnit", 50, "", Sec, "", "", 0, "50000|50|2|5|0"},
                    TInputCase{"TenMinutesStays", 10, "", Min, "", "", 0, "600000|10|3|5|0"},
                    TInputCase{"ElevenMinutesBecomesTen", 11, "", Min, "", "", 1, "600000|10|3|5|0"},
                    TInputCase{"SecondsAboveTenMinutes", 601, "", Sec, "", "", 1, "600000|10|3|5|0"},
                    TInputCase{"TypedThenSecondsAboveTenMinutes", 0, "9999", Sec, "", "", 1, "600000|10|3|5|0"},
                    TInputCase{"RestoreZeroBecomes100Ms", 0, "", -1, "0", "", 1, "5|5|1|100|0"},
                    TInputCase{"DelayClampedWithoutMessage", 0, "", -1, "", "700", 0, "5|5|1|5|600"}),
    [](const testing::TestParamInfo<TInputCase>& info) { return std::string(info.param.title); });

// The fields of the general and the delay groups start at one x, in either language, and no
// control is drawn over another.
TEST_F(TfrmInputDlgTest, TheFieldsShareOneColumn)
{
    TLanguageManager& languages = TLanguageManager::Instance();
    ASSERT_TRUE(DlgTest::LoadShippedEnglish());
    const DlgTest::TBuiltInLanguageAfter builtIn;
    for (const int language : {TLanguageManager::BuiltInLanguageId, 1033})
    {
        ASSERT_TRUE(languages.SetActiveLanguage(language));
        Modify("IN1", [](TfrmBaseDlg& d) {
            const QMap<int, QStringList> columns = FieldColumns(d);
            EXPECT_EQ(columns.size(), 1) << ColumnsText(columns);
            EXPECT_EQ(OverlappingWidgets(d), QStringList());
            ClickClose(d);
        });
    }
}

// Closing by "Mégse" or Escape cancels the row: what was typed is not kept.
TEST_F(TfrmInputDlgTest, CloseCancelsTheRow)
{
    for (const bool escape : {false, true})
    {
        const int result = Modify("IN3", [&](TfrmBaseDlg& d) {
            Type(d, "dbceIsen", "2500");
            Type(d, "dbceEntryDelay", "30");
            if (escape)
                QTest::keyClick(&d, Qt::Key_Escape);
            else
                ClickClose(d);
        });
        EXPECT_EQ(result, mrCancel);
        EXPECT_EQ(Stored("IN3"), "0|5|5|1|5|0");
        EXPECT_FALSE(Inputs().Editing());
    }
}

// Enter in a field confirms the dialog as "Rendben" does: the entry is checked and the row stored.
TEST_F(TfrmInputDlgTest, EnterConfirmsTheRow)
{
    bool closedByEnter = false;
    const int result = Modify("IN3", [&](TfrmBaseDlg& d) {
        Type(d, "dbceIsen", "2500");
        Type(d, "dbceEntryDelay", "700");
        QTest::keyClick(Child<QLineEdit>(d, "dbceEntryDelay"), Qt::Key_Return);
        closedByEnter = !d.isVisible();
        if (!closedByEnter)
            ClickClose(d);
    });
    EXPECT_TRUE(closedByEnter);
    EXPECT_EQ(result, mrOk);
    EXPECT_EQ(Stored("IN3"), "2|2500|2500|1|5|600");
}
} // namespace
