// bench/scene_bench.cpp — how long one race view of each default track takes
// on the software devices: the staged track loaded as a level load reads it,
// the camera on the first grid place, the three scene callbacks through
// TesselFalcon on the software board, then through TesselPrism on the
// software DirectDraw device, at 640x480, as many frames as asked. Prints
// figures (and, on request, each last picture); asserts nothing.
#include "ambience.h"
#include "beacons.h"
#include "camera.h"
#include "camfiles.h"
#include "datafile.h"
#include "datafile_writer.h"
#include "datapath.h"
#include "enginedll.h"
#include "envfile.h"
#include "folders.h"
#include "gamememory.h"
#include "grid.h"
#include "lighting.h"
#include "menudll.h"
#include "ppm.h"
#include "racedata.h"
#include "racescene.h"
#include "sector.h"
#include "startup.h"
#include "car.h"
#include "eventactions.h"
#include "records.h"
#include "raceinit.h"
#include "racecore.h"
#include "options.h"
#include "cheats.h"
#include "drivers.h"
#include "swddraw.h"
#include "swglide.h"
#include "texset.h"
#include "track_generator.h"
#include "trackfx.h"
#include "trackgeom.h"
#include "viewport.h"
#include "win32.h"

#include <chrono>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

namespace {

constexpr int32_t k_lWidth = 640, k_lHeight = 480;
constexpr int32_t k_lFar = 4000 * FIX_ONE;

// Loads one track in place of the last. Only the event file, the geometry, the vertex lighting and
// the presence of a start position decide the result; what the other readers return is ignored, so
// a track lacking those files can still be measured.
bool fn_bLoadTrack(const std::string& szTrack)
{
    // Gives back the previous track's race memory first; main calls this once per track and
    // renderer.
    fn_vFreeGameMemoryBlock(k_ucGameMemoryRace);
    // Night switch and light set at 0, with ambience 0 selected below, give the day view that main
    // announces.
    g_lNightSwitch = g_lVertexLightSet = 0;
    fn_vRegisterEventActions();
    fn_vResetBeacons();
    const std::string szFolder = std::string(DM_GAME_DIR) + "/Databin/Tracks/" + szTrack;
    std::snprintf(g_szTrackDataDir, sizeof g_szTrackDataDir, "%s", fn_szDataDirectoryOf(szFolder).c_str());
    // The readers below take no path, so the data directory has to be set before the first of
    // them.
    fn_vSetDataDirectory(g_szTrackDataDir);
    fn_vReadAmbiences();
    fn_vSelectAmbience(0);
    if (!fn_bReadEvBin(false) || !fn_vReadTrackGeometry()) return false;
    fn_vResolvePrecipitationTexture();
    fn_bReadBezBin();
    fn_bReadEnvBin(false);
    fn_bReadCamBin(false);
    fn_bReadTrackSoundPoints();
    fn_bReadBalBin(false);
    fn_bReadHalos();
    fn_bReadParticleEmitters();
    fn_vReadGridBin(false);
    // fn_vPlaceCamera reads start position 0 without a test, hence the demand for at least one.
    return fn_bReadVertexLighting() && g_lNbStartPositions > 0;
}

// Sets the camera 4.0 behind the first grid place and 1.5 above it, looking level along the grid
// direction. Needs a loaded track.
void fn_vPlaceCamera()
{
    const tdstStartPosition& stPlace = g_a_stStartPositions[0];
    // The height part is dropped and the rest scaled to length 1.0: (3, 4) becomes (0.6, 0.8). The
    // direction must not be vertical, as its horizontal length is the divisor.
    const double dx = stPlace.stDirection.x, dy = stPlace.stDirection.y, dLength = std::hypot(dx, dy);
    const tdstVector3D stAhead = {int32_t(std::lround(dx / dLength * FIX_ONE)),
                                  int32_t(std::lround(dy / dLength * FIX_ONE)), 0};
    tdstCameraFrame& stFrame = g_stCurrentCamera.stFrame;
    stFrame.stPosition = {stPlace.stPosition.x - 4 * stAhead.x, stPlace.stPosition.y - 4 * stAhead.y,
                          stPlace.stPosition.z + FIX_ONE * 3 / 2};
    // The rows are sideways, up and ahead, each of length 1.0 and at right angles. Looking along
    // (1, 0, 0), the sideways row is (0, 1, 0).
    stFrame.stOrientation.a_stRow[0] = {-stAhead.y, stAhead.x, 0};
    stFrame.stOrientation.a_stRow[1] = {0, 0, FIX_ONE};
    stFrame.stOrientation.a_stRow[2] = stAhead;
    // The search uses the grid place itself, not the camera's point behind it. No race step runs
    // here to keep car 0's sector up to date, so it is set by hand: an index into g_a_stSectors,
    // or -1 if none is found.
    const tdstSector* p_stSector = fn_p_stFindSectorAtPoint(stPlace.stPosition);
    g_ucCurrentCameraCar = 0;
    g_a_stCars.a_stCar[0].lSector = p_stSector ? int32_t(p_stSector - g_a_stSectors) : -1;
}

// The picture the device showed last, as a binary PPM.
void fn_vWritePicture(const std::string& szPath, bool bDirectDraw)
{
    // Each renderer draws on its own software device, so the front picture must be fetched from
    // the matching one.
    if (bDirectDraw) {
        const tdstSwDDrawPicture st = fn_stSwDDrawFront();
        fn_vWritePpm(szPath.c_str(), st.lWidth, st.lHeight, st.a_uwPixels);
    } else {
        const tdstSwGlideFrame st = fn_stSwGlideReadBuffer(GR_BUFFER_FRONTBUFFER);
        fn_vWritePpm(szPath.c_str(), st.lWidth, st.lHeight, st.a_uwPixels);
    }
}

} // namespace

int main(int argc, char** argv)
{
    const int32_t lFrames = argc > 1 ? std::max(1, std::atoi(argv[1])) : 50;
    HMODULE hMenu = LoadLibraryA((std::string(DM_GAME_DIR) + "/kvx/dll/menu.dll").c_str());
    auto pfnMenuInit = hMenu ? reinterpret_cast<void (*)()>(GetProcAddress(hMenu, "MenuDll_Init")) : nullptr;
    auto pfnMenuShutdown = hMenu ? reinterpret_cast<void (*)()>(GetProcAddress(hMenu, "MenuDll_Shutdown")) : nullptr;
    // Tested before anything is initialised, so this exit has nothing to undo.
    if (!pfnMenuInit || !pfnMenuShutdown) {
        std::fprintf(stderr, "scene_bench: cannot load the staged menu engine (build the game first)\n");
        return 1;
    }
    fn_vInitGameCore();
    fn_vBuildFixedTables();
    pfnMenuInit();
    fn_vInitMenuDll();
    fn_vBindMenuEngine(hMenu);
    fn_vInitMemoryManager(nullptr);
    // The race block must exist and be selected before fn_bLoadTrack, which starts by freeing it.
    fn_vInitGameMemoryBlock(k_ucGameMemoryRace, 0);
    fn_vSelectGameMemoryMode(k_ucGameMemoryRace);
    fn_vInitDataLayer();
    std::snprintf(g_szInstallDir, sizeof g_szInstallDir, "%s", fn_szDataDirectoryOf(DM_GAME_DIR).c_str());
    // A path prefix, not a folder: "out" yields names such as "out-TesselPrism-" plus the track
    // name and ".ppm". Null writes no pictures.
    const char* szPictures = argc > 2 ? argv[2] : nullptr;
    std::printf("One race view at %dx%d through the scene callbacks, day ambience, camera on the first grid place;"
                " %d frames a track\n", k_lWidth, k_lHeight, lFrames);
    for (const char* szRenderer : {"TesselFalcon", "TesselPrism"}) {
        const bool bDirectDraw = std::string(szRenderer) == "TesselPrism";
        fn_vLoad3DEngineDll((std::string(DM_GAME_DIR) + "/" + szRenderer + ".dll").c_str());
        // The loader returns nothing, so success is read from the module handle.
        if (!g_h3DEngineDll) {
            std::fprintf(stderr, "scene_bench: cannot load %s.dll\n", szRenderer);
            return 1;
        }
        // Only the names of these descriptions are used; the data comes from the staged tree. Two
        // renderers by two tracks give four lines of figures.
        for (const tdstTrackDescription& stTrack : {fn_stOvalTrack(), fn_stHillsTrack()}) {
            // Shuts the engine down ahead of every pass, so that the device below can be replaced
            // and the second track does not inherit the first one's state.
            fn_xCall3DEngine(g_st3DEngineDll.ShutDown3DEngine);
            if (bDirectDraw) fn_vSwDDrawSetMachine(fn_stSwDDrawDefaultMachine());
            else fn_vSwGlideSetBoard(fn_stSwGlideDefaultBoard());
            fn_vClearTextureSets();
            // The engine gets the directory and set list while they are empty; the track load then
            // fills the same objects. Its allocator returns zeroed memory, and calloc pairs with
            // the std::free passed beside it.
            g_st3DEngineDll.Init3DEngine(nullptr, &g_stTextureProjectDirectory, &g_stTextureSetList,
                                         [](uint32_t ul) { return std::calloc(1, ul); }, std::free, 0);
            if (!fn_bLoadTrack(stTrack.szName)) {
                std::fprintf(stderr, "scene_bench: track %s does not load\n", stTrack.szName.c_str());
                return 1;
            }
            tdstViewport stView{};
            fn_vFillRaceViewport(&stView, k_lWidth, k_lHeight, k_lFar, nullptr);
            g_st3DEngineDll.Start3DEngine(&stView);
            // Added after the start call, so it acts through the view passed with each frame:
            // every picture begins cleared.
            stView.ulFlags |= k_ulViewClearColour;
            fn_vPlaceCamera();
            // One complete view. The pyramid normals are worked out from the camera frame before
            // Affichage3D runs the sector, background and car callbacks.
            const auto fn_vFrame = [&] {
                g_st3DEngineDll.fn_vCalculNormalesPyramideVisionDll(&g_stCurrentCamera.stFrame,
                                                                    &g_stCurrentCamera.stPyramid);
                g_st3DEngineDll.Affichage3D(&stView, &g_stCurrentCamera.stFrame, fn_vDrawSceneSectors,
                                            fn_vDrawSceneBackground, fn_vDrawSceneCars, nullptr, nullptr);
            };
            fn_vFrame(); // warm up: textures placed, pyramid from the first frame's projection
            const auto t0 = std::chrono::steady_clock::now();
            for (int32_t i = 0; i < lFrames; ++i) fn_vFrame();
            // The mean over all timed frames; 0.004 s prints as 4.000 ms and 250.0 fps.
            const double dSeconds =
                std::chrono::duration<double>(std::chrono::steady_clock::now() - t0).count() / lFrames;
            std::printf("%-12s %-8s %7.3f ms a scene (%.1f fps), %d sectors\n", szRenderer, stTrack.szName.c_str(),
                        dSeconds * 1e3, 1.0 / dSeconds, g_lNbSectors);
            // Written after the clock has stopped, so file output is not in the figures.
            if (szPictures)
                fn_vWritePicture(std::string(szPictures) + "-" + szRenderer + "-" + stTrack.szName + ".ppm",
                                 bDirectDraw);
        }
        // The engine must shut down while its library is still loaded, since the code being called
        // lives there.
        fn_xCall3DEngine(g_st3DEngineDll.ShutDown3DEngine);
        fn_vFree3DEngineDll();
    }
    fn_vCloseDataLayer();
    fn_vCloseGameCore();
    // The menu library stays loaded throughout, so this pointer is still valid after the game core
    // has closed.
    pfnMenuShutdown();
    fn_vInitMenuDll();
    return 0;
}
