// tests/uncalled/texts_test.cpp — every text the product's sources hold is
// UTF-8: the game runs on UTF-8 terminals and desktops, where a Latin-1 byte
// (a raw one, or written as an escape in a string) shows as a replacement
// character.
#include "uncalled_scan.h"

#include <gtest/gtest.h>

#include <cctype>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

namespace {

// The length of the UTF-8 sequence at i, 0 where it is not one.
size_t fn_uSequenceLength(const std::string& sz, size_t i)
{
    const auto b = [&](size_t k) { return static_cast<unsigned char>(sz[k]); };
    const unsigned char c = b(i);
    if (c < 0x80) return 1;
    size_t uLength = c >= 0xC2 && c <= 0xDF ? 2 : c >= 0xE0 && c <= 0xEF ? 3 : c >= 0xF0 && c <= 0xF4 ? 4 : 0;
    if (uLength == 0 || i + uLength > sz.size()) return 0;
    for (size_t k = 1; k < uLength; ++k)
        if ((b(i + k) & 0xC0) != 0x80) return 0;
    return uLength;
}

// Where a file holds a byte that is not UTF-8, or a string escape that makes
// one (\x80..\xff, \200..\377): "line n: why" per place found.
std::vector<std::string> fn_a_szNonUtf8Texts(const std::string& szText)
{
    std::vector<std::string> a_sz;
    int iLine = 1;
    bool bInLiteral = false;
    char cQuote = 0;
    for (size_t i = 0; i < szText.size();) {
        const char c = szText[i];
        const size_t uLength = fn_uSequenceLength(szText, i);
        if (uLength == 0) {
            a_sz.push_back("line " + std::to_string(iLine) + ": a byte that is not UTF-8");
            ++i;
            continue;
        }
        if (c == '\n') ++iLine;
        if (!bInLiteral && (c == '"' || c == '\'')) {
            bInLiteral = true;
            cQuote = c;
        } else if (bInLiteral && c == cQuote) {
            bInLiteral = false;
        } else if (bInLiteral && c == '\n') {
            bInLiteral = false;   // an apostrophe in a comment opened none
        } else if (bInLiteral && c == '\\' && i + 1 < szText.size()) {
            const std::string szRest = szText.substr(i + 1, 4);
            auto fn_bHexDigit = [&](size_t k) { return k < szRest.size() && std::isxdigit(static_cast<unsigned char>(szRest[k])); };
            // \x and two digits from 80; more digits make a wide character's, not a byte.
            const bool bHexByte = szRest[0] == 'x' && fn_bHexDigit(1) && fn_bHexDigit(2) && !fn_bHexDigit(3) &&
                                  std::string("89abcdefABCDEF").find(szRest[1]) != std::string::npos;
            const bool bOctal = szRest.size() >= 3 && (szRest[0] == '2' || szRest[0] == '3') &&
                                szRest[1] >= '0' && szRest[1] <= '7' && szRest[2] >= '0' && szRest[2] <= '7';
            if ((bHexByte || bOctal) && cQuote == '"') a_sz.push_back("line " + std::to_string(iLine) + ": a string escape making a byte that is not UTF-8");
            i += 2;
            continue;
        }
        i += uLength;
    }
    return a_sz;
}

TEST(ProductTexts, ABytePastAsciiMustBeUtf8)
{
    struct Case { const char* szName; std::string szText; size_t uFaults; };
    const Case k_a_stCases[] = {
        {"ascii", "const char* k_sz = \"plain\\n\"; // it's fine\n", 0},
        {"utf8 literal", "const char* k_sz = \"n\xc2\xb0 80 Cr\xc3\xa9" "ation\";\n", 0},
        {"utf8 comment", "// 12 \xc3\x97 360\n", 0},
        {"latin1 byte", "const char* k_sz = \"n\xb0 80\";\n", 1},
        {"hex escape", "const char* k_sz = \"(Line n\\xb0 %d)\";\n", 1},
        {"octal escape", "const char* k_sz = \"n\\260\";\n", 1},
        {"low escapes", "const char* k_sz = \"\\x1b[0m\\x7f\\177\\0\";\n", 0},
        {"byte array", "const unsigned char k_a[] = {'\\xff', 0x80};\n", 0},
        {"cut sequence", "// \xc3\n", 1},
    };
    for (const Case& c : k_a_stCases)
        EXPECT_EQ(fn_a_szNonUtf8Texts(c.szText).size(), c.uFaults) << c.szName;
}

TEST(ProductTexts, EveryProductSourceIsUtf8AndMakesNoOtherByteInAString)
{
    const std::filesystem::path root = DM_SOURCE_DIR;
    const auto a_szFiles = fn_a_szProductFiles(root);
    ASSERT_GT(a_szFiles.size(), 100u);
    std::string szReport;
    for (const std::string& szFile : a_szFiles) {
        std::ifstream in(root / szFile, std::ios::binary);
        std::stringstream ss;
        ss << in.rdbuf();
        for (const std::string& sz : fn_a_szNonUtf8Texts(ss.str())) szReport += "  " + szFile + " " + sz + "\n";
    }
    EXPECT_TRUE(szReport.empty()) << szReport;
}

} // namespace
