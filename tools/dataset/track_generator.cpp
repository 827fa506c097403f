// tools/dataset/track_generator.cpp — tracks from a short description.
#include "track_generator.h"

#include "collision_decor.h"
#include "anim_writer.h"
#include "race_writer.h"
#include "hud_writer.h"
#include "hudlayout_writer.h"
#include "levelset_writer.h"
#include "ambience_writer.h"

#include "datafile.h"
#include "datafile_writer.h"
#include "byteio.h"
#include "dataconst.h"
#include "object3d.h"

#include <algorithm>
#include <climits>
#include <cmath>
#include <cstdio>

namespace {

constexpr int32_t k_lOne = 0x10000;
constexpr uint32_t k_ulGroundFace = 1u << 27;   // a wheel can stand on it
constexpr uint32_t k_ulWallFace = 1u << 31;     // a car's body hits it
constexpr uint32_t k_ulSparkFace = 1u << 20;    // and scrapes sparks off it
constexpr uint32_t k_ulFaceTransparent = 1u << 5, k_ulGlassAlpha = 128, k_ulFaceDoubleSided = 1u << 16;
// A road sector sees this much road either way (metres; the neighbour
// distance the game's own list builder takes), in at most as many sectors as
// a sector's list holds.
constexpr double k_dSeenRoad = 300.0;
constexpr size_t k_ulMostVisibleSectors = 100;
// How far out on the verge the cones stand (metres).
constexpr double k_dConeOut = 6.0;
// ... and the start banner beyond the road's edge.
constexpr double k_dBannerOut = 2.0;

// Kinds of the files written here (the game's table of data file names).
constexpr long k_lKindSectors = 4, k_lKindZones = 5, k_lKindGroundKinds = 12, k_lKindCameras = 13,
               k_lKindCamerasReversed = 14, k_lKindLightDay = 17, k_lKindLightNight = 18, k_lKindDecor = 24,
               k_lKindDecorReversed = 25, k_lKindHaloDay = 28, k_lKindHaloNight = 29, k_lKindParticleDay = 30,
               k_lKindParticleNight = 31, k_lKindProjectDay = 34, k_lKindProjectNight = 35,
               k_lKindMemStats = 56;

struct tdstTextureArea {
    const char* szName;
    int32_t x0, y0, x1, y1;
    uint8_t r, g, b;
};
// One 256 x 256 page: every texture the tracks use.
constexpr tdstTextureArea k_a_stTextures[] = {
    {"road", 0, 0, 127, 127, 90, 90, 96},       {"verge", 128, 0, 255, 127, 60, 150, 50},
    {"wall", 0, 128, 63, 191, 170, 160, 150},   {"banner", 64, 128, 191, 159, 230, 40, 40},
    {"sign_a", 192, 128, 223, 159, 250, 220, 0}, {"sign_b", 224, 128, 255, 159, 0, 120, 250},
    {"cone", 0, 192, 31, 223, 255, 120, 0},     {"halo", 32, 192, 63, 223, 255, 255, 200},
    {"smoke", 64, 192, 95, 223, 200, 200, 200}, {"lamp", 96, 192, 127, 223, 220, 220, 230},
    // The cars' environment map: the sky over the grey of the track, by
    // day in the day set, darker in the night set.
    {"mapenv", 0, 224, 63, 255, 150, 170, 210},
};

std::vector<uint8_t> fn_a_ucPagePixels(bool bNight)
{
    std::vector<uint8_t> a_uc(k_ulTexturePageBytes, 0);
    for (const tdstTextureArea& st : k_a_stTextures)
        for (int32_t y = st.y0; y <= st.y1; ++y)
            for (int32_t x = st.x0; x <= st.x1; ++x) {
                const int32_t lShade = (((x >> 3) + (y >> 3)) & 1) ? 4 : 3;   // a checker in quarters
                const int32_t lNight = bNight ? 2 : 1;
                uint8_t* p = &a_uc[(size_t(y) * 256 + size_t(x)) * 3];
                p[0] = uint8_t(st.r * lShade / 4 / lNight);
                p[1] = uint8_t(st.g * lShade / 4 / lNight);
                p[2] = uint8_t(st.b * lShade / 4 / lNight);
            }
    return a_uc;
}

tdstTextureProjectSpec fn_stTrackProject(bool bNight)
{
    tdstTextureProjectSpec st;
    st.szName = bNight ? "night" : "day";
    st.lTotal = 1;
    tdstPageSpec stPage;
    int16_t wIndex = 0;
    for (const tdstTextureArea& stArea : k_a_stTextures) {
        tdstTextureSpec stTexture;
        stTexture.szName = std::string(stArea.szName) + ".tga";
        stTexture.szSecondName = std::string(stArea.szName) + ".bmp";
        stTexture.x0 = stArea.x0, stTexture.y0 = stArea.y0, stTexture.x1 = stArea.x1, stTexture.y1 = stArea.y1;
        stTexture.lIndex = 0;              // every texture in the project's one palette
        stTexture.ulFlags = 1;             // a colour texture, drawn as the renderer loads it
        stTexture.wIndex16 = wIndex++;
        // Faces showing the banner scroll it; those showing the first sign
        // face flip through both.
        const std::string szArea = stArea.szName;
        if (szArea == "banner" || szArea == "sign_a") stTexture.szAnimationName = szArea;
        stPage.a_stTextures.push_back(stTexture);
    }
    stPage.a_stTextures.push_back(fn_stDummyMapTexture());   // the HUD's mini-map
    stPage.a_ucPixels = fn_a_ucPagePixels(bNight);
    st.a_stPages.push_back(std::move(stPage));
    tdstAnimatedTextureSpec stBanner;
    stBanner.szName = "banner";
    stBanner.szSetName = st.szName;
    stBanner.ucKind = 0;
    stBanner.szScrolled = "banner";
    stBanner.lPeriodMs = 1000, stBanner.lDirection = 0, stBanner.lSpeed = 2;
    tdstAnimatedTextureSpec stSign;
    stSign.szName = "sign_a";
    stSign.szSetName = st.szName;
    stSign.ucKind = 1;
    stSign.a_szFrames = {"sign_a", "sign_b"};
    stSign.lPeriodMs = 500;
    stSign.a_lSequence = {0, 1, 1, 0};
    st.a_stAnimated = {stBanner, stSign};
    return st;
}

struct tdstVec {
    int32_t x, y, z;   // 16.16
};

std::array<int32_t, 3> fn_a_l(const tdstVec& v) { return {v.x, v.y, v.z}; }

tdstFaceSpec fn_stQuad(const char* szText, std::array<int32_t, 4> a_lVertex, uint32_t ulShade, uint32_t ulGround)
{
    tdstFaceSpec st;
    st.szText = szText;
    st.lKind = 4;
    st.a_lVertex = a_lVertex;
    st.ulFlags = ulShade | k_ulFaceDrawn | fn_ulGroundKindFlags(ulGround);
    if (ulShade == k_ulShadeTextured) st.a_a_lUV = {{{0, 0}, {k_lOne, 0}, {k_lOne, k_lOne}, {0, k_lOne}}};
    return st;
}

tdstObjectSpec fn_stFlatSquare(const char* szName, const char* szColour, int32_t x0, int32_t y0, int32_t x1,
                               int32_t y1, int32_t z)
{
    tdstObjectSpec st;
    st.szName = szName;
    st.a_a_lVertices = {{x0, y0, z}, {x1, y0, z}, {x1, y1, z}, {x0, y1, z}};
    st.a_stFaces = {fn_stQuad(szColour, {0, 1, 2, 3}, k_ulShadeFlat, 1)};
    return st;
}

std::vector<tdstDecorModelSpec> fn_a_stDecorModels()
{
    tdstDecorModelSpec stCone;
    stCone.stObject.szName = "cone";
    stCone.stObject.a_a_lVertices = {{-k_lOne / 4, -k_lOne / 4, 0}, {k_lOne / 4, -k_lOne / 4, 0},
                                     {k_lOne / 4, k_lOne / 4, 0},   {-k_lOne / 4, k_lOne / 4, 0},
                                     {0, 0, k_lOne * 3 / 4}};
    for (int32_t i = 0; i < 4; ++i) {
        tdstFaceSpec stFace;
        stFace.szText = "cone";
        stFace.lKind = 3;
        stFace.a_lVertex = {i, (i + 1) % 4, 4, 0};
        stFace.a_a_lUV = {{{0, k_lOne}, {k_lOne, k_lOne}, {k_lOne / 2, 0}, {0, 0}}};
        stFace.ulFlags = k_ulShadeTextured | k_ulFaceDrawn | fn_ulGroundKindFlags(2);
        stCone.stObject.a_stFaces.push_back(stFace);
    }
    stCone.bMovable = true;
    stCone.a_lMovable = {k_lOne, 2 * k_lOne, 3 * k_lOne, 4 * k_lOne, 10, 5 * k_lOne};
    for (const auto& a_lCorner : stCone.stObject.a_a_lVertices)
        if (a_lCorner[2] == 0)   // the base corners share the cone's mass
            stCone.a_a_lContacts.push_back({k_lOne / 8, a_lCorner[0], a_lCorner[1], a_lCorner[2], k_lOne / 4});

    tdstDecorModelSpec stLamp;
    stLamp.stObject = fn_stBox("lamppost", "c0c0c0", k_ulShadeFlat, k_lOne / 8, 6 * k_lOne);
    tdstDecorModelSpec stFence;
    stFence.stObject = fn_stBox("fence", "wall", k_ulShadeTextured, k_lOne, k_lOne);
    stFence.stObject.a_stFaces[0] = fn_stQuad("wall", {0, 1, 5, 4}, k_ulShadeTextured, 2);
    tdstDecorModelSpec stBanner;
    stBanner.stObject = fn_stBox("banner", "banner", k_ulShadeTextured, 2 * k_lOne, k_lOne);
    tdstDecorModelSpec stSign;
    stSign.szSetName = "night";   // replaced by the race's lighting
    stSign.stObject = fn_stBox("sign", "sign_a", k_ulShadeTextured, k_lOne / 2, 2 * k_lOne);
    for (auto& st : stLamp.stObject.a_stFaces) st.ulFlags = k_ulShadeFlat | k_ulFaceDrawn | fn_ulGroundKindFlags(2);
    return {stCone, stLamp, stFence, stBanner, stSign};
}
enum { E_MODEL_CONE, E_MODEL_LAMP, E_MODEL_FENCE, E_MODEL_BANNER, E_MODEL_SIGN };

} // namespace

tdstObjectSpec fn_stBox(const char* szName, const char* szText, uint32_t ulShade, int32_t lHalf, int32_t lHeight)
{
    tdstObjectSpec st;
    st.szName = szName;
    for (int32_t z : {0, lHeight})
        for (auto [x, y] : {std::pair{-lHalf, -lHalf}, {lHalf, -lHalf}, {lHalf, lHalf}, {-lHalf, lHalf}})
            st.a_a_lVertices.push_back({x, y, z});
    for (int32_t i = 0; i < 4; ++i)
        st.a_stFaces.push_back(fn_stQuad(szText, {i, (i + 1) % 4, 4 + (i + 1) % 4, 4 + i}, ulShade, 2));
    st.a_stFaces.push_back(fn_stQuad(szText, {4, 5, 6, 7}, ulShade, 2));
    return st;
}


std::vector<tdstCentreSample> fn_a_stCentreLine(const tdstTrackDescription& stTrack)
{
    const auto& a_stCentre = stTrack.a_stCentre;
    const size_t n = a_stCentre.size();
    std::vector<tdstCentreSample> a_st;
    auto fn_stSample = [](double x, double y, double z, const tdstCentrePoint& stFlags) {
        return tdstCentreSample{std::llround(x * k_lOne), std::llround(y * k_lOne), std::llround(z * k_lOne),
                                stFlags.bTunnel, stFlags.bBridge};
    };
    // Two arcs meeting without a straight between them share a point: kept once.
    auto fn_vAdd = [&](const tdstCentreSample& st) {
        if (!a_st.empty() && a_st.back().x == st.x && a_st.back().y == st.y) return;
        a_st.push_back(st);
    };
    for (size_t i = 0; i < n; ++i) {
        const tdstCentrePoint& a = a_stCentre[(i + n - 1) % n];
        const tdstCentrePoint& p = a_stCentre[i];
        const tdstCentrePoint& b = a_stCentre[(i + 1) % n];
        const double ux0 = p.x - a.x, uy0 = p.y - a.y, wx0 = b.x - p.x, wy0 = b.y - p.y;
        const double dIn = std::sqrt(ux0 * ux0 + uy0 * uy0), dOut = std::sqrt(wx0 * wx0 + wy0 * wy0);
        const double ux = ux0 / dIn, uy = uy0 / dIn, wx = wx0 / dOut, wy = wy0 / dOut;
        const double dCross = ux * wy - uy * wx, dDot = ux * wx + uy * wy;
        if (stTrack.lCornerRadius <= 0 || std::fabs(dCross) < 1e-9 || dDot <= -0.999) {
            fn_vAdd(fn_stSample(p.x, p.y, p.z, p));
            continue;
        }
        // Tangent length R tan(turn / 2); at most half of either segment.
        const double dTanHalf = std::fabs(dCross) / (1.0 + dDot);
        const double dTangent = std::min({stTrack.lCornerRadius * dTanHalf, dIn / 2, dOut / 2});
        const double dRadius = dTangent / dTanHalf, dSign = dCross > 0 ? 1.0 : -1.0;
        const double x1 = p.x - ux * dTangent, y1 = p.y - uy * dTangent;
        const double z1 = p.z - (p.z - a.z) * dTangent / dIn, z2 = p.z + (b.z - p.z) * dTangent / dOut;
        const double cx = x1 - uy * dRadius * dSign, cy = y1 + ux * dRadius * dSign;
        // Directions along the arc by halving the turn until a piece is 12
        // degrees or less (cos 12 = 0.9781).
        std::vector<std::pair<double, double>> a_stDir = {{ux, uy}, {wx, wy}};
        for (double c = dDot; c < 0.9781; c = std::sqrt((1 + c) / 2)) {
            std::vector<std::pair<double, double>> a_stFiner;
            for (size_t k = 0; k + 1 < a_stDir.size(); ++k) {
                const double mx = a_stDir[k].first + a_stDir[k + 1].first, my = a_stDir[k].second + a_stDir[k + 1].second;
                const double dL = std::sqrt(mx * mx + my * my);
                a_stFiner.push_back(a_stDir[k]);
                a_stFiner.push_back({mx / dL, my / dL});
            }
            a_stFiner.push_back(a_stDir.back());
            a_stDir = std::move(a_stFiner);
        }
        const size_t m = a_stDir.size() - 1;
        for (size_t k = 0; k <= m; ++k) {
            const auto [dx, dy] = a_stDir[k];
            const double z = z1 + (z2 - z1) * double(k) / double(m);
            fn_vAdd(fn_stSample(cx + dy * dRadius * dSign, cy - dx * dRadius * dSign, z, 2 * k < m ? a : p));
        }
    }
    if (a_st.size() > 1 && a_st.back().x == a_st.front().x && a_st.back().y == a_st.front().y) a_st.pop_back();
    return a_st;
}

size_t fn_ulStartSegment(const std::vector<tdstCentreSample>& a_stCentre)
{
    size_t ulLongest = 0;
    double dLongest = -1.0;
    for (size_t i = 0; i < a_stCentre.size(); ++i) {
        const auto& a = a_stCentre[i];
        const auto& b = a_stCentre[(i + 1) % a_stCentre.size()];
        const double d = std::hypot(double(b.x - a.x), double(b.y - a.y));
        if (d > dLongest) dLongest = d, ulLongest = i;
    }
    return ulLongest;
}

tdstGeneratedTrack fn_stGenerateTrack(const tdstTrackDescription& stTrack)
{
    tdstGeneratedTrack stOut;
    const std::vector<tdstCentreSample> a_stCentre = fn_a_stCentreLine(stTrack);
    const size_t ulPoints = a_stCentre.size();
    const size_t ulStart = fn_ulStartSegment(a_stCentre);

    // Unit direction of each segment, and the joint directions between them.
    std::vector<std::pair<double, double>> a_stDirection(ulPoints), a_stJoint(ulPoints);
    for (size_t i = 0; i < ulPoints; ++i) {
        const auto& a = a_stCentre[i];
        const auto& b = a_stCentre[(i + 1) % ulPoints];
        const double dx = double(b.x - a.x), dy = double(b.y - a.y), dL = std::sqrt(dx * dx + dy * dy);
        a_stDirection[i] = {dx / dL, dy / dL};
    }
    for (size_t i = 0; i < ulPoints; ++i) {
        const auto& p = a_stDirection[(i + ulPoints - 1) % ulPoints];
        const auto& n = a_stDirection[i];
        const double dx = p.first + n.first, dy = p.second + n.second, dL = std::sqrt(dx * dx + dy * dy);
        a_stJoint[i] = {dx / dL, dy / dL};
    }

    // Cross-sections: left wall top, left verge edge, left road edge, right
    // road edge, right verge edge, right wall top.
    struct tdstSection {
        std::array<tdstVec, 6> a_stVertex;
        bool bTunnel, bBridge;
    };
    std::vector<tdstSection> a_stSections;
    for (size_t i = 0; i < ulPoints; ++i) {
        const auto& a = a_stCentre[i];
        const auto& b = a_stCentre[(i + 1) % ulPoints];
        const double dx = double(b.x - a.x) / k_lOne, dy = double(b.y - a.y) / k_lOne;
        const int32_t lPieces = std::max<int32_t>(1, int32_t(std::ceil(std::sqrt(dx * dx + dy * dy) / stTrack.lSectorLength)));
        if (i == ulStart) stOut.lStartSector = int32_t(a_stSections.size()) + lPieces / 2;
        for (int32_t k = 0; k < lPieces; ++k) {
            const auto& d = k == 0 ? a_stJoint[i] : a_stDirection[i];
            const int64_t cx = a.x + (b.x - a.x) * k / lPieces;
            const int64_t cy = a.y + (b.y - a.y) * k / lPieces;
            const int64_t cz = a.z + (b.z - a.z) * k / lPieces;
            const double nx = -d.second, ny = d.first;   // to the left
            auto fn_stAt = [&](int32_t lOffset, int32_t lRise) {
                return tdstVec{int32_t(cx + std::llround(nx * lOffset * k_lOne)),
                               int32_t(cy + std::llround(ny * lOffset * k_lOne)), int32_t(cz + int64_t(lRise) * k_lOne)};
            };
            const int32_t w = stTrack.lRoadHalfWidth, v = w + stTrack.lVergeWidth;
            a_stSections.push_back({{fn_stAt(v, stTrack.lWallHeight), fn_stAt(v, 0), fn_stAt(w, 0), fn_stAt(-w, 0),
                                     fn_stAt(-v, 0), fn_stAt(-v, stTrack.lWallHeight)},
                                    a.bTunnel, a.bBridge});
        }
    }

    // The cross-section along the start line, halfway along its segment:
    // the start decor stands on it.
    {
        const auto& a = a_stCentre[ulStart];
        const auto& b = a_stCentre[(ulStart + 1) % ulPoints];
        const double nx = -a_stDirection[ulStart].second, ny = a_stDirection[ulStart].first;
        const int32_t w = stTrack.lRoadHalfWidth, v = w + stTrack.lVergeWidth;
        const std::array<std::pair<int32_t, int32_t>, 6> a_stAcross = {
            {{v, stTrack.lWallHeight}, {v, 0}, {w, 0}, {-w, 0}, {-v, 0}, {-v, stTrack.lWallHeight}}};
        for (size_t p = 0; p < 6; ++p) {
            const auto [lOffset, lRise] = a_stAcross[p];
            stOut.a_a_lStartLine[p] = {int32_t((a.x + b.x) / 2 + std::llround(nx * lOffset * k_lOne)),
                                       int32_t((a.y + b.y) / 2 + std::llround(ny * lOffset * k_lOne)),
                                       int32_t((a.z + b.z) / 2 + int64_t(lRise) * k_lOne)};
        }
    }

    // Road sectors.
    const int32_t lRoad = int32_t(a_stSections.size());
    stOut.lRoadSectors = lRoad;
    int32_t lMinX = INT32_MAX, lMinY = INT32_MAX, lMaxX = INT32_MIN, lMaxY = INT32_MIN, lMinZ = INT32_MAX,
            lMaxZ = INT32_MIN;
    for (int32_t s = 0; s < lRoad; ++s) {
        const tdstSection& stA = a_stSections[size_t(s)];
        const tdstSection& stB = a_stSections[size_t((s + 1) % lRoad)];
        tdstObjectSpec stSector;
        char szName[16];
        std::snprintf(szName, sizeof szName, "S%03d", s);
        stSector.szName = szName;
        for (const auto* p_stSection : {&stA, &stB})
            for (const tdstVec& v : p_stSection->a_stVertex) {
                stSector.a_a_lVertices.push_back(fn_a_l(v));
                lMinX = std::min(lMinX, v.x), lMaxX = std::max(lMaxX, v.x);
                lMinY = std::min(lMinY, v.y), lMaxY = std::max(lMaxY, v.y);
                lMinZ = std::min(lMinZ, v.z), lMaxZ = std::max(lMaxZ, v.z);
            }
        stSector.a_stFaces = {
            fn_stQuad("road", {2, 3, 9, 8}, k_ulShadeTextured, 0),  fn_stQuad("verge", {1, 2, 8, 7}, k_ulShadeTextured, 1),
            fn_stQuad("verge", {3, 4, 10, 9}, k_ulShadeTextured, 1), fn_stQuad("808080", {0, 1, 7, 6}, k_ulShadeGouraud, 2),
            fn_stQuad("808080", {4, 5, 11, 10}, k_ulShadeGouraud, 2),
        };
        // The cars stand on the road and the verges.
        for (int f = 0; f < 3; ++f) stSector.a_stFaces[size_t(f)].ulFlags |= k_ulGroundFace;
        for (int f = 3; f < 5; ++f) stSector.a_stFaces[size_t(f)].ulFlags |= k_ulWallFace | k_ulSparkFace;
        if (stA.bTunnel) stSector.a_stFaces.push_back(fn_stQuad("404040", {0, 6, 11, 5}, k_ulShadeFlat, 2));
        if (s == stOut.lStartSector) {
            // A glass screen on the left wall along the start line, seen from
            // both sides: half-transparent, drawn after the opaque faces.
            const int32_t lBase = int32_t(stSector.a_a_lVertices.size());
            for (int iVertex : {0, 6}) {
                auto a_l = stSector.a_a_lVertices[size_t(iVertex)];
                a_l[2] += 2 * k_lOne;
                stSector.a_a_lVertices.push_back(a_l);
            }
            tdstFaceSpec stGlass = fn_stQuad("a0d8ff", {lBase, 0, 6, lBase + 1}, k_ulShadeFlat, 2);
            stGlass.ulFlags |= k_ulFaceTransparent | (k_ulGlassAlpha << 8) | k_ulFaceDoubleSided;
            stSector.a_stFaces.push_back(stGlass);
        }
        if (stA.bBridge) {
            // The river under the bridge, eight metres down.
            const int32_t lBase = int32_t(stSector.a_a_lVertices.size());
            for (int iVertex : {1, 4, 10, 7}) {
                auto a_l = stSector.a_a_lVertices[size_t(iVertex)];
                a_l[2] -= 8 * k_lOne;
                stSector.a_a_lVertices.push_back(a_l);
            }
            stSector.a_stFaces.push_back(fn_stQuad("2050b0", {lBase, lBase + 1, lBase + 2, lBase + 3}, k_ulShadeFlat, 3));
        }
        if (s == 0) {
            // The chimney's smoke point.
            tdstFaceSpec stMarker;
            stMarker.szText = "smoke";
            stMarker.lKind = 2;
            stMarker.a_lVertex = {0, 1, 2, 0};
            stSector.a_stFaces.push_back(stMarker);
        }
        stOut.a_stSectors.push_back(std::move(stSector));
    }
    // Ground, background and sky around everything.
    const int32_t lMargin = 50 * k_lOne;
    const int32_t x0 = lMinX - lMargin, y0 = lMinY - lMargin, x1 = lMaxX + lMargin, y1 = lMaxY + lMargin;
    // The ground and the sky take the ambience's light (flat colours would
    // stay the day's at night).
    tdstObjectSpec stGroundSquare = fn_stFlatSquare("ground", "3a7d2a", x0, y0, x1, y1, lMinZ - 10 * k_lOne);
    stGroundSquare.a_stFaces[0].ulFlags = (stGroundSquare.a_stFaces[0].ulFlags & ~k_ulShadeFlat) | k_ulShadeGouraud;
    stOut.a_stSectors.push_back(std::move(stGroundSquare));
    tdstObjectSpec stBackground;
    stBackground.szName = "background";
    for (int32_t z : {lMinZ - 10 * k_lOne, lMaxZ + 60 * k_lOne})
        for (auto [x, y] : {std::pair{x0, y0}, {x1, y0}, {x1, y1}, {x0, y1}}) stBackground.a_a_lVertices.push_back({x, y, z});
    for (int32_t i = 0; i < 4; ++i)
        stBackground.a_stFaces.push_back(fn_stQuad("506070", {4 + i, 4 + (i + 1) % 4, (i + 1) % 4, i}, k_ulShadeGouraud, 2));
    stOut.a_stSectors.push_back(std::move(stBackground));
    // The backdrop is seen from inside: its walls and the sky face inwards.
    tdstObjectSpec stSky = fn_stFlatSquare("sky", "87ceeb", x0, y0, x1, y1, lMaxZ + 60 * k_lOne);
    std::reverse(stSky.a_stFaces[0].a_lVertex.begin(), stSky.a_stFaces[0].a_lVertex.end());
    stSky.a_stFaces[0].ulFlags = (stSky.a_stFaces[0].ulFlags & ~k_ulShadeFlat) | k_ulShadeGouraud;
    stOut.a_stSectors.push_back(std::move(stSky));
    const int32_t lGround = lRoad, lBack = lRoad + 1, lSky = lRoad + 2;
    if (stTrack.bTurningSign) {
        // A tall sign beyond the left wall at the start line, turning about
        // its post: four metres out from the wall's top.
        tdstObjectSpec stSign = fn_stBox("sign", "sign_a", k_ulShadeTextured, k_lOne, 6 * k_lOne);
        const auto& a_lWall = stOut.a_a_lStartLine[0];
        const auto& a_lRoadEdge = stOut.a_a_lStartLine[2];
        const double dx = a_lWall[0] - a_lRoadEdge[0], dy = a_lWall[1] - a_lRoadEdge[1], dL = std::hypot(dx, dy);
        const int32_t lOutX = int32_t(std::llround(dx / dL * 4 * k_lOne)), lOutY = int32_t(std::llround(dy / dL * 4 * k_lOne));
        for (auto& a_l : stSign.a_a_lVertices) {
            a_l[0] += a_lWall[0] + lOutX;
            a_l[1] += a_lWall[1] + lOutY;
            a_l[2] += a_lWall[2] - stTrack.lWallHeight * k_lOne;
        }
        stOut.lSignSector = int32_t(stOut.a_stSectors.size());
        stOut.a_stSectors.push_back(std::move(stSign));
    }
    for (int32_t s = 0; s < lRoad && stOut.lBridgeSector < 0; ++s)
        if (a_stSections[size_t(s)].bBridge) stOut.lBridgeSector = s;

    // Zones: each road sector sees the road either side of it, nearest
    // first, for as far as a long straight's sector would show (a bend's
    // short sectors would show a few metres of road alone), and the backdrop.
    std::vector<double> a_dSectorLength(size_t(lRoad), 0.0);
    for (int32_t s = 0; s < lRoad; ++s) {
        const tdstVec& a = a_stSections[size_t(s)].a_stVertex[2];
        const tdstVec& b = a_stSections[size_t((s + 1) % lRoad)].a_stVertex[2];
        a_dSectorLength[size_t(s)] = std::hypot(double(b.x - a.x), double(b.y - a.y)) / k_lOne;
    }
    for (int32_t s = 0; s < lRoad; ++s) {
        tdstZoneSpec stZone;
        stZone.lSector = s;
        stZone.ulFlags = 1u | (a_stSections[size_t(s)].bTunnel ? 4u : 0u);
        stZone.a_lNeighbours = {(s + lRoad - 1) % lRoad, (s + 1) % lRoad};
        // The road between a sector and one k on, either way.
        double dBehind = 0.0, dAhead = 0.0;
        for (int32_t k = 2; 2 * k <= lRoad && stZone.a_lNeighbours.size() + 2 <= k_ulMostVisibleSectors; ++k) {
            dBehind += a_dSectorLength[size_t((s + lRoad - k + 1) % lRoad)];
            dAhead += a_dSectorLength[size_t((s + k - 1) % lRoad)];
            if (dBehind >= k_dSeenRoad && dAhead >= k_dSeenRoad) break;
            if (dBehind < k_dSeenRoad) stZone.a_lNeighbours.push_back((s + lRoad - k) % lRoad);
            if (dAhead < k_dSeenRoad && (s + k) % lRoad != (s + lRoad - k) % lRoad) stZone.a_lNeighbours.push_back((s + k) % lRoad);
        }
        stZone.a_lBackground = {lGround, lBack, lSky};
        if (stOut.lSignSector >= 0) stZone.a_lBackground.push_back(stOut.lSignSector);
        stOut.a_stZones.push_back(stZone);
    }
    // Leaving the road for the ground beside it puts the car back.
    stOut.a_stZones.push_back({lGround, 0, 2 | 0x100, {}, {}});
    for (int32_t s : {lBack, lSky}) stOut.a_stZones.push_back({s, 0, 2, {}, {}});
    if (stOut.lSignSector >= 0) stOut.a_stZones.push_back({stOut.lSignSector, 0, 2, {}, {}});

    // Ground kinds: road, verge, wall, river. The colour (red in the low
    // byte) tints the puffs a wheel raises: a sliding wheel on the road
    // smokes grey and lays skid marks, the verge throws up brown dust.
    constexpr int32_t k_lRoadSmoke = 0x008C9CA8, k_lVergeDust = 0x00486E8C, k_lWallGrey = 0x00A0A0A0,
                      k_lRiverSpray = 0x00E0D0C0;
    constexpr uint8_t k_ucDust = 1, k_ucSkid = 4, k_ucSmoke = 8;
    stOut.a_stGroundKinds = {
        {{k_lOne, 0, k_lOne / 32, k_lRoadSmoke}, k_ucSkid | k_ucSmoke, {k_lOne, 0, k_lOne, 0, k_lOne, 0}},   // full grip, rolls free
        {{k_lOne * 7 / 10, k_lOne / 4, k_lOne / 4, k_lVergeDust}, k_ucDust, {k_lOne / 2, -k_lOne, 0, 3, k_lOne / 2, 7}},   // 0.7, drags
        {{0, 0, 0, k_lWallGrey}, 0, {0, 0, 0, 0, 0, 0}},
        {{k_lOne / 8, k_lOne / 8, k_lOne / 2, k_lRiverSpray}, 0, {k_lOne / 4, 0, 0, 0, 0, 0}},
    };
    stOut.a_stProjects[0] = fn_stTrackProject(false);
    stOut.a_stProjects[1] = fn_stTrackProject(true);

    // Lamp posts every other sector counted from the start line's, the one
    // there on the line itself (their halos follow them).
    auto fn_bLampIn = [&](int32_t s) { return (s - stOut.lStartSector + lRoad) % lRoad % 2 == 0; };
    auto fn_a_lLampIn = [&](int32_t s) {
        return s == stOut.lStartSector ? stOut.a_a_lStartLine[1] : fn_a_l(a_stSections[size_t(s)].a_stVertex[1]);
    };

    // Decor: cones to hit, lamp posts with halos, a keyed fence, the banner
    // on the start line and the sign two sectors on from it (the way of the
    // race). Reversed, the cones stand elsewhere.
    for (int iReversed = 0; iReversed < 2; ++iReversed) {
        tdstDecorSpec& stDecor = stOut.a_stDecor[iReversed];
        stDecor.a_stNodes = {{1, 0, 1}, {2, 0, 2}, {1, 1, -1}};
        stDecor.a_stModels = fn_a_stDecorModels();
        // At most one every two sectors' length of road: a bend's short
        // sectors would line its edge with them.
        double dSinceCone = 1e9;
        for (int32_t s = iReversed + 1; s < lRoad; dSinceCone += a_dSectorLength[size_t(s)], ++s) {
            if (dSinceCone < 2.0 * stTrack.lSectorLength - 1e-6) continue;
            dSinceCone = 0.0;
            tdstInstanceSpec stCone;
            stCone.lModel = E_MODEL_CONE;
            // On the verge, clear of the road's edge the opponents pass by.
            const tdstVec& stEdge = a_stSections[size_t(s)].a_stVertex[2];
            const tdstVec& stVerge = a_stSections[size_t(s)].a_stVertex[1];
            const double dOut = std::min(1.0, k_dConeOut / std::max(1, stTrack.lVergeWidth));
            stCone.a_lPosition = {int32_t(stEdge.x + std::llround((stVerge.x - stEdge.x) * dOut)),
                                  int32_t(stEdge.y + std::llround((stVerge.y - stEdge.y) * dOut)), stEdge.z};
            stDecor.a_stCollidables.push_back(stCone);
        }
        stDecor.a_a_stSectorObjects.resize(stOut.a_stSectors.size());
        for (int32_t s = 0; s < lRoad; ++s) {
            auto& a_stList = stDecor.a_a_stSectorObjects[size_t(s)];
            if (fn_bLampIn(s)) {
                tdstInstanceSpec stLamp;
                stLamp.lModel = E_MODEL_LAMP;
                stLamp.a_lPosition = fn_a_lLampIn(s);
                a_stList.push_back(stLamp);
            }
            if (s == 1) {
                tdstInstanceSpec stFence;
                stFence.lModel = E_MODEL_FENCE;
                stFence.a_stLinks = {{0, 5}, {1, 6}, {2, 7}};
                stFence.a_lPosition = fn_a_l(a_stSections[1].a_stVertex[4]);
                a_stList.push_back(stFence);
            }
            const int32_t lSignSector = (stOut.lStartSector + (iReversed ? lRoad - 2 : 2)) % lRoad;
            if (s == stOut.lStartSector) {
                tdstInstanceSpec stBanner;
                stBanner.lModel = E_MODEL_BANNER;
                // Raised beside the road's right edge, above the cars' heads,
                // in sight of the grid however wide the run-off.
                const auto& a_lRoad = stOut.a_a_lStartLine[3];
                const auto& a_lVerge = stOut.a_a_lStartLine[4];
                const double dOut = std::min(1.0, k_dBannerOut / std::max(1, stTrack.lVergeWidth));
                for (size_t k = 0; k < 3; ++k)
                    stBanner.a_lPosition[k] = int32_t(a_lRoad[k] + std::llround((a_lVerge[k] - a_lRoad[k]) * dOut));
                stBanner.a_lPosition[2] += 3 * k_lOne;
                a_stList.push_back(stBanner);
            } else if (s == lSignSector) {
                tdstInstanceSpec stAd;
                stAd.lModel = E_MODEL_SIGN;
                stAd.a_lPosition = fn_a_l(a_stSections[size_t(s)].a_stVertex[4]);
                a_stList.push_back(stAd);
            }
        }
    }

    // Three trackside cameras a third of a lap apart; reversed in the other
    // order. Every set holds the three in driving order, so each set covers
    // the whole lap and steps forward and backward around it: set 0 fixed
    // cameras, set 1 tracking ones (reference distance 20.0), set 2 fixed.
    for (int iReversed = 0; iReversed < 2; ++iReversed) {
        for (int32_t c = 0; c < 3; ++c) {
            const int32_t s = iReversed ? (lRoad - 1 - c * lRoad / 3) : c * lRoad / 3;
            tdstTrackCameraSpec stCamera;
            const tdstVec v = a_stSections[size_t(s)].a_stVertex[0];
            fn_vPutS32(stCamera.a_ucPosition.data(), 0, v.x);
            fn_vPutS32(stCamera.a_ucPosition.data(), 4, v.y);
            fn_vPutS32(stCamera.a_ucPosition.data(), 8, v.z + 4 * k_lOne);
            fn_vPutS32(stCamera.a_ucPosition.data(), 12, s);
            fn_vPutS32(stCamera.a_ucPosition.data(), 48, 20 * k_lOne);   // reference distance
            fn_vPutS32(stCamera.a_ucPosition.data(), 52, 110000);        // field of view
            stCamera.a_lAngles = {0, 0, c * 0x4000};
            stOut.a_stCameras[iReversed].push_back(stCamera);
        }
        for (int32_t lSet = 0; lSet < 3; ++lSet) {
            tdstCameraListSpec stList;
            stList.lCamera = lSet;
            // Camera records of the set's entries, then class, type and the step flags.
            stList.a_a_uwArrays[0] = {0, 1, 2};
            stList.a_a_uwArrays[1] = {1, 1, 1};
            stList.a_a_uwArrays[2] = std::vector<uint16_t>(3, uint16_t(lSet == 1 ? 1 : 0));
            stList.a_a_uwArrays[3] = {1, 1, 1};
            stList.a_a_uwArrays[4] = {1, 1, 1};
            stList.lLimit = 2;
            stList.a_stEntries = {{0, 100 + lSet, 200 + lSet, uint8_t(lSet)}, {1, 300, 400, 1}, {5, 1, 1, 1}};
            stOut.a_stCameraLists[iReversed].push_back(stList);
        }
    }

    // Vertex lighting, emitters and halos, by day and by night.
    for (int iNight = 0; iNight < 2; ++iNight) {
        for (const tdstObjectSpec& stSector : stOut.a_stSectors) {
            // Four 16-bit values a vertex: the base (0 the ambience's first
            // light, which the backdrop is drawn with, so the sky and its
            // walls take the background light; 1 its second), then the red,
            // green and blue added to it. The ground keeps its colour by day
            // (the renderers' neutral level is 510) and darkens by night.
            const bool bSky = stSector.szName == "sky" || stSector.szName == "background";
            const bool bGround = stSector.szName == "ground";
            std::vector<std::array<uint8_t, 8>> a_stLights;
            for (size_t v = 0; v < stSector.a_a_lVertices.size(); ++v) {
                const int16_t wLevel = int16_t((v % 4) * 10);
                std::array<int16_t, 4> a_w = {1, wLevel, wLevel, int16_t(wLevel + (iNight ? 30 : 0))};
                if (bSky) a_w = {0, 0, 0, 0};
                if (bGround) a_w = iNight ? std::array<int16_t, 4>{1, 0, 0, -40} : std::array<int16_t, 4>{1, -90, -90, -70};
                std::array<uint8_t, 8> a_uc{};
                for (int i = 0; i < 4; ++i) {
                    a_uc[size_t(2 * i)] = uint8_t(uint16_t(a_w[i]) & 0xFF);
                    a_uc[size_t(2 * i + 1)] = uint8_t(uint16_t(a_w[i]) >> 8);
                }
                a_stLights.push_back(a_uc);
            }
            stOut.a_a_stLights[iNight].push_back(std::move(a_stLights));
        }
        tdstEmitterBlockSpec stChimney;
        stChimney.szOwner = "S000";
        tdstEmitterSpec stEmitter;
        stEmitter.a_lValues = {k_lOne, 2 * k_lOne, 30, 0};
        for (int32_t p = 0; p < 2; ++p) {
            tdstEmitterSpec::Point stPoint;
            for (int32_t w = 0; w < 28; ++w) stPoint.a_lWords[size_t(w)] = (p + 1) * 100 + w;
            stPoint.szTexture = "smoke";
            stEmitter.a_stPoints.push_back(stPoint);
        }
        stChimney.a_stEmitters = {stEmitter};
        stOut.a_stEmitters[iNight] = {stChimney};
        for (int32_t s = 0; s < lRoad; ++s) {
            if (!fn_bLampIn(s)) continue;
            tdstHaloBlockSpec stBlock;
            stBlock.lSector = s;
            tdstHaloSpec stHalo;
            stHalo.szSetName = iNight ? "night" : "day";
            stHalo.szTexture = "halo";
            const auto a_lLamp = fn_a_lLampIn(s);
            stHalo.a_lPosition = {a_lLamp[0], a_lLamp[1], a_lLamp[2] + 6 * k_lOne};
            stHalo.a_fSize = {1.0f, 1.0f};
            stHalo.a_lWords27 = {1, 2, 3};
            // A textured glow blended over the scene, leaving depth alone.
            stHalo.lWord26 = 0x4 | 0x20 | 0x80000;
            stHalo.a_ucCorner = {255, 240, 200, uint8_t(iNight ? 255 : 96)};
            stHalo.a_ucCentre = {255, 255, 255, uint8_t(iNight ? 255 : 128)};
            stBlock.a_stHalos = {stHalo};
            stOut.a_stHalos[iNight].push_back(stBlock);
        }
    }
    fn_vAddCollisionDecor(stOut);
    return stOut;
}

bool fn_bWriteTrack(const std::filesystem::path& root, const tdstTrackDescription& stTrack)
{
    const tdstGeneratedTrack st = fn_stGenerateTrack(stTrack);
    std::vector<std::pair<long, std::vector<uint8_t>>> a_stFiles = {
        {k_lKindSectors, fn_a_ucSectorsFile(st.a_stSectors)},
        {k_lKindZones, fn_a_ucZonesFile(st.a_stZones)},
        {k_lKindGroundKinds, fn_a_ucGroundKindsFile(st.a_stGroundKinds)},
        {k_lKindProjectDay, fn_a_ucTextureProject(st.a_stProjects[0])},
        {k_lKindProjectNight, fn_a_ucTextureProject(st.a_stProjects[1])},
        {k_lKindDecor, fn_a_ucDecorFile(st.a_stDecor[0])},
        {k_lKindDecorReversed, fn_a_ucDecorFile(st.a_stDecor[1])},
        {k_lKindCameras, fn_a_ucTrackCamerasFile(st.a_stCameras[0], st.a_stCameraLists[0])},
        {k_lKindCamerasReversed, fn_a_ucTrackCamerasFile(st.a_stCameras[1], st.a_stCameraLists[1])},
        {k_lKindLightDay, fn_a_ucVertexLightingFile({0, -k_lOne / 2, -k_lOne}, st.a_a_stLights[0])},
        {k_lKindLightNight, fn_a_ucVertexLightingFile({k_lOne / 2, 0, -k_lOne}, st.a_a_stLights[1])},
        {k_lKindParticleDay, fn_a_ucParticleFile(st.a_stEmitters[0])},
        {k_lKindParticleNight, fn_a_ucParticleFile(st.a_stEmitters[1])},
        {k_lKindHaloDay, fn_a_ucHaloFile(st.a_stHalos[0])},
        {k_lKindHaloNight, fn_a_ucHaloFile(st.a_stHalos[1])},
        {k_lAmbienceFileKind, fn_a_ucAmbienceFile(fn_a_stDefaultAmbiences())},
    };
    const tdstTrackAnimationsSpec stAnimations = fn_stDefaultTrackAnimations(st);
    const std::vector<uint8_t> a_ucModels = fn_a_ucAnimModelFile(stAnimations.a_stModels, stAnimations.a_stAnimations);
    const std::vector<uint8_t> a_ucPositions = fn_a_ucAnimPositionsFile(stAnimations.stPositions);
    // The reversed decor numbers its crates otherwise: the launcher takes
    // that direction's first.
    tdstAnimPositionsSpec stReversedPositions = stAnimations.stPositions;
    for (tdstAnimObjectSpec& stObject : stReversedPositions.a_stObjects)
        if (stObject.lCollision > 0) stObject.lCollision = fn_lFirstCrate(st.a_stDecor[1]);
    a_stFiles.emplace_back(k_lKindAnimModel, a_ucModels);
    a_stFiles.emplace_back(k_lKindAnimModelReversed, a_ucModels);
    a_stFiles.emplace_back(k_lKindAnimPositions, a_ucPositions);
    a_stFiles.emplace_back(k_lKindAnimPositionsReversed, fn_a_ucAnimPositionsFile(stReversedPositions));
    fn_vAddRaceFiles(stTrack, st, a_stFiles);
    fn_vAppendHudTrackFiles(stTrack, a_stFiles);
    fn_vAppendLevelSetFiles(a_stFiles);
    std::vector<std::pair<std::string, uint32_t>> a_stSizes;
    for (const auto& [lKind, a_uc] : a_stFiles) a_stSizes.emplace_back(g_a_szDataFileNames[lKind], uint32_t(a_uc.size()));
    a_stFiles.emplace_back(k_lKindMemStats, fn_a_ucMemStatsFile(a_stSizes));

    const std::filesystem::path folder = root / "Databin" / "Tracks" / stTrack.szName;
    if (stTrack.bPacked) {
        std::vector<tdstPackedFileFixture> a_stPacked;
        for (const auto& [lKind, a_uc] : a_stFiles)
            a_stPacked.push_back({g_a_ulDataFileIds[lKind], fn_ulDataKindKey(lKind), a_uc});
        return fn_bWriteDataArchiveFixture(folder, a_stPacked);
    }
    for (const auto& [lKind, a_uc] : a_stFiles)
        if (!fn_bWriteDataFileFixture(folder, lKind, fn_ulDataKindKey(lKind), a_uc)) return false;
    return true;
}

std::vector<std::array<uint8_t, 28>> fn_a_a_ucDefaultCameraModes()
{
    std::vector<std::array<uint8_t, 28>> a_a_uc;
    for (uint8_t ucKind = 0; ucKind < 4; ++ucKind) {
        std::array<uint8_t, 28> a_uc{};
        // Class 0, types 0 to 3 (follow, chase with speed zoom, overview,
        // in-car); lengths 16.16.
        fn_vPutU32(a_uc.data(), 0, (uint32_t(ucKind) * 2 + 1) << 16);   // distance
        fn_vPutU32(a_uc.data(), 4, (uint32_t(ucKind) + 1) << 16);       // height
        fn_vPutU32(a_uc.data(), 16, ucKind);
        fn_vPutU32(a_uc.data(), 20, 110000);                            // field of view
        fn_vPutU32(a_uc.data(), 24, ucKind == 1 ? 1 : 0);               // speed zoom
        a_a_uc.push_back(a_uc);
    }
    return a_a_uc;
}

tdstTrackDescription fn_stOvalTrack()
{
    tdstTrackDescription st;
    st.szName = "Oval";
    st.bTurningSign = true;
    // Two 200 m straights joined by half circles the opponents take at race
    // speed: the corners of the rectangle round off into the ends. An
    // opponent takes a car ahead doing 20 or less for one standing and swerves
    // round it, so the ends are wide enough for the field to stay above that
    // through them (the default cars hold 6.5 sideways; the limits keep a
    // margin and a band below it). A wide road and run-off beside it leave a
    // full field room to pass.
    constexpr int32_t k_lEnd = 250;
    st.a_stCentre = {{-k_lEnd, 0, 0}, {200 + k_lEnd, 0, 0}, {200 + k_lEnd, 2 * k_lEnd, 0}, {-k_lEnd, 2 * k_lEnd, 0}};
    st.lCornerRadius = k_lEnd;
    st.lRoadHalfWidth = 8;
    st.lVergeWidth = 25;
    st.lSectorLength = 80;
    return st;
}

tdstTrackDescription fn_stHillsTrack()
{
    tdstTrackDescription st;
    st.szName = "Hills";
    st.a_stCentre = {{0, 0, 0},    {357, 0, 10},  {595, 119, 25, true}, {595, 357, 25},
                     {357, 476, 12, false, true}, {0, 476, 5}, {-190, 238, 0}};
    st.lSectorLength = 80;
    // Every corner as wide as the straights either side of it leave room
    // for, the lap as large as the oval's so the field stays above a standing
    // car's speed through them; with the oval's road and run-off.
    st.lCornerRadius = 255;
    st.lRoadHalfWidth = 8;
    st.lVergeWidth = 25;
    st.lWallHeight = 4;   // the tunnel's roof well over a car that climbs the verge
    st.bPacked = true;
    return st;
}
