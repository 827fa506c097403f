// car/damage/careffects.cpp — the nitro exhaust: counters, sound and flame
// particles.
#include "careffects.h"

#include "car.h"
#include "car3d.h"
#include "carbhv.h"
#include "drivers.h"
#include "fixmath.h"
#include "halo.h"
#include "particles.h"
#include "stub_collision.h"
#include "stub_damage.h"

#include <algorithm>

// Advances each car's nitro counters and turns them into sound and flame particles. A display call
// finds the car's slot in this shared table from the player's address, steps the counters, starts
// the sounds, and only then decides whether the car is drawn. For a drawn car the exhaust markers
// are taken to world coordinates and flames are strung from the points stored at the last drawn
// frame. Those stored points make the calls depend on each other, so the table is cleared before a
// new run.
tdstCarNitroEffect g_a_stNitroEffects[22];

namespace {

constexpr int32_t k_lNitroSoundObject = 0x10000000;
constexpr int32_t k_lMaxFlamesPerPoint = 10;

int32_t fn_lPlayerIndex(const tdstJoueur* p_stPlayer)
{
    // The index comes from pointer arithmetic, so a pointer outside the player table must be
    // refused before the subtraction; -1 means no slot.
    if (!p_stPlayer || p_stPlayer < g_a_stJoueurs || p_stPlayer >= g_a_stJoueurs + k_lMaxCars) return -1;
    return int32_t(p_stPlayer - g_a_stJoueurs);
}

int32_t fn_lCarSoundEvent(const tdstJoueur& stPlayer, int32_t lEntry)
{
    const tdstCarBehaviour* p_stB = stPlayer.p_stCarBehaviour;
    // Event 0 stands for a car without a sound table; lEntry is not range-checked here.
    return p_stB && p_stB->p_stCarSounds ? p_stB->p_stCarSounds[lEntry] : 0;
}

// The car's exhaust markers in world coordinates; the count.
int32_t fn_lExhaustPoints(int32_t lCar, const tdstCar& stCar, tdstVector3D a_stOut[k_lMaxExhaustPoints])
{
    const tdst3DCar* p_st3D = stCar.p_st3DCar;
    if (!p_st3D || !p_st3D->pp_stStructure) return 0;
    // Entries stay null where a part has no body object or its index lies outside the model.
    const tdstObject3D* a_p_stBody[9] = {};
    for (int32_t k = 0; k < 9; ++k) {
        const int32_t lPart = g_a_stCarDamage[lCar].a_stPart[k].a_wObject[k_iDamageBody];
        if (lPart >= 0 && lPart < p_st3D->lNbParts) a_p_stBody[k] = p_st3D->pp_stStructure[lPart];
    }
    uint8_t a_ucTags[k_lMaxExhaustPoints];
    tdstVector3D a_stLocal[k_lMaxExhaustPoints];
    // The clamp keeps n within both arrays whatever count comes back.
    const int32_t n = std::clamp(fn_lGetCarMarkerPoints(a_p_stBody, a_stLocal, a_ucTags, k_lMaxExhaustPoints), 0,
                                 k_lMaxExhaustPoints);
    for (int32_t i = 0; i < n; ++i)
        for (int a = 0; a < 3; ++a) {
            int64_t x = 0;
            // The three products are summed in 64 bits and shifted once, so the fraction is
            // dropped only at the end.
            for (int b = 0; b < 3; ++b) x += int64_t(stCar.a_lWorldMatrix.at(a, b)) * a_stLocal[i][b];
            a_stOut[i][a] = int32_t(x >> 16) + stCar.stWorldPosition[a];
        }
    return n;
}

void fn_vEmitFlame(const tdstVector3D& stAt, int32_t lSize)
{
    tdstParticleSystem* p_stSystem = g_a_p_stParticleSystems[E_PARTICLES_SPARKS];
    if (!p_stSystem) return;
    tdstParticle stFlame = g_a_stParticleTemplates[E_TEMPLATE_SPARK];
    stFlame.stPosition = stAt;
    stFlame.stPosition.x += fn_lNextRandomTableValue() >> 4;
    stFlame.stPosition.y += fn_lNextRandomTableValue() >> 4;
    // Copied after the random offset, so both positions agree and the flame starts at rest.
    stFlame.stPreviousPosition = stFlame.stPosition;
    stFlame.stSpeed = {0, 0, 0};
    // The size value in 1/64 units: a full flame is about one unit across.
    stFlame.fSizeX = stFlame.fSizeY = float(lSize) / 64.0f;
    fn_vAddParticle(p_stSystem, stFlame);
}

} // namespace

void fn_vClearNitroEffects()
{
    for (tdstCarNitroEffect& st : g_a_stNitroEffects) st = {};
}

void fn_vDisplayNitroEffect(tdstJoueur* p_stPlayer)
{
    const int32_t lCar = fn_lPlayerIndex(p_stPlayer);
    if (lCar < 0 || !p_stPlayer->p_stCar) return;
    tdstCarNitroEffect& E = g_a_stNitroEffects[lCar];
    tdstCar& stCar = *p_stPlayer->p_stCar;
    const bool bNitro = p_stPlayer->p_stCarBehaviour && (p_stPlayer->p_stCarBehaviour->ucDisplayFlags & k_ucDisplayNitro);

    // 1-3: the counters, the sound on the first step each way, the display byte.
    E.lFlame = bNitro ? std::min(E.lFlame + 1, k_lFlameMax) : std::max(E.lFlame - 1, 0);
    // Rising, 1 is the first nitro frame; falling, it is the last step before 0. A full flame of
    // 63 therefore reaches the off event 62 calls after nitro stops.
    if (E.lFlame == 1) {
        if (bNitro) {
            E.ucFlameDisplay = 0;
            // On and off use the same object number, the car index joined to the nitro bit.
            fn_lPlayCarSoundIfAudible(lCar, lCar | k_lNitroSoundObject, SNDOBJ_CAR,
                                      fn_lCarSoundEvent(*p_stPlayer, k_lNitroOnSoundEvent));
        } else {
            fn_vRequestCarSoundEvent(lCar | k_lNitroSoundObject, SNDOBJ_CAR,
                                     fn_lCarSoundEvent(*p_stPlayer, k_lNitroOffSoundEvent));
        }
    }
    // The first nitro frame shows the full 63 as a flash; the next call finds the byte non-zero
    // and shows the counter, 2.
    if (bNitro && E.ucFlameDisplay == 0) E.ucFlameDisplay = uint8_t(k_lFlameMax);
    else E.ucFlameDisplay = uint8_t(E.lFlame);
    // Rises in 16 calls and falls in 64, so a full glow outlasts a full flame by one call.
    E.lGlow = bNitro ? std::min(E.lGlow + 8, k_lGlowMax) : std::max(E.lGlow - 2, 0);

    // 4: who is drawn.
    if (E.lFlame == 0 && E.lGlow == 0) return;
    // The counters and sounds have already run, so a car hidden by these tests still fades.
    const bool bLocalHuman = Table_Joueurs.p_stCurrentRacer == &Table_Joueurs.a_stRacer[lCar];
    if (!bLocalHuman && !fn_bOtherCarsTurboEffect()) return;
    if (!stCar.ucDrawn) return;
    if (lCar == fn_lCameraFollowedCar() && fn_bViewportCameraInMode3(0)) return;

    // 5-6: flames strung from each point's last place to its new one.
    tdstVector3D a_stPoints[k_lMaxExhaustPoints];
    const int32_t n = fn_lExhaustPoints(lCar, stCar, a_stPoints);
    if (E.lFlame <= 0) {
        // Only glow is left: no flames, and the stored points are parked at the car's position.
        for (tdstVector3D& p : E.a_stExhaust) p = stCar.stWorldPosition;
        return;
    }
    const int32_t lSize = 2 * E.lFlame;
    for (int32_t i = 0; i < n; ++i) {
        const tdstVector3D& a = E.a_stExhaust[i];
        const tdstVector3D& b = a_stPoints[i];
        const int32_t lDistance = fn_lPointDistance(a.x, a.y, a.z, b.x, b.y, b.z);
        // Four flames per unit moved, at most ten: 1.5 units gives 6, less than a quarter unit
        // gives none.
        const int32_t lCount = std::min<int64_t>((int64_t(lDistance) * 4) >> 16, k_lMaxFlamesPerPoint);
        for (int32_t k = 0; k < lCount; ++k) {
            tdstVector3D stAt;
            // k starts at 0 and stops short of b, which begins the next frame's string; with 4
            // flames they sit at 0, 1/4, 1/2 and 3/4 of the way.
            for (int c = 0; c < 3; ++c) stAt[c] = a[c] + int32_t(int64_t(b[c] - a[c]) * k / lCount);
            fn_vEmitFlame(stAt, lSize);
        }
        E.a_stExhaust[i] = b;
    }
}
