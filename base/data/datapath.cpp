// base/data/datapath.cpp — paths by kind and file-name helpers.
#include "datapath.h"
#include "fatal.h"
#include <cctype>
#include <cstdio>
#include <cstring>
#include <string>

// Turns a file name and a kind number into a path under the install directory, opens files by such
// paths, and edits or picks apart file names. The install directory and the language are shared
// state that the path builder reads at each call, so they have to be set before a path is built.
// An empty string is the sign of a path that could not be built, and the opener tests for it
// before it calls CreateFileA.
char g_szInstallDir[512] = ".\\";
char g_szLanguage[512] = "English";

void fn_vSetDataPaths(const char* szInstallDir, const char* szLanguage)
{
    std::snprintf(g_szInstallDir, sizeof g_szInstallDir, "%s", szInstallDir);
    std::snprintf(g_szLanguage, sizeof g_szLanguage, "%s", szLanguage);
}

void fn_vResetDataPaths() { fn_vSetDataPaths(".\\", "English"); }

const char* fn_szDataPathKindFolder(long lKind)
{
    // Kinds 5, 6 and 17 have no folder. Kind 0 is the empty string, not null, so it names the
    // install directory itself.
    static const char* const a_szFolders[21] = {
        "",                  "DataBin\\Cars\\",   "DataBin\\Tracks\\", "DataBin\\Fonts\\",
        "DataBin\\Dicos\\",  nullptr,             nullptr,             "DataBin\\Scripts\\",
        "DataBin\\Records\\", "DataBin\\ChShip\\", "DataBin\\Params\\", "DataBin\\Scope\\",
        "DataBin\\Com\\",    "DataBin\\Video\\",  "DataBin\\resson\\", "DataBin\\Anims\\",
        "Saved\\",           nullptr,             "DataBin\\Menus\\",  "DataBin\\Menus\\",
        "DataBin\\Bellkit\\",
    };
    return lKind >= 0 && lKind <= 20 ? a_szFolders[lKind] : nullptr;
}

void fn_vBuildDataFilePath(const char* szName, char* szDestination, size_t ulSize, long lKind)
{
    if (!szDestination || ulSize == 0) return;
    szDestination[0] = '\0';
    const char* szFolder = fn_szDataPathKindFolder(lKind);
    if (!szFolder || !szName) return;
    // Kinds 4 and 19 are per language.
    const bool bLanguage = lKind == 4 || lKind == 19;
    int iLength = std::snprintf(szDestination, ulSize, "%s%s%s%s%s", g_szInstallDir, szFolder,
                                bLanguage ? g_szLanguage : "", bLanguage ? "\\" : "", szName);
    // snprintf returns the length it wanted, so a cut path is noticed and emptied instead of
    // naming some other file.
    if (iLength < 0 || size_t(iLength) >= ulSize) szDestination[0] = '\0';
}

HANDLE fn_hOpenFileByKind(const char* szName, DWORD ulAccess, DWORD ulCreation, DWORD ulFlags, long lKind)
{
    char szPath[1024];
    fn_vBuildDataFilePath(szName, szPath, sizeof szPath, lKind);
    HANDLE hFile = INVALID_HANDLE_VALUE;
    if (szPath[0]) {
        // Share mode 0: no one else can open the file until this handle is closed.
        hFile = CreateFileA(szPath, ulAccess, 0, nullptr, ulCreation, ulFlags, nullptr);
    }
    if (hFile == INVALID_HANDLE_VALUE && (ulAccess & GENERIC_WRITE))
        fn_p_vDebugTrace((std::string("Impossible to write file : ") + (szName ? szName : "")).c_str());
    return hFile;
}

void fn_vChangeFileExtension(char* szDestination, size_t ulSize, const char* szSource, const char* szExtension)
{
    if (!szDestination || ulSize == 0) return;
    // The destination is emptied before the source is read, so szSource must not be the same
    // buffer.
    szDestination[0] = '\0';
    if (!szSource || !szExtension) return;
    size_t ulEnd = 0;
    size_t ulDot = std::string::npos;
    for (; szSource[ulEnd] && szSource[ulEnd] != '\n'; ++ulEnd) {
        // A separator forgets the dot seen before it, so a.b\file becomes a.b\file.BMD and not
        // a.BMD.
        if (szSource[ulEnd] == '.') ulDot = ulEnd;
        else if (szSource[ulEnd] == '/' || szSource[ulEnd] == '\\') ulDot = std::string::npos;
    }
    const size_t ulAt = ulDot != std::string::npos ? ulDot : ulEnd;
    const size_t ulExtension = std::strlen(szExtension);
    // Room is needed for the stem, the dot, the extension and the NUL: car.txt with BMD gives 3 +
    // 1 + 3 = 7, so ulSize must be at least 8.
    if (ulAt + 1 + ulExtension >= ulSize) return;        // too long: no path at all
    std::memcpy(szDestination, szSource, ulAt);
    szDestination[ulAt] = '.';
    std::memcpy(szDestination + ulAt + 1, szExtension, ulExtension + 1);
}

void fn_vStripExtension(char* szBuffer)
{
    if (char* p_cDot = szBuffer ? std::strchr(szBuffer, '.') : nullptr) *p_cDot = '\0';
}

const char* g_p_szFileNamePartStop = nullptr;

const char* fn_p_szFileNamePart(const char* szText)
{
    g_p_szFileNamePartStop = nullptr;
    if (!szText) return nullptr;
    const char* p_c = szText + std::strlen(szText);
    while (p_c > szText) {
        const unsigned char uc = static_cast<unsigned char>(p_c[-1]);
        if (!std::isalnum(uc) && uc != '.' && uc != '&' && uc != '_') {
            g_p_szFileNamePartStop = p_c - 1;
            break;
        }
        --p_c;
    }
    return p_c;
}
