// race/drivers.cpp — the driver records of the race.
#include "drivers.h"

tdstPilotTable g_a_stPilots = {};
tdstPilot* g_p_stLocalPilot = nullptr;
tdstNetParticipantTable g_stNetParticipants = {};
int32_t g_eNetGameMode = 0;
int32_t g_lNetGameWord = 0;

std::vector<int32_t> fn_a_lLoadedRoutePicks()
{
    std::vector<int32_t> a_l;
    const int32_t lCount = g_a_stPilots.ucCount < k_lMaxPilots ? g_a_stPilots.ucCount : k_lMaxPilots;
    for (int32_t i = 0; i < lCount; ++i) a_l.push_back(g_a_stPilots.a_stPilots[i].lRoutePickA);
    return a_l;
}

tdstRacerTable Table_Joueurs = {};

void fn_vResetRacerTable()
{
    Table_Joueurs = {};
    Table_Joueurs.p_stCurrentRacer = &Table_Joueurs.a_stRacer[0];
}
