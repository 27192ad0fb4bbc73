// The voice slots of the modem variant.
#include "data/TdmVoiceCaptions.h"

#include "data/QueueJob.h"
#include "data/RowState.h"
#include "data/TFieldCaptions.h"
#include "data/TUiLink.h"
#include "data/TdmMain.h"

#include "platform/TLanguageManager.h"

#include <set>

// Global pointer to the data module; this file declares it null and never assigns it.
TdmVoiceCaptions* dmVoiceCaptions = nullptr;

// Registers the default texts for the keys that the progress bar and the delete flow look up
// through LangText.
void TdmVoiceCaptions::RegisterTexts()
{
    TLanguageManager::Instance().RegisterConstants({
        {"VoiceCaptionsShemas", "A hang azonosítók letöltése folyamatban van, kérem várjon!"},
        {"DeleteVoiceQuestion", "Biztosan törli a modulból a %s hangot?"},
        {"DeleteVoiceSuccess", "A hangtörlés sikeres."},
        {"DeleteVoiceFailed", "A hang törlése sikertelen!"},
    });
}

// The device table reads table "VFLIST" into main.mdVoiceCaptions as three columns (NAME, CAPTION,
// ST). It uses VoiceCaptionsShemas as its progress text and blSkip for lines that StoreLine
// rejects.
TdmVoiceCaptions::TdmVoiceCaptions(TdmMain& main)
    : TdmBase("dmVoiceCaptions"), TDeviceTable(main, main.mdVoiceCaptions,
                                               {TConfigTable::VoiceCaptions,
                                                "VFLIST",
                                                "VoiceCaptionsShemas",
                                                {"NAME", "CAPTION", "ST"},
                                                3,
                                                blSkip,
                                                "RefreshVoiceCaptions (dmMain)"})
{
    RegisterTexts();
    TMemData& t = Memdata();
    // The table is closed before the calculated INDEX field is added; Init opens it again.
    t.Close();
    t.AddCalculatedField("INDEX", TFieldType::String, 2);
    // INDEX is worked out by the static handler whenever the table calculates its fields, so it
    // follows NAME.
    t.OnCalcFields = [](TMemData& table) { mdVoiceCaptionsCalcFields(table); };
    // Stages are registered before Init fills the default slots. The module joins the main
    // module's list last, once its table holds rows.
    RegisterStages();
    Init();
    Localize();
    main.AddDeviceTableModule(this);
}

TdmVoiceCaptions::~TdmVoiceCaptions()
{
    // Takes the module off the main module's list and replaces the VoiceCaptions stage
    // registration with an empty one.
    Main().RemoveDeviceTableModule(this);
    Main().RegisterTableStage(TConfigTable::VoiceCaptions, {});
}

void TdmVoiceCaptions::mdVoiceCaptionsCalcFields(TMemData& table)
{
    // A numeric NAME is trimmed and zero-padded to two digits: "7" becomes "07" and " 12 " becomes
    // "12". A NAME that is not a number, or is empty, is copied unchanged.
    const QString name = table.FieldByName("NAME").AsString().trimmed();
    bool ok = false;
    const int slot = name.toInt(&ok);
    table.FieldByName("INDEX").SetAsString(ok ? QStringLiteral("%1").arg(slot, 2, 10, QLatin1Char('0')) : name);
}

void TdmVoiceCaptions::Localize()
{
    FieldCaptions::Apply(Memdata(), {
                                        {"INDEX", "ColumnVoiceIndex", "Index"},
                                        {"CAPTION", "ColumnVoiceCaption", "Megnevezés"},
                                        {"ST", "ColumnVoiceRecording", "Felvétel"},
                                    });
}

void TdmVoiceCaptions::Init()
{
    TMemData& t = Memdata();
    // View updates stay off during the rebuild. Close/Open drops every row, so FillUpTo adds all
    // SlotCount slots, and then the cursor goes back to the first row.
    TViewsOff off(t);
    t.Close();
    t.Open();
    FillUpTo(SlotCount);
    t.First();
}

void TdmVoiceCaptions::FillUpTo(int count)
{
    TMemData& t = Memdata();
    // Brings the table to browse mode before the scan moves the cursor and the loop below appends.
    t.CheckBrowseMode();
    std::set<int> present;
    // A NAME that is not a number counts as 0, which matches no slot; the set also absorbs
    // duplicate slot numbers.
    for (t.First(); !t.Eof(); t.Next())
        present.insert(t.FieldByName("NAME").AsString().toInt());
    for (int slot = 1; slot <= count; ++slot)
    {
        // Only gaps are filled. For example, with rows 1 and 3 present and count 3, only slot 2 is
        // appended, with the caption "Audio 2" and state ssNew.
        if (present.count(slot))
            continue;
        t.Append();
        t.FieldByName("NAME").SetAsString(QString::number(slot));
        t.FieldByName("CAPTION").SetAsString("Audio " + QString::number(slot));
        t.FieldByName("STATUS").SetAsInteger(ssNew);
        t.Post();
    }
}

void TdmVoiceCaptions::BeforeRefresh()
{
    // Drops every row, so the lines appended by StoreLine make up the whole list until
    // AfterRefresh fills the gaps.
    Memdata().Close();
    Memdata().Open();
}

void TdmVoiceCaptions::StoreLine(const QStringList& values)
{
    TMemData& t = Memdata();
    const QString piece = values.value(0).trimmed();
    // An empty slot column takes the next position: with 4 rows stored, the line becomes slot 5. A
    // given value must be a whole number of at least 1, otherwise the line is rejected with
    // TBadLine.
    int slot = t.RecordCount() + 1;
    if (!piece.isEmpty())
    {
        bool ok = false;
        slot = piece.toInt(&ok);
        if (!ok || slot < 1)
            throw TBadLine("the slot number is not a number");
    }
    t.Append();
    t.FieldByName("NAME").SetAsString(QString::number(slot));
    t.FieldByName("CAPTION").SetAsString(values.value(1));
    t.FieldByName("ST").SetAsString(values.value(2));
    // Rows taken from the reply get ssNone, unlike the ssNew gap rows that FillUpTo adds.
    t.FieldByName("STATUS").SetAsInteger(ssNone);
    t.Post();
}

void TdmVoiceCaptions::AfterRefresh()
{
    // Slots the reply left out are added as new rows before the base class finishes the refresh.
    FillUpTo(SlotCount);
    TDeviceTable::AfterRefresh();
}

void TdmVoiceCaptions::ModifyVoiceCaption()
{
    Modify("CAPTION");
}

void TdmVoiceCaptions::DeleteVoice()
{
    TMemData& t = Memdata();
    // There is nothing to erase in a closed or empty list.
    if (!t.Active() || t.IsEmpty())
        return;
    // Steps the operation status before queueing; the success paths step it again, and the failure
    // path resets it.
    Main().StepOperationStatusCallback();
    TJob job;
    job.JobType = jtDeleteVoice;
    // The slot's NAME is captured by value and used as the job filter, because the cursor may move
    // before the callback runs.
    const QString slot = t.FieldByName("NAME").AsString();
    job.Filter = slot;
    job.SilentMode = true;
    job.ForcedCallback = true;
    job.CallbackProcedure = [this, slot] {
        TMemData& list = Memdata();
        // When the cursor is still on the erased slot, the common success path handles it.
        if (list.FieldByName("NAME").AsString() == slot)
            return DeleteVoiceSucces();
        // The user moved to another slot while the module erased this one: the erased slot's row is
        // reset and the cursor goes back. A row being edited meanwhile is left alone (the next read
        // shows the module's state).
        if (!list.Editing())
        {
            // The bookmark brings back the user's row after Locate moved the cursor. If Locate
            // finds no row, only the jump back happens.
            const TBookmark back = list.GetBookmark();
            if (list.Locate("NAME", slot))
                ResetErasedRow();
            list.GotoBookmark(back);
        }
        // Same step and message as DeleteVoiceSucces, which cannot be used here because its reset
        // works on the current row.
        Main().StepOperationStatusCallback();
        UiLink().ShowInformation(LangText("DeleteVoiceSuccess"));
    };
    job.CallbackProcedureCaseOfFailure = [this] { DeleteVoiceFailed(); };
    // A job that cannot be queued takes the failure path at once, which resets the status stepped
    // above.
    if (!QueueJob(job, "DeleteVoice (dmMain)"))
        DeleteVoiceFailed();
}

void TdmVoiceCaptions::ResetErasedRow()
{
    TMemData& t = Memdata();
    // Edit is entered only when needed, so a row already in edit keeps its other pending values
    // besides the two set here.
    if (!t.Editing())
        t.Edit();
    t.FieldByName("CAPTION").SetAsString("Audio " + t.FieldByName("NAME").AsString());
    t.FieldByName("ST").SetAsString("0");
    // Posted as a modification, not left in edit for anybody to post: the next write hands the
    // module the slot's state "0" with the caption it has reset itself.
    RowState::PostRow(t, ssModified);
}

void TdmVoiceCaptions::DeleteVoiceSucces()
{
    ResetErasedRow();
    Main().StepOperationStatusCallback();
    UiLink().ShowInformation(LangText("DeleteVoiceSuccess"));
}

void TdmVoiceCaptions::DeleteVoiceFailed()
{
    // Resets the operation status that DeleteVoice stepped, instead of stepping it again.
    Main().ResetReadWriteOperationStatus();
    UiLink().ShowInformation(LangText("DeleteVoiceFailed"));
}
