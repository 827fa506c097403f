// base/data/folders.cpp — data folders, text lines and INI values.
#include "folders.h"
#include "data_internal.h"
#include "fatal.h"
#include <vector>
#include <cstring>
#include "win32_file.h"

// Holds the folder strings for the current track and car, each as a text and a data path, and
// reads line-based text and INI values. The setters rewrite both strings of a pair together, and
// clearing puts back the roots given here. The text readers share one line routine, so they skip
// the same ';' lines and move the caller's open stream forward without closing it. The INI reader
// checks its scan format before it reads.
char g_szTrackTextDir[256] = "Data\\Tracks\\";
char g_szTrackDataDir[256] = "Databin\\Tracks\\";
char g_szCarTextDir[256] = "Data\\Cars\\";
char g_szCarDataDir[256] = "Databin\\Cars\\";

namespace {

void fn_vSetFolderPair(char* szText, char* szData, const char* szTextRoot, const char* szDataRoot, const char* szName)
{
    const char* sz = szName ? szName : "";
    int iText = std::snprintf(szText, 256, "%s%s\\", szTextRoot, sz);
    int iData = std::snprintf(szData, 256, "%s%s\\", szDataRoot, sz);
    // snprintf returns the length it wanted, so 256 or more means the path was cut. Either failure
    // empties both strings, so the pair can't name two different folders. For tracks the data root
    // has 15 characters and the closing backslash one, so the longest name is 239.
    if (iText < 0 || iText >= 256 || iData < 0 || iData >= 256) {
        szText[0] = '\0';
        szData[0] = '\0';
    }
}

// True when every %s, %c and %[ of a scan format has a width.
bool fn_bScanFormatBounded(const char* szFormat)
{
    for (const char* p = szFormat; *p; ++p) {
        if (*p != '%') continue;
        ++p;
        if (*p == '%') continue;
        if (*p == '*') ++p;                  // assignment suppressed: nothing stored
        bool bWidth = false;
        while (*p >= '0' && *p <= '9') {
            bWidth = true;
            ++p;
        }
        while (*p && std::strchr("hlLqjzt", *p)) ++p;
        if ((*p == 's' || *p == '[') && !bWidth && p[-1] != '*') return false;
        // %n would store a count without reading any input.
        if (*p == 'n') return false;
        // The format ended inside a conversion; the loop's ++p would step past the NUL.
        if (!*p) break;
    }
    return true;
}

} // namespace

void fn_vSetTrackFolders(const char* szTrackName)
{
    fn_vSetFolderPair(g_szTrackTextDir, g_szTrackDataDir, "Data\\Tracks\\", "Databin\\Tracks\\", szTrackName);
}

void fn_vSetCarFolders(const char* szCarName)
{
    fn_vSetFolderPair(g_szCarTextDir, g_szCarDataDir, "Data\\Cars\\", "Databin\\Cars\\", szCarName);
}

char* fn_szReadTextLine(char* szBuffer, FILE* p_stFile, long lSize)
{
    // A size of 1 leaves fgets room for the NUL alone, so no text could be read.
    if (!szBuffer || !p_stFile || lSize < 2) return nullptr;
    const int iSize = lSize > 0x7FFFFFFF ? 0x7FFFFFFF : int(lSize);
    while (std::fgets(szBuffer, iSize, p_stFile)) {
        if (szBuffer[0] == ';') continue;
        size_t ulLength = std::strlen(szBuffer);
        // The last line of a file may have no line feed, and a line longer than the buffer has
        // none yet: its rest stays for the next call.
        if (ulLength && szBuffer[ulLength - 1] == '\n') szBuffer[ulLength - 1] = '\0';
        return szBuffer;
    }
    return nullptr;
}

long fn_lReadIniValue(const char* szSection, const char* szKey, const char* szDefault, const char* szScanFormat,
                      void* p_vDestination, const char* szIniFile)
{
    // Only one pointer is passed on, so the format may store only one value, of the type the
    // caller's variable has.
    if (!szScanFormat || !p_vDestination || !fn_bScanFormatBounded(szScanFormat)) return 0;
    char szValue[256] = "";
    GetPrivateProfileStringA(szSection, szKey, szDefault, szValue, sizeof szValue, szIniFile);
    szValue[sizeof szValue - 1] = '\0';
#pragma GCC diagnostic push
#pragma GCC diagnostic ignored "-Wformat-nonliteral"
    int iCount = std::sscanf(szValue, szScanFormat, p_vDestination);
#pragma GCC diagnostic pop
    // A value the file holds but that cannot be read leaves the caller's default.
    if (iCount < 1 && szValue[0] && szIniFile && std::strcmp(szValue, szDefault ? szDefault : "") != 0) {
        w32::fn_vSayIniValueOnce(szIniFile, szSection, szKey, szValue,
                                 std::string("cannot be read; the game uses its default") +
                                     (szDefault && *szDefault ? std::string(" (") + szDefault + ")" : "") + " instead");
    }
    // sscanf gives -1 for an empty value; callers see 0, with their variable untouched.
    return iCount < 0 ? 0 : iCount;
}

void fn_vGetDirectoryPart(char* szDestination, size_t ulSize, const char* szPath)
{
    if (!szDestination || ulSize == 0) return;
    const char* p_cSlash = szPath ? std::strrchr(szPath, '\\') : nullptr;
    if (!p_cSlash) {
        std::snprintf(szDestination, ulSize, ".\\");
        return;
    }
    // The + 1 keeps the backslash: "Data\Cars\a.txt" has its last one at index 9, so 10 characters
    // are copied and ulSize must be at least 11.
    const size_t ulLength = size_t(p_cSlash - szPath) + 1;
    if (ulLength >= ulSize) {
        szDestination[0] = '\0';
        return;
    }
    std::memcpy(szDestination, szPath, ulLength);
    szDestination[ulLength] = '\0';
}

void fn_vClearFolders()
{
    std::snprintf(g_szTrackTextDir, 256, "Data\\Tracks\\");
    std::snprintf(g_szTrackDataDir, 256, "Databin\\Tracks\\");
    std::snprintf(g_szCarTextDir, 256, "Data\\Cars\\");
    std::snprintf(g_szCarDataDir, 256, "Databin\\Cars\\");
}

char* fn_szReadTextureName(char* szBuffer, FILE* p_stFile, long lSize)
{
    char* szLine = fn_szReadTextLine(szBuffer, p_stFile, lSize);
    // The fatal error does not return, so callers never get null.
    if (!szLine) fn_vLocalizedFatalError("3D", "TEXTURE");
    return szLine;
}

bool fn_bSkipTextLine(FILE* p_stFile)
{
    std::vector<char> a_cLine(1024);
    return fn_szReadTextLine(a_cLine.data(), p_stFile, long(a_cLine.size())) != nullptr;
}

bool fn_bWriteObjectVertices(FILE* p_stFile, const int32_t (*a_lVertices)[3], long lCount)
{
    // The count is written as a 16-bit number, so a larger one would not match the lines after it.
    if (!p_stFile || lCount < 0 || lCount > INT16_MAX) return false;
    bool bWritten = std::fprintf(p_stFile, "%hd \n", static_cast<short>(lCount)) >= 0;
    for (long i = 0; i < lCount && bWritten; ++i)
        bWritten = std::fprintf(p_stFile, "%ld %ld %ld \n", long(a_lVertices[i][0]), long(a_lVertices[i][1]),
                                long(a_lVertices[i][2])) >= 0;
    return bWritten;
}
