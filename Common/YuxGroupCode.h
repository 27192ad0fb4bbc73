#pragma once

#include <QString>

#include <optional>

// The 3-digit group code that a YUX relay server's password gives; it prefixes the 3-character
// module identifiers of that server in the module registry.
//
// The password is taken in the ANSI code page, every "-" is removed and the rest upper-cased:
// - 21 characters beginning with "100" give "256";
// - when the password as given begins with "0".."9" or "A".."F", the first two digits h0 and h1 of
//   the cleaned text give 256 + h0 - 16 * h1 as three upper-case hexadecimal digits;
// - anything else gives "000".
// Nothing when the code cannot be computed: the cleaned text's second character is missing or is
// not a hexadecimal digit.
std::optional<QString> GetYuxGroupCode(const QString& password);
