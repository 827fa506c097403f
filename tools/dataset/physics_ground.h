// tools/dataset/physics_ground.h — small synthetic grounds for driving a car
// without a track's files: a flat road, a 20 degree slope and a ramp with a
// drop, each one sector object of ground faces, with road and verge kinds.
#pragma once
#include "world_writer.h"
#include "car.h"
#include "dynamics.h"
#include "carbhv.h"
#include "render_interface.h"
#include "sector.h"

#include <vector>

enum class ePhysicsGround { Flat, Slope20, Ramp };

// Ground kinds: 0 road, 1 verge (grip, rolling resistance, bump, colour).
constexpr int32_t k_lPhysicsRoadKind = 0, k_lPhysicsVergeKind = 1;

// Quadrilaterals counter-clockwise from above, ground bit and kind in their
// flags; the road runs along +x from x = -50 to beyond 400 m, 40 m wide.
tdstObjectSpec fn_stPhysicsGround(ePhysicsGround eKind);
// Height of the ground at (x, y) in metres 16.16 (for the scenarios' checks).
int32_t fn_lPhysicsGroundHeight(ePhysicsGround eKind, int32_t x);
std::vector<tdstGroundKindSpec> fn_a_stPhysicsGroundKinds();

// The ground built in memory as the track's only sector (g_a_stSectors).
struct tdstPhysicsGround {
    std::vector<tdstVertex3D> a_stVertices;
    std::vector<tdstQuadrilatere> a_stQuads;
    tdstObject3D stObject{};
    tdstSector stSector{};
    void Build(const tdstObjectSpec& stSpec);
};
// A generated track's sectors built in memory as the track (g_a_stSectors):
// their ground and wall quadrilaterals, boxes and neighbour lists from the
// zones; the ground kinds go into the track's table.
struct tdstGeneratedTrack;
struct tdstPhysicsTrack {
    std::vector<tdstPhysicsGround> a_stGrounds;
    std::vector<tdstSector> a_stSectors;
    std::vector<std::vector<tdstSectorLink>> a_a_stNeighbours;
    void Build(const tdstGeneratedTrack& stTrack);
};
// The two ground kinds into the track's table.
void fn_vSetPhysicsGroundKinds();
// A car set-up whose wheel variant has slip curves flat at 1.0 (grip up to
// the load times the surface) and no ground effect.
tdstCarSetup fn_stPhysicsSetup();
// Car i of the tables, a full-physics human participant: a 1200 kg car, wheels
// of 20 kg and 0.33 m, 2.6 m wheelbase, 1.6 m track (wheels 0 and 1 on the
// right, as the parameter files place them), rear drive, placed at the point
// facing the heading.
void fn_vMakePhysicsCar(int32_t i, const tdstVector3D& stAt, int32_t lHeading, const tdstCarSetup* p_stSetup,
                        tdstCarDamage* p_stDamage);

// What the car library's physics handler leaves in its working record for
// the dynamics step of a car: the behaviour's action bits, brake command and
// nitro flags, the drive state's handbrake values, the four wheel drives and
// the post-boost drag.
struct tdstPhysicsInputs {
    uint32_t ulActions;
    int32_t lBrake;
    int32_t a_lWheelDrive[4];
    int32_t lPostBoostDrag;
    uint32_t ulNitroFlags;
    int32_t lHandbrakeGripFront, lHandbrakeGripRear, lHandbrakeTorque;
};
// Fills the working record (CAR_g_tdstCmptVariables) for the participant
// and a step of lStep, from one behaviour, link and drive state of the
// library's shapes kept here; the clear empties it as the physics callback
// does.
void fn_vFillPhysicsInputs(tdstJoueur* p_stPlayer, const tdstPhysicsInputs& stInputs, int32_t lStep);
void fn_vClearPhysicsInputs();
