// The Contact ID code picker: the filter-row rule, the qualifier's narrowing, typed filters, the
// choice and what a reopened picker starts with.

#include "ui/dialogs/TfrmCidListDlg.h"
#include "Common/TApplicationManager.h"
#include "data/TdmMain.h"
#include "ui/UiTestSupport.h"
#include "ui/dialogs/CreateForm.h"
#include "widgets/TGridFilterRow.h"

#include <QDir>
#include <QHeaderView>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QScopeGuard>
#include <QTableView>
#include <QTest>

#include <gtest/gtest.h>

#include <memory>

namespace
{
// ---------------------------------------------------------------------------------------------
// The filter-row rule

struct TRuleCase
{
    const char* name;
    const char* typed;
    bool plainText;
    TGridFilterCondition::TOperator op;
    const char* pattern;
    QStringList matching;
    QStringList notMatching;
};

class GridFilterRule : public testing::TestWithParam<TRuleCase>
{
};

TEST_P(GridFilterRule, TypedValueGivesItsCondition)
{
    const TRuleCase& c = GetParam();
    const TGridFilterCondition condition = GridFilter::ConditionOf(c.typed, c.plainText);
    EXPECT_EQ(condition.Operator, c.op);
    EXPECT_EQ(condition.Pattern, QString(c.pattern));
    for (const QString& value : c.matching)
        EXPECT_TRUE(condition.Matches(value)) << value.toStdString();
    for (const QString& value : c.notMatching)
        EXPECT_FALSE(condition.Matches(value)) << value.toStdString();
}

INSTANTIATE_TEST_SUITE_P(
    Rule, GridFilterRule,
    testing::Values(
        // A text column looks for values that end with what was typed.
        TRuleCase{"TextEndsWith", "130", true, TGridFilterCondition::foLike, "%130", {"130", "1130"}, {"1301", "13"}},
        TRuleCase{"TextContains",
                  "riaszt%",
                  true,
                  TGridFilterCondition::foLike,
                  "%riaszt%",
                  {"Betörés riasztás", "RIASZTÁS", "riaszt"},
                  {"Tűz", "riasz"}},
        TRuleCase{"Underscore", "1_0", true, TGridFilterCondition::foLike, "%1_0", {"130", "9110"}, {"10", "1300"}},
        // Every other character stands for itself, also those an expression would read.
        TRuleCase{"Parenthesis", "(", true, TGridFilterCondition::foLike, "%(", {"Pánik (", "("}, {"(A)", "A"}},
        TRuleCase{"Specials", ".*[a]$", true, TGridFilterCondition::foLike, "%.*[a]$", {"x.*[A]$"}, {"xa", ".*a"}},
        // A column of another kind compares the whole value, without regard to case.
        TRuleCase{
            "OtherEquality", "Abc", false, TGridFilterCondition::foEqual, "Abc", {"abc", "ABC"}, {"abcd", "xabc"}},
        TRuleCase{"OtherLike", "a%", false, TGridFilterCondition::foLike, "a%", {"abc", "A"}, {"ba"}}),
    [](const testing::TestParamInfo<TRuleCase>& info) { return std::string(info.param.name); });

// ---------------------------------------------------------------------------------------------
// The picker

class CidListDlgFixture : public testing::Test
{
protected:
    void SetUp() override
    {
        m_Dm = std::make_unique<TdmMain>();
        dmMain = m_Dm.get();
        m_Dm->DoAfterCreated();
        // The shipped list, loaded when first needed, gives way to the test's rows.
        m_Dm->NeedCidList();
        TMemData& list = m_Dm->mdCidList;
        list.Close();
        list.Open();
        const char* rows[][3] = {{"130", "Betörés riasztás", "1"},
                                 {"130", "Betörés riasztás visszaállás", "3"},
                                 {"330", "RIASZTÁS rendszer", "1"},
                                 {"100", "Segélykérés (A)", "1"},
                                 {"100", "Segélykérés (A) visszaállás", "3"},
                                 {"110", "Tűz", "1"}};
        for (const auto& row : rows)
        {
            list.Append();
            list.FieldByName("ID").SetValue(QString(row[2]) + row[0]);
            list.FieldByName("CODE").SetValue(row[0]);
            list.FieldByName("CAPTION").SetValue(row[1]);
            list.FieldByName("TYPE").SetValue(row[2]);
            list.Post();
        }
        m_Dm->SetCidListFilter(clfNone);
        m_Messages = std::make_unique<TMessageDialogFixture>();
        CreateForm(frmCidListDlg, nullptr);
    }
    void TearDown() override
    {
        delete frmCidListDlg;
        m_Messages.reset();
        dmMain = nullptr;
        m_Dm.reset();
        TfrmBaseDlg::ClearModalScripts();
    }

    // Opens the picker with the filter and runs act inside its modal loop; a picker act leaves open
    // is cancelled.
    int Run(TCidListFilter filter, const std::function<void(TfrmCidListDlg&)>& act)
    {
        frmCidListDlg->SetCidListFilter(filter);
        TfrmBaseDlg::QueueModalScript([act](TfrmBaseDlg& dialog) {
            auto& picker = static_cast<TfrmCidListDlg&>(dialog);
            act(picker);
            if (picker.isVisible())
                picker.CloseButton()->click();
        });
        return frmCidListDlg->ShowModal(nullptr);
    }

    static void ClickRow(TfrmCidListDlg& picker, int row, bool twice = false)
    {
        QTableView* grid = picker.Grid();
        const QModelIndex index = grid->model()->index(row, grid->horizontalHeader()->logicalIndex(0));
        const QPoint at = grid->visualRect(index).center();
        QTest::mouseClick(grid->viewport(), Qt::LeftButton, {}, at);
        if (twice)
            QTest::mouseDClick(grid->viewport(), Qt::LeftButton, {}, at);
    }

    std::unique_ptr<TdmMain> m_Dm;
    std::unique_ptr<TMessageDialogFixture> m_Messages;
};

// The shipped list is read from its file when the picker first shows, not when the program starts.
TEST_F(CidListDlgFixture, TheShippedListIsReadWhenThePickerFirstShows)
{
    TApplicationManager manager("VORN", "CidListDlgTest", "2.1.0.1");
    g_ApplicationManager = &manager;
    const auto leave = qScopeGuard([this] {
        delete frmCidListDlg;
        frmCidListDlg = nullptr;
        dmMain = m_Dm.get();
        g_ApplicationManager = nullptr;
    });
    TMemData shipped("list");
    for (const char* field : {"ID", "CODE", "CAPTION", "TYPE"})
        shipped.AddField(field, TFieldType::String, 100);
    shipped.Open();
    for (const char* code : {"901", "902"})
    {
        shipped.Append();
        shipped.FieldByName("ID").SetValue(QString("1") + code);
        shipped.FieldByName("CODE").SetValue(code);
        shipped.FieldByName("CAPTION").SetValue(QString("Shipped ") + code);
        shipped.FieldByName("TYPE").SetValue("1");
        shipped.Post();
    }
    ASSERT_TRUE(QDir().mkpath(manager.CommonDataPath()));
    QString error;
    ASSERT_TRUE(shipped.SaveToBinaryFile(manager.CommonDataPath() + "/" + TdmMain::CidListFileName, &error))
        << error.toStdString();

    auto started = std::make_unique<TdmMain>();
    dmMain = started.get();
    started->Localize();
    EXPECT_EQ(started->mdCidList.RecordCount(), 0) << "not read at start";
    delete frmCidListDlg;
    frmCidListDlg = nullptr;
    CreateForm(frmCidListDlg, nullptr);
    QStringList codes;
    Run(clfNone, [&codes](TfrmCidListDlg& picker) { codes = picker.ShownCodes(); });
    EXPECT_EQ(codes, (QStringList{"901", "902"}));
    delete frmCidListDlg;
    frmCidListDlg = nullptr;
}

// The qualifier narrows the list: recovery codes only, new-event codes only, or all.
TEST_F(CidListDlgFixture, TheQualifierNarrowsTheList)
{
    const std::pair<TCidListFilter, QStringList> cases[] = {
        {clfRecovery, {"130", "100"}},
        {clfNewEvent, {"130", "330", "100", "110"}},
        {clfNone, {"130", "130", "330", "100", "100", "110"}},
    };
    for (const auto& [filter, codes] : cases)
    {
        QStringList shown;
        Run(filter, [&](TfrmCidListDlg& picker) { shown = picker.ShownCodes(); });
        EXPECT_EQ(shown, codes);
    }
}

// Typed filters apply as typed: "30" in the code column keeps the codes ending with it, "riaszt%"
// in the caption keeps the captions holding it in any case, "(A)" is taken literally; clearing a
// cell shows the qualifier's codes again.
TEST_F(CidListDlgFixture, TypedFiltersApplyAsTyped)
{
    Run(clfNone, [](TfrmCidListDlg& picker) {
        EXPECT_EQ(picker.focusWidget(), picker.CaptionFilter());
        QTest::keyClicks(picker.CodeFilter(), "30");
        EXPECT_EQ(picker.ShownCodes(), QStringList({"130", "130", "330"}));
        picker.CodeFilter()->clear();
        QTest::keyClicks(picker.CaptionFilter(), "riaszt%");
        EXPECT_EQ(picker.ShownCodes(), QStringList({"130", "130", "330"}));
        picker.CaptionFilter()->clear();
        QTest::keyClicks(picker.CaptionFilter(), "(A)");
        EXPECT_EQ(picker.ShownCodes(), QStringList({"100"}));
        picker.CaptionFilter()->clear();
        QTest::keyClicks(picker.CaptionFilter(), "(");
        EXPECT_TRUE(picker.ShownCodes().isEmpty());
        EXPECT_TRUE(picker.NoDataLabel()->isVisible());
        picker.CaptionFilter()->clear();
        EXPECT_EQ(picker.ShownCodes().size(), 6);
        EXPECT_FALSE(picker.NoDataLabel()->isVisible());
    });
    Run(clfRecovery, [](TfrmCidListDlg& picker) {
        QTest::keyClicks(picker.CodeFilter(), "130");
        EXPECT_EQ(picker.ShownCodes(), QStringList({"130"}));
        picker.CodeFilter()->clear();
        EXPECT_EQ(picker.ShownCodes(), QStringList({"130", "100"}));
    });
}

// OK returns the chosen row's code, so does a double click; OK on an emptied list gives cancel and
// no code; a reopened picker starts without the last filter and choice.
TEST_F(CidListDlgFixture, ChoosingAndReopening)
{
    EXPECT_EQ(Run(clfNewEvent,
                  [](TfrmCidListDlg& picker) {
                      QTest::keyClicks(picker.CaptionFilter(), "Z");
                      ClickRow(picker, 0);
                      QTest::mouseClick(picker.OkButton(), Qt::LeftButton);
                  }),
              mrOk);
    EXPECT_EQ(frmCidListDlg->SelectedCidCode(), "110");

    EXPECT_EQ(Run(clfNewEvent, [](TfrmCidListDlg& picker) { ClickRow(picker, 1, true); }), mrOk);
    EXPECT_EQ(frmCidListDlg->SelectedCidCode(), "330");

    EXPECT_EQ(Run(clfNewEvent,
                  [](TfrmCidListDlg& picker) {
                      EXPECT_TRUE(picker.CaptionFilter()->text().isEmpty());
                      EXPECT_FALSE(picker.Grid()->currentIndex().isValid());
                      EXPECT_TRUE(picker.SelectedCidCode().isEmpty());
                      ClickRow(picker, 0);
                      QTest::keyClicks(picker.CodeFilter(), "999");
                      QTest::mouseClick(picker.OkButton(), Qt::LeftButton);
                  }),
              mrCancel);
    EXPECT_TRUE(frmCidListDlg->SelectedCidCode().isEmpty());

    EXPECT_EQ(Run(clfNewEvent, [](TfrmCidListDlg& picker) { picker.CloseButton()->click(); }), mrCancel);
    EXPECT_TRUE(frmCidListDlg->SelectedCidCode().isEmpty());
}
} // namespace
