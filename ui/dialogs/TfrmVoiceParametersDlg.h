#pragma once

#include "ui/dialogs/TfrmOkCancelDlg.h"

#include <QString>

class QAction;
class QLabel;
class QLineEdit;
class QPushButton;
class TLookupCombo;
class TdmMain;

// The voice file dialog: an audio file and the voice slot it is uploaded into. OK is refused with a
// warning until the file name names an existing file.
class TfrmVoiceParametersDlg : public TfrmOkCancelDlg
{
    Q_OBJECT
public:
    TfrmVoiceParametersDlg(TMainWindowModes* mainWindow, TdmMain& dm, QWidget* parent = nullptr);
    ~TfrmVoiceParametersDlg() override;

    QString FileName() const;
    int VoiceIndex() const;
    void SetVoiceIndex(int value);

    void actOpenFileExecute();
    void actOKExecute() override;

    QLineEdit* FileNameEdit() const { return beFileName; }
    TLookupCombo* VoiceIndexList() const { return lcVoiceIndex; }
    QAction* OpenFileAction() const { return actOpenFile; }

    static void RegisterTexts();

protected:
    void DoBeforeShow() override;
    void DoAfterShow() override;

private:
    TdmMain& m_Dm;
    QLineEdit* beFileName = nullptr;
    TLookupCombo* lcVoiceIndex = nullptr;
    QAction* actOpenFile = nullptr;
    QLabel* lblVoiceConvertNote = nullptr;
    QLabel* lblVoiceLengthNote = nullptr;
};

extern TfrmVoiceParametersDlg* frmVoiceParametersDlg;
