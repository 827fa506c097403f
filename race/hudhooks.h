// race/hudhooks.h — what the race needs done by the HUD above it at a given
// moment: the HUD's dressing read with the race's level, the radar texts a
// track radar sets, the checkpoint gaps, the overlay reset at the race's
// start, the end camera a track event reaches and the fades of each frame. The HUD installs them at its init and clears them at its
// close; an empty entry does nothing.
#pragma once
#include <cstdint>

struct tdstRaceHudHooks {
    // During the race's initialisation, into the race's memory and before
    // the renderer starts on it.
    void (*pfnLoadHud)(const char* szName);
    // Speeds in km/h, a 5-second blink, the minimum flag (all 0: cleared).
    void (*pfnSetRadarTexts)(int32_t lIgnored, int32_t lLastSpeed, int32_t lNextSpeed, int32_t lBlink,
                             int32_t lMinimum);
    // A local human's first pass at a checkpoint, or a new lap: the gaps.
    void (*pfnFlashCheckpoint)();
    // The race (re)starts: the overlay messages and the HUD back to the start.
    void (*pfnResetTransitions)();
    // "Camera Fin": the racer's end camera is reached; the flags unchanged.
    int32_t (*pfnEventCameraFin)(int32_t lEventFlags, int32_t lRacer);
    // Each race frame: the fades of the first lViewCount views advance by
    // the frame time.
    void (*pfnUpdateFades)(int32_t lViewCount);
};
extern tdstRaceHudHooks g_stRaceHudHooks;   // owned by hudhooks.cpp

// Null-safe calls of the installed hooks.
void fn_vLoadRaceHud(const char* szName);
void fn_vShowRadarHudTexts(int32_t lIgnored, int32_t lLastSpeed, int32_t lNextSpeed, int32_t lBlink,
                           int32_t lMinimum);
void fn_vFlashRaceCheckpointHud();
void fn_vResetRaceTransitions();
int32_t fn_lRaceEventCameraFin(int32_t lEventFlags, int32_t lRacer);
