// platform/softraster/softraster.h — the one software rasteriser behind every
// board the game can load (the software Glide boards, the software Direct3D
// device): memory buffers, texture units, the pixel pipeline, tiles over
// worker threads.
//
// Fixed rules (every picture test relies on them):
// - Buffers: RGB565 colour and a 16-bit depth buffer, origin upper left, owned
//   by the caller (fn_vSrSetTarget). Drawing reaches them in submission
//   order; fn_vSrFinish returns once every drawing call made before it is in
//   the buffers, and every copy fn_vSrCopyBehind asked for made (call it
//   before reading or writing them, or those copies, yourself).
// - Coordinates: window coordinates; pixel centres at +0.5; a pixel belongs
//   to a triangle when its centre is inside, or on a left edge or a top
//   (horizontal) edge: per row, the edges' x at the row's centre, each edge
//   evaluated from its upper end (the one with the smaller y, then smaller
//   x), so two triangles sharing an edge share its pixels out exactly.
//   Vertices are set up in one fixed order (sorted by y, then x) whatever
//   order they come in, so identical vertices give identical depths and
//   colours. A triangle, line or point with a coordinate or q that is not
//   finite is dropped (texture coordinates that are not finite read black).
// - Interpolation: colour, alpha and q (1/w) linear in screen space, from
//   per-triangle gradients in double precision: evaluated at the first pixel
//   centre of a row's span and stepped across it, so a row gives the same
//   values whatever else is drawn or how many threads draw. Depth uses w =
//   1/q at every pixel. s and t are perspective correct per sub-span: at the
//   span's first pixel, every 16th pixel after it and its last pixel (the
//   exact points) s = (s/w) / q with the unit's own q (0 where q is 0) and t
//   likewise, from the values at that pixel
//   (first pixel's value + offset x gradient, double precision), cut to
//   +-2^24 and rounded to 1/65536ths; the k-th pixel after an exact point
//   gets S + k x ((S_next - S) / n), n pixels to the next exact point, the
//   division truncated. A sub-span with an end whose s or t is not finite
//   reads black. Colours are whole values 0..255: clamped and
//   rounded after interpolation and after every combine, blend and fog step,
//   so the common states run in integers and give the same pixels.
// - Pixel pipeline: texture units (unit 1 feeds unit 0's "other") -> chroma
//   test on the colour combine's "other" input -> colour and alpha combine
//   -> fog -> depth test -> blend -> write (colour mask, depth mask).
//   Statistics count pixels in, chroma and depth failures (a pixel failing
//   both counts as a chroma failure), pixels written (a clear with the colour
//   mask on adds the pixels it fills). There is no alpha test
//   and no alpha buffer: destination alpha reads as 255 in blending.
// - Combine: the general formula, function(factor, local, other) with invert;
//   the colour combine's "local alpha" is the alpha combine's local selection
//   (iterated or constant alpha). Factors are value / 255; a product of two
//   whole values rounds as (a x b + 127) / 255. A texture unit no combine
//   reads is not sampled (its result could not show).
// - Colour values: 565 and other narrow channels widen to 8 bits by bit
//   replication (so colour keys match exactly); 8-bit results narrow to 565
//   by dropping low bits; values round to 8 bits as int(v + 0.5). No
//   dithering.
// - Chroma: the key compares 8-bit RGB exactly, alpha ignored; the range
//   (mode 0) rejects a pixel whose R, G and B all lie within min..max.
// - Depth: the buffer holds w = 1/q, encoded monotonically in 16 bits as a
//   4.12 float: w below 1 -> 0, otherwise exponent floor(log2 w) in the top 4
//   bits and the top 12 bits of the mantissa; 65536 and beyond -> 0xFFFF;
//   q <= 0 is infinitely far. Range 0 (near) .. 0xFFFF (far). The depth bias
//   adds its value in these units, clamped to the range.
// - Fog table on q: entry i belongs to w_i = 2^((i >> 2) + 3) / (8 - (i & 3));
//   the fog f at a w is the table linearly interpolated between the entries
//   around it (clamped to the first and last entry); the entry is found from
//   w's binary exponent and three comparisons (a table of entry depths built
//   once per table). f is worked out at the exact points of s and t (w = 1/q
//   there, q from the first pixel's value + offset x gradient), carried in
//   1/65536ths (rounded) and stepped between them as s and t are; a pixel's
//   f is that value rounded to a whole value (+ 1/2, rounded down). Table mode:
//   (c (255 - f) + fog f + 127) / 255; with ADD2: (c (255 - f) + 127) / 255.
//   SR_FOG_PER_VERTEX instead takes f from the vertices: interpolated like
//   the colours, a pixel's f rounded as they are, then the same mix.
// - Stippled alpha: a pixel is kept only where its source alpha (after the
//   combine, rounded) is at least 16 x B + 8, B the 4x4 ordered pattern
//   {0 8 2 10 / 12 4 14 6 / 3 11 1 9 / 15 7 13 5} at (x & 3, y & 3); a pixel
//   it drops counts as an alpha failure. The blend applies as set.
// - Lines: one pixel wide, colours and q interpolated along the line; the
//   pixels whose centres lie between the ends along the major axis, the lower
//   end included and the higher excluded, the minor coordinate at that centre
//   rounded down. Points: the pixel that contains the point.
// - Clip window: cut to the buffer; its maximum is exclusive. A clear fills
//   the clip window, colour only with the colour mask on, depth only with the
//   depth mask on.
// - Textures: each unit has its own memory of the size given at creation; a
//   download copies bytes, nothing rounded up; one that would not fit is
//   refused. A source names its levels from the largest down, one after the
//   other, 1 or 2 bytes a texel; the level addresses are worked out once
//   when the source is set. s and t run 0..256 across the larger side (texel
//   = s x size / 256 on both axes, taken from s in 1/65536ths with the bits
//   below 1/65536 texel dropped, i.e. rounded down). Formats: RGB 565, ARGB 4444, AP 88 and
//   P 8 through the one 256-entry palette (0x00RRGGBB), intensity 8 as grey;
//   alpha 255 where the format has none; a source's texels are widened to
//   8-bit ARGB once (bit replication, as above) and kept until a download or
//   palette change touches them. Point sampling takes the texel under the
//   point; bilinear weighs the four around it (centres at +0.5) by the
//   point's distance beyond the upper-left centre in 1/256ths (rounded down),
//   the sum rounded: (sum of texel x weight + 32768) >> 16.
//   Wrap or clamp per axis. The level of detail is log2 of the larger texel
//   step between neighbouring pixels plus the unit's bias (0 for lines and
//   points), the step taken from the derivatives of s and t at the pixel
//   centre (exact for perspective), log2 read from a 256-entry table on the
//   mantissa, linear between entries. MIPMAP_NEAREST picks the level it
//   rounds to (the level of detail alone, from the pixel's own s/w, t/w and q,
//   is exact per pixel); the magnification filter applies at a level of detail of 0 or
//   less, the minification filter above. Detail factor = clamp((detail bias -
//   level of detail) x detail scale / 8, 0, detail maximum). A unit without a
//   source, without memory yet, or whose source lies outside its memory,
//   reads black with alpha 0.
// - Threads: DASHMOOR_RASTER_THREADS sets the number of threads (1: the
//   caller alone draws, triangle by triangle); by default one per core, at
//   most 8. With more than one, the caller bins triangles by their rows
//   (the first thread to draw one sets it up, once) into bands of 8 whole
//   rows (a row's values start at its span's first
//   pixel, so a row is never cut), clears too; at the next finish every
//   thread, the caller too, takes bands in turn and draws each band's triangles in
//   submission order, so the pixels are the same bit for bit whatever the
//   count. The caller waits only for bands another thread has started: a
//   band a worker took and has not started (preempted, or not yet woken)
//   the caller draws itself, and short bands keep the wait short when a
//   worker is preempted mid-band. fn_vSrCopyBehind (and a full queue)
//   returns at once instead: the workers draw that batch while the caller
//   queues the next. A band of the next starts once the same band of that
//   one is drawn and copied, whatever the others; the caller, submitting
//   the next, waits for that one (drawing its bands no worker has taken)
//   and returns then (its queue is taken by the batch after), leaving the
//   next to the workers. The workers end with fn_vSrDestroy.
// - Spans: DASHMOOR_RASTER_SPANS=scalar draws every state with the general
//   scalar span, the reference the fast spans give the same pixels as;
//   DASHMOOR_RASTER_SPANS=sse2 keeps to the spans every x86-64 has, and
//   avx2 to those and the 256-bit (AVX2) ones, where by default the
//   machine's widest (AVX-512, eight pixels a block) draw the states they
//   cover.
#pragma once
#include <cstdint>

// Codes use the Glide 3 numbering, so a Glide board passes its values on.
enum : int32_t {
    SR_FUNC_ZERO = 0,
    SR_FUNC_LOCAL = 1,
    SR_FUNC_LOCAL_ALPHA = 2,
    SR_FUNC_SCALE_OTHER = 3,
    SR_FUNC_SCALE_OTHER_ADD_LOCAL = 4,
    SR_FUNC_SCALE_OTHER_ADD_LOCAL_ALPHA = 5,
    SR_FUNC_SCALE_OTHER_MINUS_LOCAL = 6,
    SR_FUNC_SCALE_OTHER_MINUS_LOCAL_ADD_LOCAL = 7,
    SR_FUNC_SCALE_OTHER_MINUS_LOCAL_ADD_LOCAL_ALPHA = 8,
    SR_FUNC_SCALE_MINUS_LOCAL_ADD_LOCAL = 9,
    SR_FUNC_SCALE_MINUS_LOCAL_ADD_LOCAL_ALPHA = 10,

    SR_FACTOR_ZERO = 0,
    SR_FACTOR_LOCAL = 1,
    SR_FACTOR_OTHER_ALPHA = 2,
    SR_FACTOR_LOCAL_ALPHA = 3,
    SR_FACTOR_TEXTURE_ALPHA = 4,
    SR_FACTOR_DETAIL_FACTOR = 5,
    SR_FACTOR_ONE = 8,
    SR_FACTOR_ONE_MINUS_LOCAL = 9,
    SR_FACTOR_ONE_MINUS_OTHER_ALPHA = 10,
    SR_FACTOR_ONE_MINUS_LOCAL_ALPHA = 11,
    SR_FACTOR_ONE_MINUS_TEXTURE_ALPHA = 12,
    SR_FACTOR_ONE_MINUS_DETAIL_FACTOR = 13,

    SR_LOCAL_ITERATED = 0,
    SR_LOCAL_CONSTANT = 1,
    SR_OTHER_ITERATED = 0,
    SR_OTHER_TEXTURE = 1,
    SR_OTHER_CONSTANT = 2,

    SR_BLEND_ZERO = 0,
    SR_BLEND_SRC_ALPHA = 1,
    SR_BLEND_SRC_COLOR = 2,
    SR_BLEND_DST_COLOR = 3,
    SR_BLEND_DST_ALPHA = 4,
    SR_BLEND_ONE = 5,
    SR_BLEND_ONE_MINUS_SRC_ALPHA = 6,
    SR_BLEND_ONE_MINUS_SRC_COLOR = 7,
    SR_BLEND_ONE_MINUS_DST_COLOR = 8,
    SR_BLEND_ONE_MINUS_DST_ALPHA = 9,

    SR_DEPTH_DISABLE = 0,
    SR_DEPTH_WBUFFER = 1,
    SR_CMP_NEVER = 0,
    SR_CMP_LESS = 1,
    SR_CMP_EQUAL = 2,
    SR_CMP_LEQUAL = 3,
    SR_CMP_GREATER = 4,
    SR_CMP_NOTEQUAL = 5,
    SR_CMP_GEQUAL = 6,
    SR_CMP_ALWAYS = 7,

    SR_CULL_DISABLE = 0,
    SR_CULL_NEGATIVE = 1,
    SR_CULL_POSITIVE = 2,

    SR_FOG_DISABLE = 0x000,
    SR_FOG_WITH_TABLE_ON_Q = 0x002,
    SR_FOG_ADD2 = 0x200,
    SR_FOG_PER_VERTEX = 0x400, // our own: the vertices' fog amount f

    SR_FOG_TABLE_SIZE = 64,

    SR_CHROMAKEY_DISABLE = 0,
    SR_CHROMAKEY_ENABLE = 1,
    SR_CHROMARANGE_DISABLE = 0,
    SR_CHROMARANGE_ENABLE = 1,

    SR_FILTER_POINT = 0,
    SR_FILTER_BILINEAR = 1,
    SR_CLAMP_WRAP = 0,
    SR_CLAMP_CLAMP = 1,
    SR_MIPMAP_DISABLE = 0,
    SR_MIPMAP_NEAREST = 1,

    SR_TEXFMT_INTENSITY_8 = 3,
    SR_TEXFMT_P_8 = 5,
    SR_TEXFMT_RGB_565 = 10,
    SR_TEXFMT_ARGB_4444 = 12,
    SR_TEXFMT_AP_88 = 14,

    SR_LOD_LOG2_1 = 0,
    SR_LOD_LOG2_256 = 8,
    SR_ASPECT_LOG2_8x1 = 3,
    SR_ASPECT_LOG2_1x8 = -3,
};

struct tdstSrCombine {
    int32_t lFunction;
    int32_t lFactor;
    int32_t lLocal;
    int32_t lOther;
    int32_t bInvert;
};

struct tdstSrTmuState {
    int32_t lRgbFunction;
    int32_t lRgbFactor;
    int32_t lAlphaFunction;
    int32_t lAlphaFactor;
    int32_t bRgbInvert;
    int32_t bAlphaInvert;
    int32_t lMinFilter;
    int32_t lMagFilter;
    int32_t lClampS;
    int32_t lClampT;
    int32_t lMipMapMode;
    int32_t bLodBlend;
    float fLodBias;
    int32_t lDetailBias;
    int32_t lDetailScale;
    float fDetailMax;
    // The source: levels lLargeLod down to lSmallLod from byte ulStart.
    int32_t bSource;
    uint32_t ulStart;
    int32_t lSmallLod, lLargeLod, lAspect, lFormat;
};

// Everything that decides how a primitive is drawn. The caller edits its own
// copy; each drawing call hands it over and the rasteriser settles it again
// only when it changed.
struct tdstSrState {
    tdstSrCombine stColor;
    tdstSrCombine stAlpha;
    uint32_t ulConstantColor;
    int32_t a_lBlend[4]; // rgb src, rgb dst, alpha src, alpha dst
    int32_t lDepthMode;
    int32_t lDepthFunction;
    int32_t bDepthMask;
    int32_t lDepthBias;
    int32_t bRgbMask;
    int32_t bAlphaMask;
    int32_t lClipMinX, lClipMinY, lClipMaxX, lClipMaxY;
    int32_t lChromakeyMode;
    uint32_t ulChromakeyValue;
    int32_t lChromaRangeMode;
    uint32_t ulChromaMin;
    uint32_t ulChromaMax;
    int32_t lChromaRangeKind;
    int32_t lFogMode;
    uint32_t ulFogColor;
    uint8_t a_ucFogTable[SR_FOG_TABLE_SIZE];
    int32_t lCullMode;
    int32_t bStippledAlpha;
    tdstSrTmuState a_stTmu[2];
};

// A vertex as the rasteriser reads it: s and t already multiplied by q (s/w);
// f the fog amount 0 (none) .. 255 (all fog) of SR_FOG_PER_VERTEX.
struct tdstSrVertex {
    float x, y;
    float r, g, b, a;
    float q;
    float s0, t0, q0, s1, t1, q1;
    float f = 0.0f;
};

struct tdstSrTarget {
    uint16_t* p_uwColor = nullptr; // lWidth x lHeight, rows top to bottom
    uint16_t* p_uwDepth = nullptr; // same size, or none
    int32_t lWidth = 0;
    int32_t lHeight = 0;
};

struct tdstSrStats {
    uint32_t ulIn, ulChromaFail, ulDepthFail, ulAlphaFail, ulOut;
};

struct tdstSrRaster;

// A rasteriser with lTmuCount texture units (1 or 2) of ulTextureBytes each;
// its worker threads start here (see Threads above).
tdstSrRaster* fn_p_stSrCreate(int32_t lTmuCount, uint32_t ulTextureBytes);
// Finishes the drawing, ends the workers and frees everything.
void fn_vSrDestroy(tdstSrRaster* p_stRaster);
int32_t fn_lSrThreadCount(const tdstSrRaster* p_stRaster);

// The state every clear and drawing call uses until the next one.
void fn_vSrSetTarget(tdstSrRaster* p_stRaster, const tdstSrTarget& stTarget);
void fn_vSrFinish(tdstSrRaster* p_stRaster);
// The colour buffer copied to p_uwTo and p_uwAlsoTo (each of the target's
// size, or none) once every drawing call made before is in it, then
// fn_vCopied(p_vCopied) called, if given. With drawing threads it returns at
// once, as a board's swap does: the thread that draws a band copies its rows
// while they are still in its cache, and the one that draws the last band
// makes the call, on its own thread, after the call for the copy before.
// Drawing calls after it queue behind it, and their copies may be made
// while that call still runs (not before the one for the copy before it
// returns): a buffer fn_vCopied reads takes every other copy. fn_vSrFinish,
// and every call that reads what was drawn or changes what drawing reads,
// waits for it first.
void fn_vSrCopyBehind(tdstSrRaster* p_stRaster, uint16_t* p_uwTo, uint16_t* p_uwAlsoTo = nullptr,
                      void (*fn_vCopied)(void*) = nullptr, void* p_vCopied = nullptr);

void fn_vSrDrawTriangle(tdstSrRaster* p_stRaster, const tdstSrState& stState, const tdstSrVertex& a,
                        const tdstSrVertex& b, const tdstSrVertex& c);
void fn_vSrDrawLine(tdstSrRaster* p_stRaster, const tdstSrState& stState, const tdstSrVertex& a,
                    const tdstSrVertex& b);
void fn_vSrDrawPoint(tdstSrRaster* p_stRaster, const tdstSrState& stState, const tdstSrVertex& a);
void fn_vSrClear(tdstSrRaster* p_stRaster, const tdstSrState& stState, uint16_t uwColor, uint16_t uwDepth);

tdstSrStats fn_stSrStats(tdstSrRaster* p_stRaster);
void fn_vSrResetStats(tdstSrRaster* p_stRaster);

// Texture memory: false (and nothing copied) when the bytes do not fit.
bool fn_bSrDownload(tdstSrRaster* p_stRaster, int32_t lTmu, uint32_t ulStart, const void* p_vData, uint32_t ulBytes);
// Palette entries lStart..lEnd (0x00RRGGBB).
void fn_vSrPalette(tdstSrRaster* p_stRaster, const uint32_t* a_ulEntries, int32_t lStart, int32_t lEnd);

// Texture sizes.
int32_t fn_lSrTexelBytes(int32_t lFormat);
bool fn_bSrValidLevels(int32_t lSmallLod, int32_t lLargeLod, int32_t lAspect, int32_t lFormat);
// Bytes of the levels lLargeLod down to lSmallLod.
uint32_t fn_ulSrLevelsBytes(int32_t lSmallLod, int32_t lLargeLod, int32_t lAspect, int32_t lFormat);

// The clip window cut to a buffer of lWidth x lHeight.
void fn_vSrCutClip(tdstSrState& stState, int32_t lWidth, int32_t lHeight);

// Depth and fog rules.
uint16_t fn_uwSrEncodeW(double w);
double fn_dSrFogIndexToW(int32_t i);

// Colours.
inline uint16_t fn_uwSrPack565(int r, int g, int b)
{
    return static_cast<uint16_t>(((r >> 3) << 11) | ((g >> 2) << 5) | (b >> 3));
}
inline void fn_vSrExpand565(uint16_t uw, int& r, int& g, int& b)
{
    const int r5 = (uw >> 11) & 0x1F, g6 = (uw >> 5) & 0x3F, b5 = uw & 0x1F;
    r = (r5 << 3) | (r5 >> 2);
    g = (g6 << 2) | (g6 >> 4);
    b = (b5 << 3) | (b5 >> 2);
}
