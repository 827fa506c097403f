// platform/glide3x/swglide_board.h — the software boards' model and the
// records their hooks hand out, shared by the Glide 3 and Glide 2 boards
// (one source, platform/glide3x/glide3x.cpp). The hooks themselves are in
// swglide_hooks.inc, included at global scope for the Glide 3 board
// (swglide.h) and in namespace swglide2 for the Glide 2 board
// (platform/glide2x/swglide2.h), so one test can drive both.
#pragma once
#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

#define SWGLIDE_API __attribute__((visibility("default")))

// What the board reports; change it before grGlideInit. The board model and
// the call log are the host's: grGlideInit and grGlideShutdown put every
// other part of the device back to its start and leave these two alone.
struct tdstSwGlideBoard {
    int32_t lBoardCount;         // 0: no board
    int32_t lTmuCount;           // 1 or 2
    uint32_t ulFrameBufferBytes; // decides which resolutions fit
    uint32_t ulTextureBytes;     // per texture unit
    std::string szHardware;
    bool bChromaRange;           // extension string names CHROMARANGE
    uint32_t ulResolutionMask;   // bit n: resolution code n is offered
    bool bFailWinOpen;
    bool bFailLfbLock;
    bool bFailTmuQuery;
};

// A picture as it left the board.
struct tdstSwGlideFrame {
    int32_t lWidth = 0;
    int32_t lHeight = 0;
    std::vector<uint16_t> a_uwPixels; // RGB565, rows top to bottom
};

// A vertex of the triangle log.
struct tdstSwGlideVertex {
    float x, y, q, r, g, b, a, s0, t0, s1, t1;
};

