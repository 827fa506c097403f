// bench/particles_bench.cpp — how long one race frame spends on the four
// particle systems full (1024 particles each): update and draw, first with
// no renderer bound (the game's own work: motion, retiring, sprite lists,
// projections handed on), then through TesselFalcon loaded from the install
// tree inside a 640x480 frame, each particle a textured smoke sprite. Prints
// figures; asserts nothing.
#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cmath>
#include <cstring>
#include <string>
#include <vector>

#include "enginedll.h"
#include "particles.h"
#include "texset.h"
#include "world.h"

namespace {

// One sixtieth of 1.0 in 16.16, truncated to 1092, handed as the time step to each update.
constexpr int32_t k_lFrameDelta = 65536 / 60;

tdstCameraFrame g_stEye{};
// Stays -1 through the first measurement. main fills it in once the engine has the texture, and
// fn_vRefill copies it into each particle it adds.
int32_t g_lSmokeSlot = -1;

// One 256x256 page holding a soft round "smoke" puff of 64x64 texels.
std::vector<uint32_t> g_a_ulPage(256 * 256, 0);
std::vector<uint8_t> g_a_ucScratch(256 * 256 * 4);

void fn_vLoadSmokeTexture()
{
    for (int32_t y = 0; y < 64; ++y)
        for (int32_t x = 0; x < 64; ++x) {
            // The centre lies between texels 31 and 32, so d is the distance in radii of 32. Texel
            // (31, 31) has d = 0.022 and alpha 249; the corner (0, 0) has d = 1.39, which the test
            // turns into 0 before a negative value could be cast to unsigned.
            const double d = std::hypot(x - 31.5, y - 31.5) / 32.0;
            const uint32_t ulAlpha = d >= 1.0 ? 0 : uint32_t(255.0 * (1.0 - d));
            g_a_ulPage[size_t(y * 256 + x)] = (ulAlpha << 24) | 0xC0C0C0;
        }
    // The world's own descriptor array: its clear frees it.
    tdstTextureDescriptor* p_stSmoke = fn_p_stAllocTextureDescriptors(1);
    std::strcpy(p_stSmoke->szName, "smoke");
    p_stSmoke->lRight = p_stSmoke->lBottom = 63;
    p_stSmoke->ulFlags = 1;
    p_stSmoke->wSwapGroup = -1;
    tdstTextureProjectDirectory& D = g_stTextureProjectDirectory;
    D.lPageCount = 1;
    // The directory keeps a plain pointer into the vector, so g_a_ulPage must not be resized while
    // the engine runs.
    D.a_p_ulPageImage[0] = g_a_ulPage.data();
    D.a_stPage[0].lTextureCount = 1;
    D.a_stPage[0].p_stDescriptors = p_stSmoke;
    // main passes a_stSet[0] to InitTxtPrjctDll, so this set has to be the first in the list.
    tdstTextureSet& stSet = g_stTextureSetList.a_stSet[g_stTextureSetList.lCount++];
    std::strcpy(stSet.szName, "fx");
    stSet.lFirstPage = 0, stSet.lPageCount = 1, stSet.lQuality = 1, stSet.lPaletteCount = 1;
}

// Every system full again, particles scattered 5 to 45 ahead of the eye.
void fn_vRefill()
{
    for (tdstParticleSystem* p_stSystem : g_a_p_stParticleSystems) {
        // The seed restarts for each system and each refill, so the sequence of values repeats
        // from run to run and figures can be compared.
        uint32_t ulSeed = 1;
        // Ends only because fn_vAddParticle raises lCount; a particle refused there would keep the
        // loop going.
        while (p_stSystem->lCount < k_lMaxParticles) {
            tdstParticle st{};
            auto fn_lNext = [&] {
                // Unsigned arithmetic wraps modulo 2^32, and the top 16 bits are taken. From seed
                // 1 the first value is 15496, about 0.236.
                ulSeed = ulSeed * 1664525u + 1013904223u;
                return int32_t(ulSeed >> 16);   // 0 to 1.0
            };
            // A braced list is evaluated left to right, so x, y and z take their values in a fixed
            // order. x spans -8.0 to 8.0 and z -4.0 to 4.0; a first value of 15496 gives x =
            // -276352, about -4.2.
            st.stPosition = {(fn_lNext() - 32768) * 16, fn_lNext() * 40 + 5 * 65536, (fn_lNext() - 32768) * 8};
            st.stSpeed = {0, 0, -fn_lNext()};
            st.lGroundHeight = -100 * 65536;
            st.fGravity = 1.0f;
            st.ulFlags = 0x101;
            st.lLife = 1000 * 65536;
            st.fSizeX = st.fSizeY = 0.1f;
            st.fMaxSizeX = st.fMaxSizeY = 0.5f;
            st.fGrowth = 0.2f;
            st.fRed = st.fGreen = st.fBlue = 200.0f;
            st.fAlpha = 160.0f;
            st.lTextureSlot = g_lSmokeSlot;
            st.ulSpriteFlags = 0x800A6;
            fn_vAddParticle(p_stSystem, st);
        }
    }
}

// The unused pointer gives this the shape of a scene callback, so Affichage3D can call it directly
// in the last measurement.
void fn_vOneFrame(void*)
{
    for (tdstParticleSystem* p_stSystem : g_a_p_stParticleSystems) fn_vUpdateParticleSystem(p_stSystem, k_lFrameDelta);
    for (tdstParticleSystem* p_stSystem : g_a_p_stParticleSystems) fn_vDisplayParticleSystem(p_stSystem, &g_stEye);
}

// Averages lFrames frames in each of three runs and keeps the lowest average, since other work on
// the machine can only add time: 1.2, 1.0 and 1.1 ms give 1.0.
template <typename tdFn>
double fn_dSecondsPerFrame(tdFn fn, int32_t lFrames)
{
    double dBest = 1e30;
    for (int lRun = 0; lRun < 3; ++lRun) {
        double dTotal = 0.0;
        for (int32_t f = 0; f < lFrames; ++f) {
            // Done before the clock is read, so topping up is not counted and each timed frame
            // starts with full systems.
            fn_vRefill();
            const auto t0 = std::chrono::steady_clock::now();
            fn();
            dTotal += std::chrono::duration<double>(std::chrono::steady_clock::now() - t0).count();
        }
        dBest = std::min(dBest, dTotal / lFrames);
    }
    return dBest;
}

} // namespace

int main(int argc, char** argv)
{
    // atoi gives 0 for text that is no number; the lower bound of 1 keeps the later division by
    // lFrames valid.
    const int32_t lFrames = argc > 1 ? std::max(1, std::atoi(argv[1])) : 200;
    fn_vInitWorld();
    fn_vBuildFixedTables();
    for (tdstParticleSystem*& p_stSystem : g_a_p_stParticleSystems) p_stSystem = fn_p_stCreateParticleSystem(0);
    g_stEye.stOrientation = {{{65536, 0, 0}, {0, 0, 65536}, {0, 65536, 0}}};   // looking along +y
    std::printf("Four particle systems of %d particles, update and draw in one frame; %d frames a run\n",
                k_lMaxParticles, lFrames);

    const double dGame = fn_dSecondsPerFrame([] { fn_vOneFrame(nullptr); }, lFrames);
    std::printf("game work, no renderer bound: %.3f ms a frame\n", dGame * 1e3);

    const std::string szLibrary = std::string(DM_GAME_DIR) + "/TesselFalcon.dll";
    fn_vLoad3DEngineDll(szLibrary.c_str());
    // The page, descriptor and set are in place before Init3DEngine receives the directory and the
    // set list.
    fn_vLoadSmokeTexture();
    if (!g_st3DEngineDll.Init3DEngine ||
        !g_st3DEngineDll.Init3DEngine(nullptr, &g_stTextureProjectDirectory, &g_stTextureSetList, nullptr, nullptr, 0)) {
        std::fprintf(stderr, "particles_bench: TesselFalcon did not start (build the game first)\n");
        return 1;
    }
    tdstViewport stView{};
    stView.ulFlags = k_ulViewLast | k_ulViewClearColour | k_ulViewClearDepth;
    stView.lFieldOfView = 110000;
    stView.lWidth = 640, stView.lHeight = 480;
    stView.lRight = 639, stView.lBottom = 479;
    // Depth from 1.0 to 100.0 takes in the particles, which are added 5 to 45 ahead.
    stView.lNear = 65536, stView.lFar = 100 * 65536;
    g_st3DEngineDll.InitTxtPrjctDll(&g_stTextureSetList.a_stSet[0], g_a_ucScratch.data());
    // Looks the texture up by the set and descriptor names that fn_vLoadSmokeTexture wrote; all
    // three places must agree.
    g_lSmokeSlot = g_st3DEngineDll.Material2IdTextureDll("fx", "smoke");
    // Particles left from the first measurement carry slot -1. Emptying the systems makes the next
    // refill build them all with the real slot.
    for (tdstParticleSystem* p_stSystem : g_a_p_stParticleSystems) fn_vClearParticleSystem(p_stSystem);
    g_st3DEngineDll.Start3DEngine(&stView);
    // Same frame without a callback: its time is the fixed cost of a frame, printed beside the
    // full figure so the particles' share can be told apart.
    const double dEmpty = fn_dSecondsPerFrame(
        [&] { g_st3DEngineDll.Affichage3D(&stView, nullptr, nullptr, nullptr, nullptr, nullptr, nullptr); }, lFrames);
    const double dFalcon = fn_dSecondsPerFrame(
        [&] { g_st3DEngineDll.Affichage3D(&stView, nullptr, fn_vOneFrame, nullptr, nullptr, nullptr, nullptr); },
        lFrames);
    std::printf("through TesselFalcon at 640x480, textured sprites (slot %d): %.3f ms a frame (%.3f ms of it the"
                " empty frame)\n",
                g_lSmokeSlot, dFalcon * 1e3, dEmpty * 1e3);
    g_st3DEngineDll.Close3DEngine();
    g_st3DEngineDll.ShutDown3DEngine();
    fn_vCloseWorld();
    return 0;
}
