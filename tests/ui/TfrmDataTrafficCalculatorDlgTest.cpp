// The traffic calculator: the estimate's arithmetic and what the dialog takes from the module's
// parameters (hidden channels, the cloud mode).

#include "ui/dialogs/TfrmDataTrafficCalculatorDlg.h"

#include "data/TdmMain.h"
#include "platform/TLanguageManager.h"
#include "ui/DialogTestSupport.h"
#include "ui/MainWindowTestSupport.h"
#include "ui/UiTestSupport.h"

#include <QAction>
#include <QApplication>
#include <QGroupBox>
#include <QLabel>
#include <QLineEdit>
#include <QPoint>
#include <QRect>
#include <QSpinBox>
#include <QTest>

#include <gtest/gtest.h>

#include <cmath>
#include <functional>
#include <utility>

namespace
{
TTrafficInput::TChannel Channel(const char* protocol, long double heartbeat, bool shown = true)
{
    return {shown, protocol, heartbeat};
}

// The module's channels 1 to shown have a server address, each heartbeat every minute over YUX; the
// module reports to the cloud when cloud is set.
void SetChannels(TdmMain& dm, int shown, bool cloud)
{
    TMemData& p = dm.mdModuleProperties;
    p.Edit();
    for (int n = 1; n <= 4; ++n)
    {
        const QString channel = "IPC" + QString::number(n) + ":CFG.";
        p.FieldByName(channel + "IP").SetAsString(n <= shown ? "192.0.2." + QString::number(10 + n) : "");
        p.FieldByName(channel + "PROTO").SetAsString("YUX");
        p.FieldByName(channel + "LFQ").SetValue(60000);
    }
    p.FieldByName("SYS:CONF.SMODE").SetAsString(cloud ? "NET" : "GSM");
    p.Post();
}

// Shows a calculator over dm in the built-in language and then in English, running script in each
// showing (which closes the dialog).
void ShowInEitherLanguage(TdmMain& dm, const std::function<void(TfrmBaseDlg&)>& script)
{
    TRecordingModes modes;
    TMessageDialogFixture messages(&modes);
    TLanguageManager& languages = TLanguageManager::Instance();
    ASSERT_TRUE(DlgTest::LoadShippedEnglish());
    const DlgTest::TBuiltInLanguageAfter builtIn;
    for (const int language : {TLanguageManager::BuiltInLanguageId, 1033})
    {
        SCOPED_TRACE(language);
        ASSERT_TRUE(languages.SetActiveLanguage(language));
        TfrmDataTrafficCalculatorDlg dialog(&modes, dm);
        TfrmBaseDlg::QueueModalScript(script);
        EXPECT_EQ(dialog.ShowModal(), mrCancel);
    }
}
} // namespace

TEST(TTrafficCalculation, ChannelsSignalsAndTheCloud)
{
    struct TCase
    {
        const char* name;
        TTrafficInput input;
        TTrafficResult expected;
    };
    const long double mb = 1024.0L * 1024.0L;
    TTrafficInput yux;
    yux.Channels[0] = Channel("YUX", 60000);
    TTrafficInput protocols;
    protocols.Channels = {Channel("SIA IP", 30000), Channel("VORNMON", 90000), Channel("SURGARD", 60000),
                          Channel("YUX", 0)};
    TTrafficInput hidden;
    hidden.Channels = {Channel("YUX", 60000, false), Channel("VORNMON", 60000, false), {}, {}};
    TTrafficInput counts;
    counts.Signals = 1000;
    counts.Emails = 20;
    counts.Pushes = 9999;
    TTrafficInput cloud = counts;
    cloud.Vornapi = true;

    const TCase cases[] = {
        // 86400 / 60000 * 1000 * 31 * 218 = 9,731,520 bytes
        {"YUX every minute", yux, {{9731520 / mb, 0, 0, 0, 0, 0, 0, 0}, 9731520 / mb}},
        // 86400 / 30000 * 1000 * 31 * 513 = 45,800,640; 86400 / 90000 * 1000 * 31 * 574 = 17,082,240 (whole
        // part); an unknown protocol and a heartbeat of 0 count 0
        {"protocols", protocols, {{45800640 / mb, 17082240 / mb, 0, 0, 0, 0, 0, 0}, (45800640 + 17082240) / mb}},
        {"hidden channels", hidden, {}},
        {"counts", counts, {{0, 0, 0, 0, 567000 / mb, 21020 / mb, 10508949 / mb, 0}, (567000 + 21020 + 10508949) / mb}},
        {"cloud",
         cloud,
         {{0, 0, 0, 0, 747000 / mb, 21020 / mb, 10508949 / mb, 12349470 / mb},
          (747000 + 21020 + 10508949 + 12349470) / mb}},
    };
    for (const TCase& c : cases)
    {
        SCOPED_TRACE(c.name);
        const TTrafficResult result = TfrmDataTrafficCalculatorDlg::CalculateTraffic(c.input);
        for (size_t n = 0; n < 8; ++n)
            EXPECT_NEAR(static_cast<double>(result.Counts[n]), static_cast<double>(c.expected.Counts[n]), 1e-9) << n;
        EXPECT_NEAR(static_cast<double>(result.Summary), static_cast<double>(c.expected.Summary), 1e-9);
    }
}

TEST(TTrafficCalculatorDialog, ShowsTheConfiguredChannelsAndFollowsTheCounts)
{
    TRecordingModes modes;
    TMessageDialogFixture messages(&modes);
    TdmMain dm;
    dm.DoAfterCreated();
    dm.InitModuleProperties();
    SetChannels(dm, 1, false);

    TfrmDataTrafficCalculatorDlg dialog(&modes, dm);
    const QString channelOne = dm.FormatSettings().toString(9.28, 'f', 2) + " MB/hó";
    TfrmBaseDlg::QueueModalScript([&](TfrmBaseDlg&) {
        EXPECT_TRUE(dialog.ChannelGroup(0)->isVisible());
        for (int n = 1; n < 4; ++n)
            EXPECT_FALSE(dialog.ChannelGroup(n)->isVisible()) << n;
        EXPECT_FALSE(dialog.VornapiGroup()->isVisible());
        EXPECT_EQ(dialog.ResultEdit(0)->text(), channelOne);
        EXPECT_EQ(dialog.ResultEdit(1)->text(), dialog.FormatMegabytes(0));
        EXPECT_EQ(dialog.SummaryEdit()->text(), channelOne);
        dialog.SignalsEdit()->selectAll();
        QTest::keyClicks(dialog.SignalsEdit(), "1000");
        EXPECT_EQ(dialog.SignalsEdit()->value(), 1000);
        EXPECT_EQ(dialog.ResultEdit(4)->text(), dialog.FormatMegabytes(567000 / (1024.0L * 1024.0L)));
        QTest::keyClick(&dialog, Qt::Key_Escape);
    });
    EXPECT_EQ(dialog.ShowModal(), mrCancel);

    // The cloud mode shows the cloud's share, and the counters start from 0 again.
    TMemData& p = dm.mdModuleProperties;
    p.Edit();
    p.FieldByName("SYS:CONF.SMODE").SetAsString("NET");
    p.Post();
    TfrmBaseDlg::QueueModalScript([&](TfrmBaseDlg& shown) {
        EXPECT_TRUE(dialog.VornapiGroup()->isVisible());
        EXPECT_EQ(dialog.SignalsEdit()->value(), 0);
        EXPECT_NEAR(static_cast<double>(dialog.Result().Counts[7]), 11.777372360229492, 1e-12);
        EXPECT_NEAR(static_cast<double>(dialog.Result().Summary), 9731520 / 1048576.0 + 11.777372360229492, 1e-9);
        shown.close();
    });
    EXPECT_EQ(dialog.ShowModal(), mrCancel);
}

// The fields of the channels' groups, the counters' group, the cloud's group and the sum start at one
// x, in either language, and no control is drawn over another or cuts its caption.
TEST(TTrafficCalculatorDialog, TheFieldsShareOneColumn)
{
    TdmMain dm;
    dm.DoAfterCreated();
    dm.InitModuleProperties();
    SetChannels(dm, 4, true);
    ShowInEitherLanguage(dm, [](TfrmBaseDlg& shown) {
        const QMap<int, QStringList> columns = DlgTest::FieldColumns(shown);
        EXPECT_EQ(columns.size(), 1) << DlgTest::ColumnsText(columns);
        EXPECT_EQ(DlgTest::OverlappingWidgets(shown), QStringList());
        EXPECT_EQ(DlgTest::CutLabels(shown), QStringList());
        shown.close();
    });
}

// Each heartbeat shows its unit beside it in the language chosen, and the dialog ends with its
// note at every showing, also one with fewer channels than the last: no band as tall as a line
// stands empty between the note and the buttons.
TEST(TTrafficCalculatorDialog, HeartbeatsShowTheirUnitAndTheNoteEndsTheDialog)
{
    TRecordingModes modes;
    TMessageDialogFixture messages(&modes);
    TdmMain dm;
    dm.DoAfterCreated();
    dm.InitModuleProperties();
    TLanguageManager& languages = TLanguageManager::Instance();
    ASSERT_TRUE(DlgTest::LoadShippedEnglish());
    const DlgTest::TBuiltInLanguageAfter builtIn;
    for (const auto& [language, unit] : {std::pair{TLanguageManager::BuiltInLanguageId, "mp"}, std::pair{1033, "s"}})
    {
        SCOPED_TRACE(language);
        ASSERT_TRUE(languages.SetActiveLanguage(language));
        TfrmDataTrafficCalculatorDlg dialog(&modes, dm);
        for (const int channels : {4, 1})
        {
            SetChannels(dm, channels, channels == 4);
            TfrmBaseDlg::QueueModalScript([unit = QString(unit), channels](TfrmBaseDlg& shown) {
                for (int n = 1; n <= channels; ++n)
                {
                    const auto* heartbeat = DlgTest::Child<QLineEdit>(shown, QString("ceLfq%1").arg(n));
                    const auto* shownUnit = DlgTest::Child<QLabel>(shown, QString("lblLfq%1Unit").arg(n));
                    ASSERT_TRUE(heartbeat && shownUnit);
                    EXPECT_EQ(heartbeat->text(), "60") << n;
                    EXPECT_EQ(shownUnit->text(), unit) << n;
                    const QRect field(heartbeat->mapTo(&shown, QPoint(0, 0)), heartbeat->size());
                    const QRect beside(shownUnit->mapTo(&shown, QPoint(0, 0)), shownUnit->size());
                    EXPECT_TRUE(shownUnit->isVisible() && beside.left() >= field.right() &&
                                beside.top() < field.bottom() && beside.bottom() > field.top())
                        << n;
                }
                const auto* note = DlgTest::Child<QLabel>(shown, "lblTrafficNote");
                const auto* separator = DlgTest::Child<QWidget>(shown, "liSeparator");
                const int noteBottom = note->mapTo(&shown, QPoint(0, note->height())).y();
                const int separatorTop = separator->mapTo(&shown, QPoint(0, 0)).y();
                EXPECT_LT(separatorTop - noteBottom, 2 * note->fontMetrics().height()) << channels << " channels";
                shown.close();
            });
            EXPECT_EQ(dialog.ShowModal(), mrCancel);
        }
    }
}

// The dialog lays out at any size in either language: made as small as it goes it cuts no value
// (the longest heartbeat, the largest counts), made larger it grows no empty band (it stays as tall
// as what it shows, no group taller than its rows).
TEST(TTrafficCalculatorDialog, LaysOutAtAnySizeWithoutEmptyBandsOrCutValues)
{
    TdmMain dm;
    dm.DoAfterCreated();
    dm.InitModuleProperties();
    SetChannels(dm, 4, true);
    TMemData& p = dm.mdModuleProperties;
    p.Edit();
    p.FieldByName("IPC2:CFG.PROTO").SetAsString("SIA IP");
    p.FieldByName("IPC2:CFG.LFQ").SetValue(86400000);
    p.FieldByName("IPC3:CFG.LFQ").SetValue(1000);
    p.Post();
    ASSERT_EQ(p.FieldByName("IPC2:CFG.LFQ.DISPLAY").AsString(), "86400");
    ShowInEitherLanguage(dm, [](TfrmBaseDlg& shown) {
        for (QSpinBox* counter : shown.findChildren<QSpinBox*>())
            counter->setValue(counter->maximum());
        const int fitted = shown.height();
        shown.resize(1, 1);
        QApplication::processEvents();
        EXPECT_EQ(DlgTest::CutEditors(shown), QStringList()) << shown.width() << " x " << shown.height();
        EXPECT_EQ(DlgTest::CutLabels(shown), QStringList());
        shown.resize(1600, 1200);
        QApplication::processEvents();
        EXPECT_GT(shown.width(), 1000);
        EXPECT_EQ(shown.height(), fitted) << "an empty band";
        for (QGroupBox* group : shown.findChildren<QGroupBox*>())
        {
            EXPECT_TRUE(!group->isVisible() || group->height() <= group->sizeHint().height())
                << group->objectName().toStdString() << " " << group->height();
        }
        EXPECT_EQ(DlgTest::OverlappingWidgets(shown), QStringList());
        shown.close();
    });
}

// The calculator names itself, the channels and their heartbeat as the window does, in either
// language: its title is the toolbar's caption, each channel is named as the channels page names it
// (with the channel's name when it has one) and its heartbeat by the page's caption of it.
TEST(TTrafficCalculatorDialog, NamesItselfTheChannelsAndTheirHeartbeatAsTheWindowDoes)
{
    TMainWindowParts parts;
    parts.MakeWindow();
    SetChannels(parts.Main(), 2, false);
    TMemData& p = parts.Main().mdModuleProperties;
    p.Edit();
    p.FieldByName("IPC1:CFG.NAME").SetAsString("Központ");
    p.Post();
    TfrmMain& window = parts.Window();
    window.ShowPage(TPageId::Channels);
    QWidget* page = window.Page(TPageId::Channels);
    QAction* action = ActionNamed(window, "actDataTrafficCalculator");
    ASSERT_TRUE(page && action);
    const auto pageCaption = [page](const QString& field) {
        for (const QLabel* label : page->findChildren<QLabel*>())
            if (label->buddy() && label->buddy()->objectName() == field)
                return label->text();
        return QString("(no caption)");
    };
    const auto pageGroup = [page](const char* name) { return page->findChild<QGroupBox*>(name)->title(); };
    for (const int language : {1033, TLanguageManager::BuiltInLanguageId})
    {
        SCOPED_TRACE(language);
        ASSERT_NO_FATAL_FAILURE(parts.ShowIn(language));
        ASSERT_TRUE(action->isEnabled() && action->isVisible());
        int opened = 0;
        TfrmBaseDlg::QueueModalScript([&](TfrmBaseDlg& shown) {
            ++opened;
            auto& dialog = static_cast<TfrmDataTrafficCalculatorDlg&>(shown);
            EXPECT_EQ(dialog.windowTitle(), action->text());
            EXPECT_EQ(static_cast<QGroupBox*>(dialog.ChannelGroup(0))->title(), pageGroup("lgM1") + ": Központ");
            EXPECT_EQ(static_cast<QGroupBox*>(dialog.ChannelGroup(1))->title(), pageGroup("lgM2"));
            for (int n = 1; n <= 2; ++n)
            {
                const auto* heartbeat = DlgTest::Child<QLineEdit>(shown, QString("ceLfq%1").arg(n));
                QString caption = "(no caption)";
                for (const QLabel* label : shown.findChildren<QLabel*>())
                    if (label->buddy() == heartbeat)
                        caption = label->text();
                EXPECT_EQ(caption, pageCaption(QString("dbceIpcLfq%1").arg(n))) << n;
            }
            shown.close();
        });
        action->trigger();
        EXPECT_EQ(opened, 1);
    }
}
