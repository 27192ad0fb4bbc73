// An input event made in its dialog reaches the simulated module through the write sequence.

#include "DialogTestSupport.h"
#include "datamodules/StagesLinkSupport.h"

#include "data/TdmInEvents.h"
#include "ui/UiTestSupport.h"
#include "ui/dialogs/CreateForm.h"
#include "ui/dialogs/TfrmInEventDlg.h"
#include "ui/widgets/TCheckListCombo.h"
#include "ui/widgets/TFieldBinding.h"

#include <QLineEdit>
#include <QPushButton>
#include <QRegularExpression>
#include <QTest>

namespace
{
using namespace StagesTest;

// Starts the device tables from the event-tables.txt image with the scheme and admin-permission
// tables. It sets the dmMain, dmInEvents and frmInEventDlg globals that the dialog uses.
class InEventDlgEndToEndTest : public DeviceTablesLinkTest
{
protected:
    void SetUp() override
    {
        ASSERT_NO_FATAL_FAILURE(
            StartTables("event-tables.txt", {TConfigTable::Schemes, TConfigTable::AdminPermissions}));
        dmMain = stages->dm.get();
        in = std::make_unique<TdmInEvents>(*stages->dm, nullptr, nullptr);
        dmInEvents = in.get();
        messages = std::make_unique<TMessageDialogFixture>();
        CreateForm(frmInEventDlg, nullptr);
    }

    void TearDown() override
    {
        // Teardown runs in reverse of SetUp: the form goes before the modules it reads, the
        // globals are cleared, and the tables are stopped last.
        TfrmBaseDlg::ClearModalScripts();
        delete frmInEventDlg;
        messages.reset();
        dmInEvents = nullptr;
        in.reset();
        dmMain = nullptr;
        StopDeviceTables();
    }

    // The module's four inputs as the input lookup lists them.
    void ListInputs()
    {
        TMemData& ins = in->mdIns;
        // Closing and reopening empties the table. Four rows, IDs 1 to 4 captioned IN1 to IN4, are
        // then listed.
        ins.Close();
        ins.Open();
        for (int i = 1; i <= 4; ++i)
        {
            ins.Append();
            ins.FieldByName("ID").SetValue(QString::number(i));
            ins.FieldByName("CAPTION").SetValue("IN" + QString::number(i));
            ins.Post();
        }
    }

    // "column=value" of the image's row whose name is given.
    QString ImageValue(const QString& name, const QString& column)
    {
        QFile file(ImageFile("event-tables.txt"));
        EXPECT_TRUE(file.open(QIODevice::ReadOnly));
        const QStringList lines = QString::fromUtf8(file.readAll()).split('\n');
        // Finds the INEV table header in the image. The next line holds "key=col,col,…", and the
        // part after '=' gives the column names used to index each row.
        const qsizetype at = lines.indexOf(QRegularExpression("^\\[TABLE INEV \\d+\\]$"));
        const QStringList columns = lines.value(at + 1).section('=', 1).split(',');
        for (const QStringList& row : Image().Rows("INEV"))
            if (row.value(columns.indexOf("name")) == name)
                return row.value(columns.indexOf(column));
        // Returned when no row has the name, so a missing event fails the comparison instead of
        // crashing.
        return "(no row)";
    }

    std::unique_ptr<TdmInEvents> in;
    std::unique_ptr<TMessageDialogFixture> messages;
};

TEST_P(InEventDlgEndToEndTest, AnEventMadeInTheDialogIsWritten)
{
    // Stage 0 runs before the dialog, and stage 1 afterwards writes the new event to the module.
    ASSERT_TRUE(stages->Run(0));
    ListInputs();
    const int rows = in->mdInEvents.RecordCount();

    frmInEventDlg->FillValidationArray();
    in->AppendInEvents();
    frmInEventDlg->SetEditState(esAppend);
    TfrmBaseDlg::QueueModalScript([](TfrmBaseDlg& dialog) {
        auto& d = static_cast<TfrmEventDlgBase&>(dialog);
        QLineEdit* name = DlgTest::Child<QLineEdit>(d, "dbmeName");
        name->setFocus();
        QTest::keyClicks(name, "Garage");
        d.CommitEditors();
        TLookupCombo* input = DlgTest::Child<TLookupCombo>(d, "dblcInid");
        // setCurrentIndex does not emit activated, which only user picks raise, so it is emitted
        // by hand. Index 1 is the second input, which the image stores as inid "2".
        input->setCurrentIndex(1);
        emit input->activated(1);
        // Item index 2 is the third entry, so s3 is expected as "1".
        DlgTest::Child<TCheckListCombo>(d, "ccbbSMS")->SetChecked(2, true);
        QTest::mouseClick(d.OkButton(), Qt::LeftButton);
    });
    ASSERT_EQ(frmInEventDlg->ShowModal(nullptr), mrOk);
    EXPECT_EQ(in->mdInEvents.RecordCount(), rows + 1);

    ASSERT_TRUE(stages->Run(1));
    EXPECT_EQ(stages->Status(), 0);
    EXPECT_TRUE(ui.messages.isEmpty()) << ui.messages.join(" | ").toStdString();
    EXPECT_EQ(ImageValue("Garage", "inid"), "2");
    // The three code columns are compared as one joined string.
    EXPECT_EQ(ImageValue("Garage", "ccode") + ImageValue("Garage", "cpart") + ImageValue("Garage", "czone"),
              "13001002");
    EXPECT_EQ(ImageValue("Garage", "s3"), "1");
    EXPECT_EQ(ImageValue("Garage", "sname"), "DEFAULT");
}

INSTANTIATE_TEST_SUITE_P(Links, InEventDlgEndToEndTest, testing::Values(TLink::InProcess), LinkName);
} // namespace
