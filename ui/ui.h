// ui/ui.h — the ui library's life: init puts its state back to the start
// and installs the HUD's hooks into the race, close leaves the same state
// and takes the hooks out, so an init after a close is a first init.
#pragma once

void fn_vInitUi();
void fn_vCloseUi();
