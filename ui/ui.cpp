// ui/ui.cpp — the ui library's init and close.
#include "ui.h"
#include "ui_internal.h"

#include "hudfonts.h"
#include "transitions.h"

void fn_vInitUi()
{
    fn_vClearScreenshotNumber();
    fn_vClearHudFonts();
    fn_vClearTransitions();
}

void fn_vCloseUi()
{
    fn_vInitUi();
}
