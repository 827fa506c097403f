// ui/hudelements.cpp — HUD elements at run time.
#include "hudelements.h"
#include "ui_internal.h"

#include "camera.h"
#include "datapath.h"
#include "enginedll.h"
#include "hudfonts.h"
#include "hudrace.h"
#include "frametime.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstring>

// Layout turns file coordinates into screen pixels, fades advance on the frame time, and drawing
// combines the two and hands texts and boxes to the renderer. The order matters: views are set
// first, then frames are placed on them, then texts inside their frames, as fn_vLayoutHudViews
// does. Elements live in the shared HUD tables, one copy per view, and nearly all lookups go
// through fn_p_stElement, which answers null for a bad index or view. Drawing reads the alpha left
// by the last fade update, so fades have to be advanced each frame before texts and boxes follow
// them.
tdstHudView g_a_stHudViews[k_lHudViews] = {};

namespace {

// One hour in 16.16, which is 235929600 and still fits in int32_t.
constexpr int32_t k_lFadeOffClock = 3600 * 65536;
constexpr uint32_t k_ulSplitDisplayOption = 1u << 5;
constexpr uint32_t k_ulQuadFlat = 2;

// Stands in for the text of a missing item, so callers can write without testing the pointer. All
// missing items share it, and its content means nothing.
char g_szSpareText[k_lHudNameSize];
int32_t g_lLanguageColumn = -1;   // found on first use

bool fn_bView(int32_t lView)
{
    return lView >= 0 && lView < k_lHudViews;
}

// The count is clamped to the table's capacity before the test, so even a wrong count cannot lead
// outside the array.
template <typename T, int32_t N>
T* fn_p_stElement(tdstHudTable<T, N>& stTable, int32_t lIndex, int32_t lView)
{
    if (lIndex < 0 || lIndex >= std::clamp(stTable.lCount, 0, N) || !fn_bView(lView)) return nullptr;
    return &stTable.a_stView[lView][lIndex];
}

bool fn_bSplitScreen()
{
    return g_stHudRace.bTwoLocalPlayers || (g_stHudRace.ulDisplayOptions & k_ulSplitDisplayOption);
}

// HUD layouts come from files a player can swap: whatever a coordinate or
// size holds, positions stay within this many pixels of the screen, where
// the sums of the layout cannot overflow.
constexpr double k_dScreenRange = 1 << 20;

int32_t fn_lToScreen(double d)
{
    // The negated test also catches NaN, which fails every ordered comparison and becomes 0 here.
    // Converting NaN or a value beyond int32_t would be undefined behaviour, so the limits have to
    // be applied before the cast.
    if (!(d > -k_dScreenRange)) return d != d ? 0 : -int32_t(k_dScreenRange);
    if (d > k_dScreenRange) return int32_t(k_dScreenRange);
    return int32_t(d);
}

int32_t fn_lRound(double d)
{
    // Adds a half and then truncates towards zero: 319.5 gives 320, and -2.6 gives -2.
    return fn_lToScreen(d + 0.5);
}

// A coordinate against a rectangle's edges and size.
int32_t fn_lResolve(const tdstHudCoord& st, int32_t lLow, int32_t lHigh, int32_t lSize)
{
    // A reference of -1 measures from the high edge, any other from the low one. Kind 1 is an
    // offset in pixels, other kinds a share of the size. On a view from 0 to 640, a share of 0.25
    // from the low edge gives 160, and -10 pixels from the high edge gives 630.
    const int32_t lBase = st.lRef == -1 ? lHigh : lLow;
    if (st.lKind == 1) return lBase + fn_lToScreen(st.fValue);
    return lBase + fn_lRound(double(lSize) * st.fValue);
}

// Fade times are whole 16.16 seconds from the file: their sums saturate
// instead of wrapping.
int32_t fn_lAddTime(int64_t llA, int64_t llB)
{
    return int32_t(std::clamp<int64_t>(llA + llB, INT32_MIN, INT32_MAX));
}

// Alpha rising over the fade-in after the delay (the maximum at once for
// a zero fade-in).
float fn_fRise(const tdstHudFade& st)
{
    if (st.lClock < st.lDelay) return 0.0f;
    // Testing for a zero or negative fade-in here also keeps the division below from dividing by
    // zero. With a delay of 1 s, a fade-in of 2 s and a maximum of 200, a clock at 2 s gives 100.
    if (st.lFadeIn <= 0 || st.lClock >= fn_lAddTime(st.lDelay, st.lFadeIn)) return st.fMaxAlpha;
    return st.fMaxAlpha * float(int64_t(st.lClock) - st.lDelay) / float(st.lFadeIn);
}

// Alpha falling over the fade-out before the end (0 at once for a zero
// fade-out).
float fn_fFall(const tdstHudFade& st)
{
    if (st.lClock >= st.lEnd) return 0.0f;
    // The fade-out is negated in 64 bits because negating INT32_MIN in 32 bits would overflow.
    // Before the fade-out begins the answer is the maximum, which gives state 1 its steady stretch
    // between rise and fall.
    if (st.lFadeOut <= 0 || st.lClock < fn_lAddTime(st.lEnd, -int64_t(st.lFadeOut))) return st.fMaxAlpha;
    return st.fMaxAlpha * float(int64_t(st.lEnd) - st.lClock) / float(st.lFadeOut);
}

// State 0 rises and then holds, 1 rises, holds and falls, 2 stays at the maximum, and 3 only
// falls. State 4 is off: it lands in the default case and is left untouched.
void fn_vUpdateFade(tdstHudFade& st, int32_t lDelta)
{
    const int32_t lRisen = fn_lAddTime(st.lDelay, st.lFadeIn);
    switch (st.lState) {
    case 0:
        st.lClock = fn_lAddTime(st.lClock, lDelta);
        st.fAlpha = fn_fRise(st);
        // The clock waits at the end of the rise. If it ran on, it could pass lEnd during a long
        // hold, and a later change to state 3 would cut the item off instead of fading it out.
        if (st.lClock >= lRisen) st.lClock = lRisen;
        break;
    case 1:
        st.lClock = fn_lAddTime(st.lClock, lDelta);
        st.fAlpha = st.lClock < lRisen ? fn_fRise(st) : fn_fFall(st);
        break;
    case 2: st.fAlpha = st.fMaxAlpha; break;
    case 3:
        st.lClock = fn_lAddTime(st.lClock, lDelta);
        st.fAlpha = fn_fFall(st);
        break;
    default: return;
    }
    // Only the states that fall can finish. State 0 has no end of its own and holds until another
    // state is set.
    if ((st.lState == 1 || st.lState == 3) && st.lClock >= st.lEnd) {
        st.fAlpha = 0.0f;
        st.lState = 4;
    }
}

tdstPolice* fn_p_stTextFont(const tdstHudText& st)
{
    return static_cast<tdstPolice*>(fn_p_vGetFont(st.lFont));
}

// The alpha an item is drawn with: its fade's, or the given one without a
// fade; <= 0 draws nothing.
float fn_fTextAlpha(const tdstHudText& st, int32_t lView, float fAlpha)
{
    if (st.lFade < 0) return fAlpha;
    float f = 0.0f;
    // A fade index outside the table leaves f at 0, so such an item is not drawn.
    fn_lGetHudFadeAlpha(st.lFade, lView, &f);
    return f;
}

void fn_vDrawText(const tdstHudText& st, const char* szText, int32_t lX, int32_t lY, float fAlpha)
{
    tdstPolice* p_stFont = fn_p_stTextFont(st);
    if (!p_stFont || fAlpha <= 0.0f) return;
    fn_xCall3DEngine(g_st3DEngineDll.fn_vDisplayForGrndPolice, p_stFont, lX, lY, st.lAlign, szText, fAlpha, 0);
}

} // namespace

void fn_vSetHudViews(int32_t lLeft, int32_t lTop, int32_t lRight, int32_t lBottom)
{
    auto Set = [](tdstHudView& st, int32_t l, int32_t t, int32_t r, int32_t b) {
        st.lLeft = std::min(l, r), st.lRight = std::max(l, r);
        st.lTop = std::min(t, b), st.lBottom = std::max(t, b);
        st.lWidth = st.lRight - st.lLeft;
        st.lHeight = st.lBottom - st.lTop;
    };
    // Split screen ignores the given rectangle and uses fixed halves, with row 240 belonging to
    // neither. Otherwise both views get the same rectangle, so layout code can go through both in
    // either mode.
    if (fn_bSplitScreen()) {
        Set(g_a_stHudViews[0], 0, 0, 639, 239);
        Set(g_a_stHudViews[1], 0, 241, 639, 479);
    } else {
        for (tdstHudView& st : g_a_stHudViews) Set(st, lLeft, lTop, lRight, lBottom);
    }
}

// The scales act only on a right or bottom given as a width or height; edges given as positions
// ignore them. Left and top are resolved first because such extents are added to them.
void fn_vLayoutHudFrame(int32_t lFrame, int32_t lView, float fScaleX, float fScaleY)
{
    tdstHudFrame* p_st = fn_p_stElement(g_stHudFrames, lFrame, lView);
    if (!p_st) return;
    tdstHudFrame& st = *p_st;
    const tdstHudView& stV = g_a_stHudViews[lView];
    st.stLeft.lValue = fn_lResolve(st.stLeft, stV.lLeft, stV.lRight, stV.lWidth);
    st.stTop.lValue = fn_lResolve(st.stTop, stV.lTop, stV.lBottom, stV.lHeight);
    if (st.bRightIsWidth) {
        const double dWidth = st.stRight.lKind == 1 ? double(fScaleX) * st.stRight.fValue
                                                    : double(fScaleX) * fn_lRound(double(stV.lWidth) * st.stRight.fValue);
        // The right edge is the last pixel inside the frame, hence the -1: left 100 and width 50
        // give 149. lWidth below is the distance between the edges, here 49.
        st.stRight.lValue = st.stLeft.lValue + fn_lToScreen(dWidth) - 1;
    } else {
        st.stRight.lValue = fn_lResolve(st.stRight, stV.lLeft, stV.lRight, stV.lWidth);
    }
    if (st.bBottomIsHeight) {
        const double dHeight = st.stBottom.lKind == 1
                                   ? double(fScaleY) * st.stBottom.fValue
                                   : double(fScaleY) * fn_lRound(double(stV.lHeight) * st.stBottom.fValue);
        st.stBottom.lValue = st.stTop.lValue + fn_lToScreen(dHeight) - 1;
    } else {
        st.stBottom.lValue = fn_lResolve(st.stBottom, stV.lTop, stV.lBottom, stV.lHeight);
    }
    // A negative scale or size puts the edges in reverse order. Swapping them before the sizes are
    // taken keeps lWidth and lHeight from going negative.
    if (st.stLeft.lValue > st.stRight.lValue) std::swap(st.stLeft.lValue, st.stRight.lValue);
    if (st.stTop.lValue > st.stBottom.lValue) std::swap(st.stTop.lValue, st.stBottom.lValue);
    st.lWidth = st.stRight.lValue - st.stLeft.lValue;
    st.lHeight = st.stBottom.lValue - st.stTop.lValue;
}

// Places a text in its frame, or directly on the view when its frame index leads nowhere. The
// frame's lValue fields are read as they stand, so fn_vLayoutHudFrame must have run for that frame
// and view first.
void fn_vResolveHudText(int32_t lText, int32_t lView)
{
    tdstHudText* p_st = fn_p_stElement(g_stHudTexts, lText, lView);
    if (!p_st) return;
    const tdstHudFrame* p_stFrame = fn_p_stElement(g_stHudFrames, p_st->lFrame, lView);
    if (!p_stFrame) {
        const tdstHudView& stV = g_a_stHudViews[lView];
        p_st->stX.lValue = fn_lResolve(p_st->stX, stV.lLeft, stV.lRight, stV.lWidth);
        p_st->stY.lValue = fn_lResolve(p_st->stY, stV.lTop, stV.lBottom, stV.lHeight);
        return;
    }
    auto Resolve = [](const tdstHudCoord& st, int32_t lLow, int32_t lHigh, int32_t lSize) {
        // Inside a frame, a reference below -1 counts from screen position 0 instead of a frame
        // edge, though a share is still taken of the frame's size.
        const int32_t lBase = st.lRef < -1 ? 0 : st.lRef == -1 ? lHigh : lLow;
        return lBase + (st.lKind == 1 ? fn_lToScreen(st.fValue) : fn_lRound(double(lSize) * st.fValue));
    };
    p_st->stX.lValue =
        Resolve(p_st->stX, p_stFrame->stLeft.lValue, p_stFrame->stRight.lValue, p_stFrame->lWidth);
    p_st->stY.lValue =
        Resolve(p_st->stY, p_stFrame->stTop.lValue, p_stFrame->stBottom.lValue, p_stFrame->lHeight);
}

void fn_vLayoutHudViews()
{
    fn_vSetHudViews(0, 0, 640, 480);
    for (int32_t v = 0; v < k_lHudViews; ++v) {
        // All frames of a view are laid out before its texts, which are placed from the frames'
        // finished edges.
        for (int32_t i = 0; i < g_stHudFrames.lCount; ++i) fn_vLayoutHudFrame(i, v, 1.0f, 1.0f);
        for (int32_t i = 0; i < g_stHudTexts.lCount; ++i) fn_vResolveHudText(i, v);
    }
}

// Answers 0 on success, -2 for a negative index and -1 for an index or view outside the table. On
// failure the outputs are left untouched, and a null output pointer is skipped.
int32_t fn_vGetHudFrameRect(int32_t lFrame, int32_t lView, int32_t* p_lLeft, int32_t* p_lTop, int32_t* p_lRight,
                            int32_t* p_lBottom)
{
    if (lFrame < 0) return -2;
    const tdstHudFrame* p_st = fn_p_stElement(g_stHudFrames, lFrame, lView);
    if (!p_st) return -1;
    if (p_lLeft) *p_lLeft = p_st->stLeft.lValue;
    if (p_lTop) *p_lTop = p_st->stTop.lValue;
    if (p_lRight) *p_lRight = p_st->stRight.lValue;
    if (p_lBottom) *p_lBottom = p_st->stBottom.lValue;
    return 0;
}

int32_t fn_vGetHudTextPos(int32_t lText, int32_t lView, int32_t* p_lX, int32_t* p_lY)
{
    if (lText < 0) return -2;
    const tdstHudText* p_st = fn_p_stElement(g_stHudTexts, lText, lView);
    if (!p_st) return -1;
    if (p_lX) *p_lX = p_st->stX.lValue;
    if (p_lY) *p_lY = p_st->stY.lValue;
    return 0;
}

char* fn_pGetHudTextBuffer(int32_t lText, int32_t lView)
{
    tdstHudText* p_st = fn_p_stElement(g_stHudTexts, lText, lView);
    return p_st ? p_st->szText : g_szSpareText;
}

int32_t fn_lGetHudTextAlign(int32_t lText, int32_t lView)
{
    const tdstHudText* p_st = fn_p_stElement(g_stHudTexts, lText, lView);
    return p_st ? p_st->lAlign : -1;
}

int32_t fn_vSetHudFadeState(int32_t lFade, int32_t lView, int32_t lState)
{
    if (lFade < 0) return -2;
    tdstHudFade* p_st = fn_p_stElement(g_stHudFades, lFade, lView);
    // State 4 is refused here; it is reached through fn_vUpdateFade at the end of a fall, or
    // through fn_vStopHudFades.
    if (!p_st || lState < 0 || lState > 3) return -1;
    tdstHudFade& st = *p_st;
    if (lState == 3) {
        const int32_t lInEnd = fn_lAddTime(st.lDelay, st.lFadeIn);
        const int32_t lOutStart = fn_lAddTime(st.lEnd, -int64_t(st.lFadeOut));
        if (st.lClock < st.lDelay) {
            // Nothing has shown yet, so the clock jumps to the end and the next update switches
            // the fade off.
            st.lClock = st.lEnd;
        } else if (st.lClock < lInEnd && st.lFadeIn > 0) {
            // Done in [0, 1) of the fade-in: the same share of the fade-out is left.
            const double dDone = double(int64_t(st.lClock) - st.lDelay) / st.lFadeIn;
            // This starts the fall at the alpha the rise had reached, so there is no jump. With a
            // delay of 1 s, a fade-in of 2 s and the clock at 1.5 s, a quarter is done; with a
            // fade-out of 4 s ending at 20 s, the clock goes to 19 s, where a quarter of the
            // maximum is left.
            st.lClock = fn_lAddTime(st.lEnd, -int64_t(dDone * st.lFadeOut));
        } else if (st.lClock < lOutStart) {
            // A fully risen fade skips the rest of its hold. A clock already inside the fade-out
            // stays where it is, so asking again does not restart the fall.
            st.lClock = lOutStart;
        }
    } else {
        // State 2 sets the clock to the end of the rise, so that a later state 3 finds the fade
        // fully risen and plays a whole fade-out. The alpha stays 0 until the next update computes
        // it.
        st.lClock = lState == 2 ? fn_lAddTime(st.lDelay, st.lFadeIn) : 0;
        st.fAlpha = 0.0f;
    }
    st.lState = lState;
    return 0;
}

void fn_vUpdateHudFades(int32_t lViewCount)
{
    for (int32_t v = 0; v < std::clamp(lViewCount, 0, k_lHudViews); ++v)
        for (int32_t i = 0; i < std::clamp(g_stHudFades.lCount, 0, g_stHudFades.k_lLimit); ++i)
            fn_vUpdateFade(g_stHudFades.a_stView[v][i], g_lFrameDelta);
}

void fn_vStartIntroFades(int32_t lViewCount)
{
    // Moves the clocks by the same frame time as a direct call to fn_vUpdateHudFades, so doing
    // both in one frame would run the fades at double speed.
    fn_vUpdateHudFades(lViewCount);
}

void fn_vStopHudFades()
{
    // Goes through the whole array of each view, beyond the count of loaded fades.
    for (int32_t v = 0; v < k_lHudViews; ++v)
        for (tdstHudFade& st : g_stHudFades.a_stView[v]) {
            st.lState = 4;
            st.fAlpha = 0.0f;
            st.lClock = k_lFadeOffClock;
        }
}

int32_t fn_lGetHudFadeAlpha(int32_t lFade, int32_t lView, float* p_fAlpha)
{
    if (lFade < 0) return -2;
    const tdstHudFade* p_st = fn_p_stElement(g_stHudFades, lFade, lView);
    if (!p_st) return -1;
    if (p_fAlpha) *p_fAlpha = p_st->fAlpha;
    return 0;
}

int32_t fn_lIsHudFadeOn(int32_t lFade, int32_t lView)
{
    if (lFade < 0) return -2;
    const tdstHudFade* p_st = fn_p_stElement(g_stHudFades, lFade, lView);
    // 0 means on and -1 means off or missing, so compare the result with 0 rather than using it as
    // a truth value.
    return p_st && p_st->lState != 4 ? 0 : -1;
}

int32_t fn_lGetHudFadeState(int32_t lFade, int32_t lView)
{
    if (lFade < 0) return -2;
    const tdstHudFade* p_st = fn_p_stElement(g_stHudFades, lFade, lView);
    return p_st ? p_st->lState : -1;
}

void fn_vDrawHudText(int32_t lText, float fAlpha, int32_t lView)
{
    const tdstHudText* p_st = fn_p_stElement(g_stHudTexts, lText, lView);
    // fAlpha counts only for a text without a fade; otherwise the fade's alpha replaces it.
    if (p_st) fn_vDrawText(*p_st, p_st->szText, p_st->stX.lValue, p_st->stY.lValue, fn_fTextAlpha(*p_st, lView, fAlpha));
}

void fn_vDrawHudTextString(int32_t lText, const char* szText, float fAlpha, int32_t lView)
{
    const tdstHudText* p_st = fn_p_stElement(g_stHudTexts, lText, lView);
    if (p_st && szText)
        fn_vDrawText(*p_st, szText, p_st->stX.lValue, p_st->stY.lValue, fn_fTextAlpha(*p_st, lView, fAlpha));
}

void fn_vDrawHudTextAt(int32_t lText, int32_t lX, int32_t lY, float fAlpha, int32_t lView)
{
    const tdstHudText* p_st = fn_p_stElement(g_stHudTexts, lText, lView);
    if (p_st) fn_vDrawText(*p_st, p_st->szText, lX, lY, fn_fTextAlpha(*p_st, lView, fAlpha));
}

void fn_vDrawHudTextChar(int32_t lText, int32_t lIndex, float fAlpha, int32_t lView)
{
    const tdstHudText* p_st = fn_p_stElement(g_stHudTexts, lText, lView);
    // strnlen stops at the buffer's size, so a text without its final zero is not read past the
    // end.
    if (!p_st || lIndex < 0 || lIndex >= int32_t(strnlen(p_st->szText, k_lHudNameSize))) return;
    const char sz[2] = {p_st->szText[lIndex], '\0'};
    // The character is drawn at the item's own position, not where it would stand within the whole
    // text.
    fn_vDrawText(*p_st, sz, p_st->stX.lValue, p_st->stY.lValue, fn_fTextAlpha(*p_st, lView, fAlpha));
}

int32_t fn_lHudTextAlignedWidth(int32_t lText, int32_t lView)
{
    const tdstHudText* p_st = fn_p_stElement(g_stHudTexts, lText, lView);
    if (!p_st) return 0;
    int32_t lWidth = 0, lHeight = 0;
    fn_vMeasureText(fn_p_stTextFont(*p_st), p_st->szText, 0, &lHeight, &lWidth);
    // The horizontal shift from the item's x to the text's left edge: for a width of 100,
    // alignment 2 gives -100, alignment 3 gives -50, and the others 0.
    return p_st->lAlign == 2 ? -lWidth : p_st->lAlign == 3 ? -lWidth / 2 : 0;
}

void fn_vDrawHudTextBox(int32_t lText, int32_t lLeftX, int32_t lRightX, int32_t lYOffset)
{
    const tdstHudText* p_st = fn_p_stElement(g_stHudTexts, lText, 0);
    if (!p_st) return;
    int32_t lAlpha = 32;
    if (p_st->lFade >= 0) {
        float fAlpha = 0.0f;
        fn_lGetHudFadeAlpha(p_st->lFade, 0, &fAlpha);
        if (fAlpha <= 0.0f) return;
        if (fAlpha != 255.0f) lAlpha = int32_t(fAlpha);
    }
    int32_t lWidth = 0, lHeight = 0;
    fn_vMeasureText(fn_p_stTextFont(*p_st), p_st->szText, 0, &lHeight, &lWidth);
    // The box rises from the text's y by the measured text height: y 400, offset 4 and height 20
    // give a box from 384 to 404.
    const int32_t lBottom = p_st->stY.lValue + lYOffset;
    const int32_t lTop = lBottom - lHeight;
    tdstPoliceQuad stQuad{};
    stQuad.ulFlags = k_ulQuadFlat;
    stQuad.lTextureSlot = -1;
    const int32_t a_lX[4] = {lLeftX, lRightX, lRightX, lLeftX}, a_lY[4] = {lTop, lTop, lBottom, lBottom};
    for (int32_t c = 0; c < 4; ++c) stQuad.a_stCorner[c] = {a_lX[c], a_lY[c], 0, 0, 128, lAlpha, 0.0f, 0.0f};
    fn_xCall3DEngine(g_st3DEngineDll.fn_vDisplayPoliceQuadrilatere, &stQuad);
}

void fn_vDrawHudFocusBox(int32_t lBox, int32_t lView)
{
    const tdstHudFocusBox* p_st = fn_p_stElement(g_stHudFocusBoxes, lBox, lView);
    if (!p_st) return;
    int32_t l = 0, t = 0, r = 0, b = 0;
    if (fn_vGetHudFrameRect(p_st->lFrame, lView, &l, &t, &r, &b) != 0) return;
    int32_t lAlpha = 55;
    float fAlpha = 0.0f;
    // The box runs against its fade: a fade alpha of 255 gives 0 and one of 200 gives 55, the same
    // value a box without a fade gets.
    if (fn_lGetHudFadeAlpha(p_st->lFade, lView, &fAlpha) == 0) lAlpha = 255 - int32_t(fAlpha);
    tdstPoliceQuad stQuad{};
    stQuad.ulFlags = k_ulQuadFlat;
    stQuad.lTextureSlot = -1;
    const int32_t a_lX[4] = {l, r, r, l}, a_lY[4] = {t, t, b, b};
    for (int32_t c = 0; c < 4; ++c) stQuad.a_stCorner[c] = {a_lX[c], a_lY[c], 128, 128, 128, lAlpha, 0.0f, 0.0f};
    fn_xCall3DEngine(g_st3DEngineDll.fn_vDisplayPoliceQuadrilatere, &stQuad);
}

void fn_vSetHudFocusBoxFrame(int32_t lBox, int32_t lView, int32_t lFrame)
{
    tdstHudFocusBox* p_st = fn_p_stElement(g_stHudFocusBoxes, lBox, lView);
    // An index outside the frame table is ignored, and the box keeps its former frame.
    if (p_st && lFrame >= 0 && lFrame < g_stHudFrames.lCount) p_st->lFrame = lFrame;
}

void fn_vStepHudWinclip(int32_t lWinclip, int32_t lView)
{
    tdstHudWinclip* p_st = fn_p_stElement(g_stHudWinclips, lWinclip, lView);
    // Runs through phases 0 to 5 and returns to 0 after 5, the same range fn_vSetHudWinclipPhase
    // accepts.
    if (p_st) p_st->lPhase = (p_st->lPhase + 1) % 6;
}

void fn_vSetHudWinclipPhase(int32_t lWinclip, int32_t lView, int32_t lPhase)
{
    tdstHudWinclip* p_st = fn_p_stElement(g_stHudWinclips, lWinclip, lView);
    if (p_st && lPhase >= 0 && lPhase <= 5) p_st->lPhase = lPhase;
}

int32_t fn_lHudViewOfCar(int32_t lCar)
{
    // Without split screen only the first camera is looked at, so a car followed by the second one
    // gives -1.
    const int32_t lViews = fn_bSplitScreen() ? 2 : 1;
    for (int32_t v = 0; v < lViews; ++v)
        if (g_a_stCameras[v].lFollowedCar == lCar) return v;
    return -1;
}

int32_t fn_lHudViewOfPlayer(int32_t lPlayer)
{
    return lPlayer == 0 || (lPlayer == 1 && fn_bSplitScreen()) ? lPlayer : -1;
}

int32_t fn_lHudLanguageColumn()
{
    // The column is worked out once and kept. A later change of g_szLanguage has no effect until
    // fn_vClearHudElements sets this back to -1.
    if (g_lLanguageColumn >= 0) return g_lLanguageColumn;
    struct Row {
        const char* szName;
        int32_t lColumn;
    };
    static const Row k_a_stRows[] = {{"English", 1}, {"French", 0}, {"German", 4},
                                     {"Spanish", 3}, {"Italian", 2}, {"Japanese", 1}};
    g_lLanguageColumn = 1;
    // The name may stand anywhere in g_szLanguage, with its case respected, and the first matching
    // row wins. Without a match, column 1 set above stays.
    for (const Row& st : k_a_stRows)
        if (std::strstr(g_szLanguage, st.szName)) {
            g_lLanguageColumn = st.lColumn;
            break;
        }
    return g_lLanguageColumn;
}

const char* fn_szHudLangageText(int32_t lLangage)
{
    if (lLangage < 0 || lLangage >= std::clamp(g_stHudLangages.lCount, 0, g_stHudLangages.k_lLimit))
        return "DEFAULT";
    // Labels are taken from view 0 for both views.
    return g_stHudLangages.a_stView[0][lLangage].a_szText[fn_lHudLanguageColumn()];
}

void fn_vResolveHudTextStrings()
{
    for (int32_t v = 0; v < k_lHudViews; ++v)
        for (int32_t i = 0; i < std::clamp(g_stHudTexts.lCount, 0, g_stHudTexts.k_lLimit); ++i) {
            tdstHudText& st = g_stHudTexts.a_stView[v][i];
            // Items with a negative label index keep the text they have. A longer label is cut to
            // fit the buffer with its final zero, and the "%s" format keeps percent signs in a
            // label from being read as formatting.
            if (st.lLangage >= 0) std::snprintf(st.szText, k_lHudNameSize, "%s", fn_szHudLangageText(st.lLangage));
        }
}

// Leaves the layout tables alone; only the views, the spare text and the remembered language
// column are reset.
void fn_vClearHudElements()
{
    std::memset(g_a_stHudViews, 0, sizeof g_a_stHudViews);
    std::memset(g_szSpareText, 0, sizeof g_szSpareText);
    g_lLanguageColumn = -1;
}
