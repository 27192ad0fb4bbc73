/*
 * Collects an audio file path and the voice slot to upload it into. The slot list is a lookup over
 * the voice-caption table, with NAME as key and CAPTION as text. The file is typed in or picked
 * with the action at the edit's trailing end. DoBeforeShow preselects the slot of the table's
 * current row and clears the path on each show. actOKExecute closes with OK only when the path
 * names an existing regular file, after which FileName and VoiceIndex hold the choice.
 */
#include "ui/dialogs/TfrmVoiceParametersDlg.h"

#include "data/TdmMain.h"
#include "platform/TLanguageManager.h"
#include "ui/dialogs/Messages.h"
#include "ui/widgets/TFieldBinding.h"
#include "ui/widgets/TFileChooser.h"

#include <QAction>
#include <QFileInfo>
#include <QFormLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QVBoxLayout>

#include <utility>

TfrmVoiceParametersDlg* frmVoiceParametersDlg = nullptr;

void TfrmVoiceParametersDlg::RegisterTexts()
{
    // Registers the Hungarian default texts for the captions, the file-filter names and the two
    // notes; LangText and LocalizeCaptions look them up by key.
    TLanguageManager::Instance().RegisterConstants({
        {"VoiceParametersCaption", "Hangfájl"},
        {"VoiceFileLabel", "Hangfájl"},
        {"VoiceIndexLabel", "Hang"},
        {"AudioFiles", "Hangfájlok"},
        {"AllFiles", "Minden fájl"},
        {"VoiceConvertNote",
         "A kiválasztott hangfájlt a programozó szoftver konvertálni fogja a megfelelő formátumra."},
        {"VoiceLengthNote", "A feltöltött hanganyag hossza maximum 10 másodperc lehet. A vágás automatikus."},
        {"VoiceFileRequired", "Válasszon ki egy létező hangfájlt!"},
    });
}

TfrmVoiceParametersDlg::TfrmVoiceParametersDlg(TMainWindowModes* mainWindow, TdmMain& dm, QWidget* parent)
    : TfrmOkCancelDlg(mainWindow, parent), m_Dm(dm)
{
    RegisterTexts();
    setObjectName("frmVoiceParametersDlg");
    resize(520, 220);

    auto* layout = new QVBoxLayout(lgDialogData);
    auto* form = new QFormLayout;
    beFileName = new QLineEdit(lgDialogData);
    beFileName->setObjectName("beFileName");
    actOpenFile = new QAction(QStringLiteral("…"), this);
    actOpenFile->setObjectName("actOpenFile");
    alActions.append(actOpenFile);
    // The action appears as a button inside the right end of the line edit and runs
    // actOpenFileExecute.
    beFileName->addAction(actOpenFile, QLineEdit::TrailingPosition);
    connect(actOpenFile, &QAction::triggered, this, [this] { actOpenFileExecute(); });
    lcVoiceIndex = new TLookupCombo(lgDialogData);
    lcVoiceIndex->setObjectName("lcVoiceIndex");
    // Shows up to 15 slots in the drop-down before it scrolls.
    lcVoiceIndex->setMaxVisibleItems(15);
    lcVoiceIndex->SetLookup(&m_Dm.mdVoiceCaptions, "NAME", "CAPTION");
    form->addRow(NewBuddyLabel(beFileName), beFileName);
    form->addRow(NewBuddyLabel(lcVoiceIndex), lcVoiceIndex);
    layout->addLayout(form);
    // Each pair holds the address of a label member and its object name. Assigning through the
    // pointer stores the new label in that member, so both notes are created word-wrapped and
    // stacked under the form.
    for (auto [label, note] :
         {std::pair{&lblVoiceConvertNote, "lblVoiceConvertNote"}, std::pair{&lblVoiceLengthNote, "lblVoiceLengthNote"}})
    {
        *label = new QLabel(lgDialogData);
        (*label)->setObjectName(note);
        (*label)->setWordWrap(true);
        layout->addWidget(*label);
    }
    // The stretch keeps the form and notes at the top when the dialog is taller than they need.
    layout->addStretch(1);
    AddCaptions({
        {this, nullptr, TCaptionRole::Text, "VoiceParametersCaption"},
        {beFileName, nullptr, TCaptionRole::Text, "VoiceFileLabel"},
        {lcVoiceIndex, nullptr, TCaptionRole::Text, "VoiceIndexLabel"},
        {actOpenFile, "Hangfájl kiválasztása", TCaptionRole::Tip},
        {lblVoiceConvertNote, nullptr, TCaptionRole::Text, "VoiceConvertNote"},
        {lblVoiceLengthNote, nullptr, TCaptionRole::Text, "VoiceLengthNote"},
    });
    LocalizeCaptions();

    FormCreate();
}

TfrmVoiceParametersDlg::~TfrmVoiceParametersDlg() = default;

QString TfrmVoiceParametersDlg::FileName() const
{
    return beFileName->text();
}

int TfrmVoiceParametersDlg::VoiceIndex() const
{
    // Converts the selected slot's key to a number; toInt yields 0 when the key is empty or not
    // numeric.
    return lcVoiceIndex->KeyValue().toInt();
}

void TfrmVoiceParametersDlg::SetVoiceIndex(int value)
{
    // Selects the slot whose key equals the decimal text, so 3 selects the row whose NAME is "3".
    lcVoiceIndex->SetKeyValue(QString::number(value));
}

void TfrmVoiceParametersDlg::DoBeforeShow()
{
    TfrmOkCancelDlg::DoBeforeShow();
    TMemData& captions = m_Dm.mdVoiceCaptions;
    // The slot of the row selected on the voices page.
    const QString slot = captions.Active() && !captions.IsEmpty() ? captions.FieldByName("NAME").AsString() : "1";
    lcVoiceIndex->SetKeyValue(slot);
    // Each showing starts with an empty file name.
    beFileName->clear();
}

void TfrmVoiceParametersDlg::DoAfterShow()
{
    beFileName->setFocus();
}

void TfrmVoiceParametersDlg::actOpenFileExecute()
{
    TFileChoice choice;
    choice.Open = true;
    // The first filter offers mp3 and wav files; the second lets any file be picked.
    choice.Filters = {LangText("AudioFiles") + " (*.mp3 *.wav)", LangText("AllFiles") + " (*)"};
    const TFileChosen chosen = TFileChooser::ChooseInWorkFolder(this, choice, &m_Dm);
    // A cancelled choice leaves the typed path as it was.
    if (chosen.Accepted)
        beFileName->setText(chosen.FullPath());
}

void TfrmVoiceParametersDlg::actOKExecute()
{
    const QFileInfo file(FileName());
    // isFile is false both for a missing path and for a directory, so either is refused with the
    // same warning and focus returns to the path.
    if (FileName().isEmpty() || !file.isFile())
    {
        Messages::Show(this, mtWarning, LangText("VoiceFileRequired"));
        beFileName->setFocus();
        return;
    }
    // Cleared before closing with OK, which marks this close as accepted.
    m_CancelOnClose = false;
    done(mrOk);
}
