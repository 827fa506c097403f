// ui/ui.cpp — the ui library's init and close.
#include "ui.h"
#include "ui_internal.h"

void fn_vInitUi()
{
    fn_vClearScreenshotNumber();
}

void fn_vCloseUi()
{
    fn_vInitUi();
}
