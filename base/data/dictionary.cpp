// base/data/dictionary.cpp — .BMD dictionaries and their lookup.
#include "dictionary.h"
#include "dataconst.h"
#include "datafile.h"
#include "datamem.h"
#include "datapath.h"
#include "fatal.h"
#include "folders.h"
#include "win32_file.h"
#include <algorithm>
#include <byteio.h>
#include <cstdio>
#include <cstring>
#include <strings.h>
#include <string>
#include <vector>

// Loads dictionaries from binary .BMD files or from .DIC text files and looks texts up by a
// section key and an entry key. Both loaders build the same shape: a pool of texts, an array of
// sections and an array of entries in which each section has its own run. The lookup is a binary
// search, so sections, and entries within a section, must be in key order; the binary reader
// checks this and the text reader sorts. A text found is used as a printf format only when its
// conversions match the kinds of the arguments passed.
tdstDictionnary g_stErrDictionnary = {};
tdstDictionnary g_stGameDictionnary = {};
tdstDictionnary g_stMenuDictionnary = {};

namespace {

constexpr size_t k_ulDicRecordSize = 80;
constexpr size_t k_ulDicSectionSize = 20;
constexpr size_t k_ulDicEntrySize = 12;

// Folds ASCII letters only, so the key order does not depend on the locale, and bytes above 127
// compare as positive numbers.
int fn_iFoldDicChar(char c)
{
    unsigned char uc = static_cast<unsigned char>(c);
    return (uc >= 'A' && uc <= 'Z') ? uc + ('a' - 'A') : uc;
}

// The sign works as in strcmp, and the comparison ends at the first difference, at a shared NUL or
// after 8 characters. ABC against abd gives 'c' - 'd' = -1. Sorting, checking and searching all
// rest on this one order.
long fn_lCompareDicKeys(const char* szA, const char* szB)
{
    for (size_t i = 0; i < 8; ++i) {
        int iA = fn_iFoldDicChar(szA[i]);
        int iB = fn_iFoldDicChar(szB[i]);
        if (iA != iB || iA == 0) return iA - iB;
    }
    return 0;
}

// The first 7 characters of a name as an 8-character key.
void fn_vMakeDicKey(char* szKey, const char* szName)
{
    // Zeroing first guarantees the closing NUL and turns a null name into the empty key. Names
    // alike in their first 7 characters share a key: LANGUAGE1 and LANGUAGE2 both give LANGUAG.
    std::memset(szKey, 0, 8);
    for (size_t i = 0; i < 7 && szName && szName[i]; ++i) szKey[i] = szName[i];
}

// Reads ulCount bytes of the open data file in steps, so a count the file
// does not hold fails at its end instead of reserving memory for it.
bool fn_bReadDicPart(std::vector<uint8_t>& a_ucOut, uint64_t ulCount)
{
    a_ucOut.clear();
    while (ulCount > 0) {
        // A count of 150000 is read as 65536, 65536 and 18928 bytes, and the vector grows only as
        // far as the reads have succeeded plus one step.
        size_t ulStep = size_t(std::min<uint64_t>(ulCount, uint64_t(k_lDataBufferSize)));
        size_t ulAt = a_ucOut.size();
        a_ucOut.resize(ulAt + ulStep);
        if (!fn_bReadDataFile(a_ucOut.data() + ulAt, long(ulStep))) return false;
        ulCount -= ulStep;
    }
    return true;
}

void* fn_p_vDicAlloc(size_t ulSize)
{
    // fn_p_vDataAlloc returns null for size 0, which would look like exhausted memory here, so an
    // empty array still gets one byte.
    void* p_v = fn_p_vDataAlloc(ulSize ? ulSize : 1);
    if (!p_v) fn_vFatalErrorText("Dictionnary allocation error");
    return p_v;
}

// Binary search of a sorted key array with the given comparison.
template <typename T>
const T* fn_p_stSearchDicKeys(const T* p_stArray, long lCount, const char* szKey, long (*pfnCompare)(const void*, const void*))
{
    // With lCount 0 the high end starts at -1 and the loop is skipped. With 5 keys the first probe
    // is index 2, then the search goes on in 0 to 1 or in 3 to 4.
    long lLow = 0, lHigh = lCount - 1;
    while (lLow <= lHigh) {
        long lMid = lLow + (lHigh - lLow) / 2;
        long lCmp = pfnCompare(szKey, &p_stArray[lMid]);
        if (lCmp == 0) return &p_stArray[lMid];
        if (lCmp < 0) lHigh = lMid - 1;
        else lLow = lMid + 1;
    }
    return nullptr;
}

// The text of (section, key) and whether the entry itself was found.
const char* fn_szFindDicText(const tdstDictionnary* p_stDic, const char* szSection, const char* szKey, bool& bEntry)
{
    bEntry = false;
    if (!p_stDic || p_stDic->lSectionCount <= 0 || !p_stDic->p_stSections) return "";
    char szSectionKey[8], szEntryKey[8];
    fn_vMakeDicKey(szSectionKey, szSection);
    fn_vMakeDicKey(szEntryKey, szKey);
    const tdstDicSection* p_stSection = fn_p_stSearchDicKeys(p_stDic->p_stSections, long(p_stDic->lSectionCount), szSectionKey, fn_lCompareDicSectionKey);
    // A missing section answers with the dictionary's own name, a missing key with the section's
    // default text. bEntry stays false in both cases, which keeps the formatter from using these
    // texts as formats.
    if (!p_stSection) return p_stDic->szName;
    const tdstDicEntry* p_stEntry = fn_p_stSearchDicKeys(p_stSection->p_stFirstEntry, long(p_stSection->ulEntryCount), szEntryKey, fn_lCompareDicEntryKey);
    if (!p_stEntry) return p_stSection->szDefault ? p_stSection->szDefault : "";
    bEntry = true;
    return p_stEntry->szText ? p_stEntry->szText : "";
}

void fn_vCopyDicText(char* szDest, size_t ulSize, const char* szText)
{
    std::snprintf(szDest, ulSize, "%s", szText);
}

// Fatal errors take their text and caption from the error dictionary; the
// Japanese texts are shown as wide text.
void fn_vErrorDictionaryFatalText(const char* szArgTypes, const char* szSection, const char* szKey,
                                  va_list* p_stArgs, char* szText, size_t ulTextSize, char* szCaption,
                                  size_t ulCaptionSize, bool* p_bWide)
{
    // While no error dictionary is loaded the lookup finds no sections, and szText comes back
    // empty.
    fn_vFormatDictionnaryTextV(&g_stErrDictionnary, szSection, szKey, szArgTypes, p_stArgs, szText, ulTextSize);
    fn_vFormatDictionnaryText(&g_stErrDictionnary, "TITLE", "FATAL", szCaption, ulCaptionSize);
    *p_bWide = strcasecmp(g_szLanguage, "Japanese") == 0;
}

} // namespace

// The first argument is a bare 8-character key, the second a whole section record. The search
// depends on this order: a negative result sends it to the lower half.
long fn_lCompareDicSectionKey(const void* p_vKey, const void* p_vSection)
{
    return fn_lCompareDicKeys(static_cast<const char*>(p_vKey), static_cast<const tdstDicSection*>(p_vSection)->szKey);
}

long fn_lCompareDicEntryKey(const void* p_vKey, const void* p_vEntry)
{
    return fn_lCompareDicKeys(static_cast<const char*>(p_vKey), static_cast<const tdstDicEntry*>(p_vEntry)->szKey);
}

// The result can point into the dictionary's pool or its record, so it must not be kept once the
// dictionary is freed or loaded again.
const char* fn_szGetDictionnaryText(const tdstDictionnary* p_stDic, const char* szSection, const char* szKey)
{
    bool bEntry;
    return fn_szFindDicText(p_stDic, szSection, szKey, bEntry);
}

// Walks the conversions in step with szArgTypes, one letter for each argument. Too few arguments
// are refused, while extra ones at the end are accepted: "%s: %5.2f" passes with "sf" and "sfi"
// but not with "s" or "fs".
bool fn_bDicFormatMatches(const char* szFormat, const char* szArgTypes)
{
    size_t ulArg = 0;
    const size_t ulArgs = std::strlen(szArgTypes);
    for (const char* p = szFormat; *p; ++p) {
        if (*p != '%') continue;
        ++p;
        if (*p == '%') continue;
        while (*p && std::strchr("-+ #0", *p)) ++p;
        while (*p >= '0' && *p <= '9') ++p;
        if (*p == '.') {
            ++p;
            while (*p >= '0' && *p <= '9') ++p;
        }
        // A star takes an extra argument and a dollar sign picks arguments by position; either
        // would break the one-to-one walk along szArgTypes.
        if (*p == '*' || *p == '$') return false;
        int iLong = 0;
        // The test of *p is needed because strchr also finds the terminating NUL; without it the
        // scan would run past the end of the text.
        while (*p && std::strchr("hlLqjzt", *p)) {
            // Integers shorter than int are passed as int, so %hd still wants 'i'. The other
            // modifiers make an integer conversion want 'l', so %ld refuses an 'i' argument.
            if (*p != 'h') ++iLong;
            ++p;
        }
        char cWanted;
        switch (*p) {
        case 'd': case 'i': case 'u': case 'x': case 'X': case 'o': case 'c':
            cWanted = iLong ? 'l' : 'i';
            break;
        // The question mark is no argument kind, so a wide %ls matches nothing and the text is
        // refused.
        case 's': cWanted = iLong ? '?' : 's'; break;
        case 'p': cWanted = 'p'; break;
        case 'f': case 'F': case 'e': case 'E': case 'g': case 'G': case 'a': case 'A':
            cWanted = 'f';
            break;
        default: return false;                 // %n, a dangling % or unknown
        }
        if (ulArg >= ulArgs) return false;
        const char cGiven = szArgTypes[ulArg++];
        // A text is also a pointer, so %p takes an 's' argument. The reverse does not hold: %s
        // with a 'p' argument is refused.
        if (cGiven != cWanted && !(cWanted == 'p' && cGiven == 's')) return false;
    }
    return true;
}

void fn_vFormatDictionnaryTextV(const tdstDictionnary* p_stDic, const char* szSection, const char* szKey,
                                const char* szArgTypes, va_list* p_stArgs, char* szDest, size_t ulSize)
{
    if (!szDest || ulSize == 0) return;
    bool bEntry;
    const char* szText = fn_szFindDicText(p_stDic, szSection, szKey, bEntry);
    // Only a real entry that passes the check is formatted. Anything else is copied as it stands,
    // so "%d laps" called with a text argument shows its percent sign.
    if (bEntry && szArgTypes && p_stArgs && fn_bDicFormatMatches(szText, szArgTypes)) {
#pragma GCC diagnostic push
#pragma GCC diagnostic ignored "-Wformat-nonliteral"
        // This uses up the caller's argument list; afterwards the caller may only end it, not read
        // from it again.
        std::vsnprintf(szDest, ulSize, szText, *p_stArgs);
#pragma GCC diagnostic pop
        return;
    }
    fn_vCopyDicText(szDest, ulSize, szText);
}

void fn_vFormatDictionnaryTextArgs(const tdstDictionnary* p_stDic, const char* szSection, const char* szKey,
                                   char* szDest, size_t ulSize, const char* szArgTypes, ...)
{
    // szArgTypes has to describe the arguments after it, one letter each and in order, since the
    // types themselves are lost in a variadic call.
    va_list stArgs;
    va_start(stArgs, szArgTypes);
    fn_vFormatDictionnaryTextV(p_stDic, szSection, szKey, szArgTypes, &stArgs, szDest, ulSize);
    va_end(stArgs);
}

// The open dictionary file read into *p_stDic; false (the record untouched)
// when the file is damaged.
static bool fn_bReadOpenDictionary(tdstDictionnary* p_stDic)
{
    // The file holds three 32-bit counts (sections, entries, text bytes), then the texts, the
    // 80-byte record, 20 bytes for each section and 12 for each entry. The reads below must keep
    // that order.
    uint8_t a_ucCounts[12];
    std::vector<uint8_t> a_ucTexts, a_ucRecord, a_ucSections, a_ucEntries;
    bool bRead = fn_bReadDataFile(a_ucCounts, sizeof a_ucCounts);
    const uint32_t ulSections = fn_ulGetU32(a_ucCounts, 0);
    const uint32_t ulEntries = fn_ulGetU32(a_ucCounts, 4);
    const uint32_t ulTextSize = fn_ulGetU32(a_ucCounts, 8);
    // The sizes are multiplied in 64 bits: 300000000 sections of 20 bytes make 6000000000, which a
    // 32-bit product would wrap to a small size. The chain stops at the first part that comes up
    // short.
    bRead = bRead && fn_bReadDicPart(a_ucTexts, ulTextSize) && fn_bReadDicPart(a_ucRecord, k_ulDicRecordSize) &&
            fn_bReadDicPart(a_ucSections, uint64_t(ulSections) * k_ulDicSectionSize) &&
            fn_bReadDicPart(a_ucEntries, uint64_t(ulEntries) * k_ulDicEntrySize);
    // Closing before the checks means that no return below leaves the data file open.
    fn_vCloseDataFile();
    if (!bRead || ulSections > 0x7FFFFFFFu) return false;

    // Everything is checked before the record is touched: a damaged file
    // leaves the dictionary as it was.
    ByteReader stRecord(a_ucRecord);
    tdstDictionnary stNew = {};
    stNew.ulUnused = stRecord.u32();
    stRecord.bytes(stNew.szName, sizeof stNew.szName);
    stNew.szName[sizeof stNew.szName - 1] = '\0';
    stNew.lSectionCount = stRecord.s32();
    // The section count is stored twice, in the leading counts and in the record, and the two must
    // agree.
    if (stNew.lSectionCount != int32_t(ulSections)) return false;
    if (ulTextSize > 0) a_ucTexts.back() = 0;         // the last text always ends

    // The sections hold the entries section after section, and both arrays
    // are sorted, each key once, as the lookup searches them; anything else is damage that
    // would make texts vanish or come from the wrong place.
    ByteReader stSections(a_ucSections);
    uint32_t ulNextFirst = 0;
    char szPrevious[8] = {};
    for (uint32_t i = 0; i < ulSections; ++i) {
        const uint32_t ulCount = stSections.u32();
        char szKey[8];
        stSections.bytes(szKey, 8);
        szKey[7] = '\0';
        const uint32_t ulDefault = stSections.u32();
        const uint32_t ulFirst = stSections.u32();
        // An offset below ulTextSize is enough for a text, as the pool now ends in a NUL. The
        // count is compared by subtraction so that it cannot overflow; ulFirst is at most
        // ulEntries by then. With 10 entries, sections of 4 and 6 start at 0 and 4, and a second
        // count of 7 fails because 7 > 10 - 4.
        if (ulDefault >= ulTextSize || ulFirst != ulNextFirst || ulCount > ulEntries - ulFirst) return false;
        // Equal keys are refused along with falling ones, and case does not tell them apart: Menu
        // followed by MENU is damage.
        if (i > 0 && fn_lCompareDicKeys(szPrevious, szKey) >= 0) return false;
        std::memcpy(szPrevious, szKey, 8);
        ulNextFirst = ulFirst + ulCount;
    }
    // The section counts must use up all entries, so the walk below reads exactly ulEntries of
    // them.
    if (ulNextFirst != ulEntries) return false;
    ByteReader stEntries(a_ucEntries);
    stSections.seek(0);
    for (uint32_t i = 0; i < ulSections; ++i) {
        const uint32_t ulCount = stSections.u32();
        // Skips the rest of the 20-byte section: 8 bytes of key, 4 of default offset and 4 of
        // first entry.
        stSections.skip(16);
        for (uint32_t j = 0; j < ulCount; ++j) {
            char szKey[8];
            stEntries.bytes(szKey, 8);
            szKey[7] = '\0';
            if (stEntries.u32() >= ulTextSize) return false;
            // Key order starts afresh in each section, so the first entry is not compared with the
            // last one of the section before.
            if (j > 0 && fn_lCompareDicKeys(szPrevious, szKey) >= 0) return false;
            std::memcpy(szPrevious, szKey, 8);
        }
    }

    // Nothing is allocated until every check has passed, so the failing returns above have nothing
    // to free.
    stNew.p_szTexts = static_cast<char*>(fn_p_vDicAlloc(a_ucTexts.size()));
    if (!a_ucTexts.empty()) std::memcpy(stNew.p_szTexts, a_ucTexts.data(), a_ucTexts.size());
    stNew.p_stSections = static_cast<tdstDicSection*>(fn_p_vDicAlloc(sizeof(tdstDicSection) * ulSections));
    stNew.p_stEntries = static_cast<tdstDicEntry*>(fn_p_vDicAlloc(sizeof(tdstDicEntry) * ulEntries));
    stSections.seek(0);
    for (uint32_t i = 0; i < ulSections; ++i) {
        tdstDicSection& stSection = stNew.p_stSections[i];
        stSection.ulEntryCount = stSections.u32();
        stSections.bytes(stSection.szKey, 8);
        stSection.szKey[7] = '\0';
        // File offsets turn into pointers here: a default offset of 12 becomes p_szTexts + 12.
        stSection.szDefault = stNew.p_szTexts + stSections.u32();
        // This value is an entry index, not a byte offset. For an empty last section it points
        // just past the final entry, which is harmless because its count is 0.
        stSection.p_stFirstEntry = stNew.p_stEntries + stSections.u32();
    }
    stEntries.seek(0);
    for (uint32_t i = 0; i < ulEntries; ++i) {
        tdstDicEntry& stEntry = stNew.p_stEntries[i];
        stEntries.bytes(stEntry.szKey, 8);
        stEntry.szKey[7] = '\0';
        stEntry.szText = stNew.p_szTexts + stEntries.u32();
    }
    *p_stDic = stNew;
    // Fatal errors turn to the error dictionary only once it has loaded in full.
    if (p_stDic == &g_stErrDictionnary) fn_vSetFatalTextSource(fn_vErrorDictionaryFatalText);
    return true;
}

// Free a filled dictionary before loading into it: success overwrites its block pointers without
// freeing them.
bool fn_bReadDictionnaryBin(tdstDictionnary* p_stDic, const char* szName)
{
    if (!p_stDic || !szName) return false;
    char szFolder[600];
    int iLength = std::snprintf(szFolder, sizeof szFolder, "Databin\\Scripts\\Language\\%s\\", g_szLanguage);
    if (iLength < 0 || size_t(iLength) >= sizeof szFolder) return false;
    // This changes the shared current data directory, and it is not put back: later opens use the
    // language folder until another directory is set.
    fn_vSetDataDirectory(szFolder);
    char szFile[300];
    fn_vChangeFileExtension(szFile, sizeof szFile, szName, "BMD");
    // An empty szFile means that the name did not fit, and it is tested before the open.
    if (!szFile[0] || !fn_bOpenDataFileByName(szFile, k_ulDictionaryKey)) return false;
    if (fn_bReadOpenDictionary(p_stDic)) return true;
    // Reached only when the file opened but failed its checks; a failed open has already returned
    // above.
    w32::fn_vSayFileOnce(std::string(szFolder) + szFile,
                         p_stDic == &g_stErrDictionnary
                             ? "is damaged; error boxes use the game's built-in English texts"
                             : "is damaged; the game goes on without the texts it holds");
    return false;
}

// The record is zeroed at the end, so freeing twice, or freeing a dictionary that was never
// loaded, only meets null pointers, which fn_vDataFree ignores.
void fn_vFreeDictionnary(tdstDictionnary* p_stDic)
{
    if (!p_stDic) return;
    fn_vDataFree(p_stDic->p_szTexts);
    fn_vDataFree(p_stDic->p_stSections);
    fn_vDataFree(p_stDic->p_stEntries);
    *p_stDic = {};
}

// ---- text form --------------------------------------------------------------

namespace {

constexpr long k_lDicLineSize = 1024;

// The next non-comment line without the carriage return of a DOS line end.
char* fn_szReadDicLine(char* szLine, FILE* p_stFile)
{
    // szLine must have room for k_lDicLineSize characters, the size Open_Dictionnary allocates.
    if (!fn_szReadTextLine(szLine, p_stFile, k_lDicLineSize)) return nullptr;
    const size_t ulLength = std::strlen(szLine);
    if (ulLength > 0 && szLine[ulLength - 1] == '\r') szLine[ulLength - 1] = '\0';
    return szLine;
}

// "/t KEY text" or "/e KEY text": the key (7 characters kept) and the text
// after the blanks that follow it.
void fn_vSplitDicLine(const char* szLine, char* szKey, const char** p_szText)
{
    // Steps over the two-character marker, which the caller must have checked. "/e OK   Continue"
    // gives the key OK and the text Continue.
    const char* p_c = szLine + 2;
    while (*p_c == ' ' || *p_c == '\t') ++p_c;
    std::memset(szKey, 0, 8);
    size_t ulLength = 0;
    while (*p_c && *p_c != ' ' && *p_c != '\t') {
        // Key characters after the seventh are dropped but still stepped over, so the text starts
        // at the right place.
        if (ulLength < 7) szKey[ulLength++] = *p_c;
        ++p_c;
    }
    while (*p_c == ' ' || *p_c == '\t') ++p_c;
    *p_szText = p_c;
}

FILE* fn_p_stOpenDicText(const char* szLanguage, const char* szName)
{
    char szPath[700];
    const int iLength = std::snprintf(szPath, sizeof szPath, "Data\\Scripts\\Language\\%s\\%s.DIC", szLanguage, szName);
    if (iLength < 0 || size_t(iLength) >= sizeof szPath) return nullptr;
    return w32_fopen(szPath, "rb");
}

} // namespace

void fn_vUnescapeDictionnaryText(char* szText)
{
    if (!szText) return;
    // Works in place because the output cannot outgrow the input: each escape turns two characters
    // into one. A backslash before any other character is kept.
    char* p_cOut = szText;
    for (const char* p_c = szText; *p_c; ++p_c) {
        if (p_c[0] == '\\' && (p_c[1] == 'n' || p_c[1] == 'j' || p_c[1] == 'r')) {
            *p_cOut++ = p_c[1] == 'n' ? '\n' : p_c[1] == 'r' ? '\r' : char(0xFF);
            ++p_c;
        } else {
            *p_cOut++ = *p_c;
        }
    }
    *p_cOut = '\0';
}

// The caller must make sure the text and its NUL fit. Storing "OK" moves the pool pointer on by 3.
char* fn_p_szStoreDictionnaryString(char** pp_cPool, const char* szText)
{
    char* szCopy = *pp_cPool;
    const size_t ulLength = std::strlen(szText);
    std::memcpy(szCopy, szText, ulLength + 1);
    *pp_cPool += ulLength + 1;
    return szCopy;
}

bool Open_Dictionnary(tdstDictionnary* p_stDic, const char* szName)
{
    if (!p_stDic || !szName) return false;
    FILE* p_stFile = fn_p_stOpenDicText(g_szLanguage, szName);
    // A language without its own file falls back to English; only when that is missing too is the
    // error fatal.
    if (!p_stFile) p_stFile = fn_p_stOpenDicText("English", szName);
    if (!p_stFile) {
        fn_vFatalErrorText("Open_Dictionnary (Text file) : Unable to open default file");
        return false;
    }
    std::vector<char> a_cLine(k_lDicLineSize);
    char* szLine = a_cLine.data();
    tdstDictionnary stNew = {};
    // First pass: the name, the counts and the room the texts need.
    uint32_t ulSections = 0, ulEntries = 0;
    size_t ulPool = 1;
    // The first line that is not a comment is the dictionary's name, which the lookup returns for
    // an unknown section.
    if (fn_szReadDicLine(szLine, p_stFile))
        std::snprintf(stNew.szName, sizeof stNew.szName, "%s", szLine);
    while (fn_szReadDicLine(szLine, p_stFile)) {
        const bool bSection = std::strncmp(szLine, "/t", 2) == 0;
        const bool bEntry = std::strncmp(szLine, "/e", 2) == 0;
        if (!bSection && !bEntry) continue;
        if (bEntry && ulSections == 0) continue;        // no section to hold it
        ulSections += bSection;
        ulEntries += bEntry;
        // Counting the whole line, marker and key included, gives more than the text needs: "/e OK
        // Go" counts 9 bytes and stores 3.
        ulPool += std::strlen(szLine) + 1;
    }
    // Second pass: store, unescaped, into one pool.
    stNew.p_szTexts = static_cast<char*>(fn_p_vDicAlloc(ulPool));
    stNew.p_stSections = static_cast<tdstDicSection*>(fn_p_vDicAlloc(sizeof(tdstDicSection) * ulSections));
    stNew.p_stEntries = static_cast<tdstDicEntry*>(fn_p_vDicAlloc(sizeof(tdstDicEntry) * ulEntries));
    char* p_cPool = stNew.p_szTexts;
    std::rewind(p_stFile);
    // Reads the name line again and drops it, so the second pass starts at the same line as the
    // first.
    fn_szReadDicLine(szLine, p_stFile);
    uint32_t ulSection = 0, ulEntry = 0;
    while (fn_szReadDicLine(szLine, p_stFile)) {
        const bool bSection = std::strncmp(szLine, "/t", 2) == 0;
        const bool bEntry = std::strncmp(szLine, "/e", 2) == 0;
        if ((!bSection && !bEntry) || (bEntry && ulSection == 0)) continue;
        if ((bSection && ulSection == ulSections) || (bEntry && ulEntry == ulEntries)) break;   // the file grew
        char szKey[8];
        const char* szText;
        fn_vSplitDicLine(szLine, szKey, &szText);
        if (size_t(p_cPool - stNew.p_szTexts) + std::strlen(szText) + 1 > ulPool) break;   // the file changed
        char* szStored = fn_p_szStoreDictionnaryString(&p_cPool, szText);
        fn_vUnescapeDictionnaryText(szStored);
        if (bSection) {
            tdstDicSection& stSection = stNew.p_stSections[ulSection++];
            std::memcpy(stSection.szKey, szKey, 8);
            stSection.szDefault = szStored;
            // Entries are stored in file order, so the section's run begins at the next free
            // entry, and its count grows as entries arrive.
            stSection.p_stFirstEntry = stNew.p_stEntries + ulEntry;
            stSection.ulEntryCount = 0;
        } else {
            tdstDicEntry& stEntry = stNew.p_stEntries[ulEntry++];
            std::memcpy(stEntry.szKey, szKey, 8);
            stEntry.szText = szStored;
            ++stNew.p_stSections[ulSection - 1].ulEntryCount;
        }
    }
    std::fclose(p_stFile);
    // Takes the number really stored, which is lower than the first count if the loop stopped
    // early.
    stNew.lSectionCount = int32_t(ulSection);
    const auto fn_bLess = [](const char* szA, const char* szB) { return fn_lCompareDicKeys(szA, szB) < 0; };
    for (uint32_t i = 0; i < ulSection; ++i) {
        tdstDicSection& stSection = stNew.p_stSections[i];
        // Each run is sorted within its own bounds, so the section's pointer and count stay right.
        // Unlike the binary form, repeated keys are let through, and they keep their file order.
        std::stable_sort(stSection.p_stFirstEntry, stSection.p_stFirstEntry + stSection.ulEntryCount,
                         [&](const tdstDicEntry& a, const tdstDicEntry& b) { return fn_bLess(a.szKey, b.szKey); });
    }
    // Moving a section record carries its entry pointer along, so the entries themselves stay
    // where they are.
    std::stable_sort(stNew.p_stSections, stNew.p_stSections + ulSection,
                     [&](const tdstDicSection& a, const tdstDicSection& b) { return fn_bLess(a.szKey, b.szKey); });
    *p_stDic = stNew;
    return true;
}

// Writes [section] headings and "key text" lines, without the dictionary's name, the section
// defaults or any escapes, so Open_Dictionnary cannot load the result.
bool fn_bSaveDictionnaryText(const tdstDictionnary* p_stDic, const char* szPath)
{
    if (!p_stDic || !szPath) return false;
    FILE* p_stFile = w32_fopen(szPath, "wb");
    if (!p_stFile) return false;
    bool bWritten = true;
    for (int32_t i = 0; i < p_stDic->lSectionCount; ++i) {
        const tdstDicSection& stSection = p_stDic->p_stSections[i];
        bWritten = bWritten && std::fprintf(p_stFile, "[%s]\n", stSection.szKey) >= 0;
        for (uint32_t j = 0; j < stSection.ulEntryCount; ++j) {
            const tdstDicEntry& stEntry = stSection.p_stFirstEntry[j];
            bWritten = bWritten && std::fprintf(p_stFile, "%s %s\n", stEntry.szKey, stEntry.szText) >= 0;
        }
    }
    // fclose comes first so that the file is closed even after a failed write; it also reports
    // buffered text that could not reach the disk.
    return std::fclose(p_stFile) == 0 && bWritten;
}
