// core/stub_race.cpp — stand-ins for the race rules and opponents: each does
// the least its caller needs (state changes only) until the race subsystem
// replaces this file.
#include "stub_race.h"
#include "gamethread.h"
#include "core_internal.h"
#include "cameras.h"

#include <algorithm>

int32_t g_lExtraParticipantSlots = 0;
bool g_bRaceKeyPending = false;
bool g_bDebugDisplay = false;

void fn_vClearRaceState()
{
    g_lExtraParticipantSlots = 0;
    g_stGameMode = {};
    g_bRaceKeyPending = false;
    g_bDebugDisplay = false;
    g_stChampionshipStandIn = {};
}

void fn_vInitCheatCodes() {}
void fn_vCheatKeyTyped(uint8_t) {}
void fn_vResetRaceFlags() {}
namespace {

tdstEventNode* fn_p_stContinueChain(void*, tdstEventContext*, tdstEventNode* p_stNode)
{
    return p_stNode ? p_stNode->p_stNext : nullptr;
}

// The actions built so far run their own handlers; the rest pass the chain on.
tdfn_p_stEventHandler fn_p_stHandlerOf(const char* szName)
{
    static const struct {
        const char* szName;
        tdfn_p_stEventHandler pfnHandler;
    } a_stBuilt[] = {
        {"Camera Plafond", fn_lEventCameraHeightLimit},
        {"Camera Libre", fn_lEventCameraHeightLimitEnd},
        {"Camera Vue", fn_lEventTVCamera},
    };
    for (const auto& st : a_stBuilt)
        if (fn_iCompareActionNames(st.szName, szName) == 0) return st.pfnHandler;
    return fn_p_stContinueChain;
}

} // namespace

void fn_vRegisterEventActions()
{
    g_lNbEventActions = 0;
    for (const tdstEventActionSpec& stSpec : g_a_stEventActionSpecs) {
        tdstEventAction& st = g_a_stEventActions[g_lNbEventActions++];
        st = tdstEventAction{};
        st.szName = stSpec.szName;
        st.lParameterSize = stSpec.lParameterSize;
        st.pfnHandler = fn_p_stHandlerOf(stSpec.szName);
    }
    std::sort(g_a_stEventActions, g_a_stEventActions + g_lNbEventActions,
              [](const tdstEventAction& a, const tdstEventAction& b) {
                  return fn_iCompareActionNames(a.szName, b.szName) < 0;
              });
}
void fn_vClearRaceKeys() {}
void fn_vQuitRace()
{
    g_ucGameState = GAME_STATE_RACE_LEAVE;
}

void fn_vRequestRaceQuit()
{
    g_ucGameState = GAME_STATE_RACE_END;
}

#include "car.h"

int32_t g_lStartSequenceState = 0;
uint8_t g_ucCheatFullThrottle = 0;
uint8_t g_ucCheatInfiniteNitro = 0;
uint8_t g_ucCheatNoTimeOut = 0;
int32_t fn_lStartSequenceState() { return g_lStartSequenceState; }
bool fn_bCheatFullThrottle() { return g_ucCheatFullThrottle != 0; }
bool fn_bCheatInfiniteNitro() { return g_ucCheatInfiniteNitro != 0; }
bool fn_bCheatNoTimeOut() { return g_ucCheatNoTimeOut != 0; }
int32_t fn_lArcadeTimeLeft(int32_t) { return -1; }
bool fn_bLocalRacerFinished() { return false; }
bool fn_bChampionshipResultSet(int32_t) { return false; }
bool fn_bReplayPlaying() { return false; }
int32_t fn_lRaceClockNow() { return 0; }
int32_t fn_lSteerTowardPoint(tdstJoueur*, const tdstVector3D*) { return 0; }
void fn_vSetUpRanking() {}
void fn_vApplyRacerUpgrades() {}
void fn_vPlaceCarAtStart(int32_t, int32_t) {}
tdstCarSampleState g_a_stCarSampleStates[22];
uint8_t g_a_ucCarSampleValid[22];
bool fn_bGetCarSampleState(int32_t lCar, tdstCarSampleState* p_stSample)
{
    if (lCar < 0 || lCar >= 22 || !g_a_ucCarSampleValid[lCar]) return false;
    *p_stSample = g_a_stCarSampleStates[lCar];
    return true;
}

tdstChampionshipStandIn g_stChampionshipStandIn = {};

void fn_vCheckCheatCodes() { ++g_stChampionshipStandIn.lCheatChecks; }
bool fn_bChampionshipNextRaceOpen() { return g_stChampionshipStandIn.bNextRaceOpen; }
void fn_vAdvanceChampionship() { ++g_stChampionshipStandIn.lAdvanced; }
int32_t fn_lChampionshipRaceIndex() { return g_stChampionshipStandIn.lRaceIndex; }
int32_t fn_lChampionshipTrack(int32_t lRace)
{
    return lRace >= 0 && lRace < 8 ? g_stChampionshipStandIn.a_lTracks[lRace] : 0;
}
void fn_vStartNewChampionship() { ++g_stChampionshipStandIn.lNewChampionships; }
