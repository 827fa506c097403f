// race/car/dynamics/simchoice.h — the choice, each physics sub-step, of which
// participants run the full dynamics (the followed cars always, humans are
// never touched, the others only leave it when eligible, which no car is),
// and the search for the ground face under a point of the track.
#pragma once
#include "vector3d.h"

#include <cstdint>

struct tdstJoueur;
struct tdstObject3D;
struct tdstCarDynamics;

// Set by the choice: participants on the full dynamics, and those left in
// the simplified state (the race stepping adapts its request to it).
extern int32_t g_lNbFullSimulationCars;
extern int32_t g_lNbSimplifiedCars;

// Viewports whose followed participant the choice reads: a count (1, or 2
// in split screen) and the participant each follows.
extern int32_t g_lNbSimulationViewports;
extern int32_t g_a_lViewportFollowedCar[2];

struct tdstSimulationCandidate {
    int32_t lDistance;                  // 0x7FFFFFFF: not a neighbour of the followed car
    int32_t lParticipant;
};
constexpr int32_t k_lNotNeighbour = 0x7FFFFFFF;

// The choice with lRequested candidates wished in the simplified state.
void fn_vSelectFullSimulationCars(int32_t lRequested);
// No participant may leave the full dynamics.
bool fn_bMayUseSimplifiedSimulation(const tdstJoueur* p_stPlayer);
bool fn_bSwitchToSimplifiedSimulation(tdstJoueur* p_stPlayer);
void fn_vSwitchToFullSimulation(tdstJoueur* p_stPlayer);
void fn_vRestoreVelocityFromSpeed(tdstCarDynamics* p_stDynamics);
// The physics step of the simplified state: nothing.
void fn_vNoPhysicsStep(tdstJoueur* p_stPlayer, int32_t lStep);
bool fn_bIsSimplified(const tdstJoueur* p_stPlayer);
int32_t fn_lCompareCandidateDistance(const tdstSimulationCandidate* p_stFirst, const tdstSimulationCandidate* p_stSecond);
// Race start: no car simplified, every participant on the full dynamics.
void fn_vResetSimulationChoice(int32_t lParticipants);

// The ground faces found under a point: a quad index or a triangle index,
// -1 for none.
struct tdstGroundFaceSlots {
    int32_t lTriangle = -1;
    int32_t lQuad = -1;
};
constexpr int32_t k_lGroundAbove = 0x500000;    // 80.0: higher above the first corner is off the face
constexpr int32_t k_lGroundBelow = -0xA0000;    // 10.0 below still stands on it
constexpr int32_t k_lGroundFaceMargin = 150000;
// Fills the slots for a point over a mesh: quads first, then triangles;
// slots already filled are kept. Faces naming vertices outside the mesh are
// skipped.
void fn_vFindGroundFaceUnderObject(const tdstVector3D& stPoint, const tdstObject3D* p_stMesh,
                                   tdstGroundFaceSlots* p_stSlots);
