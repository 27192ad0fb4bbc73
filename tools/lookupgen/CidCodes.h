#pragma once

#include <vector>

namespace LookupGen
{
// What the qualifier 3 of an event code reports, if the code has one.
enum class TCidRestore
{
    None,    // a one-off report: only the new event (qualifier 1)
    Restore, // the condition is over
    Closing, // open/close codes: the system was armed
};

struct TCidCode
{
    const char* code;      // three digits
    const char* name;      // the published English name
    const char* hungarian; // the name in the program's built-in language
    TCidRestore restore;
};

// The Contact-ID event codes, in code order.
const std::vector<TCidCode>& CidCodes();
} // namespace LookupGen
