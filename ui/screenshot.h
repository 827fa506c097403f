// ui/screenshot.h — numbered screenshots "DMSHOTnn.TGA" in the current
// directory, written by the renderer.
#pragma once
#include <cstdint>

extern uint32_t g_ulScreenshotNumber; // the number of the next screenshot file

// Numbers the next screenshot after the highest "DMSHOT<n>.TGA" present
// (0 when there is none).
void fn_vInitScreenshotNumber();
// Has the renderer write the back buffer as the next numbered file; the
// first screenshot of a run numbers itself first, so none overwrites an
// earlier run's.
void fn_vTakeScreenshot();
