// tests/core/startgrid_run_test.cpp — the start grid of each default track,
// forward and reversed, in races entered in process on the staged data set
// with seven opponents: every car settles upright on its place, its wheels
// on the road, facing along it; the start ranking and the route cursors
// order the grid by its distance to the start line; the cars that have
// crossed the line rank ahead of those still behind it, in crossing order.
#include "race_harness.h"

#include "aidriver.h"
#include "car.h"
#include "cursors.h"
#include "grid.h"
#include "laps.h"
#include "options.h"
#include "records.h"
#include "routes.h"
#include "sector.h"

#include <gtest/gtest.h>

#include <array>
#include <cmath>
#include <memory>
#include <string>
#include <vector>

namespace {

constexpr int32_t k_lCars = 8;
constexpr int32_t k_lRaceFrames = 50 * 20;   // 20 s of race after the start

struct tdstRaceSpec {
    const char* szName;
    int32_t lChosenTrack, lTrackId;
    bool bReversed;
};
// The menus' track choice and the catalogue track it names.
constexpr tdstRaceSpec k_a_stRaces[] = {
    {"Oval Speedway", 1, 4, false},
    {"Oval Speedway reversed", 1, 4, true},
    {"Hills Circuit", 0, 5, false},
    {"Hills Circuit reversed", 0, 5, true},
};
constexpr int32_t k_lRaces = int32_t(sizeof k_a_stRaces / sizeof k_a_stRaces[0]);

struct tdstWheelSeen {
    bool bContact = false;
    int32_t lGroundKind = -1;            // 0 the road, 1 the verge
    double dRoadX = 0, dRoadY = 0;       // the face's way along the road, in the sectors' order
};

struct tdstCarSeen {
    tdstStartPosition stPlace{};
    tdstVector3D stSettled{}, stAxisX{}, stAxisZ{};
    std::array<tdstWheelSeen, k_lWheels> a_stWheel{};
    int32_t lPosition = -1, lOnRoadPosition = -1;
    int32_t lCursorIndex = -1;           // main-trajectory distance index of its cursor point
    // After the race has run on.
    int32_t lFirstCrossing = -1;         // race clock at its first start-line crossing, -1 none
    int32_t lPositionLater = -1;
    bool bCrossedAgain = false;          // a second crossing ended the run
};

struct tdstRaceSeen {
    bool bEntered = false;
    int32_t lTrackId = -1, lRacers = 0, lPlaces = 0, lRouteLength = 0;
    bool bReversed = false;
    std::array<tdstCarSeen, k_lCars> a_stCar{};
};

tdstWheelSeen fn_stWheelSeen(const tdstWheelDynamics& W)
{
    tdstWheelSeen st;
    st.bContact = W.bContact && W.bQuadFace && W.p_stGroundObject && W.lFaceIndex >= 0 &&
                  W.lFaceIndex < W.p_stGroundObject->wNbQuads;
    if (!st.bContact) return st;
    const tdstObject3D& O = *W.p_stGroundObject;
    const tdstQuadrilatere& F = O.p_stQuads[W.lFaceIndex];
    st.lGroundKind = int32_t((F.ulFlags >> 23) & 15);
    // Road faces run from one cross-section (first two corners, left then
    // right) to the next (last two, right then left).
    const tdstVertex3D& a = O.p_stVertices[F.a_uwVertex[0]];
    const tdstVertex3D& b = O.p_stVertices[F.a_uwVertex[1]];
    const tdstVertex3D& c = O.p_stVertices[F.a_uwVertex[2]];
    const tdstVertex3D& d = O.p_stVertices[F.a_uwVertex[3]];
    st.dRoadX = (double(d.x) - a.x + double(c.x) - b.x) / 2;
    st.dRoadY = (double(d.y) - a.y + double(c.y) - b.y) / 2;
    return st;
}

std::string fn_szScript()
{
    std::string sz;
    for (const tdstRaceSpec& st : k_a_stRaces)
        sz += "set ucGameKind 4\nset lNbOpponents 7\nset ucAutomaticGearbox 1\nset lChosenTrack " +
              std::to_string(st.lChosenTrack) + "\nset ucReversed " + std::to_string(st.bReversed ? 1 : 0) +
              "\npost 100001\nleave\n";
    return sz;
}

std::unique_ptr<std::array<tdstRaceSeen, k_lRaces>> s_p_aRaces;

class StartGridOfTheDefaultTracks : public ::testing::Test {
protected:
    // The four races, one after the other in one game: what each grid and
    // its start look like, then the race driven on by the computer.
    static void SetUpTestSuite()
    {
        s_p_aRaces = std::make_unique<std::array<tdstRaceSeen, k_lRaces>>();
        RaceHarness stRace;
        if (!stRace.ready()) return;
        const std::string szScript = fn_szScript();
        for (tdstRaceSeen& R : *s_p_aRaces) {
            if (!stRace.EnterRace(szScript)) return;
            R.bEntered = true;
            R.lTrackId = g_a_stTracks.p_stCurrentTrack ? g_a_stTracks.p_stCurrentTrack->lId : -1;
            R.bReversed = fn_bReversedTrack();
            R.lRacers = Table_Joueurs.ucTotal;
            R.lPlaces = g_lNbStartPositions;
            R.lRouteLength = g_a_stRoutes[0].uwLength;
            for (int32_t i = 0; i < std::min(R.lRacers, k_lCars); ++i) {
                tdstCarSeen& C = R.a_stCar[size_t(i)];
                const tdstJoueur& J = g_a_stJoueurs[i];
                if (!J.p_stCar) continue;
                const tdstCarDynamics& D = J.p_stCar->stDynamics;
                C.stPlace = g_a_stStartPositions[i];
                C.stSettled = D.stPosition, C.stAxisX = D.stAxisX, C.stAxisZ = D.stAxisZ;
                for (int32_t w = 0; w < k_lWheels; ++w) C.a_stWheel[size_t(w)] = fn_stWheelSeen(D.a_stWheel[w]);
                C.lPosition = g_a_stRaceProgress[i].lPosition;
                C.lOnRoadPosition = g_a_stRaceProgress[i].lOnRoadPosition;
                C.lCursorIndex = J.stRouteCursor.p_stPoint ? fn_lMainDistanceOf(J.stRouteCursor.p_stPoint) : -1;
            }
            // Every car the computer's, from the grid on.
            for (int32_t i = 0; i < std::min(R.lRacers, k_lCars); ++i)
                if (g_a_stJoueurs[i].ulFlags & k_ulParticipantHuman) fn_vGiveCarToAI(&g_a_stJoueurs[i]);
            // On until every car has crossed the line, or one reaches the next
            // checkpoint, or crosses the line again (put back behind it, or
            // turned round): either ranks it by more than its first crossing.
            RaceHarness::RunUntil(
                [&] {
                    bool bAllCrossed = true;
                    for (int32_t i = 0; i < R.lRacers; ++i) {
                        const tdstRaceProgress& P = g_a_stRaceProgress[i];
                        if (P.lLaps > 0 || (P.lLaps == 0 && P.lLastCheckpoint != 0)) return true;
                        bAllCrossed = bAllCrossed && P.lLaps >= 0;
                    }
                    return bAllCrossed;
                },
                k_lRaceFrames);
            for (int32_t i = 0; i < std::min(R.lRacers, k_lCars); ++i) {
                const tdstRaceProgress& P = g_a_stRaceProgress[i];
                R.a_stCar[size_t(i)].lFirstCrossing = P.lLaps >= 0 ? P.a_lPass[0][0] : -1;
                R.a_stCar[size_t(i)].lPositionLater = P.lPosition;
                R.a_stCar[size_t(i)].bCrossedAgain = P.lLaps > 0;
            }
            RaceHarness::QuitRace();
        }
    }
    static void TearDownTestSuite() { s_p_aRaces.reset(); }

    template <typename tdCheck>
    static void ForEachRace(tdCheck fnCheck)
    {
        ASSERT_TRUE(s_p_aRaces);
        for (int32_t r = 0; r < k_lRaces; ++r) {
            SCOPED_TRACE(k_a_stRaces[r].szName);
            const tdstRaceSeen& R = (*s_p_aRaces)[size_t(r)];
            ASSERT_TRUE(R.bEntered);
            EXPECT_EQ(R.lTrackId, k_a_stRaces[r].lTrackId);
            EXPECT_EQ(R.bReversed, k_a_stRaces[r].bReversed);
            ASSERT_EQ(R.lRacers, k_lCars);
            ASSERT_GE(R.lPlaces, k_lCars);
            fnCheck(R);
        }
    }
};

double fn_dDegreesBetween(double ax, double ay, double bx, double by)
{
    const double d = (ax * bx + ay * by) / (std::hypot(ax, ay) * std::hypot(bx, by));
    return std::acos(std::clamp(d, -1.0, 1.0)) * 180.0 / M_PI;
}

// Settled, every car stands upright where the grid put it (it neither fell
// off the road nor rolled away), its four wheels on the road's own faces,
// facing the way the road runs within a few degrees.
TEST_F(StartGridOfTheDefaultTracks, EveryCarSettlesUprightOnTheRoadFacingAlongIt)
{
    ForEachRace([](const tdstRaceSeen& R) {
        for (int32_t i = 0; i < k_lCars; ++i) {
            SCOPED_TRACE("place " + std::to_string(i));
            const tdstCarSeen& C = R.a_stCar[size_t(i)];
            EXPECT_GT(C.stAxisZ.z, FIX_ONE * 99 / 100) << "upright";
            const double dMoved = std::hypot(double(C.stSettled.x - C.stPlace.stPosition.x),
                                             double(C.stSettled.y - C.stPlace.stPosition.y)) / FIX_ONE;
            // The tyres' first contact carries each default car about 0.6 m
            // on; a car that rolled or fell off the road goes further.
            EXPECT_LT(dMoved, 1.0) << "metres from its place";
            EXPECT_LT(std::abs(C.stSettled.z - C.stPlace.stPosition.z), 2 * FIX_ONE) << "on the road's level";
            for (int32_t w = 0; w < k_lWheels; ++w) {
                SCOPED_TRACE("wheel " + std::to_string(w));
                const tdstWheelSeen& W = C.a_stWheel[size_t(w)];
                ASSERT_TRUE(W.bContact) << "touches a face";
                EXPECT_EQ(W.lGroundKind, 0) << "the road, not the verge";
                const double dSign = R.bReversed ? -1.0 : 1.0;
                EXPECT_LT(fn_dDegreesBetween(C.stAxisX.x, C.stAxisX.y, dSign * W.dRoadX, dSign * W.dRoadY), 3.0)
                    << "degrees off the road's way";
            }
        }
    });
}

// Before the start every car stands behind the line: its route cursor on a
// point before it, the nearer the line the further up the grid. The start
// ranking and the on-road order are the grid's order, place 0 leading.
TEST_F(StartGridOfTheDefaultTracks, TheStartRankingOrdersTheGridByItsDistanceToTheLine)
{
    ForEachRace([](const tdstRaceSeen& R) {
        for (int32_t i = 0; i < k_lCars; ++i) {
            SCOPED_TRACE("place " + std::to_string(i));
            const tdstCarSeen& C = R.a_stCar[size_t(i)];
            EXPECT_EQ(C.lPosition, i);
            EXPECT_EQ(C.lOnRoadPosition, i);
            EXPECT_GT(C.lCursorIndex, 0);
            EXPECT_LT(C.lCursorIndex, R.lRouteLength / 4) << "a point shortly before the line, not past it";
            // The seat is the point nearest in the larger of the two plan
            // distances, the first of equals: a car beside its lane (the
            // columns stand 2.5 m either side of the middle, the lanes 2.0)
            // seats up to that far back along it.
            if (i > 0) {
                EXPECT_GE(C.lCursorIndex + 8, R.a_stCar[size_t(i - 1)].lCursorIndex) << "no nearer the line than the place before";
            }
        }
    });
}

// Driven off by the computer, the cars cross the line; until one reaches the
// next checkpoint the ranking puts them in the order they crossed it (the
// race clock's frame tells crossings apart), any car not yet across after
// them, in the grid's order.
TEST_F(StartGridOfTheDefaultTracks, CarsRankInTheOrderTheyCrossTheLine)
{
    ForEachRace([](const tdstRaceSeen& R) {
        int32_t lCrossed = 0;
        for (int32_t i = 0; i < k_lCars; ++i) lCrossed += R.a_stCar[size_t(i)].lFirstCrossing >= 0;
        // A car that runs wide at a bend before the line may be put back past
        // it uncounted (the opponents' own driving); most cross it.
        EXPECT_GE(lCrossed, k_lCars / 2) << "cars crossed the line";
        for (int32_t i = 0; i < k_lCars; ++i)
            for (int32_t j = 0; j < k_lCars; ++j) {
                const tdstCarSeen& A = R.a_stCar[size_t(i)];
                const tdstCarSeen& B = R.a_stCar[size_t(j)];
                if (A.bCrossedAgain || B.bCrossedAgain) continue;
                const bool bAhead = A.lFirstCrossing >= 0 && (B.lFirstCrossing < 0 || A.lFirstCrossing < B.lFirstCrossing);
                const bool bBothBehind = A.lFirstCrossing < 0 && B.lFirstCrossing < 0 && i < j;
                if (bAhead || bBothBehind) {
                    EXPECT_LT(A.lPositionLater, B.lPositionLater) << "place " << i << " against place " << j;
                }
            }
    });
}

} // namespace
