// bench/ai_bench.cpp — how many physics sub-steps per second one core gives
// the opponents' work for 8 cars, 7 of them driven by the AI: per sub-step
// every participant's pre-step (cursor, road relation, target) and each
// opponent's driving step (vision cone, sectors, pedal rule), on a circular
// trajectory of 400 points, the cars moved kinematically and their
// neighbour masks found by brute force in place of the broad phase. The
// dynamics and collisions are not in the figure. Prints figures; asserts
// nothing.
#include <chrono>
#include <cmath>
#include <cstdlib>
#include <cstdio>
#include <deque>
#include <vector>

#include "aidrive.h"
#include "aidriver.h"
#include "car.h"
#include "cursors.h"
#include "drivers.h"
#include "fixmath.h"
#include "routes.h"
#include "sectors.h"
#include "laps.h"
#include "start_line_crossing.h"

namespace {

// Times the opponents' logic in a hand-built world: a closed ring written straight into the route
// tables, then participants bound to the cars of the same index. The ring has to exist first,
// since cars and cursors start from its points. Each sub-step feeds the next: positions give
// neighbour masks, the driving calls return steering and pedals, and these move the cars. That
// shared state sits in global tables as 16.16 numbers, while the bench does its own geometry in
// doubles.
constexpr int32_t k_lOne = 65536;
constexpr int32_t k_lCars = 8;
constexpr double k_dRadius = 250.0;
constexpr int32_t k_lPoints = 400;

// Blocks and the route hold raw pointers into these two vectors, so neither may be resized once
// the circle is built.
std::vector<tdstRoutePoint> g_a_stPoints(k_lPoints);
std::vector<tdstRouteBlock> g_a_stBlocks(k_lPoints / 4);

// Rounds to the nearest 16.16 value; the result fits only while d stays within about ±32767.
int32_t fn_lFix(double d) { return int32_t(std::lround(d * k_lOne)); }

void fn_vBuildCircle()
{
    fn_vClearRoutes();
    for (int32_t i = 0; i < k_lPoints; ++i) {
        const double a = 2 * M_PI * i / k_lPoints, c = std::cos(a), s = std::sin(a);
        tdstRoutePoint& p = g_a_stPoints[size_t(i)];
        p = tdstRoutePoint{};
        p.stPosition = {fn_lFix(k_dRadius * c), fn_lFix(k_dRadius * s), 0};
        // The tangent for increasing i, which runs counter-clockwise. Left is therefore towards
        // the centre, and the left border takes the smaller radius.
        p.stDirection = {fn_lFix(-s), fn_lFix(c), 0};
        p.stLeftBorder = {fn_lFix((k_dRadius - 6) * c), fn_lFix((k_dRadius - 6) * s), 0};
        p.stRightBorder = {fn_lFix((k_dRadius + 6) * c), fn_lFix((k_dRadius + 6) * s), 0};
        p.lSpeed = 30 * k_lOne;
        // Counts down along the lap: 400 at point 0, 1 at the last point.
        p.uwDistance = uint16_t(k_lPoints - i);
        p.ucLeftRoad = p.ucRightRoad = 24;
        p.ucLeftVerge = p.ucRightVerge = 36;
    }
    const int32_t n = int32_t(g_a_stBlocks.size());
    for (int32_t b = 0; b < n; ++b) {
        tdstRouteBlock& st = g_a_stBlocks[size_t(b)];
        st = tdstRouteBlock{};
        st.ucNbPoints = 4;
        // Cycles through 0, 2, 4. Block 99 and block 0 both get 0, so the cycle repeats a value
        // where the ring closes.
        st.ucKind = uint8_t((b % 3) << 1);
        st.p_stFirst = &g_a_stPoints[size_t(b * 4)];
        st.p_stLast = st.p_stFirst + 3;
        st.p_stNext = &g_a_stBlocks[size_t((b + 1) % n)];
        // Adding n before the modulo keeps the index from going negative: block 0 links back to
        // block 99.
        st.p_stPrevious = &g_a_stBlocks[size_t((b + n - 1) % n)];
    }
    tdstRoute& stRoute = g_a_stRoutes[0];
    stRoute.lNbBlocks = stRoute.lNbSearchBlocks = n;
    stRoute.uwLength = uint16_t(k_lPoints);
    stRoute.p_stBlocks = g_a_stBlocks.data();
    stRoute.p_stPoints = g_a_stPoints.data();
    stRoute.lNbPoints = k_lPoints;
    g_lNbMainRoutes = 1;
    g_bRoutesLoaded = true;
    fn_vBuildRouteFirstPoints();
}

// (dx, dy) must be a unit vector: it becomes the X axis as it is, and lSpeed matches the
// velocity's length only then.
void fn_vPlace(tdstJoueur& J, double x, double y, double dx, double dy, double v)
{
    tdstCarDynamics& D = J.p_stCar->stDynamics;
    D.stPosition = {fn_lFix(x), fn_lFix(y), 0};
    D.stAxisX = {fn_lFix(dx), fn_lFix(dy), 0};
    D.stAxisY = {fn_lFix(-dy), fn_lFix(dx), 0};
    D.stAxisZ = {0, 0, k_lOne};
    D.stVelocity = {fn_lFix(dx * v), fn_lFix(dy * v), 0};
    D.lSpeed = fn_lFix(v);
    D.a_stWheel[4].stAnchorWorld = D.stPosition;
}

// Bit 0 gains 20 units/s² up to 45; bit 4 brakes at up to 40, scaled by the 12-bit field in bits 8
// to 19.
void fn_vMove(tdstJoueur& J, int32_t lSteer, uint32_t ulPedal, double dt)
{
    tdstCarDynamics& D = J.p_stCar->stDynamics;
    double v = D.lSpeed / 65536.0;
    if (ulPedal & 1) v = std::min(45.0, v + 20 * dt);
    if (ulPedal & 0x10) v = std::max(0.0, v - 40 * dt * double((ulPedal >> 8) & 0xFFF) / 0xFFF);
    const double dx = D.stAxisX.x / 65536.0, dy = D.stAxisX.y / 65536.0;
    // Bicycle model with a 2.5 wheelbase; positive steering turns clockwise. At v = 30 and 0.1
    // rad, one sub-step turns about 0.04 rad. The car then advances along the new heading.
    const double t = -v * dt * std::tan(lSteer / 65536.0) / 2.5;
    const double nx = dx * std::cos(t) - dy * std::sin(t), ny = dx * std::sin(t) + dy * std::cos(t);
    fn_vPlace(J, D.stPosition.x / 65536.0 + nx * v * dt, D.stPosition.y / 65536.0 + ny * v * dt, nx, ny, v);
}

void fn_vNeighbours()
{
    // Cleared in a separate pass because the pair loop also sets bits on the higher-numbered car,
    // which clearing car by car would wipe.
    for (int32_t i = 0; i < k_lCars; ++i) g_a_stJoueurs[i].ulNeighbourMask = 0;
    for (int32_t i = 0; i < k_lCars; ++i)
        for (int32_t j = i + 1; j < k_lCars; ++j) {
            const tdstVector3D& a = g_a_stCars.a_stCar[i].stDynamics.stPosition;
            const tdstVector3D& b = g_a_stCars.a_stCar[j].stDynamics.stPosition;
            const double dx = (double(b.x) - a.x) / 65536.0, dy = (double(b.y) - a.y) / 65536.0;
            const double d = std::sqrt(dx * dx + dy * dy);
            // Pairs farther apart keep their old distance entry, so a distance is current only
            // where the mask bit is set.
            if (d > 80) continue;
            g_a_stJoueurs[i].ulNeighbourMask |= 1u << j, g_a_stJoueurs[j].ulNeighbourMask |= 1u << i;
            g_a_stJoueurs[i].a_lNeighbourDistance[j] = g_a_stJoueurs[j].a_lNeighbourDistance[i] = fn_lFix(d);
        }
}

// The human keeps to the line: it aims five points ahead of its cursor.
int32_t fn_lHumanSteer(tdstJoueur& J)
{
    // A copy, so looking ahead leaves the participant's own cursor where it is.
    tdstRouteCursor st = J.stRouteCursor;
    for (int i = 0; i < 5; ++i) fn_vStepRouteCursor(&st);
    const tdstCarDynamics& D = J.p_stCar->stDynamics;
    return fn_lSteerTowardPoint(st.p_stPoint->stPosition, D.stPosition, D.stAxisX, D.stAxisY, D.lSteerLimit, false);
}

} // namespace

int main()
{
    fn_vBuildFixedTables();
    fn_vBuildCircle();
    Table_Joueurs.ucTotal = k_lCars;
    g_a_stCars.lCount = k_lCars;
    for (int32_t i = 0; i < k_lCars; ++i) {
        tdstJoueur& J = g_a_stJoueurs[i];
        J = tdstJoueur{};
        J.p_stCar = &g_a_stCars.a_stCar[i];
        J.p_stCar->lCarIndex = i;
        J.p_stPilot = &g_a_stPilots.a_stPilots[i];
        g_a_stPilots.a_stPilots[i].a_ucAILevels[0] = g_a_stPilots.a_stPilots[i].a_ucAILevels[1] =
            g_a_stPilots.a_stPilots[i].a_ucAILevels[2] = uint8_t(3 + i);
        J.p_stCar->stDynamics.lSteerLimit = 28595;
        J.p_stCar->stDynamics.ucGear = 1;
        // Cars start four points, about 15.7 units, apart: car 0 at point 0, car 1 at 396, car 7
        // at 372. The modulo matters only for car 0, whose 400 would lie past the end.
        const int32_t lPoint = (k_lPoints - 4 * i) % k_lPoints;
        const tdstRoutePoint& p = g_a_stPoints[size_t(lPoint)];
        const double dx = p.stDirection.x / 65536.0, dy = p.stDirection.y / 65536.0;
        // Odd cars stand 2.5 to the left of the line, even ones to the right.
        const double dSide = i % 2 ? 2.5 : -2.5;
        fn_vPlace(J, p.stPosition.x / 65536.0 - dy * dSide, p.stPosition.y / 65536.0 + dx * dSide, dx, dy, 0);
        J.stRouteCursor = J.stProgressCursor = {&g_a_stBlocks[size_t(lPoint / 4)], &g_a_stPoints[size_t(lPoint)]};
        if (i == 0) {
            J.ulFlags = k_ulParticipantHuman;
            fn_vInitHumanDriver(&J);
        } else {
            J.ulFlags = k_ulParticipantAI;
            fn_vInitAIDriver(&J);
            // Must match the clock increment and the dt given to fn_vMove: 2184 / 65536 is about
            // 1/30 s.
            J.p_stAIDriver->lTimeStep = 2184;
        }
        // Dated 100 s before clock zero, so no car starts with a recent hit.
        J.lLastHitTime = -100 * k_lOne;
    }
    constexpr int32_t k_lSteps = 30000;   // 1000 s of race at 30 sub-steps a second
    const auto tStart = std::chrono::steady_clock::now();
    for (int32_t s = 0; s < k_lSteps; ++s) {
        g_lRaceClock += 2184;
        fn_vNeighbours();
        // Every pre-step finishes before any car moves. In the next loop each car moves at once,
        // so later cars decide with earlier ones already moved, but with masks from the start of
        // the sub-step.
        for (int32_t i = 0; i < k_lCars; ++i) fn_vAIDriverStep(&g_a_stJoueurs[i]);
        for (int32_t i = 0; i < k_lCars; ++i) {
            tdstJoueur& J = g_a_stJoueurs[i];
            uint32_t ulCommand = 0;
            const int32_t lSteer = i == 0 ? 0 : fn_lAIDrive(&J, &ulCommand);
            // A non-zero command from fn_lAIDrive replaces the pedal rule, so that call has to
            // come first. The human's constant has bit 0 set and bit 4 clear: full acceleration,
            // no braking.
            const uint32_t ulPedal = i == 0 ? 0xFFF00001u : ulCommand ? ulCommand : fn_ulAIPedalRule(&J);
            fn_vMove(J, i == 0 ? fn_lHumanSteer(J) : lSteer, ulPedal, 2184 / 65536.0);
            fn_vCrossStartLineWithoutBeacons(i);
        }
    }
    // The time includes the brute-force neighbour search and the kinematic moves.
    const double dSeconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - tStart).count();
    std::printf("opponents' work, 8 cars (7 AI), kinematic cars, no dynamics or collisions:\n");
    std::printf("  %d sub-steps in %.3f s: %.0f sub-steps per second (%.1f us each)\n", k_lSteps, dSeconds,
                k_lSteps / dSeconds, dSeconds * 1e6 / k_lSteps);
    int32_t lOnRoad = 0;
    // Starts at 1 to leave out the human; it adds the flag's value, so the sum is a head count
    // only while that is 0 or 1.
    for (int32_t i = 1; i < k_lCars; ++i) lOnRoad += g_a_stJoueurs[i].a_ucRoadFlags[0];
    std::printf("  opponents on the road at the end: %d of 7\n", lOnRoad);
    return 0;
}
