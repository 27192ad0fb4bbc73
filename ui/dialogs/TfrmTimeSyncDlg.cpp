#include "ui/dialogs/TfrmTimeSyncDlg.h"

#include "platform/TLanguageManager.h"
#include "ui/widgets/TTimeOfDayEdit.h"

#include <QAction>
#include <QDateTime>
#include <QFormLayout>
#include <QLabel>
#include <QPushButton>
#include <QRadioButton>
#include <QTimeEdit>
#include <QVBoxLayout>

TfrmTimeSyncDlg* frmTimeSyncDlg = nullptr;

void TfrmTimeSyncDlg::RegisterTexts()
{
    TLanguageManager::Instance().RegisterConstants({
        {"TimeSyncCaption", "Óra szinkronizálás"},
        {"TimeSyncSystemTime", "Rendszeridő"},
        {"TimeSyncCustomTime", "Időpont"},
    });
}

TfrmTimeSyncDlg::TfrmTimeSyncDlg(TMainWindowModes* mainWindow, QWidget* parent) : TfrmOkCancelDlg(mainWindow, parent)
{
    RegisterTexts();
    setObjectName("frmTimeSyncDlg");
    resize(320, 160);

    auto* layout = new QVBoxLayout(lgDialogData);
    rbSystemTime = new QRadioButton(lgDialogData);
    rbSystemTime->setObjectName("rbSystemTime");
    rbSystemTime->setChecked(true);
    rbCustomTime = new QRadioButton(lgDialogData);
    rbCustomTime->setObjectName("rbCustomTime");
    // A time typed "hh:mm:ss" is taken as written.
    tieTimestamp = new TTimeOfDayEdit(lgDialogData);
    tieTimestamp->setObjectName("tieTimestamp");
    tieTimestamp->setEnabled(false);
    auto* time = new QFormLayout;
    time->addRow(NewBuddyLabel(tieTimestamp), tieTimestamp);
    layout->addWidget(rbSystemTime);
    layout->addWidget(rbCustomTime);
    layout->addLayout(time);
    layout->addStretch(1);
    connect(rbSystemTime, &QRadioButton::clicked, this, [this] { rbSystemTimeClick(); });
    connect(rbCustomTime, &QRadioButton::clicked, this, [this] { rbCustomTimeClick(); });

    AddCaptions({
        {this, nullptr, TCaptionRole::Text, "TimeSyncCaption"},
        {rbSystemTime, nullptr, TCaptionRole::Text, "TimeSyncSystemTime"},
        {rbCustomTime, nullptr, TCaptionRole::Text, "TimeSyncCustomTime"},
        {tieTimestamp, nullptr, TCaptionRole::Text, "TimeSyncCustomTime"},
    });
    LocalizeCaptions();
    FormCreate();
}

TfrmTimeSyncDlg::~TfrmTimeSyncDlg() = default;

QString TfrmTimeSyncDlg::TimestampText(const QDate& date, const QTime& time, const QTimeZone& zone)
{
    // The local reading as if it were UTC, less the zone's offset. Offset changes lie months apart,
    // so a day before and a day after give the offsets on either side of one near this moment. A
    // time that both offsets read (the hour repeated at the change to winter time) counts with the
    // earlier, and so does a time neither reads (the hour skipped at the change to summer time).
    const QDateTime reading(date, time, QTimeZone::utc());
    const int before = zone.offsetFromUtc(reading.addDays(-1));
    const int after = zone.offsetFromUtc(reading.addDays(1));
    auto reads = [&](int offset) { return zone.offsetFromUtc(reading.addSecs(-offset)) == offset; };
    const int offset = reads(before) || !reads(after) ? before : after;
    return QStringLiteral("YYYY.MM.DD. hh:mm:ss|") +
           reading.addSecs(-offset).toString(QStringLiteral("yyyy.MM.dd. HH:mm:ss"));
}

void TfrmTimeSyncDlg::DoBeforeShow()
{
    TfrmOkCancelDlg::DoBeforeShow();
    tieTimestamp->setTime(QDateTime::currentDateTime().toTimeZone(m_TimeZone).time());
}

void TfrmTimeSyncDlg::rbSystemTimeClick()
{
    tieTimestamp->setEnabled(rbCustomTime->isChecked());
}

void TfrmTimeSyncDlg::rbCustomTimeClick()
{
    tieTimestamp->setEnabled(rbCustomTime->isChecked());
    tieTimestamp->setTime(QDateTime::currentDateTime().toTimeZone(m_TimeZone).time());
}

void TfrmTimeSyncDlg::actOKExecute()
{
    if (rbCustomTime->isChecked())
    {
        // The time sent is the one the field shows: an entry it does not read as a time is shown
        // back as the time it holds, and the dialog stays open for the user to see it.
        tieTimestamp->interpretText();
        if (tieTimestamp->text() != tieTimestamp->time().toString(tieTimestamp->displayFormat()))
        {
            tieTimestamp->setTime(tieTimestamp->time());
            tieTimestamp->setFocus();
            tieTimestamp->selectAll();
            return;
        }
    }
    if (rbCustomTime->isChecked())
        m_Timestamp =
            TimestampText(QDateTime::currentDateTime().toTimeZone(m_TimeZone).date(), tieTimestamp->time(), m_TimeZone);
    else
        m_Timestamp = QStringLiteral("YYYY.MM.DD. hh:mm:ss|") +
                      QDateTime::currentDateTimeUtc().toString(QStringLiteral("yyyy.MM.dd. HH:mm:ss"));
    m_CancelOnClose = false;
    done(mrOk);
}
