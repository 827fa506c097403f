// base/data/dictionary.h — the localised dictionaries (.BMD): every text the
// player sees, found by a (section, key) pair of short names.
#pragma once
#include <cstdarg>
#include <cstddef>
#include <cstdint>

#include "dicargs.h"

struct tdstDicEntry {
    char szKey[8];
    const char* szText;
};

struct tdstDicSection {
    uint32_t ulEntryCount;
    char szKey[8];
    const char* szDefault;
    tdstDicEntry* p_stFirstEntry;
};

struct tdstDictionnary {
    uint32_t ulUnused;
    char szName[64];
    int32_t lSectionCount;
    tdstDicSection* p_stSections;
    tdstDicEntry* p_stEntries;
    char* p_szTexts;                    // the one text block the pointers point into
};

extern tdstDictionnary g_stErrDictionnary;
extern tdstDictionnary g_stGameDictionnary;
extern tdstDictionnary g_stMenuDictionnary;

// Reads Databin\Scripts\Language\<language>\<szName>.BMD. False when the file
// is missing or damaged: the record is then left as it was (normally empty).
bool fn_bReadDictionnaryBin(tdstDictionnary* p_stDic, const char* szName);

// The text of (section, key): "" for a dictionary without sections, the
// dictionary's name for a missing section, the section's default for a
// missing key. Keys count to 7 characters, A-Z folded to a-z.
const char* fn_szGetDictionnaryText(const tdstDictionnary* p_stDic, const char* szSection, const char* szKey);

long fn_lCompareDicSectionKey(const void* p_vKey, const void* p_vSection);
long fn_lCompareDicEntryKey(const void* p_vKey, const void* p_vEntry);

// Formats (section, key) into szDest (at most ulSize bytes, always ended).
// szArgTypes null: no argument list, the found text is copied. Otherwise the
// entry's text is a printf format for the arguments, used only when the
// entry exists and its conversions match szArgTypes; else it is copied as is.
void fn_vFormatDictionnaryTextV(const tdstDictionnary* p_stDic, const char* szSection, const char* szKey,
                                const char* szArgTypes, va_list* p_stArgs, char* szDest, size_t ulSize);
void fn_vFormatDictionnaryTextArgs(const tdstDictionnary* p_stDic, const char* szSection, const char* szKey,
                                   char* szDest, size_t ulSize, const char* szArgTypes, ...);

// No argument list: copies the found text.
inline void fn_vFormatDictionnaryText(const tdstDictionnary* p_stDic, const char* szSection, const char* szKey,
                                      char* szDest, size_t ulSize)
{
    fn_vFormatDictionnaryTextV(p_stDic, szSection, szKey, nullptr, nullptr, szDest, ulSize);
}

// With an argument list (possibly empty).
template <typename... Args>
void fn_vFormatDictionnaryTextWith(const tdstDictionnary* p_stDic, const char* szSection, const char* szKey,
                                   char* szDest, size_t ulSize, Args... args)
{
    static constexpr char a_cTypes[] = {fn_cDicArgType<Args>()..., '\0'};
    fn_vFormatDictionnaryTextArgs(p_stDic, szSection, szKey, szDest, ulSize, a_cTypes, args...);
}

// True when every conversion of szFormat takes the argument of szArgTypes at
// its place (no '*' widths, no %n, no positional arguments, no more
// conversions than arguments).
bool fn_bDicFormatMatches(const char* szFormat, const char* szArgTypes);

// The text form (.DIC), kept for tools; the game reads only .BMD files.
// Reads Data\Scripts\Language\<language>\<szName>.DIC, else the English
// one; neither opening is the fatal text "Open_Dictionnary (Text file) :
// Unable to open default file". Lines beginning ';' are comments; the first
// line is the name; "/t KEY default" opens a section and "/e KEY text" adds
// an entry to it. Sections and each section's entries come out sorted.
bool Open_Dictionnary(tdstDictionnary* p_stDic, const char* szName);
// Writes "[SECTION]" lines and "KEY text" lines; false when the file cannot
// be written.
bool fn_bSaveDictionnaryText(const tdstDictionnary* p_stDic, const char* szPath);
// Copies szText into the pool at *pp_cPool, moves the pool past its NUL and
// returns the copy.
char* fn_p_szStoreDictionnaryString(char** pp_cPool, const char* szText);
// In place: \n to a line feed, \j to the byte 255, \r to a carriage return.
void fn_vUnescapeDictionnaryText(char* szText);

// Releases what a load allocated and empties the record (tests; the game
// keeps its dictionaries for the whole run).
void fn_vFreeDictionnary(tdstDictionnary* p_stDic);
