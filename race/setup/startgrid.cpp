// race/setup/startgrid.cpp — the start grid.
#include "startgrid.h"

#include "drivers.h"
#include "fatal.h"
#include "fixmath.h"
#include "sector.h"
#include "carbhv.h"
#include "dynamics.h"
#include "cursors.h"
#include "vector3d.h"

#include <cmath>

namespace {

// Stands cars on start positions at rest, with orientation, wheel sectors and route cursor all
// agreeing. Placement by car index and by grid slot both end in fn_vPlaceCarOnGrid, which clears
// the old motion, writes position and axes, then derives the wheels from them and the sectors from
// the wheels. The remaining code prepares its inputs: a start position taken from the track's own
// ground faces, and distinct start indices.
constexpr uint32_t k_ulGroundFace = 1u << 27;
constexpr int32_t k_lLevelNormal = 65000;   // about 0.992

// The index is the car's distance from the start of the car table; a car outside the table gives
// -1, and its placement then touches no participant.
int32_t fn_lParticipantOf(const tdstCar* p_stCar)
{
    const int32_t i = int32_t(p_stCar - g_a_stCars.a_stCar);
    return i >= 0 && i < k_lMaxCars ? i : -1;
}

} // namespace

void fn_vResetCarMotion(tdstCar* p_stCar)
{
    tdstCarDynamics& D = p_stCar->stDynamics;
    D.stPosition = {};
    D.stVelocity = {};
    D.stAngularVelocity = {};
    D.stAxisX = {FIX_ONE, 0, 0};
    D.stAxisY = {0, FIX_ONE, 0};
    D.stAxisZ = {0, 0, FIX_ONE};
    for (int32_t k = 0; k < k_lCarContacts; ++k) {
        tdstWheelDynamics& W = D.a_stWheel[k];
        // Only the sprung wheels take their rest length as anchor height; the further contacts
        // keep the anchor they have.
        if (k < k_lWheels) W.stAnchorLocal.z = W.lSpringRest;
        W.stAnchorVelocity = {};
        W.lTravelSpeed = 0;
    }
    fn_vResetCarDynamics(&D);
}

int32_t fn_lGridHeading(int32_t lForwardX, int32_t lForwardY)
{
    // atan2 needs no division by x; angles past -pi/2 are taken a turn on,
    // into the half-turn a negative x has always had.
    double dAngle = std::atan2(double(lForwardY), double(lForwardX));
    // For (-1, -1) atan2 gives -3pi/4, which becomes 5pi/4, or 257359 in 16.16. Exactly -pi/2 is
    // not below the limit and stays negative.
    if (dAngle < -M_PI / 2) dAngle += 2 * M_PI;
    return int32_t(dAngle * 65536.0);
}

void fn_vPlaceCarOnGrid(tdstCar* p_stCar, const tdstStartPosition& stPosition, bool bOwnRoute, int32_t lHeight)
{
    if (!p_stCar) return;
    // Must come first: it zeroes the position and sets identity axes, which the lines below then
    // overwrite.
    fn_vResetCarMotion(p_stCar);
    tdstCarDynamics& D = p_stCar->stDynamics;
    D.stPosition = stPosition.stPosition;
    D.stPosition.z += lHeight;
    // The slope of the direction is dropped before normalising, so the car stands level and its
    // forward axis is perpendicular to the vertical one.
    tdstVector3D stForward = {stPosition.stDirection.x, stPosition.stDirection.y, 0};
    fn_lNormalizeVector(stForward);
    D.stAxisX = stForward;
    D.stAxisZ = {0, 0, FIX_ONE};
    fn_vCrossProduct(D.stAxisZ, D.stAxisX, D.stAxisY);
    D.lHeading = fn_lGridHeading(stForward.x, stForward.y);
    // Needs the final position and axes, and must precede the sector search, which reads each
    // wheel's world anchor.
    fn_vComputeWheelPositions(&D);
    for (tdstWheelDynamics& W : D.a_stWheel) {
        if (tdstSector* p_st = fn_p_stFindSectorAtPoint(W.stAnchorWorld)) {
            W.p_stSector = p_st;
        } else if (g_lNbSectors > 0 && g_a_stSectors) {
            // A wheel outside every sector falls back to the first one; only a track with no
            // sectors at all is fatal.
            W.p_stSector = &g_a_stSectors[0];
        } else {
            fn_vFatalErrorText("CONC", "WHEEL", "");
        }
    }
    const int32_t lPlayer = fn_lParticipantOf(p_stCar);
    if (lPlayer >= 0) {
        tdstJoueur& stPlayer = g_a_stJoueurs[lPlayer];
        if (bOwnRoute) {
            // The cursor is seated from the grid point itself, without lHeight. Only this branch
            // also renews the last passed point.
            fn_vSeatCursorFullScan(stPosition.stPosition, &stPlayer.stRouteCursor, stPlayer.lRouteIndex);
            stPlayer.p_stLastPassedPoint = stPlayer.stRouteCursor.p_stPoint;
        } else {
            fn_vSeatCursorOnRoute(stPosition.stPosition, &stPlayer.stRouteCursor, stPlayer.lRouteIndex);
        }
        // A negative trigger is kept as it is; any other value starts again from 0.
        if (stPlayer.lRaceEventTrigger >= 0) stPlayer.lRaceEventTrigger = 0;
    }
    p_stCar->bGroundPlaced = 1;
}

void fn_vPlaceCarAtStart(int32_t lCar, int32_t lHeight)
{
    if (lCar < 0 || lCar >= k_lMaxCars || lCar >= g_lNbStartPositions) return;
    tdstJoueur& stPlayer = g_a_stJoueurs[lCar];
    if (!stPlayer.p_stCar) stPlayer.p_stCar = &g_a_stCars.a_stCar[lCar];
    fn_vPlaceCarOnGrid(stPlayer.p_stCar, g_a_stStartPositions[lCar], true, lHeight);
}

void fn_vPlaceCarOnOwnSlot(tdstJoueur* p_stPlayer)
{
    if (!p_stPlayer || !p_stPlayer->p_stCar) return;
    // Stays 0, the first start position, when no racer's pilot id matches. Grid slots count from
    // 1, so a matching racer with slot 0 gives -1 and ends in the fatal error below.
    int32_t lIndex = 0;
    const int32_t lTotal = std::min<int32_t>(Table_Joueurs.ucTotal, k_lMaxRacers);
    for (int32_t i = 0; i < lTotal; ++i) {
        const tdstRacer& st = Table_Joueurs.a_stRacer[i];
        if (st.p_stPilot && p_stPlayer->p_stPilot && st.p_stPilot->lId == p_stPlayer->p_stPilot->lId)
            lIndex = st.ucGridSlot - 1;
    }
    if (lIndex < 0 || lIndex >= g_lNbStartPositions) fn_vFatalErrorText("CONC", "DEPART", "");
    const tdstStartPosition stCopy = g_a_stStartPositions[lIndex];
    fn_vPlaceCarOnGrid(p_stPlayer->p_stCar, stCopy, true, FIX_ONE);
}

void fn_vComputeDefaultStartPosition()
{
    tdstStartPosition stStart = g_a_stStartPositions[0];
    stStart.stPosition = {0, 0, 0};
    stStart.stDirection = {FIX_ONE, 0, 0};
    for (int32_t s = 0; s < g_lNbSectors && g_a_stSectors; ++s) {
        const tdstSector& stSector = g_a_stSectors[s];
        if (fn_bSectorExcluded(&stSector) || !stSector.p_stObject) continue;
        const tdstObject3D& O = *stSector.p_stObject;
        for (int32_t q = 0; q < O.wNbQuads && O.p_stQuads; ++q) {
            const tdstQuadrilatere& F = O.p_stQuads[q];
            // The first flagged face that is nearly horizontal wins, in sector order, with a
            // sector's quads tried before its triangles.
            if (!(F.ulFlags & k_ulGroundFace) || F.stNormal.z <= k_lLevelNormal) continue;
            for (uint16_t uwVertex : F.a_uwVertex) {
                const tdstVertex3D& V = O.p_stVertices[uwVertex];
                // Each corner is divided before it is added, so the sum cannot overflow: x values
                // 0, 0, 8, 8 give 0 + 0 + 2 + 2 = 4, the centre.
                stStart.stPosition.x += V.x >> 2, stStart.stPosition.y += V.y >> 2, stStart.stPosition.z += V.z >> 2;
            }
            fn_vSetStartPositions(&stStart, 1);
            return;
        }
        for (int32_t t = 0; t < O.wNbTriangles && O.p_stTriangles; ++t) {
            const tdstTriangle& F = O.p_stTriangles[t];
            if (!(F.ulFlags & k_ulGroundFace) || F.stNormal.z <= k_lLevelNormal) continue;
            for (uint16_t uwVertex : F.a_uwVertex) {
                const tdstVertex3D& V = O.p_stVertices[uwVertex];
                stStart.stPosition.x += V.x / 3, stStart.stPosition.y += V.y / 3, stStart.stPosition.z += V.z / 3;
            }
            fn_vSetStartPositions(&stStart, 1);
            return;
        }
    }
    // No suitable face was found: the start is the origin, facing along x.
    fn_vSetStartPositions(&stStart, 1);
}

// The first pass keeps the first holder of each valid index, the second fills the gaps. With four
// racers, {2, 2, 7, 0} becomes {2, -1, -1, 0}, then {2, 1, 3, 0}.
void fn_vMakeStartIndicesUnique(int32_t* a_lStartIndices)
{
    if (!a_lStartIndices) return;
    const int32_t lTotal = std::min<int32_t>(Table_Joueurs.ucTotal, k_lMaxRacers);
    bool a_bTaken[k_lMaxRacers] = {};
    for (int32_t i = 0; i < lTotal; ++i) {
        int32_t& l = a_lStartIndices[i];
        if (l < 0 || l >= lTotal || a_bTaken[l])
            l = -1;
        else
            a_bTaken[l] = true;
    }
    for (int32_t i = 0; i < lTotal; ++i) {
        if (a_lStartIndices[i] != -1) continue;
        // The search always ends inside the total: while an entry is still -1, fewer indices are
        // taken than there are racers.
        int32_t lFree = 0;
        while (a_bTaken[lFree]) ++lFree;
        a_lStartIndices[i] = lFree;
        a_bTaken[lFree] = true;
    }
}
