// race/roadsigns.h — the road sign the track's "Signalisation" events put
// up for the local racer: which sign shows, how long, how it fades. The HUD
// (ui/minimap) finds the signs' glyphs and draws the one shown.
#pragma once
#include <cstdint>

struct tdstRoadSigns {
    bool bOn;
    int32_t a_lTexture[9];
    float a_fU1[9], a_fV1[9], a_fU2[9], a_fV2[9];
    int32_t a_lWidth[9], a_lHeight[9];
    int32_t lShown;                     // 1-9, 0 none
    int32_t lFading;                    // the sign fading out
    int32_t lAlpha;                     // 0-255
    int32_t lTimeLeft;                  // 16.16 s
};
extern tdstRoadSigns g_stRoadSigns;   // owned by roadsigns.cpp

// "Signalisation": sign 1-9 shown for 5 seconds; "StopSignalisation".
void fn_vSetRoadSign(int32_t lSign);
void fn_vStopRoadSign();
