// core/gamethread.h — the game thread: engine start-up, then the game state
// machine, one state step at a time under "SEM_GameEngine".
#pragma once
#include "framestate.h"
#include "win32_types.h"

#include <atomic>
#include <cstdint>

typedef void (*tdfn_vGameStateHandler)();
extern tdfn_vGameStateHandler g_a_pfnGameStateHandlers[k_lGameStateCount];

extern HANDLE g_hSemGameEngine; // held by the game thread during each step
extern HANDLE g_hGameThread;
// The renderer's camera-space coordinate arrays, kept at the engine start.
extern int32_t* g_p_lBufferX3D;
extern int32_t* g_p_lBufferY3D;
extern int32_t* g_p_lBufferZ3D;

// Creates "SEM_GameEngine" and the game thread (below normal priority).
void fn_vStartGameThread();
DWORD WINAPI fn_ulGameThreadProc(LPVOID p_vParameter);
long fn_lGameThreadMain();
void fn_vStartEngine();
// The four particle systems the races share, made anew at the game's start.
void fn_vCreateParticleSystems();

// Fills the handler table: states 1 to 11 and 13.
void fn_vFillGameStateHandlers();
// Runs states until the state is 0, then asks the window to close.
void fn_vGameStateLoop();
void fn_vStateStart();
void fn_vStateQuit();
// One step of the loop after the semaphore is taken: input dispatch, the
// network pump and the current state's handler. A state without a handler
// is a fatal error.
void fn_vGameStateStep();
