#include "Common/YuxGroupCode.h"

#include "support/QtPrinters.h"

#include <gtest/gtest.h>

// The group code of a relay password: "256" for 21 characters beginning with "100" (after the "-"
// are removed); 256 + h0 - 16 * h1 in three upper-case hexadecimal digits when the password begins
// with a digit or an upper-case "A".."F"; "000" otherwise; nothing when the second character is
// missing or not a hexadecimal digit.
TEST(YuxGroupCodeTest, CodesByTheRule)
{
    struct TCase
    {
        const char* password;
        const char* code; // nullptr: no code
    };
    const TCase cases[] = {
        {"AB-12", "05A"},
        {"A-B", "05A"}, // "-" is removed before the second digit is read
        {"30", "103"},
        {"0F", "010"},                        // the smallest code
        {"F0", "10F"},                        // the largest code
        {"Ab12", "05A"},                      // the second character counts in upper case
        {"1000-0000-0000-0000-00000", "256"}, // 21 characters without "-", beginning with "100"
        {"100000000000000000000", "256"},
        {"10000000000000000000", "101"},   // 20 characters: the digit rule
        {"1000000000000000000000", "101"}, // 22 characters
        {"ab12", "000"},                   // a lower-case first letter is no digit here
        {"-AB", "000"},                    // the first character as given decides
        {"G1", "000"},
        {"", "000"},
        {"\u00C91", "000"},
        {"1Z", nullptr},
        {"A", nullptr},
        {"A-", nullptr},
        {"1\u00C9", nullptr},
    };
    for (const TCase& c : cases)
    {
        const std::optional<QString> code = GetYuxGroupCode(QString::fromUtf8(c.password));
        if (c.code)
        {
            ASSERT_TRUE(code.has_value()) << c.password;
            EXPECT_EQ(*code, c.code) << c.password;
        }
        else
        {
            EXPECT_FALSE(code.has_value()) << c.password << " gave " << code->toStdString();
        }
    }
}
