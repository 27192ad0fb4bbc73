/*
 * Encodes a text with libqrencode and copies its modules into a one-bit image, surrounded by a
 * white margin.
 */
#include "ui/widgets/TQRCodeGenerator.h"

#include <qrencode.h>

#include <memory>

QImage TQRCodeGenerator::GenerateQRCode(const QString& text, int quietZone)
{
    const QByteArray data = QByteArray("\xEF\xBB\xBF") + text.toUtf8();
    // Version 0 lets the library pick the smallest symbol that fits, at the lowest error
    // correction level. The unique_ptr frees the code on every return.
    const std::unique_ptr<QRcode, decltype(&QRcode_free)> code(
        QRcode_encodeData(static_cast<int>(data.size()), reinterpret_cast<const unsigned char*>(data.constData()), 0,
                          QR_ECLEVEL_L),
        &QRcode_free);
    if (!code)
        return QImage();
    // A negative margin is treated as none.
    quietZone = std::max(0, quietZone);
    const int width = code->width;
    // For example, a 21-module code with a margin of 4 makes a 29-pixel square.
    const int side = width + 2 * quietZone;
    QImage image(side, side, QImage::Format_Mono);
    image.setColor(0, qRgb(255, 255, 255));
    image.setColor(1, qRgb(0, 0, 0));
    image.fill(0);
    for (int y = 0; y < width; ++y)
        for (int x = 0; x < width; ++x)
            if (code->data[y * width + x] & 1)
                image.setPixel(x + quietZone, y + quietZone, 1);
    return image;
}
