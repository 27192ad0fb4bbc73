#pragma once

#include <QByteArray>
#include <QString>
#include <QStringList>

// A module firmware file (".tf3"): text of exactly six lines. Line 1 holds ","-separated fields whose
// second is the payload length in bytes (decimal); line 2 is "HWTYPE=" and the hardware type; line 6
// is the payload in hexadecimal, two digits a byte, of which the first 2 × length characters are
// uploaded. Lines 3 to 5 are not read here.
//
// Check decides against the connected module's type text: a file that is not six lines, not a
// product file, or whose Wi-Fi mark ("W") differs from the module's is refused; a Pro file ("PRO")
// for a non-Pro module (or the reverse) is refused unless production uploads are allowed; a length
// that is not a positive decimal, or a payload that is short or not hexadecimal, is refused as
// broken. Only a file that passes all of these yields a payload; each refusal has a message of its
// own that says why.
class TFirmwareFile
{
public:
    // A larger file is refused before it is read.
    static constexpr qint64 MaxFileSize = 16 * 1024 * 1024;
    static constexpr int LineCount = 6;

    enum class TVerdict
    {
        Upload,         // the payload is ready
        WrongLineCount, // not six lines: FirmwareFileWrongLineCount
        NotProductFile, // line 2 is not "HWTYPE=" with a "Quarl4" type: FirmwareFileNotOfTheProduct
        WifiMismatch,   // the Wi-Fi mark differs from the module's: FirmwareFileWifiMismatch
        ProMismatch,    // the Pro mark differs and production uploads are off: InadequateFirmwareFile
        Invalid,        // unreadable, too large, bad length or payload: InvalidFirmwareFile
    };

    struct TCheck
    {
        TVerdict Verdict = TVerdict::Invalid;
        QString Payload; // the hexadecimal text to upload (Upload only)
        QString Reason;  // why the file was refused, for the log (empty on Upload)
    };

    // Reads the file; false (and nothing read) when it is missing, unreadable or over MaxFileSize.
    [[nodiscard]] bool Load(const QString& fileName, QString* errorText = nullptr);
    void SetContent(const QByteArray& content);

    const QStringList& Lines() const { return m_Lines; }
    // Line n (1-based); empty when the file has fewer lines.
    QString Line(int n) const;

    TCheck Check(const QString& connectedModuleType, bool production) const;

    // The message constant shown for a refusal (one for each verdict but Upload, which has none).
    static QString MessageConstant(TVerdict verdict);
    // Registers the built-in texts of those constants.
    static void RegisterTexts();

    // Lines as a line reader counts them: CR, LF or CR LF end a line, and a final line break adds
    // no empty line.
    static QStringList SplitLines(const QByteArray& text);

private:
    QStringList m_Lines;
};
