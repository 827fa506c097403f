// Version information: a block of our own form built from a module's
// version table, queried like a Windows version resource.
#include "byteio.h"
#include "module_internal.h"
#include "win32_module.h"

#include <algorithm>
#include <cstring>
#include <string>
#include <strings.h>

namespace w32 {

namespace {

// Packs a module's version strings into one flat block and looks values up in it again. The size
// call and the data call each build the block afresh from the module's table, and the query call
// then works on the caller's copy alone. The block holds the magic, its total size, the language
// length and entry count, the language text, and then for each entry two lengths followed by name
// and value. Builder and query must agree on this order, as nothing else describes it.
constexpr uint8_t c_a_ucMagic[4] = {'D', 'M', 'V', 'I'};
constexpr size_t c_ulMaxText = 0xFFFE;   // a length and its NUL fit a u16

// Null becomes an empty string and longer text is cut, so the casts to uint16_t in the builder
// lose nothing.
std::string fn_szText(const char* sz)
{
    std::string szText = sz ? sz : "";
    if (szText.size() > c_ulMaxText) szText.resize(c_ulMaxText);
    return szText;
}

// The stored lengths leave out this NUL, which is why the query skips length + 1. It also lets a
// value be handed out as a C string straight from the block.
void fn_vPutText(ByteWriter& stWriter, const std::string& sz)
{
    stWriter.bytes(sz.data(), sz.size());
    stWriter.u8(0);
}

// Sizes the module's version block, or sets the error and answers empty.
std::vector<uint8_t> fn_a_ucVersionBlockOf(const char* szFileName)
{
    tdstModuleTableRef stRef;
    if (!fn_bResolveModuleTable(szFileName, stRef)) {
        SetLastError(ERROR_FILE_NOT_FOUND);
        return {};
    }
    std::vector<uint8_t> a_ucBlock;
    // Once the table is resolved, every branch runs on to the release below; an early return here
    // would skip it. The missing language is tested here because the builder answers empty without
    // setting an error.
    if (stRef.bLoadFailed) {
        SetLastError(ERROR_BAD_FORMAT);
    } else if (!stRef.p_stExports || !stRef.p_stExports->szLangCodePage) {
        SetLastError(ERROR_RESOURCE_TYPE_NOT_FOUND);
    } else {
        a_ucBlock = fn_a_ucBuildVersionBlock(*stRef.p_stExports);
    }
    // The strings are copied: the library may close now.
    fn_vReleaseModuleTable(stRef);
    return a_ucBlock;
}

// Names in the block compared by their stored length, case aside.
bool fn_bSameText(const char* szStored, size_t ulLength, const std::string& szWanted)
{
    // Comparing the lengths first keeps a prefix from matching: "Product" (7) does not find
    // "ProductVersion" (14).
    return ulLength == szWanted.size() && strncasecmp(szStored, szWanted.c_str(), ulLength) == 0;
}

} // namespace

std::vector<uint8_t> fn_a_ucBuildVersionBlock(const tdstModuleExports& stExports)
{
    if (!stExports.szLangCodePage) return {};
    // The count is stored in a u16, so entries past 65535 are left out.
    size_t ulCount = std::min<size_t>(stExports.ulVersionCount, 0xFFFF);
    std::string szLang = fn_szText(stExports.szLangCodePage);
    ByteWriter stWriter;
    stWriter.bytes(c_a_ucMagic, 4);
    stWriter.u32(0);                      // total size, patched below
    stWriter.u16(uint16_t(szLang.size()));
    stWriter.u16(uint16_t(ulCount));
    fn_vPutText(stWriter, szLang);
    for (size_t i = 0; i < ulCount; ++i) {
        std::string szName = fn_szText(stExports.a_stVersion[i].szName);
        std::string szValue = fn_szText(stExports.a_stVersion[i].szValue);
        stWriter.u16(uint16_t(szName.size()));
        stWriter.u16(uint16_t(szValue.size()));
        fn_vPutText(stWriter, szName);
        fn_vPutText(stWriter, szValue);
    }
    std::vector<uint8_t> a_ucBlock = stWriter.take_buffer();
    // The size is known only once everything is written, and it includes the header. With language
    // "040904e4" and the single entry "ProductVersion" = "5.00" it is 12 + 9 + 4 + 15 + 5 = 45.
    fn_vPutU32(a_ucBlock.data(), 4, uint32_t(a_ucBlock.size()));
    return a_ucBlock;
}

} // namespace w32

using namespace w32;

DWORD WINAPI GetFileVersionInfoSizeA(LPCSTR lptstrFilename, LPDWORD lpdwHandle)
{
    if (lpdwHandle) *lpdwHandle = 0;
    // A size of 0 means failure, with the last error set by fn_a_ucVersionBlockOf.
    return DWORD(fn_a_ucVersionBlockOf(lptstrFilename).size());
}

BOOL WINAPI GetFileVersionInfoA(LPCSTR lptstrFilename, DWORD /*dwHandle*/, DWORD dwLen, LPVOID lpData)
{
    if (!lpData) {
        SetLastError(ERROR_INVALID_PARAMETER);
        return FALSE;
    }
    std::vector<uint8_t> a_ucBlock = fn_a_ucVersionBlockOf(lptstrFilename);
    if (a_ucBlock.empty()) return FALSE;
    // A cut block would leave VerQueryValueA reading past the buffer.
    if (a_ucBlock.size() > dwLen) {
        SetLastError(ERROR_INSUFFICIENT_BUFFER);
        return FALSE;
    }
    std::memcpy(lpData, a_ucBlock.data(), a_ucBlock.size());
    return TRUE;
}

BOOL WINAPI VerQueryValueA(LPCVOID pBlock, LPCSTR lpSubBlock, LPVOID* lplpBuffer, PUINT puLen)
{
    // Clearing the outputs first means that each failing return below leaves a null pointer and
    // length 0.
    if (lplpBuffer) *lplpBuffer = nullptr;
    if (puLen) *puLen = 0;
    if (!pBlock || !lpSubBlock || !lplpBuffer || !puLen) return FALSE;

    // "\StringFileInfo\<lang><codepage>\<name>", case aside.
    std::vector<std::string> a_szParts;
    // Splits at backslashes and drops empty parts, so a missing leading, doubled or trailing
    // backslash makes no difference.
    for (const char* p = lpSubBlock; *p;) {
        while (*p == '\\') ++p;
        const char* pEnd = p;
        while (*pEnd && *pEnd != '\\') ++pEnd;
        if (pEnd > p) a_szParts.emplace_back(p, pEnd);
        p = pEnd;
    }
    // Only string values can be queried; a path such as "\" yields no parts and fails here.
    if (a_szParts.size() != 3 || strcasecmp(a_szParts[0].c_str(), "StringFileInfo") != 0) return FALSE;

    const uint8_t* p_ucBlock = static_cast<const uint8_t*>(pBlock);
    if (std::memcmp(p_ucBlock, c_a_ucMagic, 4) != 0) return FALSE;
    // The reader is bounded by the size stored in the block, since the caller passes no length.
    ByteReader stReader(p_ucBlock, fn_ulGetU32(p_ucBlock, 4));
    stReader.skip(8);
    size_t ulLangLength = stReader.u16();
    size_t ulCount = stReader.u16();
    const char* szLang = reinterpret_cast<const char*>(p_ucBlock + stReader.pos());
    // The text is compared only after the skip has shown that it and its NUL lie within the block.
    if (!stReader.skip(ulLangLength + 1)) return FALSE;
    if (!fn_bSameText(szLang, ulLangLength, a_szParts[1])) return FALSE;
    for (size_t i = 0; i < ulCount; ++i) {
        size_t ulNameLength = stReader.u16();
        size_t ulValueLength = stReader.u16();
        const char* szName = reinterpret_cast<const char*>(p_ucBlock + stReader.pos());
        if (!stReader.skip(ulNameLength + 1)) return FALSE;
        // Points into the caller's block, so the result lasts only as long as that buffer. The
        // const_cast is needed because the API hands out a non-const pointer.
        char* szValue = reinterpret_cast<char*>(const_cast<uint8_t*>(p_ucBlock + stReader.pos()));
        if (!stReader.skip(ulValueLength + 1)) return FALSE;
        // The first matching name wins. The reported length counts the NUL, so "5.10" gives 5.
        if (fn_bSameText(szName, ulNameLength, a_szParts[2])) {
            *lplpBuffer = szValue;
            *puLen = UINT(ulValueLength + 1);
            return TRUE;
        }
    }
    return FALSE;
}
