// core/standins/stub_racesetup.h — what the race set-up calls of the
// championship, the opponents' shopping, the records and the network layer
// before they are built. Stand-ins that do the least their callers need.
#pragma once
#include <cstdint>

struct tdstRacer;
struct tdstPilot;

// The local player's record file for this track into the driver's record
// image: no records yet, the image is cleared.
void fn_vLoadRecordFile(tdstPilot* p_stPilot);
// The multiplayer layer binds the local and remote human slots of a
// network race: no network races yet, nothing bound.
void NetGame_AssignRacerSlots();

struct tdstRouteCursor;
struct tdstVector3D;
// Seating a route cursor near a position (over every point of a route, or
// on a route's blocks): the on-road order is not built, the cursor is left
// empty as it is while no routes are loaded.
void fn_vSeatCursorFullScan(const tdstVector3D& stPosition, tdstRouteCursor* p_stCursor, int32_t lRoute);
void fn_vSeatCursorOnRoute(const tdstVector3D& stPosition, tdstRouteCursor* p_stCursor, int32_t lRoute);

// The wrong-way check of a racer: not built, nothing is ever wrong-way.
void fn_vCheckWrongWay(int32_t lRacer);
// A racer's place on the road, 0 first: without the on-road order, its slot.
int32_t fn_lGetRacerPosition(int32_t lRacer);
// The start sequence's state: no fly-over or countdown yet, 0.
int32_t fn_lStartSequenceState();
// Two local viewports (split screen): never yet.
bool fn_bSplitScreen();


// The track's event counters before its events are read: the event kinds
// are not counted yet, nothing to reset.
void fn_vResetEventTypes();
// Every sector's border faces flagged and each ground face's next face found:
// the ground-face search is not built yet.
void fn_vPrepareSectorFaces();

// The opponents' start check (enough trajectories and grid places): not built.
void fn_vCheckOpponentsStart();

// The local machine has two local players (network layer): never yet.
bool fn_bTwoLocalPlayers();
// The HUD's overlay flags (panel and mirror shown; a HUD key may switch it).
extern uint8_t g_bHudOverlay;
extern uint8_t g_bHudOverlayToggle;
// The chase camera's speed pull-back.
extern uint8_t g_bCameraPullBack;
// The in-race key table: each local player's camera key and its enable
// flag (the first player's defaults to F2; the second has none).
struct tdstRaceCameraKey {
    uint8_t ucCode;
    uint8_t bEnabled;
};
extern tdstRaceCameraKey g_a_stRaceCameraKeys[2];

// The championship's standings and this race's results (not built): a
// finished race taken back out, the results cleared. Nothing to do yet.
void fn_vRemoveRaceFromStandings();
void fn_vResetRaceResults();
