// world/renderchoice.cpp — renderer discovery, the player's choice and the
// fit of the screen size to the renderer.
#include "renderchoice.h"
#include "world_internal.h"
#include "datapath.h"
#include "enginedll.h"
#include "fatal.h"
#include "folders.h"
#include "graphicsdlg.h"
#include "options.h"
#include "win32_file.h"
#include "win32_module.h"
#include "win32_loaderror.h"

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <string>
#include <strings.h>
#include <vector>

const tdstResolution g_a_stResolution[k_lResolutionCount] = {
    {"512x384", 512, 384, RES_512X384},     {"640x400", 640, 400, RES_640X400},
    {"640x480", 640, 480, RES_640X480},     {"800x600", 800, 600, RES_800X600},
    {"1024x768", 1024, 768, RES_1024X768},  {"1280x1024", 1280, 1024, RES_1280X1024},
    {"1600x1200", 1600, 1200, RES_1600X1200},
};
const int32_t g_a_lVisibilityRange[k_lVisibilityRangeCount] = {280 << 16, 370 << 16, 580 << 16, 1000 << 16};

tdstAdapterChoice* g_p_stAdapterChoice = nullptr;
int32_t g_lAdapterIndex = 0;
int32_t g_lScreenWidth = 640;
int32_t g_lScreenHeight = 480;
int32_t g_lVisibilityRange = 1000 << 16;
int32_t g_lResolutionIndex = 2;
int32_t g_lVisibilityRangeIndex = 3;
tdst3DEngineCaps* g_p_stEngineCaps = nullptr;

void fn_vSetVisibilityRange(int32_t lRange) { g_lVisibilityRange = lRange; }

void fn_vSetScreenSize(int32_t lWidth, int32_t lHeight)
{
    g_lScreenWidth = lWidth;
    g_lScreenHeight = lHeight;
}
void fn_vSetEngineCaps(tdst3DEngineCaps* p_stCaps) { g_p_stEngineCaps = p_stCaps; }

namespace {

constexpr const char* k_szNoAdapter =
    "Dashmoor has not detected any Direct3D or 3Dfx compatible graphic cards on your system. Please be sure "
    "that you have DirectX 6.0 installed and that you have the latest driver for your graphics card.";

// The only prerequisites a renderer library may name: our Glide libraries,
// as plain file names, so a library's version text can never make the game
// load something of its choosing.
bool fn_bIsKnownPrerequisite(const char* szName)
{
    return strcasecmp(szName, "glide3x.dll") == 0 || strcasecmp(szName, "glide2x.dll") == 0;
}

// The library's "Comments" value: true with szComments filled, false when the
// library has no version information or no such value.
bool fn_bReadComments(const char* szFile, std::string& szComments)
{
    DWORD ulHandle = 0;
    DWORD ulSize = GetFileVersionInfoSizeA(szFile, &ulHandle);
    if (ulSize == 0)
        return false;
    std::vector<uint8_t> a_ucBlock(ulSize);
    if (!GetFileVersionInfoA(szFile, ulHandle, ulSize, a_ucBlock.data()))
        return false;
    void* p_vValue = nullptr;
    UINT ulLength = 0;
    if (!VerQueryValueA(a_ucBlock.data(), "\\StringFileInfo\\04090000\\Comments", &p_vValue, &ulLength) || !p_vValue)
        return false;
    const char* szValue = static_cast<const char*>(p_vValue);
    szComments.assign(szValue, strnlen(szValue, ulLength));
    return true;
}

// Renderer libraries and their prerequisites are taken from the install
// folder only: the data layer moves the current folder, and a search path
// could find another file of the same name.
std::string fn_szInstallPath(const char* szName)
{
    return std::string(g_szInstallDir) + szName;
}

// Why each renderer library found was left out of the list, so that a
// choice with none left can say which libraries and why.
std::vector<std::string> s_a_szLeftOut;

void fn_vLeaveOut(const std::string& szFile, const std::string& szWhy)
{
    s_a_szLeftOut.push_back(szFile + ": " + szWhy);
}

// A prerequisite that is named must load; it is let go again at once.
bool fn_bPrerequisiteLoads(const std::string& szFile, const std::string& szComments)
{
    if (!szComments.empty() && szComments[0] == '0')
        return true;
    if (!fn_bIsKnownPrerequisite(szComments.c_str())) {
        fn_vLeaveOut(szFile, "its prerequisite \"" + szComments + "\" is not one the game knows");
        return false;
    }
    HMODULE hPrerequisite = LoadLibraryA(fn_szInstallPath(szComments.c_str()).c_str());
    if (!hPrerequisite) {
        fn_vLeaveOut(szFile, "its prerequisite does not load (" + std::string(w32::fn_szLastLoadFailure()) + ")");
        return false;
    }
    FreeLibrary(hPrerequisite);
    return true;
}

// Copies at most ulSize - 1 characters of a text that may lack its end.
void fn_vCopyBounded(char* szDestination, size_t ulSize, const char* szSource, size_t ulSourceSize)
{
    size_t ulLength = std::min(strnlen(szSource, ulSourceSize), ulSize - 1);
    std::memcpy(szDestination, szSource, ulLength);
    szDestination[ulLength] = '\0';
}

void fn_vListLibraryAdapters(tdstAdapterChoice& stChoice, const char* szFile)
{
    const std::string szPath = fn_szInstallPath(szFile);
    std::string szComments;
    if (!fn_bReadComments(szPath.c_str(), szComments)) {
        // A library that does not load has no readable version either; its
        // loader's reason says more.
        HMODULE hLibrary = LoadLibraryA(szPath.c_str());
        if (hLibrary) FreeLibrary(hLibrary);
        fn_vLeaveOut(szFile, hLibrary ? std::string("no version information")
                                      : std::string("does not load (") + w32::fn_szLastLoadFailure() + ")");
        return;
    }
    if (!fn_bPrerequisiteLoads(szFile, szComments))
        return;
    HMODULE hLibrary = LoadLibraryA(szPath.c_str());
    if (!hLibrary) {
        fn_vLeaveOut(szFile, std::string("does not load (") + w32::fn_szLastLoadFailure() + ")");
        return;
    }
    auto pfnGetAdapters =
        reinterpret_cast<tdfn_GetAvailableAdaptersDLL>(GetProcAddress(hLibrary, "_GetAvailableAdaptersDLL@0"));
    const tdstAvailableAdapters* p_stAdapters = pfnGetAdapters ? pfnGetAdapters() : nullptr;
    if (p_stAdapters) {
        // The library's record holds at most NB_MAX_ADAPTERS names whatever
        // its count byte says.
        int32_t lCount = std::min<int32_t>(p_stAdapters->ucCount, NB_MAX_ADAPTERS);
        for (int32_t i = 0; i < lCount && stChoice.lEntryCount < k_lMaxAdapterEntries; ++i) {
            tdstAdapterEntry& stEntry = stChoice.a_stEntry[stChoice.lEntryCount++];
            stEntry.lAdapterIndex = i;
            fn_vCopyBounded(stEntry.szFileName, sizeof stEntry.szFileName, szFile, std::strlen(szFile));
            fn_vCopyBounded(stEntry.szAdapterName, sizeof stEntry.szAdapterName, p_stAdapters->a_szName[i],
                            sizeof p_stAdapters->a_szName[i]);
        }
    }
    FreeLibrary(hLibrary);
}

// The renderer libraries of the install folder, in an order that stays the
// same from one start to the next (the stored "Renderer" index relies on it).
std::vector<std::string> fn_a_szFindRendererLibraries()
{
    std::vector<std::string> a_szNames;
    WIN32_FIND_DATAA stFind;
    HANDLE hFind = FindFirstFileA(fn_szInstallPath("tessel*.dll").c_str(), &stFind);
    if (hFind == INVALID_HANDLE_VALUE)
        return a_szNames;
    do {
        if (std::strcmp(stFind.cFileName, ".") == 0 || std::strcmp(stFind.cFileName, "..") == 0)
            continue;
        // A name cut to fit the entry would bind another file later.
        if (strnlen(stFind.cFileName, sizeof stFind.cFileName) >= k_ulAdapterFileNameSize)
            continue;
        a_szNames.emplace_back(stFind.cFileName);
    } while (FindNextFileA(hFind, &stFind));
    FindClose(hFind);
    std::sort(a_szNames.begin(), a_szNames.end(), [](const std::string& a, const std::string& b) {
        int iOrder = strcasecmp(a.c_str(), b.c_str());
        return iOrder != 0 ? iOrder < 0 : a < b;
    });
    return a_szNames;
}

} // namespace

int32_t fn_lReadGraphicsIndex(const char* szKey, const char* szDefault, int32_t lMin, int32_t lMax)
{
    char szIni[600];
    fn_vGetMainIniPath(szIni, sizeof szIni);
    long lValue = 0;
    if (fn_lReadIniValue("GRAPHICS", szKey, szDefault, "%ld", &lValue, szIni) != 1)
        std::sscanf(szDefault, "%ld", &lValue);
    const int32_t lClamped = int32_t(std::clamp<long>(lValue, lMin, lMax));
    if (lClamped != lValue) {
        w32::fn_vSayIniValueOnce(szIni, "GRAPHICS", szKey, std::to_string(lValue).c_str(),
                                 "is out of range (" + std::to_string(lMin) + " to " + std::to_string(lMax) +
                                     "); the game uses " + std::to_string(lClamped) + " instead");
    }
    return lClamped;
}

namespace {

// While the renderer is chosen the dialog's values are gathered and the INI
// is written once at the end, and not at all when nothing changed: each
// write replaces the whole file.
bool s_bGatherGraphicsValues = false;
std::vector<std::pair<std::string, std::string>> s_a_stGraphicsValues;

void fn_vWriteGraphicsValueNow(const char* szKey, const char* szValue)
{
    char szIni[600];
    fn_vGetMainIniPath(szIni, sizeof szIni);
    if (!WritePrivateProfileStringA("GRAPHICS", szKey, szValue, szIni))
        fn_p_vDebugTrace("GRAPHICS option not written");
}

std::string fn_szTrimBlanks(const std::string& sz)
{
    const size_t ulBegin = sz.find_first_not_of(" \t");
    if (ulBegin == std::string::npos)
        return "";
    return sz.substr(ulBegin, sz.find_last_not_of(" \t") - ulBegin + 1);
}

// The section's lines with the gathered values put in (a key keeps the
// spelling and place it has), written in one go when they differ.
void fn_vWriteGatheredGraphicsValues()
{
    auto a_stValues = std::move(s_a_stGraphicsValues);
    s_a_stGraphicsValues.clear();
    s_bGatherGraphicsValues = false;
    if (a_stValues.empty())
        return;
    char szIni[600];
    fn_vGetMainIniPath(szIni, sizeof szIni);
    std::vector<char> a_cSection(64 * 1024);
    const DWORD ulLength = GetPrivateProfileSectionA("GRAPHICS", a_cSection.data(), DWORD(a_cSection.size()), szIni);
    if (ulLength >= a_cSection.size() - 2) {
        // Too big to hold: key by key.
        for (const auto& [szKey, szValue] : a_stValues)
            fn_vWriteGraphicsValueNow(szKey.c_str(), szValue.c_str());
        return;
    }
    std::vector<std::string> a_szBefore;
    for (const char* p = a_cSection.data(); *p; p += std::strlen(p) + 1)
        a_szBefore.emplace_back(p);
    std::vector<std::string> a_szAfter = a_szBefore;
    for (const auto& [szKey, szValue] : a_stValues) {
        bool bFound = false;
        for (std::string& szLine : a_szAfter) {
            const std::string szLineKey = fn_szTrimBlanks(szLine.substr(0, szLine.find('=')));
            if (strcasecmp(szLineKey.c_str(), szKey.c_str()) == 0) {
                szLine = szLineKey + "=" + szValue;
                bFound = true;
                break;
            }
        }
        if (!bFound)
            a_szAfter.push_back(szKey + "=" + szValue);
    }
    if (a_szAfter == a_szBefore)
        return;
    std::string szEntries;
    for (const std::string& szLine : a_szAfter) {
        szEntries += szLine;
        szEntries += '\0';
    }
    if (!WritePrivateProfileSectionA("GRAPHICS", szEntries.c_str(), szIni))
        fn_p_vDebugTrace("GRAPHICS options not written");
}

} // namespace

void fn_vWriteGraphicsValue(const char* szKey, const char* szValue)
{
    if (!s_bGatherGraphicsValues) {
        fn_vWriteGraphicsValueNow(szKey, szValue);
        return;
    }
    for (auto& [szGathered, szGatheredValue] : s_a_stGraphicsValues)
        if (strcasecmp(szGathered.c_str(), szKey) == 0) {
            szGatheredValue = szValue;
            return;
        }
    s_a_stGraphicsValues.emplace_back(szKey, szValue);
}

int32_t fn_lListRendererAdapters()
{
    if (!g_p_stAdapterChoice)
        g_p_stAdapterChoice = new tdstAdapterChoice{};
    tdstAdapterChoice& stChoice = *g_p_stAdapterChoice;
    stChoice.lEntryCount = 0;
    for (const std::string& szFile : fn_a_szFindRendererLibraries()) {
        if (stChoice.lEntryCount >= k_lMaxAdapterEntries)
            break;
        fn_vListLibraryAdapters(stChoice, szFile.c_str());
    }
    return stChoice.lEntryCount;
}

bool fn_bChooseRendererAndMode()
{
    delete g_p_stAdapterChoice;
    g_p_stAdapterChoice = new tdstAdapterChoice{};
    g_lResolutionIndex = fn_lReadGraphicsIndex("Resolution", "2", 0, k_lResolutionCount - 1);
    // Read unclamped: an entry that no longer exists means the first one.
    int32_t lStored = fn_lReadGraphicsIndex("Renderer", "0", INT32_MIN, INT32_MAX);

    s_a_szLeftOut.clear();
    int32_t lCount = fn_lListRendererAdapters();
    if (lCount == 0) {
        // The game's words, then what the player can put right.
        std::string szText = k_szNoAdapter;
        for (const std::string& szWhy : s_a_szLeftOut) szText += "\n" + szWhy;
        if (s_a_szLeftOut.empty())
            szText += "\nNo renderer library (Tessel*.dll) in " + std::string(g_szInstallDir) + ".";
        fn_vFatalErrorText(szText.c_str());
    }
    // The others still run the game; the player is told what is missing.
    for (const std::string& szWhy : s_a_szLeftOut) std::fprintf(stderr, "renderer library left out: %s\n", szWhy.c_str());
    g_p_stAdapterChoice->lSelected = (lStored >= 0 && lStored < lCount) ? lStored : 0;
    if (g_p_stAdapterChoice->lSelected != lStored) {
        char szIni[600];
        fn_vGetMainIniPath(szIni, sizeof szIni);
        w32::fn_vSayIniValueOnce(szIni, "GRAPHICS", "Renderer", std::to_string(lStored).c_str(),
                                 "names no graphics card of the " + std::to_string(lCount) +
                                     " found; the game uses the first (0) instead");
    }

    s_a_stGraphicsValues.clear();
    s_bGatherGraphicsValues = true;
    if (!fn_bRunGraphicsDialog()) {
        s_a_stGraphicsValues.clear();
        s_bGatherGraphicsValues = false;
        delete g_p_stAdapterChoice;
        g_p_stAdapterChoice = nullptr;
        return false;
    }

    const tdstAdapterEntry& stEntry = g_p_stAdapterChoice->a_stEntry[g_p_stAdapterChoice->lSelected];
    fn_vLoad3DEngineDll(fn_szInstallPath(stEntry.szFileName).c_str());
    g_lAdapterIndex = stEntry.lAdapterIndex;

    if (g_lResolutionIndex >= 0 && g_lResolutionIndex < k_lResolutionCount) {
        g_lScreenWidth = g_a_stResolution[g_lResolutionIndex].lWidth;
        g_lScreenHeight = g_a_stResolution[g_lResolutionIndex].lHeight;
    }
    if (g_lVisibilityRangeIndex >= 0 && g_lVisibilityRangeIndex < k_lVisibilityRangeCount)
        g_lVisibilityRange = g_a_lVisibilityRange[g_lVisibilityRangeIndex];

    char szValue[16];
    std::snprintf(szValue, sizeof szValue, "%ld", long(g_lResolutionIndex));
    fn_vWriteGraphicsValue("Resolution", szValue);
    std::snprintf(szValue, sizeof szValue, "%ld", long(g_p_stAdapterChoice->lSelected));
    fn_vWriteGraphicsValue("Renderer", szValue);
    fn_vWriteGatheredGraphicsValues();

    delete g_p_stAdapterChoice;
    g_p_stAdapterChoice = nullptr;
    return true;
}

uint32_t fn_ulFitResolutionToCaps()
{
    uint32_t ulBit = 0;
    for (const tdstResolution& stResolution : g_a_stResolution)
        if (stResolution.lWidth == g_lScreenWidth &&
            (stResolution.lWidth != 640 || (stResolution.lHeight == 400) == (g_lScreenHeight == 400)))
            ulBit = stResolution.ulCapsBit;
    const uint32_t ulSupported = g_p_stEngineCaps ? g_p_stEngineCaps->ulResolutions : 0;
    while (ulBit != 0 && !(ulSupported & ulBit))
        ulBit >>= 1;
    for (const tdstResolution& stResolution : g_a_stResolution)
        if (stResolution.ulCapsBit == ulBit) {
            g_lScreenWidth = stResolution.lWidth;
            g_lScreenHeight = stResolution.lHeight;
        }
    return ulBit;
}

void fn_vClearRenderChoice()
{
    s_a_stGraphicsValues.clear();
    s_bGatherGraphicsValues = false;
    delete g_p_stAdapterChoice;
    g_p_stAdapterChoice = nullptr;
    g_lAdapterIndex = 0;
    g_lScreenWidth = 640;
    g_lScreenHeight = 480;
    g_lVisibilityRange = 1000 << 16;
    g_lResolutionIndex = 2;
    g_lVisibilityRangeIndex = 3;
    g_p_stEngineCaps = nullptr;
}
