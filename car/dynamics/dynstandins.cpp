// car/dynamics/dynstandins.cpp — STAND-IN (see dynstandins.h): the network
// side's view of a remote car for the simplified simulation.
#include "dynstandins.h"

tdstCarSimuNetStandin g_a_stCarSimuNetStandin[22] = {};

const tdstCarSimuSample* fn_p_stCarSimuLatestSample(int32_t lParticipant)
{
    if (lParticipant < 0 || lParticipant >= 22 || !g_a_stCarSimuNetStandin[lParticipant].bHasSample) return nullptr;
    return &g_a_stCarSimuNetStandin[lParticipant].stSample;
}

bool fn_bCarSimuPlaquedTransition(int32_t lParticipant)
{
    return lParticipant >= 0 && lParticipant < 22 && g_a_stCarSimuNetStandin[lParticipant].bPlaquedTransition;
}

int32_t fn_lCarSimuLatency(int32_t lParticipant)
{
    return lParticipant >= 0 && lParticipant < 22 ? g_a_stCarSimuNetStandin[lParticipant].lLatency : 0;
}
