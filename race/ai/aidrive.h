// race/ai/aidrive.h — driving a car with no human at its controls: the
// pre-step every participant runs (route cursor, shortcuts, road relation,
// the point to aim at) and the driving step of the AI steering steps
// (traffic through the vision cone, steering sectors, pedal command).
#pragma once
#include "racecars.h"   // the part the rooms above use
#include "vector3d.h"

#include <cstdint>

struct tdstJoueur;
struct tdstRouteCursor;
struct tdstConeEntry;
struct tdstCarDynamics;

// The steering angle; the packed pedal command behind p_ulCommand.
int32_t fn_lAIDrive(tdstJoueur* p_stPlayer, uint32_t* p_ulCommand);

void fn_vGetRoadEdges(const tdstRouteCursor* p_stCursor, const tdstCarDynamics* p_stDynamics, int32_t* p_lRoomLeft,
                      int32_t* p_lRoomRight, int32_t* p_lLateralOffset, int32_t* p_lCrossWidth);
int32_t fn_lAISetLateralTarget(tdstJoueur* p_stPlayer, tdstVector3D* p_stOut, int32_t lWindow);
int32_t fn_lAILateralTargetSteer(tdstJoueur* p_stPlayer);
void fn_vAIPickTargetPoint(tdstJoueur* p_stPlayer, tdstVector3D* p_stOut);
void fn_vAIObjectDetour(tdstJoueur* p_stPlayer);
void fn_vAITrafficPass(tdstJoueur* p_stPlayer, int32_t* p_lCommand);
void fn_vAIAvoidSideCar(tdstJoueur* p_stPlayer, const tdstConeEntry* p_stEntry, int32_t* p_lCommand);
void fn_vAIWatchCarBehind(tdstJoueur* p_stPlayer, const tdstConeEntry* p_stEntry);
void fn_vAIHoldForTraffic(tdstJoueur* p_stPlayer, int32_t lAlignment, int32_t* p_lCommand);
void fn_vAIEdgeSectors(tdstJoueur* p_stPlayer);
void fn_vAIEdgeSteerLimits(tdstJoueur* p_stPlayer, const tdstRouteCursor* p_stCursor, int32_t lPoints);
void fn_vAIAfterHit(tdstJoueur* p_stPlayer);

// Kept, not called by the race.
// A car faster than 2.0 within two units beyond the road edge on its side.
bool fn_bNearRoad(tdstJoueur* p_stPlayer);
// Angle of a 2D direction folded into -pi/2..pi/2.
int32_t fn_lBearingAngle(int32_t x, int32_t y);
// The near car ahead the overtake is aimed at, marked in the AI record.
tdstJoueur* fn_p_stAIMarkOvertake(tdstJoueur* p_stPlayer);
// Weighs the sector under which a car ahead is seen.
void fn_vAIBlockObstacleSector(tdstJoueur* p_stPlayer, const tdstConeEntry* p_stEntry);
// Whether P reaches the midpoint of the two look-ahead points before Q.
bool fn_bAIArrivesFirst(tdstJoueur* p_stPlayer, tdstJoueur* p_stOther);
// The traffic pass without the cars-behind case.
void fn_vAITrafficPassOld(tdstJoueur* p_stPlayer, int32_t* p_lCommand);
// The point ahead of the car along the route and the road room there.
void fn_vAIAimOffsetOld(tdstJoueur* p_stPlayer, tdstVector3D* p_stOut, int32_t* p_lRoomLeft, int32_t* p_lRoomRight);
