// ui/ui.h — the ui library's life: init puts its state back to the start,
// close leaves the same, so an init after a close is a first init.
#pragma once

void fn_vInitUi();
void fn_vCloseUi();
