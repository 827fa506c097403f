// multiplayer/adrbook.cpp — the address book over the private-profile calls.
#include "adrbook.h"

#include "datapath.h"
#include "win32_file.h"

#include <cstdio>
#include <cstring>
#include <string>

namespace {
// Stores the two lists as numbered keys in an ini file through the Windows private-profile calls.
// In memory a list is a flat array in which entry i starts at i * lEntrySize. AdrBook_PutFirst
// changes only that array, so AdrBook_Write must follow for the new order to reach the file.
std::string fn_szBookPath() { return std::string(g_szInstallDir) + "adrbook.ini"; }
} // namespace

const char* AdrBook_SectionName(int32_t lList)
{
    if (lList == k_lAdrBookPhones)
        return "TELEPHONE_NUMBERS";
    if (lList == k_lAdrBookAddresses)
        return "IPADDRESSES";
    return nullptr;
}

int32_t AdrBook_Read(int32_t lList, char* p_cDestination, uint8_t* p_ucCount, int32_t lEntrySize, int32_t lMaximum)
{
    const char* szSection = AdrBook_SectionName(lList);
    if (!szSection)
        return 0;
    const std::string szPath = fn_szBookPath();
    int32_t lRead = 0;
    for (int32_t i = 1; i <= lMaximum; ++i) {
        char szKey[16];
        std::snprintf(szKey, sizeof szKey, "%s%02d", "ENTRY", int(i));
        // A value is cut to 19 characters here, whatever lEntrySize allows.
        char szValue[20] = {};
        GetPrivateProfileStringA(szSection, szKey, k_szAdrBookMissing, szValue, sizeof szValue, szPath.c_str());
        // The default text marks an absent key, and an empty value is what AdrBook_Write leaves in
        // unused keys. Either ends the list, so entries after a gap are not read.
        if (!szValue[0] || std::strcmp(szValue, k_szAdrBookMissing) == 0)
            break;
        std::snprintf(p_cDestination + (i - 1) * lEntrySize, size_t(lEntrySize), "%s", szValue);
        ++lRead;
    }
    *p_ucCount = uint8_t(lRead);
    return 1;
}

void AdrBook_Write(int32_t lList, const char* p_cSource, int32_t lEntrySize, int32_t lFilled, int32_t lTotal)
{
    const char* szSection = AdrBook_SectionName(lList);
    if (!szSection)
        return;
    // The section as one block of "key=value" lines, double-terminated.
    std::string szBlock;
    for (int32_t i = 0; i < lTotal; ++i) {
        char szLine[64];
        if (i < lFilled) {
            const char* p_cEntry = p_cSource + i * lEntrySize;
            // The length limit lets an entry fill its whole width without a terminating zero.
            std::snprintf(szLine, sizeof szLine, "%s%02d=%.*s", "ENTRY", int(i + 1), int(strnlen(p_cEntry, size_t(lEntrySize))),
                          p_cEntry);
        } else {
            std::snprintf(szLine, sizeof szLine, "%s%02d=", "ENTRY", int(i + 1));
        }
        szBlock += szLine;
        szBlock += '\0';
    }
    szBlock += '\0';
    WritePrivateProfileSectionA(szSection, szBlock.data(), fn_szBookPath().c_str());
}

uint8_t AdrBook_PutFirst(const char* szNewest, char* p_cEntries, uint8_t ucCount, int32_t lEntrySize,
                         int32_t lMaximum)
{
    // The kept entries are copied out first because the array is then cleared and refilled in
    // place. With A, B, C stored and a maximum of 3, a new B gives B, A, C, while a new D gives D,
    // A, B and drops C.
    std::string a_szKept[32];
    int32_t lKept = 0;
    for (int32_t i = 0; i < ucCount && i < lMaximum && lKept < 32; ++i) {
        const char* p_cEntry = p_cEntries + i * lEntrySize;
        std::string szEntry(p_cEntry, strnlen(p_cEntry, size_t(lEntrySize)));
        if (!szEntry.empty() && szEntry != szNewest)
            a_szKept[lKept++] = szEntry;
    }
    // szNewest must not point into p_cEntries, since this wipes the array before the text is
    // copied.
    std::memset(p_cEntries, 0, size_t(lEntrySize) * size_t(lMaximum));
    std::snprintf(p_cEntries, size_t(lEntrySize), "%s", szNewest);
    int32_t lCount = 1;
    for (int32_t i = 0; i < lKept && lCount < lMaximum; ++i)
        std::snprintf(p_cEntries + lCount++ * lEntrySize, size_t(lEntrySize), "%s", a_szKept[i].c_str());
    return uint8_t(lCount);
}

void AdrBook_CleanNumber(char* szNumber)
{
    char* p_cOut = szNumber;
    // Works in place, as the write position never passes the read position. The unsigned cast
    // keeps characters from 0x80 up, which a signed char would make negative and so drop.
    for (const char* p = szNumber; *p; ++p)
        if (static_cast<unsigned char>(*p) >= 0x20 && *p != 0x7F)
            *p_cOut++ = *p;
    *p_cOut = 0;
}
