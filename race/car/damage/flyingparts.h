// race/car/damage/flyingparts.h — pieces that come off a damaged car (a body
// piece or a whole wheel) become movable objects that tumble and can be hit;
// the followed car's lost body pieces also throw a three-second burst of
// small textured shards. A race restart puts the movable objects back as
// the track loaded them.
#pragma once
#include "racecars.h"   // the part the rooms above use
#include "vector3d.h"

#include <cstdint>

struct tdstJoueur;
struct tdstObject3D;
struct tdstSector;
struct tdstFlyingPartsView;
struct tdstRouteCursor;

constexpr int32_t k_lMaxFlyingParts = 10;
constexpr int32_t k_lFlyingPartMaxVertices = 500;
constexpr int32_t k_lFlyingPartContacts = 8;
constexpr int32_t k_lShards = 24;
constexpr int32_t k_lShardBurstLength = 3 << 16;   // 16.16 s

// One flying piece, as the table keeps it (24 bytes).
struct tdstFlyingPart {
    int16_t wParticipant;
    int16_t wModelPart;
    int32_t lDetachTime;                // g_lRaceClock at detachment
    int32_t a_lMovableWords[3];
    int32_t lWheel;                     // 1: a whole wheel
};
static_assert(sizeof(tdstFlyingPart) == 24);
extern tdstFlyingPart g_a_stFlyingParts[k_lMaxFlyingParts];

// Piece lIndex of the car's model (or wheel lIndex, 0-3, with bWheel) comes
// off as a movable object. Indices from recordings and the network are
// checked: a part the model lacks, a wheel already gone or a part of more
// than 500 vertices is left on the car.
void fn_vDetachCarPart(tdstJoueur* p_stPlayer, int32_t lIndex, int32_t lSpare, bool bWheel);

// No piece flying: count 0, the table filled with 0xFF.
void fn_vForgetFlyingParts();
// Each of the 10 vertex buffers allocated when missing and cleared, with
// its box record.
void fn_vPrepareFlyingPartBuffers();
// The vertex buffers forgotten: the next preparation allocates them anew.
void fn_vClearFlyingPartBuffers();

// The shard burst: built once (fn_vInitShards, at race start, seeds the
// runtime random generator from the clock); forgotten by fn_vClearShards.
void fn_vInitShards();
void fn_vClearShards();
// The burst's shard object and whether it is on; no burst on, no object
// (the built burst kept).
extern tdstObject3D* g_p_stShardObject;
extern uint8_t g_ucShardBurstActive;
void fn_vForgetShardBurst();
// Starts a burst at a point with an orientation, its textures taken from
// a random face of the source object.
void fn_vStartShardBurst(const tdstVector3D& stPosition, const tdstMatrix3D& stOrientation,
                         const tdstObject3D* p_stSource);
// Moves the shards to g_lRaceClock; 0 once the burst has ended.
int32_t fn_vAnimateShards();

// The sector, or else a neighbour not excluded, whose box strictly holds the
// point; null when none. Kept in the library; the game does not call it.
tdstSector* fn_p_stSectorOrNeighbourHolding(tdstSector* p_stSector, const tdstVector3D& stPoint);
