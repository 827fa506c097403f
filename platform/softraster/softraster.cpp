// platform/softraster/softraster.cpp — triangle set-up, specialised span
// routines, texture units and the band workers (rules in softraster.h).
#include "softraster.h"
#include "softraster_internal.h"
#include "softraster_spans.h"

#include <algorithm>
#include <array>
#include <atomic>
#include <chrono>
#include <cstdio>
#include <deque>
#include <map>
#include <string>
#include <cmath>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <mutex>
#include <thread>
#include <vector>

#if defined(__SSE2__)
#include <emmintrin.h>
#endif
#if defined(__x86_64__)
#include <immintrin.h>
#endif

using namespace softraster;

namespace {

// A band of a batch: which batch last claimed it (only one thread draws a
// band), which last drew and copied it, and what its pixels counted in each
// of the two batches that may be in flight at once.
struct alignas(64) tdstBandSlot {
    std::atomic<uint32_t> ulClaim{0};
    std::atomic<uint32_t> ulDone{0};
    tdstSrStats a_stStats[2] = {};
};

// The offer word: the batch (its low bits) over the bands offered over the
// next band to take; a thread adds one to take a band.
constexpr int32_t k_lBatchBits = 24, k_lBandBits = 20;
constexpr uint32_t k_ulBatchMask = (1u << k_lBatchBits) - 1;
constexpr int32_t k_lMaxBands = (1 << k_lBandBits) - 64; // room for late takers

constexpr uint64_t fn_ullOffer(uint32_t ulBatch, int32_t lBands)
{
    return (uint64_t(ulBatch & k_ulBatchMask) << (2 * k_lBandBits)) | (uint64_t(uint32_t(lBands)) << k_lBandBits);
}

// A worker's wake-up word (the round it is to draw) on a line of its own.
struct alignas(64) tdstWake {
    std::atomic<uint32_t> ulRound{0};
};

// Bands of a batch drawn, on a line of its own.
struct alignas(64) tdstBandCount {
    std::atomic<int32_t> l{0};
};

// A band's entries: a triangle of the queue, or with this bit a clear.
constexpr uint32_t k_ulClearEntry = 0x80000000u;

struct tdstClear {
    int32_t lMinX, lMinY, lMaxX, lMaxY;
    bool bColor, bDepth;
    uint16_t uwColor, uwDepth;
};

// A triangle as drawn, and its set-up's state.
struct tdstQueued {
    tdstSrVertex a_stVertex[3];
    const tdstSettled* p_stSettled;
};
constexpr uint8_t k_ucToSetUp = 0, k_ucSettingUp = 1, k_ucSetUp = 2, k_ucNothingToDraw = 3;

// What fn_vSrCopyBehind calls once a batch's copies are made.
using tdfn_vCopied = void (*)(void*);

// A batch's drawing: the caller queues one while the threads draw the one
// before it (batch b in store b & 1), so the next frame's scene is worked
// out while this one is drawn.
struct tdstBatch {
    std::vector<tdstQueued> a_stQueue;
    // Each queued triangle set up once, by the first thread to need it.
    std::unique_ptr<tdstTriangle[]> a_stSetUp;
    std::unique_ptr<std::atomic<uint8_t>[]> a_ucSetUp;
    size_t ulSetUpRoom = 0;
    std::vector<tdstClear> a_stClears;
    // Each band's entries in submission order.
    std::vector<std::vector<uint32_t>> a_a_ulBand;
    // Where each band's colour rows go once drawn, and who is told when
    // every band is.
    std::array<uint16_t*, 2> a_p_uwCopy = {};
    int32_t lCopies = 0;
    tdfn_vCopied fn_vCopied = nullptr;
    void* p_vCopied = nullptr;
    // States no later batch can use, freed with this batch's drawing.
    std::vector<std::unique_ptr<tdstSettled>> a_p_stRetired;
};

// How long a thread looks for what it waits for before it sleeps. The
// caller waits at a finish for bands a worker is drawing: a few dozen
// microseconds, less than a kernel sleep and wake-up take. A worker looks
// for the next batch briefly: one that comes at once (a board finishing
// mid-frame) finds it awake, and a worker does not spin on a core between
// frames.
constexpr auto k_tCallerSpin = std::chrono::microseconds(100);
constexpr auto k_tWorkerSpin = std::chrono::microseconds(20);
// Workers are woken when the queue holds this share of the last shared
// batch's rows, so they are awake when the finish comes (a wake-up takes
// longer than drawing the last rows queued), and look for it this long.
constexpr int64_t k_llAheadEighths = 5;
constexpr auto k_tAheadSpin = std::chrono::microseconds(400);

} // namespace

struct tdstSrRaster {
    int32_t lTmuCount = 2;
    uint32_t ulTextureBytes = 0;
    std::vector<uint8_t> a_a_ucMemory[2];
    uint32_t a_ulPalette[256] = {};
    uint32_t ulMemoryGeneration = 0;
    tdstSrTarget stTarget;
    // States of the drawing not yet done; the last is the current one.
    std::vector<std::unique_ptr<tdstSettled>> a_p_stSettled;
    // The state the current one was settled from as the caller handed it:
    // the faces drawn with one state in turn find it by one comparison.
    tdstSrState stGiven = {};
    tdstSrStats stStats = {};

    int32_t lThreads = 1;
    std::vector<std::thread> a_thWorkers;
    // Worker i wakes workers 2i+2 and 2i+3, the caller the first two, so
    // no thread sends more than two wake-ups a batch.
    std::array<tdstWake, k_lMaxThreads> a_stWake;
    uint32_t ulRound = 0;
    std::atomic<bool> bQuit{false};
    // The batch the workers are woken for (set before their words).
    std::atomic<uint32_t> ulWakeBatch{0};
    // The last batch drawn whole, set by the thread that drew its last band
    // (after the batch before's: a band's copies wait for it).
    alignas(64) std::atomic<uint32_t> ulDoneBatch{0};
    bool bWokenAhead = false;
    int64_t llAheadRows = INT64_MAX;
    // With more than one thread the caller queues and bins the triangles;
    // at the next finish or copy every thread, the caller too, takes bands
    // in turn and draws each band's triangles in submission order. The one
    // the caller fills is batch ulBatch + 1's.
    std::array<tdstBatch, 2> a_stBatch;
    // Batch ulBatch is drawn behind the caller (fn_vSrCopyBehind).
    bool bBehind = false;
    // The batch, the bands on offer and the next one to take (fn_ullOffer):
    // one word, so a worker that wakes after its batch is over finds nothing
    // to take instead of a stale count. Apart from what the caller writes
    // as it queues, as every thread adds to it.
    alignas(64) std::atomic<uint64_t> ullOffer{0};
    // Bands drawn of batch b, in count b & 1: the batch drawn behind the
    // caller may still end while the next is drawn. The caller waits only
    // for bands a worker has started, never for one a worker took and has
    // not started.
    std::array<tdstBandCount, 2> a_stBandsDone;
    // A band's claim and counts on a line of its own: shared lines would
    // bounce between the cores drawing neighbouring bands. Arrays given up
    // for larger ones stay until the end: a worker late from an old batch
    // may still read the claims it knew.
    alignas(64) std::atomic<tdstBandSlot*> p_stSlots{nullptr};
    std::vector<std::unique_ptr<tdstBandSlot[]>> a_p_stSlotArrays;
    int32_t lSlots = 0;
    uint32_t ulBatch = 0; // batches drawn, the low k_lBatchBits bits
    bool bQueue = false;  // more than one thread, and a target they can share
    int64_t llQueuedRows = 0; // a batch this small the caller draws alone
    std::vector<std::unique_ptr<tdstWidened>> a_p_stWidened;
    size_t ulWidenedTexels = 0;
    bool bWholeValueSpans = true;
    bool bWideSpans = false; // the 256-bit spans where the machine has them
    bool bWidestSpans = false; // and the 512-bit ones
};

namespace {

// The batch the caller queues into: the next to be drawn.
tdstBatch& fn_rQueueing(tdstSrRaster& R)
{
    return R.a_stBatch[(R.ulBatch + 1) & 1];
}

// The whole-value tables read as one, combine kind x the kind's count + flags,
// each kind's part made in a file of its own.
template <int... a_l>
constexpr std::array<const tdstKindSpans& (*)(), sizeof...(a_l)> fn_a_pfnKindSpans(std::integer_sequence<int, a_l...>)
{
    return {&fn_rKindSpans<a_l>...};
}

constexpr std::array<const tdstKindSpans& (*)(), k_lKinds> k_a_pfnKindSpans =
    fn_a_pfnKindSpans(std::make_integer_sequence<int, k_lKinds>());

template <int32_t lPer, const std::array<tdfn_vSpan, lPer> tdstKindSpans::*p_a_pfn>
struct tdstKindTable {
    tdfn_vSpan operator[](int32_t i) const { return (k_a_pfnKindSpans[i / lPer]().*p_a_pfn)[i % lPer]; }
};

constexpr tdstKindTable<128, &tdstKindSpans::a_pfnFast> k_a_pfnFastSpans;
#if defined(__SSE2__)
constexpr tdstKindTable<8, &tdstKindSpans::a_pfnQuad> k_a_pfnQuadSpans;
#endif
#if defined(__x86_64__)
constexpr tdstKindTable<8, &tdstKindSpans::a_pfnQuadWide> k_a_pfnQuadSpansWide;
constexpr tdstKindTable<16, &tdstKindSpans::a_pfnTexWide> k_a_pfnTexSpansWide;
constexpr tdstKindTable<8, &tdstKindSpans::a_pfnQuad512> k_a_pfnQuadSpans512;
constexpr tdstKindTable<16, &tdstKindSpans::a_pfnTex512> k_a_pfnTexSpans512;
#endif

// -- census ------------------------------------------------------------------

// DASHMOOR_RASTER_CENSUS=<file>: pixels handed to each kind of state and
// its routine, counted for the whole process and written to the file (whole,
// at most once a second at a finish, and at the end) for the benches.
struct tdstCensus {
    std::string szPath;
    std::mutex stMutex;
    std::map<std::string, std::atomic<uint64_t>*> mCounts;
    std::deque<std::atomic<uint64_t>> a_ullCounts;
    std::chrono::steady_clock::time_point tLast;
};

tdstCensus* fn_p_stCensus()
{
    static tdstCensus* s_p_st = [] {
        const char* sz = std::getenv("DASHMOOR_RASTER_CENSUS");
        if (!sz || !*sz) return static_cast<tdstCensus*>(nullptr);
        auto* p_st = new tdstCensus;
        p_st->szPath = sz;
        p_st->tLast = std::chrono::steady_clock::now();
        return p_st;
    }();
    return s_p_st;
}

std::atomic<uint64_t>* fn_p_ullCensusCounter(const std::string& szKind)
{
    tdstCensus& C = *fn_p_stCensus();
    std::lock_guard<std::mutex> lock(C.stMutex);
    auto it = C.mCounts.find(szKind);
    if (it != C.mCounts.end()) return it->second;
    std::atomic<uint64_t>* p = &C.a_ullCounts.emplace_back(0);
    C.mCounts.emplace(szKind, p);
    return p;
}

void fn_vWriteCensus(bool bNow)
{
    tdstCensus* p_st = fn_p_stCensus();
    if (!p_st) return;
    tdstCensus& C = *p_st;
    std::lock_guard<std::mutex> lock(C.stMutex);
    const auto tNow = std::chrono::steady_clock::now();
    if (!bNow && tNow - C.tLast < std::chrono::seconds(1)) return;
    C.tLast = tNow;
    const std::string szPart = C.szPath + ".part";
    FILE* p_f = std::fopen(szPart.c_str(), "w");
    if (!p_f) return;
    for (const auto& [szKind, p] : C.mCounts)
        std::fprintf(p_f, "%llu %s\n", static_cast<unsigned long long>(p->load(std::memory_order_relaxed)),
                     szKind.c_str());
    std::fclose(p_f);
    std::rename(szPart.c_str(), C.szPath.c_str());
}

// -- settling ----------------------------------------------------------------

void fn_vSettleUnit(const tdstSrRaster& R, int32_t lTmu, const tdstSrTmuState& st, tdstUnit& u)
{
    u = tdstUnit{};
    u.st = st;
    u.a_ulPalette = R.a_ulPalette;
    const std::vector<uint8_t>& a_ucMemory = R.a_a_ucMemory[lTmu];
    u.bTexels = st.bSource && fn_bSrValidLevels(st.lSmallLod, st.lLargeLod, st.lAspect, st.lFormat) &&
                uint64_t(st.ulStart) + fn_ulSrLevelsBytes(st.lSmallLod, st.lLargeLod, st.lAspect, st.lFormat) <=
                    a_ucMemory.size();
    u.bLod = st.lMipMapMode == SR_MIPMAP_NEAREST || st.lMinFilter != st.lMagFilter ||
             fn_bFactorIsDetail(st.lRgbFactor) || fn_bFactorIsDetail(st.lAlphaFactor);
    u.dLog2Scale = double(std::clamp(st.lLargeLod, 0, 8)) - 8.0;
    if (!u.bTexels) return;
    u.lLevels = st.lLargeLod - st.lSmallLod + 1;
    uint32_t ulOffset = st.ulStart;
    for (int32_t i = 0; i < u.lLevels; ++i) {
        const int32_t lLod = st.lLargeLod - i;
        tdstLevel& L = u.a_stLevel[i];
        fn_vLevelSize(lLod, st.lAspect, L.lWidth, L.lHeight);
        L.p_ucTexels = a_ucMemory.data() + ulOffset;
        L.lShift = 8 - lLod;
        ulOffset += uint32_t(L.lWidth * L.lHeight * fn_lSrTexelBytes(st.lFormat));
    }
}

int32_t fn_lFastKind(const tdstSrCombine& c)
{
    if (c.bInvert) return -1;
    switch (c.lFunction) {
    case SR_FUNC_LOCAL: return k_lKindLocal;
    case SR_FUNC_LOCAL_ALPHA: return k_lKindLocalAlpha;
    case SR_FUNC_SCALE_OTHER:
        return c.lFactor == SR_FACTOR_ONE ? k_lKindOther : c.lFactor == SR_FACTOR_LOCAL ? k_lKindModulate : -1;
    case SR_FUNC_SCALE_OTHER_ADD_LOCAL_ALPHA:
        return c.lFactor == SR_FACTOR_ONE     ? k_lKindOtherAddAlpha
               : c.lFactor == SR_FACTOR_LOCAL ? k_lKindModulateAddAlpha
                                              : -1;
    default: return -1;
    }
}

constexpr size_t k_ulWidenedLimit = size_t(32) << 20; // texels kept widened
constexpr int32_t k_lPalettesKept = 4;                 // widened of one level, each through its palette

// Forgets the widened levels fn_bStale picks; settled states resolve again.
template <typename tdfn>
void fn_vDropWidened(tdstSrRaster& R, tdfn fn_bStale)
{
    const size_t ulBefore = R.a_p_stWidened.size();
    R.a_p_stWidened.erase(std::remove_if(R.a_p_stWidened.begin(), R.a_p_stWidened.end(),
                                         [&](const std::unique_ptr<tdstWidened>& p_st) {
                                             if (!fn_bStale(*p_st)) return false;
                                             R.ulWidenedTexels -= p_st->a_ulTexels.size();
                                             return true;
                                         }),
                          R.a_p_stWidened.end());
    if (R.a_p_stWidened.size() != ulBefore) ++R.ulMemoryGeneration;
}

bool fn_bReadsPalette(int32_t lFormat) { return lFormat == SR_TEXFMT_P_8 || lFormat == SR_TEXFMT_AP_88; }

// Unit lTmu's source's largest level as split texels (the source lies inside
// memory); a palettised one as the current palette shows it, so textures
// drawn through palettes in turn are widened once for each.
const uint64_t* fn_p_ulWidened(tdstSrRaster& R, int32_t lTmu, const tdstSrTmuState& t)
{
    const bool bPalette = fn_bReadsPalette(t.lFormat);
    const size_t ulPaletteBytes = sizeof R.a_ulPalette;
    const tdstWidened* p_stOldest = nullptr; // of this level's, through another palette
    int32_t lOthers = 0;
    for (const auto& p_st : R.a_p_stWidened) {
        if (p_st->lTmu != lTmu || p_st->ulStart != t.ulStart || p_st->lFormat != t.lFormat ||
            p_st->lLod != t.lLargeLod || p_st->lAspect != t.lAspect)
            continue;
        if (!bPalette || std::memcmp(p_st->a_ulPalette.data(), R.a_ulPalette, ulPaletteBytes) == 0)
            return p_st->a_ulTexels.data();
        if (lOthers++ == 0) p_stOldest = p_st.get();
    }
    // A palette changed every frame keeps a few levels, not one a frame. No
    // queued drawing reads the one that goes: the palette's change finished
    // what was drawn through it, and all since reads the current palette.
    if (lOthers >= k_lPalettesKept) fn_vDropWidened(R, [&](const tdstWidened& st) { return &st == p_stOldest; });
    int32_t w, h;
    fn_vLevelSize(t.lLargeLod, t.lAspect, w, h);
    if (R.ulWidenedTexels + size_t(w) * size_t(h) > k_ulWidenedLimit) {
        // Drawing still queued may read the old texels.
        fn_vSrFinish(&R);
        fn_vDropWidened(R, [](const tdstWidened&) { return true; });
    }
    auto p_st = std::make_unique<tdstWidened>();
    p_st->lTmu = lTmu, p_st->lFormat = t.lFormat, p_st->lLod = t.lLargeLod, p_st->lAspect = t.lAspect;
    p_st->ulStart = t.ulStart;
    if (bPalette) p_st->a_ulPalette.assign(std::begin(R.a_ulPalette), std::end(R.a_ulPalette));
    const int32_t lBytes = fn_lSrTexelBytes(t.lFormat);
    p_st->ulBytes = uint32_t(w * h * lBytes);
    p_st->a_ulTexels.resize(size_t(w) * size_t(h));
    const uint8_t* p_uc = R.a_a_ucMemory[lTmu].data() + t.ulStart;
    for (size_t i = 0; i < p_st->a_ulTexels.size(); ++i)
        p_st->a_ulTexels[i] = fn_ulSplit(fn_ulPack(fn_stDecode(p_uc + i * size_t(lBytes), t.lFormat, R.a_ulPalette)));
    R.ulWidenedTexels += p_st->a_ulTexels.size();
    R.a_p_stWidened.push_back(std::move(p_st));
    return R.a_p_stWidened.back()->a_ulTexels.data();
}

constexpr size_t k_ulSettledReused = 4; // states looked back on before settling anew

const tdstSettled& fn_rSettle(tdstSrRaster& R, const tdstSrState& stState)
{
    const size_t ulSettled = R.a_p_stSettled.size();
    if (ulSettled != 0 && R.a_p_stSettled.back()->ulMemoryGeneration == R.ulMemoryGeneration &&
        std::memcmp(&R.stGiven, &stState, sizeof(stState)) == 0)
        return *R.a_p_stSettled.back();
    R.stGiven = stState;
    // One of the few states before it (made the current one again): a frame
    // turns blending on and off around a few faces at a time, and each turn
    // settled its state anew.
    if (ulSettled != 0) {
        tdstSrState stCut = stState;
        fn_vSrCutClip(stCut, R.stTarget.lWidth, R.stTarget.lHeight);
        for (size_t i = ulSettled; i-- > 0 && ulSettled - i <= k_ulSettledReused;) {
            const tdstSettled& st = *R.a_p_stSettled[i];
            if (st.ulMemoryGeneration != R.ulMemoryGeneration || std::memcmp(&st.st, &stCut, sizeof(stCut)) != 0)
                continue;
            std::rotate(R.a_p_stSettled.begin() + ptrdiff_t(i), R.a_p_stSettled.begin() + ptrdiff_t(i) + 1,
                        R.a_p_stSettled.end());
            return *R.a_p_stSettled.back();
        }
    }
    auto p_st = std::make_unique<tdstSettled>();
    tdstSettled& S = *p_st;
    std::memset(static_cast<void*>(&S), 0, sizeof(S));
    S.st = stState;
    fn_vSrCutClip(S.st, R.stTarget.lWidth, R.stTarget.lHeight);
    S.ulMemoryGeneration = R.ulMemoryGeneration;
    const tdstSrState& s = S.st;
    S.stConstant = fn_stFromArgb(s.ulConstantColor);
    S.stFog = fn_stFromArgb(s.ulFogColor);
    const tdstRgba stMin = fn_stFromArgb(s.ulChromaMin), stMax = fn_stFromArgb(s.ulChromaMax);
    S.a_lChromaMin[0] = int32_t(stMin.r), S.a_lChromaMin[1] = int32_t(stMin.g), S.a_lChromaMin[2] = int32_t(stMin.b);
    S.a_lChromaMax[0] = int32_t(stMax.r), S.a_lChromaMax[1] = int32_t(stMax.g), S.a_lChromaMax[2] = int32_t(stMax.b);
    // Units are sampled only where a combine can show them.
    S.bUnit0 = s.stColor.lOther == SR_OTHER_TEXTURE || s.stAlpha.lOther == SR_OTHER_TEXTURE ||
               fn_bFactorIsTextureAlpha(s.stColor.lFactor) || fn_bFactorIsTextureAlpha(s.stAlpha.lFactor);
    const tdstSrTmuState& t0 = s.a_stTmu[0];
    S.bUnit1 = S.bUnit0 && R.lTmuCount > 1 &&
               (fn_bFunctionReadsOther(t0.lRgbFunction) || fn_bFunctionReadsOther(t0.lAlphaFunction) ||
                fn_bFactorIsOtherAlpha(t0.lRgbFactor) || fn_bFactorIsOtherAlpha(t0.lAlphaFactor));
    for (int32_t i = 0; i < std::min(2, R.lTmuCount); ++i) fn_vSettleUnit(R, i, s.a_stTmu[i], S.a_stUnit[i]);
    S.bDepth = s.lDepthMode != SR_DEPTH_DISABLE && R.stTarget.p_uwDepth != nullptr;
    const bool bFog = (s.lFogMode & (SR_FOG_WITH_TABLE_ON_Q | SR_FOG_PER_VERTEX)) != 0;
    const bool bBlend = !(s.a_lBlend[0] == SR_BLEND_ONE && s.a_lBlend[1] == SR_BLEND_ZERO);
    const bool bChroma = s.lChromakeyMode == SR_CHROMAKEY_ENABLE || s.lChromaRangeMode == SR_CHROMARANGE_ENABLE;
    S.pfnSpan = k_a_pfnSpans[(S.bUnit0 ? 1 : 0) | (bFog ? 2 : 0) | (S.bDepth ? 4 : 0) | (bBlend ? 8 : 0) |
                             (bChroma ? 16 : 0)];
    tdstFast& F = S.stFast;
    F.bBlend = bBlend, F.bChroma = bChroma, F.bFog = bFog, F.bFogAdd2 = (s.lFogMode & SR_FOG_ADD2) != 0;
    F.bBlendOver = s.a_lBlend[0] == SR_BLEND_SRC_ALPHA && s.a_lBlend[1] == SR_BLEND_ONE_MINUS_SRC_ALPHA;
    F.lDepthMask = fn_lDepthMask(s.lDepthFunction);
    F.a_ulConstant[0] = uint32_t(S.stConstant.r), F.a_ulConstant[1] = uint32_t(S.stConstant.g);
    F.a_ulConstant[2] = uint32_t(S.stConstant.b), F.a_ulConstant[3] = uint32_t(S.stConstant.a);
    if (!F.bFogAdd2)
        F.a_ulFog[0] = uint32_t(S.stFog.r), F.a_ulFog[1] = uint32_t(S.stFog.g), F.a_ulFog[2] = uint32_t(S.stFog.b);
    F.lColorKind = fn_lFastKind(s.stColor), F.lAlphaKind = fn_lFastKind(s.stAlpha);
    auto fn_lSource = [](int32_t lOther) { return lOther == SR_OTHER_TEXTURE ? 2 : lOther == SR_OTHER_CONSTANT ? 1 : 0; };
    F.lColorLocal = s.stColor.lLocal == SR_LOCAL_CONSTANT ? 1 : 0;
    F.lAlphaLocal = s.stAlpha.lLocal == SR_LOCAL_CONSTANT ? 1 : 0;
    F.lColorOther = fn_lSource(s.stColor.lOther);
    F.lAlphaOther = fn_lSource(s.stAlpha.lOther);
    // The iterated colour is read by a source, or by the blend's alpha.
    const bool bCombineReadsLocal = F.lColorKind != k_lKindOther;
    F.bIterated = F.lColorOther == 0 || (bCombineReadsLocal && (F.lColorLocal == 0 || F.lAlphaLocal == 0)) ||
                  (bBlend && (F.lAlphaLocal == 0 || F.lAlphaOther == 0));
    F.p_ucFogTable = (s.lFogMode & SR_FOG_PER_VERTEX) ? nullptr : s.a_ucFogTable;
    fn_vSettleFogDepths(F);
    F.bFast = R.bWholeValueSpans && !s.bStippledAlpha && F.lColorKind >= 0 && F.lAlphaKind >= 0 && !S.bUnit1 && !fn_bFactorIsTextureAlpha(s.stColor.lFactor) &&
              !fn_bFactorIsTextureAlpha(s.stAlpha.lFactor);
    bool bBilinear = false;
    if (F.bFast && S.bUnit0) {
        const tdstUnit& u = S.a_stUnit[0];
        const tdstSrTmuState& t = u.st;
        F.bFast = u.bTexels && !u.bLod && t.lRgbFunction == SR_FUNC_LOCAL && t.lAlphaFunction == SR_FUNC_LOCAL &&
                  !t.bRgbInvert && !t.bAlphaInvert;
        if (F.bFast) {
            F.p_ulTexels = fn_p_ulWidened(R, 0, t);
            F.lWidth = u.a_stLevel[0].lWidth, F.lHeight = u.a_stLevel[0].lHeight;
            F.bClampS = t.lClampS == SR_CLAMP_CLAMP, F.bClampT = t.lClampT == SR_CLAMP_CLAMP;
            F.bWrap = !F.bClampS && !F.bClampT;
            while ((1 << F.lWidthLog2) < F.lWidth) ++F.lWidthLog2;
            F.ulInsideS = uint32_t(F.lWidth - 1), F.ulInsideT = uint32_t(F.lHeight - 1);
            F.lShift = u.a_stLevel[0].lShift;
            bBilinear = t.lMagFilter == SR_FILTER_BILINEAR;
        }
    }
    if (F.bFast) {
        const bool bCommon = S.bUnit0 ? F.lColorLocal == 0 && F.lColorOther == 2 && F.lAlphaLocal == 0
                                      : F.lColorLocal == 0 && F.lColorOther == 0 && F.lAlphaLocal == 0 &&
                                            F.lAlphaOther == 0;
        S.pfnSpan = k_a_pfnFastSpans[F.lColorKind * 128 + (S.bUnit0 && F.bWrap ? 64 : 0) + (S.bUnit0 ? 1 : 0) + (bBilinear ? 2 : 0) + (bFog ? 4 : 0) +
                                     (S.bDepth ? 8 : 0) + (bBlend ? 16 : 0) + (bCommon ? 32 : 0)];
    }
    fn_vSettleLanes(S);
#if defined(__SSE2__)
    // Untextured: combine kind x 8 + fog x 4 + blend x 2 + depth, on every width.
    const bool bQuad = F.bFast && !S.bUnit0 && !bChroma;
    const int32_t lQuad = F.lColorKind * 8 + (bFog ? 4 : 0) + (bBlend ? 2 : 0) + (S.bDepth ? 1 : 0);
    if (bQuad) S.pfnSpan = k_a_pfnQuadSpans[lQuad];
#endif
#if defined(__x86_64__)
    const bool bQuadWide = bQuad && R.bWideSpans;
    if (bQuadWide) S.pfnSpan = k_a_pfnQuadSpansWide[lQuad];
    const bool bQuad512 = bQuadWide && R.bWidestSpans;
    if (bQuad512) S.pfnSpan = k_a_pfnQuadSpans512[lQuad];
    const int32_t lTexFlags = (bChroma ? 8 : 0) + (bBlend ? 4 : 0) + (bBilinear ? 2 : 0) + (S.bDepth ? 1 : 0);
    // The textured ones draw the fogged states too.
    const bool bTexWide = F.bFast && S.bUnit0 && R.bWideSpans;
    if (bTexWide) S.pfnSpan = k_a_pfnTexSpansWide[F.lColorKind * 16 + lTexFlags];
    const bool bTex512 = bTexWide && R.bWidestSpans;
    if (bTex512) S.pfnSpan = k_a_pfnTexSpans512[F.lColorKind * 16 + lTexFlags];
#endif
    if (fn_p_stCensus()) {
        // Which routine and what it does: one line of the census.
        const char* szRoutine = F.bFast ? "whole" : "general";
#if defined(__SSE2__)
        if (F.bFast) szRoutine = bQuad ? "sse2-quads" : "sse2-lanes";
#endif
#if defined(__x86_64__)
        if (bQuadWide) szRoutine = bQuad512 ? "avx512-quads" : "avx2-quads";
        if (bTexWide) szRoutine = "avx2-texels";
        if (bTex512) szRoutine = "avx512-texels";
#endif
        char sz[256];
        std::snprintf(sz, sizeof sz, "%-10s %s%s%s%s%s%s%s colour %d/%d/%d alpha %d/%d/%d", szRoutine,
                      !S.bUnit0 ? "untextured" : bBilinear ? "bilinear" : "point",
                      S.bUnit1 ? "+unit1" : "", bFog ? ((s.lFogMode & SR_FOG_PER_VERTEX) ? " vertex-fog" : " fog") : "",
                      S.bDepth ? " depth" : "", bBlend ? (F.bBlendOver ? " blend-over" : " blend") : "",
                      bChroma ? " chroma" : "", s.bStippledAlpha ? " stipple" : "", s.stColor.lFunction,
                      s.stColor.lFactor, s.stColor.lOther, s.stAlpha.lFunction, s.stAlpha.lFactor, s.stAlpha.lOther);
        S.p_ullCensus = fn_p_ullCensusCounter(sz);
    }
    S.ulMemoryGeneration = R.ulMemoryGeneration; // widening may have dropped levels
    R.a_p_stSettled.push_back(std::move(p_st));
    return *R.a_p_stSettled.back();
}

// -- triangles ---------------------------------------------------------------

void fn_vValues(const tdstSrVertex& v, double* a_d)
{
    a_d[k_R] = v.r, a_d[k_G] = v.g, a_d[k_B] = v.b, a_d[k_A] = v.a, a_d[k_Q] = v.q, a_d[k_F] = v.f;
    a_d[k_S0] = v.s0, a_d[k_T0] = v.t0, a_d[k_Q0] = v.q0;
    a_d[k_S1] = v.s1, a_d[k_T1] = v.t1, a_d[k_Q1] = v.q1;
}

bool fn_bFiniteVertex(const tdstSrVertex& v)
{
    return std::isfinite(v.x) && std::isfinite(v.y) && std::isfinite(v.q);
}

// A double cut to [lMin, lMax] (NaN to lMin) as an integer.
inline int32_t fn_lCut(double d, int32_t lMin, int32_t lMax)
{
    if (!(d > double(lMin))) return lMin;
    if (!(d < double(lMax))) return lMax;
    return int32_t(d);
}

// Finite, and not culled.
bool fn_bFacing(const tdstSettled& S, const tdstSrVertex& v0, const tdstSrVertex& v1, const tdstSrVertex& v2)
{
    const tdstSrState& s = S.st;
    if (!fn_bFiniteVertex(v0) || !fn_bFiniteVertex(v1) || !fn_bFiniteVertex(v2)) return false;
    const double dArea = (double(v1.x) - v0.x) * (double(v2.y) - v0.y) - (double(v2.x) - v0.x) * (double(v1.y) - v0.y);
    if (s.lCullMode == SR_CULL_NEGATIVE && dArea < 0.0) return false;
    if (s.lCullMode == SR_CULL_POSITIVE && dArea > 0.0) return false;
    return true;
}

// ceil(d) cut to [lMin, lMax] (NaN to lMin): within the window an integer's
// truncation, plus one where that lies below.
inline int32_t fn_lCeilCut(double d, int32_t lMin, int32_t lMax)
{
    if (!(d > double(lMin))) return lMin;
    if (!(d < double(lMax))) return lMax;
    const int32_t l = int32_t(d);
    return double(l) < d ? l + 1 : l;
}

// Rows whose centres lie in [y0, y2), cut to the clip window.
void fn_vRows(const tdstSrState& s, double y0, double y2, int32_t& lY0, int32_t& lY1)
{
    lY0 = fn_lCeilCut(y0 - 0.5, s.lClipMinY, s.lClipMaxY);
    lY1 = fn_lCeilCut(y2 - 0.5, s.lClipMinY, s.lClipMaxY);
}

// Two or four doubles: a register of the baseline's set-up and row walk, or
// of the 256-bit ones; the same sums, products and quotients. The register
// type keeps the alignment its compiler gives it; the values it is read
// from and written to lie at any multiple of 8 bytes, so every access goes
// through fn_vLoadLanes and fn_vStoreLanes, which assume no alignment (an
// alignment attribute on the type itself does not hold in every compiler).
template <int32_t lLanes>
struct tdstLanes;
template <>
struct tdstLanes<2> {
    typedef double tdV __attribute__((vector_size(16)));
};
template <>
struct tdstLanes<4> {
    typedef double tdV __attribute__((vector_size(32)));
};
typedef tdstLanes<4>::tdV tdv4d;

template <int32_t lLanes>
inline void fn_vLoadLanes(typename tdstLanes<lLanes>::tdV& v, const double* a_d)
{
    std::memcpy(&v, a_d, sizeof v);
}
template <int32_t lLanes>
inline void fn_vStoreLanes(double* a_d, const typename tdstLanes<lLanes>::tdV& v)
{
    std::memcpy(a_d, &v, sizeof v);
}

// A triangle fn_bFacing let through, set up; false where no row is drawn.
template <int32_t lLanes>
SR_INLINE bool fn_bSetUpOf(const tdstSettled& S, const tdstSrVertex& v0, const tdstSrVertex& v1,
                           const tdstSrVertex& v2, tdstTriangle& T)
{
    const tdstSrState& s = S.st;

    // One set-up order for a given set of vertices: by y, then x (two
    // vertices alike in both leave no area to draw).
    const tdstSrVertex* p0 = &v0;
    const tdstSrVertex* p1 = &v1;
    const tdstSrVertex* p2 = &v2;
    auto fn_bAbove = [](const tdstSrVertex* a, const tdstSrVertex* b) { return a->y != b->y ? a->y < b->y : a->x < b->x; };
    if (fn_bAbove(p1, p0)) std::swap(p0, p1);
    if (fn_bAbove(p2, p1)) std::swap(p1, p2);
    if (fn_bAbove(p1, p0)) std::swap(p0, p1);
    const double x0 = p0->x, y0 = p0->y, x1 = p1->x, y1 = p1->y, x2 = p2->x, y2 = p2->y;
    const double D = (x1 - x0) * (y2 - y0) - (x2 - x0) * (y1 - y0);
    if (D == 0.0 || !std::isfinite(D)) return false;

    T.p_stSettled = &S;
    T.bLod = true;
    T.x0 = x0, T.y0 = y0;
    double a_d0[k_lAttributes], a_d1[k_lAttributes], a_d2[k_lAttributes];
    fn_vValues(*p0, a_d0);
    fn_vValues(*p1, a_d1);
    fn_vValues(*p2, a_d2);
    // Untextured spans read no texture coordinates: their gradients (two
    // divisions each) are not worked out, a register's values at a time.
    T.lAttributes = S.bUnit0 ? k_lAttributes : k_F + 1;
    const double dY1 = y1 - y0, dY2 = y2 - y0, dX1 = x1 - x0, dX2 = x2 - x0;
    typedef typename tdstLanes<lLanes>::tdV tdV;
    for (int32_t i = 0; i < T.lAttributes; i += lLanes) {
        tdV vA0, vA1, vA2;
        fn_vLoadLanes<lLanes>(vA0, a_d0 + i);
        fn_vLoadLanes<lLanes>(vA1, a_d1 + i);
        fn_vLoadLanes<lLanes>(vA2, a_d2 + i);
        const tdV d1 = vA1 - vA0, d2 = vA2 - vA0, vDx = (d1 * dY2 - d2 * dY1) / D, vDy = (d2 * dX1 - d1 * dX2) / D;
        fn_vStoreLanes<lLanes>(T.a_dBase + i, vA0);
        fn_vStoreLanes<lLanes>(T.a_dDx + i, vDx);
        fn_vStoreLanes<lLanes>(T.a_dDy + i, vDy);
    }
    for (int32_t i = T.lAttributes; i < k_lAttributes; ++i) T.a_dBase[i] = T.a_dDx[i] = T.a_dDy[i] = 0.0;
    // The colour's per-face values the spans read (tdstTriangle).
    const int32_t a_lLane[4] = {k_B, k_G, k_R, k_A};
    T.bFlatRow = T.bFlatFace = true;
    for (int32_t j = 0; j < 4; ++j) {
        T.a_dColorStep[j] = T.a_dDx[a_lLane[j]];
        T.bFlatRow = T.bFlatRow && T.a_dDx[a_lLane[j]] == 0.0;
        T.bFlatFace = T.bFlatFace && T.a_dDx[a_lLane[j]] == 0.0 && T.a_dDy[a_lLane[j]] == 0.0;
    }
    T.llFlatLanes = 0;
#if defined(__SSE2__)
    if (T.bFlatFace)
        T.llFlatLanes = _mm_cvtsi128_si64(fn_xRoundIterated(_mm_set_pd(T.a_dBase[k_G], T.a_dBase[k_B]),
                                                            _mm_set_pd(T.a_dBase[k_A], T.a_dBase[k_R])));
#else
    T.bFlatFace = false;
#endif
    // The edges from their upper ends: long, upper short, lower short; a
    // level one has no slope (its quotient is not used).
    const tdv4d vSlope = tdv4d{dX2, dX1, x2 - x1, 1.0} / tdv4d{dY2, dY1, y2 - y1, 1.0};
    T.a_dEdgeX[0] = x0, T.a_dEdgeY[0] = y0, T.a_dEdgeSlope[0] = y2 > y0 ? vSlope[0] : 0.0;
    T.a_dEdgeX[1] = x0, T.a_dEdgeY[1] = y0, T.a_dEdgeSlope[1] = y1 > y0 ? vSlope[1] : 0.0;
    T.a_dEdgeX[2] = x1, T.a_dEdgeY[2] = y1, T.a_dEdgeSlope[2] = y2 > y1 ? vSlope[2] : 0.0;
    T.dMidY = y1;
    T.bMidLeft = D < 0.0;
    fn_vRows(s, y0, y2, T.lY0, T.lY1);
    return T.lY0 < T.lY1;
}

bool fn_bSetUpBase(const tdstSettled& S, const tdstSrVertex& v0, const tdstSrVertex& v1, const tdstSrVertex& v2,
                   tdstTriangle& T)
{
    return fn_bSetUpOf<2>(S, v0, v1, v2, T);
}

#if defined(__x86_64__)
__attribute__((target("avx2"))) bool fn_bSetUpWide(const tdstSettled& S, const tdstSrVertex& v0,
                                                   const tdstSrVertex& v1, const tdstSrVertex& v2, tdstTriangle& T)
{
    return fn_bSetUpOf<4>(S, v0, v1, v2, T);
}
#endif

// The set-up with the widest registers the raster's spans use.
bool fn_bSetUp(const tdstSrRaster& R, const tdstSettled& S, const tdstSrVertex& v0, const tdstSrVertex& v1,
               const tdstSrVertex& v2, tdstTriangle& T)
{
#if defined(__x86_64__)
    if (R.bWideSpans) return fn_bSetUpWide(S, v0, v1, v2, T);
#else
    (void)R;
#endif
    return fn_bSetUpBase(S, v0, v1, v2, T);
}

// The pixels and depths a triangle's row two below this one most likely
// covers, asked for now: a face's rows lie a whole target row apart, which
// the hardware does not foresee, and a short span otherwise waits for its
// depths at its first block. Only rows this walk draws (y1 on): below
// them lie another band's rows, which another thread may be writing.
// Forced inline: a routine of prefetches alone counts as doing nothing, and
// its calls were dropped before inlining.
constexpr int32_t k_lPrefetchRows = 2;
SR_INLINE void fn_vPrefetchBelow(const tdstSrTarget& stTarget, int32_t y, int32_t y1, int32_t x0, int32_t x1)
{
    if (y + k_lPrefetchRows >= y1) return;
    const size_t ulFirst = size_t(y + k_lPrefetchRows) * size_t(stTarget.lWidth) + size_t(x0);
    const size_t ulLast = ulFirst + size_t(x1 - x0 - 1);
    __builtin_prefetch(stTarget.p_uwColor + ulFirst, 1);
    __builtin_prefetch(stTarget.p_uwColor + ulLast, 1);
    if (stTarget.p_uwDepth) {
        __builtin_prefetch(stTarget.p_uwDepth + ulFirst, 1);
        __builtin_prefetch(stTarget.p_uwDepth + ulLast, 1);
    }
}

// A row's span: its pixels [x0, x1) and the values at its first pixel.
struct tdstRowSpan {
    alignas(32) double a_d[k_lAttributes]; // whole registers, no line split
    int32_t x0, x1;
};

#if defined(__SSE2__)
// A triangle's edges as its rows read them, worked out once for the rows it
// draws: above and below the middle vertex, the left and the right edge's
// upper end and slope in the two lanes (a half's three side by side, found
// by one index), and the clip window's columns.
struct tdstRowEdges {
    struct tdstHalf {
        __m128d xX, xY, xSlope;
    };
    tdstHalf a_stHalf[2];
    __m128d xMin, xMax;
    tdstRowEdges(const tdstTriangle& T)
    {
        for (int32_t h = 0; h < 2; ++h) {
            const int32_t e = 1 + h, l = T.bMidLeft ? e : 0, r = T.bMidLeft ? 0 : e;
            a_stHalf[h].xX = _mm_set_pd(T.a_dEdgeX[r], T.a_dEdgeX[l]);
            a_stHalf[h].xY = _mm_set_pd(T.a_dEdgeY[r], T.a_dEdgeY[l]);
            a_stHalf[h].xSlope = _mm_set_pd(T.a_dEdgeSlope[r], T.a_dEdgeSlope[l]);
        }
        const tdstSrState& s = T.p_stSettled->st;
        xMin = _mm_set1_pd(double(s.lClipMinX));
        xMax = _mm_set1_pd(double(s.lClipMaxX));
    }
};
#else
struct tdstRowEdges {
    explicit tdstRowEdges(const tdstTriangle&) {}
};
#endif

// The span of the row whose centre is py (its y plus a half) of a triangle;
// false where no pixel centre lies in it. The first lValues values are worked
// out, those a span reads; the others stay as the caller set them (T.a_dBase's
// zeros).
template <int32_t lLanes, int32_t lValues>
SR_INLINE bool fn_bRowSpan(const tdstTriangle& T, [[maybe_unused]] const tdstRowEdges& E, double py, bool bLower,
                           tdstRowSpan& st)
{
#if defined(__SSE2__)
    // Both edges at once; centres in [xl, xr): the first column whose centre
    // is at or right of xl, cut to the window (NaN to its left side), is
    // ceil(xl - 1/2) of the cut value, its truncation plus one where that
    // lies below, the sum exact.
    const tdstRowEdges::tdstHalf& H = E.a_stHalf[bLower ? 1 : 0];
    __m128d x = _mm_add_pd(H.xX, _mm_mul_pd(_mm_sub_pd(_mm_set1_pd(py), H.xY), H.xSlope));
    x = _mm_min_pd(_mm_max_pd(_mm_sub_pd(x, _mm_set1_pd(0.5)), E.xMin), E.xMax);
    const __m128d xTrunc = _mm_cvtepi32_pd(_mm_cvttpd_epi32(x));
    const __m128d xCeil = _mm_add_pd(xTrunc, _mm_and_pd(_mm_cmplt_pd(xTrunc, x), _mm_set1_pd(1.0)));
    const __m128i l = _mm_cvttpd_epi32(xCeil);
    st.x0 = _mm_cvtsi128_si32(l);
    st.x1 = _mm_cvtsi128_si32(_mm_srli_si128(l, 4));
    if (st.x0 >= st.x1) return false;
    const double dx = _mm_cvtsd_f64(xCeil) + 0.5 - T.x0, dy = py - T.y0;
#else
    const tdstSettled& S = *T.p_stSettled;
    const int32_t e = bLower ? 2 : 1;
    const double xLong = T.a_dEdgeX[0] + (py - T.a_dEdgeY[0]) * T.a_dEdgeSlope[0];
    const double xShort = T.a_dEdgeX[e] + (py - T.a_dEdgeY[e]) * T.a_dEdgeSlope[e];
    const double xl = T.bMidLeft ? xShort : xLong, xr = T.bMidLeft ? xLong : xShort;
    st.x0 = fn_lCeilCut(xl - 0.5, S.st.lClipMinX, S.st.lClipMaxX);
    st.x1 = fn_lCeilCut(xr - 0.5, S.st.lClipMinX, S.st.lClipMaxX);
    if (st.x0 >= st.x1) return false;
    const double dx = st.x0 + 0.5 - T.x0, dy = py - T.y0;
#endif
    typedef typename tdstLanes<lLanes>::tdV tdV;
    for (int32_t i = 0; i < lValues; i += lLanes) {
        tdV vBase, vDx, vDy;
        fn_vLoadLanes<lLanes>(vBase, T.a_dBase + i);
        fn_vLoadLanes<lLanes>(vDx, T.a_dDx + i);
        fn_vLoadLanes<lLanes>(vDy, T.a_dDy + i);
        const tdV vValue = vBase + vDx * dx + vDy * dy;
        fn_vStoreLanes<lLanes>(st.a_d + i, vValue);
    }
    return true;
}

// Rows y..y1 (exclusive) of a triangle. The next row's span is worked out
// before this row is drawn: its set-up then neither waits for the span's
// last block nor is lost when the span's loop ends mispredicted. Two rows a
// turn, each buffer in its own place, so nothing is swapped between rows;
// the centres step by one, exact for any row.
template <int32_t lLanes, int32_t lValues>
SR_INLINE void fn_vRowsOf(const tdstTriangle& T, const tdstSrTarget& stTarget, int32_t y, int32_t y1, tdstSrStats& stStats)
{
    const tdstSettled& S = *T.p_stSettled;
    const tdstRowEdges E(T);
    // The rows from here on lie below the middle vertex: their centres are
    // at or below it (its y less a half is exact, a float's).
    const int32_t yLower = fn_lCeilCut(T.dMidY - 0.5, y, y1);
    tdstRowSpan stEven, stOdd;
    // What the spans read past the values worked out is the base's zeros.
    for (tdstRowSpan* p_st : {&stEven, &stOdd})
        std::memcpy(p_st->a_d + lValues, T.a_dBase + lValues, sizeof(double) * size_t(k_lAttributes - lValues));
    const tdfn_vSpan pfnSpan = S.pfnSpan;
    std::atomic<uint64_t>* const p_ullCensus = S.p_ullCensus;
    auto fn_vDraw = [&](int32_t lRow, tdstRowSpan& st) SR_LAMBDA_INLINE {
        fn_vPrefetchBelow(stTarget, lRow, y1, st.x0, st.x1);
        if (p_ullCensus) p_ullCensus->fetch_add(uint64_t(st.x1 - st.x0), std::memory_order_relaxed);
        pfnSpan(S, T, stTarget, lRow, st.x0, st.x1, st.a_d, stStats);
    };
    double py = double(y) + 0.5;
    bool bEven = fn_bRowSpan<lLanes, lValues>(T, E, py, y >= yLower, stEven);
    for (;;) {
        // Row y's span is in stEven.
        if (y + 1 >= y1) {
            if (bEven) fn_vDraw(y, stEven);
            return;
        }
        const bool bOdd = fn_bRowSpan<lLanes, lValues>(T, E, py + 1.0, y + 1 >= yLower, stOdd);
        if (bEven) fn_vDraw(y, stEven);
        ++y, py += 1.0;
        // Row y's span is in stOdd.
        if (y + 1 >= y1) {
            if (bOdd) fn_vDraw(y, stOdd);
            return;
        }
        bEven = fn_bRowSpan<lLanes, lValues>(T, E, py + 1.0, y + 1 >= yLower, stEven);
        if (bOdd) fn_vDraw(y, stOdd);
        ++y, py += 1.0;
    }
}

// The untextured spans read the first values only (T.lAttributes).
static_assert(k_F + 1 <= 8 && k_lAttributes <= 12);
void fn_vRowsBase(const tdstTriangle& T, const tdstSrTarget& stTarget, int32_t y, int32_t y1, tdstSrStats& stStats)
{
    if (T.lAttributes > 8)
        fn_vRowsOf<2, 12>(T, stTarget, y, y1, stStats);
    else
        fn_vRowsOf<2, 8>(T, stTarget, y, y1, stStats);
}

#if defined(__x86_64__)
__attribute__((target("avx2"))) void fn_vRowsWide(const tdstTriangle& T, const tdstSrTarget& stTarget, int32_t y,
                                                  int32_t y1, tdstSrStats& stStats)
{
    if (T.lAttributes > 8)
        fn_vRowsOf<4, 12>(T, stTarget, y, y1, stStats);
    else
        fn_vRowsOf<4, 8>(T, stTarget, y, y1, stStats);
}
#endif

// Rows lFirst..lEnd (exclusive) of a triangle, with the widest registers the
// raster's spans use.
void fn_vDrawTriangleRows(const tdstSrRaster& R, const tdstTriangle& T, const tdstSrTarget& stTarget, int32_t lFirst,
                          int32_t lEnd, tdstSrStats& stStats)
{
    const int32_t y1 = std::min(T.lY1, lEnd), y = std::max(T.lY0, lFirst);
    if (y >= y1) return;
#if defined(__x86_64__)
    if (R.bWideSpans) return fn_vRowsWide(T, stTarget, y, y1, stStats);
#else
    (void)R;
#endif
    fn_vRowsBase(T, stTarget, y, y1, stStats);
}

void fn_vAddStats(tdstSrStats& stTo, const tdstSrStats& st)
{
    stTo.ulIn += st.ulIn;
    stTo.ulChromaFail += st.ulChromaFail;
    stTo.ulDepthFail += st.ulDepthFail;
    stTo.ulAlphaFail += st.ulAlphaFail;
    stTo.ulOut += st.ulOut;
}

inline void fn_vPause()
{
#if defined(__SSE2__)
    _mm_pause();
#endif
}

// Spins until fn_bReady, giving the core up now and then: what it waits for
// is another thread's short work, unless that thread was preempted.
template <typename tdfn>
void fn_vSpinUntil(tdfn fn_bReady)
{
    for (int32_t lSpins = 1; !fn_bReady(); ++lSpins) {
        if (lSpins % 1024 == 0)
            std::this_thread::yield();
        else
            fn_vPause();
    }
}

// Queued triangle i set up, by this thread if no other has started it;
// none if it has nothing to draw.
const tdstTriangle* fn_p_stSetUp(const tdstSrRaster& R, tdstBatch& B, uint32_t i)
{
    std::atomic<uint8_t>& ucState = B.a_ucSetUp[i];
    uint8_t uc = ucState.load(std::memory_order_acquire);
    if (uc == k_ucToSetUp && ucState.compare_exchange_strong(uc, k_ucSettingUp, std::memory_order_acquire)) {
        const tdstQueued& Q = B.a_stQueue[i];
        uc = fn_bSetUp(R, *Q.p_stSettled, Q.a_stVertex[0], Q.a_stVertex[1], Q.a_stVertex[2], B.a_stSetUp[i])
                 ? k_ucSetUp
                 : k_ucNothingToDraw;
        ucState.store(uc, std::memory_order_release);
    }
    // Another thread is setting it up: a few hundred nanoseconds, unless
    // it was preempted.
    if (uc == k_ucSettingUp)
        fn_vSpinUntil([&] { return (uc = ucState.load(std::memory_order_acquire)) != k_ucSettingUp; });
    return uc == k_ucSetUp ? &B.a_stSetUp[i] : nullptr;
}

// A clear's part in rows lFirst..lEnd (exclusive).
void fn_vClearRows(const tdstSrTarget& stTarget, const tdstClear& C, int32_t lFirst, int32_t lEnd)
{
    const int32_t y1 = std::min(C.lMaxY, lEnd);
    const size_t ulWidth = size_t(C.lMaxX - C.lMinX);
    for (int32_t y = std::max(C.lMinY, lFirst); y < y1; ++y) {
        const size_t ulRow = size_t(y) * size_t(stTarget.lWidth) + size_t(C.lMinX);
        if (C.bColor) std::fill_n(stTarget.p_uwColor + ulRow, ulWidth, C.uwColor);
        if (C.bDepth && stTarget.p_uwDepth != nullptr) std::fill_n(stTarget.p_uwDepth + ulRow, ulWidth, C.uwDepth);
    }
}

// Colour rows lFirst..lEnd (cut to the target) copied to each of a_p_uwTo.
void fn_vCopyRows(const tdstSrTarget& stTarget, uint16_t* const* a_p_uwTo, int32_t lCount, int32_t lFirst, int32_t lEnd)
{
    lEnd = std::min(lEnd, stTarget.lHeight);
    if (lFirst >= lEnd) return;
    const size_t ulAt = size_t(lFirst) * size_t(stTarget.lWidth);
    const size_t ulCount = size_t(lEnd - lFirst) * size_t(stTarget.lWidth);
    for (int32_t i = 0; i < lCount; ++i) std::memcpy(a_p_uwTo[i] + ulAt, stTarget.p_uwColor + ulAt, ulCount * 2);
}

// Spins a while for fn_bReady, then leaves it to the caller to sleep.
template <typename tdfn>
bool fn_bSpinFor(std::chrono::microseconds tSpin, tdfn fn_bReady)
{
    const auto tEnd = std::chrono::steady_clock::now() + tSpin;
    for (int32_t i = 1;; ++i) {
        if (fn_bReady()) return true;
        fn_vPause();
        if ((i & 63) == 0 && std::chrono::steady_clock::now() >= tEnd) return false;
    }
}

// Batch ulBatch drawn whole, copies made and its drawer told. Batches end
// in submission order, and at most two are in flight.
bool fn_bDrawn(const tdstSrRaster& R, uint32_t ulBatch)
{
    return ((R.ulDoneBatch.load(std::memory_order_acquire) - ulBatch) & k_ulBatchMask) < (k_ulBatchMask >> 1);
}

void fn_vAwaitBatch(tdstSrRaster& R, tdstBandSlot* a_stSlots, uint32_t ulBatch, int32_t lBands);

// Band lBand of batch ulBatch drawn, if no other thread claimed it first: a
// band's rows belong to one thread, its triangles go in submission order, so
// the pixels never depend on who drew. The same band of the batch before
// must be done first (its rows drawn and copied), the rest of that batch
// need not be. The thread that draws the batch's last band tells whoever
// waits for its copies, once the batch before is told, then the caller.
void fn_vDrawBand(tdstSrRaster& R, tdstBandSlot* a_stSlots, uint32_t ulBatch, int32_t lBand, int32_t lBands)
{
    tdstBandSlot& stSlot = a_stSlots[size_t(lBand)];
    const uint32_t ulPrev = (ulBatch - 1) & k_ulBatchMask;
    uint32_t ulClaim = stSlot.ulClaim.load(std::memory_order_acquire);
    // Offered before any thread took the band of the batch before: that
    // one first.
    if (ulClaim == ((ulPrev - 1) & k_ulBatchMask)) {
        fn_vDrawBand(R, a_stSlots, ulPrev, lBand, lBands);
        ulClaim = ulPrev;
    }
    if (ulClaim != ulPrev || !stSlot.ulClaim.compare_exchange_strong(ulClaim, ulBatch, std::memory_order_acquire))
        return;
    // Its drawer is at work: a band's time at most, unless preempted.
    fn_vSpinUntil([&] { return stSlot.ulDone.load(std::memory_order_acquire) == ulPrev; });
    tdstBatch& B = R.a_stBatch[ulBatch & 1];
    const int32_t lFirst = lBand << k_lBandShift, lEnd = lFirst + (1 << k_lBandShift);
    // Counted here, stored once on the band's own line.
    tdstSrStats stStats = {};
    for (uint32_t i : B.a_a_ulBand[size_t(lBand)]) {
        if (i & k_ulClearEntry)
            fn_vClearRows(R.stTarget, B.a_stClears[i & ~k_ulClearEntry], lFirst, lEnd);
        else
            if (const tdstTriangle* p_stT = fn_p_stSetUp(R, B, i))
                fn_vDrawTriangleRows(R, *p_stT, R.stTarget, lFirst, lEnd, stStats);
    }
    // The rows are still in this core's cache.
    fn_vCopyRows(R.stTarget, B.a_p_uwCopy.data(), B.lCopies, lFirst, lEnd);
    stSlot.a_stStats[ulBatch & 1] = stStats;
    stSlot.ulDone.store(ulBatch, std::memory_order_release);
    if (R.a_stBandsDone[ulBatch & 1].l.fetch_add(1, std::memory_order_acq_rel) + 1 != lBands) return;
    // Frames are shown in order.
    fn_vAwaitBatch(R, a_stSlots, ulPrev, lBands);
    if (B.fn_vCopied) B.fn_vCopied(B.p_vCopied);
    R.ulDoneBatch.store(ulBatch, std::memory_order_release);
    R.ulDoneBatch.notify_all();
}

// Batch ulBatch drawn whole: its bands no thread has taken drawn here, then
// a wait for those others draw.
void fn_vAwaitBatch(tdstSrRaster& R, tdstBandSlot* a_stSlots, uint32_t ulBatch, int32_t lBands)
{
    if (fn_bDrawn(R, ulBatch)) return;
    const uint32_t ulFree = (ulBatch - 1) & k_ulBatchMask;
    for (int32_t l = 0; l < lBands; ++l)
        if (a_stSlots[size_t(l)].ulClaim.load(std::memory_order_relaxed) == ulFree)
            fn_vDrawBand(R, a_stSlots, ulBatch, l, lBands);
    if (fn_bSpinFor(k_tCallerSpin, [&] { return fn_bDrawn(R, ulBatch); })) return;
    for (uint32_t ul = R.ulDoneBatch.load(std::memory_order_acquire); !fn_bDrawn(R, ulBatch);
         ul = R.ulDoneBatch.load(std::memory_order_acquire))
        R.ulDoneBatch.wait(ul, std::memory_order_acquire);
}

// Bands in turn until none is left to take. Bands taken but not started
// (a worker preempted, or late from an old batch) are left to
// fn_vAwaitBatch.
void fn_vDrawBands(tdstSrRaster& R)
{
    for (;;) {
        const uint64_t ull = R.ullOffer.fetch_add(1, std::memory_order_acquire);
        // The slots of the batch offered (read after the offer: a new
        // target's are set before its first batch is).
        tdstBandSlot* a_stSlots = R.p_stSlots.load(std::memory_order_acquire);
        const uint32_t ulBatch = uint32_t(ull >> (2 * k_lBandBits)) & k_ulBatchMask;
        const int32_t lBands = int32_t((ull >> k_lBandBits) & ((1u << k_lBandBits) - 1));
        const int32_t lBand = int32_t(ull & ((1u << k_lBandBits) - 1));
        if (lBand >= lBands) return;
        fn_vDrawBand(R, a_stSlots, ulBatch, lBand, lBands);
    }
}

// Worker lIndex told to draw round ulRound: the word is set at once (a
// worker still looking for work sees it) and the kernel asked to wake it
// only if it sleeps.
void fn_vWake(tdstSrRaster& R, int32_t lIndex, uint32_t ulRound)
{
    if (lIndex >= R.lThreads - 1) return;
    std::atomic<uint32_t>& ul = R.a_stWake[size_t(lIndex)].ulRound;
    ul.store(ulRound, std::memory_order_release);
    ul.notify_one();
}

// Every worker woken for batch ulBatch: the caller wakes two.
void fn_vWakeFor(tdstSrRaster& R, uint32_t ulBatch)
{
    R.ulWakeBatch.store(ulBatch, std::memory_order_relaxed);
    ++R.ulRound;
    fn_vWake(R, 0, R.ulRound);
    fn_vWake(R, 1, R.ulRound);
}

void fn_vWorker(tdstSrRaster* p_R, int32_t lIndex)
{
    tdstSrRaster& R = *p_R;
    std::atomic<uint32_t>& ulWord = R.a_stWake[size_t(lIndex)].ulRound;
    uint32_t ulSeen = 0;
    uint32_t ulDrawn = k_ulBatchMask + 1; // no batch
    for (;;) {
        uint32_t ulRound = ulWord.load(std::memory_order_acquire);
        if (ulRound == ulSeen && fn_bSpinFor(k_tWorkerSpin, [&] { return ulWord.load(std::memory_order_relaxed) != ulSeen; }))
            ulRound = ulWord.load(std::memory_order_acquire);
        while (ulRound == ulSeen) {
            ulWord.wait(ulSeen, std::memory_order_acquire);
            ulRound = ulWord.load(std::memory_order_acquire);
        }
        ulSeen = ulRound;
        if (R.bQuit.load(std::memory_order_acquire)) return;
        fn_vWake(R, 2 * lIndex + 2, ulRound);
        fn_vWake(R, 2 * lIndex + 3, ulRound);
        // Woken ahead of its batch, a worker waits for it awake; one that
        // does not come soon is woken again when it does.
        const uint32_t ulBatch = R.ulWakeBatch.load(std::memory_order_relaxed);
        if (ulBatch == ulDrawn) continue;
        // One that slept through the wake-up for the batch drawn behind the
        // caller takes what is left of it first: no one else might.
        fn_vDrawBands(R);
        auto fn_bOfferedOrDone = [&] {
            return (uint32_t(R.ullOffer.load(std::memory_order_relaxed) >> (2 * k_lBandBits)) & k_ulBatchMask) ==
                       ulBatch ||
                   fn_bDrawn(R, ulBatch);
        };
        if (!fn_bSpinFor(k_tAheadSpin, fn_bOfferedOrDone)) continue;
        fn_vDrawBands(R);
        ulDrawn = ulBatch;
    }
}

int32_t fn_lThreadsWanted()
{
    const char* sz = std::getenv("DASHMOOR_RASTER_THREADS");
    if (sz != nullptr && *sz != '\0') {
        char* p_szEnd = nullptr;
        const long l = std::strtol(sz, &p_szEnd, 10);
        if (p_szEnd != sz && *p_szEnd == '\0' && l >= 1) return int32_t(std::min<long>(l, k_lMaxThreads));
    }
    const unsigned ulCores = std::thread::hardware_concurrency();
    return std::clamp<int32_t>(int32_t(ulCores), 1, k_lMaxThreads);
}

#if defined(__x86_64__)
// The instruction sets the 512-bit spans are compiled for.
bool fn_bHas512BitSpans()
{
    return __builtin_cpu_supports("avx512f") && __builtin_cpu_supports("avx512bw") &&
           __builtin_cpu_supports("avx512vl") && __builtin_cpu_supports("avx512dq") &&
           __builtin_cpu_supports("popcnt");
}
#endif

// Lines and points: single pixels through the span routine.
void fn_vDrawPixel(tdstSrRaster& R, const tdstSettled& S, int32_t x, int32_t y, const double* a_dValue)
{
    if (x < S.st.lClipMinX || x >= S.st.lClipMaxX || y < S.st.lClipMinY || y >= S.st.lClipMaxY) return;
    tdstTriangle T;
    std::memset(static_cast<void*>(&T), 0, sizeof(T));
    T.p_stSettled = &S;
    T.bLod = false;
    double a_d[k_lAttributes];
    std::memcpy(a_d, a_dValue, sizeof(a_d));
    if (S.p_ullCensus) S.p_ullCensus->fetch_add(1, std::memory_order_relaxed);
    S.pfnSpan(S, T, R.stTarget, y, x, x + 1, a_d, R.stStats);
}

} // namespace

// -- public ------------------------------------------------------------------

int32_t fn_lSrSpanBits(const char* szSpans)
{
#if defined(__x86_64__)
    // sse2: the baseline spans alone, as a machine without AVX2 draws;
    // avx2: no wider, as a machine without AVX-512 draws.
    const bool bSse2 = szSpans != nullptr && std::strcmp(szSpans, "sse2") == 0;
    const bool bAvx2 = szSpans != nullptr && std::strcmp(szSpans, "avx2") == 0;
    if (bSse2 || !__builtin_cpu_supports("avx2")) return 128;
    return !bAvx2 && fn_bHas512BitSpans() ? 512 : 256;
#else
    (void)szSpans;
    return 128;
#endif
}

namespace {

thread_local std::vector<tdstSrRow>* t_p_a_stRows = nullptr;

void fn_vRecordRow(const tdstSettled&, const tdstTriangle&, const tdstSrTarget&, int32_t y, int32_t x0, int32_t x1,
                   double* a_dValue, tdstSrStats&)
{
    tdstSrRow st = {y, x0, x1, {}};
    static_assert(sizeof(st.a_dValue) == sizeof(double) * k_lAttributes);
    std::memcpy(st.a_dValue, a_dValue, sizeof(st.a_dValue));
    t_p_a_stRows->push_back(st);
}

} // namespace

std::vector<tdstSrRow> fn_a_stSrRows(tdstSrRaster* p_R, const tdstSrState& stState, const tdstSrVertex& a,
                                     const tdstSrVertex& b, const tdstSrVertex& c)
{
    tdstSrRaster& R = *p_R;
    std::vector<tdstSrRow> a_st;
    if (R.stTarget.p_uwColor == nullptr) return a_st;
    fn_vSrFinish(p_R);
    // The state as drawn, its span routine the recorder.
    tdstSettled S = fn_rSettle(R, stState);
    S.pfnSpan = fn_vRecordRow;
    S.p_ullCensus = nullptr;
    tdstTriangle T;
    t_p_a_stRows = &a_st;
    if (fn_bFacing(S, a, b, c) && fn_bSetUp(R, S, a, b, c, T)) fn_vDrawTriangleRows(R, T, R.stTarget, T.lY0, T.lY1, R.stStats);
    t_p_a_stRows = nullptr;
    return a_st;
}

tdstSrRaster* fn_p_stSrCreate(int32_t lTmuCount, uint32_t ulTextureBytes)
{
    auto* p_R = new tdstSrRaster;
    p_R->lTmuCount = std::clamp(lTmuCount, 1, 2);
    p_R->ulTextureBytes = ulTextureBytes;
    p_R->lThreads = fn_lThreadsWanted();
    // The reference the benches time the fast spans against.
    const char* szSpans = std::getenv("DASHMOOR_RASTER_SPANS");
    p_R->bWholeValueSpans = !(szSpans != nullptr && std::strcmp(szSpans, "scalar") == 0);
    const int32_t lSpanBits = fn_lSrSpanBits(szSpans);
    p_R->bWideSpans = lSpanBits >= 256;
    p_R->bWidestSpans = lSpanBits >= 512;
    // Every worker's word is set before a worker can pass a wake-up on.
    p_R->a_thWorkers.reserve(size_t(p_R->lThreads - 1));
    for (int32_t i = 1; i < p_R->lThreads; ++i) p_R->a_thWorkers.emplace_back(fn_vWorker, p_R, i - 1);
    return p_R;
}

void fn_vSrDestroy(tdstSrRaster* p_R)
{
    if (p_R == nullptr) return;
    fn_vSrFinish(p_R);
    p_R->bQuit.store(true, std::memory_order_release);
    ++p_R->ulRound;
    for (int32_t i = 0; i < int32_t(p_R->a_thWorkers.size()); ++i) fn_vWake(*p_R, i, p_R->ulRound);
    for (std::thread& th : p_R->a_thWorkers) th.join();
    delete p_R;
    fn_vWriteCensus(true);
}

int32_t fn_lSrThreadCount(const tdstSrRaster* p_R)
{
    return p_R->lThreads;
}

namespace {

void fn_vWakeAhead(tdstSrRaster& R)
{
    if (R.bWokenAhead || R.llQueuedRows < R.llAheadRows || R.llQueuedRows < k_llShareRows) return;
    R.bWokenAhead = true;
    fn_vWakeFor(R, (R.ulBatch + 1) & k_ulBatchMask);
}

// Batch ulBatch, drawn whole, gives up its counts and its store. The last
// offered leaves nothing on offer.
void fn_vRetire(tdstSrRaster& R, uint32_t ulBatch)
{
    if (ulBatch == R.ulBatch) {
        R.ullOffer.store(0, std::memory_order_relaxed);
        R.bBehind = false;
    }
    tdstBatch& B = R.a_stBatch[ulBatch & 1];
    const tdstBandSlot* a_stSlots = R.p_stSlots.load(std::memory_order_relaxed);
    for (int32_t l = 0; l < int32_t(B.a_a_ulBand.size()); ++l)
        fn_vAddStats(R.stStats, a_stSlots[l].a_stStats[ulBatch & 1]);
    B.a_stQueue.clear();
    B.a_stClears.clear();
    for (std::vector<uint32_t>& a_ul : B.a_a_ulBand) a_ul.clear();
    B.lCopies = 0;
    B.fn_vCopied = nullptr;
    B.a_p_stRetired.clear();
}

// Batch ulBatch drawn whole and retired: the caller first draws the bands
// of ulBatch offered until none is left to take, then those taken and not
// started, then waits for what others draw.
void fn_vDrawBatch(tdstSrRaster& R, uint32_t ulBatch)
{
    tdstBandSlot* a_stSlots = R.p_stSlots.load(std::memory_order_relaxed);
    const int32_t lBands = int32_t(R.a_stBatch[ulBatch & 1].a_a_ulBand.size());
    // The batch drawn behind: the caller takes only its bands no thread has
    // (fn_vAwaitBatch), not the next one's, and is back at its own frame as
    // soon as the workers end it.
    if (ulBatch == R.ulBatch) fn_vDrawBands(R);
    fn_vAwaitBatch(R, a_stSlots, ulBatch, lBands);
    fn_vRetire(R, ulBatch);
}

// Draws what is queued, copying the colour rows to a_p_uwTo as each band is
// done and calling fn_vCopied once all are; with bBehind, shared drawing
// goes on behind the caller (fn_vSrCopyBehind).
void fn_vSubmit(tdstSrRaster& R, uint16_t* const* a_p_uwTo, int32_t lCopies, tdfn_vCopied fn_vCopied,
                void* p_vCopied, bool bBehind)
{
    tdstBatch& B = fn_rQueueing(R);
    bool bShare = false;
    if (B.a_stQueue.empty() && B.a_stClears.empty()) {
        // Drawing reaches the buffers in submission order.
        if (R.bBehind) fn_vDrawBatch(R, R.ulBatch);
        fn_vCopyRows(R.stTarget, a_p_uwTo, lCopies, 0, R.stTarget.lHeight);
        if (fn_vCopied) fn_vCopied(p_vCopied);
    } else {
        // The batch drawn behind may still be drawn: each band of this one
        // waits only for its own band of that one.
        const uint32_t ulBefore = R.ulBatch;
        const bool bBefore = R.bBehind;
        const int32_t lBands = int32_t(B.a_a_ulBand.size());
        for (int32_t i = 0; i < lCopies; ++i) B.a_p_uwCopy[size_t(i)] = a_p_uwTo[i];
        B.lCopies = lCopies;
        B.fn_vCopied = fn_vCopied;
        B.p_vCopied = p_vCopied;
        R.ulBatch = (R.ulBatch + 1) & k_ulBatchMask;
        R.a_stBandsDone[R.ulBatch & 1].l.store(0, std::memory_order_relaxed);
        R.ullOffer.store(fn_ullOffer(R.ulBatch, lBands), std::memory_order_release);
        // Waking the workers costs more than a few rows take to draw.
        bShare = R.llQueuedRows >= k_llShareRows;
        // Again if woken ahead: a worker that gave up waiting sleeps. Not
        // woken ahead of a batch like one drawn behind the caller: its
        // wake-ups keep no one waiting, and workers would spin for it while
        // the caller works out its scene.
        if (bShare) {
            fn_vWakeFor(R, R.ulBatch);
            R.llAheadRows = bBehind ? INT64_MAX : R.llQueuedRows * k_llAheadEighths / 8;
        }
        R.bWokenAhead = false;
        R.llQueuedRows = 0;
        if (fn_p_stCensus()) {
            static std::atomic<uint64_t>* s_p_ullBatches = fn_p_ullCensusCounter("batches drawn by every thread");
            static std::atomic<uint64_t>* s_p_ullAlone = fn_p_ullCensusCounter("batches drawn by the caller alone");
            (bShare ? s_p_ullBatches : s_p_ullAlone)->fetch_add(1, std::memory_order_relaxed);
        }
        R.bBehind = true;
        // The batch before's store takes the next queue: it must be done.
        // Meanwhile the caller draws bands of this one.
        if (bBefore) fn_vDrawBatch(R, ulBefore);
        if (!(bShare && bBehind)) fn_vDrawBatch(R, R.ulBatch);
    }
    fn_vWriteCensus(false);
    // Only the current state can still be used; the others go with the
    // batch drawn behind, the last that can read them.
    if (R.a_p_stSettled.size() > 1) {
        const auto itEnd = R.a_p_stSettled.end() - 1;
        if (R.bBehind)
            std::move(R.a_p_stSettled.begin(), itEnd, std::back_inserter(B.a_p_stRetired));
        R.a_p_stSettled.erase(R.a_p_stSettled.begin(), itEnd);
    }
}

// Entry ulEntry (a triangle, or a clear) queued in the bands of rows
// lY0..lY1 (exclusive); the queue drawn once its kind holds ulKindCount.
void fn_vQueueRows(tdstSrRaster& R, uint32_t ulEntry, int32_t lY0, int32_t lY1, size_t ulKindCount)
{
    R.llQueuedRows += lY1 - lY0;
    fn_vWakeAhead(R);
    std::vector<std::vector<uint32_t>>& a_a_ulBand = fn_rQueueing(R).a_a_ulBand;
    for (int32_t lBand = lY0 >> k_lBandShift; lBand <= (lY1 - 1) >> k_lBandShift; ++lBand)
        a_a_ulBand[size_t(lBand)].push_back(ulEntry);
    if (ulKindCount >= k_ulQueueLimit) fn_vSubmit(R, nullptr, 0, nullptr, nullptr, true);
}

} // namespace

void fn_vSrFinish(tdstSrRaster* p_R)
{
    fn_vSubmit(*p_R, nullptr, 0, nullptr, nullptr, false);
}

void fn_vSrCopyBehind(tdstSrRaster* p_R, uint16_t* p_uwTo, uint16_t* p_uwAlsoTo, void (*fn_vCopied)(void*),
                      void* p_vCopied)
{
    uint16_t* a_p_uw[2];
    int32_t lCount = 0;
    for (uint16_t* p_uw : {p_uwTo, p_uwAlsoTo})
        if (p_uw != nullptr && p_R->stTarget.p_uwColor != nullptr) a_p_uw[lCount++] = p_uw;
    fn_vSubmit(*p_R, a_p_uw, lCount, fn_vCopied, p_vCopied, true);
}

namespace {

// A band claimed and done by batch ulBatch, free for the next.
void fn_vFreeSlot(tdstBandSlot& st, uint32_t ulBatch)
{
    st.ulClaim.store(ulBatch, std::memory_order_relaxed);
    st.ulDone.store(ulBatch, std::memory_order_relaxed);
}

} // namespace

void fn_vSrSetTarget(tdstSrRaster* p_R, const tdstSrTarget& stTarget)
{
    fn_vSrFinish(p_R);
    p_R->stTarget = stTarget;
    p_R->a_p_stSettled.clear();
    const int32_t lBands = (std::max(stTarget.lHeight, 0) + (1 << k_lBandShift) - 1) >> k_lBandShift;
    // A target of more bands than the offer word counts is drawn by the caller alone.
    p_R->bQueue = p_R->lThreads > 1 && lBands <= k_lMaxBands;
    if (p_R->bQueue) {
        for (tdstBatch& B : p_R->a_stBatch) B.a_a_ulBand.resize(size_t(lBands));
        if (lBands > p_R->lSlots) {
            // Every band claimed and done by the last batch, free for the next.
            auto a_st = std::make_unique<tdstBandSlot[]>(size_t(lBands));
            for (int32_t l = 0; l < lBands; ++l) fn_vFreeSlot(a_st[size_t(l)], p_R->ulBatch);
            p_R->p_stSlots.store(a_st.get(), std::memory_order_release);
            p_R->a_p_stSlotArrays.push_back(std::move(a_st));
            p_R->lSlots = lBands;
        } else {
            // The same, for slots a smaller target left out of its batches:
            // still claimed by an old batch, no thread could take them, and
            // the next batch would wait for them for ever.
            tdstBandSlot* a_st = p_R->p_stSlots.load(std::memory_order_relaxed);
            for (int32_t l = 0; l < lBands; ++l) fn_vFreeSlot(a_st[size_t(l)], p_R->ulBatch);
        }
    }
}

void fn_vSrDrawTriangle(tdstSrRaster* p_R, const tdstSrState& stState, const tdstSrVertex& a, const tdstSrVertex& b,
                        const tdstSrVertex& c)
{
    tdstSrRaster& R = *p_R;
    if (R.stTarget.p_uwColor == nullptr) return;
    const tdstSettled& S = fn_rSettle(R, stState);
    if (!R.bQueue) {
        tdstTriangle T;
        if (fn_bFacing(S, a, b, c) && fn_bSetUp(R, S, a, b, c, T)) fn_vDrawTriangleRows(R, T, R.stTarget, T.lY0, T.lY1, R.stStats);
        return;
    }
    // The caller only bins the triangle by its rows; the first thread to
    // draw a band it covers sets it up (fn_p_stSetUp).
    if (!fn_bFacing(S, a, b, c)) return;
    int32_t lY0, lY1;
    fn_vRows(S.st, std::min({a.y, b.y, c.y}), std::max({a.y, b.y, c.y}), lY0, lY1);
    if (lY0 >= lY1) return;
    tdstBatch& B = fn_rQueueing(R);
    const uint32_t ulIndex = uint32_t(B.a_stQueue.size());
    if (ulIndex == B.ulSetUpRoom) {
        // No thread reads a batch's arrays before it is drawn: what they
        // held is done with.
        B.ulSetUpRoom = std::max<size_t>(1024, B.ulSetUpRoom * 2);
        B.a_stSetUp = std::make_unique_for_overwrite<tdstTriangle[]>(B.ulSetUpRoom);
        B.a_ucSetUp = std::make_unique<std::atomic<uint8_t>[]>(B.ulSetUpRoom);
    }
    B.a_stQueue.push_back({{a, b, c}, &S});
    B.a_ucSetUp[ulIndex].store(k_ucToSetUp, std::memory_order_relaxed);
    fn_vQueueRows(R, ulIndex, lY0, lY1, B.a_stQueue.size());
}

void fn_vSrDrawLine(tdstSrRaster* p_R, const tdstSrState& stState, const tdstSrVertex& a, const tdstSrVertex& b)
{
    tdstSrRaster& R = *p_R;
    if (R.stTarget.p_uwColor == nullptr || !fn_bFiniteVertex(a) || !fn_bFiniteVertex(b)) return;
    fn_vSrFinish(p_R);
    const tdstSettled& S = fn_rSettle(R, stState);
    const double dx = double(b.x) - a.x, dy = double(b.y) - a.y;
    const bool bXMajor = std::fabs(dx) >= std::fabs(dy);
    const double dStart = bXMajor ? a.x : a.y, dDelta = bXMajor ? dx : dy;
    if (dDelta == 0.0) return;
    const double dLo = std::min(dStart, dStart + dDelta), dHi = std::max(dStart, dStart + dDelta);
    const int32_t lClipMin = bXMajor ? S.st.lClipMinX : S.st.lClipMinY;
    const int32_t lClipMax = bXMajor ? S.st.lClipMaxX : S.st.lClipMaxY;
    const int32_t lFirst = fn_lCut(std::floor(dLo - 0.5), lClipMin, lClipMax);
    const int32_t lEnd = fn_lCut(std::ceil(dHi), lClipMin, lClipMax);
    double a_dA[k_lAttributes], a_dB[k_lAttributes], a_d[k_lAttributes];
    fn_vValues(a, a_dA);
    fn_vValues(b, a_dB);
    for (int32_t i = lFirst; i < lEnd; ++i) {
        const double dCentre = i + 0.5;
        if (dCentre < dLo || dCentre >= dHi) continue;
        const double t = (dCentre - dStart) / dDelta;
        // Far-off ends must not overflow the pixel index.
        const double dMinor = std::clamp(bXMajor ? a.y + t * dy : a.x + t * dx, -1e9, 1e9);
        const int32_t x = bXMajor ? i : int32_t(std::floor(dMinor));
        const int32_t y = bXMajor ? int32_t(std::floor(dMinor)) : i;
        for (int32_t k = 0; k < k_lAttributes; ++k) a_d[k] = (1.0 - t) * a_dA[k] + t * a_dB[k];
        fn_vDrawPixel(R, S, x, y, a_d);
    }
}

void fn_vSrDrawPoint(tdstSrRaster* p_R, const tdstSrState& stState, const tdstSrVertex& a)
{
    tdstSrRaster& R = *p_R;
    if (R.stTarget.p_uwColor == nullptr || !fn_bFiniteVertex(a)) return;
    fn_vSrFinish(p_R);
    const tdstSettled& S = fn_rSettle(R, stState);
    const double x = std::floor(a.x), y = std::floor(a.y);
    if (x < 0 || y < 0 || x >= R.stTarget.lWidth || y >= R.stTarget.lHeight) return;
    double a_d[k_lAttributes];
    fn_vValues(a, a_d);
    fn_vDrawPixel(R, S, int32_t(x), int32_t(y), a_d);
}

void fn_vSrClear(tdstSrRaster* p_R, const tdstSrState& stState, uint16_t uwColor, uint16_t uwDepth)
{
    tdstSrRaster& R = *p_R;
    if (R.stTarget.p_uwColor == nullptr) return;
    tdstSrState s = stState;
    fn_vSrCutClip(s, R.stTarget.lWidth, R.stTarget.lHeight);
    if (!s.bRgbMask && !(s.bDepthMask && R.stTarget.p_uwDepth != nullptr)) return;
    if (s.lClipMaxX <= s.lClipMinX || s.lClipMaxY <= s.lClipMinY) return;
    // The board's "pixels drawn" includes what its clears fill.
    if (s.bRgbMask) R.stStats.ulOut += uint32_t(s.lClipMaxX - s.lClipMinX) * uint32_t(s.lClipMaxY - s.lClipMinY);
    const tdstClear C = {s.lClipMinX, s.lClipMinY, s.lClipMaxX, s.lClipMaxY, s.bRgbMask != 0, s.bDepthMask != 0,
                         uwColor, uwDepth};
    if (!R.bQueue) {
        fn_vClearRows(R.stTarget, C, C.lMinY, C.lMaxY);
        return;
    }
    // Queued like a triangle: each band clears its rows in turn with its
    // drawing, in the order called.
    tdstBatch& B = fn_rQueueing(R);
    const uint32_t ulEntry = uint32_t(B.a_stClears.size()) | k_ulClearEntry;
    B.a_stClears.push_back(C);
    fn_vQueueRows(R, ulEntry, C.lMinY, C.lMaxY, B.a_stClears.size());
}

void fn_vSrUseWholeValueSpans(tdstSrRaster* p_R, bool bOn)
{
    fn_vSrFinish(p_R);
    p_R->bWholeValueSpans = bOn;
    p_R->a_p_stSettled.clear();
}

tdstSrStats fn_stSrStats(tdstSrRaster* p_R)
{
    fn_vSrFinish(p_R);
    return p_R->stStats;
}

void fn_vSrResetStats(tdstSrRaster* p_R)
{
    fn_vSrFinish(p_R);
    p_R->stStats = {};
}

bool fn_bSrDownload(tdstSrRaster* p_R, int32_t lTmu, uint32_t ulStart, const void* p_vData, uint32_t ulBytes)
{
    tdstSrRaster& R = *p_R;
    if (lTmu < 0 || lTmu >= R.lTmuCount || p_vData == nullptr) return false;
    if (uint64_t(ulStart) + ulBytes > R.ulTextureBytes) return false;
    fn_vSrFinish(p_R);
    std::vector<uint8_t>& a_uc = R.a_a_ucMemory[lTmu];
    if (a_uc.size() != R.ulTextureBytes) {
        a_uc.assign(R.ulTextureBytes, 0);
        ++R.ulMemoryGeneration; // level addresses are worked out again
    }
    std::memcpy(a_uc.data() + ulStart, p_vData, ulBytes);
    fn_vDropWidened(R, [&](const tdstWidened& st) {
        return st.lTmu == lTmu && st.ulStart < ulStart + ulBytes && ulStart < st.ulStart + st.ulBytes;
    });
    return true;
}

void fn_vSrPalette(tdstSrRaster* p_R, const uint32_t* a_ulEntries, int32_t lStart, int32_t lEnd)
{
    if (a_ulEntries == nullptr) return;
    lStart = std::max(lStart, 0);
    lEnd = std::min(lEnd, 255);
    bool bChanged = false;
    for (int32_t i = lStart; i <= lEnd; ++i) bChanged |= p_R->a_ulPalette[i] != (a_ulEntries[i] & 0xFFFFFF);
    if (!bChanged) return;
    fn_vSrFinish(p_R);
    for (int32_t i = lStart; i <= lEnd; ++i) p_R->a_ulPalette[i] = a_ulEntries[i] & 0xFFFFFF;
    // Settled states find the palettised levels widened through this palette
    // (fn_p_ulWidened).
    ++p_R->ulMemoryGeneration;
}

int32_t fn_lSrTexelBytes(int32_t lFormat)
{
    switch (lFormat) {
    case SR_TEXFMT_INTENSITY_8:
    case SR_TEXFMT_P_8: return 1;
    case SR_TEXFMT_RGB_565:
    case SR_TEXFMT_ARGB_4444:
    case SR_TEXFMT_AP_88: return 2;
    default: return 0;
    }
}

bool fn_bSrValidLevels(int32_t lSmallLod, int32_t lLargeLod, int32_t lAspect, int32_t lFormat)
{
    return lSmallLod >= SR_LOD_LOG2_1 && lLargeLod <= SR_LOD_LOG2_256 && lSmallLod <= lLargeLod &&
           lAspect >= SR_ASPECT_LOG2_1x8 && lAspect <= SR_ASPECT_LOG2_8x1 && fn_lSrTexelBytes(lFormat) > 0;
}

uint32_t fn_ulSrLevelsBytes(int32_t lSmallLod, int32_t lLargeLod, int32_t lAspect, int32_t lFormat)
{
    uint32_t ulBytes = 0;
    for (int32_t l = lLargeLod; l >= lSmallLod && l >= 0; --l) {
        int32_t w, h;
        fn_vLevelSize(l, lAspect, w, h);
        ulBytes += uint32_t(w * h * fn_lSrTexelBytes(lFormat));
    }
    return ulBytes;
}

void fn_vSrCutClip(tdstSrState& s, int32_t lWidth, int32_t lHeight)
{
    s.lClipMinX = std::clamp(s.lClipMinX, 0, lWidth);
    s.lClipMaxX = std::clamp(s.lClipMaxX, s.lClipMinX, lWidth);
    s.lClipMinY = std::clamp(s.lClipMinY, 0, lHeight);
    s.lClipMaxY = std::clamp(s.lClipMaxY, s.lClipMinY, lHeight);
}

uint16_t fn_uwSrEncodeW(double w)
{
    if (std::isnan(w)) return 0xFFFF;
    return fn_uwEncodeFiniteW(w);
}

double fn_dSrFogIndexToW(int32_t i)
{
    return k_stTables.a_dFogW[std::clamp(i, 0, SR_FOG_TABLE_SIZE - 1)];
}
