// race/drivers.cpp — the driver records of the race.
#include "drivers.h"

tdstPilotTable g_a_stPilots = {};
tdstRacerTable Table_Joueurs = {};

void fn_vResetRacerTable()
{
    Table_Joueurs = {};
    Table_Joueurs.p_stCurrent = &Table_Joueurs.a_stRacer[0];
}
