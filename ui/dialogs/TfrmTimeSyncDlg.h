#pragma once

#include "ui/dialogs/TfrmOkCancelDlg.h"

#include <QDate>
#include <QString>
#include <QTime>
#include <QTimeZone>

class QAction;
class QPushButton;
class QRadioButton;
class QTimeEdit;

// The clock dialog: the module's clock is set to the system time or to a time of day typed here
// (today's date). After OK the caller reads m_Timestamp, the text the module's clock command takes:
// "YYYY.MM.DD. hh:mm:ss|" and the moment in UTC as "yyyy.MM.dd. HH:mm:ss".
class TfrmTimeSyncDlg : public TfrmOkCancelDlg
{
    Q_OBJECT
public:
    explicit TfrmTimeSyncDlg(TMainWindowModes* mainWindow, QWidget* parent = nullptr);
    ~TfrmTimeSyncDlg() override;

    // The clock text of a local date and time of day in zone (its offset at that moment, daylight
    // saving included). An hour the change to winter time repeats is read as the first one, and an
    // hour the change to summer time skips with the offset before the change.
    static QString TimestampText(const QDate& date, const QTime& time, const QTimeZone& zone);

    void rbSystemTimeClick();
    void rbCustomTimeClick();
    void actOKExecute() override;

    // The zone local times are read in (the system's unless a test sets another).
    void SetTimeZone(const QTimeZone& zone) { m_TimeZone = zone; }

    QRadioButton* SystemTimeButton() const { return rbSystemTime; }
    QRadioButton* CustomTimeButton() const { return rbCustomTime; }
    QTimeEdit* TimeEdit() const { return tieTimestamp; }

    QString m_Timestamp;

    static void RegisterTexts();

protected:
    void DoBeforeShow() override;

private:
    QTimeZone m_TimeZone = QTimeZone::systemTimeZone();
    QRadioButton* rbSystemTime = nullptr;
    QRadioButton* rbCustomTime = nullptr;
    QTimeEdit* tieTimestamp = nullptr;
};

extern TfrmTimeSyncDlg* frmTimeSyncDlg;
