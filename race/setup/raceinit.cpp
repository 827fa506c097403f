// race/setup/raceinit.cpp — race initialisation and racers' cars.
#include "raceinit.h"

#include "anitex.h"
#include "cameras.h"
#include "carlights.h"
#include "carcatalogue.h"
#include "cargraphic.h"
#include "carsmooth.h"
#include "cursors.h"
#include "datafile.h"
#include "dictionary.h"
#include "fatal.h"
#include "folders.h"
#include "frameclock.h"
#include "gamememory.h"
#include "hudhooks.h"
#include "loading.h"
#include "object3d.h"
#include "options.h"
#include "participants.h"
#include "racelevel.h"
#include "racestep.h"
#include "sector.h"
#include "startintro.h"
#include "texproject.h"
#include "texset.h"
#include "trajfile.h"

#include <cstdio>
#include <cstring>

char g_szRaceTrackName[32] = {};
int32_t g_lNbCarModels = 0;
int32_t g_a_a_lRacerFrameWords[22][4] = {};

namespace {
char g_szLoadedTrackName[32] = {};
} // namespace

void fn_vClearTrackEventLists()
{
    for (tdstEventList* p_stList : g_a_p_stEventLists) fn_vResetEventList(p_stList);
}

void fn_vLoadCarModel(const char* szCarName, const char* szSkinName)
{
    if (g_lNbCarModels >= k_lMaxCarModels) fn_vLocalizedFatalError("FILEIO", "OPEN", "Too much 3D models");
    tdstCar& stCar = g_a_stCars.a_stCar[g_lNbCarModels];
    fn_vReadCarGraphicBin(szCarName, &stCar.p_st3DCar, szSkinName);
    ++g_lNbCarModels;
}

void fn_vLoadRacerCars()
{
    fn_vClearCarRecords();
    const int32_t lTotal = Table_Joueurs.ucTotal < k_lMaxRacers ? Table_Joueurs.ucTotal : k_lMaxRacers;
    g_lNbCarModels = 0;
    const int32_t lStep = lTotal > 0 ? 0x4000 / lTotal : 0;
    for (int32_t i = 0; i < lTotal; ++i) {
        tdstRacer& stRacer = Table_Joueurs.a_stRacer[i];
        const tdstCarCatalogueEntry* p_stEntry = stRacer.p_stPilot ? stRacer.p_stPilot->p_stCar : nullptr;
        if (!p_stEntry) p_stEntry = &g_stCarCatalogue.a_stCars[0];
        fn_vSetCarFolders(p_stEntry->szFolder);
        const bool bGhostSlot = g_stGameMode.eGameMode == GAMEMODE_TIMEATTACK && i > 0;
        if (!bGhostSlot) fn_vCheckRacerSkin(&stRacer);
        tdstCar& stCar = g_a_stCars.a_stCar[g_lNbCarModels < k_lMaxCarModels ? g_lNbCarModels : 0];
        std::snprintf(stCar.szTextureSet, sizeof stCar.szTextureSet, "%.*s", int(sizeof stCar.szTextureSet - 1),
                      stRacer.szSkinName);
        if (bGhostSlot)
            fn_vReadGhostSkinFile();
        else
            fn_vReadSkinFile(stRacer.szSkinName);
        stCar.p_stCatalogueEntry = p_stEntry;
        stCar.lCarIndex = fn_lFindCarByName(p_stEntry->szFolder);
        fn_vLoadCarModel(p_stEntry->szFolder, stRacer.szSkinName);
        fn_vShowLoadingProgress(lStep);
    }
    g_a_stCars.lCount = g_lNbCarModels;
    fn_vCreateDefaultQuadObject();
    // Read with the ambience chosen: the environment map is the night's or the day's.
    fn_vSetCarEnvironmentMaps();
    fn_vInstallCarLightSource();
    fn_vInstallRaceWeatherView();
    fn_vInstallCarriedCarSource();
}

int32_t fn_vInitRace()
{
    std::snprintf(g_szLoadedTrackName, sizeof g_szLoadedTrackName, "%s", g_szRaceTrackName);
    fn_vClearTextureSets();
    const uint8_t ucMode = fn_ucGetGameMemoryMode();
    fn_vSelectGameMemoryMode(k_ucGameMemoryRace);
    fn_vFreeGameMemoryBlock(k_ucGameMemoryRace);
    fn_bCheckGameMemoryError(10);
    fn_vLoadProgressScreen();
    for (tdstJoueur& st : g_a_stJoueurs) st = tdstJoueur{};
    fn_vClearTrackEventLists();
    fn_vSetTrackFolders(g_szLoadedTrackName);
    if (!fn_lLoadTrackLevel(g_szLoadedTrackName)) {
        // No race on missing data: the error names the track and the caller
        // goes back to the menus.
        char szText[256];
        fn_vFormatDictionnaryTextWith(&g_stErrDictionnary, "FILEIO", "OPEN", szText, sizeof szText,
                                      static_cast<const char*>(g_szLoadedTrackName));
        fn_vShowGameBox(szText[0] ? szText : g_szLoadedTrackName, "Error", E_BOX_ERROR);
        fn_vFreeProgressScreen();
        fn_vSelectGameMemoryMode(ucMode);
        return 1;
    }
    // The loader takes the reverse trajectory file itself for a reversed track.
    fn_vLoadTrajectories(g_szLoadedTrackName);
    fn_vLoadRacerCars();
    for (auto& a_l : g_a_a_lRacerFrameWords) a_l[0] = a_l[1] = a_l[2] = a_l[3] = 0;
    fn_vSelectGameMemoryMode(ucMode);
    fn_vLoadStartIntro();
    fn_vSetPhysicsStep();
    fn_vPrepareSectorFaces();
    fn_vLoadRaceHud("habille");
    fn_vResetNetClockSmoothing();
    // The camera modes and the views' cameras, as each race starts them.
    fn_vInitCameras();
    // The race's first frame is timed from here, not from the last menu
    // frame before the load.
    fn_vResetFrameClock();
    // Track, cars and animation models are all loaded: the animated
    // textures find their faces.
    fn_vBindAnimatedTextures();
    return 0;
}

namespace {

// The direction of travel at the main trajectory's point nearest P: the
// trajectory loaded for this race already runs the track's way round.
bool fn_bMainRouteDirectionAt(const tdstVector3D& P, tdstVector3D* p_stDirection)
{
    tdstRouteCursor stCursor{};
    if (!fn_bFindNearestRoutePoint(P, &stCursor, 0) || !stCursor.p_stPoint) return false;
    *p_stDirection = stCursor.p_stPoint->stDirection;
    return true;
}

} // namespace

void fn_vPrepareSectorFaces()
{
    for (int32_t s = 0; g_a_stSectors && s < g_lNbSectors; ++s) {
        fn_vFlagSectorBorderFaces(&g_a_stSectors[s]);
        fn_vComputeNextFaces(&g_a_stSectors[s], fn_bMainRouteDirectionAt);
    }
}

void fn_vResetRaceFlags()
{
    g_stGameMode.ucDifficulty = 0;
    fn_vSetRaceType(0, 1);
}
