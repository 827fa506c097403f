// race/car/damage/careffects.cpp — the nitro exhaust: counters, sound and flame
// particles.
#include "careffects.h"

#include "car3d.h"
#include "carbhv.h"
#include "fixmath.h"
#include "halo.h"
#include "particles.h"
#include "camera.h"
#include "carcatalogue.h"
#include "enginedll.h"
#include "sector.h"
#include "texset.h"
#include "viewport.h"
#include "skid.h"
#include "options.h"
#include "cardisplay.h"
#include "championship.h"
#include "dynamics.h"
#include "trackgeom.h"
#include "replay.h"
#include "sndobj.h"
#include "racesound.h"
#include "racepause.h"
#include "frametime.h"

#include <algorithm>
#include <cstring>

// Produces the visible and audible effects of a running car: nitro flames, glow and sound, spark
// bursts, and skid marks, dust, smoke and tyre wear at the wheels. fn_vDisplayNitroEffect advances
// the counters kept here, strings flame particles along the path of the exhaust points and passes
// the same points on to the glow, which is projected and drawn as sprites.
// fn_vUpdateSurfaceEffects works wheel by wheel and remembers the last face and puff in
// g_a_a_stWheelEffects. Both arrays are indexed by the player's place in g_a_stJoueurs and carry
// state from one call to the next.
tdstCarNitroEffect g_a_stNitroEffects[22];

namespace {

// Combined with the car index so that each car's nitro sound has its own id: car 3 uses
// 0x10000003.
constexpr int32_t k_lNitroSoundObject = 0x10000000;
constexpr int32_t k_lMaxFlamesPerPoint = 10;

// Gives -1 for null or a pointer outside the player array; callers test for that before indexing
// the per-car arrays.
int32_t fn_lPlayerIndex(const tdstJoueur* p_stPlayer)
{
    if (!p_stPlayer || p_stPlayer < g_a_stJoueurs || p_stPlayer >= g_a_stJoueurs + k_lMaxCars) return -1;
    return int32_t(p_stPlayer - g_a_stJoueurs);
}

// Gives 0 when the player has no behaviour or no sound table. lEntry is not range-checked here.
int32_t fn_lCarSoundEvent(const tdstJoueur& stPlayer, int32_t lEntry)
{
    const tdstCarBehaviour* p_stB = stPlayer.p_stCarBehaviour;
    return p_stB && p_stB->p_stCarSounds ? p_stB->p_stCarSounds[lEntry] : 0;
}

// The car's exhaust markers in world coordinates; the count.
int32_t fn_lExhaustPoints(int32_t lCar, const tdstCar& stCar, tdstVector3D a_stOut[k_lMaxExhaustPoints])
{
    const tdst3DCar* p_st3D = stCar.p_st3DCar;
    if (!p_st3D || !p_st3D->pp_stStructure) return 0;
    const tdstObject3D* a_p_stBody[9] = {};
    for (int32_t k = 0; k < 9; ++k) {
        // The damage record names the object now shown for each body part; an index outside the
        // model leaves a null in the list.
        const int32_t lPart = g_a_stCarDamage[lCar].a_stPart[k].a_wObject[k_iDamageBody];
        if (lPart >= 0 && lPart < p_st3D->lNbParts) a_p_stBody[k] = p_st3D->pp_stStructure[lPart];
    }
    uint8_t a_ucTags[k_lMaxExhaustPoints];
    tdstVector3D a_stLocal[k_lMaxExhaustPoints];
    const int32_t n = std::clamp(fn_lGetCarMarkerPoints(a_p_stBody, a_stLocal, a_ucTags, k_lMaxExhaustPoints), 0,
                                 k_lMaxExhaustPoints);
    for (int32_t i = 0; i < n; ++i)
        for (int a = 0; a < 3; ++a) {
            // Summed in 64 bits and shifted once at the end: 1.0 times 0.5 is 65536 * 32768 =
            // 2147483648, already too large for int32_t.
            int64_t x = 0;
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
    // Taken after the random shift, so the flame starts with no movement behind it.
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
    // The counter passes 1 both on the way up and on the way down, so each sound is asked for once
    // per passage. A nitro burst of a single step goes 0, 1, 0 and gets the start sound only.
    if (E.lFlame == 1) {
        if (bNitro) {
            E.ucFlameDisplay = 0;
            fn_lPlayCarSoundIdIfAudible(lCar, lCar | k_lNitroSoundObject, g_lSndTypeCar,
                                        fn_lCarSoundEvent(*p_stPlayer, k_lNitroOnSoundEvent));
        } else {
            fn_lRequestSoundId(lCar | k_lNitroSoundObject, g_lSndTypeCar, fn_lCarSoundEvent(*p_stPlayer, k_lNitroOffSoundEvent));
        }
    }
    // On the first nitro step the byte was just set to 0, so it jumps to k_lFlameMax; from the
    // next step on it follows lFlame.
    if (bNitro && E.ucFlameDisplay == 0) E.ucFlameDisplay = uint8_t(k_lFlameMax);
    else E.ucFlameDisplay = uint8_t(E.lFlame);
    // The glow builds four times faster than it fades: three nitro steps from 0 reach 24, cap
    // permitting, and twelve steps without nitro bring it back to 0.
    E.lGlow = bNitro ? std::min(E.lGlow + 8, k_lGlowMax) : std::max(E.lGlow - 2, 0);

    // 4: who is drawn.
    if (E.lFlame == 0 && E.lGlow == 0) return;
    // The tests from here on only decide about drawing. Counters and sound have already been dealt
    // with, so a car that is not drawn keeps its timing.
    const bool bLocalHuman = Table_Joueurs.p_stCurrentRacer == &Table_Joueurs.a_stRacer[lCar];
    if (!bLocalHuman && !(g_ulOtherCarsOptions & k_ulCarShowTurbo)) return;
    if (!stCar.ucDrawn) return;
    if (lCar == fn_lCameraFollowedCar() && fn_bViewportCameraInMode3(0)) return;

    // 5-6: flames strung from each point's last place to its new one.
    tdstVector3D a_stPoints[k_lMaxExhaustPoints];
    const int32_t n = fn_lExhaustPoints(lCar, stCar, a_stPoints);
    if (E.lFlame <= 0) {
        for (tdstVector3D& p : E.a_stExhaust) p = stCar.stWorldPosition;
        if (E.lGlow > 0) fn_vDisplayNitroGlow(lCar, stCar, a_stPoints, n, E.lGlow);
        return;
    }
    // The flame grows with the counter: lFlame 8 gives 16, which fn_vEmitFlame turns into a sprite
    // 0.25 units wide.
    const int32_t lSize = 2 * E.lFlame;
    for (int32_t i = 0; i < n; ++i) {
        const tdstVector3D& a = E.a_stExhaust[i];
        const tdstVector3D& b = a_stPoints[i];
        const int32_t lDistance = fn_lPointDistance(a.x, a.y, a.z, b.x, b.y, b.z);
        // Four flames per unit travelled: 1.5 units is 98304, times 4 and shifted gives 6. From
        // 2.5 units on the cap of 10 holds, and the 64-bit product keeps long distances from
        // overflowing.
        const int32_t lCount = std::min<int64_t>((int64_t(lDistance) * 4) >> 16, k_lMaxFlamesPerPoint);
        for (int32_t k = 0; k < lCount; ++k) {
            tdstVector3D stAt;
            // k stops before lCount, so the string begins at the old point and ends one step short
            // of the new one, where the next call begins. A count of 0 never reaches the division.
            for (int c = 0; c < 3; ++c) stAt[c] = a[c] + int32_t(int64_t(b[c] - a[c]) * k / lCount);
            fn_vEmitFlame(stAt, lSize);
        }
        // Stored even when no flame was emitted, so short moves do not add up: 0.2 units per call
        // gives a count of 0 each time.
        E.a_stExhaust[i] = b;
    }
    if (E.lGlow > 0) fn_vDisplayNitroGlow(lCar, stCar, a_stPoints, n, E.lGlow);
}

// Fills both arrays in parallel and returns the number used, at most k_lMaxGlowSprites, which is
// the room the caller must provide. Returns 0 when the racer has no pilot, car entry, texture name
// or loaded texture.
int32_t fn_lNitroGlowSprites(int32_t lCar, const tdstCar& stCar, const tdstVector3D* a_stPoints, int32_t lNbPoints,
                             int32_t lGlow, tdstSprite3D* a_stSprites, tdstVector3D* a_stAt)
{
    const tdstPilot* p_stPilot = Table_Joueurs.a_stRacer[lCar].p_stPilot;
    const tdstCarCatalogueEntry* p_stEntry = p_stPilot ? p_stPilot->p_stCar : nullptr;
    if (!p_stEntry || !p_stEntry->szFinalText[0]) return 0;
    const int32_t lTexture = fn_lFindTextureSlot(p_stEntry->szFinalText);
    if (lTexture < 0) return 0;
    // The trail's colours: the entry's colour words up to the first empty one.
    uint32_t a_ulColour[k_lGlowColours];
    int32_t lTrail = 0;
    for (; lTrail < k_lGlowColours; ++lTrail) {
        // Copied byte by byte because the block is a byte array with no promise of alignment for a
        // 32-bit read.
        std::memcpy(&a_ulColour[lTrail], p_stEntry->a_ucBlock + 4 * lTrail, 4);
        if (a_ulColour[lTrail] == 0) break;
    }
    const tdstSector* p_stSector = fn_p_stGetSector(stCar.lSector);
    // Bit 0x80 is left out only when the sector exists and has its flag 8; a car without a sector
    // gets the bit.
    const uint32_t ulFlags = 0x90026u | (p_stSector && (p_stSector->ulFlags & 8) ? 0u : 0x80u);
    const float fAlpha = float(2 * lGlow);
    const tdstCarDynamics& D = stCar.stDynamics;
    // The step between trail sprites: a speed part plus a fixed part along the X axis, so the
    // trail keeps some length at standstill. Velocity 1310720 and axis 65536 give 1024 + 4096 =
    // 5120, about 0.08 units.
    const tdstVector3D stBack = {D.stVelocity.x / 1280 + D.stAxisX.x / 16, D.stVelocity.y / 1280 + D.stAxisX.y / 16,
                                 D.stVelocity.z / 1280 + D.stAxisX.z / 16};
    int32_t n = 0;
    // Does not check for room itself; every call must first test n against k_lMaxGlowSprites.
    // Colour words hold red in the low byte, then green, then blue.
    auto fn_vPut = [&](const tdstVector3D& stAt, uint32_t ulColour, float fSize) {
        tdstSprite3D& st = a_stSprites[n];
        st = {};
        st.fSizeX = st.fSizeY = fSize;
        for (int k = 0; k < 5; ++k) {
            st.a_fRed[k] = float(ulColour & 0xFF);
            st.a_fGreen[k] = float((ulColour >> 8) & 0xFF);
            st.a_fBlue[k] = float((ulColour >> 16) & 0xFF);
            st.a_fAlpha[k] = fAlpha;
        }
        st.lTextureSlot = lTexture;
        st.ulFlags = ulFlags;
        a_stAt[n++] = stAt;
    };
    for (int32_t i = 0; i < lNbPoints && n < k_lMaxGlowSprites; ++i) {
        tdstVector3D p = a_stPoints[i];
        // One random shift per exhaust point, made before the trail is laid, so the whole trail
        // jitters as one piece.
        for (int c = 0; c < 3; ++c) p[c] += fn_lNextRandomTableValue() >> 6;
        for (int32_t t = 0; t < lTrail && n < k_lMaxGlowSprites; ++t) {
            fn_vPut(p, a_ulColour[t], 0.25f);
            p = {p.x - stBack.x, p.y - stBack.y, p.z - stBack.z};
        }
        // A grey sprite of twice the size closes the trail. Three trail colours thus make four
        // sprites per point, and with none this one sits at the exhaust itself.
        if (n < k_lMaxGlowSprites) fn_vPut(p, 0x808080u, 0.5f);
    }
    return n;
}

void fn_vDisplayNitroGlow(int32_t lCar, const tdstCar& stCar, const tdstVector3D* a_stPoints, int32_t lNbPoints,
                          int32_t lGlow)
{
    // Shared static buffers, refilled by each call, so two calls must not overlap.
    static tdstSprite3D s_a_stSprites[k_lMaxGlowSprites];
    static tdstVector3D s_a_stAt[k_lMaxGlowSprites];
    const int32_t n = fn_lNitroGlowSprites(lCar, stCar, a_stPoints, lNbPoints, lGlow, s_a_stSprites, s_a_stAt);
    if (n <= 0) return;
    tdstProjectionParams stParams{};
    stParams.lCount = n;
    stParams.p_stVertices = s_a_stAt;
    // The points are already in world coordinates, hence the identity matrix and zero offset. The
    // camera transform must come before the projection, and both before the sprites are displayed,
    // since they work on the same vertices.
    fn_vObjectToCameraSpace(k_stIdentityMatrix, {0, 0, 0}, g_stCurrentCamera.stFrame, stParams);
    stParams.lFlags = 7;
    fn_xCall3DEngine(g_st3DEngineDll.ComputeProjections, stParams);
    fn_xCall3DEngine(g_st3DEngineDll.fn_vDisplaySprites3D, s_a_stSprites, n, 0);
}

int32_t g_lNbSparkBursts = 0;

void fn_vEmitSparks(const tdstVector3D& stPoint, int32_t lSize, const tdstVector3D& stVelocity, int32_t lStep)
{
    // Counts requests, including those that emit nothing because the texture or particle system is
    // absent.
    ++g_lNbSparkBursts;
    const tdstParticle& T = g_a_stParticleTemplates[E_TEMPLATE_SPARK];
    tdstParticleSystem* p_stSystem = g_a_p_stParticleSystems[E_PARTICLES_SPARKS];
    if (T.lTextureSlot < 0 || !p_stSystem) return;
    static constexpr uint8_t a_a_ucColour[4][3] = {{246, 117, 0}, {201, 135, 0}, {248, 184, 25}, {248, 184, 25}};
    // The number of sparks follows the time step: 1310 gives 5, and a step under 256 gives none.
    const int32_t n = lStep >> 8;
    const float fSize = float(lSize) / 65536.0f;
    tdstVector3D stLast = stPoint;
    for (int32_t i = 0; i < n; ++i) {
        tdstParticle st = T;
        for (int c = 0; c < 3; ++c) st.stPosition[c] = stPoint[c] + (fn_lNextRandomTableValue() >> 2);
        for (int c = 0; c < 3; ++c) st.stSpeed[c] = fn_lNextRandomTableValue() >> 1;
        // The random part scatters in all directions; the added 1.0 on z throws the burst upwards.
        st.stSpeed.z += FIX_ONE;
        st.fRed = a_a_ucColour[i % 4][0];
        st.fGreen = a_a_ucColour[i % 4][1];
        st.fBlue = a_a_ucColour[i % 4][2];
        st.fAlpha = 255.0f;
        st.fSizeX = st.fSizeY = fSize;
        fn_vAddParticle(p_stSystem, st);
        stLast = st.stPosition;
    }
    // An odd random value ends the burst without a flare. Otherwise one flare appears at the last
    // spark, or at stPoint when no spark was made.
    if (fn_lNextRandomTableValue() & 1) return;
    fn_p_stEmitParticle(p_stSystem, stLast, stVelocity, 0x9002E, g_lFlareTextureSlot, 0x50FFFFFFu, 0.0f, 0.75f, 0.75f,
                        1.0f, 1.0f, 0.0f, 0.1f, 2560 * FIX_ONE, 0, 0);
}

tdstWheelEffects g_a_a_stWheelEffects[22][4];

namespace {

constexpr int32_t k_lDustBit = 1, k_lSkidBit = 4, k_lSmokeBit = 8;
constexpr uint32_t k_ulParticleOption = 1u << 0;   // of the track options
// Distances from a wheel's last puff: up to 0.25 units gives no new puff, and beyond 0.75 an extra
// one is placed halfway.
constexpr int32_t k_lPuffStep = FIX_ONE / 4;
constexpr int32_t k_lPuffGap = 3 * FIX_ONE / 4;

// Moves P against the normal N: with N pointing straight up and lBy 0.5, z drops by 32768. Used to
// get from a wheel's anchor down towards the ground.
tdstVector3D fn_stLowered(const tdstVector3D& P, const tdstVector3D& N, int32_t lBy)
{
    return {P.x - fn_lFixMul(N.x, lBy), P.y - fn_lFixMul(N.y, lBy), P.z - fn_lFixMul(N.z, lBy)};
}

// Smoke and dust share one particle system and both take the surface colour; bSmoke only chooses
// the template.
void fn_vPuff(const tdstVector3D& stAt, int32_t lColour, bool bSmoke)
{
    tdstParticleSystem* p_stSystem = g_a_p_stParticleSystems[E_PARTICLES_SMOKE];
    if (!p_stSystem) return;
    tdstParticle st = g_a_stParticleTemplates[bSmoke ? E_TEMPLATE_DRIFTING_SMOKE : E_TEMPLATE_RISING_SMOKE];
    st.stPosition = stAt;
    st.stPosition.x += fn_lNextRandomTableValue() >> 4;
    st.stPosition.y += fn_lNextRandomTableValue() >> 4;
    st.stPosition.z += fn_lNextRandomTableValue() >> 4;
    st.fRed = float(lColour & 0xFF);
    st.fGreen = float((lColour >> 8) & 0xFF);
    st.fBlue = float((lColour >> 16) & 0xFF);
    fn_vAddParticle(p_stSystem, st);
}

}  // namespace

void fn_vUpdateSurfaceEffects(tdstJoueur* p_stPlayer, const uint8_t* a_bSpinBackward, int32_t lStep)
{
    const int32_t lCar = fn_lPlayerIndex(p_stPlayer);
    if (lCar < 0 || !p_stPlayer->p_stCar) return;
    tdstCar& stCar = *p_stPlayer->p_stCar;
    tdstCarDynamics& D = stCar.stDynamics;
    tdstWheelEffects* E = g_a_a_stWheelEffects[lCar];
    const bool bLocal = Table_Joueurs.p_stCurrentRacer == &Table_Joueurs.a_stRacer[lCar];
    // Only the local racer's car goes further. For any other car, a frozen display or a
    // participant without effects, the contact flags are refreshed and marks, puffs and tyre wear
    // are all left out.
    if (!bLocal || fn_bRaceDisplayFrozen() || fn_bParticipantNoEffects(p_stPlayer)) {
        for (int32_t w = 0; w < k_lWheels; ++w) E[w].bLastContact = D.a_stWheel[w].bContact;
        return;
    }
    const bool bSkidOption = fn_bSkidMarksOn();
    const bool bParticles = (g_ulTrackOptions & k_ulParticleOption) != 0;
    const bool bInCar = fn_bViewportCameraInMode3(0);
    bool bSkidSurface = false;
    for (int32_t w = 0; w < k_lWheels; ++w) {
        const tdstWheelDynamics& W = D.a_stWheel[w];
        tdstWheelEffects& e = E[w];
        e.bLastContact = W.bContact;
        if (!W.bContact || !W.p_stSurface) continue;
        const int32_t lBits = W.p_stSurface->lEffectBits;
        // Noted before the in-car test below, so wheels 0 and 2 still count towards tyre wear when
        // their marks and puffs are left out.
        if (lBits & k_lSkidBit) bSkidSurface = true;
        if (bInCar && (w == 0 || w == 2)) continue;
        const bool bSliding = (W.ucSlideFlags & k_ucWheelSliding) || (W.ucWheelFlags & k_ucWheelSkid);
        // Skid marks.
        tdstSkid* p_stSkid = g_a_p_stSkids[4 * lCar + w];
        if (bSkidOption && p_stSkid) {
            // The quad bit keeps the two kinds of face apart: face 5 is 5, but quad face 5 is
            // 0x10005.
            const int32_t lFace = W.lFaceIndex | (W.bQuadFace ? 0x10000 : 0);
            // A strip does not run across faces: a change of object or face closes it, and the
            // next point starts a new one. This must compare before the stored values are replaced
            // further down.
            if (e.p_vLastObject != W.p_stGroundObject || e.lLastFace != lFace) fn_vEndSkid(p_stSkid);
            const bool bBackward = a_bSpinBackward && a_bSpinBackward[w];
            if (bSliding && (lBits & k_lSkidBit)) {
                // A mark is laid only while the caller's direction flag and the sign of the spin
                // rate agree; without a flag array each wheel counts as turning forward.
                if (bBackward != (W.lSpinRate < 0)) {
                    fn_vEndSkid(p_stSkid);
                } else {
                    // Five eighths of the radius, not all of it: for radius 0.5 the point lies
                    // 0.3125 below the anchor, 0.1875 short of the full radius.
                    const tdstVector3D stCentre = fn_stLowered(W.stAnchorWorld, W.stGroundNormal, W.lRadius * 5 / 8);
                    tdstVector3D stSide = D.stAxisY;
                    if (bBackward) stSide = {-stSide.x, -stSide.y, -stSide.z};
                    fn_vAddSkidPoint(p_stSkid, stCentre, stSide, W.stGroundNormal, fn_lWheelHalfWidth(&stCar, w));
                }
            } else {
                fn_vEndSkid(p_stSkid);
            }
        }
        // Updated even with skid marks off, so the comparison is current when they are turned on.
        e.p_vLastObject = W.p_stGroundObject;
        e.lLastFace = W.lFaceIndex | (W.bQuadFace ? 0x10000 : 0);
        // Smoke from a sliding wheel, dust from a dusty surface.
        const bool bSmoke = bParticles && bSliding && (lBits & k_lSmokeBit);
        // A wheel that earns both smoke and dust gets a single puff per place, and smoke wins the
        // template.
        const bool bDust = bParticles && (lBits & k_lDustBit);
        if (!bSmoke && !bDust) continue;
        tdstVector3D stAt = fn_stLowered(W.stAnchorWorld, W.stGroundNormal, W.lRadius);
        stAt.z += FIX_ONE / 2;
        // Without an earlier puff the distance counts as the largest value, so the first one is
        // emitted at once; bHasPuff also keeps the midpoint from using an unset position.
        const int32_t lDistance =
            e.bHasPuff ? fn_lPointDistance(stAt.x, stAt.y, stAt.z, e.stLastPuff.x, e.stLastPuff.y, e.stLastPuff.z)
                       : INT32_MAX;
        if (lDistance > k_lPuffStep) {
            if (e.bHasPuff && lDistance > k_lPuffGap) {
                const tdstVector3D stMid = {e.stLastPuff.x + (stAt.x - e.stLastPuff.x) / 2,
                                            e.stLastPuff.y + (stAt.y - e.stLastPuff.y) / 2,
                                            e.stLastPuff.z + (stAt.z - e.stLastPuff.z) / 2};
                // Only one puff fills the gap however long it is: after 1.0 units there is one at
                // 0.5 and one at the wheel.
                fn_vPuff(stMid, W.p_stSurface->lColour, bSmoke);
            }
            fn_vPuff(stAt, W.p_stSurface->lColour, bSmoke);
            e.stLastPuff = stAt;
            e.bHasPuff = true;
            e.lEmitted = 1;
        } else {
            e.lEmitted = 0;
        }
    }
    // Tyre wear is worked out once per call for the whole car, and only if some wheel touches a
    // surface with the skid bit. Time attack has no wear, nor has a championship car whose result
    // is already set.
    if (!bSkidSurface || g_stGameMode.eGameMode == GAMEMODE_TIMEATTACK) return;
    if (g_stGameMode.eGameMode == GAMEMODE_CHAMPIONSHIP && fn_bChampionshipResultSet(lCar)) return;
    fn_vUpdateTyreWear(D.a_stWheel, lStep);
}
