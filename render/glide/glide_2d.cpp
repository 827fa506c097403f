// render/glide/glide_2d.cpp — lines, page copies and screen captures.
#include "glide_2d.h"

#include <algorithm>
#include <cstring>
#include <cstdio>
#include <vector>

#include "byteio.h"
#include "glide_device.h"
#include "glide_frame.h"
#include "win32_file.h"

namespace {

// Draws lines and outlines, and moves whole 16-bit pictures to and from the back buffer. A line
// saves the board's state, sets its own, draws and restores, and a rectangle is four such lines. A
// page copy locks the back buffer, pays one owed clear, copies the visible part and may swap. A
// capture reads the back buffer into memory and turns it into a TGA file. Both picture routines
// hold the Sem lock around their board calls and must release it on each way out.
tdstRenderVertex fn_stLineVertex(int32_t x, int32_t y, uint32_t ulColor)
{
    tdstRenderVertex st{};
    st.x = float(x);
    st.y = float(y);
    // The colour is packed with alpha in the top byte, then red, green and blue, and the vertex
    // wants floats from 0 to 255. 0x80FF4000 gives a = 128, r = 255, g = 64 and b = 0.
    st.a = float((ulColor >> 24) & 0xFF);
    st.r = float((ulColor >> 16) & 0xFF);
    st.g = float((ulColor >> 8) & 0xFF);
    st.b = float(ulColor & 0xFF);
    // Both ends of a line get the same 1/w, so the line lies at one constant depth.
    st.oow = 1.0f;
    return st;
}

// RGB555 to RGB565: the red and green fields move up one bit.
uint16_t fn_uw555To565(uint16_t uw)
{
    // Bit 15 of the source is shifted out and lost in the cast. The lowest green bit is left at 0,
    // so white 0x7FFF becomes 0xFFDF, with green at 62 of 63.
    return uint16_t(((uw & 0xFFE0u) << 1) | (uw & 0x001Fu));
}

} // namespace

#ifdef DM_TESSEL_HERON
void TraceLigne(int32_t lX1, int32_t lY1, int32_t lX2, int32_t lY2, uint32_t ulColor1, uint32_t ulColor2,
                int32_t lAntialias)
{
    const tdstRenderVertex a = fn_stLineVertex(lX1, lY1, ulColor1);
    const tdstRenderVertex b = fn_stLineVertex(lX2, lY2, ulColor2);
    // Around the state cache: the restore puts back exactly what it believes.
    GrState stSaved;
    grGlideGetState(&stSaved);
    grDepthBufferFunction(GR_CMP_ALWAYS);
    guColorCombineFunction(GR_COLORCOMBINE_ITRGB);
    grChromakeyMode(GR_CHROMAKEY_DISABLE);
    // Ordinary transparency: the line's alpha weighs its own colour, and the remainder weighs what
    // is already on the screen.
    grAlphaBlendFunction(GR_BLEND_SRC_ALPHA, GR_BLEND_ONE_MINUS_SRC_ALPHA, GR_BLEND_ZERO, GR_BLEND_ZERO);
    guAlphaSource(GR_ALPHASOURCE_ITERATED_ALPHA);
    if (lAntialias != 0) grAADrawLine(fn_p_stGrVertex(&a), fn_p_stGrVertex(&b));
    else grDrawLine(&a, &b);
    grGlideSetState(&stSaved);
}
#else
void TraceLigne(int32_t lX1, int32_t lY1, int32_t lX2, int32_t lY2, uint32_t ulColor1, uint32_t ulColor2,
                int32_t lAntialias)
{
    tdstFalconDevice& d = g_stFalconDevice;
    // The state goes into one buffer kept in the device, so a second save before the restore below
    // would overwrite the first.
    fn_vGetDeviceState(d.a_ucLineState);
    const tdstRenderVertex a = fn_stLineVertex(lX1, lY1, ulColor1);
    const tdstRenderVertex b = fn_stLineVertex(lX2, lY2, ulColor2);
    fn_vCacheDepthFunction(GR_CMP_ALWAYS);
    // Passes the interpolated vertex colour through at a factor of one, so a texture bound earlier
    // has no effect on the line.
    fn_vCacheColorCombine(GR_COMBINE_FUNCTION_SCALE_OTHER, GR_COMBINE_FACTOR_ONE, GR_COMBINE_LOCAL_ITERATED,
                          GR_COMBINE_OTHER_ITERATED, FXFALSE);
    fn_vCacheChromaRangeMode(0);
    fn_vCacheAlphaBlend(GR_BLEND_SRC_ALPHA, GR_BLEND_ONE_MINUS_SRC_ALPHA, GR_BLEND_ZERO, GR_BLEND_ZERO);
    fn_vCacheAlphaCombine(GR_COMBINE_FUNCTION_LOCAL_ALPHA, GR_COMBINE_FACTOR_ONE, GR_COMBINE_LOCAL_ITERATED,
                          GR_COMBINE_OTHER_CONSTANT, FXFALSE);
    if (lAntialias != 0) {
        // Antialiasing is switched on for this one line and off again before the state is
        // restored.
        grEnable(GR_AA_ORDERED);
        grDrawLine(&a, &b);
        grDisable(GR_AA_ORDERED);
    } else {
        grDrawLine(&a, &b);
    }
    // Puts back what was saved at the top. The cache still remembers the line's own settings, such
    // as GR_CMP_ALWAYS, and must forget them, or a later request could be taken as already in
    // force.
    fn_vSetDeviceState(d.a_ucLineState);
    // The restore went around the cache.
    fn_vInvalidateStateCache();
}
#endif

// The far edges lie at lX + lWidth and lY + lHeight, not one less: a start of 10 and a width of 20
// put the right edge at 30. The four lines run head to tail round the outline, and each one saves
// and restores the state by itself.
void TraceRectangle(int32_t lX, int32_t lY, int32_t lWidth, int32_t lHeight, uint32_t ulColor)
{
    const int32_t lRight = lX + lWidth, lBottom = lY + lHeight;
    TraceLigne(lX, lY, lRight, lY, ulColor, ulColor, 0);
    TraceLigne(lRight, lY, lRight, lBottom, ulColor, ulColor, 0);
    TraceLigne(lRight, lBottom, lX, lBottom, ulColor, ulColor, 0);
    TraceLigne(lX, lBottom, lX, lY, ulColor, ulColor, 0);
}

void AffichePageEcran(const uint16_t* p_uwSource, int32_t lX, int32_t lY, int32_t lWidth, int32_t lHeight,
                      int32_t lMode, int32_t lFlip, int32_t lSwapInterval)
{
    tdstFalconFrame& f = g_stFalconFrame;
    if (p_uwSource == nullptr) {
        // The larger value is kept, so asking twice before a copy still owes two clears, not four.
        // This path takes no lock and does not swap.
        f.lOwedClears = std::max(f.lOwedClears, 2);
        return;
    }
    fn_vTakeSemDll();
    if (g_stFalconDevice.hContext == 0) {
        fn_vReleaseSemDll();
        return;
    }
    GrLfbInfo_t stInfo{};
    // Glide requires the structure's size to be filled in before the lock call.
    stInfo.size = sizeof(stInfo);
    if (!grLfbLock(GR_LFB_WRITE_ONLY, GR_BUFFER_BACKBUFFER, GR_LFBWRITEMODE_565, GR_ORIGIN_UPPER_LEFT, FXFALSE,
                   &stInfo)) {
        fn_vReleaseSemDll();
        return;
    }
    FxI32 a_lViewport[4] = {0, 0, 0, 0};
#ifdef DM_TESSEL_HERON
    a_lViewport[2] = FxI32(grSstScreenWidth());
    a_lViewport[3] = FxI32(grSstScreenHeight());
#else
    grGet(GR_VIEWPORT, sizeof(a_lViewport), a_lViewport);
#endif
    // The stride comes in bytes and is used in 16-bit pixels: 2048 bytes are 1024 pixels. It may
    // exceed the visible width, so rows are stepped by the stride and filled only up to
    // lBufferWidth.
    const int32_t lStride = int32_t(stInfo.strideInBytes / 2);
    const int32_t lBufferWidth = std::min(a_lViewport[2], lStride);
    const int32_t lBufferHeight = a_lViewport[3];
    uint16_t* p_uwBuffer = static_cast<uint16_t*>(stInfo.lfbPtr);
    if (f.lOwedClears > 0) {
        for (int32_t y = 0; y < lBufferHeight; ++y) std::fill_n(p_uwBuffer + size_t(y) * lStride, lBufferWidth, 0);
        --f.lOwedClears;
    }

    // Clipped to the locked buffer, so a 640x480 page fits a smaller mode.
    const bool bConvert = (lMode & 2) != 0;
    // The mode carries two independent choices: bit 1 asks for the 555 conversion, and a negative
    // value for every second row only. As a negative number is in two's complement, -1 has bit 1
    // set and gives both, while -3 is interlaced without conversion.
    const bool bInterlaced = lMode < 0;
    const int32_t lStep = bInterlaced ? 2 : 1;
    // An interlaced page of 480 rows copies 240 of them, 0, 2 and so on to 478, each to its own
    // row on the screen; the rows between keep what they had.
    const int32_t lRows = bInterlaced ? lHeight / 2 : lHeight;
    const int32_t lFirstColumn = std::max(0, -lX);
    // With a 640-pixel buffer and page, lX = -10 copies columns 10 to 639 and lX = 100 copies
    // columns 0 to 539. A page wholly off to one side gives an empty range, and the loop does not
    // start.
    const int32_t lLastColumn = std::min(lWidth, lBufferWidth - lX); // exclusive
    for (int32_t k = 0; k < lRows && lFirstColumn < lLastColumn; ++k) {
        const int32_t lDestRow = lY + k * lStep;
        if (lDestRow < 0 || lDestRow >= lBufferHeight) continue;
        // A flipped page reads from the bottom up: of 480 rows, screen row lY gets source row 479.
        const int32_t lSourceRow = lFlip ? lHeight - 1 - k * lStep : k * lStep;
        const uint16_t* p_uwIn = p_uwSource + size_t(lSourceRow) * size_t(lWidth);
        // Shifted by lX so that one column index serves both source and destination. With lX = -10
        // the first index used is 10, which lands on screen column 0.
        uint16_t* p_uwOut = p_uwBuffer + size_t(lDestRow) * lStride + lX;
        // Rows, not pixels: a plain page is one copy a row.
        if (!bConvert) {
            std::memcpy(p_uwOut + lFirstColumn, p_uwIn + lFirstColumn, size_t(lLastColumn - lFirstColumn) * 2u);
            continue;
        }
        for (int32_t i = lFirstColumn; i < lLastColumn; ++i) p_uwOut[i] = fn_uw555To565(p_uwIn[i]);
    }
    // The buffer must be unlocked before the swap. A negative interval leaves the picture in the
    // back buffer without showing it.
    grLfbUnlock(GR_LFB_WRITE_ONLY, GR_BUFFER_BACKBUFFER);
    if (lSwapInterval >= 0) grBufferSwap(FxU32(lSwapInterval));
    fn_vReleaseSemDll();
}

void fn_vScreenCapture(const char* szFile)
{
    if (szFile == nullptr) return;
    // The size comes from the current resolution row, not from the board.
    const tdstResolutionRow& stRow = g_a_stResolutions[g_stFalconDevice.lCurrentRow];
    const int32_t lWidth = int32_t(stRow.fWidth), lHeight = int32_t(stRow.fHeight);
    fn_vTakeSemDll();
    std::vector<uint16_t> a_uwPixels(size_t(lWidth) * size_t(lHeight));
    const bool bRead = grLfbReadRegion(GR_BUFFER_BACKBUFFER, 0, 0, FxU32(lWidth), FxU32(lHeight), FxU32(lWidth * 2),
                                       a_uwPixels.data()) != 0;
    // Released before the file is built, so the conversion and the disk write do not hold up other
    // users of the lock.
    fn_vReleaseSemDll();
    // Without a picture to write, no file rather than a black one.
    if (!bRead) return;

    ByteWriter w;
    w.u8(0);        // identification length
    w.u8(0);        // colour-map type
    w.u8(2);        // uncompressed true colour
    w.u16(0);       // colour-map first entry
    w.u16(0);       // colour-map length
    w.u8(0);        // colour-map entry size
    w.u16(0);       // x origin
    w.u16(0);       // y origin
    w.u16(uint16_t(lWidth));
    w.u16(uint16_t(lHeight));
    w.u8(32);       // bits per pixel
    w.u8(8);        // 8 alpha bits, origin bottom left
    // The header puts the origin at the bottom left, so the last row in memory is written first.
    for (int32_t y = lHeight - 1; y >= 0; --y)
        for (int32_t x = 0; x < lWidth; ++x) {
            const uint16_t c = a_uwPixels[size_t(y) * size_t(lWidth) + size_t(x)];
            // TGA stores blue, green, red. The fields are shifted up without filling the low bits,
            // so full white comes out as 248, 252, 248.
            w.u8(uint8_t((c & 0x1F) << 3));
            w.u8(uint8_t(((c >> 5) & 0x3F) << 2));
            w.u8(uint8_t((c >> 11) << 3));
            w.u8(0xFF); // opaque, as the header's alpha bits promise
        }
    // A new file, whole or not at all: a picture already there is never
    // written over, and a failure is said.
    w32::fn_bWriteNewFile(szFile, std::string(w.buffer().begin(), w.buffer().end()));
}

void Trace_Cercle(int32_t, int32_t, int32_t, int32_t) {}
