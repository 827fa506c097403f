// render/glide/glide_fog.h — distance fog through the board's fog table,
// kept so it comes back whenever the board's window is opened again
// (reactivation, a mode change, the return to 640x480).
#pragma once
#include <cstdint>

#include "render_interface.h"

struct tdstFalconFog {
    uint8_t a_ucTable[64];
    uint32_t ulColor;  // red << 16 + green << 8 + blue
    uint8_t ucOn;      // last value given while the device was open
};
extern tdstFalconFog g_stFalconFog;

void fn_vEnableFog(int32_t lOn);
void fn_vFogSetColor(const tdstFogColor* p_stColor);
// A range with near at or beyond far is refused (table and colour kept).
void fn_vSetFogSettings(int32_t lNear, int32_t lFar, const tdstFogColor* p_stColor);
// After any reopen: mode (by the fog-on flag), table and colour sent again.
void fn_vReapplyFog();
