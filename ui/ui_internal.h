// ui/ui_internal.h — each file's share of the ui library's init and close;
// not part of its interface.
#pragma once

// The next screenshot's number is looked for again from 0.
void fn_vClearScreenshotNumber();
// Every layout table empty, the language labels too.
void fn_vClearHudScriptTables();
// Views, spare text and the language column forgotten.
void fn_vClearHudElements();
void fn_vClearMiniMapAndSigns();
void fn_vClearPauseAndKeys();
// Switches off, every named element -1, gauges and gaps at rest.
void fn_vClearRaceHud();
