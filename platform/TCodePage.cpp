/*
 * Converts between Unicode text and one 8-bit code page through two look-up tables that iconv
 * fills once per code page, one byte at a time. The current table is shared behind a mutex:
 * Current builds the default one on first use, and SetCodePage swaps in a new one only when iconv
 * knows the name. ToAnsi and FromAnsi take a copy of the pointer and convert without the lock.
 * When no table can be built, only ASCII passes through and every other character becomes "?".
 */
#include "platform/TCodePage.h"

#include <array>
#include <iconv.h>
#include <memory>
#include <mutex>
#include <vector>

namespace
{
struct TCodeTable
{
    QString name;
    std::array<char16_t, 256> toUnicode{};
    // The byte of every UTF-16 unit ("?" where the code page lacks it): one look-up per character of
    // every log line that is enciphered.
    std::vector<unsigned char> fromUnicode = std::vector<unsigned char>(0x10000, static_cast<unsigned char>('?'));
};

std::shared_ptr<const TCodeTable> BuildTable(const QString& name)
{
    iconv_t cd = iconv_open("UTF-16LE", name.toLatin1().constData());
    if (cd == reinterpret_cast<iconv_t>(-1))
        return nullptr;
    auto table = std::make_shared<TCodeTable>();
    table->name = name;
    for (int b = 0; b < 256; ++b)
    {
        char in = static_cast<char>(b);
        char out[8] = {};
        char* inPtr = &in;
        char* outPtr = out;
        size_t inLeft = 1;
        size_t outLeft = sizeof(out);
        // The conversion state is reset before each byte, so that no state left by one byte
        // changes how the next one is read.
        iconv(cd, nullptr, nullptr, nullptr, nullptr);
        char16_t unit = u'?';
        // A byte counts only when it yields exactly one UTF-16 unit (two output bytes); a byte
        // without a mapping keeps "?".
        if (iconv(cd, &inPtr, &inLeft, &outPtr, &outLeft) != static_cast<size_t>(-1) && outLeft == sizeof(out) - 2)
            unit =
                static_cast<char16_t>(static_cast<unsigned char>(out[0]) | (static_cast<unsigned char>(out[1]) << 8));
        table->toUnicode[b] = unit;
        // A byte that fails to map stays out of the reverse table, so only the "?" byte itself
        // claims the "?" entry.
        if (unit != u'?' || b == '?')
            table->fromUnicode[unit] = static_cast<unsigned char>(b);
    }
    iconv_close(cd);
    return table;
}

std::mutex g_Mutex;
std::shared_ptr<const TCodeTable> g_Table;

std::shared_ptr<const TCodeTable> Current()
{
    std::lock_guard lock(g_Mutex);
    if (!g_Table)
        g_Table = BuildTable(TCodePage::DefaultCodePage);
    return g_Table;
}
} // namespace

bool TCodePage::SetCodePage(const QString& name)
{
    // The table is built outside the lock, which is held only to swap the pointer.
    auto table = BuildTable(name);
    if (!table)
        return false;
    std::lock_guard lock(g_Mutex);
    g_Table = table;
    return true;
}

QString TCodePage::CodePage()
{
    auto table = Current();
    return table ? table->name : QString();
}

QByteArray TCodePage::ToAnsi(const QString& text)
{
    auto table = Current();
    // Each UTF-16 unit gives one byte, so each half of a surrogate pair is looked up on its own.
    QByteArray result(text.size(), Qt::Uninitialized);
    char* out = result.data();
    for (QChar c : text)
    {
        const char16_t u = c.unicode();
        *out++ = static_cast<char>(table ? table->fromUnicode[u] : (u < 0x80 ? u : u'?'));
    }
    return result;
}

QString TCodePage::FromAnsi(const QByteArray& bytes)
{
    auto table = Current();
    QString result;
    result.reserve(bytes.size());
    for (char b : bytes)
    {
        const auto v = static_cast<unsigned char>(b);
        result.append(table ? QChar(table->toUnicode[v]) : QChar(v < 0x80 ? v : u'?'));
    }
    return result;
}
