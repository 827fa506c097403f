// ui/ui.cpp — the ui library's init and close.
#include "ui.h"
#include "ui_internal.h"

#include "huddressing.h"
#include "hudelements.h"
#include "hudfonts.h"
#include "racescreen.h"
#include "hudrace.h"
#include "racehud.h"
#include "transitions.h"

namespace {

// Every table and switch back to the start.
void fn_vClearUi()
{
    fn_vClearScreenshotNumber();
    fn_vClearHudFonts();
    fn_vClearTransitions();
    fn_vClearHudScriptTables();
    fn_vClearHudElements();
    fn_vClearMiniMapAndSigns();
    fn_vClearPauseAndKeys();
    fn_vClearRaceHud();
    fn_vClearHudRaceState();
}

} // namespace

void fn_vInitUi()
{
    fn_vClearUi();
    g_stRaceHudHooks = {fn_vLoadHudBinary, fn_lEventCameraFin};
}

void fn_vCloseUi()
{
    fn_vClearUi();
    g_stRaceHudHooks = {};
}
