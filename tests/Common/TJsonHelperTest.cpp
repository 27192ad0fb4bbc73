/*
 * Checks TJsonHelper's two ways of reading a member. GetValue takes member "a" straight from JSON
 * text and returns the member's JSON text unchanged. It returns false and leaves its output
 * untouched when the key is absent, when the top level is not an object, or when the text is
 * malformed or empty. ParseObject followed by GetText returns a member's text with every double
 * quote removed.
 */
#include "Common/TJsonHelper.h"

#include "support/QtPrinters.h"

#include <gtest/gtest.h>

// A member's value is its JSON text as written: strings keep their quotes and escapes.
TEST(TJsonHelperTest, ValueIsTheJsonTextOfTheMember)
{
    struct TCase
    {
        const char* json;
        bool found;
        const char* value;
    };
    const TCase cases[] = {
        {R"({"a":"x"})", true, R"("x")"},
        {R"({"a":"q\"x\\"})", true, R"("q\"x\\")"},
        {R"({"a":12})", true, "12"},
        {R"({"a":-1.5})", true, "-1.5"},
        {R"({"a":true})", true, "true"},
        {R"({"a":null})", true, "null"},
        {R"({"a":{"b":[1,"c"]}})", true, R"({"b":[1,"c"]})"},
        {R"({"a":[]})", true, "[]"},
        {R"({"b":1})", false, "unchanged"},
        {R"(["a"])", false, "unchanged"},
        {R"({"a":1)", false, "unchanged"},
        {"", false, "unchanged"},
    };
    for (const TCase& c : cases)
    {
        // The sentinel shows that a failed lookup never writes to the output parameter.
        QString value = "unchanged";
        EXPECT_EQ(TJsonHelper::GetValue(QString(c.json), "a", value), c.found) << c.json;
        EXPECT_EQ(value, c.value) << c.json;
    }
}

// Text access drops every double quote: a string's own characters, other values' JSON text.
TEST(TJsonHelperTest, TextHasNoQuotes)
{
    QJsonObject object;
    ASSERT_TRUE(TJsonHelper::ParseObject(R"({"s":"say \"hi\"\nnow","n":null,"o":{"k":"v"},"b":false})", object));
    struct TCase
    {
        const char* key;
        const char* text;
    };
    // Escapes are decoded before quotes go, so "say \"hi\"\nnow" gives say hi, a real newline and
    // now, and the object {"k":"v"} becomes {k:v}.
    const TCase cases[] = {{"s", "say hi\nnow"}, {"n", "null"}, {"o", "{k:v}"}, {"b", "false"}};
    for (const TCase& c : cases)
    {
        QString text;
        EXPECT_TRUE(TJsonHelper::GetText(object, c.key, text)) << c.key;
        EXPECT_EQ(text, c.text) << c.key;
    }
    QString missing = "kept";
    EXPECT_FALSE(TJsonHelper::GetText(object, "x", missing));
    EXPECT_EQ(missing, "kept");
}
