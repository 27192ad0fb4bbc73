/*
 * Edits the caption of the current row of the voice-caption table through a QDataWidgetMapper over
 * a TMemDataModel. DoBeforeShow points the mapper at the model's current row. actOKExecute
 * validates the text, writes it into the model and posts the row through the voice-caption module.
 * done cancels that module's edit on every other way out.
 */
#include "ui/dialogs/TfrmVoiceCaptionDlg.h"

#include "data/TdmMain.h"
#include "data/TdmVoiceCaptions.h"
#include "platform/TLanguageManager.h"
#include "platform/TMemDataModel.h"
#include "ui/dialogs/Messages.h"
#include "ui/widgets/TTextRules.h"

#include <QAction>
#include <QDataWidgetMapper>
#include <QFormLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>

TfrmVoiceCaptionDlg* frmVoiceCaptionDlg = nullptr;

void TfrmVoiceCaptionDlg::RegisterTexts()
{
    // Registers the Hungarian default texts for the caption and warning keys; the constructor
    // calls this each time it builds the dialog.
    TLanguageManager::Instance().RegisterConstants({
        {"VoiceCaptionCaption", "Hang"},
        {"VoiceCaptionId", "Index"},
        {"VoiceCaptionName", "Megnevezés"},
        {"NameIsRequired", "A név megadása kötelező!"},
        {"NameIsNotUnique", "A névnek egyedinek kell lenni!"},
    });
}

TfrmVoiceCaptionDlg::TfrmVoiceCaptionDlg(TMainWindowModes* mainWindow, TdmMain& dm, TdmVoiceCaptions& captions,
                                         QWidget* parent)
    : TfrmOkCancelDlg(mainWindow, parent), m_Dm(dm), m_Captions(captions)
{
    RegisterTexts();
    setObjectName("frmVoiceCaptionDlg");
    resize(380, 140);

    auto* form = new QFormLayout(lgDialogData);
    dbteId = new QLineEdit(lgDialogData);
    dbteId->setObjectName("dbteId");
    dbteId->setReadOnly(true);
    dbmeName = new QLineEdit(lgDialogData);
    dbmeName->setObjectName("dbmeName");
    form->addRow(NewBuddyLabel(dbteId), dbteId);
    form->addRow(NewBuddyLabel(dbmeName), dbmeName);
    AddCaptions({
        {this, nullptr, TCaptionRole::Text, "VoiceCaptionCaption"},
        {dbteId, nullptr, TCaptionRole::Text, "VoiceCaptionId"},
        {dbmeName, nullptr, TCaptionRole::Text, "VoiceCaptionName"},
    });
    LocalizeCaptions();

    TMemData& table = m_Dm.mdVoiceCaptions;
    const TMemField* caption = table.FindField("CAPTION");
    // The CAPTION field's size becomes the limit only when the field exists and its size is
    // positive; otherwise -1 goes to the validator and maxLength is not set. For example, a size
    // of 20 caps the name at 20 characters in both places.
    const int size = caption && caption->Size() > 0 ? caption->Size() : -1;
    // Reserved and control characters (the apostrophe among them) cannot be typed or pasted.
    dbmeName->setValidator(TextRules::NewTextValidator(dbmeName, TReservedSet::Name, 0, size));
    if (size > 0)
        dbmeName->setMaxLength(size);

    m_Model = new TMemDataModel(&table, this);
    m_Mapper = new QDataWidgetMapper(this);
    m_Mapper->setModel(m_Model);
    // With ManualSubmit, typing never reaches the table; actOKExecute writes the caption itself.
    m_Mapper->setSubmitPolicy(QDataWidgetMapper::ManualSubmit);
    // The read-only box shows the NAME column, the slot's identifier; only the name box is
    // editable.
    m_Mapper->addMapping(dbteId, m_Model->ColumnOfField("NAME"));
    m_Mapper->addMapping(dbmeName, m_Model->ColumnOfField("CAPTION"));

    FormCreate();
}

TfrmVoiceCaptionDlg::~TfrmVoiceCaptionDlg() = default;

void TfrmVoiceCaptionDlg::DoBeforeShow()
{
    TfrmOkCancelDlg::DoBeforeShow();
    // Repositioned on every show, so the mapper loads whichever row is current in the model at
    // that moment.
    m_Mapper->setCurrentIndex(m_Model->CurrentRow());
}

void TfrmVoiceCaptionDlg::DoAfterShow()
{
    dbmeName->setFocus();
}

void TfrmVoiceCaptionDlg::actOKExecute()
{
    const QString caption = dbmeName->text();
    // An empty caption is refused before the uniqueness check, and focus returns to the name box.
    if (caption.isEmpty())
    {
        Messages::Show(this, mtWarning, LangText("NameIsRequired"));
        dbmeName->setFocus();
        return;
    }
    TMemData& table = m_Dm.mdVoiceCaptions;
    if (!m_Dm.Names().IsUnique(caption, table.RecNo()))
    {
        Messages::Show(this, mtWarning, LangText("NameIsNotUnique"));
        dbmeName->setFocus();
        return;
    }
    // The caption goes into the edited row; the row is posted as modified.
    m_Model->setData(m_Model->index(m_Mapper->currentIndex(), m_Model->ColumnOfField("CAPTION")), caption);
    // Cleared before posting, so the done(mrOk) below does not cancel the edit just written.
    m_CancelOnClose = false;
    m_Captions.PostVoiceCaptions(ssModified);
    done(mrOk);
}

void TfrmVoiceCaptionDlg::done(int result)
{
    // Whatever closes the dialog but OK drops the edit, so the next edit starts from the stored row.
    if (m_CancelOnClose || result != mrOk)
        m_Captions.CancelVoiceCaption();
    TfrmOkCancelDlg::done(result);
}
