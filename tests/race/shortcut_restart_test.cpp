// tests/race/shortcut_restart_test.cpp — the shortcuts a human opened in one
// race are closed again when the next race's route state is reset, so the
// opponents of that race do not take a shortcut nobody has driven in it.
#include "aidrive.h"
#include "car_fixture.h"
#include "racestart.h"
#include "random.h"

#include <gtest/gtest.h>

TEST(ShortcutRestart, TheRaceStartClosesEveryShortcutAHumanOpened)
{
    RouteTables stRoutes;
    AICars stCars;
    tdstRoute& stMain = stRoutes.Line(0, 100, 4, 0, 0, 1, 0);
    tdstRoute& stShortcut = stRoutes.Line(20, 8, 4, 40, 3, 1, 0);
    tdstBranchEntry* a_st = stRoutes.Branches(1);
    a_st[0] = {&stShortcut.p_stBlocks[0], 1, 20};   // main block 2, its second point (9)
    stMain.p_stBlocks[2].p_stBranches = &a_st[0];
    fn_vSRand(1);

    // The last race's marks: every shortcut open (and the main trajectories'
    // flags, which the reset leaves).
    for (int32_t& l : g_a_bShortcutOpen) l = 1;
    fn_vResetRaceRouteState();
    for (int32_t r = 0; r < k_lMaxRoutes; ++r)
        EXPECT_EQ(g_a_bShortcutOpen[r], r < k_lFirstShortcut ? 1 : 0) << "trajectory " << r;

    // An opponent that always takes an open shortcut stays on its trajectory.
    tdstJoueur& J = stCars.Car(0, 4.0 * 9, 0);
    J.stRouteCursor = {&stMain.p_stBlocks[2], &stMain.p_stPoints[9]};
    J.stProgressCursor = J.stRouteCursor;
    J.p_stAIDriver->lShortcutPercent = 100;
    J.p_stAIDriver->bBranchDecided = 0;
    fn_vAIDriverStep(&J);
    EXPECT_EQ(J.lRouteIndex, 0);
}
