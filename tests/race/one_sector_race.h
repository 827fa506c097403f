// tests/race/one_sector_race.h — a race fixture over one flat sector 2000
// units wide; every race record is put back after each test.
#pragma once
#include "car.h"
#include "drivers.h"
#include "fixmath.h"
#include "frametime.h"
#include "grid.h"
#include "options.h"
#include "racestep.h"
#include "sector.h"
#include "simchoice.h"

#include <gtest/gtest.h>

// What a test race leaves in the race's globals (sectors, grid, cars,
// racers, game mode, frame time), forgotten for the next test.
inline void fn_vForgetTestRace()
{
    g_a_stSectors = nullptr;
    g_lNbSectors = 0;
    g_lNbStartPositions = 0;
    fn_vClearCarRecords();
    fn_vResetRacerTable();
    g_stGameMode = {};
    g_lFrameDelta = 0;
}

// A fresh race for staged cars: no car records, racers or game mode left
// from before, every car on the full simulation, the physics step set.
inline void fn_vStartStagedRace()
{
    fn_vClearCarRecords();
    fn_vResetRacerTable();
    g_stGameMode = {};
    g_lNbSimplifiedCars = 0;
    fn_vSetPhysicsStep();
}

class OneSectorRace : public ::testing::Test {
protected:
    static void SetUpTestSuite() { fn_vBuildFixedTables(); }
    void SetUp() override
    {
        m_stSector = tdstSector{};
        m_stSector.stMin = {-1000 * FIX_ONE, -1000 * FIX_ONE, -100 * FIX_ONE};
        m_stSector.stMax = {1000 * FIX_ONE, 1000 * FIX_ONE, 100 * FIX_ONE};
        g_a_stSectors = &m_stSector;
        g_lNbSectors = 1;
    }
    void TearDown() override { fn_vForgetTestRace(); }
    tdstSector m_stSector;
};
