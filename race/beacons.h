// race/beacons.h — the track's beacons (invisible gates that run an event
// chain when a car passes) and the checkpoint list naming four of them.
#pragma once
#include "eventactions.h"
#include "vector3d.h"

#include <cstddef>
#include <cstdint>

struct tdstBalise {
    tdstVector3D stA, stB;              // the lower corners; A is also on the plane
    tdstVector3D stE;                   // above A: its z bounds the gate
    tdstVector3D stF;
    tdstVector3D stN;                   // the plane's normal
    tdstEventNode* p_stPositive;        // run when crossed along N
    tdstEventNode* p_stNegative;        // run when crossed against N
};
// The geometry is copied from the files as it stands.
constexpr size_t k_ulBeaconGeometrySize = 60;
static_assert(offsetof(tdstBalise, p_stPositive) >= k_ulBeaconGeometrySize);

constexpr int32_t NB_MAX_INTER_PAR_TOUR = 4;
// Entry 0 is the start line, then the checkpoints in lap order.
struct tdstInter {
    tdstBalise* p_stBalise;
    int16_t wFlag;                      // 1 for a 'P' entry
    int16_t wValue;
    int32_t a_lFirst[3];
    int32_t a_lSecond[3];
};

extern tdstEventList g_stMainEventList;  // the beacons' chains point into it
extern tdstBalise* g_p_stBeacons;
extern int32_t g_lNbBeacons;
extern tdstInter g_a_stInters[NB_MAX_INTER_PAR_TOUR];
extern int32_t g_lNbInters;

// Empties the main event list, the beacons and the checkpoints (called
// when the race's memory they lie in goes).
void fn_vResetBeacons();
// lCount zeroed beacons from the game's memory as the current array; null
// (and no beacons) when memory runs out or lCount is not positive.
tdstBalise* fn_p_stAllocBeacons(int32_t lCount);
// The set read: the first lNbBeacons of the array fn_p_stAllocBeacons gave
// (filled), the checkpoints and the main event list their chains point into.
void fn_vSetBeaconSet(int32_t lNbBeacons, const tdstInter* a_stInters, int32_t lNbInters, const tdstEventList& stMainList);

// The crossing test of a car moved from P0 to P1: +1 through the gate along
// N, -1 against it, 0 when it missed the gate or did not cross its plane.
int8_t fn_lBeaconCrossing(const tdstBalise* p_stBeacon, const tdstVector3D& stP0, const tdstVector3D& stP1);
// Every beacon near P0 (100.0 in x and y from a lower corner), in array
// order, is tested; a crossed one runs its chain for that direction with the
// car as owner. Called after every move of a car.
struct tdstCar;
void fn_vCheckBeaconCrossings(tdstCar* p_stCar, const tdstVector3D& stP0, const tdstVector3D& stP1);
// The source tag a beacon's chains carry: its index with sound object kind 3
// in the top four bits.
constexpr uint32_t fn_ulBeaconSourceTag(int32_t lBeacon) { return (3u << 28) | (uint32_t(lBeacon) & 0x0FFFFFFFu); }
