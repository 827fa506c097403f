/*
 * Reads a JSON text by recursive descent into a tree of tdstJson values. fn_stParseJson starts a
 * JsonParser on the text; fn_stValue picks the kind from the next character and, for objects and
 * arrays, is called again through fn_vItems for each nested value. The parser's methods share one
 * position, ulAt, which only moves forward. Bad text throws std::runtime_error with that offset.
 * Looking up a missing key or index gives a shared null value instead of failing, so lookups can
 * be chained.
 */
#include "json_reader.h"

#include <cstdlib>
#include <stdexcept>

namespace {

// The lookups return references to this object, so it has to outlive them; being static, it does.
const tdstJson k_stNull;

struct JsonParser {
    // A reference, so the text must stay alive and unchanged while the parser runs.
    const std::string& szText;
    size_t ulAt = 0;

    [[noreturn]] void fn_vFail(const char* szWhat) const
    {
        throw std::runtime_error(std::string("JSON: ") + szWhat + " at offset " + std::to_string(ulAt));
    }
    void fn_vSkipBlanks()
    {
        while (ulAt < szText.size() && (szText[ulAt] == ' ' || szText[ulAt] == '\n' || szText[ulAt] == '\r' || szText[ulAt] == '\t'))
            ++ulAt;
    }
    // Skips blanks, then returns the next character without consuming it. At the end of the text
    // it fails, so callers need no bounds check.
    char fn_cPeek()
    {
        fn_vSkipBlanks();
        if (ulAt >= szText.size()) fn_vFail("unexpected end");
        return szText[ulAt];
    }
    void fn_vExpect(char c)
    {
        if (fn_cPeek() != c) fn_vFail("unexpected character");
        ++ulAt;
    }
    // Moves on only when the word matches, and does not skip blanks first. What follows is not
    // looked at: after "truex" the caller stumbles over the x.
    bool fn_bWord(const char* szWord)
    {
        const std::string sz = szWord;
        if (szText.compare(ulAt, sz.size(), sz) != 0) return false;
        ulAt += sz.size();
        return true;
    }
    // Appends one code point as one to four bytes. For 0xE9 the second branch gives 0xC3 and 0xA9.
    static void fn_vAppendUtf8(std::string& sz, unsigned ulCode)
    {
        if (ulCode < 0x80) {
            sz += char(ulCode);
        } else if (ulCode < 0x800) {
            sz += char(0xC0 | (ulCode >> 6));
            sz += char(0x80 | (ulCode & 0x3F));
        } else if (ulCode < 0x10000) {
            sz += char(0xE0 | (ulCode >> 12));
            sz += char(0x80 | ((ulCode >> 6) & 0x3F));
            sz += char(0x80 | (ulCode & 0x3F));
        } else {
            sz += char(0xF0 | (ulCode >> 18));
            sz += char(0x80 | ((ulCode >> 12) & 0x3F));
            sz += char(0x80 | ((ulCode >> 6) & 0x3F));
            sz += char(0x80 | (ulCode & 0x3F));
        }
    }
    unsigned fn_ulHex4()
    {
        if (ulAt + 4 > szText.size()) fn_vFail("short \\u escape");
        const std::string szHex = szText.substr(ulAt, 4);
        char* pEnd = nullptr;
        const unsigned long ulCode = std::strtoul(szHex.c_str(), &pEnd, 16);
        // strtoul stops at the first character that is no hex digit, so an end short of four
        // characters means a bad escape.
        if (pEnd != szHex.c_str() + 4) fn_vFail("bad \\u escape");
        ulAt += 4;
        return unsigned(ulCode);
    }
    std::string fn_szString()
    {
        fn_vExpect('"');
        std::string sz;
        for (;;) {
            if (ulAt >= szText.size()) fn_vFail("unterminated string");
            // Reads directly instead of through fn_cPeek, which would swallow the blanks inside
            // the string.
            const char c = szText[ulAt++];
            if (c == '"') return sz;
            if (c != '\\') {
                sz += c;
                continue;
            }
            if (ulAt >= szText.size()) fn_vFail("unterminated escape");
            const char e = szText[ulAt++];
            switch (e) {
            case 'b': sz += '\b'; break;
            case 'f': sz += '\f'; break;
            case 'n': sz += '\n'; break;
            case 'r': sz += '\r'; break;
            case 't': sz += '\t'; break;
            case 'u': {
                unsigned ulCode = fn_ulHex4();
                // A character beyond the first plane comes as a surrogate pair.
                if (ulCode >= 0xD800 && ulCode < 0xDC00 && fn_bWord("\\u")) {
                    const unsigned ulLow = fn_ulHex4();
                    // Each half carries ten bits: D83D and DE00 give 0x10000 + 0xF400 + 0x200 =
                    // 0x1F600.
                    ulCode = 0x10000 + ((ulCode - 0xD800) << 10) + (ulLow - 0xDC00);
                }
                fn_vAppendUtf8(sz, ulCode);
                break;
            }
            default: sz += e; break;   // \" \\ \/
            }
        }
    }
    // The items of an object or array, the opening bracket next.
    template <class Item>
    void fn_vItems(char cClose, Item fn_vItem)
    {
        ++ulAt;
        // Handles the empty list. After a comma an item is required, so a comma before the closing
        // bracket fails in fn_vItem.
        if (fn_cPeek() == cClose) {
            ++ulAt;
            return;
        }
        for (;;) {
            fn_vItem();
            if (fn_cPeek() != ',') break;
            ++ulAt;
        }
        fn_vExpect(cClose);
    }
    tdstJson fn_stValue()
    {
        tdstJson st;
        const char c = fn_cPeek();
        if (c == '{') {
            st.eKind = tdstJson::Kind::Object;
            fn_vItems('}', [&] {
                fn_vSkipBlanks();
                // Key and value are added in step, so a key's index in a_szKeys is its value's
                // index in a_stItems.
                st.a_szKeys.push_back(fn_szString());
                fn_vExpect(':');
                st.a_stItems.push_back(fn_stValue());
            });
            return st;
        }
        if (c == '[') {
            st.eKind = tdstJson::Kind::Array;
            fn_vItems(']', [&] { st.a_stItems.push_back(fn_stValue()); });
            return st;
        }
        if (c == '"') {
            st.eKind = tdstJson::Kind::String;
            st.szValue = fn_szString();
            return st;
        }
        for (const bool b : {true, false}) {
            if (fn_bWord(b ? "true" : "false")) {
                st.eKind = tdstJson::Kind::Bool;
                st.bValue = b;
                return st;
            }
        }
        // A fresh tdstJson already stands for null, so nothing needs to be set.
        if (fn_bWord("null")) return st;
        const char* pStart = szText.c_str() + ulAt;
        char* pEnd = nullptr;
        st.dValue = std::strtod(pStart, &pEnd);
        // strtod consumed nothing, so the text here starts no kind of value.
        if (pEnd == pStart) fn_vFail("unexpected character");
        st.eKind = tdstJson::Kind::Number;
        ulAt += size_t(pEnd - pStart);
        return st;
    }
};

} // namespace

// Searches in order, so the first of two equal keys wins. An array or plain value has no keys and
// gives null.
const tdstJson& tdstJson::operator[](const std::string& szKey) const
{
    for (size_t i = 0; i < a_szKeys.size(); ++i)
        if (a_szKeys[i] == szKey) return a_stItems[i];
    return k_stNull;
}

const tdstJson& tdstJson::operator[](size_t ulIndex) const
{
    return ulIndex < a_stItems.size() ? a_stItems[ulIndex] : k_stNull;
}

// Tells a missing key from one whose value is null, which the lookup by key cannot.
bool tdstJson::has(const std::string& szKey) const
{
    for (const std::string& sz : a_szKeys)
        if (sz == szKey) return true;
    return false;
}

tdstJson fn_stParseJson(const std::string& szText)
{
    JsonParser stParser{szText};
    tdstJson st = stParser.fn_stValue();
    stParser.fn_vSkipBlanks();
    // Only blanks may follow the value; a second value or a stray bracket is an error.
    if (stParser.ulAt != szText.size()) stParser.fn_vFail("text after the value");
    return st;
}
