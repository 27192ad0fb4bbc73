// The QR code dialog: the code a mobile application reads (decoded by zbarimg), its bitmap file and
// print, and what happens without a code or when a file cannot be written.

#include "ui/dialogs/TfrmGenerateQrCodeDlg.h"

#include "data/TdmMain.h"
#include "support/ExternalTool.h"
#include "support/QtPrinters.h"
#include "support/SyncRecorder.h"
#include "support/TLogCapture.h"
#include "support/TempFolders.h"
#include "ui/UiTestSupport.h"
#include "ui/widgets/TFieldBinding.h"
#include "ui/widgets/TFileChooser.h"

#include <QClipboard>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QGuiApplication>
#include <QLabel>
#include <QLineEdit>
#include <QRegularExpression>
#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <sys/stat.h>

namespace
{
// The module identity every test starts from; SetModule writes these three into the module
// properties, and Expected joins them with the slot, separated by commas.
const QString Mac = QStringLiteral("00:1A:2B:3C:4D:5E");
const QString Address = QStringLiteral("192.0.2.7");
const QString Port = QStringLiteral("5001");

// What zbarimg reads from a picture file: the symbol's bytes as they are.
QByteArray Decode(const QString& file)
{
    // "--raw" and "-Sbinary" make zbarimg print the symbol's bytes unchanged, so the byte order
    // mark at the start survives and can be compared.
    const TToolResult zbar = RunTool("zbarimg", {"--raw", "-q", "-Sbinary", file});
    EXPECT_TRUE(zbar.Ok()) << zbar.errors.toStdString();
    QByteArray bytes = zbar.output;
    // Only one trailing newline is removed, so that the result compares exactly with Expected.
    if (bytes.endsWith('\n'))
        bytes.chop(1);
    return bytes;
}

QByteArray Expected(const QString& slot)
{
    return QByteArray("\xEF\xBB\xBF") + (Mac + "," + Address + "," + Port + "," + slot).toUtf8();
}

// The mode bits of a file or folder.
int Mode(const QString& path)
{
    struct stat info = {};
    // Masking with 0777 keeps only the permission bits. A failed stat gives -1, so a missing file
    // never equals 0600 or 0700.
    return ::stat(QFile::encodeName(path).constData(), &info) == 0 ? static_cast<int>(info.st_mode & 0777) : -1;
}
} // namespace

class TQrCodeDialog : public testing::Test
{
protected:
    // Readies the data module, fills its module properties with the test identity, drops chooser
    // answers a previous test left queued, and makes the temporary folder the work directory.
    TQrCodeDialog()
    {
        dm.DoAfterCreated();
        dm.InitModuleProperties();
        SetModule(Mac, Address, Port);
        TFileChooser::ClearAnswers();
        dm.SetSetting("WORK_DIRECTORY", folder.path() + "/");
    }
    ~TQrCodeDialog() override
    {
        // The print-to-file path and printer lookup are static and outlive one test, so they are
        // reset here.
        TfrmGenerateQrCodeDlg::SetPrintToFile(QString());
        TfrmGenerateQrCodeDlg::SetDefaultPrinterLookup(nullptr);
        TFileChooser::ClearAnswers();
    }

    void SetModule(const QString& mac, const QString& address, const QString& port)
    {
        TMemData& p = dm.mdModuleProperties;
        // The three writes sit between Edit and Post so that they are stored as one change of the
        // properties row.
        p.Edit();
        p.FieldByName("DEV:UCFG.MAC").SetAsString(mac);
        p.FieldByName("REM:IPR1.IP").SetAsString(address);
        p.FieldByName("REM:IPR1.PORT").SetAsString(port);
        p.Post();
    }

    // Shows the dialog, runs script in it, then closes it.
    void Show(std::function<void()> script)
    {
        // The script is queued before ShowModal because ShowModal blocks. The script runs inside
        // the shown dialog, and closing it lets ShowModal return.
        TfrmBaseDlg::QueueModalScript([script](TfrmBaseDlg& shown) {
            script();
            shown.close();
        });
        dialog.ShowModal();
    }

    // Members are built in declaration order: modes before the message fixture and the dialog that
    // take its address, and dm before the dialog that takes it.
    TRecordingModes modes;
    TMessageDialogFixture messages{&modes};
    TdmMain dm;
    QTemporaryDir folder;
    TfrmGenerateQrCodeDlg dialog{&modes, dm};
};

TEST_F(TQrCodeDialog, ShownAndSavedCodesReadAsTheModulesRegistrationText)
{
    ASSERT_TRUE(folder.isValid());
    Show([&] {
        EXPECT_EQ(dialog.IdentifierEdit()->text(), Mac);
        // The text carries the slot as its last part, without the byte order mark that the decoded
        // symbol has.
        EXPECT_EQ(dialog.QrCodeText(), Mac + "," + Address + "," + Port + ",1");
        const QString shown = folder.filePath("shown.png");
        ASSERT_TRUE(dialog.QrCodePicture()->pixmap().save(shown));
        EXPECT_EQ(Decode(shown), Expected("1"));

        // Saved without a suffix: ".bmp" is added, the file is the owner's only.
        EXPECT_EQ(dialog.ProposedFileName(), "00_1A_2B_3C_4D_5E_" + dialog.AppidList()->currentText() + ".bmp");
        // The answer has no suffix, so the file is expected as "code.bmp".
        TFileChooser::QueueAnswer(folder.filePath("code"));
        dialog.SaveAction()->trigger();
        EXPECT_EQ(TFileChooser::LastChoice().ProposedName, dialog.ProposedFileName());
        const QString saved = folder.filePath("code.bmp");
        ASSERT_TRUE(QFileInfo::exists(saved));
        EXPECT_EQ(Mode(saved), 0600);
        // The saved bitmap is checked at 500 by 500 pixels, and so is the copied image below.
        EXPECT_EQ(QImage(saved).size(), QSize(500, 500));
        EXPECT_EQ(Decode(saved), Expected("1"));

        dialog.CopyAction()->trigger();
        EXPECT_EQ(QGuiApplication::clipboard()->image().size(), QSize(500, 500));

        // Another slot encodes again; the same slot again keeps the picture.
        const qint64 first = dialog.QrCodeImage().cacheKey();
        dialog.AppidList()->SetKeyValue("2");
        const qint64 second = dialog.QrCodeImage().cacheKey();
        EXPECT_NE(second, first);
        dialog.AppidList()->SetKeyValue("2");
        EXPECT_EQ(dialog.QrCodeImage().cacheKey(), second);
        TFileChooser::QueueAnswer(folder.filePath("slot2.bmp"));
        dialog.SaveAction()->trigger();
        EXPECT_EQ(Decode(folder.filePath("slot2.bmp")), Expected("2"));
        // Slot 1 is restored so that the reopened dialog sees the same data as the kept picture.
        dialog.AppidList()->SetKeyValue("1");
    });
    // Reopened with the same data: not encoded again.
    const qint64 kept = dialog.QrCodeImage().cacheKey();
    Show([&] { EXPECT_EQ(dialog.QrCodeImage().cacheKey(), kept); });
}

TEST_F(TQrCodeDialog, PrintKeepsAPrivateCopyAndWithoutAPrinterSaysSo)
{
    const QString pdf = folder.filePath("printed.pdf");
    // With a path set, printing goes to this PDF instead of a printer; the test then checks the
    // "%PDF-" header.
    TfrmGenerateQrCodeDlg::SetPrintToFile(pdf);
    Show([&] { dialog.PrintAction()->trigger(); });
    QFile printed(pdf);
    ASSERT_TRUE(printed.open(QIODevice::ReadOnly));
    EXPECT_TRUE(printed.read(5).startsWith("%PDF-"));
    const QString copy = dialog.LastPrintFile();
    // Each print also leaves a bitmap copy named QR-Code_ plus 14 digits in PrintFolder. The copy
    // is mode 0600 and the folder 0700.
    ASSERT_TRUE(copy.startsWith(TfrmGenerateQrCodeDlg::PrintFolder())) << copy.toStdString();
    EXPECT_TRUE(QFileInfo(copy).fileName().contains(QRegularExpression("^QR-Code_\\d{14}\\.bmp$")));
    EXPECT_EQ(Mode(copy), 0600);
    EXPECT_EQ(Mode(TfrmGenerateQrCodeDlg::PrintFolder()), 0700);
    EXPECT_EQ(Decode(copy), Expected("1"));

    // No default printer: the user is told.
    TfrmGenerateQrCodeDlg::SetPrintToFile(QString());
    // Printing to file is turned off first so that the lookup is consulted; an empty name means
    // there is no default printer.
    TfrmGenerateQrCodeDlg::SetDefaultPrinterLookup([] { return QString(); });
    std::vector<TShownMessage> shown;
    Show([&] {
        // The answer is queued before the trigger because the error box is modal.
        TMessageDialogFixture::QueueRecordAndAnswer(shown, mrOk);
        dialog.PrintAction()->trigger();
    });
    ASSERT_EQ(shown.size(), 1u);
    EXPECT_EQ(shown[0].type, mtError);
    EXPECT_TRUE(shown[0].text.contains("Nincs alapértelmezett nyomtató")) << shown[0].text.toStdString();
}

// The box names the file or folder in Hungarian; the system's reason goes to the log.
TEST_F(TQrCodeDialog, AFileThatCannotBeWrittenIsReported)
{
    TLogCapture log;
    const QString target = folder.filePath("missing/folder/code.bmp");
    std::vector<TShownMessage> shown;
    Show([&] {
        TFileChooser::QueueAnswer(target);
        TMessageDialogFixture::QueueRecordAndAnswer(shown, mrOk);
        dialog.SaveAction()->trigger();
    });
    ASSERT_EQ(shown.size(), 1u);
    EXPECT_EQ(shown[0].type, mtError);
    EXPECT_EQ(shown[0].text, "A QR-kód mentése sikertelen!\n" + target);
    // The logged line holds the target followed by ": " and the system's reason, which the box
    // leaves out.
    EXPECT_EQ(log.Count("QrCodeSaveToFile # Failed", target + ": "), 1);

    // The print copy's folder cannot be made: a file has its name.
    QString printFolder = TfrmGenerateQrCodeDlg::PrintFolder();
    // PrintFolder ends with "/", as the expected message shows. Chopping it lets a plain file take
    // the folder's name, so the folder cannot be made.
    printFolder.chop(1);
    ASSERT_TRUE(WriteTextFile(printFolder, "not a folder"));
    shown.clear();
    Show([&] {
        TMessageDialogFixture::QueueRecordAndAnswer(shown, mrOk);
        dialog.PrintAction()->trigger();
    });
    ASSERT_EQ(shown.size(), 1u);
    EXPECT_EQ(shown[0].text, "A QR-kód nyomtatása sikertelen!\nA(z) " + printFolder + "/ mappa nem hozható létre.");
    EXPECT_EQ(log.Count("QrCodePrint # Failed", "the folder cannot be made"), 1);
}

// A bitmap saved over an older one is synced before it takes its name and its folder after, so a power
// cut leaves the old picture or the new one.
TEST_F(TQrCodeDialog, ASavedBitmapIsSyncedBeforeItTakesItsName)
{
    const QString fileName = folder.filePath("code.bmp");
    ASSERT_TRUE(WriteTextFile(fileName, "old"));
    QImage picture(8, 8, QImage::Format_RGB32);
    picture.fill(Qt::white);
    // Records each sync of the folder and of the target, with what the target held at that moment.
    TSyncRecorder syncs(folder.path(), fileName);
    ASSERT_TRUE(dialog.SaveQrCodeBitmap(fileName, picture));
    // First the temporary ".code.bmp.XXXXXX" is synced while the target still reads "old"; after
    // the rename the folder is synced while the target holds the new bitmap.
    EXPECT_EQ(syncs.Syncs(), (QStringList{"file .code.bmp.XXXXXX | old",
                                          "folder . | " + TSyncRecorder::Held(ReadWholeFile(fileName))}));
    EXPECT_EQ(QImage(fileName).size(), QSize(8, 8));
    EXPECT_EQ(Mode(fileName), 0600);
}

TEST_F(TQrCodeDialog, WithoutACodeNothingCanBeCopiedSavedOrPrinted)
{
    // Each case blanks one of the three parts the code text needs.
    const QString cases[][3] = {{"", Address, Port}, {Mac, "", Port}, {Mac, Address, ""}};
    for (const auto& c : cases)
    {
        SetModule(c[0], c[1], c[2]);
        Show([&] {
            EXPECT_TRUE(dialog.QrCodeImage().isNull());
            EXPECT_FALSE(dialog.CopyAction()->isEnabled());
            EXPECT_FALSE(dialog.SaveAction()->isEnabled());
            EXPECT_FALSE(dialog.PrintAction()->isEnabled());
        });
    }
    // With all three parts back, saving is enabled again, so the disabling above comes from the
    // data.
    SetModule(Mac, Address, Port);
    Show([&] { EXPECT_TRUE(dialog.SaveAction()->isEnabled()); });
}

TEST(TQrCodeFileName, TheProposedNameIsOneSafeFileName)
{
    // Path separators, backslashes and line breaks become "_"; a name that is only ".." falls back
    // to "QRCode.bmp".
    const std::pair<QString, QString> cases[] = {
        {"00_1A_2B_3C_4D_5E_APPID 1.bmp", "00_1A_2B_3C_4D_5E_APPID 1.bmp"},
        {"../../etc/passwd_1.bmp", "_.._etc_passwd_1.bmp"},
        {"a\\b\nc_1.bmp", "a_b_c_1.bmp"},
        {"..", "QRCode.bmp"},
    };
    for (const auto& [text, expected] : cases)
        EXPECT_EQ(TfrmGenerateQrCodeDlg::SafeFileName(text), expected) << text.toStdString();
}
