// tests/race/car/behaviour/carbhv_fixture.h — a game folder with cars' parameter
// files, the data layer, and participants bound to loaded cars.
#pragma once
#include "carbhv.h"
#include "carbhv_internal.h"
#include "carparams_writer.h"

#include "datafile.h"
#include "datafile_writer.h"
#include "dataconst.h"
#include "drivers.h"
#include "fixmath.h"
#include "eventactions.h"
#include "records.h"
#include "raceinit.h"
#include "racecore.h"
#include "options.h"
#include "cheats.h"
#include "startintro.h"
#include "tempdir.h"
#include "timing.h"
#include "win32_file.h"

#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

class CarLibraryTest : public ::testing::Test {
protected:
    static constexpr int32_t k_lStep = 1092;   // one base physics step
    void SetUp() override
    {
        // The game builds its fixed-point tables before any car steps.
        fn_vBuildFixedTables();
        fn_vInitDataLayer();
        char szDir[1024] = "";
        GetCurrentDirectoryA(sizeof szDir, szDir);
        m_szSavedDir = szDir;
        ASSERT_TRUE(SetCurrentDirectoryA(fn_szDataDirectoryOf(m_stRoot.path()).c_str()));
        CAR_fn_vAllocateBehaviours(k_lMaxCars);
        fn_vClearCarRecords();
        fn_vResetRacerTable();
        g_lFrameDelta = 1092;
        g_lStartSequenceState = 0;
        g_ucCheatFullThrottle = g_ucCheatInfiniteNitro = g_ucCheatNoTimeOut = 0;
    }
    void TearDown() override
    {
        SetCurrentDirectoryA(m_szSavedDir.c_str());
        CAR_fn_vShutdownLibrary();
        fn_vClearCarRecords();
        fn_vResetRacerTable();
        fn_vCloseDataLayer();
        g_lFrameDelta = 0;
    }

    // A car's text files and Mecanic.Bin under the test's root.
    void StageCar(const tdstCarParamsSpec& stSpec)
    {
        ASSERT_TRUE(fn_bWriteCarParameterTexts(m_stRoot.path(), stSpec));
        ASSERT_TRUE(fn_bMakeCarParameterBinary(m_stRoot.path(), stSpec));
    }
    static tdstCarParamsSpec OneCar(const std::string& szCar = "Tester")
    {
        tdstCarParamsSpec st;
        st.szCar = szCar;
        st.a_stMechanics = {tdstMechanicsSpec{}};
        st.a_stWheels = {tdstWheelSpec{}};
        return st;
    }
    // Participant i on car i, a racer of the given kind, its car loaded
    // and bound.
    tdstJoueur* Bind(int32_t i, const std::string& szCar, uint8_t ucKind = k_ucRacerHuman)
    {
        tdstRacer& stRacer = Table_Joueurs.a_stRacer[i];
        stRacer.ucKind = ucKind;
        stRacer.lNitroAmount = 3;
        stRacer.lNitroCapacity = 5;
        if (Table_Joueurs.ucTotal <= i) Table_Joueurs.ucTotal = uint8_t(i + 1);
        tdstJoueur* p_stP = &g_a_stJoueurs[i];
        p_stP->p_stCar = &g_a_stCars.a_stCar[i];
        p_stP->p_stCar->lCarIndex = i;
        const uint32_t ulKind = ucKind & k_ucRacerKindMask;
        p_stP->ulFlags = ulKind == k_ucRacerHuman ? k_ulParticipantHuman : k_ulParticipantAI;
        p_stP->ulInitialFlags = p_stP->ulFlags;
        p_stP->eControlMode = CONTROL_MODE_SAMPLES;
        CAR_fn_vSetParameterSource(0);
        CAR_fn_vLoadBehaviourParameters(szCar.c_str(), i, &stRacer);
        CAR_fn_vInitCarBehaviour(p_stP);
        return p_stP;
    }
    // Points the working record at a bound participant, as a frame handler does.
    static void Compute(tdstJoueur* p_stP) { fn_vFillCmptVariables(p_stP, k_lStep); }
    static tdstCarDriveState* Drive(tdstJoueur* p_stP) { return p_stP->p_stCarBehaviour->p_stLink->p_stDriveState; }
    // In neutral with no shift pending, the gearbox of the given kind.
    static void Neutral(tdstCarDriveState* p_stD, uint8_t ucAutomatic)
    {
        p_stD->ucAutomatic = ucAutomatic;
        p_stD->ucGear = 0;
        p_stD->ucShiftFlags = 0;
        p_stD->lShiftDelay = 0;
    }

    TempDir m_stRoot{"dm-carbhv"};
    std::string m_szSavedDir;
};
