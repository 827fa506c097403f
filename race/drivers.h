// race/drivers.h — who drives: the driver records of a race (their identity,
// money and opponent tuning, filled from the track's driver file) and the
// racer fields an opponent takes from the track's competitor file.
#pragma once
#include "racetables.h"   // the part the rooms above use
#include <cstdint>
#include <vector>

void fn_vSetLocalPilot(tdstPilot* p_stPilot);

// Route pick A of each driver record the race loaded (the first ucCount),
// in record order: the main trajectories the opponents will drive.
std::vector<int32_t> fn_a_lLoadedRoutePicks();

constexpr uint8_t RACER_GHOST = 3;
constexpr uint8_t k_ucRacerGhost = RACER_GHOST;

inline bool fn_bIsGhostRacer(const tdstRacer& stRacer) { return (stRacer.ucKind & k_ucRacerKindMask) == RACER_GHOST; }

// The racer kind as the participants read it: the low five bits, signed.
inline int32_t fn_lRacerKind(uint8_t ucKind) { return int32_t(int8_t(uint8_t(ucKind << 3)) >> 3); }
inline bool fn_bIsCurrentRacer(int32_t i) { return Table_Joueurs.p_stCurrentRacer == &Table_Joueurs.a_stRacer[i]; }

extern int32_t g_lNetGameWord;          // the network word beside g_eNetGameMode

// Participant slots kept beyond the racers; none from each start state on.
extern int32_t g_lExtraParticipantSlots;

// Frees slot lSlot (in use or not): the total and the opponent or human
// count drop, the slot is zeroed. 1.
bool fn_bRemoveRacer(int32_t lSlot);
// Takes the first free slot, or the first opponent's slot for a human or a
// ghost when none is free. 0 when the table has no room (full of humans
// and ghosts, or full for another opponent).
bool fn_bAddRacer(uint8_t ucKind, tdstPilot* p_stPilot);

void fn_vResetNetParticipants();
void fn_vResetNetParticipant(tdstNetParticipant* p_stEntry);
tdstPilot* fn_p_stFindPilotById(int32_t lId);
