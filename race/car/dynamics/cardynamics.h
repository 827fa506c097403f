// race/car/dynamics/cardynamics.h — the physical state of a car: the five contact
// records (four wheels, then the point under the body) and the body state with
// the drivetrain and set-up copies the dynamics step reads. Everything is
// 16.16 fixed point unless said otherwise; forces summed by the step are plain
// integer newtons.
//
// Body axes: x forward, y to the left, z up; stAxisX/Y/Z are the rows of the
// body matrix in world coordinates (right-handed). Wheels: 0 front right,
// 1 rear right, 2 front left, 3 rear left (0 and 1 on the -y side, as the
// parameter files place them: the set-up's inverse tracks and static loads
// and the travel limits' roll correction divide by y2 - y0 and -y0); record
// 4 is the body contact.
#pragma once
#include "vector3d.h"

#include <cstdint>

struct tdstGroundKind;
struct tdstSector;
struct tdstObject3D;
struct tdstCarSetup;
struct tdstWheelBlock;

constexpr int32_t k_lCarContacts = 5;
constexpr int32_t k_lWheels = 4;
constexpr int32_t k_lBodyContact = 4;
constexpr int32_t k_lGearSlots = 9;   // 0 neutral, 1.. forward gears, 8 reverse

// Flag bytes of a contact.
constexpr uint8_t k_ucWheelFreeSpin = 1;   // the longitudinal force was limited
constexpr uint8_t k_ucWheelSkid = 2;       // squeal or smoke
constexpr uint8_t k_ucWheelSliding = 1;    // skid marks and wear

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
