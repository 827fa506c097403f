// race/racepause.h — the race's pause: the pause menu's record, whose pause
// flag the race reads to hold its effects, replay samples and records. The
// pause menu and the race keys (ui/pause) drive it.
#pragma once
#include <cstdint>

using tdfn_vPauseEntry = void (*)();
struct tdstPauseState {
    bool bPaused, bMenu;
    int32_t lSelected, lCount;
    tdfn_vPauseEntry a_pfnEntry[4];
    char a_szEntryKey[4][8];
    int32_t lSavedFrameDelta;
    bool bPauseRequest, bEndRequest;
    int32_t a_lPauseValues[2][2];              // (0, 3) for a pause without the menu
};
extern tdstPauseState g_stPause;   // owned by racepause.cpp

// The race display stands still: the pause holds the race (the car effects
// then lay nothing).
bool fn_bRaceDisplayFrozen();
