// race/routes/trajfile.cpp — trajectories, their blocks and branches.
#include "trajfile.h"
#include "loaders_internal.h"

#include "dataconst.h"
#include "drivers.h"
#include "fatal.h"
#include "folders.h"
#include "options.h"
#include "routes.h"

#include <algorithm>
#include <cstring>
#include <string>

namespace {

// Reads the trajectory file in two stages. First the whole file is parsed into temporary records
// that refer to blocks and points by index, with counts and indices checked on the way. Then the
// kept trajectories are copied into their slots, the indices become pointers and the points are
// linked to trajectory 0. Branches come last, because a target may lie in any trajectory and its
// blocks must already be in place. A refusal at either stage clears all the tables, and
// fn_vLoadTrajectories builds the first-point table at the end.
struct tdstBranchRecord {
    int32_t lRoute, lBlock, lPoint;
};
// The pointers inside stBlock stay null here; the four indices beside it stand in for them until
// fn_bStoreRoute knows the final arrays.
struct tdstBlockRecord {
    tdstRouteBlock stBlock;
    int32_t lFirst, lPrevious, lNext, lAlternative;
    std::vector<tdstBranchRecord> a_stBranches;
};
// lSlot is the place in g_a_stRoutes. A record with bKept false is parsed in full but never
// stored.
struct tdstRouteRecord {
    int32_t lSlot;
    bool bKept;
    uint16_t uwLength;
    int32_t lNbSearchBlocks;
    std::vector<tdstRoutePoint> a_stPoints;
    std::vector<tdstBlockRecord> a_stBlocks;
};

// Counts the file may hold; beyond them it is damaged.
constexpr int32_t k_lMaxRoutePoints = 65535;   // links and distance indices are 16-bit
constexpr int32_t k_lMaxRouteBlocks = 65535;

bool fn_bReadBlock(tdstBlockRecord& st)
{
    uint32_t ulIgnored;
    uint8_t ucClass, ucB, ucC, ucPoints;
    int32_t lBranches;
    st.stBlock = tdstRouteBlock{};
    if (!fn_bReadFieldU32(ulIgnored) || !fn_bReadFieldU8(ucClass) || !fn_bReadFieldS32(st.stBlock.lValue) ||
        !fn_bReadFieldU8(ucB) || !fn_bReadFieldU8(ucC) || !fn_bReadFieldS32(st.stBlock.lBend) ||
        !fn_bReadFieldS32(st.stBlock.lValue2) || !fn_bReadFieldS32(st.stBlock.a_lValues[0]) ||
        !fn_bReadFieldS32(st.stBlock.a_lValues[1]) || !fn_bReadFieldS32(st.stBlock.lSpeedLimit) ||
        !fn_bReadFieldS32(st.stBlock.lValue3) || !fn_bReadFieldU8(ucPoints) || !fn_bReadFieldS32(st.lFirst) ||
        !fn_bReadFieldS32(st.lPrevious) || !fn_bReadFieldS32(st.lNext) || !fn_bReadFieldS32(st.lAlternative) ||
        !fn_bReadFieldS32(lBranches))
        return false;
    // Packs three 2-bit values above bit 0, which stays clear. With 2, 1 and 3 this gives 4 + 8 +
    // 96 = 108, and fn_lBlockCurveKind gets the first back as (108 >> 1) & 3 = 2.
    st.stBlock.ucKind = uint8_t((ucClass & 3) << 1 | (ucB & 3) << 3 | (ucC & 3) << 5);
    st.stBlock.ucNbPoints = ucPoints;
    st.a_stBranches.clear();
    // A negative count passes and means no branches, as the loop then does not run.
    if (lBranches > k_lMaxBranchEntries) return false;
    for (int32_t b = 0; b < lBranches; ++b) {
        tdstBranchRecord stBranch;
        if (!fn_bReadFieldS32(stBranch.lRoute) || !fn_bReadFieldS32(stBranch.lBlock) || !fn_bReadFieldS32(stBranch.lPoint))
            return false;
        st.a_stBranches.push_back(stBranch);
    }
    return true;
}

// One trajectory's counts, points and blocks, with its own indices checked.
bool fn_bReadRoute(tdstRouteRecord& st)
{
    int32_t lBlocks, lPoints, lIgnored;
    if (!fn_bReadFieldU16(st.uwLength) || !fn_bReadFieldS32(lBlocks) || !fn_bReadFieldS32(st.lNbSearchBlocks) ||
        !fn_bReadFieldS32(lPoints) || !fn_bReadFieldS32(lIgnored))
        return false;
    if (lBlocks < 0 || lBlocks > k_lMaxRouteBlocks || lPoints < 0 || lPoints > k_lMaxRoutePoints ||
        st.lNbSearchBlocks < 0 || st.lNbSearchBlocks > lBlocks)
        return false;
    st.a_stPoints.clear();
    for (int32_t p = 0; p < lPoints; ++p) {
        uint8_t a_uc[sizeof(tdstRoutePoint)];
        if (!fn_bReadDataFile(a_uc, sizeof a_uc)) return false;
        tdstRoutePoint stPoint;
        std::memcpy(&stPoint, a_uc, sizeof stPoint);   // same layout in the file and in memory
        st.a_stPoints.push_back(stPoint);
    }
    st.a_stBlocks.clear();
    for (int32_t b = 0; b < lBlocks; ++b) {
        tdstBlockRecord stBlock;
        if (!fn_bReadBlock(stBlock)) return false;
        const auto fn_bBlockIndex = [&](int32_t l, bool bNoneAllowed) {
            return (bNoneAllowed && l < 0) || (l >= 0 && l < lBlocks);
        };
        // A block must own at least one point, since its last point is found as first + count - 1.
        // The sum is made in 64 bits so that a huge lFirst cannot overflow past the check.
        // Neighbour indices may be negative, meaning none.
        if (stBlock.stBlock.ucNbPoints == 0 || stBlock.lFirst < 0 ||
            int64_t(stBlock.lFirst) + stBlock.stBlock.ucNbPoints > lPoints || !fn_bBlockIndex(stBlock.lPrevious, true) ||
            !fn_bBlockIndex(stBlock.lNext, true) || !fn_bBlockIndex(stBlock.lAlternative, true))
            return false;
        st.a_stBlocks.push_back(std::move(stBlock));
    }
    return true;
}

// The trajectory into its slot, in the race block.
bool fn_bStoreRoute(const tdstRouteRecord& st)
{
    tdstRoute& stRoute = g_a_stRoutes[st.lSlot];
    // The slot is emptied first and filled only after both allocations succeed, so a failure never
    // leaves half a trajectory in it.
    stRoute = tdstRoute{};
    tdstRoutePoint* a_stPoints = st.a_stPoints.empty() ? nullptr : fn_p_AllocRecords<tdstRoutePoint>(st.a_stPoints.size());
    tdstRouteBlock* a_stBlocks = st.a_stBlocks.empty() ? nullptr : fn_p_AllocRecords<tdstRouteBlock>(st.a_stBlocks.size());
    if ((!st.a_stPoints.empty() && !a_stPoints) || (!st.a_stBlocks.empty() && !a_stBlocks)) return false;
    if (a_stPoints) std::memcpy(a_stPoints, st.a_stPoints.data(), st.a_stPoints.size() * sizeof(tdstRoutePoint));
    for (size_t b = 0; b < st.a_stBlocks.size(); ++b) {
        const tdstBlockRecord& stRecord = st.a_stBlocks[b];
        tdstRouteBlock& stBlock = a_stBlocks[b];
        stBlock = stRecord.stBlock;
        stBlock.p_stFirst = &a_stPoints[stRecord.lFirst];
        // Inclusive end: a block starting at point 40 with 12 points ends at point 51.
        stBlock.p_stLast = &a_stPoints[stRecord.lFirst + stRecord.stBlock.ucNbPoints - 1];
        stBlock.p_stPrevious = stRecord.lPrevious >= 0 ? &a_stBlocks[stRecord.lPrevious] : nullptr;
        stBlock.p_stNext = stRecord.lNext >= 0 ? &a_stBlocks[stRecord.lNext] : nullptr;
        stBlock.p_stAlternative = stRecord.lAlternative >= 0 ? &a_stBlocks[stRecord.lAlternative] : nullptr;
        stBlock.p_stBranches = nullptr;
    }
    stRoute.lNbBlocks = int32_t(st.a_stBlocks.size());
    stRoute.lNbSearchBlocks = st.lNbSearchBlocks;
    stRoute.uwLength = st.uwLength;
    stRoute.p_stBlocks = a_stBlocks;
    stRoute.p_stPoints = a_stPoints;
    stRoute.lNbPoints = int32_t(st.a_stPoints.size());
    return true;
}

// Slots stored before the failure are dropped too, so the race sees either all kept trajectories
// or none.
bool fn_bRefuseRoutes(const char* szWhy)
{
    fn_vCloseDataFile();
    fn_vClearRoutes();
    return fn_bRefuseDataFile(szWhy, "the race goes on without the routes it holds");
}

} // namespace

// szFolder only serves the path in the error text; the file itself is opened by its kind, which
// depends on the driving direction. a_lRoutePicks decides which main trajectories are kept.
bool fn_bReadTrajectories(const char* szFolder, bool bReversed, const std::vector<int32_t>& a_lRoutePicks)
{
    GameMemoryModeScope stMode(k_ucGameMemoryRace);
    fn_vClearRoutes();
    const long lKind = bReversed ? k_lTrajectoriesReversedKind : k_lTrajectoriesKind;
    fn_vSetDataDirectory(g_szTrackDataDir);
    if (!fn_bOpenDataFile(lKind, fn_ulDataKindKey(lKind))) {
        const std::string szPath = std::string(szFolder ? szFolder : "") + "traj.bin";
        fn_vLocalizedFatalError("FILEIO", "OPEN", szPath.c_str());
    }
    int32_t lMains, lShortcuts;
    if (!fn_bReadFieldS32(lMains) || !fn_bReadFieldS32(lShortcuts)) return fn_bRefuseRoutes("Traj: cut short");
    if (lMains < 0 || lMains > k_lMaxMainRoutes || lShortcuts < 0 || lShortcuts > k_lMaxShortcuts)
        return fn_bRefuseRoutes("Traj: too many trajectories");
    // Every trajectory is parsed with its own counts; only what a driver
    // uses is kept.
    std::vector<tdstRouteRecord> a_stRoutes;
    size_t ulBranches = 0;
    for (int32_t i = 0; i < lMains + lShortcuts; ++i) {
        tdstRouteRecord st;
        // Shortcuts follow the mains in the file but have fixed slots: with 3 mains and 2
        // shortcuts, records 3 and 4 go to slots 20 and 21.
        st.lSlot = i < lMains ? i : k_lFirstShortcut + (i - lMains);
        st.bKept = true;
        if (i < lMains) {
            int32_t lNumber;
            if (!fn_bReadFieldS32(lNumber)) return fn_bRefuseRoutes("Traj: cut short");
            // The number from the file is only compared with the picks; the slot remains the
            // position in the file. Shortcuts carry no number and are always kept.
            st.bKept = std::find(a_lRoutePicks.begin(), a_lRoutePicks.end(), lNumber) != a_lRoutePicks.end();
        }
        // Trajectories that are not kept must be read as well, because the next one starts where
        // this one ends.
        if (!fn_bReadRoute(st)) return fn_bRefuseRoutes("Traj: damaged trajectory");
        for (const tdstBlockRecord& stBlock : st.a_stBlocks) ulBranches += stBlock.a_stBranches.size();
        // Branches of unkept trajectories count here too. The limit lets the final number of
        // entries fit the 8-bit g_ucNbBranchEntries.
        if (ulBranches > size_t(k_lMaxBranchEntries)) return fn_bRefuseRoutes("Traj: more than 255 branches");
        a_stRoutes.push_back(std::move(st));
    }
    fn_vCloseDataFile();
    g_lNbMainRoutes = lMains;
    g_lNbShortcuts = lShortcuts;
    // Records run in file order, so trajectory 0, when kept, is stored before any other is linked
    // to it.
    for (const tdstRouteRecord& st : a_stRoutes) {
        if (!st.bKept) continue;
        if (!fn_bStoreRoute(st)) return fn_bRefuseRoutes("Traj: out of memory");
        if (st.lSlot < k_lFirstShortcut) g_bRoutesLoaded = true;
        fn_vLinkRoutePoints(st.lSlot);
    }
    // The branches of the kept trajectories, in file order; a target in a
    // trajectory that was not kept, or outside it, is none.
    size_t ulKept = 0;
    // All branch entries share one array and the blocks point into it, so the total is needed
    // before the allocation.
    for (const tdstRouteRecord& st : a_stRoutes)
        if (st.bKept)
            for (const tdstBlockRecord& stBlock : st.a_stBlocks) ulKept += stBlock.a_stBranches.size();
    if (ulKept > 0) {
        g_p_stBranchEntries = fn_p_AllocRecords<tdstBranchEntry>(ulKept);
        if (!g_p_stBranchEntries) return fn_bRefuseRoutes("Traj: out of memory");
    }
    size_t ulEntry = 0;
    for (const tdstRouteRecord& st : a_stRoutes) {
        if (!st.bKept) continue;
        for (size_t b = 0; b < st.a_stBlocks.size(); ++b) {
            const auto& a_stBranches = st.a_stBlocks[b].a_stBranches;
            if (a_stBranches.empty()) continue;
            g_a_stRoutes[st.lSlot].p_stBlocks[b].p_stBranches = &g_p_stBranchEntries[ulEntry];
            for (const tdstBranchRecord& stBranch : a_stBranches) {
                tdstBranchEntry& stEntry = g_p_stBranchEntries[ulEntry++];
                const bool bRoute = stBranch.lRoute >= 0 && stBranch.lRoute < k_lMaxRoutes;
                const tdstRoute* p_stTarget = bRoute ? &g_a_stRoutes[stBranch.lRoute] : nullptr;
                // An unkept trajectory has a block count of 0 in its slot, so a branch to it fails
                // here. The point limit is that of the 8-bit ucPoint.
                const bool bValid = p_stTarget && stBranch.lBlock >= 0 && stBranch.lBlock < p_stTarget->lNbBlocks &&
                                    stBranch.lPoint >= 0 && stBranch.lPoint <= 255;
                if (!bValid) fn_p_vDebugTrace("Traj: branch to no loaded block");
                // An invalid branch still takes up its entry, so the ones after it keep their
                // positions, which fn_vCalculateShortcutBranchPoints counts on. The point and
                // route are cut to 8 bits even then (-1 becomes 255), so test p_stTarget before
                // using them.
                stEntry.p_stTarget = bValid ? &p_stTarget->p_stBlocks[stBranch.lBlock] : nullptr;
                stEntry.ucPoint = uint8_t(stBranch.lPoint);
                stEntry.ucRoute = uint8_t(stBranch.lRoute);
            }
        }
    }
    g_ucNbBranchEntries = uint8_t(ulEntry);
    for (int32_t i = 0; i < k_lMaxRoutes; ++i) g_a_lRouteNumbers[i] = i;
    return true;
}

bool fn_bReadTrajBin(const char* szFolder)
{
    return fn_bReadTrajectories(szFolder, fn_bReversedTrack(), fn_a_lLoadedRoutePicks());
}

// The result of the read is not needed: after a refusal slot 0 is empty, and building the
// first-point table then just leaves it empty.
void fn_vLoadTrajectories(const char* szTrackName)
{
    GameMemoryModeScope stMode(k_ucGameMemoryRace);
    for (tdstRoute& stRoute : g_a_stRoutes) {
        stRoute.lNbBlocks = 0;
        stRoute.lNbSearchBlocks = 0;
        stRoute.uwLength = 0;
    }
    const std::string szFolder = std::string("Databin\\Tracks\\") + (szTrackName ? szTrackName : "") + "\\";
    fn_bReadTrajBin(szFolder.c_str());
    fn_vBuildRouteFirstPoints();
}
