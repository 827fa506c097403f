// race/loaders/carcatalogue.cpp — the car catalogue.
#include "carcatalogue.h"
#include "drivers.h"
#include "loaders_internal.h"

#include "dataconst.h"
#include "fatal.h"
#include "folders.h"
#include "records.h"
#include "win32_file.h"
#include "win32_module.h"

#include <cstdio>
#include <cstring>
#include <string>
#include <strings.h>

// Builds the table of cars from the folders on disk and answers searches in it. Loading takes two
// passes: the first collects folder names, the second visits each car to read its information and
// its skin headers. The second pass changes the current car folders and data directory for each
// car, so these are left on the last one. The searches are plain scans over the cars counted in
// ucNbCars, ignoring case for names. Preferences come last, because they look up their track in
// the track catalogue.
tdstCarCatalogue g_stCarCatalogue = {};
tdstPreferences g_stStartPreferences = {};

namespace {

// Folder or file names of a search, in listing order.
template <typename F>
void fn_vListFiles(const char* szPattern, F&& fnVisit)
{
    WIN32_FIND_DATAA stFound;
    HANDLE h = FindFirstFileA(szPattern, &stFound);
    if (h == INVALID_HANDLE_VALUE) return;
    do {
        // A visitor returns false to end the search early; the handle is still closed below.
        if (!fnVisit(stFound)) break;
    } while (FindNextFileA(h, &stFound));
    FindClose(h);
}

// The size comes from the array type, so the destination must be a real array and not a pointer.
// Longer text is cut: a 64-byte array takes at most 63 characters and the ending zero.
template <size_t N>
void fn_vCopyText(char (&szDestination)[N], const char* szSource)
{
    std::snprintf(szDestination, N, "%.*s", int(N - 1), szSource);
}

// carinfo.bin of the current car data folder into the entry; a file that is
// missing or cut short leaves the fields at 0.
void fn_vReadCarInfo(tdstCarCatalogueEntry& stEntry)
{
    if (!fn_bOpenDataFile(k_lCarInfoKind, fn_ulDataKindKey(k_lCarInfoKind))) return;
    // The fields are read into a copy, so a file that ends midway cannot leave the entry half
    // filled; the folder name already in the entry is carried along.
    tdstCarCatalogueEntry st = stEntry;
    // These arrays have no starting value. They are used only after bOk has shown that every read
    // succeeded.
    int32_t a_l[4], a_lBytes[2], a_lPerformance[12];
    bool bOk = fn_bReadDataString(st.szTextA, 13) && fn_bReadFieldU32(st.ulCarId) &&
               fn_bReadDataString(st.szFinalText, 32) && fn_bReadDataFile(st.a_ucBlock, 32) &&
               fn_bReadDataString(st.szTextB, 13) && fn_bReadFieldS32(st.lValueBeforeBytes) &&
               fn_bReadFieldS32(st.lValueAfterTextB);
    for (int32_t& l : a_l) bOk = bOk && fn_bReadFieldS32(l);
    for (int32_t& l : a_lBytes) bOk = bOk && fn_bReadFieldS32(l);
    bOk = bOk && fn_bReadDataFile(st.a_a_ucBlocks[0], 20) && fn_bReadDataFile(st.a_a_ucBlocks[1], 20);
    for (int32_t& l : a_lPerformance) bOk = bOk && fn_bReadFieldS32(l);
    bOk = bOk && fn_bReadDataFile(st.a_ucDescription, k_lCarDescriptionSize);
    fn_vCloseDataFile();
    if (!bOk) {
        fn_bRefuseDataFile("car information cut short", "the car is listed without its information");
        return;
    }
    // The file holds the four values as third, first, second, fourth.
    st.a_lValues[2] = a_l[0], st.a_lValues[0] = a_l[1], st.a_lValues[1] = a_l[2], st.a_lValues[3] = a_l[3];
    // The file stores each of these two bytes as a 32-bit field; only the low byte is kept.
    st.a_ucBytes[0] = uint8_t(a_lBytes[0]), st.a_ucBytes[1] = uint8_t(a_lBytes[1]);
    // The file holds hundredths: 250 becomes 2.5.
    for (int i = 0; i < 12; ++i) st.a_fPerformance[i] = float(a_lPerformance[i]) * 0.01f;
    stEntry = st;
}

// A skin file's header into its slot; a file that does not open keeps the
// slot with its values at 0.
void fn_vReadSkinHeader(tdstCarSkinSlot& stSlot)
{
    char szFile[48];
    // The slot's name was stored without its extension, so it is put back here to open the file.
    std::snprintf(szFile, sizeof szFile, "%s.skn", stSlot.szFile);
    if (!fn_bOpenDataFileByName(szFile, k_ulSkinKey)) return;
    tdstCarSkinSlot st = stSlot;
    const bool bOk = fn_bReadFieldS32(st.lSecond) && fn_bReadFieldS32(st.lFirst) && fn_bReadFieldU8(st.ucByte) &&
                     fn_bReadDataString(st.szName, 32);
    fn_vCloseDataFile();
    if (bOk) stSlot = st;
    else fn_bRefuseDataFile("skin header cut short", "the skin is listed without its name");
}

} // namespace

void fn_vLoadCarCatalogue()
{
    g_stCarCatalogue = tdstCarCatalogue{};
    fn_vListFiles("Databin\\Cars\\*", [](const WIN32_FIND_DATAA& stFound) {
        if (g_stCarCatalogue.ucNbCars >= k_lMaxCatalogueCars) return false;
        // Plain files are passed over, and so is any name starting with a dot, which covers the
        // "." and ".." entries of a listing.
        if (!(stFound.dwFileAttributes & FILE_ATTRIBUTE_DIRECTORY) || stFound.cFileName[0] == '.') return true;
        // A name as long as the array is refused too, since the ending zero needs a place. A cut
        // name would no longer match the folder on disk.
        if (std::strlen(stFound.cFileName) >= sizeof(tdstCarCatalogueEntry::szFolder)) {
            fn_p_vDebugTrace("Car catalogue: folder name too long");
            return true;
        }
        // Names that differ only in case count as the same car, and the first one listed stays.
        for (int32_t i = 0; i < g_stCarCatalogue.ucNbCars; ++i)
            if (strcasecmp(g_stCarCatalogue.a_stCars[i].szFolder, stFound.cFileName) == 0) return true;
        fn_vCopyText(g_stCarCatalogue.a_stCars[g_stCarCatalogue.ucNbCars++].szFolder, stFound.cFileName);
        return true;
    });
    for (int32_t c = 0; c < g_stCarCatalogue.ucNbCars; ++c) {
        tdstCarCatalogueEntry& stEntry = g_stCarCatalogue.a_stCars[c];
        // The order matters: the car's folders are set first, then the data directory is taken
        // from g_szCarDataDir, and only then is the information file opened.
        fn_vSetCarFolders(stEntry.szFolder);
        fn_vSetDataDirectory(g_szCarDataDir);
        fn_vReadCarInfo(stEntry);
        char szPattern[128];
        std::snprintf(szPattern, sizeof szPattern, "%s%s\\*.skn", "Databin\\Cars\\", stEntry.szFolder);
        fn_vListFiles(szPattern, [&](const WIN32_FIND_DATAA& stFound) {
            if (stEntry.ucNbSkins >= k_lMaxCarSkins) return false;
            tdstCarSkinSlot& stSlot = stEntry.a_stSkins[stEntry.ucNbSkins];
            fn_vCopyText(stSlot.szFile, stFound.cFileName);
            // The name is cut at its first dot, so "red.skn" is kept as "red". fn_lFindSkinByName
            // cuts its argument the same way.
            if (char* p_c = std::strchr(stSlot.szFile, '.')) *p_c = '\0';
            fn_vSetDataDirectory(g_szCarDataDir);
            fn_vReadSkinHeader(stSlot);
            // The slot counts even when its header could not be read, so the skin stays selectable
            // by file name.
            ++stEntry.ucNbSkins;
            return true;
        });
    }
}

void fn_vLoadCatalogues()
{
    fn_vResetRacerTable();
    fn_vLoadTrackCatalogue();
    fn_vLoadCarCatalogue();
    // The cars found, on the debug output: a car missing from the menus is
    // then told from a car the catalogue never saw.
    for (int32_t c = 0; c < g_stCarCatalogue.ucNbCars; ++c) {
        const tdstCarCatalogueEntry& stEntry = g_stCarCatalogue.a_stCars[c];
        std::string szLine = std::string("Car catalogue: ") + stEntry.szFolder + " (";
        for (int32_t s = 0; s < stEntry.ucNbSkins; ++s) szLine += (s ? ", " : "") + std::string(stEntry.a_stSkins[s].szFile);
        OutputDebugStringA((szLine + ")\r\n").c_str());
    }
    fn_vReadPreferences();
}

void fn_vReadPreferences()
{
    fn_vReadPreferenceValues(&g_stStartPreferences);
    // A track folder the catalogue does not hold starts on its first track.
    if (g_a_stTracks.ucCount) {
        // The search result is used directly as an index, which is why an empty track catalogue
        // skips this block and leaves the current track as it was.
        tdstTrack& stTrack = g_a_stTracks.a_stTracks[fn_lFindTrackByFolder(g_stStartPreferences.szTrack)];
        g_a_stTracks.p_stCurrentTrack = &stTrack;
        fn_vSetTrackFolders(stTrack.szFolderName);
    }
    Table_Joueurs.ucTotal = uint8_t(g_stStartPreferences.lPlayers);
}

int32_t fn_lFindCarIndexByName(const char* szFolder)
{
    if (!szFolder) return -1;
    for (int32_t i = 0; i < g_stCarCatalogue.ucNbCars; ++i)
        if (strcasecmp(g_stCarCatalogue.a_stCars[i].szFolder, szFolder) == 0) return i;
    return -1;
}

// Falls back to the first entry, so a caller cannot tell an unknown name from car 0.
// fn_lFindCarIndexByName keeps the two apart with -1.
int32_t fn_lFindCarByName(const char* szFolder)
{
    const int32_t l = fn_lFindCarIndexByName(szFolder);
    return l < 0 ? 0 : l;
}

int32_t fn_lFindCarIndexById(uint32_t ulCarId)
{
    for (int32_t i = 0; i < g_stCarCatalogue.ucNbCars; ++i)
        if (g_stCarCatalogue.a_stCars[i].ulCarId == ulCarId) return i;
    return -1;
}

// The pointer leads into the global catalogue itself, and loading the catalogue again overwrites
// the entry behind it.
tdstCarCatalogueEntry* fn_p_stFindCarById(uint32_t ulCarId)
{
    const int32_t l = fn_lFindCarIndexById(ulCarId);
    return l < 0 ? nullptr : &g_stCarCatalogue.a_stCars[l];
}

int32_t fn_lFindSkinByName(int32_t lCar, const char* szName)
{
    // The lower bound also catches the -1 of a failed car search, so the two searches below can
    // pass their result straight in. An index past the last car but inside the table finds
    // nothing, as its skin count is 0.
    if (lCar < 0 || lCar >= k_lMaxCatalogueCars || !szName) return -1;
    char szCut[64];
    fn_vCopyText(szCut, szName);
    if (char* p_c = std::strchr(szCut, '.')) *p_c = '\0';
    const tdstCarCatalogueEntry& stEntry = g_stCarCatalogue.a_stCars[lCar];
    for (int32_t s = 0; s < stEntry.ucNbSkins; ++s)
        if (strcasecmp(stEntry.a_stSkins[s].szFile, szCut) == 0) return s;
    return -1;
}

int32_t fn_lFindSkinByCarId(uint32_t ulCarId, const char* szSkin)
{
    return fn_lFindSkinByName(fn_lFindCarIndexById(ulCarId), szSkin);
}

int32_t fn_lFindSkinByCarName(const char* szFolder, const char* szSkin)
{
    return fn_lFindSkinByName(fn_lFindCarIndexByName(szFolder), szSkin);
}

void fn_vReadCarDamageSettings(const char* szIniFile, float a_a_a_fDamage[4][4][k_lDamageSettingValues])
{
    static const char* const k_a_szSections[4] = {"LIFE", "LIFE UPGRADE", "LIFE CAISSE ELARGIE",
                                                  "LIFE UPGRADE CAISSE ELARGIE"};
    for (int s = 0; s < 4; ++s)
        for (int k = 0; k < 4; ++k) {
            char szKey[16], szValue[256];
            std::snprintf(szKey, sizeof szKey, "Dam%d", k);
            GetPrivateProfileStringA(k_a_szSections[s], szKey, "100 100 100 100 100 100 100 100 100 100 300 300 300 300",
                                     szValue, sizeof szValue, szIniFile);
            float* a_f = a_a_a_fDamage[s][k];
            // A missing key takes the default line: ten values of 100, then four of 300. If a key
            // holds fewer than fourteen numbers, the remaining floats keep what the caller had in
            // them.
            std::sscanf(szValue, "%f %f %f %f %f %f %f %f %f %f %f %f %f %f", &a_f[0], &a_f[1], &a_f[2], &a_f[3],
                        &a_f[4], &a_f[5], &a_f[6], &a_f[7], &a_f[8], &a_f[9], &a_f[10], &a_f[11], &a_f[12], &a_f[13]);
        }
}
