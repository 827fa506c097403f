// world/halo.cpp — halos and marker points.
#include "halo.h"
#include "enginedll.h"
#include "object3d.h"
#include "viewport.h"
#include "world_internal.h"

#include <algorithm>
#include <cmath>
#include <cstring>
#include <memory>
#include <new>
#include <sstream>
#include <string>
#include <vector>

// Makes halo sprites for car lamps and for sectors described in text, draws them faded, and keeps
// a table of marker points on car parts. fn_vCollectObjectHalos fills a fixed queue that
// fn_vDisplayHalos projects, fades, draws and empties. Arrays made here belong to
// s_a_stHaloArrays, while objects hold plain pointers into them until fn_vClearHalos frees them.
// The two callback sources take effect only if set beforehand. Positions are 16.16 fixed-point
// integers; sizes and alphas are floats.
tdstMarkerPoint g_a_stMarkerPoints[k_lMaxMarkerPoints] = {};
int32_t g_lNbMarkerPoints = 0;

namespace {

// The placement is copied when queued, but the object is only pointed to, so it and its halo
// arrays must stay alive until fn_vDisplayHalos has run.
struct tdstQueuedHalos {
    const tdstObject3D* p_stObject;
    tdstMatrix3D stOrientation;
    tdstVector3D stPosition;
    const void* p_vCar;
};
tdstQueuedHalos s_a_stQueue[k_lMaxQueuedHalos];
int32_t s_lQueued = 0;

tdfn_bCarLightsHarder s_pfnLightsHarder = nullptr;
tdfn_bCarLightModel s_pfnCarLights = nullptr;

// Halo arrays the world made (car lights, the text reader).
struct tdstHaloArrays {
    std::unique_ptr<tdstVector3D[]> p_stPositions;
    std::unique_ptr<tdstSprite3D[]> p_stSprites;
};
// Growing this vector moves only the unique_ptrs; the heap arrays stay where they are, so the raw
// pointers already stored in objects remain valid until the vector is cleared.
std::vector<tdstHaloArrays> s_a_stHaloArrays;

// Bit 27 is set, so car halos fade by angle; bits 6, 7 and 20 are clear. Kinds 11 to 13 add bits 7
// and 20, giving 0x081900AE.
constexpr uint32_t k_ulCarHaloFlags = 0x0809002E;
// Order matters, because the first entry to give a centre on a carrier wins. Within one place,
// kinds 11 to 13 are tried first, so a lamp listed both there and under 9 or 10 gets the extra
// flags.
constexpr int32_t a_lLightKinds[5] = {11, 12, 13, 9, 10};

// The base size of a distance-faded halo lives in the sprite's first two
// words.
float fn_fBaseSize(const tdstSprite3D& st, int i)
{
    float f;
    std::memcpy(&f, &st.a_lUnused[i], sizeof f);
    return f;
}
// The base is stored apart because fn_vFadeByDistance overwrites fSizeX and fSizeY at each draw;
// with a base of 0 the sprite would shrink to nothing.
void fn_vSetBaseSize(tdstSprite3D& st, float fX, float fY)
{
    std::memcpy(&st.a_lUnused[0], &fX, sizeof fX);
    std::memcpy(&st.a_lUnused[1], &fY, sizeof fY);
}

void fn_vSetAlpha(tdstSprite3D& st, float fAlpha)
{
    for (float& f : st.a_fAlpha) f = fAlpha;
}

bool fn_bAllocHaloArrays(tdstObject3D* p_stObject, int32_t lCapacity)
{
    tdstHaloArrays st;
    st.p_stPositions.reset(new (std::nothrow) tdstVector3D[lCapacity]{});
    st.p_stSprites.reset(new (std::nothrow) tdstSprite3D[lCapacity]{});
    if (!st.p_stPositions || !st.p_stSprites) return false;
    p_stObject->p_stHaloPositions = st.p_stPositions.get();
    p_stObject->p_stHaloSprites = st.p_stSprites.get();
    s_a_stHaloArrays.push_back(std::move(st));
    return true;
}

double fn_dUnits(int64_t l)
{
    return double(l) / 65536.0;
}

// Size is one eighth of the distance, up to four times the base, and alpha falls to 0 at 255
// units. With a base of 2 by 1 at distance 80, the size 10 exceeds 8, so the sprite becomes 8 by 4
// with alpha 175 and angle 350.
void fn_vFadeByDistance(tdstSprite3D& st, const tdstVector3D& stHalo, const tdstCameraFrame& stFrame)
{
    const double dx = fn_dUnits(int64_t(stHalo.x) - stFrame.stPosition.x);
    const double dy = fn_dUnits(int64_t(stHalo.y) - stFrame.stPosition.y);
    const double dz = fn_dUnits(int64_t(stHalo.z) - stFrame.stPosition.z);
    const float d = float(std::sqrt(dx * dx + dy * dy + dz * dz));
    const float fSize = d * 0.125f;
    const float fBaseX = fn_fBaseSize(st, 0), fBaseY = fn_fBaseSize(st, 1);
    if (fSize > 4.0f * fBaseX) {
        st.fSizeX = 4.0f * fBaseX;
        st.fSizeY = 4.0f * fBaseY;
    } else {
        st.fSizeX = st.fSizeY = fSize;
    }
    const float fAlpha = std::max(0.0f, 255.0f - d);
    fn_vSetAlpha(st, fAlpha);
    st.fAngle = 2.0f * fAlpha;
}

// Alpha follows how squarely the halo's direction opposes the view direction; facing the same way
// gives 0. For a = 32768 the plain case gives 128, and a car lamp gives 64, or 108 when
// s_pfnLightsHarder answers true.
void fn_vFadeByAngle(tdstSprite3D& st, const tdstVector3D& stDirection, const tdstVector3D& stViewInObject,
                     const void* p_vCar)
{
    const int32_t a = std::max(0, fn_lWrapNeg(fn_lDotProduct(stDirection, stViewInObject)));
    int64_t lAlpha;
    if ((st.ulFlags & k_ulHaloCarStatus) && p_vCar) {
        const int64_t f = s_pfnLightsHarder && s_pfnLightsHarder(p_vCar) ? 216 : 128;
        lAlpha = int64_t(a) * f / 65536;
    } else {
        lAlpha = a / 256;
    }
    const float fAlpha = float(std::min<int64_t>(lAlpha, 255));
    fn_vSetAlpha(st, fAlpha);
    st.fAngle = fAlpha * 0.25f;
}

// The direction of a directional halo is kept in the sprite's last three
// words.
tdstVector3D fn_stDirection(const tdstSprite3D& st)
{
    return {st.a_lUnused2[0], st.a_lUnused2[1], st.a_lUnused2[2]};
}

} // namespace

void fn_vCollectObjectHalos(const tdstObject3D* p_stObject, const tdstMatrix3D* p_stOrientation,
                            const tdstVector3D* p_stPosition, const void* p_vCar)
{
    if (!p_stObject || p_stObject->lNbHalos <= 0 || !p_stObject->p_stHaloPositions || !p_stObject->p_stHaloSprites)
        return;
    if (s_lQueued >= k_lMaxQueuedHalos) return;
    tdstQueuedHalos& st = s_a_stQueue[s_lQueued++];
    st.p_stObject = p_stObject;
    st.stOrientation = p_stOrientation ? *p_stOrientation : p_stObject->stOrientation;
    st.stPosition = p_stPosition ? *p_stPosition : p_stObject->stPosition;
    st.p_vCar = p_vCar;
}

void fn_vDisplayHalos(const tdstCameraFrame* p_stFrame)
{
    if (p_stFrame) {
        for (int32_t e = 0; e < s_lQueued; ++e) {
            const tdstQueuedHalos& stEntry = s_a_stQueue[e];
            const tdstObject3D* p_stObject = stEntry.p_stObject;
            const int32_t lCount = std::min(p_stObject->lNbHalos, NB_MAX_POINTS);
            tdstProjectionParams stParams{};
            stParams.lCount = lCount;
            stParams.p_stVertices = p_stObject->p_stHaloPositions;
            fn_vObjectToCameraSpace(stEntry.stOrientation, stEntry.stPosition, *p_stFrame, stParams);
            stParams.lFlags = 7;
            fn_xCall3DEngine(g_st3DEngineDll.ComputeProjections, stParams);
            // The viewing direction in the object's axes.
            tdstVector3D stView;
            fn_vMulTransposeMatrixVector(stEntry.stOrientation, p_stFrame->stOrientation.a_stRow[2], stView);
            for (int32_t h = 0; h < lCount; ++h) {
                tdstSprite3D& st = p_stObject->p_stHaloSprites[h];
                // A sprite with both bits or neither matches no branch and is drawn with the size
                // and alpha it already has.
                const uint32_t ulKind = st.ulFlags & (k_ulHaloDistanceFaded | k_ulHaloDirectional);
                if (ulKind == k_ulHaloDistanceFaded)
                    fn_vFadeByDistance(st, p_stObject->p_stHaloPositions[h], *p_stFrame);
                else if (ulKind == k_ulHaloDirectional)
                    fn_vFadeByAngle(st, fn_stDirection(st), stView, stEntry.p_vCar);
            }
            // Sprites are altered in place and belong to the object, so each entry is drawn
            // straight after its own fade. Otherwise an object queued twice, with two placements
            // or cars, would show the second fade both times.
            fn_xCall3DEngine(g_st3DEngineDll.fn_vDisplaySprites3D, p_stObject->p_stHaloSprites, lCount, 0);
        }
    }
    s_lQueued = 0;
}

void fn_vSetCarLightsHarderSource(tdfn_bCarLightsHarder pfnSource)
{
    s_pfnLightsHarder = pfnSource;
}

void fn_vSetCarLightSource(tdfn_bCarLightModel pfnSource)
{
    s_pfnCarLights = pfnSource;
}

void fn_vCreateCarLightHalos()
{
    if (!s_pfnCarLights) return;
    tdstCarLightModel stModel{};
    // stModel is reused, so a field the source leaves unset for one car keeps the previous car's
    // value. The loop ends only when the source answers false.
    for (int32_t lCar = 0; s_pfnCarLights(lCar, &stModel); ++lCar) fn_vCreateModelLightHalos(stModel);
}

// Tries 4 sections by 6 groups by 4 places by 5 kinds, 480 lookups in all; an entry that fails a
// test is skipped and the rest go on.
void fn_vCreateModelLightHalos(const tdstCarLightModel& stModel)
{
    if (!stModel.pp_stParts || !stModel.pfnEntry) return;
    const int32_t lFlare = fn_xCall3DEngine(g_st3DEngineDll.Material2IdTextureDll, stModel.szTextureSet, "flare");
    if (lFlare < 0) return;
    auto fn_p_stPart = [&](int32_t l) -> tdstObject3D* {
        return l >= 0 && l < stModel.lNbParts ? stModel.pp_stParts[l] : nullptr;
    };
    for (int32_t lSection = 1; lSection <= 4; ++lSection)
        for (int32_t lGroup = 0; lGroup < 6; ++lGroup)
            for (int32_t lPlace = 0; lPlace < 4; ++lPlace)
                for (int32_t lKind : a_lLightKinds) {
                    const tdstCarLightEntry stEntry =
                        stModel.pfnEntry(stModel.p_vLightTable, lSection, lGroup, lPlace, lKind);
                    tdstObject3D* p_stLight = fn_p_stPart(stEntry.lLightPart);
                    tdstObject3D* p_stCarrier = fn_p_stPart(stEntry.lCarrierPart);
                    if (!p_stLight || !p_stCarrier) continue;
                    // The triangle test protects fn_vSetLampFlareLight, which reads the first
                    // triangle unchecked; the centre and size need three vertices.
                    if (p_stLight->wNbTriangles <= 0 || !p_stLight->p_stTriangles || p_stLight->wNbVertices < 3 ||
                        !p_stLight->p_stVertices)
                        continue;
                    if (p_stCarrier->lNbHalos >= k_lMaxCarrierHalos) continue;
                    if (p_stCarrier->lNbHalos <= 0 && !fn_bAllocHaloArrays(p_stCarrier, k_lMaxCarrierHalos)) continue;
                    const tdstVertex3D* v = p_stLight->p_stVertices;
                    tdstVector3D stPosition;
                    // Summed in 64 bits, since three 32-bit coordinates can overflow; the division
                    // drops the fraction, so 10, 20 and 33 give 21.
                    for (int a = 0; a < 3; ++a)
                        stPosition[a] = int32_t((int64_t(v[0][a]) + v[1][a] + v[2][a]) / 3);
                    const tdstVector3D* a_stHalos = p_stCarrier->p_stHaloPositions;
                    // Several table entries may name the same light part. Its centre comes from
                    // the same integers each time, so an exact comparison finds the repeat and the
                    // first halo is kept.
                    if (std::find(a_stHalos, a_stHalos + p_stCarrier->lNbHalos, stPosition) !=
                        a_stHalos + p_stCarrier->lNbHalos)
                        continue;
                    double dLargest = 0.0;
                    for (int k = 0; k < 3; ++k) {
                        double d2 = 0.0;
                        for (int a = 0; a < 3; ++a) {
                            const double d = fn_dUnits(int64_t(v[k][a]) - stPosition[a]);
                            d2 += d * d;
                        }
                        dLargest = std::max(dLargest, std::sqrt(d2));
                    }
                    tdstSprite3D st{};
                    // Twice the distance from the centre to the farthest corner. Corners at (0,0),
                    // (3,0) and (0,3) units have their centre at (1,1) and a farthest distance of
                    // 2.236, so the size is 4.47.
                    st.fSizeX = st.fSizeY = float(2.0 * dLargest);
                    fn_vSetBaseSize(st, st.fSizeX, st.fSizeY);
                    st.lTextureSlot = lFlare;
                    st.ulFlags = k_ulCarHaloFlags;
                    if (lKind >= 11) st.ulFlags |= k_ulHaloDrawn | k_ulHaloCarStatus;
                    fn_vSetLampFlareLight(st, p_stLight, 128.0f, stPosition);
                    p_stCarrier->p_stHaloPositions[p_stCarrier->lNbHalos] = stPosition;
                    p_stCarrier->p_stHaloSprites[p_stCarrier->lNbHalos] = st;
                    ++p_stCarrier->lNbHalos;
                }
}

void fn_vAddMarkerPoint(tdstObject3D* p_stObject, const tdstVector3D& stCorner0, const tdstVector3D& stCorner1,
                        const tdstVector3D& stCorner2, uint8_t ucTag)
{
    if (g_lNbMarkerPoints >= k_lMaxMarkerPoints) return;
    tdstMarkerPoint& stMarker = g_a_stMarkerPoints[g_lNbMarkerPoints++];
    stMarker.p_stObject = p_stObject;
    for (int a = 0; a < 3; ++a)
        stMarker.stCentre[a] = int32_t((int64_t(stCorner0[a]) + stCorner1[a] + stCorner2[a]) / 3);
    stMarker.ucTag = ucTag;
}

// Parts form the outer loop, so results come grouped by part in the order of the array, and in
// table order within a part. Either output array may be null; the count still rises, which allows
// counting alone.
int32_t fn_lGetCarMarkerPoints(const tdstObject3D* const a_p_stBodyParts[9], tdstVector3D* a_stPositions,
                               uint8_t* a_ucTags, int32_t lCapacity)
{
    if (!a_p_stBodyParts) return 0;
    int32_t lCount = 0;
    for (int32_t p = 0; p < 9; ++p) {
        if (!a_p_stBodyParts[p]) continue;
        for (int32_t m = 0; m < g_lNbMarkerPoints; ++m) {
            if (g_a_stMarkerPoints[m].p_stObject != a_p_stBodyParts[p]) continue;
            if (lCount >= lCapacity) return lCount;
            if (a_stPositions) a_stPositions[lCount] = g_a_stMarkerPoints[m].stCentre;
            if (a_ucTags) a_ucTags[lCount] = g_a_stMarkerPoints[m].ucTag;
            ++lCount;
        }
    }
    return lCount;
}

void fn_vMirrorMarkerPoints()
{
    for (int32_t m = 0; m < g_lNbMarkerPoints; ++m)
        g_a_stMarkerPoints[m].stCentre.y = fn_lWrapNeg(g_a_stMarkerPoints[m].stCentre.y);
}

// Works in two passes: the text is parsed in full into a_stBlocks, and objects are touched only
// afterwards, so malformed text leaves existing halos alone. Empty text answers 0.
int32_t fn_lReadHaloText(const char* szText, tdstObject3D* (*pfnSector)(const char* szName))
{
    if (!szText) return -1;
    struct tdstBlock {
        tdstObject3D* p_stObject;
        std::vector<tdstVector3D> a_stPositions;
        std::vector<tdstSprite3D> a_stSprites;
    };
    std::vector<tdstBlock> a_stBlocks;
    std::istringstream stIn(szText);
    auto fn_lFix = [](double d) { return int32_t(std::lround(d * 65536.0)); };
    std::string szName;
    while (stIn >> szName) {
        int32_t lCount = 0;
        if (!(stIn >> lCount) || lCount < 0 || lCount > NB_MAX_POINTS) return -1;
        tdstBlock stBlock{pfnSector ? pfnSector(szName.c_str()) : nullptr, {}, {}};
        for (int32_t h = 0; h < lCount; ++h) {
            double x, y, z, fSizeX, fSizeY, r, g, b, a;
            uint32_t ulFlags;
            std::string szSet, szTexture;
            if (!(stIn >> x >> y >> z >> fSizeX >> fSizeY >> r >> g >> b >> a >> ulFlags >> szSet >> szTexture))
                return -1;
            tdstSprite3D st{};
            st.fSizeX = float(fSizeX);
            st.fSizeY = float(fSizeY);
            fn_vSetBaseSize(st, st.fSizeX, st.fSizeY);
            for (int k = 0; k < 5; ++k) {
                st.a_fRed[k] = float(r);
                st.a_fGreen[k] = float(g);
                st.a_fBlue[k] = float(b);
                st.a_fAlpha[k] = float(a);
            }
            st.ulFlags = ulFlags | k_ulHaloDrawn;
            st.lTextureSlot =
                fn_xCall3DEngine(g_st3DEngineDll.Material2IdTextureDll, szSet.c_str(), szTexture.c_str());
            stBlock.a_stPositions.push_back({fn_lFix(x), fn_lFix(y), fn_lFix(z)});
            stBlock.a_stSprites.push_back(st);
        }
        a_stBlocks.push_back(std::move(stBlock));
    }
    int32_t lAttached = 0;
    for (tdstBlock& stBlock : a_stBlocks) {
        if (!stBlock.p_stObject) continue;
        const int32_t lCount = int32_t(stBlock.a_stSprites.size());
        // Clearing the count and pointers first means that a block with count 0 removes its
        // sector's halos. Replaced arrays that were made here stay in s_a_stHaloArrays until
        // fn_vClearHalos.
        stBlock.p_stObject->lNbHalos = 0;
        stBlock.p_stObject->p_stHaloPositions = nullptr;
        stBlock.p_stObject->p_stHaloSprites = nullptr;
        if (lCount == 0) continue;
        if (!fn_bAllocHaloArrays(stBlock.p_stObject, lCount)) return -1;
        std::copy(stBlock.a_stPositions.begin(), stBlock.a_stPositions.end(), stBlock.p_stObject->p_stHaloPositions);
        std::copy(stBlock.a_stSprites.begin(), stBlock.a_stSprites.end(), stBlock.p_stObject->p_stHaloSprites);
        stBlock.p_stObject->lNbHalos = lCount;
        lAttached += lCount;
    }
    return lAttached;
}

// Also forgets both callback sources, so they must be registered again before the next race start,
// or fn_vCreateCarLightHalos does nothing. Freeing the arrays does not reset the objects'
// pointers, so objects given halos here must not be queued afterwards.
void fn_vClearHalos()
{
    s_lQueued = 0;
    std::fill(std::begin(s_a_stQueue), std::end(s_a_stQueue), tdstQueuedHalos{});
    s_pfnLightsHarder = nullptr;
    s_pfnCarLights = nullptr;
    s_a_stHaloArrays.clear();
    std::fill(std::begin(g_a_stMarkerPoints), std::end(g_a_stMarkerPoints), tdstMarkerPoint{});
    g_lNbMarkerPoints = 0;
}

void fn_vSetLampFlareLight(tdstSprite3D& stFlare, const tdstObject3D* p_stLight, float fAlpha,
                           const tdstVector3D& stCentre)
{
    // The first triangle's mapping word is read as 0xRRGGBB, so 0xFF8040 gives red 255, green 128
    // and blue 64, the same for all five colour entries.
    const uint32_t ulColour = uint32_t(p_stLight->p_stTriangles[0].ulMapping);
    for (int k = 0; k < 5; ++k) {
        stFlare.a_fRed[k] = float((ulColour >> 16) & 0xFF);
        stFlare.a_fGreen[k] = float((ulColour >> 8) & 0xFF);
        stFlare.a_fBlue[k] = float(ulColour & 0xFF);
        stFlare.a_fAlpha[k] = fAlpha;
    }
    // A zero vector would stop the game: a light at the origin keeps none.
    tdstVector3D stDirection = stCentre;
    if (stDirection != tdstVector3D{0, 0, 0}) fn_lNormalizeVectorSafe(stDirection);
    stFlare.a_lUnused2[0] = stDirection.x;
    stFlare.a_lUnused2[1] = stDirection.y;
    stFlare.a_lUnused2[2] = stDirection.z;
}
