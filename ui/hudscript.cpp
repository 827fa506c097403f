// ui/hudscript.cpp — HUD layout scripts, text and binary.
#include "hudscript.h"
#include "ui_internal.h"

#include "datafile.h"
#include "fatal.h"
#include "hudelements.h"
#include "hudfonts.h"
#include "random.h"
#include "win32_file.h"

#include <algorithm>
#include <cctype>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <strings.h>
#include <vector>

// Turns HUD layouts into six tables of named records, from text lines or from the binary records
// of the open data file. A text line goes from fn_lReadHudScript to fn_lReadHudElementLine, which
// picks the parser by keyword; a binary table goes through fn_lReadBinaryTable. Both ways end in
// fn_lAdd. Elements refer to one another by table index, looked up or range-checked at the time of
// reading, so fades, frames, labels and fonts must be in place before the elements that use them.
tdstHudTextTable g_stHudTexts;
tdstHudFrameTable g_stHudFrames;
tdstHudFocusBoxTable g_stHudFocusBoxes;
tdstHudFadeTable g_stHudFades;
tdstHudWinclipTable g_stHudWinclips;
tdstHudLangageTable g_stHudLangages;

namespace {

constexpr int32_t k_lMaxNameLength = k_lHudNameSize - 1;
// One hour in 16.16 seconds, 235929600: past the end of a fade the text form accepts, which lies
// below 40 seconds, and still inside int32_t.
constexpr int32_t k_lFadeOffClock = 3600 * 65536;

// The keyword that opens a text line picks the parser; the prefix serves fn_bIsValidName, which
// checks names apart from the keyword.
struct tdstKind {
    const char* szKeyword;
    const char* szPrefix;
    int32_t (*pfnParse)(const char*, const char*);
};
const tdstKind k_a_stKinds[] = {
    {"xstring", "xst", fn_lParseHudText},   {"frame", "frm", fn_lParseHudFrame},
    {"focabox", "box", fn_lParseHudFocusBox}, {"fade", "fad", fn_lParseHudFade},
    {"winclip", "win", fn_lParseHudWinclip}, {"langage", "lng", fn_lParseHudLangage},
};

template <typename T, int32_t N>
void fn_vReset(tdstHudTable<T, N>& stTable)
{
    std::memset(&stTable, 0, sizeof stTable);
}

// fn_lAdd does not look for duplicates, so of two records with the same name the first one added
// is found.
template <typename T, int32_t N>
int32_t fn_lFind(const tdstHudTable<T, N>& stTable, const char* szName)
{
    if (!szName) return -1;
    const int32_t lCount = std::clamp(stTable.lCount, 0, N);
    for (int32_t i = 0; i < lCount; ++i)
        if (strcasecmp(stTable.a_szName[i], szName) == 0) return i;
    return -1;
}

// Both views take the record under the name; -1 when the table is full.
template <typename T, int32_t N>
int32_t fn_lAdd(tdstHudTable<T, N>& stTable, const char* szName, const T& stRecord)
{
    if (stTable.lCount < 0 || stTable.lCount >= N) return -1;
    const int32_t i = stTable.lCount++;
    std::snprintf(stTable.a_szName[i], k_lHudNameSize, "%s", szName);
    // The record goes under the same index in both views, so an index found by name serves either
    // view.
    for (int32_t v = 0; v < k_lHudViews; ++v) stTable.a_stView[v][i] = stRecord;
    return i;
}

// Words separated by blanks; a double-quoted text is one word without its
// quotes. False for an odd number of quotes.
bool fn_bSplitWords(const char* szText, std::vector<std::string>& a_szWords)
{
    a_szWords.clear();
    if (std::count(szText, szText + std::strlen(szText), '"') % 2 != 0) return false;
    const char* p = szText;
    while (*p) {
        while (*p && std::isspace(uint8_t(*p))) ++p;
        if (!*p) break;
        std::string szWord;
        // The closing quote ends the word at once: "a"b gives the words a and b, and "" gives an
        // empty word.
        if (*p == '"') {
            const char* q = std::strchr(p + 1, '"');
            // Quotes inside a bare word fool the count above: a quote that
            // opens a word and never closes refuses the line.
            if (!q) return false;
            szWord.assign(p + 1, q);
            p = q + 1;
        } else {
            while (*p && !std::isspace(uint8_t(*p))) szWord += *p++;
        }
        a_szWords.push_back(szWord);
    }
    return true;
}

// A coordinate word: "+" or "-" first (the reference), a fraction with a
// "." between -1.0 and 1.0, else whole pixels. Brackets around it (a width
// or a height) are taken off and reported.
bool fn_bParseCoord(std::string szWord, tdstHudCoord& stCoord, bool* p_bBracketed)
{
    size_t ulStart = szWord.find_first_not_of(" \t");
    if (ulStart == std::string::npos) return false;
    szWord = szWord.substr(ulStart);
    // Brackets are looked for only when the caller passes a flag; without one a bracketed word
    // fails the sign test below. The flag is written before the number is checked, so it counts
    // only when the function returns true.
    if (p_bBracketed) {
        *p_bBracketed = szWord.size() >= 2 && szWord.front() == '[' && szWord.back() == ']';
        if (*p_bBracketed) szWord = szWord.substr(1, szWord.size() - 2);
    }
    if (szWord.empty() || (szWord[0] != '+' && szWord[0] != '-')) return false;
    char* szEnd = nullptr;
    const double d = std::strtod(szWord.c_str(), &szEnd);
    // The number must use up the whole word, so +12px is refused, and so are inf and nan, which
    // strtod itself accepts.
    if (szEnd == szWord.c_str() || *szEnd != '\0' || !std::isfinite(d)) return false;
    stCoord = {};
    // The side comes from the character and not from the value, because -0 has to mean 0 pixels
    // from the right or bottom.
    stCoord.lRef = szWord[0] == '+' ? 1 : -1;
    // The sign stays in the value too: -0.25 gives lRef -1, lKind 0 and fValue -0.25, while -12
    // gives lRef -1, lKind 1 and lValue -12.
    stCoord.fValue = float(d);
    // The dot alone decides the kind: +1.0 is the full reference size, +1 a single pixel.
    if (szWord.find('.') != std::string::npos) {
        if (d < -1.0 || d > 1.0) return false;
        stCoord.lKind = 0;
    } else {
        if (d < -100000.0 || d > 100000.0) return false;
        stCoord.lKind = 1;
        stCoord.lValue = int32_t(d);
    }
    return true;
}

bool fn_bReadReal(const std::string& szWord, double& d)
{
    char* szEnd = nullptr;
    d = std::strtod(szWord.c_str(), &szEnd);
    return szEnd != szWord.c_str() && *szEnd == '\0' && std::isfinite(d);
}

// A name has three non-empty parts joined by exactly two underscores, the first being a known
// prefix in either case: frm_main_1 passes, while frm_main, frm__1 and frm_a_b_c do not.
bool fn_bIsValidName(const char* szName)
{
    const size_t ulLength = std::strlen(szName);
    if (ulLength == 0 || ulLength > size_t(k_lMaxNameLength)) return false;
    const char* p_First = std::strchr(szName, '_');
    if (!p_First) return false;
    const char* p_Second = std::strchr(p_First + 1, '_');
    if (!p_Second || std::strchr(p_Second + 1, '_')) return false;
    if (p_First == szName || p_Second == p_First + 1 || p_Second[1] == '\0') return false;
    for (const tdstKind& st : k_a_stKinds)
        if (size_t(p_First - szName) == std::strlen(st.szPrefix) && strncasecmp(szName, st.szPrefix, 3) == 0)
            return true;
    return false;
}

void fn_vUpper(char* sz)
{
    for (; *sz; ++sz) *sz = char(std::toupper(uint8_t(*sz)));
}

// Opens the text form of a script; null when missing.
FILE* fn_p_stOpenScript(const char* szName)
{
    char szPath[512];
    fn_vScriptFileName(szName, false, szPath, sizeof szPath);
    return w32_fopen(szPath, "rt");
}

// The next line, at most 512 characters (the rest of a longer line is
// dropped), its newline removed; false at the end of the file.
bool fn_bReadLine(FILE* p_stFile, char (&szLine)[k_lHudScriptLineSize + 1])
{
    if (!std::fgets(szLine, sizeof szLine, p_stFile)) return false;
    size_t ulLength = std::strlen(szLine);
    // No newline in the buffer and no end of file means the line was longer than the buffer. Its
    // rest is read away, or it would come back as the next line.
    if (ulLength && szLine[ulLength - 1] != '\n' && !std::feof(p_stFile)) {
        int iChar;
        while ((iChar = std::fgetc(p_stFile)) != EOF && iChar != '\n') {}
    }
    while (ulLength && (szLine[ulLength - 1] == '\n' || szLine[ulLength - 1] == '\r')) szLine[--ulLength] = '\0';
    return true;
}

bool fn_bReadS32(int32_t& l)
{
    return fn_bReadDataFile(&l, 4);
}

// Four 32-bit words in the order lValue, fValue, lKind, lRef. The second holds the bits of a
// float, hence the copy instead of a conversion.
bool fn_bReadCoordBinary(tdstHudCoord& st)
{
    int32_t a_l[4];
    for (int32_t& l : a_l)
        if (!fn_bReadS32(l)) return false;
    st.lValue = a_l[0];
    std::memcpy(&st.fValue, &a_l[1], 4);
    if (!std::isfinite(st.fValue)) st.fValue = 0.0f;
    st.lKind = a_l[2];
    st.lRef = a_l[3];
    return true;
}

// A table's count and its records through pfnRecord(name, kept); records
// past the table's limit are read but not kept.
template <typename T, int32_t N, typename F>
int32_t fn_lReadBinaryTable(tdstHudTable<T, N>& stTable, F pfnRecord)
{
    int32_t lCount = 0;
    // Records are appended, and index fields in the file count from 0, so the table must be empty
    // beforehand. When the file ends early the result is -1, but the records added so far stay.
    if (!fn_bReadS32(lCount) || lCount < 0) return -1;
    for (int32_t i = 0; i < lCount; ++i) {
        char szName[k_lHudNameSize] = {};
        T stRecord{};
        if (!fn_bReadDataString(szName, k_lMaxNameLength) || !pfnRecord(stRecord)) return -1;
        // The trace comes once: with an empty frame table of 100, record 100 is the first one
        // refused and i == N holds for it alone.
        if (fn_lAdd(stTable, szName, stRecord) < 0 && i == N) fn_p_vDebugTrace("HUD table full: the rest read through");
    }
    return std::min(lCount, N);
}

// Turns an index outside the loaded records into -1, the mark for none; with a count of 3, index 3
// becomes -1.
int32_t fn_lIndexOrNone(int32_t lIndex, int32_t lCount)
{
    return lIndex >= 0 && lIndex < lCount ? lIndex : -1;
}

} // namespace

void fn_vScriptFileName(const char* szName, bool bBinary, char* szPath, size_t ulSize)
{
    if (!szPath || ulSize == 0) return;
    std::string szBase = szName ? szName : "";
    const size_t ulDot = szBase.find_last_of('.');
    const size_t ulSlash = szBase.find_last_of("\\/");
    // The dot counts as an extension only behind the last slash: hud.txt becomes hud, while in
    // my.dir\hud nothing is cut.
    if (ulDot != std::string::npos && (ulSlash == std::string::npos || ulDot > ulSlash)) szBase.resize(ulDot);
    std::snprintf(szPath, ulSize, "Data\\Scripts\\%s.%s", szBase.c_str(), bBinary ? "rsb" : "rst");
}

void fn_vResetHudTexts() { fn_vReset(g_stHudTexts); }
void fn_vResetHudFrames() { fn_vReset(g_stHudFrames); }
void fn_vResetHudFocusBoxes() { fn_vReset(g_stHudFocusBoxes); }
void fn_vResetHudFades() { fn_vReset(g_stHudFades); }
void fn_vResetHudWinclips() { fn_vReset(g_stHudWinclips); }
void fn_vResetHudLangages() { fn_vReset(g_stHudLangages); }

void fn_vResetHudTables()
{
    fn_vResetHudFocusBoxes();
    fn_vResetHudFrames();
    fn_vResetHudTexts();
    fn_vResetHudFades();
    fn_vResetHudWinclips();
}

void fn_vClearHudScriptTables()
{
    fn_vResetHudTables();
    fn_vResetHudLangages();
}

int32_t fn_lFindHudText(const char* szName) { return fn_lFind(g_stHudTexts, szName); }
int32_t fn_lFindHudFrame(const char* szName) { return fn_lFind(g_stHudFrames, szName); }
int32_t fn_lFindHudFocusBox(const char* szName) { return fn_lFind(g_stHudFocusBoxes, szName); }
int32_t fn_lFindHudFade(const char* szName) { return fn_lFind(g_stHudFades, szName); }
int32_t fn_lFindHudWinclip(const char* szName) { return fn_lFind(g_stHudWinclips, szName); }
int32_t fn_lFindHudLangage(const char* szName) { return fn_lFind(g_stHudLangages, szName); }

// Fields in order: end, delay, fade-in and fade-out in seconds, then the peak alpha from 0 to 1.
// Further words are ignored. For 5 0.5 0.25 0.25 0.8 the record gets lEnd 327680, lDelay 32768,
// 16384 for both fades and fMaxAlpha 204.
int32_t fn_lParseHudFade(const char* szName, const char* szFields)
{
    std::vector<std::string> a_sz;
    if (!fn_bSplitWords(szFields, a_sz) || a_sz.size() < 5) return -1;
    double a_d[5];
    for (int32_t i = 0; i < 5; ++i)
        if (!fn_bReadReal(a_sz[size_t(i)], a_d[i])) return -1;
    const double dEnd = a_d[0], dDelay = a_d[1], dIn = a_d[2], dOut = a_d[3], dAlpha = a_d[4];
    if (!(dEnd > 0.0 && dEnd < 40.0) || dDelay < 0.0 || dDelay > 20.0 || dIn < 0.0 || dIn > 2.0 || dOut < 0.0 ||
        dOut > 2.0 || !(dAlpha > 0.0 && dAlpha <= 1.0))
        return -1;
    tdstHudFade st{};
    // A new fade is off, with its clock far past the end.
    st.lState = 4;
    st.lEnd = int32_t(dEnd * 65536);
    st.lDelay = int32_t(dDelay * 65536);
    st.lFadeIn = int32_t(dIn * 65536);
    st.lFadeOut = int32_t(dOut * 65536);
    st.fMaxAlpha = float(dAlpha * 255);
    st.lClock = k_lFadeOffClock;
    return fn_lAdd(g_stHudFades, szName, st);
}

int32_t fn_lParseHudFrame(const char* szName, const char* szFields)
{
    std::vector<std::string> a_sz;
    if (!fn_bSplitWords(szFields, a_sz) || a_sz.size() < 4) return -1;
    tdstHudFrame st{};
    bool bRight = false, bBottom = false;
    // Only the right and bottom words may stand in brackets: [+200] as the third word means a
    // width of 200 pixels instead of a right edge.
    if (!fn_bParseCoord(a_sz[0], st.stLeft, nullptr) || !fn_bParseCoord(a_sz[1], st.stTop, nullptr) ||
        !fn_bParseCoord(a_sz[2], st.stRight, &bRight) || !fn_bParseCoord(a_sz[3], st.stBottom, &bBottom))
        return -1;
    st.bRightIsWidth = bRight;
    st.bBottomIsHeight = bBottom;
    return fn_lAdd(g_stHudFrames, szName, st);
}

int32_t fn_lParseHudFocusBox(const char* szName, const char* szFields)
{
    std::vector<std::string> a_sz;
    if (!fn_bSplitWords(szFields, a_sz) || a_sz.size() < 2) return -1;
    tdstHudFocusBox st{};
    // Both [nofade] and an unknown fade give -1 here, so the check after the lookups compares the
    // word again to refuse only the unknown one.
    st.lFade = strcasecmp(a_sz[0].c_str(), "[nofade]") == 0 ? -1 : fn_lFindHudFade(a_sz[0].c_str());
    st.lFrame = fn_lFindHudFrame(a_sz[1].c_str());
    if ((st.lFade < 0 && strcasecmp(a_sz[0].c_str(), "[nofade]") != 0) || st.lFrame < 0) return -1;
    return fn_lAdd(g_stHudFocusBoxes, szName, st);
}

int32_t fn_lParseHudWinclip(const char* szName, const char* szFields)
{
    std::vector<std::string> a_sz;
    if (!fn_bSplitWords(szFields, a_sz) || a_sz.size() < 2) return -1;
    tdstHudWinclip st{};
    st.lFade = fn_lFindHudFade(a_sz[0].c_str());
    st.lFrame = fn_lFindHudFrame(a_sz[1].c_str());
    if (st.lFade < 0 || st.lFrame < 0) return -1;
    st.lPhase = fn_lRand() % 6;
    return fn_lAdd(g_stHudWinclips, szName, st);
}

int32_t fn_lParseHudLangage(const char* szName, const char* szFields)
{
    std::vector<std::string> a_sz;
    if (!fn_bSplitWords(szFields, a_sz) || a_sz.size() < size_t(k_lHudLanguages)) return -1;
    tdstHudLangage st{};
    for (int32_t i = 0; i < k_lHudLanguages; ++i)
        std::snprintf(st.a_szText[i], k_lHudNameSize, "%s", a_sz[size_t(i)].c_str());
    return fn_lAdd(g_stHudLangages, szName, st);
}

// Fields in order: x, y, alignment, font, string, fade, frame. The record is built locally and
// added last, so a refused line leaves the table as it was.
int32_t fn_lParseHudText(const char* szName, const char* szFields)
{
    std::vector<std::string> a_sz;
    if (!fn_bSplitWords(szFields, a_sz) || a_sz.size() < 7) return -1;
    tdstHudText st{};
    if (!fn_bParseCoord(a_sz[0], st.stX, nullptr) || !fn_bParseCoord(a_sz[1], st.stY, nullptr)) return -1;
    const char* szAlign = a_sz[2].c_str();
    if (strcasecmp(szAlign, "left") == 0) st.lAlign = 1;
    else if (strcasecmp(szAlign, "right") == 0) st.lAlign = 2;
    else if (strcasecmp(szAlign, "middle") == 0) st.lAlign = 3;
    else return -1;
    // The font must already be known, for instance from fn_lCollectHudFonts on the same script;
    // otherwise the line is refused.
    st.lFont = fn_lFindHudFont(a_sz[3].c_str());
    if (st.lFont < 0) return -1;
    // The string word is tried as a label name first and is kept as literal text only when no
    // label has that name. With a label, szText stays empty and lLangage holds the index.
    const std::string& szText = a_sz[4];
    st.lLangage = -1;
    if (strcasecmp(szText.c_str(), "[nostring]") == 0) {
        st.szText[0] = '\0';
    } else if ((st.lLangage = fn_lFindHudLangage(szText.c_str())) < 0) {
        std::snprintf(st.szText, k_lHudNameSize, "%s", szText.c_str());
    }
    if (strcasecmp(a_sz[5].c_str(), "[nofade]") == 0) {
        st.lFade = -1;
    } else {
        st.lFade = fn_lFindHudFade(a_sz[5].c_str());
        // An unknown fade does not refuse the text, unlike an unknown frame; -2 keeps it apart
        // from a text that asked for no fade.
        if (st.lFade < 0) st.lFade = -2;
    }
    if (strcasecmp(a_sz[6].c_str(), "[noframe]") == 0) {
        st.lFrame = -1;
    } else if ((st.lFrame = fn_lFindHudFrame(a_sz[6].c_str())) < 0) {
        return -1;
    }
    return fn_lAdd(g_stHudTexts, szName, st);
}

int32_t fn_lReadHudElementLine(const char* szLine)
{
    if (!szLine) return -1;
    char szKind[k_lHudScriptLineSize + 1], szName[k_lHudScriptLineSize + 1];
    int iUsed = 0;
    // The widths match the 513-byte buffers. %n is not counted in the result, so 2 means kind and
    // name were both read, and iUsed is then the offset where the fields begin.
    if (std::sscanf(szLine, " %512s %512s%n", szKind, szName, &iUsed) < 2) return -1;
    for (const tdstKind& st : k_a_stKinds) {
        if (strcasecmp(szKind, st.szKeyword) != 0) continue;
        if (!fn_bIsValidName(szName)) return -1;
        return st.pfnParse(szName, szLine + iUsed) < 0 ? -1 : 0;
    }
    return -1;
}

int32_t fn_lReadHudScript(const char* szName, int32_t lRegion, int32_t lLayout)
{
    static const char* const k_a_szRegions[] = {"europe"};
    static const char* const k_a_szLayouts[] = {"full", "split"};
    // The tables are emptied before the arguments are checked, so a failed call leaves no elements
    // of the previous layout.
    fn_vResetHudTables();
    if (lRegion < 0 || lRegion >= int32_t(std::size(k_a_szRegions)) || lLayout < 0 ||
        lLayout >= int32_t(std::size(k_a_szLayouts)))
        return -1;
    char szHeader[64], szStop[] = "[stop]";
    std::snprintf(szHeader, sizeof szHeader, "[%s_%s]", k_a_szRegions[lRegion], k_a_szLayouts[lLayout]);
    fn_vUpper(szHeader);
    fn_vUpper(szStop);
    FILE* p_stFile = fn_p_stOpenScript(szName);
    if (!p_stFile) return -1;
    char szLine[k_lHudScriptLineSize + 1];
    bool bInSection = false;
    int32_t lResult = -1;
    while (fn_bReadLine(p_stFile, szLine)) {
        if (szLine[0] == '\0' || szLine[0] == ';') continue;
        if (!bInSection) {
            fn_vUpper(szLine);
            bInSection = std::strstr(szLine, szHeader) != nullptr;
            continue;
        }
        // The element is read before the line is capitalised, because its texts must keep their
        // case. A refused line is passed over and reading continues.
        fn_lReadHudElementLine(szLine);
        fn_vUpper(szLine);
        if (std::strstr(szLine, szStop)) {
            lResult = 0;
            break;
        }
    }
    std::fclose(p_stFile);
    fn_vResolveHudTextStrings();
    return lResult;
}

// Scans the file without regard to sections, so one call covers both layouts. The old list is
// cleared first, so a missing file leaves it empty.
int32_t fn_lCollectHudFonts(const char* szName)
{
    fn_vClearHudFonts();
    FILE* p_stFile = fn_p_stOpenScript(szName);
    if (!p_stFile) return 0;
    char szLine[k_lHudScriptLineSize + 1];
    bool bFull = false;
    while (!bFull && fn_bReadLine(p_stFile, szLine)) {
        if (szLine[0] == '\0' || szLine[0] == ';') continue;
        fn_vUpper(szLine);
        for (const char* p = std::strstr(szLine, "TYPO"); p && !bFull; p = std::strstr(p + 4, "TYPO")) {
            size_t ulLength = 0;
            while (p[ulLength] && !std::isspace(uint8_t(p[ulLength])) && p[ulLength] != '"') ++ulLength;
            if (ulLength >= 9) continue;
            const std::string szWord(p, ulLength);
            if (fn_lFindHudFont(szWord.c_str()) >= 0) continue;
            // With the list full, a further distinct name ends the scan of the file, not only of
            // this line.
            if (g_lNbHudFonts >= k_lMaxHudFonts) {
                bFull = true;
                break;
            }
            std::snprintf(g_a_szHudFontNames[g_lNbHudFonts++], k_lHudFontNameSize, "%s", szWord.c_str());
        }
    }
    std::fclose(p_stFile);
    return g_lNbHudFonts;
}

int32_t fn_lReadHudFadesBinary()
{
    return fn_lReadBinaryTable(g_stHudFades, [](tdstHudFade& st) {
        int32_t a_l[4];
        float fAlpha = 0;
        for (int32_t& l : a_l)
            if (!fn_bReadS32(l)) return false;
        if (!fn_bReadDataFile(&fAlpha, 4)) return false;
        st.lEnd = a_l[0], st.lDelay = std::max(a_l[1], 0), st.lFadeIn = std::max(a_l[2], 0);
        st.lFadeOut = std::max(a_l[3], 0);
        // The file holds alpha on the 0 to 255 scale already, while the text form gives 0 to 1 and
        // multiplies. An infinity or NaN becomes 0.
        st.fMaxAlpha = std::isfinite(fAlpha) ? std::clamp(fAlpha, 0.0f, 255.0f) : 0.0f;
        st.lState = 4;
        st.fAlpha = 0;
        st.lClock = k_lFadeOffClock;
        return true;
    });
}

int32_t fn_lReadHudFramesBinary()
{
    return fn_lReadBinaryTable(g_stHudFrames, [](tdstHudFrame& st) {
        return fn_bReadCoordBinary(st.stLeft) && fn_bReadCoordBinary(st.stTop) && fn_bReadCoordBinary(st.stRight) &&
               fn_bReadCoordBinary(st.stBottom) && fn_bReadS32(st.bRightIsWidth) && fn_bReadS32(st.bBottomIsHeight);
    });
}

int32_t fn_lReadHudFocaboxesBinary()
{
    const int32_t lCount = fn_lReadBinaryTable(g_stHudFocusBoxes, [](tdstHudFocusBox& st) {
        return fn_bReadS32(st.lFade) && fn_bReadS32(st.lFrame);
    });
    // The second pass replaces fade and frame numbers outside the loaded tables by -1 in both
    // views, so fades and frames have to be read before. After a failed read lCount is -1 and the
    // loops do not run.
    for (int32_t v = 0; v < k_lHudViews; ++v)
        for (int32_t i = 0; i < std::max(lCount, 0); ++i) {
            tdstHudFocusBox& st = g_stHudFocusBoxes.a_stView[v][i];
            st.lFade = fn_lIndexOrNone(st.lFade, g_stHudFades.lCount);
            st.lFrame = fn_lIndexOrNone(st.lFrame, g_stHudFrames.lCount);
        }
    return lCount;
}

int32_t fn_lReadHudWinclipsBinary()
{
    const int32_t lCount = fn_lReadBinaryTable(g_stHudWinclips, [](tdstHudWinclip& st) {
        // The phase is not in the file; clips read here start at 0, while the text form draws a
        // random one.
        st.lPhase = 0;
        return fn_bReadS32(st.lFade) && fn_bReadS32(st.lFrame);
    });
    for (int32_t v = 0; v < k_lHudViews; ++v)
        for (int32_t i = 0; i < std::max(lCount, 0); ++i) {
            tdstHudWinclip& st = g_stHudWinclips.a_stView[v][i];
            st.lFade = fn_lIndexOrNone(st.lFade, g_stHudFades.lCount);
            st.lFrame = fn_lIndexOrNone(st.lFrame, g_stHudFrames.lCount);
        }
    return lCount;
}

int32_t fn_lReadHudLangagesBinary()
{
    return fn_lReadBinaryTable(g_stHudLangages, [](tdstHudLangage& st) {
        for (char* sz : st.a_szText)
            if (!fn_bReadDataString(sz, k_lMaxNameLength)) return false;
        return true;
    });
}

int32_t fn_lReadHudTextsBinary()
{
    const int32_t lCount = fn_lReadBinaryTable(g_stHudTexts, [](tdstHudText& st) {
        char szFont[k_lHudFontNameSize] = {};
        if (!fn_bReadCoordBinary(st.stX) || !fn_bReadCoordBinary(st.stY) || !fn_bReadS32(st.lAlign) ||
            !fn_bReadDataString(szFont, k_lHudFontNameSize - 1) || !fn_bReadS32(st.lLangage) ||
            !fn_bReadDataString(st.szText, k_lMaxNameLength) || !fn_bReadS32(st.lFade) || !fn_bReadS32(st.lFrame))
            return false;
        // The file names the font instead of numbering it. The lookup result is stored as it
        // comes, where the text form would refuse a text with an unknown font.
        st.lFont = fn_lFindHudFont(szFont);
        return true;
    });
    for (int32_t v = 0; v < k_lHudViews; ++v)
        for (int32_t i = 0; i < std::max(lCount, 0); ++i) {
            tdstHudText& st = g_stHudTexts.a_stView[v][i];
            st.lLangage = fn_lIndexOrNone(st.lLangage, g_stHudLangages.lCount);
            // -2 marks a named fade that was not found and must survive the range check, which
            // would turn it into -1, no fade.
            if (st.lFade != -2) st.lFade = fn_lIndexOrNone(st.lFade, g_stHudFades.lCount);
            st.lFrame = fn_lIndexOrNone(st.lFrame, g_stHudFrames.lCount);
        }
    return lCount;
}
