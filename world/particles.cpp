// world/particles.cpp — the four particle systems, their templates, the
// emitters of objects and the weather.
#include "particles.h"
#include "ambience.h"
#include "camera.h"
#include "enginedll.h"
#include "object3d.h"
#include "sector.h"
#include "texset.h"
#include "viewport.h"
#include "world_internal.h"

#include <cmath>
#include <cstdio>
#include <cstring>
#include <memory>
#include <new>
#include <sstream>
#include <string>
#include <vector>

// Simulates and draws billboard particles held in fixed pools, and produces them from object
// emitters, weather, bursts and direct calls. A new particle is copied to the end of a pool's live
// range; fn_vUpdateParticleSystem ages and moves that range, and fn_vDisplayParticleSystem turns
// it into sprites or streaks for the renderer. The pools may be null, and the functions here then
// do nothing. Texture sets must be loaded before fn_vInitParticleTemplates looks up its slots, and
// a weather source must be set before fn_vEmitWeather produces anything. fn_vClearParticleSystems
// frees the pools and the script emitters, so pools have to be created again after it.
tdstParticleSystem* g_a_p_stParticleSystems[E_PARTICLES_COUNT] = {};
tdstParticle g_a_stParticleTemplates[E_TEMPLATE_COUNT] = {};
// Both slots stay -1 until fn_vInitParticleTemplates finds the texture in a loaded set, and go
// back to -1 in fn_vClearParticleSystems.
int32_t g_lFlareTextureSlot = -1;
int32_t g_lSmokeInvTextureSlot = -1;

namespace {

// Bit 7, the drawn bit below, is already part of this value; the display sets it again because
// fn_p_stEmitParticle accepts sprite flags from its caller.
constexpr uint32_t k_ulSpriteFlags = 0x800A6;
constexpr uint32_t k_ulSpriteDrawn = 1u << 7;
// Half of a pool's 1024 places, so a refill leaves room for the following frames to add more.
constexpr int32_t k_lWeatherRefill = 512;
// Camera movement between two weather emissions above ten units counts as a cut rather than as
// travel.
constexpr int32_t k_lCameraJump = 10 * FIX_ONE;

// Shared by every system and view.
tdstSprite3D s_a_stSprites[k_lMaxParticles];
// Twice the pool size because a streak needs two points a particle. Each display call overwrites
// the buffer from the start, so nothing in it may be relied on after the next call.
tdstVertex3D s_a_stPoints[2 * k_lMaxParticles];

tdfn_bWeatherView s_pfnWeatherSource = nullptr;
// Written by fn_vEmitWeather and read by fn_vDisplayParticleSystem, which has no ambience of its
// own to tell streaks from sprites.
bool s_bWeatherStreaks = false;
bool s_bWeatherEyeKnown = false;
tdstVector3D s_stWeatherEye = {};

// Emitter arrays the script reader attached.
std::vector<std::unique_ptr<tdstParticleEmitter[]>> s_a_p_stScriptEmitters;

// The first loaded set that has the texture.
int32_t fn_lTextureSlotInSets(const char* szTexture)
{
    // Sets are tried in list order and the first hit wins, so a texture present in two sets
    // resolves to the earlier one. The second bound keeps the index inside the array whatever the
    // count says.
    for (int32_t i = 0; i < g_stTextureSetList.lCount && i < NB_MAX_TEXTURE_SETS; ++i) {
        // One byte longer than the stored name and zeroed, so a name that fills its whole field
        // still ends in a null character.
        char szSet[sizeof g_stTextureSetList.a_stSet[i].szName + 1] = {};
        std::memcpy(szSet, g_stTextureSetList.a_stSet[i].szName, sizeof g_stTextureSetList.a_stSet[i].szName);
        const int32_t lSlot = fn_xCall3DEngine(g_st3DEngineDll.Material2IdTextureDll, szSet, szTexture);
        if (lSlot != -1) return lSlot;
    }
    return -1;
}

// u in [0, 1.0) from the next random table entry.
int32_t fn_lNextUnitRandom()
{
    // Maps a table value from -1.0..1.0 to the unit range: -65536 gives 0, 0 gives 32768 (0.5).
    // Each call consumes one entry of the shared random sequence.
    return int32_t((int64_t(fn_lNextRandomTableValue()) + FIX_ONE) / 2);
}

// M.v, each component the sum of three 16.16 products.
tdstVector3D fn_stTurn(const tdstMatrix3D& M, const tdstVector3D& v)
{
    // Each row of the matrix is multiplied with the vector, and the sums wrap on overflow instead
    // of being undefined.
    tdstVector3D o;
    for (int r = 0; r < 3; ++r)
        o[r] = fn_lWrapAdd(fn_lWrapAdd(fn_lFixMul(M.a_stRow[r].x, v.x), fn_lFixMul(M.a_stRow[r].y, v.y)),
                           fn_lFixMul(M.a_stRow[r].z, v.z));
    return o;
}

// Does no bounds check: the caller must have seen fn_bFull answer false first. The previous
// position is set to the current one so a streak drawn before the first update has no length
// instead of reaching back to an old point.
tdstParticle& fn_stAppend(tdstParticleSystem* p_stSystem, const tdstParticle& stParticle)
{
    tdstParticle& st = p_stSystem->p_stParticles[p_stSystem->lCount++];
    st = stParticle;
    st.stPreviousPosition = st.stPosition;
    return st;
}

// A missing pool counts as full, so one test covers both the null pointers and the capacity, and
// the emitting loops simply end.
bool fn_bFull(const tdstParticleSystem* p_stSystem)
{
    return !p_stSystem || !p_stSystem->p_stParticles || p_stSystem->lCount >= k_lMaxParticles;
}

// Projects the first lCount entries of s_a_stPoints. They are already world positions, hence the
// identity orientation and zero translation; the camera-space step fills stParams, which the
// projection then takes.
void fn_vProjectPoints(int32_t lCount, const tdstCameraFrame* p_stFrame)
{
    tdstProjectionParams stParams{};
    stParams.lCount = lCount;
    stParams.p_stVertices = s_a_stPoints;
    fn_vObjectToCameraSpace(k_stIdentityMatrix, {0, 0, 0}, *p_stFrame, stParams);
    stParams.lFlags = 7;
    fn_xCall3DEngine(g_st3DEngineDll.ComputeProjections, stParams);
}

// Emits as many particles as whole intervals have elapsed since the last call, in the object's
// space first and then turned and moved into the world.
void fn_vEmitFromPoint(tdstEmissionPoint& stPoint, const tdstObject3D* p_stObject, int32_t lFrameDelta)
{
    // A point without an interval would divide by zero: it never emits.
    if (stPoint.lInterval <= 0) return;
    stPoint.lTimer = fn_lWrapAdd(stPoint.lTimer, lFrameDelta);
    const int32_t n = stPoint.lTimer / stPoint.lInterval;
    // The remainder stays for the next frame, keeping the average rate independent of the frame
    // time. With an interval of 6554 (0.1 s) and a step of 16384 (0.25 s), two particles are due
    // and 3276 remains. Intervals are used up even when the pool is full, so no backlog bursts out
    // later.
    stPoint.lTimer -= n * stPoint.lInterval;
    tdstParticleSystem* p_stSystem = g_a_p_stParticleSystems[E_PARTICLES_EMITTERS];
    for (int32_t i = 0; i < n && !fn_bFull(p_stSystem); ++i) {
        tdstParticle st = stPoint.stTemplate;
        // Scaling comes before the spread, so the random part of the speed is not scaled.
        fn_vScaleVector(st.stSpeed, stPoint.lSpeedScale);
        // The random factor is not negative, so the spread extends one way from the template's
        // value: a spread of 2.0 on x adds 0 to 2.0, not -1.0 to 1.0. A negative spread extends
        // the other way.
        for (int a = 0; a < 3; ++a)
            st.stPosition[a] = fn_lWrapAdd(st.stPosition[a], fn_lFixMul(fn_lNextUnitRandom(), stPoint.stPositionSpread[a]));
        for (int a = 0; a < 3; ++a)
            st.stSpeed[a] = fn_lWrapAdd(st.stSpeed[a], fn_lFixMul(fn_lNextUnitRandom(), stPoint.stSpeedSpread[a]));
        // Position and speed are turned after the spread because the spread is given along the
        // object's own axes. Only the position then gets the object's translation; the object's
        // velocity is not added.
        st.stPosition = fn_stTurn(p_stObject->stOrientation, st.stPosition);
        st.stSpeed = fn_stTurn(p_stObject->stOrientation, st.stSpeed);
        for (int a = 0; a < 3; ++a) st.stPosition[a] = fn_lWrapAdd(st.stPosition[a], p_stObject->stPosition[a]);
        // Replaces the template's flags, so emitter particles carry neither the bounce nor the
        // die-at-ground bit and pass through the ground height.
        st.ulFlags = 1;
        fn_vAddParticle(p_stSystem, st);
    }
}

} // namespace

// The caller owns the result and releases it with fn_vFreeParticleSystem. If the particle array
// cannot be allocated, the header is deleted again, so a non-null result has its array.
tdstParticleSystem* fn_p_stCreateParticleSystem(int32_t lKind)
{
    tdstParticleSystem* p_stSystem = new (std::nothrow) tdstParticleSystem{};
    if (!p_stSystem) return nullptr;
    p_stSystem->p_stParticles = new (std::nothrow) tdstParticle[k_lMaxParticles]{};
    if (!p_stSystem->p_stParticles) {
        delete p_stSystem;
        return nullptr;
    }
    p_stSystem->lKind = lKind;
    fn_vClearParticleSystem(p_stSystem);
    return p_stSystem;
}

// Accepts null. The caller's pointer is left as it was and must be reset by the caller, as
// fn_vClearParticleSystems does for the global pools.
void fn_vFreeParticleSystem(tdstParticleSystem* p_stSystem)
{
    if (!p_stSystem) return;
    delete[] p_stSystem->p_stParticles;
    delete p_stSystem;
}

// Setting the count to 0 is what empties the pool. Old particle data stays behind it, and
// fn_stAppend overwrites a whole particle when the place is used again.
void fn_vClearParticleSystem(tdstParticleSystem* p_stSystem)
{
    if (!p_stSystem) return;
    p_stSystem->lCount = 0;
    if (p_stSystem->p_stParticles)
        for (int32_t i = 0; i < k_lMaxParticles; ++i) p_stSystem->p_stParticles[i].ulFlags = 0;
}

// Rebuilds the templates from the texture sets loaded at this moment; a texture not found leaves
// slot -1 in its template. The emitter pool is not emptied here.
void fn_vInitParticleTemplates()
{
    const int32_t lSmoke = fn_lTextureSlotInSets("smoke");
    const int32_t lSpark = fn_lTextureSlotInSets("spark");
    g_lFlareTextureSlot = fn_lTextureSlotInSets("flare");
    g_lSmokeInvTextureSlot = fn_lTextureSlotInSets("smokeinv");
    // Colour, alpha, angle and ground height start at 0 and must be set after the call where a
    // template needs them. A template left with alpha 0 would be retired by its first update.
    auto fn_stTemplate = [](int32_t lTexture, float fGravity, uint32_t ulFlags, int32_t lLife, float fSize,
                            float fMaxSize, float fGrowth, float fFade, float fSpin) {
        tdstParticle st{};
        st.lTextureSlot = lTexture;
        st.fGravity = fGravity;
        st.ulFlags = ulFlags;
        st.lLife = lLife;
        st.fSizeX = st.fSizeY = fSize;
        st.fMaxSizeX = st.fMaxSizeY = fMaxSize;
        st.fGrowth = fGrowth;
        st.fFade = fFade;
        st.fSpin = fSpin;
        st.ulSpriteFlags = k_ulSpriteFlags;
        return st;
    };
    tdstParticle& stRising = g_a_stParticleTemplates[E_TEMPLATE_RISING_SMOKE];
    // Alpha 32 fading by 24 a second runs out after about 1.33 s, before the 1.5 s life does. The
    // colour stays 0, and the negative gravity makes the puff accelerate upwards.
    stRising = fn_stTemplate(lSmoke, -6.0f, 1, 3 * FIX_ONE / 2, 0.5f, 1.0f, 0.5f, 24.0f, 96.0f);
    stRising.fAlpha = 32.0f;
    stRising.lGroundHeight = -1;
    tdstParticle& stDrifting = g_a_stParticleTemplates[E_TEMPLATE_DRIFTING_SMOKE];
    stDrifting = fn_stTemplate(lSmoke, -0.025f, 1, FIX_ONE / 2, 0.5f, 1.0f, 2.5f, 512.0f, 32.0f);
    stDrifting.fRed = stDrifting.fGreen = stDrifting.fBlue = 144.0f;
    // Its fade (512 a second) runs out with its half-second life: a puff
    // born transparent would die at its first step, unseen.
    stDrifting.fAlpha = 255.0f;
    stDrifting.lGroundHeight = -1;
    tdstParticle& stSpark = g_a_stParticleTemplates[E_TEMPLATE_SPARK];
    // Bit 0x100 makes sparks bounce. Growth is 0 and size equals maximum size, so they keep their
    // size; alpha 255 at 192 a second ends them after about 1.33 s.
    stSpark = fn_stTemplate(lSpark, 50.0f, 0x101, 3 * FIX_ONE / 2, 0.075f, 0.075f, 0.0f, 192.0f, 0.0f);
    stSpark.fAlpha = 255.0f;
    tdstParticle& stWeather = g_a_stParticleTemplates[E_TEMPLATE_WEATHER];
    // Size, speed, texture and ground height are filled in by fn_vEmitWeather from the ambience
    // and the weather view. With no fade, a drop lives until it meets the ground or its 4 s are
    // over.
    stWeather = fn_stTemplate(-1, 0.0f, 0x201, 4 * FIX_ONE, 0.0f, 0.0f, 0.0f, 0.0f, 0.0f);
    stWeather.fRed = stWeather.fGreen = stWeather.fBlue = 200.0f;
    stWeather.fAlpha = 255.0f;
    fn_vClearParticleSystem(g_a_p_stParticleSystems[E_PARTICLES_SPARKS]);
    fn_vClearParticleSystem(g_a_p_stParticleSystems[E_PARTICLES_SMOKE]);
    fn_vClearParticleSystem(g_a_p_stParticleSystems[E_PARTICLES_WEATHER]);
    // The emptied weather is refilled on the race's first frame wherever the
    // camera stands, not only when it lands far from the last race's eye.
    s_bWeatherEyeKnown = false;
}

void fn_vAddParticle(tdstParticleSystem* p_stSystem, const tdstParticle& stParticle)
{
    if (fn_bFull(p_stSystem)) return;
    fn_stAppend(p_stSystem, stParticle);
}

// The returned pointer is into the pool, so it is good only until the next update or clear:
// retiring a particle moves another one into its place. Angle and spin start at 0.
tdstParticle* fn_p_stEmitParticle(tdstParticleSystem* p_stSystem, const tdstVector3D& stPosition,
                                  const tdstVector3D& stSpeed, uint32_t ulSpriteFlags, int32_t lTextureSlot,
                                  uint32_t ulColour, float fGravity, float fSizeX, float fSizeY, float fMaxSizeX,
                                  float fMaxSizeY, float fGrowth, float fFade, int32_t lLife, int32_t lGroundHeight,
                                  uint32_t ulFlags)
{
    if (fn_bFull(p_stSystem)) return nullptr;
    tdstParticle st{};
    st.stPosition = stPosition;
    st.stSpeed = stSpeed;
    st.ulSpriteFlags = ulSpriteFlags;
    st.lTextureSlot = lTextureSlot;
    // For example 0xFF204060 gives red 96, green 64, blue 32 and alpha 255.
    st.fRed = float(ulColour & 0xFF);
    st.fGreen = float((ulColour >> 8) & 0xFF);
    st.fBlue = float((ulColour >> 16) & 0xFF);
    st.fAlpha = float(ulColour >> 24);
    st.fGravity = fGravity;
    st.fSizeX = fSizeX;
    st.fSizeY = fSizeY;
    st.fMaxSizeX = fMaxSizeX;
    st.fMaxSizeY = fMaxSizeY;
    st.fGrowth = fGrowth;
    st.fFade = fFade;
    st.lLife = lLife;
    st.lGroundHeight = lGroundHeight;
    st.ulFlags = ulFlags;
    return &fn_stAppend(p_stSystem, st);
}

void fn_vEmitParticleBurst(tdstParticleSystem* p_stSystem, const tdstParticle& stTemplate,
                           const tdstVector3D& stCentre, int32_t lSpeed, int32_t lCount)
{
    for (int32_t i = 0; i < lCount && !fn_bFull(p_stSystem); ++i) {
        tdstParticle st = stTemplate;
        st.stPosition = stCentre;
        tdstVector3D stDirection = {fn_lNextRandomTableValue(), fn_lNextRandomTableValue(),
                                    fn_lNextRandomTableValue()};
        // Three zero table values have no direction to normalise, so such a particle goes straight
        // up.
        if (stDirection == tdstVector3D{0, 0, 0}) stDirection.z = FIX_ONE;
        fn_lNormalizeVector(stDirection);
        fn_vScaleVectorTo(lSpeed, stDirection, st.stSpeed);
        fn_vAddParticle(p_stSystem, st);
    }
}

// The caller must provide room for 512 values. The call also advances the random sequence shared
// with the emitters and the weather by 512 entries.
void fn_vFillRandomTable512(int32_t* a_lOut)
{
    if (!a_lOut) return;
    for (int32_t i = 0; i < 512; ++i) a_lOut[i] = fn_lNextRandomTableValue();
}

// Steps each live particle once, retiring the dead by moving the last live one into the gap. Order
// is therefore not kept, and indices or pointers into the pool do not survive the call.
void fn_vUpdateParticleSystem(tdstParticleSystem* p_stSystem, int32_t lFrameDelta)
{
    if (!p_stSystem || !p_stSystem->p_stParticles) return;
    const float dt = float(lFrameDelta) / 65536.0f;
    tdstParticle* a_st = p_stSystem->p_stParticles;
    int32_t i = 0;
    while (i < p_stSystem->lCount) {
        tdstParticle& st = a_st[i];
        st.lLife = fn_lWrapSub(st.lLife, lFrameDelta);
        st.fAlpha -= dt * st.fFade;
        st.fAngle += dt * st.fSpin;
        const float g = dt * st.fGrowth;
        // Growth is tested before it is added, so a size may end up to one step above its maximum
        // and then stays there.
        if (st.fSizeX < st.fMaxSizeX) st.fSizeX += g;
        if (st.fSizeY < st.fMaxSizeY) st.fSizeY += g;
        // Written as a negated "everything is positive" so that a NaN in alpha or size also
        // retires the particle.
        if (!(st.lLife > 0 && st.fAlpha > 0.0f && st.fSizeX > 0.0f && st.fSizeY > 0.0f)) {
            // The last live particle takes the place and is examined here.
            st = a_st[--p_stSystem->lCount];
            // The index is not advanced: the particle moved in comes from beyond it and has not
            // been stepped yet.
            continue;
        }
        st.stPreviousPosition = st.stPosition;
        // The speed change of this step in 16.16, before the factor -8192 (-0.125) below. A
        // gravity of 50 thus lowers the vertical speed by 6.25 units a second each second, and a
        // negative gravity raises it. The position was to move with the old speed, so gravity
        // shows from the next step on.
        const int32_t d = int32_t(std::lround(double(dt) * double(st.fGravity) * 65536.0));
        for (int a = 0; a < 3; ++a) st.stPosition[a] = fn_lWrapAdd(st.stPosition[a], fn_lFixMul(st.stSpeed[a], lFrameDelta));
        st.stSpeed.z = fn_lWrapAdd(st.stSpeed.z, fn_lFixMul(-8192, d));
        if (st.stPosition.z < st.lGroundHeight) {
            const uint32_t ulGround = st.ulFlags & (k_ulParticleBounce | k_ulParticleDieAtGround);
            // Either bit must be set alone; with both or neither the particle goes on through the
            // ground.
            if (ulGround == k_ulParticleBounce) {
                // Halves and reverses the vertical speed: falling at -4.0 becomes rising at 2.0.
                // Horizontal speed is kept.
                st.stSpeed.z = fn_lWrapNeg(st.stSpeed.z >> 1);
                st.stPosition.z = st.lGroundHeight;
            } else if (ulGround == k_ulParticleDieAtGround) {
                // Only marks the particle. It is removed by the next update, so it can still be
                // drawn once, with its streak reaching the ground.
                st.lLife = -1;
            }
        }
        ++i;
    }
}

// Fills the shared buffers, projects the points, then draws. The draw call is not handed the
// points, so sprite j and point j must describe the same particle and nothing may project between
// the two calls.
void fn_vDisplayParticleSystem(const tdstParticleSystem* p_stSystem, const tdstCameraFrame* p_stFrame)
{
    if (!p_stSystem || !p_stSystem->p_stParticles || p_stSystem->lCount <= 0 || !p_stFrame) return;
    const int32_t lCount = p_stSystem->lCount;
    const tdstParticle* a_st = p_stSystem->p_stParticles;
    if (p_stSystem == g_a_p_stParticleSystems[E_PARTICLES_WEATHER] && s_bWeatherStreaks) {
        // A streak a particle: from where it was to where it is.
        for (int32_t j = 0; j < lCount; ++j) {
            s_a_stPoints[2 * j] = a_st[j].stPreviousPosition;
            s_a_stPoints[2 * j + 1] = a_st[j].stPosition;
        }
        fn_vProjectPoints(2 * lCount, p_stFrame);
        fn_xCall3DEngine(g_st3DEngineDll.fn_vDisplaySprites3D, static_cast<tdstSprite3D*>(nullptr), lCount, 0);
        return;
    }
    for (int32_t j = 0; j < lCount; ++j) {
        const tdstParticle& st = a_st[j];
        tdstSprite3D& stSprite = s_a_stSprites[j];
        stSprite.fSizeX = st.fSizeX;
        stSprite.fSizeY = st.fSizeY;
        // The same colour goes into all five entries, so a sprite is evenly tinted.
        for (int k = 0; k < 5; ++k) {
            stSprite.a_fRed[k] = st.fRed;
            stSprite.a_fGreen[k] = st.fGreen;
            stSprite.a_fBlue[k] = st.fBlue;
            stSprite.a_fAlpha[k] = st.fAlpha;
        }
        stSprite.fAngle = st.fAngle;
        stSprite.lTextureSlot = st.lTextureSlot;
        stSprite.ulFlags = st.ulSpriteFlags | k_ulSpriteDrawn;
        s_a_stPoints[j] = st.stPosition;
    }
    fn_vProjectPoints(lCount, p_stFrame);
    fn_xCall3DEngine(g_st3DEngineDll.fn_vDisplaySprites3D, s_a_stSprites, lCount, p_stSystem->lKind);
}

// Each emitter alternates between on and off periods. Emission comes before the timer is advanced,
// so a call in which the emitter switches still uses the state it had before.
void fn_vRunObjectEmitters(tdstObject3D* p_stObject, int32_t lFrameDelta, const tdstFrame3D*, uint8_t ucFrameTag)
{
    if (!p_stObject || !p_stObject->p_stEmitters) return;
    for (int32_t e = 0; e < p_stObject->lNbEmitters; ++e) {
        tdstParticleEmitter& stEmitter = p_stObject->p_stEmitters[e];
        if (stEmitter.lEmitting && stEmitter.ucFrameTag != ucFrameTag) {
            stEmitter.ucFrameTag = ucFrameTag;
            const int32_t lPoints = std::min(stEmitter.lPointCount, k_lMaxEmissionPoints);
            for (int32_t q = 0; q < lPoints; ++q) fn_vEmitFromPoint(stEmitter.a_stPoint[q], p_stObject, lFrameDelta);
        }
        stEmitter.lTimer = fn_lWrapSub(stEmitter.lTimer, lFrameDelta);
        if (stEmitter.lTimer < 0) {
            if (stEmitter.lEmitting && stEmitter.lOffDuration != 0) {
                stEmitter.lEmitting = 0;
                // The timer is below zero here, and adding the duration carries the overshoot into
                // the next period: -0.02 s with an off time of 1.0 s leaves 0.98 s.
                stEmitter.lTimer = fn_lWrapAdd(stEmitter.lTimer, stEmitter.lOffDuration);
            } else {
                // Reached when an off period ends, and also when an emitter with off duration 0
                // ends its on period, which keeps it emitting.
                stEmitter.lEmitting = 1;
                stEmitter.lTimer = fn_lWrapAdd(stEmitter.lTimer, stEmitter.lOnDuration);
            }
        }
    }
}

void fn_vSetWeatherSource(tdfn_bWeatherView pfnSource)
{
    s_pfnWeatherSource = pfnSource;
}

// Adds drops in a box in front of camera 0, or refills the air around it after a cut. The early
// returns leave the remembered eye alone, so after a covered stretch longer than the jump limit
// the first emission is a refill.
void fn_vEmitWeather(const tdstAmbience* p_stAmbience, int32_t lRate)
{
    tdstWeatherView stView{};
    if (!p_stAmbience || !s_pfnWeatherSource || !s_pfnWeatherSource(&stView) || !stView.bRaceRunning) return;
    // Whole particles for this frame, the fraction being dropped: 1000 a second over 1311 (0.02 s)
    // gives 20. The product is taken in 64 bits because it can exceed 32.
    int32_t n = int32_t((int64_t(lRate) * stView.lFrameDelta) / 65536);
    const tdstVector3D stSpeed = {0, 0, fn_lWrapNeg(int32_t(p_stAmbience->fFallSpeed * 65536.0f))};
    if (stView.p_stSector && (stView.p_stSector->ulFlags & k_ulSectorCovered)) return;
    s_bWeatherStreaks = p_stAmbience->lPrecipitationTexture == -1;
    // The ambience's rate serves here only as an on/off test; the amount comes from lRate.
    if (p_stAmbience->lPrecipitationRate == 0) return;
    // Camera 0 (the only local view) carries the weather.
    const tdstCameraFrame& stCamera = g_a_stCameras[0].stFrame;
    tdstParticleSystem* p_stSystem = g_a_p_stParticleSystems[E_PARTICLES_WEATHER];
    const tdstVector3D stMove = {fn_lWrapSub(stCamera.stPosition.x, s_stWeatherEye.x),
                                 fn_lWrapSub(stCamera.stPosition.y, s_stWeatherEye.y),
                                 fn_lWrapSub(stCamera.stPosition.z, s_stWeatherEye.z)};
    // The rain falls ahead of a moving camera: four frames' movement on. A
    // cut (or the first frame) is no movement: the air is refilled around
    // the new eye, not four cut lengths beyond it.
    const bool bRefill = s_bWeatherEyeKnown ? Norme(stMove) > k_lCameraJump : true;
    if (bRefill) {
        fn_vClearParticleSystem(p_stSystem);
        n = k_lWeatherRefill;
    }
    tdstVector3D stCentre = stCamera.stPosition;
    if (!bRefill)
        for (int a = 0; a < 3; ++a) stCentre[a] = fn_lWrapAdd(stCamera.stPosition[a], fn_lWrapShl(stMove[a], 2));
    // Updated after the movement was measured; doing it earlier would make every movement zero.
    s_stWeatherEye = stCamera.stPosition;
    s_bWeatherEyeKnown = true;
    // The rows of the camera orientation serve as its axes in world space, so the random distances
    // below become world offsets by plain multiplication.
    const tdstVector3D& stAhead = stCamera.stOrientation.a_stRow[2];
    const tdstVector3D& stAcross = stCamera.stOrientation.a_stRow[0];
    const tdstVector3D& stUp = stCamera.stOrientation.a_stRow[1];
    tdstParticle st = g_a_stParticleTemplates[E_TEMPLATE_WEATHER];
    st.stSpeed = stSpeed;
    st.fSizeX = st.fMaxSizeX = p_stAmbience->fParticleWidth;
    st.fSizeY = st.fMaxSizeY = p_stAmbience->fParticleHeight;
    st.lTextureSlot = p_stAmbience->lPrecipitationTexture;
    st.lGroundHeight = stView.lGroundHeight;
    for (int32_t i = 0; i < n && !fn_bFull(p_stSystem); ++i) {
        // With table values from -1.0 to 1.0 the box reaches 0 to 16 units ahead, 4 to either
        // side, and 0 to 4 above the centre.
        const int32_t lAlong = (fn_lNextRandomTableValue() + FIX_ONE) * 8;
        const int32_t lSide = fn_lNextRandomTableValue() * 4;
        const int32_t lHeight = (fn_lNextRandomTableValue() + FIX_ONE) * 2;
        for (int a = 0; a < 3; ++a)
            st.stPosition[a] = fn_lWrapAdd(fn_lWrapAdd(fn_lWrapAdd(stCentre[a], fn_lFixMul(lAlong, stAhead[a])),
                                                       fn_lFixMul(lSide, stAcross[a])),
                                           fn_lFixMul(lHeight, stUp[a]));
        fn_vAddParticle(p_stSystem, st);
    }
}

// Also drops the weather source, so it has to be set again before weather returns. Objects that
// were given script emitters still hold pointers into the arrays released here and must not run
// them afterwards.
void fn_vClearParticleSystems()
{
    for (tdstParticleSystem*& p_stSystem : g_a_p_stParticleSystems) {
        fn_vFreeParticleSystem(p_stSystem);
        p_stSystem = nullptr;
    }
    for (tdstParticle& st : g_a_stParticleTemplates) st = tdstParticle{};
    g_lFlareTextureSlot = g_lSmokeInvTextureSlot = -1;
    s_pfnWeatherSource = nullptr;
    s_bWeatherStreaks = false;
    s_bWeatherEyeKnown = false;
    s_stWeatherEye = {};
    s_a_p_stScriptEmitters.clear();
}

// Works in two passes: the whole text is parsed into a_stOwners first, and objects are touched
// only after the last line was accepted. A bad line therefore returns -1 with the objects
// unchanged.
int32_t fn_lReadEmitterScript(const char* szText, tdfn_p_stSectorByName pfnSector,
                              tdfn_p_stAnimObjectByName pfnAnimObject)
{
    if (!szText) return -1;
    struct tdstOwner {
        tdstObject3D* p_stObject;
        std::vector<tdstParticleEmitter> a_stEmitters;
    };
    std::vector<tdstOwner> a_stOwners;
    bool bOwner = false;   // an owner line was read (known or not)
    std::istringstream stIn(szText);
    std::string szLine;
    auto fn_lFix = [](double d) { return int32_t(std::lround(d * 65536.0)); };
    while (std::getline(stIn, szLine)) {
        if (const size_t ulHash = szLine.find('#'); ulHash != std::string::npos) szLine.erase(ulHash);
        std::istringstream stWords(szLine);
        std::string szKey;
        if (!(stWords >> szKey)) continue;
        if (szKey == "sector") {
            std::string szName;
            if (!(stWords >> szName)) return -1;
            // An unknown owner is kept with a null object, so the emitter lines below it are still
            // checked and do not fall to the owner before it.
            a_stOwners.push_back({pfnSector ? pfnSector(szName.c_str()) : nullptr, {}});
            bOwner = true;
        } else if (szKey == "anim") {
            std::string szModel, szWord, szObject;
            if (!(stWords >> szModel >> szWord >> szObject) || szWord != "objet") return -1;
            a_stOwners.push_back({pfnAnimObject ? pfnAnimObject(szModel.c_str(), szObject.c_str()) : nullptr, {}});
            bOwner = true;
        } else if (szKey == "emitter") {
            double dOn, dOff, dStart;
            int32_t lStartOff;
            if (!bOwner || !(stWords >> dOn >> dOff >> dStart >> lStartOff)) return -1;
            tdstParticleEmitter st{};
            st.lOnDuration = fn_lFix(dOn);
            st.lOffDuration = fn_lFix(dOff);
            st.lStartTimer = st.lTimer = fn_lFix(dStart);
            st.lStartOff = lStartOff;
            st.lEmitting = lStartOff == 0 ? 1 : 0;
            a_stOwners.back().a_stEmitters.push_back(st);
        } else if (szKey == "point") {
            // All 18 numbers must be present before the point is added to the last emitter;
            // further words on the line are ignored.
            double d[18];
            for (double& x : d)
                if (!(stWords >> x)) return -1;
            if (!bOwner || a_stOwners.back().a_stEmitters.empty()) return -1;
            tdstParticleEmitter& stEmitter = a_stOwners.back().a_stEmitters.back();
            if (stEmitter.lPointCount >= k_lMaxEmissionPoints) return -1;
            tdstEmissionPoint& stPoint = stEmitter.a_stPoint[stEmitter.lPointCount++];
            stPoint = tdstEmissionPoint{};
            tdstParticle& p = stPoint.stTemplate;
            p.stPosition = {fn_lFix(d[0]), fn_lFix(d[1]), fn_lFix(d[2])};
            p.stSpeed = {fn_lFix(d[3]), fn_lFix(d[4]), fn_lFix(d[5])};
            // Rounded to 16.16, so 0.1 s becomes 6554. An interval that rounds to 0 or is negative
            // gives a point that does not emit.
            stPoint.lInterval = fn_lFix(d[6]);
            p.lLife = fn_lFix(d[7]);
            p.fSizeX = p.fSizeY = float(d[8]);
            p.fMaxSizeX = p.fMaxSizeY = float(d[9]);
            p.fGrowth = float(d[10]);
            p.fFade = float(d[11]);
            p.fGravity = float(d[12]);
            p.fRed = float(d[13]);
            p.fGreen = float(d[14]);
            p.fBlue = float(d[15]);
            p.fAlpha = float(d[16]);
            p.lTextureSlot = int32_t(d[17]);
            p.ulSpriteFlags = k_ulSpriteFlags;
            // A full scale unless a spread line replaces it; left at 0 it would cancel the point's
            // speed.
            stPoint.lSpeedScale = FIX_ONE;
        } else if (szKey == "spread") {
            double d[7];
            for (double& x : d)
                if (!(stWords >> x)) return -1;
            tdstParticleEmitter* p_stEmitter =
                bOwner && !a_stOwners.back().a_stEmitters.empty() ? &a_stOwners.back().a_stEmitters.back() : nullptr;
            if (!p_stEmitter || p_stEmitter->lPointCount == 0) return -1;
            // Applies to the point read last, so a spread line has to follow its point.
            tdstEmissionPoint& stPoint = p_stEmitter->a_stPoint[p_stEmitter->lPointCount - 1];
            stPoint.stPositionSpread = {fn_lFix(d[0]), fn_lFix(d[1]), fn_lFix(d[2])};
            stPoint.stSpeedSpread = {fn_lFix(d[3]), fn_lFix(d[4]), fn_lFix(d[5])};
            stPoint.lSpeedScale = fn_lFix(d[6]);
        } else {
            return -1;
        }
    }
    int32_t lAttached = 0;
    for (tdstOwner& stOwner : a_stOwners) {
        if (!stOwner.p_stObject || stOwner.a_stEmitters.empty()) continue;
        std::unique_ptr<tdstParticleEmitter[]> p_stArray(new (std::nothrow)
                                                             tdstParticleEmitter[stOwner.a_stEmitters.size()]);
        if (!p_stArray) return -1;
        std::copy(stOwner.a_stEmitters.begin(), stOwner.a_stEmitters.end(), p_stArray.get());
        // The object only borrows the array; s_a_p_stScriptEmitters owns it. Moving the unique_ptr
        // into that list does not move the array, so this pointer stays good.
        stOwner.p_stObject->p_stEmitters = p_stArray.get();
        stOwner.p_stObject->lNbEmitters = int32_t(stOwner.a_stEmitters.size());
        lAttached += stOwner.p_stObject->lNbEmitters;
        s_a_p_stScriptEmitters.push_back(std::move(p_stArray));
    }
    return lAttached;
}
