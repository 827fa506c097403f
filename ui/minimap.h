// ui/minimap.h — the rotating mini-map of the track with the racers' dots,
// and the road-sign glyphs shown by the track's "Signalisation" events
// (the sign shown is the race's, racescreen.h).
#pragma once
#include "racescreen.h"

#include <cstdint>

struct tdstMiniMap {
    bool bEnabled;
    int32_t lTexture;                   // "dummymap" of the track's textures, -1 none
    int32_t lMinX, lMinY, lMaxX, lMaxY; // 16.16 metres
    int32_t lCentreX, lCentreY, lScale; // 16.16
    int32_t lWidth, lHeight, lScreenX, lScreenY;
};
extern tdstMiniMap g_stMiniMap;   // owned by minimap.cpp

// Race set-up; with a file name the map picture is also written there.
void fn_vBuildMiniMap(const char* szFile);
// The map turned with the player's heading and every racer's dot.
void fn_vDisplayMiniMap(int32_t lPlayerX, int32_t lPlayerY, int32_t lZoom, int32_t lForwardX, int32_t lForwardY);
// A line of bytes in a 256 x 256 image; points outside are skipped.
void fn_vDrawMapLine(int32_t lX0, int32_t lY0, int32_t lX1, int32_t lY1, uint8_t ucValue, uint8_t* p_ucBuffer);

void fn_vSetupSignGlyphs();
void fn_vRefreshSignTextures();
// Once a frame: fades the sign in or out and draws it.
void fn_vDrawRoadSigns(float fHudAlpha);
