// race/loaders/racelevel.cpp — the track level load.
#include "racelevel.h"

#include "ambience.h"
#include "anim3d.h"
#include "animfiles.h"
#include "anitex.h"
#include "camfiles.h"
#include "dataconst.h"
#include "datafile.h"
#include "envfile.h"
#include "folders.h"
#include "fatal.h"
#include "gamememory.h"
#include "menudll.h"
#include "menusettings.h"
#include "movable.h"
#include "options.h"
#include "racedata.h"
#include "eventactions.h"
#include "texproject.h"
#include "trackfx.h"
#include "trackgeom.h"
#include "tvcamera.h"

#include <algorithm>

namespace {

// Loads a track's data sets into the game in a fixed order, after emptying what the previous track
// left. The data folder is chosen first, since the readers open their files by kind number in it.
// Geometry comes before the data attached to it, and the decor before animations, cameras, sounds
// and beacons. Most readers' results are ignored, so their files may be missing; the load fails
// only on the animated texture project set, a refused decor or the vertex lighting.
constexpr long k_lKindProjectArcade = 54;     // anitexprja.bin
constexpr long k_lKindProjectChampionship = 55;   // anitexprjc.bin
constexpr long k_lKindProjects = 37;          // anitexprj.bin
constexpr long k_lKindProjectsReversed = 38;  // anitexprjrev.bin
constexpr uint32_t k_ulMaxProjects = 256;     // more is a damaged count

// For the single project of a game mode; a missing file is passed over and does not stop the load.
void fn_vReadOneProject(long lKind)
{
    if (!fn_bOpenDataFile(lKind, fn_ulDataKindKey(lKind))) return;
    fn_vReadTextureProject(k_lPageKindWorld);
    fn_vCloseDataFile();
}

// False means the file could not be opened. A file too short for its count still gives true, with
// no project read.
bool fn_bReadProjectSet(long lKind)
{
    if (!fn_bOpenDataFile(lKind, fn_ulDataKindKey(lKind))) return false;
    uint32_t ulCount = 0;
    if (fn_bReadDataFile(&ulCount, 4)) {
        // A count of 1000 is cut to 256 and the first 256 projects are read; the file is closed
        // after them, so the rest does no harm to later reads.
        ulCount = std::min(ulCount, k_ulMaxProjects);
        for (uint32_t i = 0; i < ulCount; ++i) fn_vReadTextureProject(k_lPageKindWorld);
    }
    fn_vCloseDataFile();
    return true;
}

} // namespace

int32_t fn_lLoadTrackLevel(const char*)
{
    const bool bReverse = g_stGameMode.bReverse;
    // The track's own folder under Databin\Tracks\, as the race set-up chose it.
    fn_vSetDataDirectory(g_szTrackDataDir);
    fn_vReadAmbiences();
    const int32_t lWeather = g_p_stMenuSettings ? g_p_stMenuSettings->lWeather : 0;
    // Clamped because the weather comes from the menu settings: -1 selects 0 and 9 selects 6.
    // Without menu settings it is 0.
    fn_vSelectAmbience(std::clamp<int32_t>(lWeather, 0, 6));
    fn_vClearAnimatedTextures();
    fn_vResetAnims3D();
    // Done this early because the load can return 0 before the beacons and the grid are read.
    fn_vForgetTrackRaceData();
    fn_vResetTVCameraSets();
    fn_vResetEventTypes();
    fn_bReadEvBin(bReverse);
    fn_p_vDebugTrace("Chargement fichier RTE");
    fn_vReadTrackGeometry();
    fn_vResolvePrecipitationTexture();
    // Has to follow the geometry: it goes through the loaded sectors and writes into their
    // quadrilaterals.
    fn_bReadBezBin();
    fn_vEmptyMovableObjects();

    if (g_stGameMode.eGameMode == GAMEMODE_ARCADE) fn_vReadOneProject(k_lKindProjectArcade);
    if (g_stGameMode.eGameMode == GAMEMODE_CHAMPIONSHIP) fn_vReadOneProject(k_lKindProjectChampionship);
    if (!fn_bReadProjectSet(bReverse ? k_lKindProjectsReversed : k_lKindProjects)) return 0;

    if (g_stGameMode.eGameMode == GAMEMODE_TIMEATTACK) {
        // No decor: nothing may point into the previous race's collidables.
        fn_vClearDecor();
    } else {
        const int32_t lDecor = fn_bReadEnvBin(bReverse);
        // Despite its prefix the reader returns a code with more than two meanings: a refused
        // decor ends the load, a missing one is replaced by an empty table.
        if (lDecor == k_lDecorRefused) return 0;
        if (lDecor == k_lDecorMissing) {
            // An empty table with the spare places the reader would leave.
            auto* a_stPlaces =
                static_cast<tdstObject3D*>(fn_p_vAlloc(uint32_t(sizeof(tdstObject3D) * k_lSpareCollidables)));
            if (!a_stPlaces) fn_vLocalizedFatalError("MEMORY", "ALLOC", "Objets_Collisionnables");
            fn_vSetCollidables(a_stPlaces, nullptr, 0);
        }
    }
    fn_vReadAnim3D(bReverse);
    fn_vReadAnimPositions(bReverse);
    fn_vResetTVCameraSets();
    fn_bReadCamBin(bReverse);
    fn_bReadTrackSoundPoints();
    fn_bReadBalBin(bReverse);
    fn_bReadHalos();
    fn_bReadParticleEmitters();
    fn_vReadGridBin(bReverse);
    return fn_bReadVertexLighting() ? 1 : 0;
}
