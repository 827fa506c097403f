// race/routes.h — the opponents' trajectories: route points grouped into
// blocks, up to 20 main trajectories (0-19) and 10 shortcuts (20-29), and
// the branch entries that join shortcuts to the main trajectories.
#pragma once
#include "vector3d.h"

#include <cstdint>
#include <vector>

// Identical in the trajectory file and in memory.
struct tdstRoutePoint {
    tdstVector3D stPosition;
    tdstVector3D stDirection;           // unit; the side vector (-dir.y, dir.x, 0) points left
    tdstVector3D stLeftBorder;
    tdstVector3D stRightBorder;
    int32_t lSpeed;                     // 16.16
    uint16_t uwUnused52;
    uint16_t uwDistance;                // falls along the driving direction
    uint8_t ucLeftRoad, ucRightRoad;    // half-widths in 1/4 units
    uint8_t ucLeftVerge, ucRightVerge;
    uint16_t uwLink;                    // nearest point of main trajectory 0, set at load
    uint16_t uwUnused62;
    uint16_t uwFlags;
    uint8_t ucLeftEdge, ucRightEdge;    // bit 4: hard edge
};
static_assert(sizeof(tdstRoutePoint) == 68);

struct tdstRouteBlock;
// On a main trajectory's block: where a shortcut starts. On a shortcut's last
// block: one entry per main trajectory, where to rejoin it.
struct tdstBranchEntry {
    tdstRouteBlock* p_stTarget;         // null when the target was not loaded or invalid
    uint8_t ucPoint;
    uint8_t ucRoute;
};

struct tdstRouteBlock {
    uint8_t ucNbPoints;
    uint8_t ucKind;                     // bits 1-2 look-ahead class, 3-4 and 5-6 two more values
    tdstRouteBlock* p_stNext;
    tdstRouteBlock* p_stPrevious;
    tdstRoutePoint* p_stFirst;
    tdstRoutePoint* p_stLast;
    tdstRouteBlock* p_stAlternative;
    int32_t lValue;
    tdstBranchEntry* p_stBranches;
    int32_t lBend;                      // sign: direction of the bend (positive left)
    int32_t lValue2;
    int32_t a_lValues[2];
    int32_t lSpeedLimit;                // 16.16, 0 none
    int32_t lValue3;
};

constexpr int32_t k_lMaxRoutes = 30;
constexpr int32_t k_lMaxMainRoutes = 20;
constexpr int32_t k_lFirstShortcut = 20;
constexpr int32_t k_lMaxShortcuts = 10;
constexpr int32_t k_lMaxBranchEntries = 255;

struct tdstRoute {
    int32_t lNbBlocks;
    int32_t lNbSearchBlocks;            // blocks the nearest-point search scans
    uint16_t uwLength;                  // in distance-index units
    tdstRouteBlock* p_stBlocks;
    tdstRoutePoint* p_stPoints;
    int32_t lNbPoints;
};
extern tdstRoute g_a_stRoutes[k_lMaxRoutes];
extern int32_t g_lNbMainRoutes;
extern int32_t g_lNbShortcuts;
extern tdstBranchEntry* g_p_stBranchEntries;
extern uint8_t g_ucNbBranchEntries;
extern bool g_bRoutesLoaded;
extern int32_t g_a_bShortcutOpen[k_lMaxRoutes];
extern int32_t g_a_lRouteNumbers[k_lMaxRoutes];   // a driver's route pick -> trajectory
// Per block of main trajectory 0 the index of its first point in that
// trajectory (empty while trajectory 0 is not loaded).
extern std::vector<uint16_t> g_a_uwRouteFirstPoints;

// Empties every trajectory (their memory belongs to the race block).
void fn_vClearRoutes();
// Each point's link: its own index on main trajectory 0; elsewhere the
// nearest point of main trajectory 0 in max(|dx|, |dy|), the first on ties,
// none beyond 10000.0 (link 0).
void fn_vLinkRoutePoints(int32_t lRoute);
// The first-point table from the blocks of main trajectory 0.
void fn_vBuildRouteFirstPoints();
// The block of main trajectory 0 that holds the point of index lPoint: a
// binary search of the first-point table (a point before the first block
// gives block 0); -1 when trajectory 0 has no blocks.
int32_t fn_lBlockFromPointIndex(int32_t lPoint);
