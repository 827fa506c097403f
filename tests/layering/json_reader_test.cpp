/*
 * Pins down the JSON reader on small literals: nested look-ups and value kinds, escapes decoded to
 * UTF-8 bytes, and malformed text that must throw std::runtime_error.
 */
#include "json_reader.h"

#include <gtest/gtest.h>

#include <stdexcept>

TEST(JsonReader, ReadsTheShapesCMakeWrites)
{
    const tdstJson st = fn_stParseJson(R"( {"paths": {"source": "/a/b c", "build": "x"},
        "targets": [ {"name": "core", "backtrace": 12, "isGenerated": true}, {"name": "ui", "line": -3.5e1} ],
        "empty": [], "none": {}, "nothing": null, "off": false } )");
    EXPECT_EQ(st["paths"]["source"].str(), "/a/b c");
    ASSERT_EQ(st["targets"].size(), 2u);
    EXPECT_EQ(st["targets"][0]["backtrace"].num(), 12);
    EXPECT_TRUE(st["targets"][0]["isGenerated"].bValue);
    // The exponent applies to the signed fraction: -3.5 times 10 is -35, which a double holds
    // exactly, so plain equality will do.
    EXPECT_EQ(st["targets"][1]["line"].dValue, -35.0);
    EXPECT_EQ(st["empty"].eKind, tdstJson::Kind::Array);
    EXPECT_EQ(st["none"].eKind, tdstJson::Kind::Object);
    // A null value and a missing key both read as Kind::Null, so only has() tells them apart.
    EXPECT_TRUE(st.has("nothing"));
    EXPECT_EQ(st["nothing"].eKind, tdstJson::Kind::Null);
    EXPECT_FALSE(st["off"].bValue);
    // What is missing reads as null, however deep the look-up.
    EXPECT_EQ(st["targets"][7]["name"]["x"].eKind, tdstJson::Kind::Null);
    EXPECT_FALSE(st.has("missing"));
}

TEST(JsonReader, DecodesEscapes)
{
    struct Case { const char* szJson; const char* szText; };
    // Raw strings hand the backslashes to the parser undecoded. The last case is a surrogate pair:
    // 0x10000 + (0x3D << 10) + 0x200 = U+1F600, one character of four UTF-8 bytes.
    const Case a_stCases[] = {
        {R"("a\"b\\c\/d")", "a\"b\\c/d"},
        {R"("tab\there\nline")", "tab\there\nline"},
        {R"("\u00e9")", "\xC3\xA9"},
        {R"("\u20ac")", "\xE2\x82\xAC"},
        {R"("\ud83d\ude00")", "\xF0\x9F\x98\x80"},
    };
    for (const Case& stCase : a_stCases) EXPECT_EQ(fn_stParseJson(stCase.szJson).str(), stCase.szText) << stCase.szJson;
}

TEST(JsonReader, RefusesWhatIsNotJson)
{
    // "[1] 2" starts with a complete value, so the parser must also reject whatever follows it.
    for (const char* szJson : {"", "{", "[1, 2", R"({"a" 1})", R"("open)", "[1] 2", "tru", R"("\u12")"})
        EXPECT_THROW(fn_stParseJson(szJson), std::runtime_error) << szJson;
}
