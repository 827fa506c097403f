// core/stub_world.h — what the game core needs of the 3D world and the
// renderer library until their binding is built: the renderer choice, the
// engine start on the game thread, the window events the renderer sees and
// its shutdown. Stand-ins that do the least their callers need.
#pragma once
#include "win32_types.h"

// The renderer choice of the start-up; false when the player cancelled.
bool fn_bChooseRendererAndMode();
// The renderer's part of the engine start on the game thread (its start,
// the screen size it supports, its coordinate arrays) and the world's
// records made then (texture sets, skid marks, particle systems, car
// model instances).
void fn_vStartRendererEngine(HWND hWindow);
void fn_vShutDown3DEngine();
void fn_vFree3DEngineDll();
// Window events forwarded to the renderer library.
LRESULT fn_lRendererActivate(WPARAM wParam, LPARAM lParam);
LRESULT fn_lRendererFocus(UINT ulMessage, WPARAM wParam, LPARAM lParam);
LRESULT fn_lRendererSysKeyUp(WPARAM wParam, LPARAM lParam);
// The renderer's bitmap-font text.
void fn_vDisplayForGrndPolice(void* p_vFont, long lX, long lY, long lMode, const char* szText, float fAlpha,
                              long lFlags);
