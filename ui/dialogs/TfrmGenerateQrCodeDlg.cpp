/*
 * Builds a dialog that turns the device's MAC address, first remote IP and port, and a chosen
 * application ID into a QR code, which can be copied, saved as a bitmap or printed. The identifier
 * editor and the application lookup feed UpdateQrCode, which caches the text, makes the image and
 * turns the three actions on or off. Copy, save and print all use StretchedBitmap, so each gets
 * the same fixed-size picture. Two process-wide hooks, set through the static setters, send
 * printing to a PDF file or replace the default-printer lookup.
 */
#include "ui/dialogs/TfrmGenerateQrCodeDlg.h"

#include "Common/TApplicationManager.h"
#include "Common/TLogger.h"
#include "data/TdmMain.h"
#include "platform/Folders.h"
#include "platform/PrivateFile.h"
#include "platform/TLanguageManager.h"
#include "ui/dialogs/Messages.h"
#include "ui/widgets/TFieldBinding.h"
#include "ui/widgets/TFileChooser.h"
#include "ui/widgets/TQRCodeGenerator.h"

#include <QAction>
#include <QBuffer>
#include <QClipboard>
#include <QDateTime>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QFormLayout>
#include <QGuiApplication>
#include <QLabel>
#include <QLineEdit>
#include <QPainter>
#include <QPrinter>
#include <QPrinterInfo>
#include <QPushButton>
#include <QVBoxLayout>

#include <utility>

TfrmGenerateQrCodeDlg* frmGenerateQrCodeDlg = nullptr;

namespace
{
// When non-empty, printing writes a PDF to this path and never asks for a printer.
QString g_PrintToFile;
std::function<QString()> g_DefaultPrinter;

QString DefaultPrinterName()
{
    // An installed lookup wins, even if it returns an empty name, which printing then reports as
    // no default printer.
    return g_DefaultPrinter ? g_DefaultPrinter() : QPrinterInfo::defaultPrinter().printerName();
}

// The same key is read literally in QrCodeText, so the bound editor and the encoded first part
// show one value.
const QString MacField = QStringLiteral("DEV:UCFG.MAC");
} // namespace

void TfrmGenerateQrCodeDlg::RegisterTexts()
{
    // The texts are registered under the keys that LangText and the caption tables below look up;
    // the constructor calls this before LocalizeCaptions.
    TLanguageManager::Instance().RegisterConstants({
        {"QrCodeCaption", "QR-kód"},
        {"QrCodeIdentifier", "Azonosító"},
        {"QrCodeCopy", "Másolás"},
        {"QrCodeCopyHint", "Másolás vágólapra"},
        {"QrCodeSave", "Mentés"},
        {"QrCodeSaveHint", "Mentés fájlba"},
        {"QrCodePrint", "Nyomtatás"},
        {"QrCodeSaveFailed", "A QR-kód mentése sikertelen!"},
        {"QrCodePrintFailed", "A QR-kód nyomtatása sikertelen!"},
        {"NoDefaultPrinter", "Nincs alapértelmezett nyomtató beállítva!"},
        {"FolderNotCreated", "A(z) %s mappa nem hozható létre."},
    });
}

TfrmGenerateQrCodeDlg::TfrmGenerateQrCodeDlg(TMainWindowModes* mainWindow, TdmMain& dm, QWidget* parent)
    : TfrmBaseDlg(mainWindow, parent), m_Dm(dm)
{
    RegisterTexts();
    setObjectName("frmGenerateQrCodeDlg");
    resize(420, 520);

    auto* layout = new QVBoxLayout(lgDialogData);
    auto* form = new QFormLayout;
    dbteIdentifier = new QLineEdit(lgDialogData);
    dbteIdentifier->setObjectName("dbteIdentifier");
    dbteIdentifier->setReadOnly(true);
    lcAppid = new TLookupCombo(lgDialogData);
    lcAppid->setObjectName("lcAppid");
    lcAppid->SetLookup(&m_Dm.mdAppids, "ID", "CAPTION");
    form->addRow(NewBuddyLabel(dbteIdentifier), dbteIdentifier);
    form->addRow(NewBuddyLabel(lcAppid), lcAppid);
    layout->addLayout(form);
    imgQRCode = new QLabel(lgDialogData);
    imgQRCode->setObjectName("imgQRCode");
    imgQRCode->setAlignment(Qt::AlignCenter);
    imgQRCode->setMinimumSize(300, 300);
    imgQRCode->setContextMenuPolicy(Qt::ActionsContextMenu);
    layout->addWidget(imgQRCode, 1);

    // Binding makes the read-only identifier follow the module properties; Revert in DoBeforeShow
    // reloads it.
    m_Binder = new TFieldBinder(this);
    m_Binder->Bind(dbteIdentifier, m_Dm.mdModuleProperties, MacField);
    connect(dbteIdentifier, &QLineEdit::textChanged, this, [this] { UpdateQrCode(); });
    connect(lcAppid, &TLookupCombo::KeyChanged, this, [this] { UpdateQrCode(); });

    // An action with its button, off until there is a code to copy, save or print.
    auto addAction = [this](QAction*& action, const char* name, const char* caption, const char* hint,
                            void (TfrmGenerateQrCodeDlg::*execute)()) {
        // Each action calls its member through the pointer, so one lambda serves all three
        // buttons.
        action = NewAction({name, nullptr, caption}, [this, execute] { (this->*execute)(); });
        AddCaptions({{action, nullptr, TCaptionRole::Tip, hint}});
        action->setEnabled(false);
        auto* button = new QPushButton(this);
        // Button names follow the action names, e.g. "actQrCodePrint" becomes "btnQrCodePrint".
        button->setObjectName(QString::fromLatin1(name).replace("act", "btn"));
        button->setAutoDefault(false);
        BindButton(button, action);
        AddButton(button);
    };
    addAction(actQrCoseCopyToClipboard, "actQrCoseCopyToClipboard", "QrCodeCopy", "QrCodeCopyHint",
              &TfrmGenerateQrCodeDlg::actQrCoseCopyToClipboardExecute);
    addAction(actQrCodeSaveToFile, "actQrCodeSaveToFile", "QrCodeSave", "QrCodeSaveHint",
              &TfrmGenerateQrCodeDlg::actQrCodeSaveToFileExecute);
    addAction(actQrCodePrint, "actQrCodePrint", "QrCodePrint", "QrCodePrint",
              &TfrmGenerateQrCodeDlg::actQrCodePrintExecute);
    // Only copy and save go on the picture's context menu; printing is reached through its button
    // alone.
    imgQRCode->addAction(actQrCoseCopyToClipboard);
    imgQRCode->addAction(actQrCodeSaveToFile);
    AddCaptions({
        {this, nullptr, TCaptionRole::Text, "QrCodeCaption"},
        {dbteIdentifier, nullptr, TCaptionRole::Text, "QrCodeIdentifier"},
        {lcAppid, "APPID"},
    });
    LocalizeCaptions();
    FormCreate();
}

TfrmGenerateQrCodeDlg::~TfrmGenerateQrCodeDlg() = default;

void TfrmGenerateQrCodeDlg::SetPrintToFile(const QString& pdfFile)
{
    g_PrintToFile = pdfFile;
}

void TfrmGenerateQrCodeDlg::SetDefaultPrinterLookup(std::function<QString()> lookup)
{
    g_DefaultPrinter = std::move(lookup);
}

QString TfrmGenerateQrCodeDlg::PrintFolder()
{
    const QString appdata = g_ApplicationManager ? g_ApplicationManager->AppdataPath() : Folders::UserDataHome();
    return appdata + QStringLiteral("/QRCode/");
}

QString TfrmGenerateQrCodeDlg::QrCodeText() const
{
    TMemData& properties = m_Dm.mdModuleProperties;
    auto value = [&properties](const char* name) {
        // An inactive or empty property table yields empty parts, so no code is made.
        return properties.Active() && !properties.IsEmpty() ? properties.FieldByName(name).AsString() : QString();
    };
    return QStringLiteral("%1,%2,%3,%4")
        .arg(value("DEV:UCFG.MAC"), value("REM:IPR1.IP"), value("REM:IPR1.PORT"), lcAppid->EditValue());
}

void TfrmGenerateQrCodeDlg::DoBeforeShow()
{
    TfrmBaseDlg::DoBeforeShow();
    // Appids are loaded before the key is set, so that "1" can be found in the lookup.
    m_Dm.InitAppids();
    m_Binder->Revert();
    if (lcAppid->EditValue() != QLatin1String("1"))
        lcAppid->SetKeyValue(QStringLiteral("1"));
    // Called directly because neither signal may fire when the reloaded values equal the shown
    // ones.
    UpdateQrCode();
}

void TfrmGenerateQrCodeDlg::UpdateQrCode()
{
    const QString text = QrCodeText();
    // Repeated signals with an unchanged text keep the current image instead of generating it
    // again.
    if (text == m_QrCodeText)
        return;
    m_QrCodeText = text;
    const QStringList parts = text.split(',');
    // The application ID may be empty; only MAC, IP and port are needed. With MAC and IP set but
    // port empty, the text ends ",,1" before the ID, and the image is cleared.
    const bool complete = parts.size() >= 3 && !parts[0].isEmpty() && !parts[1].isEmpty() && !parts[2].isEmpty();
    m_QRCodeBitmap = complete ? TQRCodeGenerator::GenerateQRCode(text, TQRCodeGenerator::DefaultQuietZone) : QImage();
    ShowQrCode();
}

void TfrmGenerateQrCodeDlg::ShowQrCode()
{
    // The preview is scaled from the stretched picture to the label's 300 by 300 minimum with
    // fast, unsmoothed scaling, so module edges stay hard.
    if (m_QRCodeBitmap.isNull())
        imgQRCode->clear();
    else
        imgQRCode->setPixmap(QPixmap::fromImage(
            StretchedBitmap().scaled(imgQRCode->minimumSize(), Qt::KeepAspectRatio, Qt::FastTransformation)));
    const bool hasCode = !m_QRCodeBitmap.isNull();
    // Actions are disabled whenever there is no image, so the execute handlers never save a blank
    // picture through the buttons.
    for (QAction* action : {actQrCoseCopyToClipboard, actQrCodeSaveToFile, actQrCodePrint})
        action->setEnabled(hasCode);
}

QImage TfrmGenerateQrCodeDlg::StretchedBitmap() const
{
    if (m_QRCodeBitmap.isNull())
    {
        // A white square of the same size is still returned, so callers always get a usable
        // picture.
        QImage blank(BitmapSide, BitmapSide, QImage::Format_RGB32);
        blank.fill(Qt::white);
        return blank;
    }
    // Whole pixels per module as far as they go, so every module stays sharp.
    return m_QRCodeBitmap.convertToFormat(QImage::Format_RGB32)
        .scaled(BitmapSide, BitmapSide, Qt::IgnoreAspectRatio, Qt::FastTransformation);
}

void TfrmGenerateQrCodeDlg::ReportFailure(const QString& sender, const QString& text, const QString& detail,
                                          const QString& logged)
{
    // The log gets the technical text when one is given; the user sees the localized text and the
    // detail.
    LogLine(ltError, sender, logged.isEmpty() ? detail : logged);
    Messages::Show(this, mtError, text + "\n" + detail);
}

bool TfrmGenerateQrCodeDlg::SaveQrCodeBitmap(const QString& fileName, const QImage& picture)
{
    const QString sender = QStringLiteral("QrCodeSaveToFile # Failed");
    QByteArray bitmap;
    QBuffer buffer(&bitmap);
    QString reason;
    // The picture is encoded as BMP in memory first, so a failed encoding never reaches the file
    // and the write is left to PrivateFile.
    if (!buffer.open(QIODevice::WriteOnly) || !picture.save(&buffer, "BMP"))
        reason = QStringLiteral("the picture cannot be written as a bitmap");
    else if (PrivateFile::Write(fileName, bitmap, &reason))
        return true;
    ReportFailure(sender, LangText("QrCodeSaveFailed"), fileName, fileName + ": " + reason);
    return false;
}

QString TfrmGenerateQrCodeDlg::SafeFileName(const QString& text)
{
    QString name;
    for (const QChar c : text)
        name += c.category() == QChar::Other_Control || QStringLiteral("/\\:*?\"<>|").contains(c) ? QChar('_') : c;
    name = name.trimmed();
    // Leading dots are dropped after trimming, so " .x" becomes "x" and no hidden file is made.
    while (name.startsWith('.'))
        name.remove(0, 1);
    // A name emptied by these steps falls back to "QRCode.bmp".
    return name.isEmpty() ? QStringLiteral("QRCode.bmp") : name;
}

QString TfrmGenerateQrCodeDlg::ProposedFileName() const
{
    QString identifier = dbteIdentifier->text();
    // Colons are turned into underscores here as well; an identifier "a:b" with application "Main"
    // proposes "a_b_Main.bmp".
    identifier.replace(':', '_');
    return SafeFileName(identifier + "_" + lcAppid->currentText() + ".bmp");
}

void TfrmGenerateQrCodeDlg::actQrCoseCopyToClipboardExecute()
{
    QGuiApplication::clipboard()->setImage(StretchedBitmap());
}

void TfrmGenerateQrCodeDlg::actQrCodeSaveToFileExecute()
{
    TFileChoice choice;
    choice.Open = false;
    choice.Filters = {QStringLiteral("Bitmap (*.bmp)")};
    choice.DefaultSuffix = QStringLiteral("bmp");
    choice.ProposedName = ProposedFileName();
    const TFileChosen chosen = TFileChooser::ChooseInWorkFolder(this, choice, &m_Dm);
    if (!chosen.Accepted)
        return;
    QString path = chosen.FullPath();
    // The extension is checked on the chosen name, so a name typed without one still gets ".bmp".
    if (QFileInfo(chosen.Name).suffix().isEmpty())
        path += QStringLiteral(".bmp");
    SaveQrCodeBitmap(path, StretchedBitmap());
}

void TfrmGenerateQrCodeDlg::actQrCodePrintExecute()
{
    const QString sender = QStringLiteral("QrCodePrint # Failed");
    const QString folder = PrintFolder();
    // The folder is made private and then limited to owner read, write and execute; failure of
    // either stops printing.
    if (!Folders::EnsurePrivateFolder(folder) ||
        !QFile::setPermissions(folder, QFileDevice::ReadOwner | QFileDevice::WriteOwner | QFileDevice::ExeOwner))
    {
        ReportFailure(sender, LangText("QrCodePrintFailed"), FormatText(LangText("FolderNotCreated"), {folder}),
                      folder + ": the folder cannot be made");
        return;
    }
    const QString fileName =
        folder + "QR-Code_" + QDateTime::currentDateTime().toString(QStringLiteral("yyyyMMddHHmmss")) + ".bmp";
    if (!SaveQrCodeBitmap(fileName, StretchedBitmap()))
        return;
    // Recorded only after a successful save, so it always names a file that was written.
    m_LastPrintFile = fileName;

    QPrinter printer(QPrinter::HighResolution);
    if (g_PrintToFile.isEmpty())
    {
        const QString printerName = DefaultPrinterName();
        if (printerName.isEmpty())
        {
            ReportFailure(sender, LangText("QrCodePrintFailed"), LangText("NoDefaultPrinter"));
            return;
        }
        printer.setPrinterName(printerName);
    }
    else
    {
        printer.setOutputFormat(QPrinter::PdfFormat);
        printer.setOutputFileName(g_PrintToFile);
    }
    // The picture is read back from the saved file, so what is printed is what was stored.
    const QImage picture(fileName);
    QPainter painter;
    if (picture.isNull() || !painter.begin(&printer))
    {
        ReportFailure(sender, LangText("QrCodePrintFailed"), fileName);
        return;
    }
    const QRect page = painter.viewport();
    // The picture fits half the page size; on a 4000 by 6000 page a square code becomes 2000 by
    // 2000.
    const QSize size = picture.size().scaled(page.size() / 2, Qt::KeepAspectRatio);
    // It is centred across and set at the page top: with the page above, x is 1000 past the left
    // edge.
    painter.drawImage(QRect(QPoint(page.x() + (page.width() - size.width()) / 2, page.y()), size), picture);
    if (!painter.end())
        ReportFailure(sender, LangText("QrCodePrintFailed"), fileName);
}
