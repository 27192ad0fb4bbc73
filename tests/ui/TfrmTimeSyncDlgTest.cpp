// The clock dialog: the UTC text of a local time in Europe/Budapest checked against Python's
// zoneinfo, the choice between the system time and a typed time of day, and a time typed key by
// key.

#include "ui/dialogs/TfrmTimeSyncDlg.h"

#include "support/ExternalTool.h"
#include "ui/UiTestSupport.h"

#include <QApplication>
#include <QDateTime>
#include <QLineEdit>
#include <QPushButton>
#include <QRadioButton>
#include <QTest>
#include <QTimeEdit>

#include <gtest/gtest.h>

#include <functional>

namespace
{
const QString Prefix = QStringLiteral("YYYY.MM.DD. hh:mm:ss|");

// Local "yyyy-MM-dd HH:mm:ss" lines in, "yyyy.MM.dd. HH:mm:ss" UTC lines out (fold 0: an hour the
// change to winter time repeats is read as the first, a skipped hour with the offset before it).
const char* ZoneinfoScript = R"(
import sys
from datetime import datetime, timezone
from zoneinfo import ZoneInfo
zone = ZoneInfo("Europe/Budapest")
for line in sys.stdin.read().split("\n"):
    if line:
        local = datetime.strptime(line, "%Y-%m-%d %H:%M:%S").replace(tzinfo=zone)
        print(local.astimezone(timezone.utc).strftime("%Y.%m.%d. %H:%M:%S"))
)";

// A click on the radio button's mark.
void Click(QRadioButton* button)
{
    QTest::mouseClick(button, Qt::LeftButton, {}, QPoint(6, button->height() / 2));
}
} // namespace

TEST(TTimeSyncText, LocalTimesInBudapestGiveTheUtcThatZoneinfoGives)
{
    const QTimeZone zone("Europe/Budapest");
    ASSERT_TRUE(zone.isValid());
    const QStringList locals = {
        "2026-01-15 12:00:00", // winter, UTC+1
        "2026-07-15 12:00:00", // summer, UTC+2
        "2026-01-15 00:30:00", // just after midnight: the previous day in UTC
        "2026-07-01 01:59:59", // the same in summer
        "2026-01-01 00:00:00", // the previous year
        "2026-03-29 01:59:59", // the change to summer time: before it
        "2026-03-29 03:00:00", // ... after it
        "2026-03-29 12:00:00",
        "2026-03-29 02:30:00", // ... an hour the change skips
        "2026-10-25 01:59:59", // the change to winter time: before it
        "2026-10-25 03:00:00", // ... after it
        "2026-10-25 12:00:00",
        "2026-10-25 02:30:00", // ... an hour the change repeats
    };
    const TToolResult python = RunPython(ZoneinfoScript, {}, locals.join('\n').toUtf8());
    ASSERT_TRUE(python.Ok()) << python.errors.toStdString();
    const QStringList expected = QString::fromUtf8(python.output).split('\n', Qt::SkipEmptyParts);
    ASSERT_EQ(expected.size(), locals.size());
    for (int i = 0; i < locals.size(); ++i)
    {
        SCOPED_TRACE(locals[i].toStdString());
        const QDateTime local = QDateTime::fromString(locals[i], "yyyy-MM-dd HH:mm:ss");
        EXPECT_EQ(TfrmTimeSyncDlg::TimestampText(local.date(), local.time(), zone), Prefix + expected[i]);
    }
}

class TTimeSyncDialog : public testing::Test
{
protected:
    TTimeSyncDialog() { dialog.SetTimeZone(QTimeZone("Europe/Budapest")); }

    TRecordingModes modes;
    TMessageDialogFixture messages{&modes};
    TfrmTimeSyncDlg dialog{&modes};
};

TEST_F(TTimeSyncDialog, CustomTimeOfDayIsSentAsTodaysUtc)
{
    TfrmBaseDlg::QueueModalScript([](TfrmBaseDlg& shown) {
        auto& d = static_cast<TfrmTimeSyncDlg&>(shown);
        EXPECT_TRUE(d.SystemTimeButton()->isChecked());
        EXPECT_FALSE(d.TimeEdit()->isEnabled());
        Click(d.CustomTimeButton());
        EXPECT_TRUE(d.TimeEdit()->isEnabled());
        d.TimeEdit()->setTime(QTime(12, 0, 0));
        QTest::mouseClick(d.OkButton(), Qt::LeftButton);
    });
    ASSERT_EQ(dialog.ShowModal(), mrOk);
    const QTimeZone zone("Europe/Budapest");
    const QDate today = QDateTime::currentDateTime().toTimeZone(zone).date();
    // Near midnight the date may turn between the dialog's OK and this line.
    EXPECT_TRUE(dialog.m_Timestamp == TfrmTimeSyncDlg::TimestampText(today, QTime(12, 0), zone) ||
                dialog.m_Timestamp == TfrmTimeSyncDlg::TimestampText(today.addDays(-1), QTime(12, 0), zone))
        << dialog.m_Timestamp.toStdString();
}

TEST_F(TTimeSyncDialog, SystemTimeIsNowInUtcAndCancelLeavesNoTimestamp)
{
    TfrmBaseDlg::QueueModalScript([](TfrmBaseDlg& shown) {
        auto& d = static_cast<TfrmTimeSyncDlg&>(shown);
        Click(d.CustomTimeButton());
        Click(d.SystemTimeButton());
        EXPECT_FALSE(d.TimeEdit()->isEnabled());
        QTest::mouseClick(d.OkButton(), Qt::LeftButton);
    });
    const QDateTime before = QDateTime::currentDateTimeUtc().addSecs(-1);
    ASSERT_EQ(dialog.ShowModal(), mrOk);
    const QDateTime after = QDateTime::currentDateTimeUtc().addSecs(1);
    ASSERT_TRUE(dialog.m_Timestamp.startsWith(Prefix));
    QDateTime sent = QDateTime::fromString(dialog.m_Timestamp.mid(Prefix.size()), "yyyy.MM.dd. HH:mm:ss");
    sent.setTimeZone(QTimeZone::utc());
    EXPECT_TRUE(sent >= before && sent <= after) << dialog.m_Timestamp.toStdString();

    dialog.m_Timestamp.clear();
    TfrmBaseDlg::QueueModalScript([](TfrmBaseDlg& shown) { QTest::keyClick(&shown, Qt::Key_Escape); });
    EXPECT_EQ(dialog.ShowModal(), mrCancel);
    EXPECT_TRUE(dialog.m_Timestamp.isEmpty());
}

// A time typed into the field is the time shown and the time sent, wherever the cursor was in the
// hour: the field entered by Tab (its whole time selected), the cursor before or inside the hour,
// the hour selected; typed with its separators, without them, or with a one-digit hour.
TEST_F(TTimeSyncDialog, TimeTypedIntoTheFieldIsTheTimeSent)
{
    struct TCase
    {
        const char* name;
        std::function<void(QTimeEdit&)> enter;
        const char* keys;
    };
    const auto cursorAt = [](int position) {
        return [position](QTimeEdit& edit) {
            edit.setFocus(Qt::MouseFocusReason);
            auto* line = edit.findChild<QLineEdit*>();
            line->deselect();
            line->setCursorPosition(position);
        };
    };
    const TCase cases[] = {
        {"entered by Tab", [](QTimeEdit& edit) { edit.setFocus(Qt::TabFocusReason); }, "08:15:00"},
        {"cursor before the hour", cursorAt(0), "08:15:00"},
        {"cursor inside the hour", cursorAt(1), "08:15:00"},
        {"hour selected",
         [](QTimeEdit& edit) {
             edit.setFocus(Qt::MouseFocusReason);
             edit.setSelectedSection(QDateTimeEdit::HourSection);
         },
         "08:15:00"},
        {"without separators", [](QTimeEdit& edit) { edit.setFocus(Qt::TabFocusReason); }, "081500"},
        {"one-digit hour", [](QTimeEdit& edit) { edit.setFocus(Qt::TabFocusReason); }, "8:15:00"},
    };
    const QTimeZone zone("Europe/Budapest");
    for (const TCase& c : cases)
    {
        SCOPED_TRACE(c.name);
        QString shown;
        TfrmBaseDlg::QueueModalScript([&c, &shown](TfrmBaseDlg& opened) {
            auto& d = static_cast<TfrmTimeSyncDlg&>(opened);
            QApplication::setActiveWindow(&d);
            Click(d.CustomTimeButton());
            d.TimeEdit()->setTime(QTime(10, 20, 35));
            c.enter(*d.TimeEdit());
            QTest::keyClicks(d.TimeEdit(), c.keys);
            shown = d.TimeEdit()->text();
            QTest::mouseClick(d.OkButton(), Qt::LeftButton);
        });
        ASSERT_EQ(dialog.ShowModal(), mrOk);
        EXPECT_EQ(shown, "08:15:00");
        const QDate today = QDateTime::currentDateTime().toTimeZone(zone).date();
        EXPECT_TRUE(dialog.m_Timestamp == TfrmTimeSyncDlg::TimestampText(today, QTime(8, 15), zone) ||
                    dialog.m_Timestamp == TfrmTimeSyncDlg::TimestampText(today.addDays(-1), QTime(8, 15), zone))
            << dialog.m_Timestamp.toStdString();
    }
}
