// ui/ui.cpp — the ui library's init and close.
#include "ui.h"
#include "ui_internal.h"

#include "hudfonts.h"
#include "hudrace.h"
#include "transitions.h"

void fn_vInitUi()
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

void fn_vCloseUi()
{
    fn_vInitUi();
}
