// core/stub_core.cpp — stand-ins for the race frame, and
// the start-up's loading picture. No race can start yet: the race entry
// shows the track's progress screen as the set-up does, then goes straight
// to the end of race, which goes back to the menus.
#include "stub_core.h"
#include "gamethread.h"
#include "loading.h"

void fn_vEnterRace()
{
    // The set-up loads the track behind the progress screen and frees it as
    // the race starts; no track loads yet.
    fn_vLoadProgressScreen();
    fn_vFreeProgressScreen();
    g_ucGameState = GAME_STATE_RACE_LEAVE;
}

void fn_vRaceFrame()
{
    g_ucGameState = GAME_STATE_RACE_END;
}

void fn_vEndOfRace()
{
    g_ucGameState = GAME_STATE_MENU_ENTER;
}

void fn_vShowLoadingPicture()
{
    fn_vShowLoadingImage();
}
