/*
 * Exercises the TfrmBase form base through TTestForm, a small QWidget that mixes it in. The areas
 * covered are repaint locking, edit validators that correct an entry when the focus leaves, key
 * filters and number input, layout group captions and folding, window placement in the user
 * settings file, grid layouts saved to per-view files with the grid popup, and the modal dialog
 * base TfrmBaseDlg. Message boxes are caught by TMessageDialogFixture, whose queued handlers
 * record each shown message into a vector and answer it. Modal dialogs run scripts or answers
 * queued before ShowModal. The parameterised suites name each gtest case after the case's own name
 * field.
 */
#include "ui/dialogs/TfrmBase.h"
#include "Common/CommonHelpers.h"
#include "Common/TApplicationManager.h"
#include "platform/TIniFile.h"
#include "platform/TLanguageManager.h"
#include "platform/TMemData.h"
#include "platform/TMemDataModel.h"
#include "support/QtPrinters.h"
#include "support/TempFolders.h"
#include "ui/UiTestSupport.h"

#include <QAction>
#include <QFile>
#include <QFileInfo>
#include <QGroupBox>
#include <QHeaderView>
#include <QLineEdit>
#include <QMenu>
#include <QPushButton>
#include <QStandardItemModel>
#include <QStyle>
#include <QStyleOptionGroupBox>
#include <QTableView>
#include <QTemporaryDir>
#include <QTest>
#include <QVBoxLayout>

#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <utility>

namespace
{
// A plain window on the form base, with two editors to move the focus between.
class TTestForm : public QWidget, public TfrmBase
{
public:
    // QWidget is listed first among the bases, so it is fully built before TfrmBase's constructor
    // receives this pointer.
    TTestForm() : TfrmBase(this)
    {
        setObjectName("frmTest");
        auto* layout = new QVBoxLayout(this);
        edit = new QLineEdit(this);
        other = new QLineEdit(this);
        layout->addWidget(edit);
        layout->addWidget(other);
        resize(300, 120);
        // FormCreate is called last, once both editors and the layout exist, so everything it
        // looks at is already in place.
        FormCreate();
    }

    // The editor that validators and filters are attached to; other only exists to take the focus
    // and to show that an editor without a filter is left alone.
    QLineEdit* edit = nullptr;
    QLineEdit* other = nullptr;
};

// Locks are owned by the first token: 5 takes the lock, and 9 finds it already held, so
// UnlockWindow(9) leaves Locker at 5 with updates still off. Only UnlockWindow(5) brings Locker
// back to 0 and turns updates on again.
TEST(TfrmBase, OnlyTheTokenThatTookTheRepaintLockReleasesIt)
{
    TTestForm form;
    form.LockWindow(5);
    form.LockWindow(9);
    form.UnlockWindow(9);
    EXPECT_EQ(form.Locker(), 5);
    EXPECT_FALSE(form.updatesEnabled());
    form.UnlockWindow(5);
    EXPECT_EQ(form.Locker(), 0);
    EXPECT_TRUE(form.updatesEnabled());
}

// One entry typed into an editor and left: what it shows then, and the message it raised.
struct TValidatorCase
{
    const char* name;
    // A pointer to a TfrmBase member validator, called on the form through a lambda so that one
    // test body covers every validator.
    void (TfrmBase::*validator)(TEditValidation&);
    // Passed to SetEditValidator with the validator. The cases below use the fields as range
    // limits, a nullable flag and a required length.
    TEditorSettings settings;
    const char* typed;
    const char* shown;
    const char* message; // nullptr: no message
};

class TValidators : public testing::TestWithParam<TValidatorCase>
{
};

// Typing fills the editor, and moving the focus to the other editor is what makes the validator
// correct the text. At most one message is expected, and it is recorded and answered with 2.
TEST_P(TValidators, TheEntryIsCorrectedWhenTheFocusLeaves)
{
    const TValidatorCase& c = GetParam();
    TMessageDialogFixture messages;
    std::vector<TShownMessage> shown;
    TMessageDialogFixture::QueueRecordAndAnswer(shown, 2);
    TTestForm form;
    form.DoAfterCreated();
    // The member pointer is copied into a local so the lambda captures it by value next to the
    // form reference.
    const auto validator = c.validator;
    form.SetEditValidator(
        form.edit, [&form, validator](TEditValidation& validation) { (form.*validator)(validation); }, c.settings);
    form.show();
    form.activateWindow();
    // Focus-out events are only delivered once the window is really active, so the test waits for
    // that before typing; otherwise the validator may never be triggered.
    ASSERT_TRUE(QTest::qWaitForWindowActive(&form));
    form.edit->setFocus();
    QTest::keyClicks(form.edit, QString::fromUtf8(c.typed));

    form.other->setFocus();

    EXPECT_EQ(form.edit->text(), QString::fromUtf8(c.shown));
    // When a message is expected, exactly one error must have been recorded with that exact text;
    // otherwise nothing may have been shown at all.
    if (c.message)
    {
        ASSERT_EQ(shown.size(), 1u);
        EXPECT_EQ(shown[0].type, mtError);
        EXPECT_EQ(shown[0].text, QString::fromUtf8(c.message));
    }
    else
        EXPECT_TRUE(shown.empty());
}

// Compared verbatim with what the error box received.
const char* const RoundMessage = "A YUX életjel gyakoriság perc alapú, percre kerek értéket adjon meg!";
const char* const IdentifierMessage = "A megadott azonosító nem megfelelő!";
// Left all zero, so the period validators apply their own limits: for Lfq600, "abc" and "10"
// become 30, "700" becomes 600, and "45 s" is stripped to 45.
const TEditorSettings Period{};
// Nullable means an entry with no number is emptied instead of set to the minimum, yet a number
// such as 5 is still clamped to 30.
const TEditorSettings NullablePeriod{0, 0, true, 0};
// A range from 1 to 99: "x" becomes 1, "150" becomes 99, and "42" is kept.
const TEditorSettings Percent{1, 99, false, 0};
const TEditorSettings NullablePercent{1, 99, true, 0};
// A required length of 6, checked by ValidateIdentifierLength.
const TEditorSettings SixCharacters{0, 0, false, 6};

// ValidateYuxLfq rounds to whole minutes and raises the round message: 89 goes to 60 and 90 to
// 120. A whole minute such as 120 passes silently, and 610 is clamped to 600 without any message.
// A short identifier such as "ABC" keeps its text but raises the identifier message, while an
// empty one passes.
INSTANTIATE_TEST_SUITE_P(
    Entries, TValidators,
    testing::Values(
        TValidatorCase{"Lfq600NoNumber", &TfrmBase::ValidateLfq600, Period, "abc", "30", nullptr},
        TValidatorCase{"Lfq600BelowRange", &TfrmBase::ValidateLfq600, Period, "10", "30", nullptr},
        TValidatorCase{"Lfq600AboveRange", &TfrmBase::ValidateLfq600, Period, "700", "600", nullptr},
        TValidatorCase{"Lfq600LettersStripped", &TfrmBase::ValidateLfq600, Period, "45 s", "45", nullptr},
        TValidatorCase{"Lfq600NullableEmpty", &TfrmBase::ValidateLfq600, NullablePeriod, "abc", "", nullptr},
        TValidatorCase{"Lfq600NullableClamped", &TfrmBase::ValidateLfq600, NullablePeriod, "5", "30", nullptr},
        TValidatorCase{"Lfq86400AboveRange", &TfrmBase::ValidateLfq86400, Period, "90000", "86400", nullptr},
        TValidatorCase{"Lfq86400InRange", &TfrmBase::ValidateLfq86400, Period, "3600", "3600", nullptr},
        TValidatorCase{"CurrencyNoNumber", &TfrmBase::ValidateCurrencyRange, Percent, "x", "1", nullptr},
        TValidatorCase{"CurrencyAboveRange", &TfrmBase::ValidateCurrencyRange, Percent, "150", "99", nullptr},
        TValidatorCase{"CurrencyInRange", &TfrmBase::ValidateCurrencyRange, Percent, "42", "42", nullptr},
        TValidatorCase{"CurrencyNullableEmpty", &TfrmBase::ValidateCurrencyRange, NullablePercent, "", "", nullptr},
        TValidatorCase{"YuxRoundedDown", &TfrmBase::ValidateYuxLfq, Period, "89", "60", RoundMessage},
        TValidatorCase{"YuxRoundedUp", &TfrmBase::ValidateYuxLfq, Period, "90", "120", RoundMessage},
        TValidatorCase{"YuxWholeMinute", &TfrmBase::ValidateYuxLfq, Period, "120", "120", nullptr},
        TValidatorCase{"YuxClampedToWholeMinutes", &TfrmBase::ValidateYuxLfq, Period, "610", "600", nullptr},
        TValidatorCase{"IdentifierEmpty", &TfrmBase::ValidateIdentifierLength, SixCharacters, "", "", nullptr},
        TValidatorCase{"IdentifierFull", &TfrmBase::ValidateIdentifierLength, SixCharacters, "ABCDEF", "ABCDEF",
                       nullptr},
        TValidatorCase{"IdentifierShort", &TfrmBase::ValidateIdentifierLength, SixCharacters, "ABC", "ABC",
                       IdentifierMessage}),
    [](const testing::TestParamInfo<TValidatorCase>& info) { return std::string(info.param.name); });

// With the form not shown, ValidateEdit runs the validator directly. Here it returns false for the
// valid six-character entry and true for "ABC", which alone raises a message. Two answers are
// queued, so any second message would still be recorded and counted.
TEST(TfrmBase, AnIdentifierOfTheWrongLengthIsReportedAsAnError)
{
    TMessageDialogFixture messages;
    std::vector<TShownMessage> shown;
    TMessageDialogFixture::QueueRecordAndAnswer(shown, 2);
    TMessageDialogFixture::QueueRecordAndAnswer(shown, 2);
    TTestForm form;
    form.SetEditValidator(
        form.edit, [&form](TEditValidation& validation) { form.ValidateIdentifierLength(validation); }, SixCharacters);

    form.edit->setText("ABCDEF");
    EXPECT_FALSE(form.ValidateEdit(form.edit));
    form.edit->setText("ABC");
    EXPECT_TRUE(form.ValidateEdit(form.edit));
    EXPECT_EQ(shown.size(), 1u);
}

// Keys typed into an editor with a key filter.
struct TKeyFilterCase
{
    const char* name;
    // Assigned a TfrmBase member filter such as FilterNumberKey; SetKeyFilter attaches it to a
    // single editor.
    TKeyFilter filter;
    const char* typed;
    const char* shown;
};

class TKeyFilters : public testing::TestWithParam<TKeyFilterCase>
{
};

// The same keys typed into the filtered editor and into the unfiltered one show that the filter
// belongs to one editor only.
TEST_P(TKeyFilters, FilteredKeysNeverReachTheEditor)
{
    TTestForm form;
    form.SetKeyFilter(form.edit, GetParam().filter);
    QTest::keyClicks(form.edit, QString::fromUtf8(GetParam().typed));
    EXPECT_EQ(form.edit->text(), QString::fromUtf8(GetParam().shown));
    QTest::keyClicks(form.other, QString::fromUtf8(GetParam().typed));
    EXPECT_EQ(form.other->text(), QString::fromUtf8(GetParam().typed)) << "an editor without the filter";
}

// The number filter drops the minus sign, the comma, the dot and both e's, so "-1,5.e2E 3" keeps
// only "152 3". The apostrophe filter drops ' but keeps double quotes.
INSTANTIATE_TEST_SUITE_P(
    Keys, TKeyFilters,
    testing::Values(TKeyFilterCase{"Number", &TfrmBase::FilterNumberKey, "-1,5.e2E 3", "152 3"},
                    TKeyFilterCase{"Apostrophe", &TfrmBase::FilterApostropheKey, "it's \"ok\"", "its \"ok\""}),
    [](const testing::TestParamInfo<TKeyFilterCase>& info) { return std::string(info.param.name); });

// What a number editor takes as the user types, by its range and decimals, with and without the
// number key filter on top.
struct TNumberInputCase
{
    const char* name;
    TEditorSettings range;
    int decimals;
    TKeyFilter filter;
    const char* typed;
    const char* held;
};

class TNumberInput : public testing::TestWithParam<TNumberInputCase>
{
};

// SetNumberInput is static and takes its kind from NumberKindOf(range, decimals). The key filter,
// when a case has one, is only added on top of it.
TEST_P(TNumberInput, OnlyWhatANumberOfItsKindHoldsIsTaken)
{
    const TNumberInputCase& c = GetParam();
    TTestForm form;
    TfrmBase::SetNumberInput(form.edit, TfrmBase::NumberKindOf(c.range, c.decimals));
    if (c.filter)
        form.SetKeyFilter(form.edit, c.filter);
    QTest::keyClicks(form.edit, QString::fromUtf8(c.typed));
    EXPECT_EQ(form.edit->text(), QString::fromUtf8(c.held));
}

// Each key is taken only if the text still fits the kind. With a 0 to 65535 range, "3331ab99"
// loses its letters, and the final 9 is refused because 333199 exceeds 65535, leaving 33319. A
// range starting at 0 refuses the sign, and a range of -50 to 50 allows one only in front. With
// one decimal, either separator is taken once and a second decimal digit is refused, so "1x2.55"
// becomes 12.5. With no decimals the dot is dropped, so "4.5" becomes 45.
INSTANTIATE_TEST_SUITE_P(
    Kinds, TNumberInput,
    testing::Values(TNumberInputCase{"LettersOfAPort", {0, 65535}, 0, &TfrmBase::FilterNumberKey, "3331ab99", "33319"},
                    TNumberInputCase{"NoSignWhereTheRangeHasNone", {0, 255}, 0, nullptr, "-1,2", "12"},
                    TNumberInputCase{"ASignWhereTheRangeHasOne", {-50, 50}, 0, nullptr, "1-2-x", "12"},
                    TNumberInputCase{"ASignOnlyInFront", {-50, 50}, 0, nullptr, "-4-5", "-45"},
                    TNumberInputCase{"OneDecimalEitherSeparator", {9.5, 30}, 1, nullptr, "1x2.55", "12.5"},
                    TNumberInputCase{"CommaAsSeparator", {9.5, 30}, 1, nullptr, "12,,7", "12,7"},
                    TNumberInputCase{"NoDecimalsInAWholeNumber", {0, 999, true}, 0, nullptr, "4.5", "45"}),
    [](const testing::TestParamInfo<TNumberInputCase>& info) { return std::string(info.param.name); });

// InitLayoutGroups trims the blanks at both ends of each caption. It runs twice here to show that
// a second call leaves the result unchanged. Groups nested inside a group with an empty caption
// keep their padded title.
TEST(TfrmBase, LayoutGroupCaptionsShowNoBlanksAtTheirEndsAndExpandableGroupsFoldOnAClick)
{
    TTestForm form;
    auto* root = new QWidget(&form);
    auto* rootLayout = new QVBoxLayout(root);
    auto* first = new QGroupBox("Általános", root);
    auto* inner = new QGroupBox("Belső ", first);
    auto* innerLayout = new QVBoxLayout(first);
    innerLayout->addWidget(inner);
    auto* empty = new QGroupBox("", root);
    auto* hidden = new QGroupBox(" Rejtett ", empty);
    (new QVBoxLayout(empty))->addWidget(hidden);
    auto* padded = new QGroupBox(" Kész ", root);
    for (QGroupBox* group : {first, empty, padded})
        rootLayout->addWidget(group);
    root->resize(300, 300);

    form.InitLayoutGroups(root);
    form.InitLayoutGroups(root);

    EXPECT_EQ(first->title(), "Általános");
    EXPECT_EQ(inner->title(), "Belső");
    EXPECT_EQ(empty->title(), "");
    EXPECT_EQ(hidden->title(), " Rejtett ") << "groups inside an empty caption stay as they are";
    EXPECT_EQ(padded->title(), "Kész");

    form.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&form));
    // The centre of the caption is worked out through the group box's own style, so each click
    // lands on the label whatever style is in use.
    QStyleOptionGroupBox option;
    option.initFrom(first);
    option.text = first->title();
    option.subControls = QStyle::SC_GroupBoxLabel;
    const QPoint caption =
        first->style()->subControlRect(QStyle::CC_GroupBox, &option, QStyle::SC_GroupBoxLabel, first).center();
    QTest::mouseClick(first, Qt::LeftButton, {}, caption);
    // Before SetGroupExpandable is called, clicking the caption folds nothing.
    EXPECT_TRUE(inner->isVisible()) << "a group without an expand button does not fold";
    // Once a group is expandable, each click on its caption toggles GroupExpanded and with it the
    // visibility of the groups inside.
    TfrmBase::SetGroupExpandable(first, true);
    QTest::mouseClick(first, Qt::LeftButton, {}, caption);
    EXPECT_FALSE(TfrmBase::GroupExpanded(first));
    EXPECT_FALSE(inner->isVisible());
    QTest::mouseClick(first, Qt::LeftButton, {}, caption);
    EXPECT_TRUE(inner->isVisible());
}

// The user's settings file of the program, present or not.
class TPlacement : public testing::Test
{
protected:
    // g_ApplicationManager is set before the settings file name is read, and the file is removed
    // so that each test starts from a known state.
    void SetUp() override
    {
        m_Manager = std::make_unique<TApplicationManager>("VORN", "Quarl4");
        g_ApplicationManager = m_Manager.get();
        m_FileName = UserSettingsFileName();
        QFile::remove(m_FileName);
    }
    // TearDown runs before the fixture's destructor frees m_Manager, so the global pointer is
    // cleared before the object it points to is gone.
    void TearDown() override
    {
        QFile::remove(m_FileName);
        g_ApplicationManager = nullptr;
    }
    void WriteSettings(const QByteArray& text) { ASSERT_TRUE(WriteTextFile(m_FileName, text)); }
    TIniFile Settings() const { return TIniFile(m_FileName, false); }

    std::unique_ptr<TApplicationManager> m_Manager;
    QString m_FileName;
};

// The scope destroys the first form before the second is made, so the placement can only come back
// through the settings file. The existing UI key must survive the save.
TEST_F(TPlacement, ANewWindowTakesThePlacementTheLastOneLeft)
{
    WriteSettings("[UI]\r\nLanguage=1038\r\n");
    {
        TTestForm first;
        first.move(40, 30);
        first.resize(420, 260);
        first.SaveFormPlacement("Main");
    }
    const TIniFile ini = Settings();
    EXPECT_EQ(ini.ReadString("Main", "Maximized"), "0");
    EXPECT_EQ(ini.ReadString("UI", "Language"), "1038") << "other keys stay";

    TTestForm second;
    second.LoadFormPlacement("Main");
    EXPECT_EQ(second.pos(), QPoint(40, 30));
    EXPECT_EQ(second.size(), QSize(420, 260));
    EXPECT_FALSE(second.isMaximized());
}

// The stored Left and Top become x and y, so the normal geometry is (10, 20, 500, 300). qWaitFor
// is used because the window system applies state changes asynchronously.
TEST_F(TPlacement, AMaximizedWindowIsPlacedThenMaximized)
{
    WriteSettings("[Main]\r\nTop=20\r\nLeft=10\r\nHeight=300\r\nWidth=500\r\nMaximized=1\r\n");
    TTestForm form;
    form.LoadFormPlacement("Main");
    // Maximized, it covers the screen's work area; made normal, it takes the place stored.
    EXPECT_TRUE(form.isMaximized());
    EXPECT_TRUE(ShownOverTheWorkArea(form));
    form.setWindowState(Qt::WindowNoState);
    EXPECT_TRUE(QTest::qWaitFor([&form] { return form.geometry() == QRect(10, 20, 500, 300); }));
}

// A window closed maximized that was never shown otherwise left no place of its own: it opens
// centred and maximized.
TEST_F(TPlacement, AWindowOnlyEverMaximizedOpensMaximized)
{
    // A form saved while maximized writes only the Maximized key under Main.
    WriteSettings("[UI]\r\nLanguage=1038\r\n");
    {
        TTestForm first;
        first.setWindowState(Qt::WindowMaximized);
        first.SaveFormPlacement("Main");
    }
    ASSERT_EQ(Settings().ReadSection("Main"), QStringList{"Maximized"});
    TTestForm form;
    // This size is the one the form keeps when it is centred after being made normal.
    form.resize(200, 100);
    form.LoadFormPlacement("Main");
    EXPECT_TRUE(form.isMaximized());
    EXPECT_TRUE(ShownOverTheWorkArea(form));
    // Made normal, it is centred at its own size.
    form.setWindowState(Qt::WindowNoState);
    EXPECT_TRUE(QTest::qWaitFor([&form] { return form.size() == QSize(200, 100); }));
    // Allows 2 pixels of slack for integer rounding when an odd size is centred.
    const QPoint offset = form.geometry().center() - form.screen()->availableGeometry().center();
    EXPECT_LE(offset.manhattanLength(), 2);
}

// Without Width, the stored Top, Left and Height are ignored: the form keeps its 200 by 100 size
// and is centred.
TEST_F(TPlacement, WithoutAWidthTheWindowIsOnlyCentred)
{
    WriteSettings("[Main]\r\nTop=20\r\nLeft=10\r\nHeight=300\r\n");
    TTestForm form;
    form.resize(200, 100);
    form.LoadFormPlacement("Main");
    EXPECT_EQ(form.size(), QSize(200, 100));
    const QPoint offset = form.geometry().center() - form.screen()->availableGeometry().center();
    EXPECT_LE(offset.manhattanLength(), 2) << "centred on the screen";
}

// While maximized, a delete removes only the Maximized key and leaves the other four. In the
// normal state it clears the whole Main section.
TEST_F(TPlacement, DeletingWhileMaximizedRemovesOnlyMaximized)
{
    WriteSettings("[Main]\r\nTop=20\r\nLeft=10\r\nHeight=300\r\nWidth=500\r\nMaximized=1\r\n");
    TTestForm form;
    form.setWindowState(Qt::WindowMaximized);
    form.DeleteFormPlacement("Main");
    EXPECT_EQ(Settings().ReadSection("Main"), (QStringList{"Top", "Left", "Height", "Width"}));

    form.setWindowState(Qt::WindowNoState);
    form.DeleteFormPlacement("Main");
    EXPECT_TRUE(Settings().ReadSection("Main").isEmpty());
}

// With no settings file, save, delete and load all leave the disk untouched and the position where
// move put it.
TEST_F(TPlacement, WithoutTheSettingsFileNothingIsReadOrWritten)
{
    TTestForm form;
    form.move(40, 30);
    form.SaveFormPlacement("Main");
    form.DeleteFormPlacement("Main");
    form.LoadFormPlacement("Main");
    EXPECT_FALSE(QFileInfo::exists(m_FileName));
    EXPECT_EQ(form.pos(), QPoint(40, 30));
}

// A grid over any model: four columns, rows out of order.
std::unique_ptr<QStandardItemModel> NewModel()
{
    // The rows are Charlie, Alpha and Bravo, so sorting column 0 in ascending order puts "Alpha 0"
    // first. Each cell reads as the row name followed by the column number.
    auto model = std::make_unique<QStandardItemModel>(3, 4);
    const char* names[] = {"Charlie", "Alpha", "Bravo"};
    for (int row = 0; row < 3; ++row)
        for (int column = 0; column < 4; ++column)
            model->setItem(row, column, new QStandardItem(QString("%1 %2").arg(names[row]).arg(column)));
    return model;
}

struct TGrid
{
    explicit TGrid(QWidget* parent)
    {
        view = new QTableView(parent);
        // The object name becomes the name of the layout file, gtvEvents.local, and the section
        // inside it.
        view->setObjectName("gtvEvents");
        view->setModel(model.get());
        // A sort indicator of -1 means enabling sorting sorts by no column, so the rows start in
        // model order.
        view->horizontalHeader()->setSortIndicator(-1, Qt::AscendingOrder);
        view->setSortingEnabled(true);
    }
    std::unique_ptr<QStandardItemModel> model = NewModel();
    QTableView* view = nullptr;
};

class TGridSettings : public testing::Test
{
protected:
    // Removed together with its contents when the fixture ends.
    QTemporaryDir m_Folder;
};

// Each saved change is checked after the restore on a fresh form: width, moved and hidden columns,
// sorting, and auto width. The folder ends in a slash here and has none in the next test; both
// forms are used.
TEST_F(TGridSettings, ANewViewIsRestoredAsTheLastOneWasLeft)
{
    const QString folder = m_Folder.path() + "/Layouts/";
    {
        TTestForm form;
        TGrid grid(&form);
        form.PrepareGridView(grid.view);
        QHeaderView* header = grid.view->horizontalHeader();
        header->resizeSection(0, 140);
        header->moveSection(3, 0);
        header->hideSection(2);
        grid.view->sortByColumn(0, Qt::AscendingOrder);
        // Opening the popup on this view binds its actions to it, so triggering auto width changes
        // this grid.
        form.ppmGridActionsPopup(grid.view);
        form.ColumnAutoWidthAction()->trigger();
        EXPECT_TRUE(TfrmBase::ColumnAutoWidth(grid.view));
        form.StoreGridSettingsToFile(grid.view, folder);
    }
    ASSERT_TRUE(QFileInfo::exists(folder + "gtvEvents.local"));

    TTestForm form;
    TGrid grid(&form);
    form.PrepareGridView(grid.view);
    form.RestoreGridSettingsFromFile(grid.view, folder);

    QHeaderView* header = grid.view->horizontalHeader();
    // After moveSection(3, 0), visual position 0 holds logical column 3.
    EXPECT_EQ(header->logicalIndex(0), 3);
    EXPECT_TRUE(header->isSectionHidden(2));
    EXPECT_EQ(header->sortIndicatorSection(), 0);
    // Restoring the sort indicator sorts the rows again, bringing Alpha to the top.
    EXPECT_EQ(grid.view->model()->index(0, 0).data().toString(), "Alpha 0") << "the rows are sorted again";
    EXPECT_TRUE(TfrmBase::ColumnAutoWidth(grid.view));
    // Shown, the columns fill the grid in the proportions they were left in.
    grid.view->resize(900, 200);
    form.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&form));
    // With auto width on, the visible sections 0, 1 and 3 (2 is hidden) exactly fill the viewport.
    // The expected ratio of 1.4 is the saved 140 of column 0 over column 1's saved width.
    EXPECT_EQ(header->sectionSize(0) + header->sectionSize(1) + header->sectionSize(3), grid.view->viewport()->width());
    EXPECT_NEAR(double(header->sectionSize(0)) / header->sectionSize(1), 1.4, 0.05);
}

// Auto width turned on and then off on a view that was never prepared writes no ColumnAutoWidth
// key, while the width of 177 is still saved and restored.
TEST_F(TGridSettings, WidthsComeBackAndAViewNotPreparedKeepsNoAutoWidth)
{
    const QString folder = m_Folder.path();
    {
        TTestForm form;
        TGrid grid(&form);
        TfrmBase::SetColumnAutoWidth(grid.view, true);
        TfrmBase::SetColumnAutoWidth(grid.view, false);
        grid.view->horizontalHeader()->resizeSection(1, 177);
        form.StoreGridSettingsToFile(grid.view, folder);
    }
    EXPECT_FALSE(TIniFile(folder + "/gtvEvents.local", false).ValueExists("gtvEvents", "ColumnAutoWidth"));
    TTestForm form;
    TGrid grid(&form);
    form.RestoreGridSettingsFromFile(grid.view, folder);
    EXPECT_EQ(grid.view->horizontalHeader()->sectionSize(1), 177);
}

// A missing file and a HeaderState that does not decode both leave the width and order as
// designed. The second delete runs with the file already gone.
TEST_F(TGridSettings, AMissingOrDamagedFileLeavesTheViewAsDesigned)
{
    TTestForm form;
    TGrid grid(&form);
    const int width = grid.view->horizontalHeader()->sectionSize(1);
    form.RestoreGridSettingsFromFile(grid.view, m_Folder.path());
    ASSERT_TRUE(WriteTextFile(m_Folder.path() + "/gtvEvents.local", "[gtvEvents]\nHeaderState=AAAA!!garbage\n"));
    form.RestoreGridSettingsFromFile(grid.view, m_Folder.path());
    EXPECT_EQ(grid.view->horizontalHeader()->sectionSize(1), width);
    EXPECT_EQ(grid.view->horizontalHeader()->logicalIndex(0), 0);

    form.DeleteGridSettingsFromFile(grid.view, m_Folder.path() + "/");
    EXPECT_FALSE(QFileInfo::exists(m_Folder.path() + "/gtvEvents.local"));
    form.DeleteGridSettingsFromFile(grid.view, m_Folder.path() + "/"); // nothing left to delete
}

// The check state of the auto width action shows the view the popup was last opened on. After one
// trigger the popup is unbound, so a second trigger does nothing. Best fit widens a column shrunk
// to 3.
TEST_F(TGridSettings, ThePopupActionsWorkOnTheViewTheyWereOpenedOn)
{
    TTestForm form;
    TGrid first(&form);
    TGrid second(&form);
    form.PrepareGridView(first.view);
    form.PrepareGridView(second.view);
    TfrmBase::SetColumnAutoWidth(second.view, true);

    form.ppmGridActionsPopup(second.view);
    EXPECT_TRUE(form.ColumnAutoWidthAction()->isChecked());
    form.ppmGridActionsPopup(first.view);
    EXPECT_FALSE(form.ColumnAutoWidthAction()->isChecked());
    form.ColumnAutoWidthAction()->trigger();
    EXPECT_TRUE(TfrmBase::ColumnAutoWidth(first.view));
    EXPECT_TRUE(TfrmBase::ColumnAutoWidth(second.view));

    // Once used, the popup forgets its view: a second trigger changes nothing.
    form.ColumnAutoWidthAction()->trigger();
    EXPECT_TRUE(TfrmBase::ColumnAutoWidth(first.view));

    TfrmBase::SetColumnAutoWidth(first.view, false);
    first.view->horizontalHeader()->resizeSection(0, 3);
    form.ppmGridActionsPopup(first.view);
    form.ApplyBestFitAction()->trigger();
    EXPECT_GT(first.view->horizontalHeader()->sectionSize(0), 3);
}

// A grid over a table with the named fields, in that order.
struct TTableGrid
{
    // Each named field becomes a string field of length 20. The table is opened before the model
    // wraps it.
    TTableGrid(QWidget* parent, const QStringList& fields) : table("mdGrid")
    {
        for (const QString& field : fields)
            table.AddField(field, TFieldType::String, 20);
        table.Open();
        model = std::make_unique<TMemDataModel>(&table);
        view = new QTableView(parent);
        view->setObjectName("gtvInputs");
        view->setModel(model.get());
    }
    // Lists the field names of the visible columns in visual order, joined with commas.
    QString Order() const
    {
        QStringList names;
        for (int visual = 0; visual < view->horizontalHeader()->count(); ++visual)
        {
            const int column = view->horizontalHeader()->logicalIndex(visual);
            if (!view->isColumnHidden(column))
                names << table.Field(column).FieldName();
        }
        return names.join(',');
    }
    // Reads the width through the field's column, so it does not depend on where the field sits in
    // the table.
    int Width(const QString& field) const { return view->columnWidth(model->ColumnOfField(field)); }
    TMemData table;
    std::unique_ptr<TMemDataModel> model;
    QTableView* view = nullptr;
};

// A saved layout finds its columns by their field names: a table that has gained a field and moved
// others since gets each known column's place, width and visibility back, the new one keeps its
// designed width after them, and a field gone is left out.
TEST_F(TGridSettings, ASavedLayoutFindsItsColumnsByFieldName)
{
    // The layout is saved from ID, NAME, POL and GONE, with POL moved to the front, ID hidden and
    // NAME at 177. Restored onto NEW, NAME, ID and POL, it gives the order POL, NAME, NEW with ID
    // hidden. GONE is dropped, NEW keeps its designed width, and there are still 4 columns.
    const QString folder = m_Folder.path();
    {
        TTestForm form;
        TTableGrid grid(&form, {"ID", "NAME", "POL", "GONE"});
        QHeaderView* header = grid.view->horizontalHeader();
        header->resizeSection(grid.model->ColumnOfField("NAME"), 177);
        header->moveSection(header->visualIndex(grid.model->ColumnOfField("POL")), 0);
        grid.view->setColumnHidden(grid.model->ColumnOfField("ID"), true);
        form.StoreGridSettingsToFile(grid.view, folder);
    }
    TTestForm form;
    TTableGrid grid(&form, {"NEW", "NAME", "ID", "POL"});
    const int designed = grid.Width("NEW");
    EXPECT_TRUE(form.RestoreGridSettingsFromFile(grid.view, folder));
    EXPECT_EQ(grid.Order(), "POL,NAME,NEW");
    EXPECT_TRUE(grid.view->isColumnHidden(grid.model->ColumnOfField("ID")));
    EXPECT_EQ(grid.Width("NAME"), 177);
    EXPECT_EQ(grid.Width("NEW"), designed);
    EXPECT_EQ(grid.view->horizontalHeader()->count(), 4);
}

// A layout kept before the columns' names were (a header state alone) is put back only on as many
// columns as it was saved from; on a grid whose table has other columns now it is left aside.
TEST_F(TGridSettings, AnUnnamedLayoutOfOtherColumnsIsLeftAside)
{
    // A header state alone, saved from 43 columns with column 5 moved to the front, is written
    // base64-encoded as HeaderState. Restoring it returns false and leaves the 4-column grid as
    // designed.
    QStandardItemModel wide(0, 43);
    QTableView old;
    old.setModel(&wide);
    old.horizontalHeader()->resizeSection(1, 177);
    old.horizontalHeader()->moveSection(5, 0);
    const QByteArray state = old.horizontalHeader()->saveState().toBase64();
    ASSERT_TRUE(WriteTextFile(m_Folder.path() + "/gtvInputs.local", "[gtvInputs]\nHeaderState=" + state + "\n"));

    TTestForm form;
    TTableGrid grid(&form, {"ARRIVED", "TYPE", "EVENT", "IDENTIFIER"});
    const int designed = grid.Width("TYPE");
    EXPECT_FALSE(form.RestoreGridSettingsFromFile(grid.view, m_Folder.path()));
    EXPECT_EQ(grid.view->horizontalHeader()->count(), 4);
    EXPECT_EQ(grid.Order(), "ARRIVED,TYPE,EVENT,IDENTIFIER");
    EXPECT_EQ(grid.Width("TYPE"), designed);

    // Saved from as many columns, it is taken as it was.
    QStandardItemModel same(0, 4);
    // A state saved from 4 columns matches the grid, so the restore returns true and column 1
    // (TYPE) gets 177.
    old.setModel(&same);
    old.horizontalHeader()->resizeSection(1, 177);
    ASSERT_TRUE(WriteTextFile(m_Folder.path() + "/gtvInputs.local",
                              "[gtvInputs]\nHeaderState=" + old.horizontalHeader()->saveState().toBase64() + "\n"));
    EXPECT_TRUE(form.RestoreGridSettingsFromFile(grid.view, m_Folder.path()));
    EXPECT_EQ(grid.Width("TYPE"), 177);
}

// The context-menu signal is emitted directly instead of sending a real right click. Hiding the
// popup afterwards still leaves the action bound to this view.
TEST_F(TGridSettings, ARightClickOnThePreparedViewOpensThePopup)
{
    TTestForm form;
    TGrid grid(&form);
    form.PrepareGridView(grid.view);
    form.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&form));
    emit grid.view->customContextMenuRequested(QPoint(5, 5));
    EXPECT_TRUE(form.GridPopup()->isVisible());
    form.GridPopup()->hide();
    form.ColumnAutoWidthAction()->trigger();
    EXPECT_TRUE(TfrmBase::ColumnAutoWidth(grid.view));
}

// The popup reads in the language chosen after the form was made, as it opens.
TEST_F(TGridSettings, ThePopupFollowsTheLanguageChosenLater)
{
    // The language manager is a single instance. The built-in language is made active again at the
    // end so that later tests see the built-in texts.
    TLanguageManager& languages = TLanguageManager::Instance();
    TTestForm form;
    TGrid grid(&form);
    form.PrepareGridView(grid.view);
    EXPECT_EQ(form.ApplyBestFitAction()->text(), QString::fromUtf8("Optimális oszlopszélesség"));
    QTemporaryDir folder;
    ASSERT_TRUE(folder.isValid());
    // The smallest language file that carries an Id and the two constants the popup uses.
    ASSERT_TRUE(WriteTextFile(folder.filePath("English.lng"), "[Language]\nId=1033\n[Constants]\n"
                                                              "ApplyBestFit=Best fit\nColumnAutoWidth=Auto width\n"));
    ASSERT_TRUE(languages.LoadLanguageFile(folder.filePath("English.lng")));
    ASSERT_TRUE(languages.SetActiveLanguage(1033));
    form.ppmGridActionsPopup(grid.view);
    EXPECT_EQ(form.ApplyBestFitAction()->text(), "Best fit");
    EXPECT_EQ(form.ColumnAutoWidthAction()->text(), "Auto width");
    languages.SetActiveLanguage(TLanguageManager::BuiltInLanguageId);
}

// A dialog that records its after-show call.
class TAfterShowDialog : public TfrmBaseDlg
{
public:
    // A dialog with no parent that records the call count and its visibility in DoAfterShow.
    TAfterShowDialog() : TfrmBaseDlg(nullptr)
    {
        setObjectName("frmAfterShow");
        FormCreate();
    }
    int afterShowCalls = 0;
    bool visibleAtAfterShow = false;

protected:
    void DoAfterShow() override
    {
        ++afterShowCalls;
        visibleAtAfterShow = isVisible();
    }
};

// How a dialog is closed, and what ShowModal gives.
struct TCloseCase
{
    const char* name;
    // The action run against the open dialog from within the modal script.
    std::function<void(TfrmBaseDlg&)> close;
    int expected;
};

class TBaseDlgClose : public testing::TestWithParam<TCloseCase>
{
};

// Leftover modal scripts are cleared first so that only this case's script runs. The script
// records how many DoAfterShow calls happened before it, which must be 1. The close button, Escape
// and the window frame all give 2, and done(mrOk) gives 1. Afterwards the edit state is esBrowse.
TEST_P(TBaseDlgClose, ShowModalReturnsTheResultOfTheClose)
{
    TfrmBaseDlg::ClearModalScripts();
    TAfterShowDialog dialog;
    int callsBeforeScript = -1;
    TfrmBaseDlg::QueueModalScript([&](TfrmBaseDlg& open) {
        callsBeforeScript = dialog.afterShowCalls;
        GetParam().close(open);
    });
    EXPECT_EQ(dialog.ShowModal(), GetParam().expected);
    EXPECT_EQ(callsBeforeScript, 1) << "DoAfterShow runs once the dialog is up, before anything else";
    EXPECT_TRUE(dialog.visibleAtAfterShow);
    EXPECT_EQ(dialog.EditState(), esBrowse);
}

INSTANTIATE_TEST_SUITE_P(
    Closes, TBaseDlgClose,
    testing::Values(TCloseCase{"CloseButton",
                               [](TfrmBaseDlg& d) { QTest::mouseClick(d.CloseButton(), Qt::LeftButton); }, 2},
                    TCloseCase{"Escape", [](TfrmBaseDlg& d) { QTest::keyClick(&d, Qt::Key_Escape); }, 2},
                    TCloseCase{"WindowFrame", [](TfrmBaseDlg& d) { d.close(); }, 2},
                    TCloseCase{"Ok", [](TfrmBaseDlg& d) { d.done(mrOk); }, 1}),
    [](const testing::TestParamInfo<TCloseCase>& info) { return std::string(info.param.name); });

// Each ShowModal uses up one queued answer in order, giving 1 and then 2. DoAfterShow runs on
// every show, the edit state set beforehand is kept, and the queue is empty at the end.
TEST(TBaseDlgModal, TheNextAnswerHookClosesTheDialog)
{
    TfrmBaseDlg::ClearModalScripts();
    TAfterShowDialog dialog;
    dialog.SetEditState(esModify);
    TfrmBaseDlg::QueueModalAnswer(mrOk);
    TfrmBaseDlg::QueueModalAnswer(mrCancel);
    EXPECT_EQ(dialog.ShowModal(), 1);
    EXPECT_EQ(dialog.ShowModal(), 2);
    EXPECT_EQ(dialog.afterShowCalls, 2);
    EXPECT_EQ(dialog.EditState(), esModify);
    EXPECT_EQ(TfrmBaseDlg::QueuedModalScripts(), 0);
}
} // namespace
