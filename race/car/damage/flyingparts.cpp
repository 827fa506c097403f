// race/car/damage/flyingparts.cpp — detached car pieces as movable objects, the
// shard burst of the followed car, and the movable objects' restart.
#include "flyingparts.h"

#include "car.h"
#include "car3d.h"
#include "damagemodel.h"
#include "envfile.h"
#include "fatal.h"
#include "geometry.h"
#include "movable.h"
#include "object3d.h"
#include "random.h"
#include "sector.h"
#include "sectordraw.h"
#include "laps.h"
#include "replay.h"
#include "camera.h"
#include "frameclock.h"

#include <algorithm>
#include <cmath>
#include <cstring>
#include <vector>

// Copies a car's part into the next free slot of g_p_stMovableObjects, gives the copy its own
// vertices, box and contact points, and starts it moving beside the car. The pieces are the last
// g_lNbFlyingParts entries of that array, after the scenery's objects, and g_a_stFlyingParts
// records where each came from. A body piece of the car the camera follows can also start the
// shard burst: one object of loose triangles, moved by fn_vAnimateShards along the race clock.
// fn_vInitShards has to build that object before a burst can start. fn_vRestoreMovableObjects
// drops all pieces and puts the scenery back.
tdstFlyingPart g_a_stFlyingParts[k_lMaxFlyingParts];

namespace {

// The ring of vertex buffers and box records the pieces are copied into.
struct tdstFlyingPartBuffers {
    // Pieces point straight into these arrays, so an array must not be resized or freed while a
    // piece uses it.
    std::vector<tdstVertex3D> a_a_stVertices[k_lMaxFlyingParts];
    Prisme a_stBox[k_lMaxFlyingParts];
    tdstMovableContact a_a_stContacts[k_lMaxFlyingParts][k_lFlyingPartContacts];
    // Next slot to hand out. The ring is as long as the limit on pieces, so a slot comes round
    // again only after that many further detachments.
    int32_t lNext = 0;
};
tdstFlyingPartBuffers g_stBuffers;

// One shard's state.
struct tdstShard {
    int32_t lStart, lLast;              // race clock, 16.16 s
    double dHeading;                    // a
    int32_t lSpeed;                     // 16.16
    double dElevation;                  // b
    // Bits 0-2 stand for the three corners; a clear bit means that corner is moving down.
    uint32_t ulVertexFlags;             // a bit per corner: moving up
    int32_t lFlutter;                   // 16.16
    uint16_t uwRandom, uwSpin;
    tdstVector3D stOffset;
};

// The burst object and its buffers, built once.
struct tdstShardBurst {
    // The object points at the arrays below, and each triangle holds the address of its texture
    // entry, so a burst must stay where it was built: a copy would still refer to the first one.
    tdstObject3D stObject{};
    tdstVertex3D a_stVertices[3 * k_lShards]{};
    tdstTriangle a_stTriangles[k_lShards]{};
    tdstFaceUV a_stTextures[k_lShards]{};
    tdstShard a_stShard[k_lShards]{};
};
tdstShardBurst* g_p_stBurst = nullptr;

constexpr double k_dPi = 3.14159265358979323846;
constexpr int32_t k_lShardFaceFlags = 0x1001C;

// Truncates toward zero: 0.05 becomes 3276. The value has to lie within the 16.16 range, about
// -32768 to 32768, as the cast is not checked.
int32_t fn_lFx(double d) { return int32_t(d * 65536.0); }

// World point of a car-local point: the car's world matrix (axes as
// columns) and drawing position.
tdstVector3D fn_stCarToWorld(const tdstCar& stCar, const tdstVector3D& stLocal)
{
    // 16.16 products truncate, as everywhere in the car simulation.
    tdstVector3D stOut;
    for (int a = 0; a < 3; ++a) {
        int64_t x = 0;
        // The three products are added in 64 bits and shifted once, so an axis loses less than one
        // 16.16 step in all.
        for (int b = 0; b < 3; ++b) x += int64_t(stCar.a_lWorldMatrix.at(a, b)) * stLocal[b];
        stOut[a] = int32_t(x >> 16) + stCar.stWorldPosition[a];
    }
    return stOut;
}

tdstSector* fn_p_stSectorOfPiece(const tdstCar& stCar, const tdstVector3D& stPoint)
{
    // Tries the near places first: wheel 0's sector or the car's own, then its neighbours, then a
    // search of all sectors. A point in none of them gets the first sector, so the result is null
    // only when the scene has no sectors.
    tdstSector* p_stSector = stCar.stDynamics.a_stWheel[0].p_stSector;
    if (!p_stSector) p_stSector = fn_p_stGetSector(stCar.lSector);
    if (tdstSector* p_stHolding = fn_p_stSectorOrNeighbourHolding(p_stSector, stPoint)) return p_stHolding;
    if (tdstSector* p_stFound = fn_p_stFindSectorAtPoint(stPoint)) return p_stFound;
    return g_lNbSectors > 0 ? g_a_stSectors : nullptr;
}

void fn_vShardNormal(tdstShardBurst& B, int32_t i)
{
    // A shard is only drawn: its normal in floating point, and a shard spun
    // flat to a line keeps its last normal.
    const tdstVertex3D* V = B.a_stVertices + 3 * i;
    double a[3] = {}, b[3] = {};
    for (int k = 0; k < 3; ++k) {
        a[k] = double(V[1][k]) - V[0][k];
        b[k] = double(V[2][k]) - V[0][k];
    }
    // Cross product of the two edges leaving corner 0; the order of the corners decides which side
    // the normal points to.
    const double n[3] = {a[1] * b[2] - a[2] * b[1], a[2] * b[0] - a[0] * b[2], a[0] * b[1] - a[1] * b[0]};
    const double l = std::sqrt(n[0] * n[0] + n[1] * n[1] + n[2] * n[2]);
    if (l <= 0.0) return;
    B.a_stTriangles[i].stNormal = {fn_lFx(n[0] / l), fn_lFx(n[1] / l), fn_lFx(n[2] / l)};
}

} // namespace

// ---------------------------------------------------------------------------
// Buffers.

void fn_vForgetFlyingParts()
{
    g_lNbFlyingParts = 0;
    // Filling with 0xFF makes the integer fields read -1. Only the records and their count go;
    // g_lNbMovableObjects still includes the objects until fn_vRestoreMovableObjects sets it back.
    std::memset(g_a_stFlyingParts, 0xFF, sizeof g_a_stFlyingParts);
}

void fn_vPrepareFlyingPartBuffers()
{
    for (int32_t i = 0; i < k_lMaxFlyingParts; ++i) {
        // Gives each slot its full size in advance, so detaching a piece during a race normally
        // allocates nothing. It also zeroes the vertices, so it has to run when no piece is in
        // use.
        g_stBuffers.a_a_stVertices[i].assign(k_lFlyingPartMaxVertices, tdstVertex3D{});
        g_stBuffers.a_stBox[i] = {};
        for (tdstMovableContact& c : g_stBuffers.a_a_stContacts[i]) c = {};
    }
    g_stBuffers.lNext = 0;
}

void fn_vClearFlyingPartBuffers()
{
    // Swapping with an empty vector gives the memory back, which clear() would not do. Pieces
    // still listed would be left pointing at freed vertices, so they have to be gone first.
    for (std::vector<tdstVertex3D>& a : g_stBuffers.a_a_stVertices) std::vector<tdstVertex3D>().swap(a);
    for (Prisme& b : g_stBuffers.a_stBox) b = {};
    g_stBuffers.lNext = 0;
}

// ---------------------------------------------------------------------------
// Detaching.

void fn_vDetachCarPart(tdstJoueur* p_stPlayer, int32_t lIndex, int32_t, bool bWheel)
{
    // Does nothing for a pointer outside the player table, a car without a model, or when no
    // movable objects are allocated.
    if (!p_stPlayer || p_stPlayer < g_a_stJoueurs || p_stPlayer >= g_a_stJoueurs + k_lMaxCars) return;
    const int32_t lCar = int32_t(p_stPlayer - g_a_stJoueurs);
    tdstCar* p_stCar = p_stPlayer->p_stCar;
    if (!p_stCar || !p_stCar->p_st3DCar || !p_stCar->p_st3DCar->pp_stStructure || !g_p_stMovableObjects) return;
    const tdst3DCar& st3D = *p_stCar->p_st3DCar;
    tdstCarDamage& stDamage = g_a_stCarDamage[lCar];

    // Indices may come from a recording or the network.
    int32_t lPart = lIndex;
    if (bWheel) {
        if (lIndex < 0 || lIndex >= k_lDamageWheels) return;
        // For a wheel lIndex is 0..3 and the object is the one it shows now. A wheel already gone
        // has -1 here and is turned away by the range test below, so it cannot fly off twice.
        lPart = stDamage.a_stPart[k_lFirstWheelDamagePart + lIndex].a_wObject[k_iDamageBody];
    }
    if (lPart < 0 || lPart >= st3D.lNbParts || !st3D.pp_stStructure[lPart]) return;
    const tdstObject3D& stSource = *st3D.pp_stStructure[lPart];
    // The buffers have a fixed size, so a larger part would be written past the end of its slot.
    if (stSource.wNbVertices > k_lFlyingPartMaxVertices || stSource.wNbVertices < 0) {
        fn_p_vDebugTrace("Car part of more than 500 vertices: not detached");
        return;
    }

    // At the limit the first piece makes room: with 50 movable objects of which 10 are pieces,
    // these are entries 40 to 49 and entry 40 goes. The code below relies on the removal lowering
    // both counts.
    if (g_lNbFlyingParts >= k_lMaxFlyingParts)
        fn_vRemoveMovableObject(&g_p_stMovableObjects[g_lNbMovableObjects - g_lNbFlyingParts]);
    // Two separate limits: the object array has k_lSpareCollidables places after the scenery's,
    // and the active flags have a size of their own.
    if (g_lNbMovableObjects >= g_lNbCollidables + k_lSpareCollidables || g_lNbMovableObjects >= k_lMovableActiveBytes)
        return;
    // Taken off the car only once nothing can refuse the piece any more; an earlier return leaves
    // the wheel showing.
    if (bWheel) stDamage.a_stPart[k_lFirstWheelDamagePart + lIndex].a_wObject[k_iDamageBody] = -1;

    // The copy, its vertices and box moved so the box centre is its origin.
    const int32_t r = g_stBuffers.lNext;
    g_stBuffers.lNext = (r + 1) % k_lMaxFlyingParts;
    std::vector<tdstVertex3D>& a_stV = g_stBuffers.a_a_stVertices[r];
    // Makes the slot usable again after fn_vClearFlyingPartBuffers freed it, or if it was never
    // prepared.
    if (a_stV.size() < size_t(k_lFlyingPartMaxVertices)) a_stV.assign(k_lFlyingPartMaxVertices, tdstVertex3D{});
    Prisme& stBox = g_stBuffers.a_stBox[r];
    if (stSource.p_stPrisme) {
        stBox = *stSource.p_stPrisme;
    } else {
        tdstVector3D stMin, stMax;
        fn_vGetObjectBoundingBox(&stSource, &stMin, &stMax);
        // Half sizes, a radius filled in next, then the centre. An axis from 1.0 to 4.0 gives a
        // half size of 1.5 and a centre of 2.5.
        stBox = {(stMax.x - stMin.x) / 2, (stMax.y - stMin.y) / 2, (stMax.z - stMin.z) / 2, 0,
                 stMin.x + (stMax.x - stMin.x) / 2, stMin.y + (stMax.y - stMin.y) / 2,
                 stMin.z + (stMax.z - stMin.z) / 2};
        stBox.lRadius = Norme({stBox.lHalfX, stBox.lHalfY, stBox.lHalfZ});
    }
    const tdstVector3D stCentre{stBox.lCentreX, stBox.lCentreY, stBox.lCentreZ};
    for (int32_t v = 0; v < stSource.wNbVertices && stSource.p_stVertices; ++v)
        for (int a = 0; a < 3; ++a) a_stV[size_t(v)][a] = stSource.p_stVertices[v][a] - stCentre[a];
    // The vertices now surround the origin, so the box must too. stCentre keeps the old centre,
    // which is needed below to place a body piece.
    stBox.lCentreX = stBox.lCentreY = stBox.lCentreZ = 0;

    const int32_t lSlot = g_lNbMovableObjects;
    tdstObject3D& stPiece = g_p_stMovableObjects[lSlot];
    // Read before the struct copy below overwrites the slot. A slot with contacts of its own keeps
    // them; only one without takes the ring's.
    tdstMovableContact* p_stContacts = stPiece.p_stContacts ? stPiece.p_stContacts : g_stBuffers.a_a_stContacts[r];
    // Copies pointers as well: what is not replaced below, such as the faces, is still the car
    // model's data, so the model has to outlive the piece.
    stPiece = stSource;
    stPiece.p_stVertices = a_stV.data();
    stPiece.p_stPrisme = &stBox;
    stPiece.p_stContacts = p_stContacts;
    stPiece.lKind = k_lObjectCarPart;
    stPiece.lHitPoints = 2000000;
    stPiece.a_lMovable[k_iMovableMass] = 1500000;
    stPiece.a_lMovable[k_iMovableFriction] = 1000;
    stPiece.a_lMovable[2] = bWheel ? 14000 : 1000;
    stPiece.a_lMovable[3] = bWheel ? 25 : 1000;
    stPiece.a_lMovable[4] = bWheel ? 14000 : 1000;
    // The copy brought the source's motion, ground and link fields with it; they are cleared so
    // that the piece starts with none.
    stPiece.stVelocity = stPiece.stAngularVelocity = stPiece.stForceSum = stPiece.stTorqueSum = {};
    stPiece.p_stGroundNormal = nullptr;
    stPiece.stGroundPoint = stPiece.stHandedGroundNormal = {};
    stPiece.p_stEventChain = nullptr;
    stPiece.p_stFirstLink = nullptr;
    stPiece.lNbContacts = k_lFlyingPartContacts;

    tdstFlyingPart& stEntry = g_a_stFlyingParts[g_lNbFlyingParts];
    stEntry = {int16_t(lCar), int16_t(lPart), g_lRaceClock, {0, 0, 0}, bWheel ? 1 : 0};

    // Placed beside the car, half a unit up, turned as the car.
    tdstVector3D stLocal;
    if (bWheel) {
        stLocal = p_stCar->stDynamics.a_stWheel[lIndex].stAnchorLocal;
        // Wheels 0 and 1 move half a unit toward -y, wheels 2 and 3 toward +y, so each pair starts
        // clear of its anchor on its own side.
        stLocal.y += lIndex < 2 ? -FIX_ONE / 2 : FIX_ONE / 2;
    } else {
        // Where the piece sits in the car model: its box centre, which the
        // copy's vertices now hang round. The part object's own position
        // is the display's (last drawn in the world), not the model's.
        stLocal = stCentre;
    }
    stPiece.stPosition = fn_stCarToWorld(*p_stCar, stLocal);
    stPiece.stPosition.z += FIX_ONE / 2;
    for (int i = 0; i < 3; ++i)
        for (int j = 0; j < 3; ++j) stPiece.stOrientation.at(i, j) = p_stCar->a_lWorldMatrix.at(j, i);
    if (!bWheel) {
        const tdstVector3D& v = p_stCar->stDynamics.a_stWheel[0].stAnchorVelocity;
        // Half the velocity at wheel 0's anchor, plus 5.0 upward: from vertical rest this is (0 +
        // 10) / 2. A detached wheel skips this and starts at rest.
        stPiece.stVelocity = {v.x / 2, v.y / 2, (v.z + 10 * FIX_ONE) / 2};
    }

    // Contact points: a wheel's round its rim in its upright plane, a body
    // piece's at its box corners.
    const int32_t lRadius = stBox.lRadius;
    for (int32_t c = 0; c < k_lFlyingPartContacts; ++c) {
        tdstMovableContact& stC = p_stContacts[c];
        stC = {};
        // An equal eighth of the mass set above: 187500 for each contact.
        stC.lMassShare = 1500000 / 8;
        if (bWheel) {
            // The factor is half of 0.7071, so the diagonal points (k, k) lie as far from the
            // centre as the straight ones: all eight are on a circle of half the box radius. Each
            // has a quarter of that radius as its own size, so together they reach three quarters
            // of it.
            const int32_t h = lRadius / 2, k = int32_t(double(lRadius) * 0.3535567812190638);
            static constexpr int a_iX[8] = {0, -1, 1, 0, -2, 2, 2, -2};
            static constexpr int a_iZ[8] = {1, 0, 0, -1, 2, 2, -2, -2};
            auto fn_l = [&](int i) { return i == 0 ? 0 : i == 1 ? h : i == -1 ? -h : i == 2 ? k : -k; };
            stC.stLocal = {fn_l(a_iX[c]), 0, fn_l(a_iZ[c])};
            stC.lRadius = lRadius / 4;
        } else {
            const int32_t d = fn_lFx(0.05);
            // The three low bits of c choose the signs: c = 5 is +x, -y, +z. Each corner is pulled
            // in by d, the contact's own radius, so its sphere ends level with the box faces.
            stC.stLocal = {(c & 1) ? stBox.lHalfX - d : -(stBox.lHalfX - d), (c & 2) ? stBox.lHalfY - d : -(stBox.lHalfY - d),
                           (c & 4) ? stBox.lHalfZ - d : -(stBox.lHalfZ - d)};
            stC.lRadius = d;
        }
    }
    // One search serves all contacts; they start close enough together to share the sector.
    p_stContacts[0].p_stSector = fn_p_stSectorOfPiece(*p_stCar, stPiece.stPosition);
    for (int32_t c = 1; c < k_lFlyingPartContacts; ++c) p_stContacts[c].p_stSector = p_stContacts[0].p_stSector;

    // The flag and the counts come last, when the slot is completely filled in.
    g_a_bMovableActive[lSlot] = 1;
    ++g_lNbMovableObjects;
    ++g_lNbFlyingParts;

    // One burst at a time: a second piece lost while it runs adds no shards. The source is passed
    // along so that the shards can borrow its textures.
    if (!bWheel && !g_ucShardBurstActive && lCar == fn_lCameraFollowedCar())
        fn_vStartShardBurst(stPiece.stPosition, p_stCar->a_lWorldMatrix, &stSource);
}

// ---------------------------------------------------------------------------
// The shard burst.

tdstObject3D* g_p_stShardObject = nullptr;
uint8_t g_ucShardBurstActive = 0;

void fn_vForgetShardBurst()
{
    // Lets go of the object without freeing it; fn_vClearShards does the freeing.
    g_p_stShardObject = nullptr;
    g_ucShardBurstActive = 0;
}

void fn_vClearShards()
{
    delete g_p_stBurst;
    g_p_stBurst = nullptr;
    // Needed after the delete because g_p_stShardObject points inside the burst.
    fn_vForgetShardBurst();
}

void fn_vInitShards()
{
    // Seeds the random numbers on each call, even when the burst already exists. Without a clock
    // function the seed is 0 and the sequence repeats.
    fn_vSRand(g_pfnGetTimeMs ? g_pfnGetTimeMs() : 0u);
    g_ucShardBurstActive = 0;
    if (g_p_stBurst) return;
    g_p_stBurst = new tdstShardBurst();
    tdstShardBurst& B = *g_p_stBurst;
    tdstObject3D& O = B.stObject;
    // Three corners for each triangle with none shared, so every shard can move on its own.
    O.wNbVertices = 3 * k_lShards;
    O.wNbTriangles = k_lShards;
    O.lRadius = FIX_ONE;
    O.lKind = TEXTURE;
    O.p_stVertices = B.a_stVertices;
    O.p_stTriangles = B.a_stTriangles;
    O.stOrientation = k_stIdentityMatrix;
    O.lChromeTexture = -1;
    for (int32_t i = 0; i < k_lShards; ++i) {
        tdstTriangle& T = B.a_stTriangles[i];
        T.a_uwVertex[0] = uint16_t(3 * i);
        T.a_uwVertex[1] = uint16_t(3 * i + 1);
        T.a_uwVertex[2] = uint16_t(3 * i + 2);
        T.ulFlags = k_lShardFaceFlags;
        T.wNextFace = -1;
        B.a_stTextures[i].lTextureSlot = -1;
        // The mapping field holds the address of the shard's own texture entry, so a new burst
        // changes textures by rewriting the entry and leaves the triangle alone.
        T.ulMapping = reinterpret_cast<uintptr_t>(&B.a_stTextures[i]);
    }
    g_p_stShardObject = &O;
}

void fn_vStartShardBurst(const tdstVector3D& stPosition, const tdstMatrix3D& stOrientation,
                         const tdstObject3D* p_stSource)
{
    if (!g_p_stBurst || g_ucShardBurstActive) return;
    tdstShardBurst& B = *g_p_stBurst;
    for (int32_t i = 0; i < k_lShards; ++i) {
        tdstShard& S = B.a_stShard[i];
        tdstVertex3D* V = B.a_stVertices + 3 * i;
        const int32_t r1 = fn_lRand(), r2 = fn_lRand(), r3 = fn_lRand(), r4 = fn_lRand(), r5 = fn_lRand();
        V[0] = {2 * r1, 2 * r2, 0};
        // The second corner lies r3 / 8 + 0x3000 along x from the first: r3 = 8192 gives 1024 +
        // 12288 = 13312, about 0.2 units. The fixed part keeps a shard from starting as a mere
        // point.
        V[1] = {r3 / 8 + 2 * r1 + 0x3000, r4 / 8 + 2 * r2 + 0x1000, 0};
        V[2] = {r5 / 8 + 2 * r1 + 0x3000, 2 * r2, 0};
        fn_vShardNormal(B, i);
        S.stOffset = {2 * r1, 2 * r2, 0};
        S.lFlutter = FIX_ONE / 8;
        S.dElevation = 2.0 * fn_lRand() * (k_dPi / 2) / 65536.0;
        // Keeps the shards flying steeply: a draw of 8192 gives pi/8, which is below pi/4 and
        // becomes 3 pi/8. A draw of 16384 gives exactly pi/4 and stays.
        if (S.dElevation < k_dPi / 4) S.dElevation += k_dPi / 4;
        // Binary 101: corners 0 and 2 start upward and corner 1 downward, so the shard flutters
        // from its first step.
        S.ulVertexFlags = 5;
        S.lSpeed = fn_lRand() << 4;
        // Lifts slow shards: a draw of 8192 is 2.0 after the shift and becomes 5.0, while one
        // already at 3.0 or more is kept.
        if (S.lSpeed < 3 * FIX_ONE) S.lSpeed += 3 * FIX_ONE;
        S.uwRandom = uint16_t(fn_lRand());
        if (S.uwRandom < 10000) S.uwRandom = uint16_t(S.uwRandom + 10000);
        S.uwSpin = uint16_t(fn_lRand());
        const int32_t lTurn = fn_lRand();
        S.dHeading = k_dPi / 2 + ((lTurn & 1) ? k_dPi : 0.0);
        // Bit 0 picks one of two opposite headings, bit 1 the side of the deviation. A draw of
        // 16386 has only bit 1 of the two set and gives pi/2 + 0.25 radians.
        S.dHeading += (lTurn & 2) ? lTurn / 65536.0 : -lTurn / 65536.0;
        S.lStart = S.lLast = g_lRaceClock;
        // A random face of the source gives the shard its texture.
        tdstFaceUV& stUV = B.a_stTextures[i];
        stUV = {};
        // Stays -1, meaning no texture, when the source has no faces or the face drawn is not
        // textured.
        stUV.lTextureSlot = -1;
        if (p_stSource && p_stSource->wNbTriangles > 0 && p_stSource->p_stTriangles) {
            const tdstTriangle& T = p_stSource->p_stTriangles[fn_lRand() % p_stSource->wNbTriangles];
            if (const tdstFaceUV* p = fn_p_stFaceUV(T.ulMapping); p && (T.ulFlags & TEXTURE))
                std::memcpy(&stUV, p, fn_ulFaceUVSize(3));
        } else if (p_stSource && p_stSource->wNbQuads > 0 && p_stSource->p_stQuads) {
            const tdstQuadrilatere& Q = p_stSource->p_stQuads[fn_lRand() % p_stSource->wNbQuads];
            if (const tdstFaceUV* p = fn_p_stFaceUV(Q.ulMapping); p && (Q.ulFlags & TEXTURE))
                std::memcpy(&stUV, p, fn_ulFaceUVSize(3));
        }
    }
    B.stObject.stOrientation = stOrientation;
    B.stObject.stPosition = stPosition;
    g_ucShardBurstActive = 1;
}

int32_t fn_vAnimateShards()
{
    if (!g_p_stBurst || !g_ucShardBurstActive) return 0;
    tdstShardBurst& B = *g_p_stBurst;
    // Shard 0 speaks for all, since they start together and advance by the same clock. The test
    // looks at the last step made, so the step that crosses the end is still shown.
    if (B.a_stShard[0].lLast - B.a_stShard[0].lStart > k_lShardBurstLength) {
        g_ucShardBurstActive = 0;
        return 0;
    }
    for (int32_t i = 0; i < k_lShards; ++i) {
        tdstShard& S = B.a_stShard[i];
        // A car not drawn for a long while comes back with the clock far
        // ahead: one step to it would fly the shards out of 16.16 range. The
        // burst's last step may run a frame past its end; no step runs a
        // second past it.
        const int32_t lNow = std::min(g_lRaceClock, S.lStart + k_lShardBurstLength + FIX_ONE);
        // No time has passed, as when the clock stands still or a second call comes in the same
        // frame. Without this the shards would keep turning, because the spin below does not
        // depend on the elapsed time.
        if (S.lLast >= lNow) continue;
        const double e = (lNow - S.lLast) / 65536.0;
        const double dSpeed = S.lSpeed / 65536.0;
        // The shard's ages at both ends of the step added together. Times the elapsed time this is
        // the difference of their squares, so 4.905 (half of gravity's 9.81) gives the exact fall
        // whatever the frame rate: from 0.5 s to 0.6 s, 4.905 * 1.1 * 0.1 = 0.54 units.
        const double dMean = (double(lNow) + S.lLast - 2.0 * S.lStart) / 65536.0;
        const tdstVector3D stMove{fn_lFx(dSpeed * std::cos(S.dHeading) * std::cos(S.dElevation) * e),
                                  fn_lFx(dSpeed * std::sin(S.dHeading) * std::cos(S.dElevation) * e),
                                  fn_lFx((dSpeed * std::sin(S.dElevation) - 4.905 * dMean) * e)};
        tdstVertex3D* V = B.a_stVertices + 3 * i;
        tdstVector3D stC;
        for (int a = 0; a < 3; ++a) stC[a] = int32_t((int64_t(V[0][a]) + V[1][a] + V[2][a]) / 3);
        // Spin about the centroid in the ground plane.
        const double dTurn = 2.0 * S.uwSpin / 65536.0;
        const double c = std::cos(dTurn), s = std::sin(dTurn);
        const int32_t lStep = fn_lFx(0.5 * e);
        for (int k = 0; k < 3; ++k) {
            const double dx = V[k].x - stC.x, dy = V[k].y - stC.y;
            V[k].x = stC.x + int32_t(dx * c - dy * s);
            V[k].y = stC.y + int32_t(dx * s + dy * c);
            // Flutter: each corner bobs within the amplitude around the centroid.
            const uint32_t ulBit = 1u << k;
            V[k].z += (S.ulVertexFlags & ulBit) ? lStep : -lStep;
            // A corner turns round once it is more than lFlutter, 0.125 units, from the centroid's
            // height; in between it keeps its direction.
            if (V[k].z - stC.z < -S.lFlutter) S.ulVertexFlags |= ulBit;
            else if (V[k].z - stC.z > S.lFlutter) S.ulVertexFlags &= ~ulBit;
        }
        // With all three corners rising, the correction below would cancel the flutter, so only
        // corner 1 goes on upward.
        if (S.ulVertexFlags == 7) S.ulVertexFlags = 2;
        tdstVector3D stC2;
        for (int a = 0; a < 3; ++a) stC2[a] = int32_t((int64_t(V[0][a]) + V[1][a] + V[2][a]) / 3);
        for (int k = 0; k < 3; ++k)
            for (int a = 0; a < 3; ++a) V[k][a] += (stC[a] - stC2[a]) + stMove[a];
        for (int a = 0; a < 3; ++a) S.stOffset[a] += stMove[a];
        fn_vShardNormal(B, i);
        S.lLast = lNow;
    }
    return 1;
}

// ---------------------------------------------------------------------------
// Restart and the world's view.

void fn_vRestoreMovableObjects()
{
    if (!g_p_stMovableObjects) return;
    // Pieces lie after the scenery's objects, so cutting the count back to the scenery drops them
    // all.
    g_lNbMovableObjects = g_lNbCollidables;
    g_lNbFlyingParts = 0;
    std::fill(std::begin(g_a_bMovableActive), std::end(g_a_bMovableActive), 0);
    for (int32_t i = 0; i < g_lNbCollidables && g_p_stCollisionSummaries; ++i) {
        const tdstCollisionSummary& S = g_p_stCollisionSummaries[i];
        tdstObject3D& O = g_p_stMovableObjects[i];
        const tdstObject3D* p_stModel =
            Objets_Decor && S.lModelIndex >= 0 && S.lModelIndex < g_lNbDecorModels ? Objets_Decor[S.lModelIndex] : nullptr;
        if (p_stModel) {
            // The object's own contacts and lights are put back after the struct copy; otherwise
            // it would write into the arrays of the model, which other objects may share.
            tdstMovableContact* p_stContacts = O.p_stContacts;
            tdstVertexLight* p_stLights = O.p_stVertexLights;
            O = *p_stModel;
            O.p_stContacts = p_stContacts;
            O.p_stVertexLights = p_stLights;
            if (p_stContacts && p_stModel->p_stContacts)
                std::copy(p_stModel->p_stContacts, p_stModel->p_stContacts + p_stModel->lNbContacts, p_stContacts);
            else if (!p_stContacts)
                O.lNbContacts = 0;
        }
        O.lModelIndex = S.lModelIndex;
        // The model carries only shape and properties; place, turn, hit points and first link come
        // from the collision summary.
        O.stPosition = S.stPosition;
        O.stOrientation = S.stOrientation;
        O.lHitPoints = S.lHitPoints;
        O.p_stFirstLink = S.p_stFirstLink;
        O.stVelocity = O.stAngularVelocity = O.stForceSum = O.stTorqueSum = {};
        if (O.p_stContacts && O.lNbContacts > 0) {
            tdstSector* p_stSector = fn_p_stFindSectorAtPoint(O.stPosition);
            if (!p_stSector && g_lNbSectors > 0) p_stSector = g_a_stSectors;
            // The contacts copied from the model know no place in the scene, so all take the
            // sector of the start position, or the first sector if none holds it.
            for (int32_t c = 0; c < O.lNbContacts; ++c) O.p_stContacts[c].p_stSector = p_stSector;
        }
    }
}

bool fn_bGetFlyingPartsView(tdstFlyingPartsView* p_stView)
{
    if (!p_stView) return false;
    *p_stView = tdstFlyingPartsView{};
    // Points at the tail of the movable array itself, not at a copy, so the view holds only until
    // pieces are added or removed.
    p_stView->a_stParts = g_p_stMovableObjects ? g_p_stMovableObjects + (g_lNbMovableObjects - g_lNbFlyingParts) : nullptr;
    p_stView->lCount = g_p_stMovableObjects ? g_lNbFlyingParts : 0;
    p_stView->pfnRemove = fn_vRemoveMovableObject;
    p_stView->bDamageOn = g_ucDamageSetting != 0;
    p_stView->bMainView = true;
    // The reference car: the first human racer's.
    for (int32_t i = 0; i < std::min<int32_t>(Table_Joueurs.ucTotal, k_lMaxCars); ++i) {
        // Racers who are not human, or have no car, are passed over. If none qualifies, the
        // reference fields keep the view's defaults.
        if ((Table_Joueurs.a_stRacer[i].ucKind & k_ucRacerKindMask) != RACER_HUMAN || !g_a_stJoueurs[i].p_stCar) continue;
        const tdstCar& stCar = *g_a_stJoueurs[i].p_stCar;
        p_stView->p_stReferenceSector = fn_p_stGetSector(stCar.lSector);
        p_stView->stReferencePosition = stCar.stPosition;
        p_stView->stReferenceAhead = stCar.stOrientation.a_stRow[0];
        p_stView->bFollowsReference = fn_lCameraFollowedCar() == i;
        break;
    }
    const int32_t lFollowed = fn_lCameraFollowedCar();
    // Worked out apart from the loop above, since the camera may follow a car other than the
    // reference one.
    if (lFollowed >= 0 && lFollowed < k_lMaxCars && g_a_stJoueurs[lFollowed].p_stCar)
        p_stView->p_stFollowedSector = fn_p_stGetSector(g_a_stJoueurs[lFollowed].p_stCar->lSector);
    return true;
}

// ---------------------------------------------------------------------------
// Helpers.

tdstSector* fn_p_stSectorOrNeighbourHolding(tdstSector* p_stSector, const tdstVector3D& stPoint)
{
    if (!p_stSector) return nullptr;
    // The given sector wins even where boxes overlap; neighbours are tried only when it does not
    // hold the point.
    if (fn_bSectorBoxHoldsPoint(p_stSector, stPoint)) return p_stSector;
    const int32_t n = fn_lNeighbourCount(p_stSector);
    for (int32_t i = 0; i < n; ++i) {
        tdstSector* p = fn_p_stLinkedSector(p_stSector->p_stNeighbours[i]);
        // Looks one link deep only, past empty links and excluded sectors. Null tells the caller
        // to search more widely, as fn_p_stSectorOfPiece does.
        if (p && !fn_bSectorExcluded(p) && fn_bSectorBoxHoldsPoint(p, stPoint)) return p;
    }
    return nullptr;
}
