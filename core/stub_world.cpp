// core/stub_world.cpp — stand-ins for the renderer binding and the 3D world:
// no renderer is chosen or started and the window events go nowhere. The
// renderer binding replaces this file.
#include "stub_world.h"

bool fn_bChooseRendererAndMode() { return true; }
void fn_vStartRendererEngine(HWND) {}
void fn_vShutDown3DEngine() {}
void fn_vFree3DEngineDll() {}
LRESULT fn_lRendererActivate(WPARAM, LPARAM) { return 0; }
LRESULT fn_lRendererFocus(UINT, WPARAM, LPARAM) { return 0; }
LRESULT fn_lRendererSysKeyUp(WPARAM, LPARAM) { return 0; }
void fn_vDisplayForGrndPolice(void*, long, long, long, const char*, float, long) {}
