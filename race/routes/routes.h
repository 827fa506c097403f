// race/routes/routes.h — the opponents' trajectories: route points grouped into
// blocks, up to 20 main trajectories (0-19) and 10 shortcuts (20-29), and
// the branch entries that join shortcuts to the main trajectories.
#pragma once
#include "racecars.h"   // the part the rooms above use
#include "vector3d.h"

#include <cstdint>
#include <vector>

struct tdstRouteBlock;
// On a main trajectory's block: where a shortcut starts. On a shortcut's last
// block: one entry per main trajectory, where to rejoin it.
struct tdstBranchEntry {
    tdstRouteBlock* p_stTarget;         // null when the target was not loaded or invalid
    uint8_t ucPoint;
    uint8_t ucRoute;
};

constexpr int32_t k_lMaxMainRoutes = 20;
constexpr int32_t k_lFirstShortcut = 20;
constexpr int32_t k_lMaxShortcuts = 10;
constexpr int32_t k_lMaxBranchEntries = 255;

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
