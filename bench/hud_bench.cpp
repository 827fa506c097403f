// bench/hud_bench.cpp — what one race frame of the HUD costs: the default
// data set's layout (its text script) with glyphs in memory, a single race
// with the gauges, lap times, mini-map and nitro bar on, drawn into a
// renderer table that only counts its calls. Prints the calls a frame by
// entry and the time a frame takes; asserts nothing.
#include <chrono>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <vector>

#include "enginedll.h"
#include "hudelements.h"
#include "hudfonts.h"
#include "hudlayout_writer.h"
#include "hudscript.h"
#include "minimap.h"
#include "pause.h"
#include "racehud.h"
#include "hudrace.h"
#include "frameclock.h"
#include "framestate.h"
#include "ui.h"

namespace {

// Running totals over the whole timed loop; main divides them by the frame count before printing.
int64_t g_llTexts = 0, g_llTurned = 0, g_llQuads = 0;

// Counts the call and hands back the x it was given, since no glyph is drawn that could move it.
int32_t fn_lText(tdstPolice*, int32_t lX, int32_t, int32_t, const char*, float, int32_t)
{
    ++g_llTexts;
    return lX;
}
void fn_vTurned(tdstPolice*, int32_t, int32_t, int32_t, int32_t, const char*, int32_t, int32_t, uint32_t) { ++g_llTurned; }
void fn_vQuad(tdstPoliceQuad*) { ++g_llQuads; }
// Answers every name with the same id, so no texture file has to exist.
int32_t fn_lTexture(const char*, const char*) { return 3; }

// The font records keep raw pointers into these vectors, so they live at file scope and must not
// grow once main has filled them.
std::vector<tdstDesSprite> g_a_stGlyphs[3];
std::vector<tdstDesSprite*> g_a_p_stGlyphs[3];

} // namespace

int main()
{
    const std::filesystem::path dir = std::filesystem::temp_directory_path() / "dm_hud_bench";
    std::filesystem::create_directories(dir / "Data" / "Scripts");
    std::filesystem::current_path(dir);
    // The temporary stream closes at the end of this statement, so the script is complete on disk
    // before fn_lReadHudScript runs.
    std::ofstream(dir / "Data" / "Scripts" / "habille.rst") << fn_szRaceHudScript();

    fn_vInitUi();
    const char* const a_szFonts[3] = {"Typo010", "Typo014", "Typo018"};
    for (int32_t f = 0; f < 3; ++f) {
        // One glyph for each code from 32 to 126, both included: 126 - 32 + 1 = 95.
        g_a_stGlyphs[f].assign(95, tdstDesSprite{0, 0, 8, 10, 8, 10, 1});
        for (tdstDesSprite& st : g_a_stGlyphs[f]) g_a_p_stGlyphs[f].push_back(&st);
        g_a_stHudFonts[f] = {32, 126, g_a_p_stGlyphs[f].data()};
        std::snprintf(g_a_szHudFontNames[f], k_lHudFontNameSize, "%s", a_szFonts[f]);
    }
    g_lNbHudFonts = 3;
    if (fn_lReadHudScript("habille", 0, 0) != 0) {
        std::printf("the layout script did not read\n");
        return 1;
    }
    fn_vLayoutHudViews();
    g_st3DEngineDll.fn_vDisplayForGrndPolice = fn_lText;
    g_st3DEngineDll.fn_vDisplayForGrndPoliceRot = fn_vTurned;
    g_st3DEngineDll.fn_vDisplayPoliceQuadrilatere = fn_vQuad;
    g_st3DEngineDll.Material2IdTextureDll = fn_lTexture;

    // Four points as pairs of 16.16 coordinates, the corners of a square 100 units a side;
    // lRoutePointCount counts pairs, not values.
    static const int32_t a_lRoute[] = {0, 0, 100 << 16, 0, 100 << 16, 100 << 16, 0, 100 << 16};
    g_stHudRace.ulDisplayOptions = 1u << 4 | 1u << 2;
    std::snprintf(g_stHudRace.szTrackFile, sizeof g_stHudRace.szTrackFile, "oval.trk");
    g_stHudRace.p_lRoutePoints = a_lRoute;
    g_stHudRace.lRoutePointCount = 4;
    g_stHudRace.lRacerCount = g_stHudRace.lDotCount = 6;
    // Dots 15 units apart, from 10 for the first to 85 for the sixth; only the first has its flag
    // set.
    for (int32_t i = 0; i < 6; ++i) g_stHudRace.a_stDots[i] = {(10 + 15 * i) << 16, 50 << 16, i == 0, false};
    g_stHudRace.lForwardY = -65536;
    g_stHudRace.lTrackLaps = 3;
    g_stHudRace.lLap = 1;
    g_stHudRace.a_lLapTimes[0] = 61 << 16;
    g_stHudRace.lEngineMax = 600 << 16;
    g_stHudRace.lEngineSpeed = 300 << 16;
    g_stHudRace.lSpeed = 30 << 16;
    g_stHudRace.lNitroAmount = 40 << 16;
    g_stHudRace.lNitroCapacity = 100 << 16;
    // The race record above is filled before these set-up calls, so that they find this race in
    // it.
    fn_vBuildMiniMap(nullptr);
    fn_vInitHudForRace();
    fn_vInitRaceHud();
    // A sixtieth of a second in 16.16, cut to 1092 by the integer division; 20000 frames add about
    // 333 seconds to the race time, well within 32 bits.
    g_lFrameDelta = 65536 / 60;

    constexpr int32_t k_lFrames = 20000;
    const auto tStart = std::chrono::steady_clock::now();
    for (int32_t i = 0; i < k_lFrames; ++i) {
        g_stHudRace.lRaceTime += g_lFrameDelta;
        fn_vDisplayHud(0, 0);
    }
    const double dSeconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - tStart).count();
    std::printf("HUD, single race, one view: %.1f texts, %.1f turned texts, %.1f quadrilaterals a frame; %.2f us a frame\n",
                double(g_llTexts) / k_lFrames, double(g_llTurned) / k_lFrames, double(g_llQuads) / k_lFrames,
                dSeconds * 1e6 / k_lFrames);
    fn_vCloseUi();
    // Step out of the scratch folder before deleting it, as it is still the working directory.
    std::filesystem::current_path(std::filesystem::temp_directory_path());
    std::filesystem::remove_all(dir);
    return 0;
}
