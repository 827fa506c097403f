// car/dynamics/dynstandins.h — STAND-IN for the network side's view of a
// remote car that the simplified simulation reads, until the network race
// feeds it: its newest received sample, the plaqued-transition bit of its
// drive record and its latency value (ms). One slot per participant, filled
// by whoever feeds the samples.
#pragma once
#include "vector3d.h"
#include "carbhv.h"
#include "penetration.h"  // the collisions the step consumes
#include "racestart.h"    // g_bRaceSettling
#include "startgrid.h"    // fn_vPlaceCarOnGrid
#include "carsimu.h"

#include <cstdint>

struct tdstCarSimuNetStandin {
    bool bHasSample;
    tdstCarSimuSample stSample;
    bool bPlaquedTransition;
    int32_t lLatency;
};
extern tdstCarSimuNetStandin g_a_stCarSimuNetStandin[22];
const tdstCarSimuSample* fn_p_stCarSimuLatestSample(int32_t lParticipant);
bool fn_bCarSimuPlaquedTransition(int32_t lParticipant);
int32_t fn_lCarSimuLatency(int32_t lParticipant);
