// race/face/racecars.h — the racers and their cars as the rooms above see them:
// the participant and car records, car damage, the opponents' routes and
// route cursors, and what drives a car (AI driver step, physics callback,
// simplified simulation).
#pragma once
#include "object3d.h"
#include "render_interface.h"
#include "vector3d.h"

#include <cstdint>

struct tdstSector;
struct tdstGroundKind;
struct tdstCarSetup;
struct tdstCarCatalogueEntry;
struct tdstPilot;
struct tdstGCDPlayer;
struct tdstFlyingPartsView;
struct tdstModelInstance;
struct tdstJoueur;
struct tdstCar;

// ---- A car model's parameter set (Mecanic.Bin, field by field) ----

// A curve of 64 entries, read at (x - fStart) x fScale.
struct tdstCarCurve {
    float a_fEntry[64];
    float fStart;
    float fScale;
};

// Wheels 0 front right (x_f, -y_f), 1 rear right (x_r, -y_r), 2 front left
// (x_f, y_f), 3 rear left (x_r, y_r) with y to the left, 4 the fifth wheel
// under the body.
struct tdstCarWheelEntry {
    float fX, fY, fZ;
    int32_t lRadius;                    // 16.16
    int32_t lMass;
};

struct tdstCarProperties {
    int32_t lTransmission;              // 1 four-wheel, 2 front, 3 rear drive
    int32_t lGravityCoef;               // weights are mass x this x 9.81
    int32_t lZoomCoef;
    tdstCarWheelEntry a_stWheel[5];
    int32_t lCentreOfGravityX, lCentreOfGravityY;   // fractions of wheelbase and track, 16.16
    float fBodyHeight;
    int32_t lBodyHeight;                // 16.16 of fBodyHeight
    int32_t lJx, lJy, lJz;              // 16.16
    int32_t lJxy;                       // not scaled
    int32_t lJm;                        // 16.16
    int32_t lTotalMass;                 // body and both wheel pairs
    int32_t lRearPairMass;
    int32_t lFrontPairMass;
    int32_t a_lFuel[2];
    int32_t a_lKeyboardBrake[3];        // the last is the brake ramp's second factor
    int32_t a_lWheelBrake[4];           // [0] knee A, [2] engine brake, [3] knee B
    int32_t lDriveA;                    // 2000 by default
    int32_t lDriveB, lDriveD;           // percentages as 16.16
    int32_t lSteerSpeed;                // radians, 16.16
    int32_t lAligningWait;
    int32_t lSpare;
    int32_t lMaxSteer;                  // radians, 16.16
    int32_t lSteerAligning;
};

struct tdstEngineParameters {
    int32_t lGearCount;                 // forward gears, 1..6
    float a_fRatio[9];                  // overall ratio by gear; 0 neutral, 8 reverse
    int32_t a_lRatio[9];                // the same, 16.16 (7 not set)
    int32_t a_lTopSpeed[9];             // written at car set-up
    float fRatioValue0;
    float fFinalDrive;
    float fRatioValue2;
    int32_t lMaxSpeed, lIdleSpeed, lThirdSpeed;     // radians per second, 16.16
    int32_t lUpShiftMargin, lDownShiftMargin;
    int32_t a_lFurther[2];
    int32_t lThrottleRise, lThrottleFall;
    tdstCarCurve stTorque;
};

struct tdstSuspensionParameters {
    float fFrontLength, fRearLength;
    int32_t a_lValue[2];
    int32_t a_lRest[4];                 // radius - length - body height, per wheel slot
    // Per wheel slot: spring rate, travel minimum, travel maximum, bump
    // length, bump rate (rows 1 and 2 include a_lRest, row 4 includes row 0).
    int32_t a_a_lRow[5][4];
    int32_t lFrontValue, lRearValue;
    int32_t lFrontFixed, lRearFixed;    // 16.16 of two floats
    int32_t lFrontFixed2, lRearFixed2;
    int32_t a_a_lDamper[4][4];          // integer parts
    int32_t a_a_lDamperLimit[4][4];
};

struct tdstMechanicsParameters {
    int32_t lPresent;
    tdstCarProperties stProperties;
    int32_t lEngineCount;               // 1, or 2 with a nitro engine
    tdstEngineParameters a_stEngine[2]; // normal, nitro
    int32_t lSuspensionCount;
    tdstSuspensionParameters stSuspension;
};

struct tdstWheelBlock {
    int32_t a_lValue[6];                // [1] wear rate, [2..5] wear grip, 16.16
    int32_t a_lValueB[3];
    int32_t a_lValueC[4];
    tdstCarCurve stCurve1, stCurve3, stCurve2, stCurve4;   // slip-angle curves
    int32_t lSineEnd1, lSineEnd2;       // 16.16
    int32_t lMaxCurve13, lMaxCurve24;   // 16.16
};

// Grip block. Its unset words hold the aerodynamic values; the last two of
// the six grip curves are the ground-effect lift and drag curves.
struct tdstGripBlock {
    float a_fCoef[6];
    float fValue24, fValue28;
    float fSlipstreamFactor;
    float fSlipstreamDistance;
    float fDragCoef, fLiftCoef, fLiftArm;
    float fWingDragCoef, fWingLiftCoef, fWingLiftArm;
    int32_t lAeroSpare;
    int32_t a_lAxle[3];
    int32_t lPercentValue;
    int32_t a_lValue[2];
    tdstCarCurve a_stCurve[6];
};

struct tdstWheelParameters {
    tdstWheelBlock stWheel;
    tdstGripBlock stGrip;
};

struct tdstCarParameters {
    int32_t a_lRoll[6];
    int32_t a_lPitch[6];
    int32_t a_lHeight[6];
    int32_t lMechanicsCount;            // 1..3
    tdstMechanicsParameters a_stMechanics[3];
    int32_t lWheelCount;                // 1..3
    tdstWheelParameters a_stWheels[3];
};

// True when all 12536 bytes of the car's Mecanic.Bin were read and usable.
bool CAR_fn_bReadBinaryParameters(tdstCarParameters* p_stRecord, const char* szCarName);

// ---- The physical state of a car (16.16 unless said otherwise) ----
// Body axes: x forward, y to the left, z up. Wheels: 0 front right, 1 rear
// right, 2 front left, 3 rear left; record 4 is the body contact.

constexpr int32_t k_lCarContacts = 5;
constexpr int32_t k_lWheels = 4;
constexpr int32_t k_lGearSlots = 9;   // 0 neutral, 1.. forward gears, 8 reverse

// One contact. Other code reads these under their own names (mapped here):
// the hub position stAnchorWorld, its velocity stAnchorVelocity, the contact
// byte bContact, the four-sided face byte bQuadFace, the face lFaceIndex, the
// impact direction stPenetrationNormal, the impact value lImpactFactor.
struct tdstWheelDynamics {
    tdstVector3D stAnchorWorld;          // hub, world (body contact: the body point)
    tdstVector3D stAnchorVelocity;       // hub velocity, suspension motion included
    const tdstGroundKind* p_stSurface;   // ground kind of the face under the contact
    tdstSector* p_stSector;
    tdstVector3D stGroundNormal;
    tdstObject3D* p_stGroundObject;
    int32_t lFaceIndex;
    uint8_t ucWheelFlags;                // k_ucWheelFreeSpin, k_ucWheelSkid
    uint8_t ucSlideFlags;                // k_ucWheelSliding
    uint8_t bContact;
    uint8_t bQuadFace;
    int32_t lMass;
    int32_t lWeight;                     // newtons 16.16, negative
    tdstVector3D stAnchorLocal;          // body coordinates; z is the suspension position
    int32_t lRadius;
    int32_t lSteerAngle;                 // written by the car library for wheels 0 and 2
    int32_t lSpinAngle;                  // display
    tdstVector3D stFrameX, stFrameY, stFrameZ;   // rolling direction, axle, up
    int32_t lSpinRate;
    int32_t lFreeSpinRate;
    int32_t lTravelSpeed;
    tdstVector3D stImpulse;              // impact force of this step
    int32_t lPenetration;
    tdstVector3D stPenetrationNormal;
    int32_t lImpactFactor;
    int32_t lContactCounter;             // 1..16 in contact, -1..-16 out of it
    int32_t lSpringRate, lSpringRest, lTravelMin, lTravelMax, lBumpLength, lBumpRate;
    int32_t lDampBump, lDampBumpHigh, lDampRebound, lDampReboundHigh;
    int32_t lReboundSpeedMax, lBumpSpeedMax, lBumpKnee, lReboundKnee;
    const tdstWheelBlock* p_stTyre;      // the wheel block of the car's chosen wheel variant
    int32_t lTyreWear;                   // 0 .. 100.0
    int32_t lTyreBaseValue;
};

struct tdstCarDynamics {
    tdstWheelDynamics a_stWheel[k_lCarContacts];
    int32_t lSectorIndex;                // sector under wheel 1
    int32_t lTargetEngineSpeed, lEngineSpeed;
    int32_t lMaxEngineSpeed;
    uint8_t ucGearboxKind;               // 2 manual, 4 automatic
    uint8_t ucShiftFlags;
    uint8_t ucGear;                      // 0 neutral, 1.. forward, 8 reverse
    uint8_t ucDynState;                  // 6 after a reset
    int32_t lShiftDelay, lDownshiftSpeed, lUpshiftSpeed, lEngineSpeed30, lEngineSpeed60;
    int32_t a_lGearRatio[k_lGearSlots];
    int32_t lBrakeSlopeLow, lBrakeSlopeHigh;
    int32_t lBrakeKnee, lBrakeMax;
    int32_t lBrakeFrontShare;
    uint8_t ucDriveLayout;               // 1 all four, 2 front, 3 rear
    uint8_t ucTyreModelFlags;            // 7 for a local human
    int32_t lImpactTimer;                // low-speed turning window after an impact
    uint32_t ulUpsideDownTimer;          // grace (high half) and time (low half), 1/4096 s
    tdstVector3D stPosition;             // centre of gravity
    tdstVector3D stAxisX, stAxisY, stAxisZ;
    tdstVector3D stSmoothedAccel;
    tdstVector3D stVelocity;
    tdstVector3D stAngularVelocity;      // world axes, rad/s
    tdstVector3D stExternalForce, stExternalTorque;   // collisions since the last step
    int32_t lInertiaX, lInertiaY, lInertiaZ;
    int32_t lBaseInertiaZ;
    int32_t lInertiaXZ;                  // not 16.16-scaled
    int32_t lWheelInertia;
    int32_t lBaseMass;
    int32_t lMass;
    int32_t lBodyWeight;                 // integer newtons, negative
    int32_t lCamberGainFront, lCamberGainRear;
    int32_t a_lCamberOffset[k_lWheels];
    int32_t lCentreHeight;
    // Road-frame coordinates; lSpeed is the signed forward speed.
    int32_t lHeading, lYawRate, lRoll, lRollRate, lSideslip, lHeaveSpeed, lPitch, lPitchRate, lSpeed;
    float fDragCoef, fLiftCoef, fLiftArm, fWingDragCoef, fWingLiftCoef, fWingLiftArm;
    int32_t lAntiRollFront, lAntiRollFrontGain, lAntiRollRear, lAntiRollRearGain;
    const tdstCarSetup* p_stCarSetup;    // the car library's chosen variants
    int32_t lGravityScale;               // factor on 9.81 for the weights
    tdstVector3D stHeadingX, stHeadingY, stHeadingZ;
    int32_t lHeaveOffset;
    int32_t lAirTime;                    // without ground contact: gravity of a flight
    int32_t lFlightTime;                 // without any contact: choice of body regime
    int32_t lSteerLimit;                 // steering limit, 16.16 radians (the opponents narrow it by speed)
    int32_t lRating;                     // a parameter byte x 128.0: the speed curves' rating
    // Set-up and drivetrain values the car library writes for the dynamics.
    int32_t lZoomCoef;
    int32_t lCentreOfGravityX, lCentreOfGravityY;   // fractions of wheelbase and track
    int32_t lBrakeCoefA, lBrakeCoefB;    // keyboard braking coefficients
    int32_t lEngineBrakeCoef;
    int32_t lKneeB, lKneeBSlopeLow, lKneeBSlopeHigh;
    int32_t lSteerSpeed, lAligningWait, lMaxSteer, lSteerAligning;
    float a_fGripCoef[8];
    const void* p_stGripCurves;          // the grip block's first curve
    int32_t a_lSuspensionValue[2];
    int32_t a_lRestLength[k_lWheels];    // spring rest after the static compression
    int32_t lInverseFrontTrack, lInverseRearTrack;   // 2^32 / track
    int32_t a_lResetWords[3];            // 40000, 40000, 0 after a reset
    int32_t lBodyHeight;
};

// ---- Car damage: body parts and wheels, and the model's damage table ----

// The four display values: value a of the level record (the part object
// shown: body, ground shadow, two light variants; negative none).
constexpr int32_t k_iDamageBody = 0;
constexpr int32_t k_iDamageLight = 2;
constexpr int32_t k_iDamageLightSecond = 3;
struct tdstDamagePart {
    int16_t a_wObject[4];
    int16_t wLevel;                     // 0 intact; a wheel that flew off holds the level count
    int16_t wVariant;                   // 0-5
    int32_t lHit;                       // 16.16, the hits of the current frame
    int32_t lResistance;                // 16.16, left at the current level
    int32_t lSendFlag;                  // 1: a network race sends the new level
};

constexpr int32_t k_lDamageParts = 18;
constexpr int32_t k_lFirstWheelDamagePart = 14;
constexpr int32_t k_lDamageWheels = 4;
struct tdstCarDamage {
    tdstDamagePart a_stPart[k_lDamageParts];   // 14 body slots, then the 4 wheels
    uint8_t ucHasLightParts;            // the low-trunk flag: the display draws the light parts
    uint8_t ucEnlargedTrunk;
    tdstVector3D a_stSavedAnchor[k_lDamageWheels];   // as at the last damage reset
    int32_t a_lSavedRadius[k_lDamageWheels];
};

// Entries of the model's damage table: 14 body parts, then the 4 wheels.
constexpr int32_t k_lDamageEntrySize = 324;
constexpr int32_t k_lDamageLevelBytes = 12;  // 8 body parts, then the 4 wheels
constexpr int32_t k_lDamageViewBytes = 48;

// A part's entry of a model's damage table (a view of the model's bytes,
// little-endian, read field by field).
struct tdstDamageEntry {
    const uint8_t* p_ucEntry;           // null: no model data

    // Variant count of the entry, 1..6.
    int32_t fn_lVariantCount() const;
    // Level count n of a variant (clamped to 1..4; variant clamped to 0..5).
    int32_t fn_lLevelCount(int32_t lVariant) const;
    // Value a, value b, the piece to detach of level record L of variant V;
    // -1 outside the records.
    int32_t fn_lValueA(int32_t lVariant, int32_t lLevel) const;
    int32_t fn_lValueB(int32_t lVariant, int32_t lLevel) const;
    int32_t fn_lPiece(int32_t lVariant, int32_t lLevel) const;
};

// Parts.
int32_t fn_lRefreshDamagePart(const tdstDamageEntry& stEntry, tdstDamagePart* p_stPart);
void fn_vResetDamagePartLevel(const tdstDamageEntry& stEntry, tdstDamagePart* p_stPart);
void fn_vResetDamagePartVariant(const tdstDamageEntry& stEntry, tdstDamagePart* p_stPart);
// One damage step of part lPart of car lCar, as a recording or another
// machine reports it: a body part's next level (its piece may come off), a
// wheel's next level or, past its last, the wheel itself.
void fn_vRaiseCarPartDamageStep(int32_t lCar, int32_t lPart);

// Cars.
void fn_vGetCarDamageLevels(const tdstJoueur* p_stPlayer, uint8_t a_ucView[k_lDamageViewBytes]);

// Packed levels: byte i (0-3, larger levels stored as 3) in bits 2i, 2i+1.
uint32_t fn_ulPackDamageLevels(const uint8_t a_ucLevels[k_lDamageLevelBytes]);
void fn_vUnpackDamageLevels(uint32_t ulPacked, uint8_t a_ucLevels[k_lDamageLevelBytes]);

// ---- A car's 3D model and its data block (file layout) ----

constexpr int32_t k_lCarPartSlots = 9;
constexpr int32_t k_lCarDamageBodyCount = 5836;     // i16
constexpr int32_t k_lCarDamageWheelCount = 5838;    // i16
constexpr int32_t k_lCarDamageBodyEntries = 5840;   // 14 x 324
constexpr int32_t k_lCarDamageWheelEntries = 10376; // 4 x 324

struct tdst3DCar {
    int32_t lNbParts;
    tdstObject3D** pp_stStructure;      // the part objects (kind 2)
    uint8_t* p_ucData;                  // k_lCarDataBlockSize bytes
    int32_t lDataValue;                 // the word before the block
    int32_t lUnfilled;
    int32_t lFrameValue;                // the word before the frames
    tdstFrame3D* a_p_stFrames[2];
    int32_t a_lValues[5];               // the pitch lengths L0 and L1 first and fifth
    uint8_t ucByte;
    int32_t a_lMoreValues[3];
    Prisme* p_stPrisme;                 // the box of every part, built once per model
};

// The body and wheel counts of the damage table.
inline int32_t fn_lCarDamageWheelCount(const tdst3DCar* p_stCar)
{
    if (!p_stCar || !p_stCar->p_ucData) return 0;
    const uint8_t* p = p_stCar->p_ucData + k_lCarDamageWheelCount;
    return int16_t(uint16_t(p[0] | p[1] << 8));
}
inline int32_t fn_lCarDamageBodyCount(const tdst3DCar* p_stCar)
{
    if (!p_stCar || !p_stCar->p_ucData) return 0;
    const uint8_t* p = p_stCar->p_ucData + k_lCarDamageBodyCount;
    return int16_t(uint16_t(p[0] | p[1] << 8));
}

// ---- The opponents' trajectories and a participant's place on them ----

// Identical in the trajectory file and in memory.
struct tdstRoutePoint {
    tdstVector3D stPosition;
    tdstVector3D stDirection;           // unit; the side vector (-dir.y, dir.x, 0) points left
    tdstVector3D stLeftBorder;
    tdstVector3D stRightBorder;
    int32_t lSpeed;                     // 16.16
    uint16_t uwUnused52;
    uint16_t uwDistance;                // falls along the driving direction
    uint8_t ucLeftRoad, ucRightRoad;    // half-widths in 1/4 units
    uint8_t ucLeftVerge, ucRightVerge;
    uint16_t uwLink;                    // nearest point of main trajectory 0, set at load
    uint16_t uwUnused62;
    uint16_t uwFlags;
    uint8_t ucLeftEdge, ucRightEdge;    // bit 4: hard edge
};
static_assert(sizeof(tdstRoutePoint) == 68);

struct tdstBranchEntry;

struct tdstRouteBlock {
    uint8_t ucNbPoints;
    uint8_t ucKind;                     // bits 1-2 look-ahead class, 3-4 and 5-6 two more values
    tdstRouteBlock* p_stNext;
    tdstRouteBlock* p_stPrevious;
    tdstRoutePoint* p_stFirst;
    tdstRoutePoint* p_stLast;
    tdstRouteBlock* p_stAlternative;
    int32_t lValue;
    tdstBranchEntry* p_stBranches;
    int32_t lBend;                      // sign: direction of the bend (positive left)
    int32_t lValue2;
    int32_t a_lValues[2];
    int32_t lSpeedLimit;                // 16.16, 0 none
    int32_t lValue3;
};

constexpr int32_t k_lMaxRoutes = 30;

struct tdstRoute {
    int32_t lNbBlocks;
    int32_t lNbSearchBlocks;            // blocks the nearest-point search scans
    uint16_t uwLength;                  // in distance-index units
    tdstRouteBlock* p_stBlocks;
    tdstRoutePoint* p_stPoints;
    int32_t lNbPoints;
};
extern tdstRoute g_a_stRoutes[k_lMaxRoutes];

// A participant's place on a trajectory: its block and a point of it (both
// null before the cursor is seated).
struct tdstRouteCursor {
    tdstRouteBlock* p_stBlock;
    tdstRoutePoint* p_stPoint;
};

// The block of main trajectory 0 that holds the point of index lPoint: a
// binary search of the first-point table (a point before the first block
// gives block 0); -1 when trajectory 0 has no blocks.
int32_t fn_lBlockFromPointIndex(int32_t lPoint);
// The cursor on point lPoint of block lBlock of trajectory lRoute, for
// indices that come from outside (samples, event parameters): false, and
// the cursor untouched, unless the trajectory is loaded and holds them.
bool fn_bSetRouteCursor(tdstRouteCursor* p_stCursor, int32_t lRoute, int32_t lBlock, int32_t lPoint);
// Index of a point within its trajectory's point array (-1 when it is not
// one of them).
int32_t fn_lRoutePointIndex(int32_t lRoute, const tdstRoutePoint* p_stPoint);
// Index of a block within its trajectory's block array (-1 otherwise).
int32_t fn_lRouteBlockIndex(int32_t lRoute, const tdstRouteBlock* p_stBlock);
// Seats the cursor near P: the block whose first point is nearest, then the
// nearest point of it and the block before (max(|dx|, |dy|) in whole units,
// below 65000); true when a point was chosen.
bool fn_lFindNearestRoutePoint(const tdstVector3D& P, tdstRouteCursor* p_stCursor, tdstRouteBlock* a_stBlocks, int32_t lCount);

// ---- Participants and their cars ----

constexpr int32_t k_lMaxCars = 22;

struct tdstCarBehaviour;

// The computer driver's state every participant but the local human
// carries: the computer drivers (race/ai) keep it; a remote car's own
// steering reads the main trajectory it returns to after a shortcut.
struct tdstAIDriver {
    int32_t lTimeStep;                  // 16.16 s, this physics step
    int32_t lLateralHoldCount;
    int32_t lHomeRoute;
    int32_t bBranchDecided;
    uint8_t ucAggressiveness;           // levels 1..12
    uint8_t ucRearLevel;
    uint8_t ucReactionLevel;
    uint8_t ucBehaviour;                // bit 0 nitro, bit 1 retaliate, bit 2 coast after a hit
    int32_t a_lCatchUpDistance[6];
    tdstVector3D stPrevRefPos;
    tdstVector3D stTarget;
    tdstVector3D stRecoveryTarget;
    tdstVector3D stRecoveryStart;
    int32_t lRecoveryCount;
    int32_t lShortcutPercent;
    int32_t lWanderDelta;
    int32_t lWanderElapsed;             // 16.16 s
    uint16_t uwWanderBase;
    uint8_t ucWanderState;
    int32_t lNitroSteps;
    int32_t bRecentlyHit;
    int32_t lTargetSteer;
    int32_t bDetour;
    tdstVector3D stDetourPoint;
    int32_t lRecoveryAttempts;
    int32_t lSlowTime;                  // 16.16 s below the still distance in a row, while driving
    int32_t bHeldForTraffic;            // the last driving step braked for the traffic it would cross
    int32_t bTurningRound;              // its target fell behind it; slow until it lies within the steering
    int32_t lHornCounter;
    int32_t bObjectAhead;
    uint32_t ulAIFlags;
    // Working values of the uncalled overtake decision.
    int32_t lOvertakeSpeed;
};

// A participant callback: secondary and pre-step.
using tdfn_vParticipantStep = void (*)(tdstJoueur* p_stPlayer);
// The physics callback, over a step of lStep (16.16 seconds).
using tdfn_vPhysicsStep = void (*)(tdstJoueur* p_stPlayer, int32_t lStep);

// The row of the car library's control tables.
enum CONTROL_MODE : int32_t {
    CONTROL_MODE_LOCAL = 0,             // input through the control player
    CONTROL_MODE_AI = 1,
    CONTROL_MODE_SAMPLES = 2,           // played-back or remote car, from its samples
    CONTROL_MODE_NONE = 3,              // ghost
    CONTROL_MODE_SIMPLIFIED = 4,        // remote car steered by the simplified simulation
};

// tdstJoueur::ulFlags
constexpr uint32_t k_ulParticipantHuman = 0x01;
constexpr uint32_t k_ulParticipantAI = 0x02;
constexpr uint32_t k_ulParticipantRemote = 0x04;     // driven on another machine
constexpr uint32_t k_ulParticipantOutOfSimulation = 0x10;

// tdstJoueur::ulDriveFlags
constexpr uint32_t k_ulDriveFinished = 0x100;        // finished or gone: out of collisions and order

// One per participant, in racer order.
struct tdstJoueur {
    tdstCarBehaviour* p_stCarBehaviour;
    tdstGCDPlayer* p_tdstGCDPlayer;     // the current local racer's only; null for the others
    tdstCar* p_stCar;
    tdstPilot* p_stPilot;
    tdfn_vPhysicsStep pfnPhysicsStep;       // fn_vEmptyPhysicsStep: out of the simulation
    tdfn_vParticipantStep pfnSecondary;     // always does nothing
    tdfn_vParticipantStep pfnPreStep;       // the AI step
    int32_t lSetupClearedWord;
    int32_t a_lRouteWords[5];           // route following and AI
    int32_t lLateralTarget;             // the lateral target offset; the wander ramp's duration
    tdstRoutePoint* p_stLastPassedPoint;
    tdstRouteCursor stRouteCursor;
    tdstRouteCursor stProgressCursor;   // last cursor with a wheel on the ground
    tdstRouteCursor stLookAheadCursor;
    int32_t lRouteIndex;                // 0-19 main trajectories, 20-29 shortcuts
    uint32_t ulActiveActions;           // control actions of the last input step
    uint32_t ulInitialFlags;
    uint32_t ulFlags;                   // k_ulParticipant...
    CONTROL_MODE eControlMode;
    int32_t lUnused1;
    int32_t lDriverKind;                // k_lDriverKind...
    int32_t lHandBackClearedWord;       // cleared when the car is given back to its driver
    int32_t lSetupClearedWord2;
    int32_t lOwnDriverKind;             // restored when the car is given back
    int32_t lUnused2;
    int32_t a_lSetupClearedWords[2];
    int32_t lWrongWay;
    int32_t a_lSetupMinusOne[2];        // -1 at race set-up
    int32_t lSetupOne;                  // 1 at race set-up
    int32_t a_lStartControls[2];        // written before each settling step (16 and -10.0)
    uint32_t ulDriveFlags;              // k_ulDrive...
    uint32_t ulLeftFlags;               // low four bits: the network player left
    uint32_t ulLeftRace;                // 256 once handed over because its network player left
    // Road relation, written by the opponents' driving.
    int32_t lBehindDistance;
    int32_t lRoomLeft;
    int32_t lRoomRight;
    int32_t lLateralOffset;
    int32_t lCrossWidth;
    int32_t lRouteAlignment;
    uint8_t a_ucRoadFlags[4];
    int32_t lLeftSteerLimit;
    int32_t lRightSteerLimit;
    int32_t lLateralTargetSteer;
    int32_t lDamageState;               // 1 and 2 keep the full simulation's choice
    int32_t lLastHitTime;               // race clock of the last hard hit
    int32_t a_lContactWords[3];
    uint32_t uwNetCarId;                // network identity of the racer (16 bits)
    int32_t a_lUnused4[4];
    uint32_t ulNeighbourMask;           // bit j: participant j is near
    int32_t a_lNeighbourDistance[k_lMaxCars];
    int32_t a_lUnused5[4];
    tdstAIDriver* p_stAIDriver;         // null for the local human; kept from race to race
    int32_t lRaceEventTrigger;          // race-event trigger word; negative: off
    uint8_t a_a_ucDamageState[4][4];    // cleared at the race start and by the repair cheat
    // Display side.
    uint8_t ucState;                    // bit 1: out of the race
    uint8_t a_ucEffectFlags[2];
};

extern tdstCarDamage g_a_stCarDamage[k_lMaxCars];   // owned by car.cpp

// A wheel's display frame: matrix, then offset in the body's axes.
struct tdstWheelFrame {
    tdstMatrix3D stMatrix;
    tdstVector3D stOffset;
};

// The car of a participant. The display and the cameras read the physical
// state through these (filled by fn_vUpdateCarWorldTransform from stDynamics):
// stPosition the drawing point stWorldPosition, stOrientation the body axes
// as rows (stAxisX, stAxisY, stAxisZ), stVelocity and lHeading the body's,
// lSector the dynamics' lSectorIndex; a_lDisplayMatrix is the body's drawing
// matrix and a_stWheelDisplay the wheels'.
struct tdstCar {
    tdst3DCar* p_st3DCar;
    tdstCarDynamics stDynamics;
    tdstCarDamage* p_stDamage;
    tdstModelInstance* p_stInstance;
    int32_t lDetailLevel;               // 0 in-car, 1 full, 2 reduced, 3 lowest
    int32_t lRollFactor, lPitchFactor, lHeightFactor;   // display lean, from the car library
    tdstMatrix3D a_lDisplayMatrix;      // world matrix leaned by the accelerations
    tdstMatrix3D a_lWorldMatrix;        // row-major, the body axes as columns
    tdstVector3D stWorldPosition;       // drawing position
    tdstVector3D stGravityCentreOffset; // added back to the wheel positions for drawing
    tdstWheelFrame a_stWheelDisplay[k_lWheels];
    tdstMatrix3D stGroundMatrix;        // simplified simulation; third column: the ground normal
    tdstVector3D stGroundContact;       // simplified simulation's ground point
    int32_t lCarIndex;
    int32_t lModelKind;                 // model data of the nitro exhaust
    tdstSector* p_stGroundSector;       // the ground under the car (simplified simulation, light)
    int32_t lGroundFace;                // k_lGroundFaceQuad set for a quad
    int32_t bGroundPlaced;
    uint8_t ucDrawn;
    uint8_t bSearchAllSectors;          // the next contact search looks at every sector
    tdstVertexColor stLightColour;      // 0..1023 a channel

    const tdstCarCatalogueEntry* p_stCatalogueEntry;   // the model's entry: its folder
    int32_t a_lSetupWords[2];           // cleared by the display set-up
    char szTextureSet[32];
    Prisme stPrisme;
    tdstVector3D stPosition;
    int32_t lHeading;
    tdstMatrix3D stOrientation;         // rows: forward, second, up
    tdstVector3D stVelocity;
    int32_t lSteeringDivisor;           // 16.16
    tdstVector3D stHeadOffset;
    int32_t lSector;                    // index of the sector the car is in
    tdstSector* p_stPhysicsGroundSector;
    int32_t lBodyLift;                  // 16.16, scales the up row when parts are placed
    uint8_t ucVisible;
    uint8_t ucSimulationSwitch;
    // The race's environment sound: the low five bits of the value pick the
    // event of the environment bank. A zeroed car carries no environment
    // (the flag is read the other way round: set, the sound plays).
    uint8_t ucSoundEnvironmentOn;
    int32_t lSoundEnvironment;
};

struct tdstCarTable {
    int32_t lCount;
    tdstCar a_stCar[k_lMaxCars];
};
extern tdstCarTable g_a_stCars;               // owned by car.cpp
extern tdstJoueur g_a_stJoueurs[k_lMaxCars];  // owned by car.cpp

// No cars, players, damage or burst; ghosts hidden.
void fn_vClearCarRecords();

// ---- The car library: per-car behaviour and the human's controls ----

// A wheel as the library sees it (four wheels, then the fifth under the body).
struct tdstCarBehaviourWheel {
    int32_t lRadius;
    int32_t lMass;
    int32_t lWeight;                    // - mass x gravity x gravity coefficient
    int32_t a_lPosition[3];             // 16.16
    int32_t lSpin;                      // from the dynamics: the drivetrain's input
    int32_t lDynamicsValue;             // the dynamics wheel's tyre wear
    uint8_t ucContact;
};

struct tdstCarLink;

struct tdstCarBehaviour {
    uint32_t ulStatus;                  // bit 0: the fifth wheel touches the ground
    // Cleared together at initialisation, up to the wheels.
    int32_t lLastStepTime;
    uint32_t ulActions;                 // k_ulCar...
    int32_t lMaxSteer;
    int32_t lSteerSpeed;
    int32_t lSteerReturnSpeed;
    int32_t lSteerLinearZone;           // 0..1.0 of the wheel's travel, from its end
    int32_t lSteerSensitivity;
    int32_t lSteer;                     // -lMaxSteer .. lMaxSteer
    int32_t lThrottleRise, lThrottleFall;
    int32_t lThrottle;                  // 0 .. 1.0
    int32_t lBrakeTime, lBrakeRamp;
    int32_t lBrake;                     // 0 .. 1.0
    int32_t lNitroTime;
    uint8_t ucNitroState;               // 0 idle, 1 start, 2 boost, 3 end, 4 return
    int32_t lNitroClock, lNitroStartSpeed;
    uint32_t ulNitroFlags;              // bit 0: the first second of a boost
    int32_t a_lUnused[2];
    tdstCarBehaviourWheel a_stWheel[k_lCarContacts];
    tdstCarSetup* p_stSetup;
    tdstCarLink* p_stLink;
    tdstVector3D a_stBodyVector[3];     // the dynamics' body axes
    int32_t lSpeed;                     // forward speed, exchanged with the dynamics
    int32_t lHeightFactor, lRollFactor, lPitchFactor;   // upgrade factors, 16.16
    int32_t lCarIndex;
    int32_t lReverbOn;                  // set by the reverb event actions
    const int32_t* p_stCarSounds;       // the sound-event table; entry 9 the gear shift
    int32_t lSoundWord;
    uint8_t ucSoundState;               // 0x20 heavy impact (and crash) sound, 0x40 light impact sound
    // The tyre sounds of the watched car: per wheel the start event playing
    // (0 none) and its stop event; the squeal sound's parameter (0..126).
    int32_t a_lTyreSoundEvent[4];
    int32_t a_lTyreSoundStop[4];
    uint8_t ucSquealLevel;
    uint8_t ucDisplayFlags;             // k_ucDisplay...
    int32_t lDisplaySpeed;
    int32_t lDisplayEngineSpeed;
    int32_t lDisplayMaxEngineSpeed;
    int32_t lDisplayGear;
    int32_t lDisplayNitroFill;          // amount / capacity, 16.16
    int32_t lDisplayNitroAmount;
    int32_t lDisplayNitroTime;          // seconds of boost used
    int32_t lDisplayTyre;               // mean tyre value / 100
    int32_t lDisplaySpare;
};

// The car library's arrays freed, the parameter source back to text, the
// control steps' scratch cleared (race/control).
void CAR_fn_vShutdownLibrary();
void CAR_fn_vToggleAutomaticGearbox(tdstJoueur* p_stPlayer);
void fn_vSetHumanControl(tdstJoueur* p_stPlayer);

// ---- Drawing the cars ----

// Bits of the player-car and other-cars option words the display reads.
constexpr uint32_t k_ulCarShowChrome = 1u << 3;
constexpr uint32_t k_ulCarShowSprites = 1u << 4;
constexpr uint32_t k_ulCarShowTransparency = 1u << 5;

// The cars of one view, as the scene's car callback draws them: every racer
// in the race (ghosts only when shown, the followed car left out of the
// mirror view), close view or full display, then its reflection.
void fn_vDisplayCars(const tdstCameraFrame* p_stFrame);
// The nitro effect of every racer still in the race.
void fn_vDisplayCarNitroEffects();

// ---- Movable objects and the pieces that come off cars ----

extern tdstObject3D* g_p_stMovableObjects;
extern int32_t g_lNbMovableObjects;
extern int32_t g_lNbFlyingParts;

// Race restart: the track's movable objects back as loaded, no piece
// flying, nothing moving.
void fn_vRestoreMovableObjects();

// What the world's flying-part drawing needs: the pieces at the end of the
// movable array, their removal, and whether damage is on.
bool fn_bGetFlyingPartsView(tdstFlyingPartsView* p_stView);

// ---- What drives a car: the AI driver, the physics, the finish ----

// Steering angles are 16.16 radians, negative to the left; lateral offsets
// are positive to the left.
constexpr int32_t k_lHalfPi = 102944;

void fn_vAIDriverStep(tdstJoueur* p_stPlayer);
void fn_vGiveCarToAI(tdstJoueur* p_stPlayer);
// Step: lStep is the length of this car's step, 16.16 seconds.
void fn_vCarPhysicsCallback(tdstJoueur* p_stPlayer, int32_t lStep);
// Freezes the car and takes its racer out of the ranking.
void fn_vParkCarOutOfRace(tdstJoueur* p_stPlayer);

// ---- The simplified simulation behind a remote car ----

struct tdstCarSimuState {
    tdstVector3D stPosition;
    tdstVector3D stDirection;
    int32_t lSpeed;
    tdstRouteCursor stCursor;
    int32_t lRoute;
    int32_t lTime;                      // network time of the state
    int32_t lBaseTime;                  // network time of the sample it came from
    int32_t lRouteDistance;
    uint8_t ucStateFlags;               // bit 1: own heading at the next step; 0x40 from the sample
};

struct tdstCarSimu {
    tdstJoueur* p_stJoueur;
    tdstCarSimuState stReceived;
    tdstCarSimuState stMeeting;
    int32_t bActive;
    int32_t bSteerToReceived;
    int32_t lDistance;
    tdstVector3D stToReceived;
    int32_t lCosToReceived;
    int32_t lCosHeading;
    int32_t bCarBehind;
    tdstVector3D stLastTarget;
    int32_t lTimeFactor;
    int32_t lAdjustedStep;
    int32_t lTimeRatio;
    int32_t lNow;
    uint32_t ulLastSampleTime;
    int32_t bChasingOwnTarget;
    int32_t lLateralOffset;
    uint16_t uwFlags;
};
extern tdstCarSimu g_a_stCarSimu[22];

struct tdstDeltaTSegment {
    float fX1, fX2, fY1, fY2, fSlope, fIntercept;
};
constexpr int32_t k_lMaxDeltaTSegments = 8;

struct tdstCarSimuParams {
    int32_t lLateralStep;
    int32_t lLateralGranularity;
    uint8_t ucMinimumCurveType;
    int32_t lOverTimedTrigger;
    int32_t lOverTimedCounter;
    int32_t lDummyAccel;
    int32_t lMaxLatMarginPdst;
    int32_t lMaxDistForLatTarget;
    int32_t lTypeOfSimu;
    int32_t lDistanceTest;
    int32_t lDotProdTest;
    int32_t lMecaToPlaqStabCounter;
    int32_t lTakeDirToTargetLoose;
    int32_t lMecaToPlaqMsgPeriodTolerance;
    int32_t lPdstTimeHack;
    int32_t lPlaqToMecaMsgPeriodTolerance;
    int32_t lPlaq2MecaExtrapolTolerance;
    int32_t lBrakeTime;
    int32_t lTakeShortcut;
    int32_t lShortcutDistTest1;
    int32_t lShortcutDistTest2;
    int32_t lShortcutDotProdTest;
    uint8_t ucForceDynamicDecision;
    int32_t lCoherenceAdjustLimit;
    uint8_t ucSimuDynamicDecision;
    int32_t lMaxAdjustedDeltaT;
    int32_t lEndOfRaceCorrection;
    tdstDeltaTSegment a_stDeltaT[k_lMaxDeltaTSegments];
    uint8_t ucNbDeltaT;
};
extern tdstCarSimuParams g_stCarSimuParams;

// Every participant's record reset and tied to it, then the parameters.
int32_t fn_vInitCarSimu();
void fn_vInitCarSimuFromCar(tdstCarSimuState* p_stState, const tdstJoueur* p_stPlayer);

// One received sample as the simulation reads it (times in ms; route
// cursors as block and point indices within their route).
struct tdstCarSimuSample {
    int32_t lSendTime;
    uint32_t ulReceiveTime;
    tdstVector3D stPosition;
    int32_t lSpeed;
    tdstVector3D stHeading;
    int32_t lRouteBlock, lRoutePoint;
    int32_t lShortcutRoute;
    int32_t lShortcutBlock, lShortcutPoint;
    uint8_t ucFlags;
};

void fn_vCarSimuReceivePosition(int32_t lParticipant);
