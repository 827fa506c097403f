// tests/core/stepped_race.h — key schedules for `release` run into a single
// race on the stepped clock (DASHMOOR_FRAME_CLOCK: every presented frame is
// the same game time, so a run presents the same frames whatever the load),
// ended by its keys: Escape, the pause menu's "END RACE", then the menu
// script's quit once the menus are back.
#pragma once
#include <cstdint>
#include <sstream>
#include <string>

// Game time of a presented frame, in milliseconds.
inline constexpr const char* k_szSteppedFrameMs = "10";

// The menu script's lines after the race: quit the game.
inline constexpr const char* k_szQuitAfterTheRace = "post 100002\nleave\n";

// DASHMOOR_KEYS_AT_FRAME: the codes down just after frame lFrame is
// presented, up lHeld frames later. The window's thread takes keys in while
// the game thread draws, so a key the game reads in its frames is held over
// three frames.
inline std::string fn_szPressAtFrame(int32_t lFrame, const std::string& szCodes, int32_t lHeld = 3)
{
    std::istringstream stIn(szCodes);
    std::string szUp;
    for (std::string szCode; stIn >> szCode;) szUp += (szUp.empty() ? "-" : " -") + szCode;
    return std::to_string(lFrame) + " " + szCodes + "; " + std::to_string(lFrame + lHeld) + " " + szUp + "; ";
}

// Ctrl+F11 held over frames lFirst to lLast: a capture of each of them (of
// one more or one fewer at either end, as the keys reach the game).
inline std::string fn_szCaptureFrames(int32_t lFirst, int32_t lLast)
{
    return fn_szPressAtFrame(lFirst - 1, "1D 57", lLast - lFirst + 1);
}

// Escape just after frame lFrame, then "END RACE" (the pause menu's third
// entry) and Enter: the race ends some twenty frames later.
inline std::string fn_szEndTheRaceAt(int32_t lFrame)
{
    return fn_szPressAtFrame(lFrame, "01") + fn_szPressAtFrame(lFrame + 6, "D0") + fn_szPressAtFrame(lFrame + 12, "D0") +
           fn_szPressAtFrame(lFrame + 18, "1C");
}
