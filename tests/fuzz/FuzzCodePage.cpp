// Code-page converter: decoding then encoding then decoding is stable, and lengths are kept.
#include "platform/TCodePage.h"

#include <cstddef>
#include <cstdint>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    const QByteArray bytes(reinterpret_cast<const char*>(data), static_cast<qsizetype>(size));
    // FromAnsi must give one character per byte: a 5-byte input decodes to a 5-character text.
    const QString text = TCodePage::FromAnsi(bytes);
    if (text.size() != bytes.size())
        __builtin_trap();
    const QByteArray again = TCodePage::ToAnsi(text);
    if (again.size() != text.size() || TCodePage::FromAnsi(again) != text)
        __builtin_trap();
    // Arbitrary bytes read as UTF-8 can give replacement characters and surrogate pairs, yet
    // ToAnsi must still write one byte per UTF-16 unit.
    const QString utf16 = QString::fromUtf8(bytes);
    if (TCodePage::ToAnsi(utf16).size() != utf16.size())
        __builtin_trap();
    return 0;
}
