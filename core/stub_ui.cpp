// core/stub_ui.cpp — stand-ins for the intro videos and the race set-up's
// hand-over: no video library is bound, no video plays, nothing is handed
// over beyond what the menu results set.
#include "stub_ui.h"

#include "core_internal.h"
#include "stub_sound.h"

tdstVideoDll g_stVideoDll = {};

void fn_vHandOverRace() {}

bool fn_bVideoPlaying()
{
    return g_stVideoDll.pfnIsVideoReadyToPlay && g_stVideoDll.pfnIsVideoReadyToPlay() != 0;
}

long fn_vInitVideoLibraryBinding(HINSTANCE)
{
    g_stVideoDll = tdstVideoDll{};
    return 1;
}

long fn_lUnloadVideoLibrary()
{
    return static_cast<long>(0x80004005L); // E_FAIL: it was never loaded
}

void fn_vPlayIntroVideos() {}

void fn_vClearMenuAndHud()
{
    fn_vClearMenuStates();
    fn_vClearMenuSoundCalls();
    g_stVideoDll = tdstVideoDll{};
}
