// tests/race/staged_cars.h — the default cars' parameter files staged in a
// temporary game folder with the data layer on it, and racers driving them
// bound as the race start binds its participants, so the start's car set-up
// loads real cars.
#pragma once
#include "aidriver.h"
#include "car.h"
#include "car_names.h"
#include "carbhv.h"
#include "carcatalogue.h"
#include "carparams_writer.h"
#include "datafile.h"
#include "datafile_writer.h"
#include "drivers.h"
#include "tempdir.h"
#include "win32_file.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <string>

class StagedCars {
public:
    StagedCars()
    {
        fn_vInitDataLayer();
        char szDir[1024] = "";
        GetCurrentDirectoryA(sizeof szDir, szDir);
        m_szSavedDir = szDir;
        EXPECT_TRUE(fn_bWriteDefaultCarParameters(m_stRoot.path()));
        EXPECT_TRUE(SetCurrentDirectoryA(fn_szDataDirectoryOf(m_stRoot.path()).c_str()));
    }
    ~StagedCars()
    {
        SetCurrentDirectoryA(m_szSavedDir.c_str());
        CAR_fn_vShutdownLibrary();
        for (tdstJoueur& stP : g_a_stJoueurs) stP.p_stAIDriver = nullptr;
        fn_vCloseDataLayer();
    }
    StagedCars(const StagedCars&) = delete;
    StagedCars& operator=(const StagedCars&) = delete;

    // Racer i of the kind on a default car; racer 0 is the current local
    // racer. Participants other than the local human keep an AI record
    // of the fixture's, so the binding allocates none.
    void Racer(int32_t i, uint8_t ucKind)
    {
        tdstCarCatalogueEntry& stCar = m_a_stCars[i];
        std::snprintf(stCar.szFolder, sizeof stCar.szFolder, "%s",
                      k_a_szDefaultCarNames[size_t(i) % k_a_szDefaultCarNames.size()]);
        tdstPilot& stPilot = g_a_stPilots.a_stPilots[i];
        stPilot.p_stCar = &stCar;
        tdstRacer& stRacer = Table_Joueurs.a_stRacer[i];
        stRacer.ucKind = ucKind;
        stRacer.p_stPilot = &stPilot;
        if (i == 0) Table_Joueurs.p_stCurrentRacer = &stRacer;
        if (Table_Joueurs.ucTotal <= i) Table_Joueurs.ucTotal = uint8_t(i + 1);
        if (g_a_stCars.lCount <= i) g_a_stCars.lCount = i + 1;
        if (i != 0) g_a_stJoueurs[i].p_stAIDriver = &m_a_stAI[i];
    }
    // As the race start does before it settles the cars.
    static void Bind()
    {
        fn_vBindParticipants();
        fn_vSetParticipantKinds();
    }

private:
    TempDir m_stRoot{"dm-stagedcars"};
    std::string m_szSavedDir;
    tdstCarCatalogueEntry m_a_stCars[k_lMaxCars] = {};
    tdstAIDriver m_a_stAI[k_lMaxCars] = {};
};
