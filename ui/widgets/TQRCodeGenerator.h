#pragma once

#include <QImage>
#include <QString>

// Draws a text as a QR code: one pixel per module, pure black on white, with a white border of
// quietZone modules on each side. The text is encoded as UTF-8 with a byte-order mark. A text that
// cannot be encoded (too long) gives a null image.
class TQRCodeGenerator
{
public:
    static constexpr int DefaultQuietZone = 4;

    static QImage GenerateQRCode(const QString& text, int quietZone = DefaultQuietZone);
};
