// world/anim3d.h — animated objects: animation models (rigid objects), their
// recorded animations (one transform per object per frame) and the objects
// that play them on the track, with their per-frame playback, visibility by
// the followed cars' sectors, drawing and timed event lists.
#pragma once
#include "object3d.h"
#include "vector3d.h"

#include <cstdint>

struct tdstEventNode;
struct tdstSector;

constexpr int32_t k_lMaxAnimModels = 30;
constexpr int32_t k_lMaxAnimations = 30;
constexpr int32_t k_lMaxAnims3D = 192;
constexpr int32_t k_lAnimsPerSector = 20;
constexpr int32_t k_lAnimModelNameSize = 30;
constexpr int32_t k_lMaxAnimModelObjects = 127;   // slots are signed bytes

// Animated object flags.
constexpr uint32_t k_ulAnimStarted = 1u << 0;
constexpr uint32_t k_ulAnimHold = 1u << 1;
constexpr uint32_t k_ulAnimVisible = 3u << 2;
constexpr uint32_t k_ulAnimLoop = 1u << 4;
constexpr uint32_t k_ulAnimHold2 = 1u << 5;
constexpr uint32_t k_ulAnimStopped = 1u << 6;
constexpr uint32_t k_ulAnimRaceMode1 = 1u << 7;
constexpr uint32_t k_ulAnimEventBit = 1u << 8;

struct tdst3DAnimModel {
    tdstObject3D** pp_stObjects;   // malloc-ed array; the objects belong to the game memory
    char szName[k_lAnimModelNameSize + 1];
    int32_t lNbObjects;
};

// Per object of the model, frame after frame.
struct tdstA3DTransform {
    tdstVector3D stPosition;
    tdstMatrix3D stOrientation;
};

struct tdstA3D {
    tdstA3DTransform* p_stTransforms;   // malloc-ed
    int16_t wNbFrames;
};

struct tdst3DAnimation {
    tdst3DAnimModel* p_stModel;
    tdstA3D* p_stA3D;
    uint8_t ucVariant;
    int32_t lFrameDuration;   // 16.16 s; 0: a still pose
};

struct tdstAnimPlacement {
    tdstVector3D stPosition;
    tdstMatrix3D stOrientation;
    int16_t a_wSector[3];
    int32_t lAlwaysVisible;   // 1: visible everywhere
    uint8_t ucInUse;
    uint8_t ucAnimation;
};

struct tdstAnimObjectPoint {
    int32_t a_lOther[3];
    int32_t lEnabled;
    tdstVector3D stOffset;
    int32_t lValue;
    tdstVector3D stWorld;     // -1, -1, -1 when disabled
};

struct tdstTimedEvent {
    int16_t wFrame;
    tdstEventNode* p_stChain;
    tdstTimedEvent* p_stPrevious;
    tdstTimedEvent* p_stNext;
};

struct tdstAnim3D {
    int32_t lTime;                       // 16.16 s towards the next frame
    tdstA3DTransform* p_stCurrent;       // the current frame's first transform
    tdstObject3D** pp_stObjects;         // null: nothing to play or draw
    tdstAnimPlacement* p_stPlacement;
    uint8_t ucNbObjects;
    int16_t wCurrentFrame;
    int16_t wPreviousFrame;
    uint32_t ulFlags;
    int8_t* p_cIdxObjects;
    int16_t wNbIdx;
    int16_t wLastFrame;
    int16_t* p_wIdxFrames;
    tdstTimedEvent* p_stEventCursor;
    tdstTimedEvent* p_stEventHead;
    int32_t lNbEvents;
    void* p_vCollisionObject;
    tdstAnimObjectPoint* p_stPoints;
    uint8_t ucExtra;
    uint8_t ucLight;                     // other than 0: the ambience's second light colour
    const char* szName;
    // Kept beside the record: the animation it plays and its flags from the file.
    int32_t lAnimation;
    uint32_t ulInitialFlags;
};

extern tdst3DAnimModel g_ax_st3DAnimModels[k_lMaxAnimModels];
extern int32_t g_lNb3DAnimModels;
extern tdstA3D g_a_stA3D[k_lMaxAnimations];
extern tdst3DAnimation g_a_st3DAnimations[k_lMaxAnimations];
extern int32_t g_lNb3DAnimations;
extern tdstAnimPlacement g_a_stAnimPlacements[k_lMaxAnims3D];
extern tdstAnim3D g_a_stAnims3D[k_lMaxAnims3D];
extern int32_t g_lNbAnims3D;
// One block of 20 per sector (null-ended), g_lNbSectors blocks; null when none.
extern tdstAnim3D** g_a_p_stSectorAnims;

// Every table empty, what they held freed.
void fn_vResetAnims3D();
// Only what the positions file makes: no animated objects or placements,
// every per-sector list empty; the models and animations stay.
void fn_vResetAnimPositions();
// The per-sector lists for lNbSectors sectors, all empty (false without memory).
bool fn_bAllocSectorAnimLists(int32_t lNbSectors);
// The loader's way in. Model lModel's record to fill, the models counted up
// to it (a model cut short is still freed with the rest).
tdst3DAnimModel& fn_rLoadAnimModel(int32_t lModel);
// Animations 0 to lCount - 1 are read.
void fn_vSetAnimationCount(int32_t lCount);
// A model its variant turns off in this race: it has no objects to draw.
void fn_vTurnAnimModelOff(int32_t lModel);
// Place lAt of sector lSector's list (within the lists allocated).
void fn_vListSectorAnim(int32_t lSector, int32_t lAt, tdstAnim3D* p_stAnim);

// The variant's rule: variant 0 turns its model off in race modes 0 and 1,
// variant 1 in race modes 1 and 3, other variants never.
bool fn_bAnimVariantOff(uint8_t ucVariant, int32_t lRaceMode);
// 65536 / fps; fps of 0 or less gives 0, a still pose.
int32_t fn_lAnimFrameDuration(int32_t lFramesPerSecond);

// The next record of the table, playing animation lAnimation at the
// placement; null when the table is full or the animation is unknown.
tdstAnim3D* fn_p_stNewAnim3D(int32_t lAnimation, tdstAnimPlacement* p_stPlacement, uint32_t ulFlags);

// The race's view of the cars, supplied by the game: the sectors of the
// second wheel record of each camera's followed car (count written, at most
// 2) and the race mode (the game-mode byte's low three bits).
using tdfn_lFollowedSectors = int32_t (*)(int32_t* a_lSectors);
using tdfn_lRaceMode = int32_t (*)();
void fn_vSetAnimRaceView(tdfn_lFollowedSectors pfnSectors, tdfn_lRaceMode pfnRaceMode);
int32_t fn_lAnimRaceMode();
// Runs one event chain for an animated object (the context's fourth word),
// supplied by the game's event rules.
using tdfn_vRunTimedChain = void (*)(tdstEventNode* p_stChain, tdstAnim3D* p_stAnim);
void fn_vSetTimedEventRunner(tdfn_vRunTimedChain pfnRun);

// Every animated object with objects plays lFrameDelta on; the visible bits
// follow the always-visible value and the followed cars' sector lists.
// Starts a new frame of drawn copies.
void fn_vUpdateAnims3D(int32_t lFrameDelta);
void fn_vUpdateAnim3D(tdstAnim3D* p_stAnim, int32_t lFrameDelta);
// The world positions of the object points from the current frame.
void fn_vComputeAnimObjectPoints(tdstAnim3D* p_stAnim);
// Where a sound on point lPoint of animated object lObject stands: the
// point's world position when the point is enabled, else the object's
// placement position. False (and the origin) for an object that is not one.
bool fn_bGetAnimatedPointPosition(int32_t lObject, int32_t lPoint, tdstVector3D* p_stPosition);
// Draws the visible animated objects: one copy of each shown model object
// at the composed placement. The copies live until the next update, so the
// halos queued from them stay valid through the frame.
void fn_vDisplayAnims3D(const tdstCameraFrame* p_stFrame);
// The copies drawn since the last update (for the halo queue and tests).
int32_t fn_lAnimCopyCount();
const tdstObject3D* fn_p_stAnimCopy(int32_t lIndex);

void fn_vRestartAnim3D(tdstAnim3D* p_stAnim, uint32_t ulFlags);
void fn_vRestartAllAnims3D();

// Frame -1 is the last frame. Sorted by frame, equal frames in insertion
// order; a node that cannot be allocated is dropped with a warning.
void fn_vInsertTimedEvent(tdstAnim3D* p_stAnim, int32_t lFrame, tdstEventNode* p_stChain);
// Runs the chains whose frame lies after the previous frame, up to the
// current frame.
void fn_vRunTimedEventList(tdstAnim3D* p_stAnim);

// The object of a loaded model by model and object name (ignoring case), or
// null.
tdstObject3D* fn_p_stFindAnimModelObject(const char* szModel, const char* szObject);
// An emitter's per-frame table of lFrames entries (all off), kept until the
// next reset.
struct tdstEmitterFrameTable;
tdstEmitterFrameTable* fn_p_stNewEmitterFrameTable(int32_t lFrames);

// Kept for the track tools; the race never calls them.
//
// Takes animated object lIndex out of the table: what it allocated is freed,
// the later objects and the placements above its own move down one, and the
// placement pointers and per-sector lists follow them. False for an index
// outside the table.
bool fn_bRemoveAnim3D(int32_t lIndex);
// The placement's three sector indices from every sector whose box holds its
// position (its first sector listed first), -1 where fewer; more than three
// is traced and the first three kept. Returns the sectors found.
int32_t fn_lFillAnimPlacementSectors(tdstAnimPlacement* p_stPlacement);
// Puts the object's placement 2.0 in front of the working camera's eye,
// turned half a turn about the camera's up axis so that it faces the eye,
// always visible, in the sector holding that point (-1 when none does).
void fn_vPlaceAnim3DBeforeCamera(tdstAnim3D* p_stAnim);
// The sector or one of its neighbours holds the object's placement position,
// which then lies within that sector object's box planes.
bool fn_bIsAnim3DInSectorOrNeighbourBox(const tdstSector* p_stSector, const tdstAnim3D* p_stAnim);
// Every corner of a projected face lies strictly below fMaxX in x and below
// fMaxY in y; a corner outside the lNbPoints projected points fails.
bool fn_bQuad2DBelow(const tdstQuadrilatere* p_stQuad, const float* a_fX, const float* a_fY, int32_t lNbPoints,
                     float fMaxX, float fMaxY);
bool fn_bTriangle2DBelow(const tdstTriangle* p_stTriangle, const float* a_fX, const float* a_fY, int32_t lNbPoints,
                         float fMaxX, float fMaxY);
