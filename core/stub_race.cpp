// core/stub_race.cpp — stand-ins for the race rules and opponents: each does
// the least its caller needs (state changes only) until the race subsystem
// replaces this file.
#include "stub_race.h"
#include "gamethread.h"
#include "core_internal.h"

#include <algorithm>

int32_t g_lExtraParticipantSlots = 0;
bool g_bRaceKeyPending = false;
bool g_bDebugDisplay = false;

void fn_vClearRaceState()
{
    g_lExtraParticipantSlots = 0;
    for (uint8_t& ucOption : g_a_ucGameOptions)
        ucOption = 0;
    g_bRaceKeyPending = false;
    g_bDebugDisplay = false;
}

void fn_vInitCheatCodes() {}
void fn_vCheatKeyTyped(uint8_t) {}
void fn_vResetRaceFlags() {}
namespace {

tdstEventNode* fn_p_stContinueChain(void*, tdstEventContext*, tdstEventNode* p_stNode)
{
    return p_stNode ? p_stNode->p_stNext : nullptr;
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
        st.pfnHandler = fn_p_stContinueChain;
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
