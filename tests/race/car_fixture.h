// tests/race/car_fixture.h — participants with kinematic cars for the
// opponents' tests: a car placed at a point facing a direction, moved by
// its velocity, turned by its steering, with an AI record set up as an
// opponent's.
#pragma once
#include "laps.h"
#include "startintro.h"
#include "ai_internal.h"
#include "aidriver.h"
#include "car.h"
#include "drivers.h"
#include "options.h"
#include "route_fixture.h"

#include <cmath>
#include <cstdio>
#include <cstring>

class AICars {
public:
    AICars()
    {
        static const bool s_bTables = (fn_vBuildFixedTables(), true);   // square roots of the lengths
        (void)s_bTables;
        Clear();
    }
    ~AICars() { Clear(); }

    // Participant i at (x, y) facing (dx, dy), moving forward at lSpeed
    // (whole units), an opponent with levels 6 on route 0.
    tdstJoueur& Car(int32_t i, double x, double y, double dx = 1, double dy = 0, int32_t lSpeed = 0)
    {
        tdstJoueur& J = g_a_stJoueurs[i];
        tdstCar& C = g_a_stCars.a_stCar[i];
        J.p_stCar = &C;
        C.lCarIndex = i;
        J.p_stPilot = &g_a_stPilots.a_stPilots[i];
        Place(J, x, y, dx, dy, lSpeed);
        C.stDynamics.lSteerLimit = 28595;
        C.stDynamics.ucGear = 1;
        J.ulFlags = k_ulParticipantAI;
        J.eControlMode = CONTROL_MODE_AI;
        fn_vGiveCarToAI(&J);
        J.ulFlags = k_ulParticipantAI;
        J.ulDriveFlags = 0;
        J.lRouteIndex = 0;
        J.lLastHitTime = -100 * k_lFix;
        J.lBehindDistance = 0x7FFFFFFF;
        if (Table_Joueurs.ucTotal <= i) Table_Joueurs.ucTotal = uint8_t(i + 1);
        if (g_a_stCars.lCount <= i) g_a_stCars.lCount = i + 1;
        return J;
    }
    static void Place(tdstJoueur& J, double x, double y, double dx, double dy, int32_t lSpeed)
    {
        tdstCarDynamics& D = J.p_stCar->stDynamics;
        const double l = std::sqrt(dx * dx + dy * dy);
        dx /= l, dy /= l;
        D.stPosition = {Fix(x), Fix(y), 0};
        D.stAxisX = {Fix(dx), Fix(dy), 0};
        D.stAxisY = {Fix(-dy), Fix(dx), 0};
        D.stAxisZ = {0, 0, k_lFix};
        D.stVelocity = {Fix(dx * lSpeed), Fix(dy * lSpeed), 0};
        D.lSpeed = lSpeed * k_lFix;
        for (tdstWheelDynamics& W : D.a_stWheel) W.stAnchorWorld = D.stPosition;
        D.a_stWheel[4].stAnchorWorld.z -= k_lFix / 2;
    }
    // Both see each other at their distance.
    static void Neighbours(tdstJoueur& a, int32_t i, tdstJoueur& b, int32_t j)
    {
        const tdstVector3D& p = a.p_stCar->stDynamics.stPosition;
        const tdstVector3D& q = b.p_stCar->stDynamics.stPosition;
        const double dx = (double(q.x) - p.x) / k_lFix, dy = (double(q.y) - p.y) / k_lFix, dz = (double(q.z) - p.z) / k_lFix;
        const int32_t d = Fix(std::sqrt(dx * dx + dy * dy + dz * dz));
        a.ulNeighbourMask |= 1u << j, b.ulNeighbourMask |= 1u << i;
        a.a_lNeighbourDistance[j] = b.a_lNeighbourDistance[i] = d;
    }
    // One kinematic step of dt seconds: the speed follows the pedal word
    // (full throttle +20/s up to lTop, brake -40/s), the heading turns by
    // the steering (negative left) over a 2.5 wheelbase.
    static void Move(tdstJoueur& J, int32_t lSteer, uint32_t ulPedal, double dt, double dTop = 40)
    {
        tdstCarDynamics& D = J.p_stCar->stDynamics;
        double v = double(D.lSpeed) / k_lFix;
        if (ulPedal & 1) v = std::min(dTop, v + 20 * dt * double(ulPedal >> 20) / 0xFFF);
        if (ulPedal & 0x10) v = std::max(0.0, v - 40 * dt * double((ulPedal >> 8) & 0xFFF) / 0xFFF);
        double dx = double(D.stAxisX.x) / k_lFix, dy = double(D.stAxisX.y) / k_lFix;
        const double dTurn = -v * dt * std::tan(double(lSteer) / k_lFix) / 2.5;
        const double nx = dx * std::cos(dTurn) - dy * std::sin(dTurn), ny = dx * std::sin(dTurn) + dy * std::cos(dTurn);
        Place(J, double(D.stPosition.x) / k_lFix + nx * v * dt, double(D.stPosition.y) / k_lFix + ny * v * dt, nx, ny, 0);
        D.lSpeed = Fix(v);
        D.stVelocity = {Fix(nx * v), Fix(ny * v), 0};
    }
    static int32_t Fix(double d) { return int32_t(std::lround(d * k_lFix)); }
    static void Clear()
    {
        for (tdstJoueur& J : g_a_stJoueurs) J = tdstJoueur{};
        g_a_stCars = tdstCarTable{};
        g_a_stPilots = tdstPilotTable{};
        Table_Joueurs = tdstRacerTable{};
        g_lStartSequenceState = 0;
        g_stGameMode = tdstGameMode{};
        g_lRaceClock = 0;
        for (int32_t& l : g_a_bShortcutOpen) l = 0;
        for (int i = 0; i < k_lMaxPilots; ++i) {
            tdstPilot& P = g_a_stPilots.a_stPilots[i];
            P.a_ucAILevels[0] = P.a_ucAILevels[1] = P.a_ucAILevels[2] = 6;
            std::snprintf(P.szName, sizeof P.szName, "Driver%d", i);
        }
    }
};
