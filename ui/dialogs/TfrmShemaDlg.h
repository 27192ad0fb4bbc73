#pragma once

#include "ui/dialogs/TfrmRecordDlg.h"

#include <QString>

#include <array>

class QLineEdit;
class QWidget;
class TLookupCombo;
class TdmMain;
class TdmShemas;

// The editor of one notification template: the current row of the templates table, which the opener
// has appended, cloned or put into edit. A unique name (fixed once the template exists) and up to six
// channels in priority order, each with its requirement; a channel may be named once. OK posts the
// row (new for an appended one, modified otherwise); any other way out cancels it.
//
// Wi-Fi models show four channels; the stored fifth and sixth still count when repetitions are sought.
class TfrmShemaDlg : public TfrmRecordDlg
{
    Q_OBJECT
public:
    static constexpr int ChannelCount = 6;
    static constexpr int NameLength = 20;

    TfrmShemaDlg(TMainWindowModes* mainWindow, TdmMain& main, TdmShemas& shemas, QWidget* parent = nullptr);
    ~TfrmShemaDlg() override;

    // The first row (2..6) whose non-empty channel an earlier row names already; 0 when none does.
    int FindRepeatedChannel() const;

    static void RegisterTexts();

protected:
    void DoBeforeShow() override;
    void DoAfterShow() override;
    void actOKExecute() override;
    void CancelRecord() override;

private:
    // The requirement list of a row can be chosen while the row names a channel.
    void ChannelChanged(int row);

    TdmMain& m_Main;
    TdmShemas& m_Shemas;
    QString m_ClonedName;

    QLineEdit* dbmeName = nullptr;
    std::array<TLookupCombo*, ChannelCount> dblcChannel{};
    std::array<TLookupCombo*, ChannelCount> dblcRequired{};
    QWidget* lgChannel5 = nullptr;
    QWidget* lgChannel6 = nullptr;
};

extern TfrmShemaDlg* frmShemaDlg;
