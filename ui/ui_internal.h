// ui/ui_internal.h — each file's share of the ui library's init and close;
// not part of its interface.
#pragma once

// The next screenshot's number is looked for again from 0.
void fn_vClearScreenshotNumber();
