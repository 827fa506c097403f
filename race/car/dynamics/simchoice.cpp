// race/car/dynamics/simchoice.cpp — the full or simplified choice and the
// ground-face search under a point.
#include "simchoice.h"

#include "car.h"
#include "drivers.h"
#include "geometry.h"
#include "object3d.h"

#include <algorithm>

// Decides which participants run the full car physics, and finds the mesh face under a point. The
// state of a participant is held in its physics callback: the switch functions exchange that
// pointer and adjust speed, velocity and wheels to suit. The selection marks full cars in a bit
// mask, ranks the eligible rest by distance to the followed cars, then applies the switches and
// publishes the counts. Since eligibility is refused to everyone, the ranking and the simplified
// switch currently have no candidates to work on.
int32_t g_lNbFullSimulationCars = 0;
int32_t g_lNbSimplifiedCars = 0;
int32_t g_lNbSimulationViewports = 1;
int32_t g_a_lViewportFollowedCar[2] = {0, 0};

// The full dynamics' step (the car dynamics) and the secondary callback
// that does nothing.
void fn_vCarPhysicsCallback(tdstJoueur* p_stPlayer, int32_t lStep);

namespace {

void fn_vNoSecondaryControl(tdstJoueur*) {}

// The cap keeps the selection within its candidate list, sized for two viewports of k_lMaxCars
// entries.
int32_t fn_lParticipants() { return std::min<int32_t>(Table_Joueurs.ucTotal, k_lMaxCars); }

// True when P lies to the left of the edge from E to G, or on it. With E (0,0), G (1,0) and P
// (0,1) the result is 1 - 0, so inside. Corners must therefore run counterclockwise in x-y for a
// face to accept its interior.
bool fn_bInside(const tdstVector3D& P, const tdstVertex3D& E, const tdstVertex3D& G)
{
    // (P.y - E.y)(G.x - E.x) - (P.x - E.x)(G.y - E.y) >= 0, 16.16 products.
    const int64_t a = (int64_t(P.y) - E.y) * (int64_t(G.x) - E.x) >> 16;
    const int64_t b = (int64_t(P.x) - E.x) * (int64_t(G.y) - E.y) >> 16;
    return a - b >= 0;
}

// The tests of one face with iCorners vertex indices.
bool fn_bStandsOn(const tdstVector3D& P, const uint16_t* p_uw, int iCorners, const tdstObject3D& M)
{
    // Must precede every vertex read below; a negative vertex count is taken as 0, which refuses
    // every face.
    for (int i = 0; i < iCorners; ++i)
        if (p_uw[i] >= uint16_t(std::max<int16_t>(M.wNbVertices, 0))) return false;
    const tdstVertex3D* V = M.p_stVertices;
    // The height is taken from the first corner, not from the plane of the face, so on a slope the
    // accepted band of -10.0 up to 80.0 is relative to that corner.
    const int64_t dz = int64_t(P.z) - V[p_uw[0]].z;
    if (dz >= k_lGroundAbove) return false;
    // The nearness tests take the indices packed two to a word, the first in the low half; a
    // triangle leaves the last half zero.
    const uint32_t ul01 = uint32_t(p_uw[0]) | uint32_t(p_uw[1]) << 16;
    const uint32_t ul23 = uint32_t(p_uw[2]) | uint32_t(iCorners == 4 ? p_uw[3] : 0) << 16;
    const bool bNear = iCorners == 4 ? fn_bPointNearQuadXY(k_lGroundFaceMargin, P, ul01, ul23, V)
                                     : fn_bPointNearTriangleXY(k_lGroundFaceMargin, P, ul01, ul23, V);
    if (!bNear) return false;
    // The nearness test allows a margin around the face; this one requires the point to be on the
    // inner side of each edge, the last edge closing back to corner 0.
    for (int i = 0; i < iCorners; ++i)
        if (!fn_bInside(P, V[p_uw[i]], V[p_uw[(i + 1) % iCorners]])) return false;
    return dz >= k_lGroundBelow;
}

} // namespace

void fn_vNoPhysicsStep(tdstJoueur*, int32_t) {}

// The callback pointer is the only mark of the simplified state, so any code that replaces it also
// changes this answer.
bool fn_bIsSimplified(const tdstJoueur* p_stPlayer)
{
    return p_stPlayer && p_stPlayer->pfnPhysicsStep == fn_vNoPhysicsStep;
}

// With this answer the simplified switch returns before changing anything, and the selection puts
// each AI participant on the full dynamics.
bool fn_bMayUseSimplifiedSimulation(const tdstJoueur*) { return false; }

bool fn_bSwitchToSimplifiedSimulation(tdstJoueur* p_stPlayer)
{
    if (!p_stPlayer || !fn_bMayUseSimplifiedSimulation(p_stPlayer)) return false;
    p_stPlayer->pfnSecondary = fn_vNoSecondaryControl;
    p_stPlayer->pfnPhysicsStep = fn_vNoPhysicsStep;
    if (tdstCar* p_stCar = p_stPlayer->p_stCar) {
        tdstCarDynamics& D = p_stCar->stDynamics;
        // The magnitude is stored because the way back rebuilds the velocity from lSpeed alone;
        // the direction of travel is not kept.
        D.lSpeed = Norme(D.stVelocity);
        D.lSideslip = 0;
        p_stCar->bGroundPlaced = 0;
        for (tdstWheelDynamics& W : D.a_stWheel) {
            W.bContact = 0;
            W.p_stGroundObject = nullptr;
            W.stAnchorLocal.z = W.lSpringRest;
        }
    }
    return true;
}

// Points the whole speed along the car's X axis, dropping spin and sideslip, so a car that was
// sliding resumes straight ahead.
void fn_vRestoreVelocityFromSpeed(tdstCarDynamics* p_stDynamics)
{
    if (!p_stDynamics) return;
    tdstCarDynamics& D = *p_stDynamics;
    fn_vScaleVectorTo(D.lSpeed, D.stAxisX, D.stVelocity);
    D.stAngularVelocity = {0, 0, 0};
    D.lSideslip = 0;
}

// Does not test the current state: calling it on a car already on full dynamics would overwrite
// its velocity and wheel contacts. The selection therefore asks fn_bIsSimplified first.
void fn_vSwitchToFullSimulation(tdstJoueur* p_stPlayer)
{
    if (!p_stPlayer) return;
    p_stPlayer->pfnSecondary = fn_vNoSecondaryControl;
    p_stPlayer->pfnPhysicsStep = fn_vCarPhysicsCallback;
    if (tdstCar* p_stCar = p_stPlayer->p_stCar) {
        fn_vRestoreVelocityFromSpeed(&p_stCar->stDynamics);
        for (int32_t w = 0; w < k_lWheels; ++w) {
            tdstWheelDynamics& W = p_stCar->stDynamics.a_stWheel[w];
            W.p_stGroundObject = nullptr;
            W.bContact = W.ucWheelFlags = W.ucSlideFlags = 0;
            W.stAnchorLocal.z = W.lSpringRest;
        }
    }
}

// The differences are taken in 64 bits, since k_lNotNeighbour minus a negative distance would
// overflow 32.
int32_t fn_lCompareCandidateDistance(const tdstSimulationCandidate* p_stFirst, const tdstSimulationCandidate* p_stSecond)
{
    return int32_t(int64_t(p_stFirst->lDistance) - p_stSecond->lDistance > 0 ? 1
                   : int64_t(p_stFirst->lDistance) - p_stSecond->lDistance < 0 ? -1 : 0);
}

void fn_vResetSimulationChoice(int32_t lParticipants)
{
    g_lNbSimplifiedCars = 0;
    g_lNbFullSimulationCars = lParticipants;
}

void fn_vSelectFullSimulationCars(int32_t lRequested)
{
    const int32_t lTotal = fn_lParticipants();
    const int32_t h = std::min<int32_t>(Table_Joueurs.ucHumans, lTotal);
    const int32_t lAI = lTotal - h;
    const int32_t lViewports = std::clamp<int32_t>(g_lNbSimulationViewports, 1, 2);
    uint32_t ulFull = 0, ulForced = 0;
    int32_t lFollowedOrFull = 0, lCandidates = 0, lForced = 0;
    tdstSimulationCandidate a_stList[2 * k_lMaxCars];

    for (int32_t k = 0; k < lViewports; ++k) {
        const int32_t f = g_a_lViewportFollowedCar[k];
        // A viewport following nobody valid adds no full car.
        if (f < 0 || f >= lTotal) continue;
        tdstJoueur& stF = g_a_stJoueurs[f];
        if (fn_bIsSimplified(&stF)) fn_vSwitchToFullSimulation(&stF);
        ulFull |= 1u << f;
        // Only AI cars are counted here, because the humans are added as a block in the final
        // total.
        if (f >= h) ++lFollowedOrFull;
        for (int32_t i = 0; i < lAI; ++i) {
            const int32_t p = h + i;
            // Each viewport fills its own run of lAI entries: with 2 humans and 4 AI cars, k = 1
            // and i = 2 give slot 6 and participant 4. A distance is read only when its neighbour
            // bit is set; the others get the largest value and sort last.
            a_stList[k * lAI + i] = {(stF.ulNeighbourMask >> p) & 1u ? stF.a_lNeighbourDistance[p] : k_lNotNeighbour, p};
        }
    }
    for (int32_t p = h; p < lTotal; ++p) {
        if (ulFull & (1u << p)) continue;
        tdstJoueur& stP = g_a_stJoueurs[p];
        if (fn_bMayUseSimplifiedSimulation(&stP)) {
            ++lCandidates;
            if (stP.lDamageState == 1 || stP.lDamageState == 2) {
                ulForced |= 1u << p;
                ++lForced;
            }
        } else {
            if (fn_bIsSimplified(&stP)) fn_vSwitchToFullSimulation(&stP);
            ulFull |= 1u << p;
            ++lFollowedOrFull;
        }
    }
    // Damage states 1 and 2 force a candidate to stay simplified even above the request. With 5
    // candidates, 2 requested and 3 forced, 3 are kept and n = 2 return to full dynamics.
    const int32_t lKept = std::min(lCandidates, std::max(lRequested, lForced));
    g_lNbSimplifiedCars = lKept;
    int32_t n = lCandidates - lKept;
    g_lNbFullSimulationCars = lFollowedOrFull + n + h;
    if (n > 0) {
        const int32_t lEntries = lViewports * lAI;
        // The stable sort leaves equal distances in list order, so viewport 0 and then the lower
        // participant index come first.
        std::stable_sort(a_stList, a_stList + lEntries, [](const tdstSimulationCandidate& a, const tdstSimulationCandidate& b) {
            return fn_lCompareCandidateDistance(&a, &b) < 0;
        });
        // The walk also ends at the end of the list.
        for (int32_t e = 0; e < lEntries && n > 0; ++e) {
            const int32_t p = a_stList[e].lParticipant;
            // With two viewports a participant is listed twice; the mask, updated on each pick,
            // stops it from using up n a second time.
            if ((ulFull | ulForced) & (1u << p)) continue;
            if (fn_bIsSimplified(&g_a_stJoueurs[p])) fn_vSwitchToFullSimulation(&g_a_stJoueurs[p]);
            ulFull |= 1u << p;
            --n;
        }
    }
    // Runs last, when the mask is final. Cars already simplified are passed over, so their stored
    // speed is not recomputed.
    for (int32_t p = h; p < lTotal; ++p)
        if (g_a_stJoueurs[p].pfnPhysicsStep == fn_vCarPhysicsCallback && !(ulFull & (1u << p)))
            fn_bSwitchToSimplifiedSimulation(&g_a_stJoueurs[p]);
}

void fn_vFindGroundFaceUnderObject(const tdstVector3D& stPoint, const tdstObject3D* p_stMesh,
                                   tdstGroundFaceSlots* p_stSlots)
{
    if (!p_stSlots || !p_stMesh || !p_stMesh->p_stVertices) return;
    // One filled slot ends the search, so a caller wanting a fresh answer must set both to -1
    // first. Calls over several meshes with the same slots keep the first face found.
    if (p_stSlots->lQuad >= 0 || p_stSlots->lTriangle >= 0) return;
    for (int32_t q = 0; q < p_stMesh->wNbQuads && p_stMesh->p_stQuads; ++q)
        if (fn_bStandsOn(stPoint, p_stMesh->p_stQuads[q].a_uwVertex, 4, *p_stMesh)) {
            p_stSlots->lQuad = q;
            return;
        }
    for (int32_t t = 0; t < p_stMesh->wNbTriangles && p_stMesh->p_stTriangles; ++t)
        if (fn_bStandsOn(stPoint, p_stMesh->p_stTriangles[t].a_uwVertex, 3, *p_stMesh)) {
            p_stSlots->lTriangle = t;
            return;
        }
}
