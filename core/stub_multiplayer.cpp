// core/stub_multiplayer.cpp — stand-ins for the network set-up without menus
// and the online service: the set-up record exists with its request flag but
// never gets a player type, so no network start happens; the online-service
// client is absent (its start fails).
#include "stub_multiplayer.h"
#include "core_internal.h"
#include "gamethread.h"
#include "stub_netrace.h"
#include "timing.h"

namespace {
tdstNetGameSetup s_stSetup;
bool s_bSetupCreated = false;
bool s_bRequested = false;

tdstNetGameSetup fn_stDefaultSetup()
{
    tdstNetGameSetup st{};
    st.lTimeBetweenMsgs = -1;
    return st;
}
} // namespace

void NetKQ_ResetState() {}
void NetKQ_Shutdown() {}

void NetSetup_SetRequested(bool bRequested)
{
    s_bRequested = bRequested;
    if (s_bSetupCreated)
        s_stSetup.lStartWithoutMenus = bRequested;
}

tdstNetGameSetup* NetSetup_Get()
{
    return s_bSetupCreated ? &s_stSetup : nullptr;
}

tdstNetGameSetup* NetSetup_Create()
{
    if (s_bSetupCreated)
        return nullptr;
    s_bSetupCreated = true;
    s_stSetup = fn_stDefaultSetup();
    s_stSetup.lStartWithoutMenus = s_bRequested;
    return &s_stSetup;
}

void NetSetup_ReadIni(tdstNetGameSetup*) {}

void NetSetup_Step()
{
    g_ucGameState = GAME_STATE_NONE;
}

long KQ_StartLodestarInterface() { return 0; }
LRESULT NetMenu_OnKQServiceStart(UINT, WPARAM, LPARAM) { return 1; }
void NetMenu_OnWONStart(bool) {}

void fn_vClearNetGame()
{
    NetGame_ClearSession();
    // The session's waits and time-outs read the game's own clock.
    g_pfnNetTimeMs = [] { return g_pfnGetTimeMs(); };
    fn_vClearNetRaceStandins();
    s_stSetup = fn_stDefaultSetup();
    s_bSetupCreated = false;
    s_bRequested = false;
}

#include "car.h"

void fn_vShareRacerSlots() {}
void fn_vChooseRemoteControlMode(tdstJoueur* p_stPlayer) { p_stPlayer->eControlMode = CONTROL_MODE_SAMPLES; }
