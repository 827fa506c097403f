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
#include "racecars.h"   // the part the rooms above use
#include "vector3d.h"

#include <cstdint>

struct tdstGroundKind;
struct tdstSector;
struct tdstObject3D;
struct tdstCarSetup;
struct tdstWheelBlock;

constexpr int32_t k_lBodyContact = 4;

// Flag bytes of a contact.
constexpr uint8_t k_ucWheelFreeSpin = 1;   // the longitudinal force was limited
constexpr uint8_t k_ucWheelSkid = 2;       // squeal or smoke
constexpr uint8_t k_ucWheelSliding = 1;    // skid marks and wear

