// race/startintro.h — the start overlay: a square that grows and flips for
// 0.75 s, then 62 frames of StartIntro.565 streamed at 20 frames a second;
// the cars are held until it ends.
#pragma once
#include <cstdint>
#include <cstdio>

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
extern uint8_t g_ucStartIntroPhase;     // 1 load, 2 wait, 3 play, 4 finished

// Where a frame's pixels go (the overlay texture) and the sounds; set by the
// race frame, none in tests that only count.
struct tdstStartIntroHooks {
    void (*pfnShowFrame)(const uint8_t* p_ucPixels);
    void (*pfnFirstSound)();
    void (*pfnEndSound)();
};
extern tdstStartIntroHooks g_stStartIntroHooks;

void fn_vArmStartIntro();
void fn_vResetStartIntro();
void fn_vUpdateStartIntro();
// The overlay quad's corners (x, y) in drawing order for screen width lWidth.
void fn_vStartIntroQuad(int32_t lWidth, int32_t a_lCorners[4][2]);
