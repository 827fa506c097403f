// platform/softraster/softraster_spans512.h — the 512-bit spans, eight pixels
// a block, for machines with AVX-512 (chosen when the rasteriser is made).
// Every lane does what the 256-bit span does to its pixel, in the same order,
// so the pixels are the same. The block's pixels inside the span and those
// kept are mask registers: loads and stores take them, so a span's last
// block needs no path of its own.
#pragma once
#include "softraster_spans.h"

#if defined(__x86_64__)
namespace softraster {

// Every routine down to the matching end takes the target as its own
// attribute: clang takes none from GCC's target pragma.
#if defined(__clang__)
#pragma clang attribute push(__attribute__((target("avx2,avx512f,avx512bw,avx512vl,avx512dq,popcnt"))), apply_to = function)
#else
#pragma GCC push_options
#pragma GCC target("avx2,avx512f,avx512bw,avx512vl,avx512dq,popcnt")
#endif
#pragma GCC diagnostic push
// The compiler's own intrinsics start from an undefined register, which it
// then reports; and every routine here is called only where the machine has
// these registers, so the note on their calling convention does not apply.
#if !defined(__clang__)
#pragma GCC diagnostic ignored "-Wmaybe-uninitialized"
#endif
#pragma GCC diagnostic ignored "-Wpsabi"

// Eight pixels' iterated colours rounded as fn_yRoundIterated32 rounds them,
// pixel j's blue, green, red and alpha 16-bit lanes in 64-bit lane j.
SR_INLINE __m512i fn_zIterated8(const __m256d* a_yColor)
{
    auto fn_yPair = [&](int32_t a, int32_t b) SR_LAMBDA_INLINE {
        return _mm512_cvtpd_ps(_mm512_insertf64x4(_mm512_castpd256_pd512(a_yColor[a]), a_yColor[b], 1));
    };
    auto fn_zRound = [](__m512 f) SR_LAMBDA_INLINE {
        f = _mm512_min_ps(_mm512_max_ps(f, _mm512_setzero_ps()), _mm512_set1_ps(255.0f));
        return _mm512_cvttps_epi32(_mm512_add_ps(f, _mm512_set1_ps(0.5f)));
    };
    // The pack takes a 128-bit part of each: even pixels in one register,
    // odd in the other, so the pixels come out in order.
    const __m512 zEven = _mm512_insertf32x8(_mm512_castps256_ps512(fn_yPair(0, 2)), fn_yPair(4, 6), 1);
    const __m512 zOdd = _mm512_insertf32x8(_mm512_castps256_ps512(fn_yPair(1, 3)), fn_yPair(5, 7), 1);
    return _mm512_packs_epi32(fn_zRound(zEven), fn_zRound(zOdd));
}

// The depth codes of eight pixels from their q, one division for the eight
// (fn_ulDepthBlockWide's rule), biased as fn_ulDepthTest4 biases: pixel j in
// 16-bit lane j.
SR_INLINE __m128i fn_xDepth8(__m512d zQ, int32_t lDepthBias)
{
    const __m512d zOne = _mm512_set1_pd(1.0), zFar = _mm512_set1_pd(65535.0);
    const __mmask8 kNear = _mm512_cmp_pd_mask(zQ, _mm512_setzero_pd(), _CMP_GT_OQ);
    __m512d zW = _mm512_mask_div_pd(zFar, kNear, zOne, zQ);
    zW = _mm512_min_pd(_mm512_max_pd(zW, zOne), zFar);
    const __m512i zCode = _mm512_srli_epi64(_mm512_sub_epi64(_mm512_castpd_si512(zW), _mm512_castpd_si512(zOne)), 40);
    if (lDepthBias == 0) return _mm512_cvtepi64_epi16(zCode);
    // In 32-bit lanes, as the narrower spans add it.
    __m256i y = _mm256_add_epi32(_mm512_cvtepi64_epi32(zCode), _mm256_set1_epi32(lDepthBias));
    y = _mm256_min_epi32(_mm256_max_epi32(y, _mm256_setzero_si256()), _mm256_set1_epi32(0xFFFF));
    return _mm256_cvtepi32_epi16(y);
}

// The old depths under a block's first m pixels.
SR_INLINE __m128i fn_xUnder8(const uint16_t* p_uw, int32_t m)
{
    if (m == 8) return _mm_loadu_si128(reinterpret_cast<const __m128i*>(p_uw));
    return _mm_maskz_loadu_epi16(__mmask8(0xFFu >> (8 - m)), p_uw);
}

// Bit j set where pixel j's new code passes the test of lDepthMask
// (fn_lDepthMask) against the old.
SR_INLINE uint32_t fn_ulDepthPass8(__m128i xNew, __m128i xOld, int32_t lDepthMask)
{
    const uint32_t ulLess = _mm_cmplt_epu16_mask(xNew, xOld), ulEqual = _mm_cmpeq_epi16_mask(xNew, xOld);
    uint32_t ul = 0;
    if (lDepthMask & 1) ul |= ulLess;
    if (lDepthMask & 2) ul |= ulEqual;
    if (lDepthMask & 4) ul |= ~(ulLess | ulEqual) & 0xFFu;
    return ul;
}

// Eight pixels' 565 values from their lanes, as fn_x565Of4Wide packs four.
SR_INLINE __m128i fn_x565Of8(__m512i z)
{
    const __m512i zFields = _mm512_set1_epi64(0x000000F800FC00F8ll);
    const __m512i zPlace = _mm512_set1_epi64(0x0000080000400001ll);
    __m512i v = _mm512_madd_epi16(_mm512_and_si512(z, zFields), zPlace);
    v = _mm512_srli_epi32(_mm512_add_epi32(v, _mm512_srli_epi64(v, 32)), 3);
    return _mm512_cvtepi64_epi16(v); // every value below 2^16
}

// The lane steps of softraster_blend.inl, eight pixels a register, and
// the blend itself.
SR_INLINE __m512i fn_vAlphaOf(__m512i z) { return _mm512_shufflehi_epi16(_mm512_shufflelo_epi16(z, 0xFF), 0xFF); }
SR_INLINE __m512i fn_vUnpackLo16(__m512i a, __m512i b) { return _mm512_unpacklo_epi16(a, b); }
SR_INLINE __m512i fn_vUnpackHi16(__m512i a, __m512i b) { return _mm512_unpackhi_epi16(a, b); }
SR_INLINE __m512i fn_vMultiplyAdd16(__m512i a, __m512i b) { return _mm512_madd_epi16(a, b); }
SR_INLINE __m512i fn_vPack32(__m512i a, __m512i b) { return _mm512_packs_epi32(a, b); }
namespace lanes512 {
#include "softraster_blend.inl"
}

// A block's pixels stored where bit j of ulKeep is set; the others keep what
// the buffer held, and nothing is written past the span's end.
SR_INLINE void fn_vStore8(uint16_t* p_uw, __m128i x, uint32_t ulKeep)
{
    if (ulKeep == 0xFF)
        _mm_storeu_si128(reinterpret_cast<__m128i*>(p_uw), x);
    else
        _mm_mask_storeu_epi16(p_uw, __mmask8(ulKeep), x);
}

// The iterated colour (blue, green, red, alpha lanes) and q of a span's
// pixels, stepped a pixel at a time from its first as the narrower spans
// step them, eight pixels a block.
// A flat span's colours are rounded once (tdstTriangle's bFlatRow).
struct tdstIterated8 {
    __m256d yColor, ydColor;
    double q, dq;
    bool bFlat;
    __m256d a_yColor[8]; // the block's colours, where asked for
    __m512d zQ;          // the block's q
    SR_INLINE tdstIterated8(const tdstTriangle& T, const double* v)
        : yColor(_mm256_set_pd(v[k_A], v[k_R], v[k_G], v[k_B])),
          ydColor(_mm256_loadu_pd(T.a_dColorStep)), q(v[k_Q]), dq(T.a_dDx[k_Q]), bFlat(T.bFlatRow),
          bFlatFace(T.bFlatFace), llFlatLanes(T.llFlatLanes)
    {
    }
    bool bFlatFace;
    int64_t llFlatLanes;
    // The span's one colour, rounded, where it is flat: the face's own
    // where the whole face is.
    SR_INLINE __m512i fn_zFlat() const
    {
        if (bFlatFace) return _mm512_set1_epi64(llFlatLanes);
        const __m256d a_y[8] = {yColor, yColor, yColor, yColor, yColor, yColor, yColor, yColor};
        return fn_zIterated8(a_y);
    }
    // On to the next block; the colours only where asked for and not flat.
    SR_INLINE void fn_vNext(bool bColor)
    {
        // In a register where the steps are even: the q of the array
        // went through memory a lane at a time and came back whole.
        double R;
        if (fn_bEvenSteps<8>(q, dq, R)) {
            zQ = _mm512_add_pd(_mm512_set1_pd(q),
                               _mm512_mul_pd(_mm512_setr_pd(0, 1, 2, 3, 4, 5, 6, 7), _mm512_set1_pd(R)));
            q += 8.0 * R;
        } else {
            alignas(64) double a_dQ[8];
            fn_vStepQ<8>(q, dq, a_dQ);
            zQ = _mm512_load_pd(a_dQ);
        }
        if (bColor && !bFlat)
            for (int32_t j = 0; j < 8; ++j) a_yColor[j] = yColor, yColor = _mm256_add_pd(yColor, ydColor);
    }
    // The block's depth codes, biased (fn_xDepth8).
    SR_INLINE __m128i fn_xDepth(int32_t lDepthBias) const
    {
        return fn_xDepth8(zQ, lDepthBias);
    }
};

// fn_yExpand565Wide of eight pixels (pixel j in 16-bit lane j).
SR_INLINE __m512i fn_zExpand565(__m128i x565)
{
    const __m512i zRepeat = _mm512_broadcast_i32x4(_mm_setr_epi8(0, 1, 0, 1, 0, 1, -1, -1, 8, 9, 8, 9, 8, 9, -1, -1));
    const __m512i z = _mm512_shuffle_epi8(_mm512_cvtepu16_epi64(x565), zRepeat);
    const __m512i zField = _mm512_and_si512(_mm512_mullo_epi16(z, _mm512_set1_epi64(0x0000000100010800ll)),
                                            _mm512_set1_epi64(0x0000F80007E0F800ll));
    return _mm512_mulhi_epu16(zField, _mm512_set1_epi64(0x0000010820800108ll));
}

// Pixel 2k + lOdd's 32-bit lane (of eight pixels' lanes) across 128-bit
// part k, so that it meets that pixel's lanes after an unpack.
SR_INLINE __m512i fn_zSpread(__m256i y, int32_t lOdd)
{
    const __m512i zPick =
        _mm512_add_epi32(_mm512_setr_epi32(0, 0, 0, 0, 2, 2, 2, 2, 4, 4, 4, 4, 6, 6, 6, 6), _mm512_set1_epi32(lOdd));
    return _mm512_permutexvar_epi32(zPick, _mm512_castsi256_si512(y));
}

// The fog colour's lanes, alpha 0 (black with ADD2), eight pixels.
SR_INLINE __m512i fn_zFogLanes(const tdstFast& F)
{
    return _mm512_set1_epi64(F.llFogLanes);
}

// fn_yFogMix of eight pixels' lanes.
SR_INLINE __m512i fn_zFogMix(__m512i zShaded, __m512i zFog, __m512i zF)
{
    const __m512i x = _mm512_add_epi16(_mm512_mullo_epi16(zShaded, _mm512_sub_epi16(_mm512_set1_epi16(255), zF)),
                                       _mm512_mullo_epi16(zFog, zF));
    return _mm512_mulhi_epu16(_mm512_add_epi16(x, _mm512_set1_epi16(128)), _mm512_set1_epi16(257));
}

// The fog of eight pixels as fn_yFog4 mixes four: f pixel j's whole factor
// from its 1/65536ths in yFog, the high half of its 32-bit lane plus 32768,
// spread to the pixel's four lanes.
SR_INLINE __m512i fn_zFog8(__m512i zShaded, __m512i zFog, __m256i yFog)
{
    const __m512i zHigh = _mm512_set_epi16(15, 15, 15, 15, 13, 13, 13, 13, 11, 11, 11, 11, 9, 9, 9, 9, 7, 7, 7, 7, 5,
                                           5, 5, 5, 3, 3, 3, 3, 1, 1, 1, 1);
    const __m256i yRounded = _mm256_add_epi32(yFog, _mm256_set1_epi32(32768));
    return fn_zFogMix(zShaded, zFog, _mm512_permutexvar_epi16(zHigh, _mm512_castsi256_si512(yRounded)));
}

// fn_x565FullyFoggedWide, eight pixels.
SR_INLINE __m128i fn_x565FullyFogged8(const tdstFast& F)
{
    return fn_x565Of8(fn_zFogMix(_mm512_setzero_si512(), fn_zFogLanes(F), _mm512_set1_epi16(255)));
}

// The table's fog factors at eight points' q in 1/65536ths, lane by lane
// fn_lFogAt's. The table's depths are its first octave's times powers of
// two, so a depth's entry and its place between two entries follow from its
// mantissa alone, the octave then giving the entry: the same products and
// differences as the whole depth's, scaled by a power of two.
SR_INLINE __m256i fn_yFogAt8(const uint8_t* a_ucTable, __m512d zQ)
{
    const double* a_dW = k_stTables.a_dFogW;
    const __m512i zOne = _mm512_set1_epi64(1);
    const __mmask8 kNear = _mm512_cmp_pd_mask(zQ, _mm512_setzero_pd(), _CMP_GT_OQ);
    const __m512d zW = _mm512_mask_div_pd(_mm512_set1_pd(HUGE_VAL), kNear, _mm512_set1_pd(1.0), zQ);
    const __mmask8 kPastFirst = _mm512_cmp_pd_mask(zW, _mm512_set1_pd(a_dW[0]), _CMP_GT_OQ);
    const __mmask8 kInside = kPastFirst & _mm512_cmp_pd_mask(zW, _mm512_set1_pd(a_dW[SR_FOG_TABLE_SIZE - 1]), _CMP_LT_OQ);
    const __m512i zBits = _mm512_castpd_si512(zW);
    const __m512d zMantissa = _mm512_castsi512_pd(_mm512_or_si512(
        _mm512_and_si512(zBits, _mm512_set1_epi64(0x000FFFFFFFFFFFFFll)), _mm512_set1_epi64(0x3FF0000000000000ll)));
    // The entry within the octave, as w's comparisons with its next three.
    __m512i zK = _mm512_setzero_si512();
    for (int32_t k = 1; k < 4; ++k)
        zK = _mm512_mask_add_epi64(zK, _mm512_cmp_pd_mask(zMantissa, _mm512_set1_pd(a_dW[k]), _CMP_GE_OQ), zK, zOne);
    const __m512d zT = _mm512_maskz_mul_pd(kInside, _mm512_sub_pd(zMantissa, _mm512_permutexvar_pd(zK, _mm512_loadu_pd(a_dW))),
                                           _mm512_permutexvar_pd(zK, _mm512_loadu_pd(k_stTables.a_dFogInvSpan)));
    const __m512i zOctave = _mm512_sub_epi64(_mm512_srli_epi64(zBits, 52), _mm512_set1_epi64(1023));
    // Outside the depths t is 0: the first entry before them, the last past.
    __m512i zEntry = _mm512_maskz_add_epi64(kInside, _mm512_slli_epi64(zOctave, 2), zK);
    zEntry = _mm512_mask_mov_epi64(zEntry, kPastFirst & ~kInside, _mm512_set1_epi64(SR_FOG_TABLE_SIZE - 1));
    // Entries i and i + 1 from the table in 16-bit lanes, in a lane's low 16 bits.
    static_assert(SR_FOG_TABLE_SIZE == 64, "one two-register permute of 16-bit lanes");
    const __m512i zLow = _mm512_cvtepu8_epi16(_mm256_loadu_si256(reinterpret_cast<const __m256i*>(a_ucTable)));
    const __m512i zHigh = _mm512_cvtepu8_epi16(_mm256_loadu_si256(reinterpret_cast<const __m256i*>(a_ucTable + 32)));
    auto fn_zEntryOf = [&](__m512i zI) SR_LAMBDA_INLINE {
        return _mm512_cvtepi64_pd(_mm512_maskz_permutex2var_epi16(0x11111111u, zLow, zI, zHigh));
    };
    const __m512d zE0 = fn_zEntryOf(zEntry), zE1 = fn_zEntryOf(_mm512_add_epi64(zEntry, zOne));
    const __m512d zFactor = _mm512_add_pd(zE0, _mm512_mul_pd(zT, _mm512_sub_pd(zE1, zE0)));
    // fn_llRound: floor(x + 1/2).
    const __m512d zRounded = _mm512_roundscale_pd(_mm512_add_pd(_mm512_mul_pd(zFactor, _mm512_set1_pd(65536.0)),
                                                                _mm512_set1_pd(0.5)),
                                                  _MM_FROUND_TO_NEG_INF | _MM_FROUND_NO_EXC);
    return _mm512_cvttpd_epi32(zRounded);
}

// The table's fog of a span, its exact points (fn_lFogAt's, at pixels
// 0, 16, 32, ... and the last) and the steps between them worked out eight
// at a time ahead of its blocks: one at a time, each sub-span's division
// waited on the last. Every block lies inside one sub-span, so its factors
// are its sub-span's first plus steps, but for the span's last pixel,
// which is an exact point of its own.
struct tdstFogAhead512 {
    double q0, dq; // the span's q, q0 + dq k at pixel k
    int32_t lLast;
    const uint8_t* a_ucTable;
    int32_t lFrom; // sub-span lFrom + i starts at a_lF[i], steps by a_lDF[i]
    alignas(32) int32_t a_lF[8], a_lDF[8];

    SR_INLINE void fn_vStart(const double* v, const double* d, int32_t n, const uint8_t* a_ucFogTable)
    {
        q0 = v[k_Q], dq = d[k_Q], lLast = n - 1, a_ucTable = a_ucFogTable;
        fn_vFill(0);
    }
    // Points from sub-span j's first on; each sub-span's step, as the walk
    // divides: the ends' difference over the length, cut toward zero.
    // Points past the span's last, length 0, are never read.
    SR_INLINE void fn_vFill(int32_t j)
    {
        lFrom = j;
        const __m256i yPoint = _mm256_min_epi32(
            _mm256_slli_epi32(_mm256_add_epi32(_mm256_set1_epi32(j), _mm256_setr_epi32(0, 1, 2, 3, 4, 5, 6, 7)), 4),
            _mm256_set1_epi32(lLast));
        const __m512d zQ =
            _mm512_add_pd(_mm512_set1_pd(q0), _mm512_mul_pd(_mm512_set1_pd(dq), _mm512_cvtepi32_pd(yPoint)));
        // The lengths' reciprocals beside the factors, not a division after them.
        const __m256i yLength = _mm256_max_epi32(_mm256_sub_epi32(_mm256_alignr_epi32(yPoint, yPoint, 1), yPoint),
                                                 _mm256_set1_epi32(1));
        const __m512d zInverse = _mm512_div_pd(_mm512_set1_pd(1.0), _mm512_cvtepi32_pd(yLength));
        const __m256i yF = fn_yFogAt8(a_ucTable, zQ);
        // For every difference below 2^25 either way and length up to 16, the
        // product with the length's reciprocal cuts to the quotient's cut
        // (each pair checked).
        const __m512d zDiff = _mm512_cvtepi32_pd(_mm256_sub_epi32(_mm256_alignr_epi32(yF, yF, 1), yF));
        const __m256i yStep = _mm512_cvttpd_epi32(_mm512_mul_pd(zDiff, zInverse));
        _mm256_store_si256(reinterpret_cast<__m256i*>(a_lF), yF);
        _mm256_store_si256(reinterpret_cast<__m256i*>(a_lDF), yStep);
    }
    // fn_lFogOfBlock<8> for the block at k0 (its first m pixels inside the
    // span): the one whole factor they share where bShared asks for it and
    // there is one, else -1 and each pixel's factor in yFactors.
    SR_INLINE int32_t fn_lBlock(int32_t k0, int32_t m, bool bShared, __m256i& yFactors)
    {
        const int32_t j = k0 / k_lSubSpan;
        if (j - lFrom >= 7) fn_vFill(j); // a fill serves seven sub-spans
        const int32_t i = j - lFrom, dF = a_lDF[i];
        __m256i y = _mm256_add_epi32(_mm256_set1_epi32(a_lF[i] + (k0 % k_lSubSpan) * dF),
                                     _mm256_mullo_epi32(_mm256_set1_epi32(dF), _mm256_setr_epi32(0, 1, 2, 3, 4, 5, 6, 7)));
        // The span's last pixel: its sub-span's end (the same point where
        // it starts one).
        const int32_t lEndLane = lLast - k0;
        if (lEndLane < 8) y = _mm256_mask_mov_epi32(y, __mmask8(1u << lEndLane), _mm256_set1_epi32(a_lF[i + 1]));
        if (bShared) {
            const __m256i yWhole = _mm256_srai_epi32(_mm256_add_epi32(y, _mm256_set1_epi32(32768)), 16);
            const int32_t f = _mm256_cvtsi256_si32(yWhole);
            const uint32_t ulValid = 0xFFu >> (8 - m);
            if ((_mm256_cmpeq_epi32_mask(yWhole, _mm256_set1_epi32(f)) & ulValid) == ulValid) return f;
        }
        yFactors = y;
        return -1;
    }
};

// A block's first m pixels passing the depth test (all of them without
// it), their depth codes in xDepth.
template <bool bDepth>
SR_INLINE uint32_t fn_ulDepthKept8(const tdstSpanOut& stOut, const tdstIterated8& stIter, int32_t k0, int32_t m,
                                   __m128i& xDepth)
{
    uint32_t ulKeep = 0xFFu >> (8 - m);
    xDepth = _mm_setzero_si128();
    if constexpr (bDepth) {
        xDepth = stIter.fn_xDepth(stOut.lDepthBias);
        ulKeep &= fn_ulDepthPass8(xDepth, fn_xUnder8(stOut.p_uwDepth + k0, m), stOut.lDepthMask);
    }
    return ulKeep;
}

// The kept pixels' colours and depths, as the state's masks allow.
template <bool bDepth>
SR_INLINE void fn_vStoreKept8(const tdstSpanOut& stOut, int32_t k0, __m128i x565, __m128i xDepth, uint32_t ulKeep)
{
    if (stOut.bRgbMask) fn_vStore8(stOut.p_uwColor + k0, x565, ulKeep);
    if constexpr (bDepth)
        if (stOut.bDepthMask) fn_vStore8(stOut.p_uwDepth + k0, xDepth, ulKeep);
}

// fn_vOneColourSpanWide, eight pixels a block.
template <bool bDepth>
SR_INLINE void fn_vOneColourSpan512(const tdstSpanOut& stOut, const tdstTriangle& T, const double* v, int32_t n,
                                   __m128i x565, tdstSrStats& stStats)
{
    tdstIterated8 stIter(T, v);
    uint32_t ulOut = 0;
    for (int32_t k0 = 0; k0 < n; k0 += 8) {
        const int32_t m = std::min(8, n - k0);
        stIter.fn_vNext(false);
        __m128i xDepth;
        const uint32_t ulKeep = fn_ulDepthKept8<bDepth>(stOut, stIter, k0, m, xDepth);
        if (ulKeep == 0) continue;
        fn_vStoreKept8<bDepth>(stOut, k0, x565, xDepth, ulKeep);
        ulOut += uint32_t(_mm_popcnt_u32(ulKeep));
    }
    stStats.ulIn += uint32_t(n);
    stStats.ulDepthFail += uint32_t(n) - ulOut;
    stStats.ulOut += ulOut;
}

// fn_vQuadSpanWide, eight pixels a block.
template <int32_t lColorKind, bool bDepth, bool bBlend, bool bFog>
void fn_vQuadSpan512(const tdstSettled& S, const tdstTriangle& T, const tdstSrTarget& stTarget, int32_t y,
                     int32_t x0, int32_t x1, double* v, tdstSrStats& stStats)
{
    const tdstFast& F = S.stFast;
    if constexpr (bFog)
        if (fn_bSpanUnfogged(F, v, T.a_dDx, x1 - x0))
            return fn_vQuadSpan512<lColorKind, bDepth, bBlend, false>(S, T, stTarget, y, x0, x1, v, stStats);
    const tdstSpanOut stOut = fn_stSpanOut(S, stTarget, y, x0, bDepth);
    const __m512i zConstant = _mm512_set1_epi64(F.llConstantLanes);
    const bool bLocalConstant = F.lColorLocal == 1, bOtherConstant = F.lColorOther == 1;
    const bool bLocalAlphaConstant = F.lAlphaLocal == 1, bOtherAlphaConstant = F.lAlphaOther == 1;
    const int32_t n = x1 - x0;
    tdstIterated8 stIter(T, v);
    auto fn_zShade = [&](__m512i zIter) SR_LAMBDA_INLINE {
        __m512i zShaded;
        fn_vCombineLanes<lColorKind>(zShaded, bLocalConstant ? zConstant : zIter, bOtherConstant ? zConstant : zIter,
                                     fn_vAlphaOf(bLocalAlphaConstant ? zConstant : zIter));
        return zShaded;
    };
    // A flat span is rounded and combined once; without fog or blend, packed once too.
    const __m512i zFlatIter = stIter.bFlat ? stIter.fn_zFlat() : _mm512_setzero_si512();
    const __m512i zFlatShaded = stIter.bFlat ? fn_zShade(zFlatIter) : _mm512_setzero_si512();
    const __m512i zFog = fn_zFogLanes(F);
    // As fn_vQuadSpanWide: one colour where no blend reads under it and the
    // span is flat with one factor along it, or the factor is 255.
    const int32_t lFar = bFog ? fn_lSpanFarFog(F, v, T.a_dDx, n) : -1;
    if constexpr (!bBlend) {
        if (!bFog && stIter.bFlat) return fn_vOneColourSpan512<bDepth>(stOut, T, v, n, fn_x565Of8(zFlatShaded), stStats);
        if (lFar == 255) return fn_vOneColourSpan512<bDepth>(stOut, T, v, n, fn_x565FullyFogged8(F), stStats);
        if (lFar >= 0 && stIter.bFlat)
            return fn_vOneColourSpan512<bDepth>(
                stOut, T, v, n, fn_x565Of8(fn_zFogMix(zFlatShaded, zFog, _mm512_set1_epi16(int16_t(lFar)))), stStats);
    }
    // The table's fog worked out ahead where it changes along the span;
    // the vertices' fog and a factor held throughout walk.
    tdstFogWalkRoom stFogWalk;
    tdstFogAhead512 stFogAhead;
    const bool bFogAhead = bFog && F.p_ucFogTable && lFar < 0;
    if constexpr (bFog) {
        if (bFogAhead)
            stFogAhead.fn_vStart(v, T.a_dDx, n, F.p_ucFogTable);
        else
            fn_vFogWalkOf(v, T.a_dDx, n, F.p_ucFogTable, lFar, stFogWalk);
    }
    // As fn_vQuadSpanWide: the flat colour fogged and packed for the last
    // whole factor a block shared.
    int32_t lFlatFog = -1;
    __m128i x565FlatFog = _mm_setzero_si128();
    const int32_t lBlendSrc = S.st.a_lBlend[0], lBlendDst = S.st.a_lBlend[1];
    uint32_t ulOut = 0;
    for (int32_t k0 = 0; k0 < n; k0 += 8) {
        const int32_t m = std::min(8, n - k0);
        stIter.fn_vNext(true);
        __m256i yFogBlock = _mm256_setzero_si256();
        int32_t lBlockFog = -1;
        if constexpr (bFog)
            lBlockFog = bFogAhead ? stFogAhead.fn_lBlock(k0, m, stIter.bFlat && !bBlend, yFogBlock)
                                   : fn_lFogOfBlock<8>(*stFogWalk, k0, m, stIter.bFlat && !bBlend, yFogBlock);
        __m128i xDepth;
        const uint32_t ulKeep = fn_ulDepthKept8<bDepth>(stOut, stIter, k0, m, xDepth);
        if (ulKeep == 0) continue;
        __m128i x565 = _mm_setzero_si128();
        if (stOut.bRgbMask) {
            if (bFog && lBlockFog >= 0) {
                if (lBlockFog != lFlatFog) {
                    lFlatFog = lBlockFog;
                    x565FlatFog = fn_x565Of8(fn_zFogMix(zFlatShaded, zFog, _mm512_set1_epi16(int16_t(lBlockFog))));
                }
                x565 = x565FlatFog;
            } else {
                const __m512i zIter = stIter.bFlat ? zFlatIter : fn_zIterated8(stIter.a_yColor);
                __m512i zShaded = stIter.bFlat ? zFlatShaded : fn_zShade(zIter);
                if constexpr (bFog) zShaded = fn_zFog8(zShaded, zFog, yFogBlock);
                if constexpr (bBlend) {
                    const __m512i zDst = fn_zExpand565(fn_xUnder8(stOut.p_uwColor + k0, m));
                    const __m512i zAlpha =
                        lanes512::fn_vSourceAlpha(F.lAlphaKind, fn_vAlphaOf(bLocalAlphaConstant ? zConstant : zIter),
                                                  fn_vAlphaOf(bOtherAlphaConstant ? zConstant : zIter));
                    zShaded = lanes512::fn_vBlend(zShaded, zDst, lanes512::fn_vBlendFactor(lBlendSrc, zShaded, zAlpha, zDst),
                                                  lanes512::fn_vBlendFactor(lBlendDst, zShaded, zAlpha, zDst));
                }
                x565 = fn_x565Of8(zShaded);
            }
        }
        fn_vStoreKept8<bDepth>(stOut, k0, x565, xDepth, ulKeep);
        ulOut += uint32_t(_mm_popcnt_u32(ulKeep));
    }
    stStats.ulIn += uint32_t(n);
    stStats.ulDepthFail += uint32_t(n) - ulOut;
    stStats.ulOut += ulOut;
}

// fn_vTexSpanWide, eight pixels a block: the eight points' texel addresses and fractions in 32-bit lanes, s and t
// apart; bilinear, the squares' texel pairs a 128-bit load each (gathered
// where a square's edge wraps or clamps), the filter four pixels a register;
// the fog as fn_vTexSpanWide mixes it.
template <int32_t lColorKind, bool bDepth, bool bBilinear, bool bBlend, bool bChroma>
void fn_vTexSpan512(const tdstSettled& S, const tdstTriangle& T, const tdstSrTarget& stTarget, int32_t y,
                    int32_t x0, int32_t x1, double* v, tdstSrStats& stStats)
{
    const tdstFast& F = S.stFast;
    const tdstSpanOut stOut = fn_stSpanOut(S, stTarget, y, x0, bDepth);
    const __m512i zConstant = _mm512_set1_epi64(F.llConstantLanes);
    const bool bIterated = F.bIterated;
    const int32_t n = x1 - x0;
    tdstIterated8 stIter(T, v);
    const __m512i zFlatIter = bIterated && stIter.bFlat ? stIter.fn_zFlat() : _mm512_setzero_si512();
    const bool bFog = F.bFog && !fn_bSpanUnfogged(F, v, T.a_dDx, n);
    const int32_t lFar = bFog ? fn_lSpanFarFog(F, v, T.a_dDx, n) : -1;
    // As fn_vTexSpanWide: the texels do not show at a factor of 255.
    if constexpr (!bBlend && !bChroma)
        if (lFar == 255) return fn_vOneColourSpan512<bDepth>(stOut, T, v, n, fn_x565FullyFogged8(F), stStats);
    // As fn_vQuadSpan512: the table's fog worked out ahead where it
    // changes along the span.
    tdstFogWalkRoom stFogWalk;
    tdstFogAhead512 stFogAhead;
    const bool bFogAhead = bFog && F.p_ucFogTable && lFar < 0;
    if (bFogAhead) stFogAhead.fn_vStart(v, T.a_dDx, n, F.p_ucFogTable);
    tdstWalk<true, false, false> stWalk =
        fn_stTexWalkOf(v, T.a_dDx, n, F.p_ucFogTable, bFog && !bFogAhead, lFar, stFogWalk);
    tdstTexWalk& stTex = stWalk.a_st[0];
    // As the 256-bit span: bilinear, (X >> lShift) - 32768 as one shift of
    // X less 32768 << lShift, from the low 32 bits of a logical shift.
    const __m512i zHalf = _mm512_set1_epi64(bBilinear ? F.llHalfTexel : 0);
    const __m128i xWhole = _mm_cvtsi32_si128(F.lShift + 16), xFraction = _mm_cvtsi32_si128(F.lShift + 8);
    const __m256i yLastS = _mm256_set1_epi32(F.lWidth - 1), yLastT = _mm256_set1_epi32(F.lHeight - 1);
    const bool bClampS = F.bClampS, bClampT = F.bClampT;
    // Pixel j's steps from the block's first, j x dS and j x dT: new only
    // where a sub-span starts.
    const __m512i zSteps = _mm512_setr_epi64(0, 1, 2, 3, 4, 5, 6, 7);
    __m512i zStepS = _mm512_mullo_epi64(zSteps, _mm512_set1_epi64(stTex.dS));
    __m512i zStepT = _mm512_mullo_epi64(zSteps, _mm512_set1_epi64(stTex.dT));
    const long long* p_llTexels = reinterpret_cast<const long long*>(F.p_ulTexels);
    const tdstKeyLanes& stKey = F.stKey;
    const __m512i zKey = _mm512_set1_epi64(stKey.llKey), zRgb = _mm512_set1_epi64(0x0000FFFFFFFFFFFFll);
    const __m512i zRangeMin = _mm512_set1_epi64(stKey.llRangeMin), zRangeMax = _mm512_set1_epi64(stKey.llRangeMax);
    const int32_t lBlendSrc = S.st.a_lBlend[0], lBlendDst = S.st.a_lBlend[1];
    const __m512i zFog = fn_zFogLanes(F);
    uint32_t ulChromaFail = 0, ulDepthFail = 0, ulOut = 0;
    for (int32_t k0 = 0; k0 < n; k0 += 8) {
        const int32_t m = std::min(8, n - k0);
        const uint32_t ulValid = 0xFFu >> (8 - m);
        stIter.fn_vNext(bIterated);
        __m128i xDepth;
        const uint32_t ulPass = fn_ulDepthKept8<bDepth>(stOut, stIter, k0, m, xDepth);
        // The block's points stepped from pixel 0's; the span's last pixel
        // is an exact end of its own.
        __m512i zS = _mm512_add_epi64(_mm512_set1_epi64(stTex.S), zStepS);
        __m512i zT = _mm512_add_epi64(_mm512_set1_epi64(stTex.T), zStepT);
        uint32_t ulTexValid = stTex.bValid ? 0xFFu : 0u;
        // The block's fog factors, or the one they share.
        __m256i yFogBlock = _mm256_setzero_si256();
        const int32_t lBlockFog = !bFog        ? -1
                                  : bFogAhead  ? stFogAhead.fn_lBlock(k0, m, true, yFogBlock)
                                               : fn_lFogOfBlock<8>(*stFogWalk, k0, m, true, yFogBlock);
        const int32_t lEnd = stWalk.lEnd;
        if (__builtin_expect(lEnd > k0 && lEnd < k0 + 8, 0)) {
            const __mmask8 kEnd = __mmask8(1u << (lEnd - k0));
            zS = _mm512_mask_mov_epi64(zS, kEnd, _mm512_set1_epi64(stTex.stEnd.S));
            zT = _mm512_mask_mov_epi64(zT, kEnd, _mm512_set1_epi64(stTex.stEnd.T));
            ulTexValid = stTex.stEnd.bValid ? ulTexValid | kEnd : ulTexValid & ~uint32_t(kEnd);
        }
        // On to the next block: whole-number steps inside a sub-span.
        if (lEnd > k0 + 8) {
            stTex.S += 8 * stTex.dS, stTex.T += 8 * stTex.dT;
        } else if (lEnd == k0 + 8) {
            stWalk.fn_vNext(lEnd);
            zStepS = _mm512_mullo_epi64(zSteps, _mm512_set1_epi64(stTex.dS));
            zStepT = _mm512_mullo_epi64(zSteps, _mm512_set1_epi64(stTex.dT));
        }
        // Without the key a block wholly behind the depth buffer is not
        // shaded; with it every pixel's key test still counts.
        if (!bChroma && (ulPass & ulValid) == 0) {
            ulDepthFail += uint32_t(m);
            continue;
        }
        // Points' texels (bilinear: squares' upper-left texels), one axis a
        // register.
        auto fn_yLanes = [&](__m512i z, __m128i xShift) SR_LAMBDA_INLINE {
            return _mm512_cvtepi64_epi32(_mm512_srl_epi64(_mm512_sub_epi64(z, zHalf), xShift));
        };
        auto fn_yAxis = [&](__m256i a, __m256i yLast, bool bClamp) SR_LAMBDA_INLINE {
            return bClamp ? _mm256_min_epi32(_mm256_max_epi32(a, _mm256_setzero_si256()), yLast)
                          : _mm256_and_si256(a, yLast);
        };
        const __m256i yI = fn_yLanes(zS, xWhole), yJ = fn_yLanes(zT, xWhole);
        const __m128i xRow = _mm_cvtsi32_si128(F.lWidthLog2);
        __m512i zTex;
        if constexpr (!bBilinear) {
            const __m256i yAt =
                _mm256_add_epi32(fn_yAxis(yI, yLastS, bClampS), _mm256_sll_epi32(fn_yAxis(yJ, yLastT, bClampT), xRow));
            // Eight loads: quicker than a gather on the machines measured.
            alignas(32) int32_t a_l[8];
            _mm256_store_si256(reinterpret_cast<__m256i*>(a_l), yAt);
            auto fn_xTwo = [&](int32_t a, int32_t b) SR_LAMBDA_INLINE {
                return _mm_insert_epi64(_mm_loadl_epi64(reinterpret_cast<const __m128i*>(p_llTexels + a_l[a])),
                                        p_llTexels[a_l[b]], 1);
            };
            const __m256i y0 = _mm256_inserti128_si256(_mm256_castsi128_si256(fn_xTwo(0, 1)), fn_xTwo(2, 3), 1);
            const __m256i y1 = _mm256_inserti128_si256(_mm256_castsi128_si256(fn_xTwo(4, 5)), fn_xTwo(6, 7), 1);
            zTex = _mm512_maskz_mov_epi64(__mmask8(ulTexValid), _mm512_inserti64x4(_mm512_castsi256_si512(y0), y1, 1));
        } else {
            const __m256i yFx = _mm256_and_si256(fn_yLanes(zS, xFraction), _mm256_set1_epi32(0xFF));
            const __m256i yFy = _mm256_and_si256(fn_yLanes(zT, xFraction), _mm256_set1_epi32(0xFF));
            const __m256i yOne = _mm256_set1_epi32(1);
            const __m256i yI0 = fn_yAxis(yI, yLastS, bClampS), yI1 = fn_yAxis(_mm256_add_epi32(yI, yOne), yLastS, bClampS);
            const __m256i yJ0 = _mm256_sll_epi32(fn_yAxis(yJ, yLastT, bClampT), xRow);
            const __m256i yJ1 = _mm256_sll_epi32(fn_yAxis(_mm256_add_epi32(yJ, yOne), yLastT, bClampT), xRow);
            const __m256i yA = _mm256_add_epi32(yJ0, yI0), yB = _mm256_add_epi32(yJ0, yI1);
            const __m256i yC = _mm256_add_epi32(yJ1, yI0), yD = _mm256_add_epi32(yJ1, yI1);
            // Even pixels in one register (pixel 2k in 128-bit part k), odd
            // in another: each square's upper (AB) and lower (CD) texels
            // side by side, a channel's two texels in neighbouring lanes.
            __m512i zABEven, zABOdd, zCDEven, zCDOdd;
            if (__builtin_expect(_mm256_cmpeq_epi32_mask(yB, _mm256_add_epi32(yA, yOne)) == 0xFF &&
                                     _mm256_cmpeq_epi32_mask(yD, _mm256_add_epi32(yC, yOne)) == 0xFF,
                                 1)) {
                // Every square's right texels next to its left ones: a load a pair.
                alignas(32) int32_t a_lA[8], a_lC[8];
                _mm256_store_si256(reinterpret_cast<__m256i*>(a_lA), yA);
                _mm256_store_si256(reinterpret_cast<__m256i*>(a_lC), yC);
                auto fn_zPairs = [&](const int32_t* a_l, int32_t j) SR_LAMBDA_INLINE {
                    auto fn_x = [&](int32_t i) SR_LAMBDA_INLINE {
                        return _mm_loadu_si128(reinterpret_cast<const __m128i*>(p_llTexels + a_l[i]));
                    };
                    __m512i z = _mm512_castsi128_si512(fn_x(j));
                    z = _mm512_inserti64x2(z, fn_x(j + 2), 1);
                    z = _mm512_inserti64x2(z, fn_x(j + 4), 2);
                    return _mm512_inserti64x2(z, fn_x(j + 6), 3);
                };
                const __m512i zInterleave =
                    _mm512_broadcast_i32x4(_mm_setr_epi8(0, 1, 8, 9, 2, 3, 10, 11, 4, 5, 12, 13, 6, 7, 14, 15));
                zABEven = _mm512_shuffle_epi8(fn_zPairs(a_lA, 0), zInterleave);
                zABOdd = _mm512_shuffle_epi8(fn_zPairs(a_lA, 1), zInterleave);
                zCDEven = _mm512_shuffle_epi8(fn_zPairs(a_lC, 0), zInterleave);
                zCDOdd = _mm512_shuffle_epi8(fn_zPairs(a_lC, 1), zInterleave);
            } else {
                const __m512i zA = _mm512_i32gather_epi64(yA, p_llTexels, 8);
                const __m512i zB = _mm512_i32gather_epi64(yB, p_llTexels, 8);
                const __m512i zC = _mm512_i32gather_epi64(yC, p_llTexels, 8);
                const __m512i zD = _mm512_i32gather_epi64(yD, p_llTexels, 8);
                zABEven = _mm512_unpacklo_epi16(zA, zB), zABOdd = _mm512_unpackhi_epi16(zA, zB);
                zCDEven = _mm512_unpacklo_epi16(zC, zD), zCDOdd = _mm512_unpackhi_epi16(zC, zD);
            }
            // Weights 256 - f and f in each 32-bit lane, a pixel's across
            // its 128-bit part.
            auto fn_zWeights = [&](__m256i yF, int32_t lOdd) SR_LAMBDA_INLINE {
                return fn_zSpread(_mm256_sub_epi32(_mm256_add_epi32(_mm256_slli_epi32(yF, 16), _mm256_set1_epi32(256)), yF),
                                  lOdd);
            };
            const __m512i zWxEven = fn_zWeights(yFx, 0), zWxOdd = fn_zWeights(yFx, 1);
            const __m512i zWyEven = fn_zWeights(yFy, 0), zWyOdd = fn_zWeights(yFy, 1);
            // Across less 32768 (each then fits 16 bits signed), down by a
            // second multiply-add, 2^23 given back with the rounding.
            const __m512i zHalfSum = _mm512_set1_epi32(32768);
            auto fn_zAcross = [&](__m512i zPairs, __m512i zW) SR_LAMBDA_INLINE {
                return _mm512_sub_epi32(_mm512_madd_epi16(zPairs, zW), zHalfSum);
            };
            const __m512i zTop = _mm512_packs_epi32(fn_zAcross(zABEven, zWxEven), fn_zAcross(zABOdd, zWxOdd));
            const __m512i zBottom = _mm512_packs_epi32(fn_zAcross(zCDEven, zWxEven), fn_zAcross(zCDOdd, zWxOdd));
            const __m512i zRound = _mm512_set1_epi32((1 << 23) + 32768);
            const __m512i zEven = _mm512_srli_epi32(
                _mm512_add_epi32(_mm512_madd_epi16(_mm512_unpacklo_epi16(zTop, zBottom), zWyEven), zRound), 16);
            const __m512i zOdd = _mm512_srli_epi32(
                _mm512_add_epi32(_mm512_madd_epi16(_mm512_unpackhi_epi16(zTop, zBottom), zWyOdd), zRound), 16);
            // Pixel j in 64-bit lane j; a point not finite reads black.
            zTex = _mm512_maskz_mov_epi64(__mmask8(ulTexValid), _mm512_packs_epi32(zEven, zOdd));
        }
        const __m512i zIter =
            !bIterated ? _mm512_setzero_si512() : stIter.bFlat ? zFlatIter : fn_zIterated8(stIter.a_yColor);
        auto fn_zSource = [&](int32_t lSource) SR_LAMBDA_INLINE {
            return lSource == 2 ? zTex : lSource == 1 ? zConstant : zIter;
        };
        uint32_t ulKeyed = 0;
        if constexpr (bChroma) {
            const __m512i zOther = fn_zSource(F.lColorOther);
            if (stKey.bKey) ulKeyed = _mm512_cmpeq_epi64_mask(_mm512_and_si512(zOther, zRgb), zKey);
            if (stKey.bRange) {
                // Rejected where no lane lies outside the range.
                const __m512i zOutside = _mm512_movm_epi16(_mm512_cmpgt_epi16_mask(zRangeMin, zOther) |
                                                           _mm512_cmpgt_epi16_mask(zOther, zRangeMax));
                ulKeyed |= _mm512_cmpeq_epi64_mask(zOutside, _mm512_setzero_si512());
            }
        }
        const uint32_t ulKeep = fn_ulKeptAfterTests(ulValid, ulPass, ulKeyed, ulChromaFail, ulDepthFail);
        if (ulKeep == 0) continue;
        const __m512i zLocalAlpha = fn_vAlphaOf(fn_zSource(F.lAlphaLocal));
        __m512i zShaded;
        fn_vCombineLanes<lColorKind>(zShaded, fn_zSource(F.lColorLocal), fn_zSource(F.lColorOther), zLocalAlpha);
        if (bFog)
            zShaded = lBlockFog >= 0 ? fn_zFogMix(zShaded, zFog, _mm512_set1_epi16(int16_t(lBlockFog)))
                                     : fn_zFog8(zShaded, zFog, yFogBlock);
        if constexpr (bBlend) {
            // The pixels under the block (no more than the span's).
            const __m512i zDst = fn_zExpand565(fn_xUnder8(stOut.p_uwColor + k0, m));
            const __m512i zAlpha =
                lanes512::fn_vSourceAlpha(F.lAlphaKind, zLocalAlpha, fn_vAlphaOf(fn_zSource(F.lAlphaOther)));
            zShaded = lanes512::fn_vBlend(zShaded, zDst, lanes512::fn_vBlendFactor(lBlendSrc, zShaded, zAlpha, zDst),
                                          lanes512::fn_vBlendFactor(lBlendDst, zShaded, zAlpha, zDst));
        }
        fn_vStoreKept8<bDepth>(stOut, k0, fn_x565Of8(zShaded), xDepth, ulKeep);
        ulOut += uint32_t(_mm_popcnt_u32(ulKeep));
    }
    stStats.ulIn += uint32_t(n);
    stStats.ulChromaFail += ulChromaFail;
    stStats.ulDepthFail += ulDepthFail;
    stStats.ulOut += ulOut;
}

#pragma GCC diagnostic pop
#if defined(__clang__)
#pragma clang attribute pop
#else
#pragma GCC pop_options
#endif

// Untextured: combine kind x 8 + fog x 4 + blend x 2 + depth.
template <int... a_l>
constexpr std::array<tdfn_vSpan, sizeof...(a_l)> fn_a_pfnQuadSpans512(std::integer_sequence<int, a_l...>)
{
    return {&fn_vQuadSpan512<a_l / 8, bool(a_l & 1), bool(a_l & 2), bool(a_l & 4)>...};
}

// Textured: combine kind x 16 + key x 8 + blend x 4 + bilinear x 2 + depth.
template <int... a_l>
constexpr std::array<tdfn_vSpan, sizeof...(a_l)> fn_a_pfnTexSpans512(std::integer_sequence<int, a_l...>)
{
    return {&fn_vTexSpan512<a_l / 16, bool(a_l & 1), bool(a_l & 2), bool(a_l & 4), bool(a_l & 8)>...};
}

} // namespace softraster
#endif
