#pragma once

#include "ui/dialogs/TfrmBaseDlg.h"

#include <QImage>
#include <QString>

#include <functional>

class QAction;
class QLabel;
class QLineEdit;
class QPushButton;
class TFieldBinder;
class TLookupCombo;
class TdmMain;

// The QR code a mobile application scans to register with the module: "MAC,address,port,slot"
// from the module's identifier, the remote server's address and port and the chosen mobile-device
// slot. The picture can be copied, saved as a bitmap or printed on the default printer; without a
// code (the identifier, address or port missing) the three are off. Saved and printed files are
// readable by the owner only; a file that cannot be written is reported.
class TfrmGenerateQrCodeDlg : public TfrmBaseDlg
{
    Q_OBJECT
public:
    static constexpr int BitmapSide = 500;

    TfrmGenerateQrCodeDlg(TMainWindowModes* mainWindow, TdmMain& dm, QWidget* parent = nullptr);
    ~TfrmGenerateQrCodeDlg() override;

    // The text of the code now: identifier, address, port and slot key joined by commas.
    QString QrCodeText() const;
    // Encodes the text when it changed since the last encoding.
    void UpdateQrCode();
    // The picture stretched onto a 500 x 500 bitmap, written as a Windows bitmap file (owner only);
    // false, logged and reported, when it cannot be written.
    bool SaveQrCodeBitmap(const QString& fileName, const QImage& picture);

    void actQrCoseCopyToClipboardExecute();
    void actQrCodeSaveToFileExecute();
    void actQrCodePrintExecute();

    // The name the save dialog proposes: the identifier with "_" for ":", "_", the slot's caption and
    // ".bmp", as one file name (characters a file name cannot hold become "_").
    QString ProposedFileName() const;
    // Makes text one safe file-name component.
    static QString SafeFileName(const QString& text);
    // The folder printed codes are kept in: "QRCode" under the user's application folder.
    static QString PrintFolder();

    // Test hooks: print into this PDF file instead of the default printer (empty: the printer); the
    // name of the default printer comes from lookup (empty: none; no lookup: the system's).
    static void SetPrintToFile(const QString& pdfFile);
    static void SetDefaultPrinterLookup(std::function<QString()> lookup);

    const QImage& QrCodeImage() const { return m_QRCodeBitmap; }
    QLabel* QrCodePicture() const { return imgQRCode; }
    QLineEdit* IdentifierEdit() const { return dbteIdentifier; }
    TLookupCombo* AppidList() const { return lcAppid; }
    QAction* CopyAction() const { return actQrCoseCopyToClipboard; }
    QAction* SaveAction() const { return actQrCodeSaveToFile; }
    QAction* PrintAction() const { return actQrCodePrint; }
    // The file the last print was saved to.
    QString LastPrintFile() const { return m_LastPrintFile; }

    static void RegisterTexts();

protected:
    void DoBeforeShow() override;

private:
    QImage StretchedBitmap() const;
    void ShowQrCode();
    // Logs the failure and shows text with detail, both in the user's language; logged, when given,
    // is the log's text in place of detail (with the system's own words).
    void ReportFailure(const QString& sender, const QString& text, const QString& detail,
                       const QString& logged = QString());

    TdmMain& m_Dm;
    QString m_QrCodeText;
    QImage m_QRCodeBitmap;
    QString m_LastPrintFile;
    TFieldBinder* m_Binder = nullptr;
    QLineEdit* dbteIdentifier = nullptr;
    TLookupCombo* lcAppid = nullptr;
    QLabel* imgQRCode = nullptr;
    QAction* actQrCoseCopyToClipboard = nullptr;
    QAction* actQrCodeSaveToFile = nullptr;
    QAction* actQrCodePrint = nullptr;
};

extern TfrmGenerateQrCodeDlg* frmGenerateQrCodeDlg;
