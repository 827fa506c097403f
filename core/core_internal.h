// core/core_internal.h — each module's share of the game core's init and
// close (fn_vInitGameCore, fn_vCloseGameCore); not part of the core's
// interface.
#pragma once

// No launch switch seen.
void fn_vClearCommandLine();
// Rings, key states, the shared flags and the display semaphore back to the start.
void fn_vClearEvents();
// No state, no handlers, no semaphore or thread, no renderer buffers.
void fn_vClearGameThread();
// Processor unknown, clock uncalibrated, timeGetTime chosen from now, the
// profile and section timers cleared.
void fn_vClearTiming();
void fn_vClearDebugTimers(); // the adaptive switch and the two-bit level, from fn_vClearTiming
// The menu cursor, page and client area, the video library and the HUD
// switches back to the start.
void fn_vClearMenuAndHud();
// No network game, session or set-up.
void fn_vClearNetGame();
// No extra participants, game options or pending race key; debug display off.
void fn_vClearRaceState();
// Empty texture descriptors, no particle systems.
void fn_vClearWorldRecords();
