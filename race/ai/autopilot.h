// race/ai/autopilot.h — a finished car is driven aside and parked: the side
// target at the roadside, the rest check, the take-out and the two freezes.
#pragma once
#include "racecars.h"   // the part the rooms above use
#include "vector3d.h"

struct tdstJoueur;

void fn_vAIStartSideTarget(tdstJoueur* p_stPlayer);
// The roadside point to aim at; sets the manoeuvre bits and the gear.
void fn_vAISideTarget(tdstJoueur* p_stPlayer, tdstVector3D* p_stOut);
// Full brake; a car at rest on its four wheels is taken out.
void fn_vAIStopCheck(tdstJoueur* p_stPlayer);
void fn_vTakeCarOutOfRace(tdstJoueur* p_stPlayer);
// Silences and parks a car at the race end, damage and tyres reset.
void fn_vParkCarAtEnd(tdstJoueur* p_stPlayer);
