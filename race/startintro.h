// race/startintro.h — the start overlay: a square that grows and flips for
// 0.75 s, then 62 frames of StartIntro.565 streamed at 20 frames a second;
// the cars are held until it ends.
#pragma once
#include "race.h"   // the part the rooms above use
#include <cstdint>
#include <cstdio>

#include "render_interface.h"
#include "vector3d.h"

constexpr int32_t k_lStartIntroFrames = 62;
constexpr int32_t k_lStartIntroFrameBytes = 128 * 128 * 2;
constexpr int32_t k_lStartIntroBufferFrames = 4;
constexpr int32_t k_lStartIntroGrowth = 0xC000;     // 0.75 s
constexpr int32_t k_lStartIntroFrameTime = 65536 / 20;
constexpr int32_t k_lStartIntroSize = 160;

struct tdstStartIntro {
    uint8_t* p_ucBuffer;                // 4 frames
    FILE* p_stFile;
    int32_t lFirstFrame;                // in the buffer, 99999 none
    int32_t lLastLoaded;                // -1 none
    int32_t lElapsed;                   // 16.16 s since the play phase began
    int32_t lFrame;
    int32_t lSize;
    int32_t lFlip;
    bool bFirstSound;
};
extern tdstStartIntro g_stStartIntro;
void fn_vResetStartIntro();
void fn_vUpdateStartIntro();
// The overlay quad's corners (x, y) in drawing order for screen width lWidth.
void fn_vStartIntroQuad(int32_t lWidth, int32_t a_lCorners[4][2]);

// Race initialisation: the overlay texture of startintro.bin ("frame" of the
// set "StartIntro") and the quad's corners; without the file, or without a
// renderer to show it on, no sequence.
void fn_vLoadStartIntro();
extern tdstPoliceQuad g_stStartIntroQuad;
int32_t fn_lGetStartSequenceState();

// The fly-over start style (no menu selects it): its countdown states.
struct tdstStartCountdown {
    bool bRunning, bFinished;
    int32_t lState;                     // 0, 7 fly-over, 8 network wait, 1-6 countdown
    bool bTimerRunning;
    int32_t lElapsed, lDuration;        // 16.16 s
    int32_t lCounter;
    int32_t lWaitFrames;
};
extern tdstStartCountdown g_stStartCountdown;
// The fly-over path: a cubic through key points above the grid, one per
// pair of racers in ranking order (and an odd last one), with a start and an
// end point beyond the grid; knots a fixed time apart.
constexpr int32_t k_lFlyoverMaxRacers = 22;
constexpr int32_t k_lFlyoverKnotStep = 65536;   // 1.0 s
struct tdstFlyover {
    int32_t lNbKeys;
    tdstVector3D a_stKeys[k_lFlyoverMaxRacers / 2 + 3];
    int32_t a_lViewTime[2];             // 16.16 s along the path, per view
};
extern tdstFlyover g_stFlyover;
void fn_vBuildFlyoverPath(const tdstVector3D* a_stPosition, const tdstVector3D* a_stForward, int32_t lRacers);
void fn_vInitFlyover();
// Position and look direction at a path time; the segment index.
int32_t fn_lSampleFlyover(int32_t lTime, tdstVector3D* p_stPosition, tdstVector3D* p_stLook);
// A view's path time moved by the frame time (lDirection 1 forward, -1
// back), held inside the knots; its segment index.
int32_t fn_lStepFlyover(int32_t lView, int32_t lDirection);
void fn_vEndFlyover();
