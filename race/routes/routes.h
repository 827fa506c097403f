// race/routes/routes.h — the opponents' trajectories: route points grouped into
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

// A participant's place on a trajectory: its block and a point of it (both
// null before the cursor is seated).
struct tdstRouteCursor {
    tdstRouteBlock* p_stBlock;
    tdstRoutePoint* p_stPoint;
};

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
// The same search over blocks lLow..lHigh of the first-point table only;
// -1 when the bounds hold no block.
int32_t fn_lBlockFromPointIndexIn(int32_t lPoint, int32_t lLow, int32_t lHigh);

// One point on along the route: the next point of the block, or the next
// block's first point after its last. A cursor without block or point, or
// at the end of a route with no next block, stays.
void fn_vStepRouteCursor(tdstRouteCursor* p_stCursor);
// One point back: the previous point, or the previous block's last point
// from a block's first point.
void fn_vStepRouteCursorBack(tdstRouteCursor* p_stCursor);
// The cursor on point lPoint of block lBlock of trajectory lRoute, for
// indices that come from outside (samples, event parameters): false, and
// the cursor untouched, unless the trajectory is loaded and holds them.
bool fn_bSetRouteCursor(tdstRouteCursor* p_stCursor, int32_t lRoute, int32_t lBlock, int32_t lPoint);
// Index of a point within its trajectory's point array (-1 when it is not
// one of them).
int32_t fn_lRoutePointIndex(int32_t lRoute, const tdstRoutePoint* p_stPoint);
// Index of a block within its trajectory's block array (-1 otherwise).
int32_t fn_lRouteBlockIndex(int32_t lRoute, const tdstRouteBlock* p_stBlock);

// Distance between two distance indices around a trajectory of that
// length: the smaller of |a - b| and length - |a - b| (|a - b| without a
// length).
int32_t fn_lWrappedIndexDistance(int32_t a, int32_t b, int32_t lLength);

// Track-tool routines the race does not run.
// Where a shortcut leaves and rejoins each loaded main trajectory: the
// nearest point (max(|dx|, |dy|)) behind its first point and the nearest
// ahead of its last. The rejoin entries of the shortcut's last block are
// rewritten; a main trajectory with no such point shows a message box.
struct tdstShortcutBranch {
    tdstRouteBlock* p_stOutBlock;       // null: no out-branch found
    int32_t lOutPoint;                  // index within that block
    tdstRouteBlock* p_stInBlock;        // null: no in-branch found
    int32_t lInPoint;
};
void fn_vCalculateShortcutBranchPoints(int32_t lShortcut, tdstShortcutBranch a_stBranches[k_lMaxMainRoutes]);
// A shortcut's distance indices from its last point's linked point of main
// trajectory 0 back to its first, one unit per point, wrapped by the main
// trajectory's length.
void fn_vRecomputeShortcutDistances(int32_t lShortcut);
// Each point of a shortcut linked to the main-0 point of nearest distance
// index (around the route).
void fn_vRelinkShortcutByDistance(int32_t lShortcut);
// The three above for every loaded shortcut.
void fn_vRebuildShortcutGeometry();
