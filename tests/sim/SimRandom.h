#pragma once

#include <QByteArray>

#include <openssl/rand.h>

#include <stdexcept>

namespace SimRandom
{
// count bytes from the cryptographic random source.
inline QByteArray Bytes(int count)
{
    QByteArray bytes(count, '\0');
    if (RAND_bytes(reinterpret_cast<unsigned char*>(bytes.data()), count) != 1)
        throw std::runtime_error("RAND_bytes failed");
    return bytes;
}
} // namespace SimRandom
