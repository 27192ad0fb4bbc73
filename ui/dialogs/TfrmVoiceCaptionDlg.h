#pragma once

#include "ui/dialogs/TfrmOkCancelDlg.h"

class QAction;
class QDataWidgetMapper;
class QLineEdit;
class QPushButton;
class TMemDataModel;
class TdmMain;
class TdmVoiceCaptions;

// Renames the current voice slot of dmMain.mdVoiceCaptions (opened after ModifyVoiceCaption). OK
// stores a non-empty caption that no other slot has and posts the row as modified; every other
// way out (Mégse, Escape, the window frame) cancels the row's edit.
class TfrmVoiceCaptionDlg : public TfrmOkCancelDlg
{
    Q_OBJECT
public:
    TfrmVoiceCaptionDlg(TMainWindowModes* mainWindow, TdmMain& dm, TdmVoiceCaptions& captions,
                        QWidget* parent = nullptr);
    ~TfrmVoiceCaptionDlg() override;

    void actOKExecute() override;
    void done(int result) override;

    QLineEdit* IdEdit() const { return dbteId; }
    QLineEdit* NameEdit() const { return dbmeName; }

    static void RegisterTexts();

protected:
    void DoBeforeShow() override;
    void DoAfterShow() override;

private:
    TdmMain& m_Dm;
    TdmVoiceCaptions& m_Captions;
    TMemDataModel* m_Model = nullptr;
    QDataWidgetMapper* m_Mapper = nullptr;
    QLineEdit* dbteId = nullptr;
    QLineEdit* dbmeName = nullptr;
};

extern TfrmVoiceCaptionDlg* frmVoiceCaptionDlg;
