// platform/glide3x/swglide.h — the software board's model and the hooks
// that tests (and later a host window) use to look into it.
#pragma once
#include <cstdint>
#include <string>
#include <vector>

#include "glide3x.h"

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

SWGLIDE_API tdstSwGlideBoard fn_stSwGlideDefaultBoard();
SWGLIDE_API void fn_vSwGlideSetBoard(const tdstSwGlideBoard& stBoard);

// Call log: one line per call with its arguments, e.g. "grDepthMask(1)".
SWGLIDE_API void fn_vSwGlideEnableCallLog(bool bOn);
SWGLIDE_API const std::vector<std::string>& fn_rSwGlideCallLog();
SWGLIDE_API void fn_vSwGlideClearCallLog();
// Number of logged calls whose line starts with szPrefix.
SWGLIDE_API size_t fn_ulSwGlideCountCalls(const char* szPrefix);

// Triangle log: with the call log on, the vertices of every triangle drawn
// (grDrawTriangle, and each triangle of a vertex-array fan), as the device
// read them: s and t still multiplied by q.
struct tdstSwGlideVertex {
    float x, y, q, r, g, b, a, s0, t0, s1, t1;
};
SWGLIDE_API const std::vector<tdstSwGlideVertex>& fn_rSwGlideTriangleLog();

// Buffers of the open window (empty when none is open).
SWGLIDE_API tdstSwGlideFrame fn_stSwGlideReadBuffer(GrBuffer_t lBuffer);
SWGLIDE_API uint16_t fn_uwSwGlidePixel(GrBuffer_t lBuffer, int32_t x, int32_t y);
SWGLIDE_API uint16_t fn_uwSwGlideDepth(int32_t x, int32_t y);
SWGLIDE_API bool fn_bSwGlideWindowOpen();
SWGLIDE_API int32_t fn_lSwGlideResolution();
SWGLIDE_API uint32_t fn_ulSwGlideSwapCount();
SWGLIDE_API uint32_t fn_ulSwGlideLastSwapInterval();
// With DASHMOOR_SWGLIDE_DUMP naming a folder, the frames of the first four
// swaps are written there as swap-1.ppm .. swap-4.ppm (as fn_bSwGlideWritePpm),
// so a test running a whole program sees what it presented.
// The frame the last grBufferSwap presented, kept for a host window.
SWGLIDE_API const tdstSwGlideFrame& fn_rSwGlidePresentedFrame();
// Writes a buffer as a binary PPM picture (8 bits a channel, widened by bit
// replication), for looking at a failing picture test.
SWGLIDE_API bool fn_bSwGlideWritePpm(GrBuffer_t lBuffer, const char* szPath);
SWGLIDE_API void fn_vSwGlideGamma(float* p_fRed, float* p_fGreen, float* p_fBlue);

// The depth the buffer stores for w (the rule is in softraster.h).
SWGLIDE_API uint16_t fn_uwSwGlideEncodeW(double w);
