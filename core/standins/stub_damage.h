// core/standins/stub_damage.h — what the car effects ask of the race
// display and the participant records that no part of the game names yet.
// Stand-ins that do the least: never frozen, no participant without effects.
#pragma once
#include <cstdint>

// Network race: the damage levels of a car this machine drives are sent.
void NetEvent_QueueCarDamage(int32_t lCar);   // multiplayer/netevent.cpp
// The race display is frozen (pause, end screens): no.
bool fn_bRaceDisplayFrozen();
// The participant's no-effects bit: clear.
struct tdstJoueur;
bool fn_bParticipantNoEffects(const tdstJoueur* p_stPlayer);
