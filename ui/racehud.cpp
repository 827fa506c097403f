// ui/racehud.cpp — the in-race HUD.
#include "racehud.h"
#include "ui_internal.h"

#include "enginedll.h"
#include "framestate.h"
#include "hudconst.h"
#include "hudelements.h"
#include "hudfonts.h"
#include "hudscript.h"
#include "minimap.h"
#include "needle.h"
#include "pause.h"
#include "raceevents.h"
#include "renderchoice.h"
#include "screenshot.h"
#include "race.h"
#include "racescreen.h"
#include "hudrace.h"
#include "frametime.h"
#include "transitions.h"
#include "viewport.h"

#include <algorithm>
#include <cstdio>
#include <cstdint>
#include <cstdlib>
#include <cstring>

// Draws the in-race HUD from g_stHudRace, using element indexes looked up once by name.
// fn_vInitHudForRace binds the names first, because the needles, fades and mirror viewports depend
// on them. During the race fn_vApplyRaceHudEvents turns events into texts, timers and requests in
// g_stState, and fn_vDisplayHud draws and uses them up. The timers and the smoothed gauge values
// advance only for view 0, so a further view doesn't run them twice. The time and text formatters
// at the end keep no state.
tdstHudSwitches g_stHudSwitches = {};
tdstRaceHudElements g_stRaceHudElements = {};
int32_t g_lHudFrameRateSwitch = 0;
int32_t g_lHudProfilerSwitch = 0;

namespace {

constexpr int32_t k_lGapDisplayTime = 5 * k_lHudOne;
constexpr int32_t k_lRadarBlinkDuration = 5 * k_lHudOne;
// About a tenth in 16.16: the change in damage that brings the damage display back.
constexpr int32_t k_lDamageStep = 6553;
constexpr int32_t k_lNitroBarLength = 86;
// Just under five seconds, so the pulse begins once the countdown shows 4.
constexpr int32_t k_lPulseLimit = 327025;           // 4.99 s
constexpr int32_t k_lChampionshipTimedTrack = 7;
constexpr int32_t k_lTimedTrackLimit = 80 * k_lHudOne;
constexpr int32_t k_lNeedleZeroAngle = -257359;     // the zero mark at the lower left (5/4 pi)
// 0.9 degrees per km/h, and 0.9 * 65536 is 58982.
constexpr int32_t k_lKmhNeedleScale = 58982;        // 270 degrees over 300 km/h
// 1.5 degrees per mph, and 1.5 * 65536 is 98304.
constexpr int32_t k_lMphNeedleScale = 98304;        // 270 degrees over 180 mph
constexpr uint32_t k_ulQuadTextured = 6;

struct tdstRaceHudState {
    // Smoothed values that follow the real speed and engine speed; the needles show these.
    int32_t lShownSpeed, lShownRpm;
    tdstGaugeNeedle stKmh, stMph, stRev;
    int32_t lSpeedX, lSpeedY;
    const tdstDesSprite* p_stNitroGlyph;
    // Length for which fNitroRightU was computed; -1 forces a new computation.
    int32_t lNitroLength;
    float fNitroRightU;
    // Whether the first checkpoint call was swallowed, whether a gap display is waiting to start,
    // and whether the gap to the car behind has been written.
    bool bGapCallSeen, bGapRequest, bBehindWritten;
    // lGapAhead is INT32_MIN when the car ahead has no time.
    int32_t lGapTimeLeft, lGapAhead;
    int32_t lRadarBlink;
    bool bRadarMinimum;
    int32_t lLastDamage;
    // Viewport indexes, -1 where none could be made.
    int32_t a_lMirrorViewport[2];
};
tdstRaceHudState g_stState = {};

const tdstRaceHudElements& E()
{
    return g_stRaceHudElements;
}

void fn_vDraw(int32_t lText, int32_t lView, float fAlpha = k_fHudAlpha)
{
    fn_vDrawHudText(lText, fAlpha, lView);
}

void fn_vSetText(int32_t lText, int32_t lView, const char* szText)
{
    // An index below 0 stands for an element that wasn't found; its text is dropped.
    if (lText < 0) return;
    std::snprintf(fn_pGetHudTextBuffer(lText, lView), k_lHudNameSize, "%s", szText);
}


// The product of two 16.16 numbers has 32 fraction bits, so the shift leaves the whole part: 2.0 *
// 3.5 is 131072 * 229376, which gives 7.
int32_t fn_lWhole(int64_t llValue, int32_t lFactor)
{
    return int32_t((llValue * lFactor) >> 32);
}

void fn_vBindNames()
{
    tdstRaceHudElements& e = g_stRaceHudElements;
    char sz[64];
    e.lPauseFrame = fn_lFindHudFrame("Frm_MenuPause_Box");
    e.lPauseKeysFrame = fn_lFindHudFrame("Frm_MenuPause_Keys");
    e.lPauseTitle = fn_lFindHudText("Xst_MenuPause_Pause");
    for (int32_t i = 0; i < 4; ++i) {
        std::snprintf(sz, sizeof sz, "Xst_MenuPause_%02d", i);
        e.a_lPauseEntries[i] = fn_lFindHudText(sz);
        std::snprintf(sz, sizeof sz, "Xst_MenuPause_Keys%d", i);
        e.a_lPauseKeyLines[i] = fn_lFindHudText(sz);
    }
    // The order fixes the indexes used by fn_vDrawCheckpointGaps: 0 the leader, 1 the car ahead, 2
    // the car behind.
    const char* const a_szGap[3] = {"First", "Next", "Prev"};
    for (int32_t i = 0; i < 3; ++i) {
        std::snprintf(sz, sizeof sz, "Fad_Temps%s_Fade", a_szGap[i]);
        e.a_lGapFades[i] = fn_lFindHudFade(sz);
        std::snprintf(sz, sizeof sz, "Xst_Commun_Temps%s", a_szGap[i]);
        e.a_lGapTexts[i] = fn_lFindHudText(sz);
    }
    struct Row {
        int32_t* p_lIndex;
        const char* szName;
    };
    // One row per singly named text: a new element needs its field and a row here.
    const Row a_stRows[] = {
        {&e.lRadarBox, "Xst_ModeArcade_RadarBox"},
        {&e.lRadarBox2, "Xst_ModeArcade_RadarBox2"},
        {&e.lRadarBoxMph, "Xst_ModeArcade_RadarBoxMph"},
        {&e.lRadarBoxMph2, "Xst_ModeArcade_RadarBoxMph2"},
        {&e.lRadarBox2Mph, "Xst_ModeArcade_RadarBox2Mph"},
        {&e.lRadarBoxMin, "Xst_ModeArcade_RadarBoxMin"},
        {&e.lLastRadar, "Xst_ModeArcade_LastRadar"},
        {&e.lLastRadarSpeed, "Xst_ModeArcade_LastRadarSpeed"},
        {&e.lLastRadarKmh, "Xst_ModeArcade_LastRadarKmh"},
        {&e.lNextRadar, "Xst_ModeArcade_NextRadar"},
        {&e.lNextRadarSpeed, "Xst_ModeArcade_NextRadarSpeed"},
        {&e.lNextRadarKmh, "Xst_ModeArcade_NextRadarKmh"},
        {&e.lThisRadarSpeed, "Xst_ModeArcade_ThisRadarSpeed"},
        {&e.lCheckPointBox, "Xst_ModeArcade_CheckPointBox"},
        {&e.lPosBox, "Xst_ModeArcade_PosBox"},
        {&e.lMapBox, "Xst_ModeArcade_MapBox"},
        {&e.lPos, "Xst_ModeArcade_Pos"},
        {&e.lPosition, "Xst_ModeArcade_Position"},
        {&e.lLap, "Xst_ModeArcade_Lap"},
        {&e.lTour, "Xst_ModeArcade_Tour"},
        {&e.lCommunLap, "Xst_Commun_Lap"},
        {&e.lChampPosition, "Xst_ModeChampionship_Position"},
        {&e.lChampPosTotal, "Xst_ModeChampionship_PosTotal"},
        {&e.lSpeedometre, "Xst_Commun_Speedometre"},
        {&e.lRPMometre, "Xst_Commun_RPMometre"},
        {&e.lGear, "Xst_Commun_Gear"},
        {&e.lMirror, "Xst_Commun_Mirror"},
        {&e.lMask, "Xst_Commun_Mask"},
    };
    for (const Row& st : a_stRows) *st.p_lIndex = fn_lFindHudText(st.szName);
    for (int32_t i = 0; i < 9; ++i) {
        // The names count from 1, the arrays from 0.
        std::snprintf(sz, sizeof sz, "Xst_ModeArcade_LapBox%d", i + 1);
        e.a_lLapBoxes[i] = fn_lFindHudText(sz);
        std::snprintf(sz, sizeof sz, "Xst_ModeGhost_LapTime%d", i + 1);
        e.a_lLapTimes[i] = fn_lFindHudText(sz);
    }
    e.lDistanceInfosFade = fn_lFindHudFade("Fad_DistanceInfos_Fade");
    e.lStandardFade = fn_lFindHudFade("Fad_Standard_Fade");
}

void fn_vMakeMirrorViewports()
{
    // Set first, so each early return below leaves the remaining slots marked as unused.
    g_stState.a_lMirrorViewport[0] = g_stState.a_lMirrorViewport[1] = -1;
    const tdstPolice* p_stFont = fn_p_stHudFontNamed("Typo014");
    const tdstDesSprite* p_stGlyph = fn_p_stHudGlyph(p_stFont, 'r');
    int32_t x = 0, y = 0;
    if (E().lMask < 0 || !p_stGlyph || fn_vGetHudTextPos(E().lMask, 0, &x, &y) != 0) return;
    int32_t lWidth = 0, lHeight = 0;
    // The height comes before the width in the output arguments.
    fn_vMeasureText(p_stFont, "r", 0, &lHeight, &lWidth);
    for (int32_t i = 0; i < 2; ++i) {
        const int32_t lIndex = fn_lAllocViewport();
        tdstViewport* p_st = fn_p_stSelectViewport(lIndex);
        if (!p_st) return;
        // Stored only once the viewport could be selected.
        g_stState.a_lMirrorViewport[i] = lIndex;
        *p_st = tdstViewport{};
        p_st->lWidth = g_lScreenWidth, p_st->lHeight = g_lScreenHeight;
        p_st->lNear = k_lHudOne;
        p_st->lMaskTexture = -1;
        if (i == 0) {
            // The text position is the lower right corner; the glyph's size gives the rest, and
            // the glyph itself serves as the mask.
            p_st->lLeft = x - lWidth, p_st->lTop = y - lHeight, p_st->lRight = x, p_st->lBottom = y;
            p_st->lMaskTexture = p_stGlyph->lTextureSlot;
            p_st->fMaskLeftU = p_stGlyph->fLeftU, p_st->fMaskTopV = p_stGlyph->fTopV;
            p_st->fMaskRightU = p_stGlyph->fRightU, p_st->fMaskBottomV = p_stGlyph->fBottomV;
        } else {
            // An unmasked 98 x 100 pixel view at the lower left, placed from the bottom edge: on a
            // 480-line screen it runs from 346 to 446.
            p_st->lLeft = 11, p_st->lTop = g_lScreenHeight - 134, p_st->lRight = 109, p_st->lBottom = g_lScreenHeight - 34;
            p_st->lFieldOfView = 180000;
        }
        p_st->lClipLeft = p_st->lLeft, p_st->lClipTop = p_st->lTop;
        p_st->lClipRight = p_st->lRight, p_st->lClipBottom = p_st->lBottom;
    }
}

void fn_vSetupNeedles()
{
    const tdstPolice* p_stFont = fn_p_stHudFontNamed("Typo014");
    const tdstDesSprite* p_stJ = fn_p_stHudGlyph(p_stFont, 'J');
    const tdstDesSprite* p_stK = fn_p_stHudGlyph(p_stFont, 'K');
    int32_t lSpeedX = 0, lSpeedY = 0, lRevX = 0, lRevY = 0;
    fn_vGetHudTextPos(E().lSpeedometre, 0, &lSpeedX, &lSpeedY);
    fn_vGetHudTextPos(E().lRPMometre, 0, &lRevX, &lRevY);
    g_stState.lSpeedX = lSpeedX, g_stState.lSpeedY = lSpeedY - 64;
    for (tdstGaugeNeedle* p_st : {&g_stState.stKmh, &g_stState.stMph}) {
        fn_vResetGaugeNeedle(p_st);
        // The dial's centre lies 64 pixels above the text position; for the rev counter it is 32.
        p_st->lCentreX = lSpeedX, p_st->lCentreY = lSpeedY - 64;
        // Half the dial glyph's width. Without the glyph the radius is 0 and the needle shrinks to
        // a point.
        p_st->lRadius = p_stJ ? p_stJ->lWidth / 2 : 0;
        p_st->lZeroAngle = k_lNeedleZeroAngle;
    }
    g_stState.stKmh.lScale = k_lKmhNeedleScale;
    g_stState.stMph.lScale = k_lMphNeedleScale;
    fn_vResetGaugeNeedle(&g_stState.stRev);
    g_stState.stRev.lCentreX = lRevX, g_stState.stRev.lCentreY = lRevY - 32;
    g_stState.stRev.lRadius = p_stK ? p_stK->lWidth / 2 : 0;
    // Its scale isn't set here, because fn_vDrawGauges derives it from the engine's top speed each
    // frame.
    g_stState.stRev.lZeroAngle = k_lNeedleZeroAngle;
}

void fn_vDrawLapTimes(int32_t lView)
{
    if (!g_stHudSwitches.bLapTimes) return;
    const tdstHudRaceState& R = g_stHudRace;
    // lLap is the number of finished laps, so it is also the row of the running one: with 2 laps
    // done, rows 0 and 1 hold final times and row 2 counts.
    const int32_t lFinished = std::clamp(R.lLap, 0, k_lHudRaceLapTimes);
    char sz[32];
    for (int32_t i = 0; i < lFinished; ++i) {
        fn_vFormatLapTime(sz, sizeof sz, uint32_t(std::max(R.a_lLapTimes[i], 0)));
        fn_vSetText(E().a_lLapTimes[i], lView, sz);
        fn_vDraw(E().a_lLapTimes[i], lView);
    }
    if (lFinished < k_lHudRaceLapTimes) {
        // The max keeps a start time later than the race time from wrapping to a huge unsigned
        // value.
        fn_vFormatLapTime(sz, sizeof sz, uint32_t(std::max(R.lRaceTime - R.lLapStartTime, 0)));
        fn_vSetText(E().a_lLapTimes[lFinished], lView, sz);
        fn_vDraw(E().a_lLapTimes[lFinished], lView);
    }
}

void fn_vDrawSingleRaceTexts(int32_t lView)
{
    const int32_t lLeft = g_stHudRace.lCheckpointTimeLeft;
    // A negative time means there is no checkpoint countdown to show.
    if (lLeft >= 0) {
        fn_vDraw(E().lCheckPointBox, lView);
        char sz[16];
        std::snprintf(sz, sizeof sz, "%u", uint32_t(lLeft) >> 16);
        // The fraction counts down too, so each number is large for its first half second: 4.7 s
        // shows a large 4, 4.3 s a normal one.
        const bool bPulse = lLeft <= k_lPulseLimit && (lLeft & 0xFFFF) > k_lHudOne / 2;
        const uint32_t ulColour = uint32_t(k_fHudAlpha) << 24 | 0xB0E0B0u;
        fn_xCall3DEngine(g_st3DEngineDll.fn_vDisplayForGrndPoliceRot, fn_p_stHudFontNamed("Typo010"), 10, 20, -1, -1,
                         sz, 0, bPulse ? 3 * k_lHudOne / 2 : k_lHudOne, ulColour);
    }
    fn_vDrawLapTimes(lView);
}

void fn_vDrawTimeAttackTexts(int32_t lView)
{
    const tdstHudRaceState& R = g_stHudRace;
    // Eight rows used in turn: lap index 10 goes to row 2, and rows 0 to 2 are shown.
    const int32_t lSlot = std::max(R.lLap, 0) % 8;
    char sz[32];
    fn_vFormatLapTime(sz, sizeof sz, uint32_t(std::max(R.lRaceTime - R.lLapStartTime, 0)));
    fn_vSetText(E().a_lLapTimes[lSlot], lView, sz);
    // Only the current row was rewritten; the earlier ones still hold the last text written while
    // their lap ran.
    for (int32_t i = 0; i <= lSlot; ++i) fn_vDraw(E().a_lLapTimes[i], lView);
}

void fn_vDrawChampionshipTexts(int32_t lView)
{
    const tdstHudRaceState& R = g_stHudRace;
    if (R.lTrackId == k_lChampionshipTimedTrack) {
        char sz[32];
        // This track shows a countdown from 80 seconds that stops at 0, in place of the radar and
        // lap texts.
        fn_vFormatLapTime(sz, sizeof sz, uint32_t(std::max(k_lTimedTrackLimit - R.lRaceTime, 0)));
        fn_vSetText(E().a_lLapTimes[0], lView, sz);
        fn_vDraw(E().a_lLapTimes[0], lView);
        return;
    }
    const bool bMiles = R.bMiles;
    if (bMiles) {
        fn_vDraw(E().lRadarBoxMph, lView);
        fn_vDraw(E().lRadarBoxMph2, lView);
    } else {
        fn_vDraw(E().lRadarBox, lView);
    }
    if (g_stState.bRadarMinimum) fn_vDraw(E().lRadarBoxMin, lView);
    for (int32_t l : {E().lLastRadar, E().lLastRadarSpeed, E().lLastRadarKmh, E().lNextRadar, E().lNextRadarSpeed,
                      E().lNextRadarKmh})
        fn_vDraw(l, lView);
    if (g_stState.lRadarBlink > 0) {
        const int32_t lElapsed = k_lRadarBlinkDuration - g_stState.lRadarBlink;
        // Even intervals are visible, so the box appears at once when the blink starts.
        if ((lElapsed / k_lHudRadarBlinkTime) % 2 == 0) {
            fn_vDraw(bMiles ? E().lRadarBox2Mph : E().lRadarBox2, lView);
            fn_vDraw(E().lThisRadarSpeed, lView);
        }
        // Counted down for one view only, or the blink would shorten with each further view.
        if (lView == 0) g_stState.lRadarBlink -= g_lFrameDelta;
    }
    fn_vDrawLapTimes(lView);
}

void fn_vDrawCheckpointGaps(int32_t lView)
{
    tdstRaceHudState& S = g_stState;
    const tdstHudRaceState& R = g_stHudRace;
    char sz[32];
    if (S.bGapRequest) {
        S.bGapRequest = false;
        S.lGapTimeLeft = k_lGapDisplayTime;
        S.bBehindWritten = false;
        // The leader has no gap to a leader.
        if (R.lPosition > 0) {
            // The player's time minus the other's, so being behind is positive: 61.5 s against 60
            // s reads +0:01:50.
            fn_vFormatSignedTime(sz, sizeof sz, "%u:%02u:%02u", R.lCheckpointTime - R.lLeaderTime);
            fn_vSetText(E().a_lGapTexts[0], 0, sz);
            fn_vSetHudFadeState(E().a_lGapFades[0], 0, 0);
        }
        // The car ahead passed here before the player; the car behind is
        // waited for below.
        S.lGapAhead = R.lAheadTime >= 0 ? R.lCheckpointTime - R.lAheadTime : INT32_MIN;
        if (R.lAheadTime >= 0) {
            fn_vFormatSignedTime(sz, sizeof sz, "%u:%02u:%02u", S.lGapAhead);
            fn_vSetText(E().a_lGapTexts[1], 0, sz);
            fn_vSetHudFadeState(E().a_lGapFades[1], 0, 0);
        }
    }
    if (S.lGapTimeLeft > 0) {
        // The car behind passes later, so its time is polled each frame while the gaps are on
        // display. It is written once, and the gap is then normally negative.
        if (!S.bBehindWritten && R.lBehindTime >= 0) {
            S.bBehindWritten = true;
            const int32_t lGap = R.lCheckpointTime - R.lBehindTime;
            fn_vFormatSignedTime(sz, sizeof sz, "%u:%02u:%02u", lGap);
            fn_vSetText(E().a_lGapTexts[2], 0, sz);
            if (lGap != S.lGapAhead) fn_vSetHudFadeState(E().a_lGapFades[2], 0, 0);
        }
        if (lView == 0) S.lGapTimeLeft -= g_lFrameDelta;
        // Reached only in the frame where the time runs out, so the closing fades are started
        // once.
        if (S.lGapTimeLeft <= 0)
            for (int32_t l : E().a_lGapFades)
                if (fn_lIsHudFadeOn(l, 0) == 0) fn_vSetHudFadeState(l, 0, 3);
    }
    for (int32_t i = 0; i < 3; ++i) {
        // A result of 0 means the fade is on.
        if (fn_lIsHudFadeOn(E().a_lGapFades[i], lView) != 0) continue;
        if (g_stHudSwitches.bGaps) fn_vDraw(E().a_lGapTexts[i], lView);
        // While a gap fade is on, the wrong-way sign is held back, even if the gap texts are
        // switched off. fn_vDisplayHud therefore calls this before it tests the flag.
        g_stHudRace.bWrongWay = false;
    }
}

void fn_vDrawGauges(int32_t lView)
{
    tdstRaceHudState& S = g_stState;
    const tdstHudRaceState& R = g_stHudRace;
    // The whole part of the converted speed; the absolute value lets the dial read forwards in
    // reverse too.
    const int32_t lSpeed = std::abs(fn_lWhole(R.lSpeed, R.bMiles ? k_lHudMphPerMs : k_lHudKmhPerMs));
    // From 16.16 radians per second to whole turns per minute: 628.32 gives 6000.
    const int32_t lRpm = int32_t(int64_t(R.lEngineSpeed) * 60 / k_lHudTwoPi);
    const int32_t lRpmMax = int32_t(int64_t(R.lEngineMax) * 60 / k_lHudTwoPi);
    if (lView == 0) {
        // Covers a quarter of the remaining difference each frame: from 0 towards 100 it shows 25,
        // 43, 57. Whole division stops it up to 3 units short.
        S.lShownSpeed += (lSpeed - S.lShownSpeed) / 4;
        S.lShownRpm += (std::min(lRpm, lRpmMax) - S.lShownRpm) / 4;
    }
    fn_vDraw(E().lSpeedometre, lView);
    fn_vDraw(E().lRPMometre, lView);
    const int32_t lAlpha = int32_t(k_fHudAlpha);
    // The value is capped at the end of the dial, so a faster car doesn't push the needle past it.
    if (R.bMiles) fn_vDrawGaugeNeedle(&S.stMph, std::min(S.lShownSpeed, 180), lAlpha, R.ulDisplayOptions);
    else fn_vDrawGaugeNeedle(&S.stKmh, std::min(S.lShownSpeed, 300), lAlpha, R.ulDisplayOptions);
    // Spreads the engine's range over 290 degrees: at a maximum of 8000 the scale is 2375, about
    // 0.036 degrees per turn. Without a maximum the needle rests at its zero mark.
    S.stRev.lScale = lRpmMax > 0 ? int32_t(int64_t(145) * k_lHudOne * 2 / lRpmMax) : 0;
    fn_vDrawGaugeNeedle(&S.stRev, S.lShownRpm, lAlpha, R.ulDisplayOptions);
    char sz[16];
    // Gear 8 is reverse and gear 0 is neutral.
    if (R.lGear == 8) std::snprintf(sz, sizeof sz, "R");
    else if (R.lGear == 0) std::snprintf(sz, sizeof sz, "N");
    else std::snprintf(sz, sizeof sz, "%d", R.lGear);
    fn_vSetText(E().lGear, lView, sz);
    fn_vDraw(E().lGear, lView);
    fn_vDraw(E().lCommunLap, lView);
}

void fn_vDrawNitro()
{
    tdstRaceHudState& S = g_stState;
    const tdstDesSprite* p_stGlyph = S.p_stNitroGlyph;
    if (!p_stGlyph) return;
    const tdstHudRaceState& R = g_stHudRace;
    // The share of the full 86 pixels, with a 64-bit product against overflow: 50 of 200 gives 21.
    // An unset capacity gives an empty bar.
    const int32_t lLength = R.lNitroCapacity > 0
                                ? int32_t(std::clamp<int64_t>(int64_t(R.lNitroAmount) * k_lNitroBarLength / R.lNitroCapacity,
                                                              0, k_lNitroBarLength))
                                : 0;
    if (lLength != S.lNitroLength) {
        S.lNitroLength = lLength;
        // The texture is cut off at the same share as the quad, so the picture is cropped and not
        // squeezed.
        S.fNitroRightU = p_stGlyph->fLeftU + (p_stGlyph->fRightU - p_stGlyph->fLeftU) * float(lLength) / k_lNitroBarLength;
    }
    if (lLength <= 0) return;
    // 43 is half the bar's full length, which centres a full bar on the speedometer.
    const int32_t x = S.lSpeedX - 43, y = S.lSpeedY;
    tdstPoliceQuad stQuad{};
    stQuad.ulFlags = k_ulQuadTextured;
    stQuad.lTextureSlot = p_stGlyph->lTextureSlot;
    const int32_t a_lX[4] = {x, x + lLength, x + lLength, x}, a_lY[4] = {y + 21, y + 21, y + 53, y + 53};
    const float a_fU[4] = {p_stGlyph->fLeftU, S.fNitroRightU, S.fNitroRightU, p_stGlyph->fLeftU};
    const float a_fV[4] = {p_stGlyph->fTopV, p_stGlyph->fTopV, p_stGlyph->fBottomV, p_stGlyph->fBottomV};
    for (int32_t c = 0; c < 4; ++c)
        stQuad.a_stCorner[c] = {a_lX[c], a_lY[c], 255, 255, 255, int32_t(k_fHudAlpha), a_fU[c], a_fV[c]};
    fn_xCall3DEngine(g_st3DEngineDll.fn_vDisplayPoliceQuadrilatere, &stQuad);
}

} // namespace

void fn_vBindRaceHudElements()
{
    fn_vBindNames();
}

void fn_vShowHud(bool bShown)
{
    // Hides the drawing only; fn_vDisplayHud goes on handling the keys and the pause.
    g_bHudOverlay = bShown ? 1 : 0;
}

void fn_vResetCheckpointGaps()
{
    // Clearing bGapCallSeen makes the next checkpoint call be swallowed again.
    g_stState.bGapCallSeen = g_stState.bGapRequest = g_stState.bBehindWritten = false;
    g_stState.lGapTimeLeft = 0;
    g_stState.lGapAhead = 0;
    for (int32_t v = 0; v < k_lHudViews; ++v)
        for (int32_t l : E().a_lGapFades)
            if (l >= 0 && l < g_stHudFades.lCount) {
                // Written straight into the fade record of each view, without running a closing
                // fade.
                g_stHudFades.a_stView[v][l].lState = 4;
                g_stHudFades.a_stView[v][l].fAlpha = 0.0f;
            }
}

void fn_vResetHudLapValues()
{
    // fn_vDrawTimeAttackTexts redraws earlier rows without rewriting them, so texts left from
    // another run would show up again.
    for (int32_t v = 0; v < k_lHudViews; ++v)
        for (int32_t l : E().a_lLapTimes) fn_vSetText(l, v, "");
}

void fn_vResetDamageWatch()
{
    g_stState.lLastDamage = g_stHudRace.lDamage;
}

void fn_vResetHudState()
{
    g_stState.lShownSpeed = g_stState.lShownRpm = 0;
    for (tdstGaugeNeedle* p : {&g_stState.stKmh, &g_stState.stMph, &g_stState.stRev}) fn_vResetGaugeNeedle(p);
    // Makes the next fn_vDrawNitro work out the texture edge anew, whatever the length.
    g_stState.lNitroLength = -1;
    g_stState.lRadarBlink = 0;
    g_stState.bRadarMinimum = false;
    fn_vResetCheckpointGaps();
    fn_vResetDamageWatch();
    fn_vStopRoadSign();
}

void fn_vInitHudForRace()
{
    // Has to come first: the needles, fades and viewports below use the indexes it finds.
    fn_vBindNames();
    fn_vSetupNeedles();
    fn_vSetHudFadeState(E().lDistanceInfosFade, 0, 0);
    fn_vSetHudFadeState(E().lStandardFade, 0, 0);
    fn_vInitScreenshotNumber();
    fn_vMakeMirrorViewports();
    g_stState.p_stNitroGlyph = fn_p_stHudGlyph(fn_p_stHudFontNamed("Typo014"), 'v');
    g_stState.lNitroLength = -1;
    g_bHudOverlay = g_bHudOverlayToggle = 1;
    g_stHudSwitches = {true, true, false};
    // The debug overlay's code shows the frame rate (the profile display
    // stays with the profiler switch, off).
    g_lHudFrameRateSwitch = 1;
    fn_vReadTransitions();
    fn_vSetupSignGlyphs();
    fn_vResetCheckpointGaps();
    // The dial is a letter of the HUD font, so the unit chooses the letter.
    for (int32_t v = 0; v < k_lHudViews; ++v) fn_vSetText(E().lSpeedometre, v, g_stHudRace.bMiles ? "A" : "a");
    fn_vResetDamageWatch();
    // The start intro's hook, once a race.
    fn_vStartIntroNoOp();
}

void fn_vDisplayHud(int32_t lPlayer, int32_t lView)
{
    (void)lPlayer;
    const tdstHudRaceState& R = g_stHudRace;
    // If several views are drawn in a frame, the latch keeps one press from switching twice.
    fn_vHandleHudSwitchKeys();
    // Small changes add up, because the reference moves only when the display is shown. The 64-bit
    // difference cannot overflow.
    if (std::abs(int64_t(R.lDamage) - g_stState.lLastDamage) > k_lDamageStep) {
        fn_vShowDamageAgain();
        g_stState.lLastDamage = R.lDamage;
    }
    if (g_bRaceRunning && !R.bReplay) fn_vDisplayTransitions();
    // With the HUD hidden, paused or the race over, the pause handler still runs; otherwise the
    // menu could be neither drawn nor left.
    if (!g_bHudOverlay || g_stPause.bPaused || R.bRaceOver) {
        fn_vHandlePause(1);
        return;
    }
    fn_vDraw(E().lPosBox, lView);
    for (int32_t l : E().a_lLapBoxes) fn_vDraw(l, lView);
    fn_vDraw(E().lMapBox, lView);

    if (R.lGameMode == 1) fn_vDrawTimeAttackTexts(lView);
    else if (R.lGameMode == 3) fn_vDrawChampionshipTexts(lView);
    else fn_vDrawSingleRaceTexts(lView);

    char sz[32];
    if (R.lGameMode == 1) std::snprintf(sz, sizeof sz, "1/1");
    else std::snprintf(sz, sizeof sz, "%u/%u", uint32_t(std::max(R.lPosition, 0) + 1), uint32_t(std::max(R.lRacerCount, 0)));
    fn_vSetText(E().lPosition, lView, sz);
    fn_vDraw(E().lPos, lView);
    fn_vDraw(E().lPosition, lView);

    // Finished laps plus one, 1 before the start, and capped at the track's laps: after the last
    // of 3 laps it stays at 3/3.
    int32_t lLap = R.lLap < 0 ? 1 : R.lLap + 1;
    if (R.lTrackLaps > 0) lLap = std::min(lLap, R.lTrackLaps);
    if (R.lGameMode == 1) std::snprintf(sz, sizeof sz, "1/1");
    else std::snprintf(sz, sizeof sz, "%u/%u", uint32_t(lLap), uint32_t(std::max(R.lTrackLaps, 0)));
    fn_vSetText(E().lTour, lView, sz);
    fn_vDraw(E().lLap, lView);
    fn_vDraw(E().lTour, lView);

    if (g_stHudSwitches.bMirror) fn_vDraw(E().lMirror, lView, 255.0f);
    fn_vDrawCheckpointGaps(lView);
    if (R.bWrongWay && !R.bReplay)
        fn_xCall3DEngine(g_st3DEngineDll.fn_vDisplayForGrndPoliceRot, fn_p_stHudFontNamed("Typo014"), 320, 75, 320, 75,
                         "0", 0, k_lHudOne, uint32_t(k_fHudAlpha) << 24 | 0xFFFFFFu);
    fn_vDrawGauges(lView);
    fn_vDrawNitro();
    fn_vDrawRoadSigns(k_fHudAlpha);
    if (!R.bMiniMapCheatOff) fn_vDisplayMiniMap(R.lPlayerX, R.lPlayerY, k_lHudOne, R.lForwardX, R.lForwardY);
    fn_vHandlePause(1);
}

void fn_vFlashCheckpointHud()
{
    // The first call after a reset only sets the flag; the gaps are requested from the second on.
    if (!g_stState.bGapCallSeen) {
        g_stState.bGapCallSeen = true;
        return;
    }
    g_stState.bGapRequest = true;
}

void fn_vSetRadarHudTexts(int32_t, int32_t lLastSpeed, int32_t lNextSpeed, int32_t lBlink, int32_t lMinimum)
{
    auto Shown = [](int32_t lKmh) {
        // The speeds come in km/h, and the fraction is cut off: 130 reads as 80 mph.
        return g_stHudRace.bMiles ? long(double(lKmh) * 0.6215040397762586) : long(lKmh);
    };
    char sz[24];
    for (int32_t v = 0; v < k_lHudViews; ++v) {
        std::snprintf(sz, sizeof sz, "%ld", Shown(lLastSpeed));
        fn_vSetText(E().lLastRadarSpeed, v, sz);
        // The last radar's text and the blinking box show the same speed.
        fn_vSetText(E().lThisRadarSpeed, v, sz);
        std::snprintf(sz, sizeof sz, "%ld", Shown(lNextSpeed));
        fn_vSetText(E().lNextRadarSpeed, v, sz);
    }
    // A call without a blink lets one already running finish, whereas the minimum flag below is
    // replaced each time.
    if (lBlink) g_stState.lRadarBlink = k_lRadarBlinkDuration;
    g_stState.bRadarMinimum = lMinimum != 0;
}

void fn_vApplyRaceHudEvents()
{
    const tdstRaceHudEvents& st = fn_stRaceEvents().stHud;
    if (st.bRaceStarted) fn_vResetTransitions();
    if (st.bRadarTexts)
        fn_vSetRadarHudTexts(0, st.lRadarLastSpeed, st.lRadarNextSpeed, st.bRadarBlink ? 1 : 0, st.bRadarMinimum ? 1 : 0);
    // Replayed one by one, so two flashes arriving together after a reset still count as one
    // swallowed and one shown.
    for (int32_t i = 0; i < st.lCheckpointFlashes; ++i) fn_vFlashCheckpointHud();
    // Cleared last, after the values have been read, so the same events aren't applied twice.
    fn_vClearRaceHudEvents();
}

int32_t fn_lEventCameraFin(int32_t lEventFlags, int32_t lRacer)
{
    fn_vSetEndCameraReached(lRacer, 1);
    // Hands the event flags back unchanged.
    return lEventFlags;
}

// Writes the sign, then the time through szFormat, which must take three unsigned values: minutes,
// seconds and hundredths.
void fn_vFormatSignedTime(char* szOut, size_t ulSize, const char* szFormat, int32_t lTime)
{
    if (!szOut || ulSize == 0) return;
    uint32_t ulMinutes = 0, ulSeconds = 0, ulThousandths = 0;
    fn_vSplitTime(lTime, ulMinutes, ulSeconds, ulThousandths);
    const int iUsed = std::snprintf(szOut, ulSize, "%c", lTime < 0 ? '-' : '+');
    // Stops when no room is left after the sign; a null format leaves the sign alone.
    if (iUsed < 0 || size_t(iUsed) >= ulSize || !szFormat) return;
#pragma GCC diagnostic push
#pragma GCC diagnostic ignored "-Wformat-nonliteral"
    std::snprintf(szOut + iUsed, ulSize - size_t(iUsed), szFormat, ulMinutes, ulSeconds, ulThousandths / 10);
#pragma GCC diagnostic pop
}

void fn_vFormatSignedTimeNegativeOnly(char* szOut, size_t ulSize, const char* szFormat, int32_t lTime)
{
    if (!szOut || ulSize == 0) return;
    fn_vFormatSignedTime(szOut, ulSize, szFormat, lTime);
    // The length of the old text is one more than that of the rest, so the terminator moves along
    // too.
    if (lTime >= 0 && szOut[0] == '+') std::memmove(szOut, szOut + 1, std::strlen(szOut));
}

void fn_vFormatLapTime(char* szOut, size_t ulSize, uint32_t ulTime)
{
    if (!szOut || ulSize == 0) return;
    uint32_t ulMinutes = 0, ulSeconds = 0, ulThousandths = 0;
    // Widened to 64 bits so that a large unsigned time doesn't turn negative. Hundredths are cut
    // and not rounded: 59.999 s reads 0:59:99.
    fn_vSplitTime(int64_t(ulTime), ulMinutes, ulSeconds, ulThousandths);
    std::snprintf(szOut, ulSize, "%u:%02u:%02u", ulMinutes, ulSeconds, ulThousandths / 10);
}

void fn_vFormatSignedTimeInParentheses(char* szOut, size_t ulSize, int32_t lTime)
{
    if (!szOut || ulSize == 0) return;
    char sz[32];
    fn_vFormatSignedTime(sz, sizeof sz, "%u:%02u:%02u", lTime);
    std::snprintf(szOut, ulSize, "(%s)", sz);
}

void fn_vFormatLapsOrTime(char* szOut, size_t ulSize, int32_t lCount, int32_t lTime)
{
    if (!szOut || ulSize == 0) return;
    // A negative count selects the time instead of the laps.
    if (lCount >= 0) {
        std::snprintf(szOut, ulSize, lCount == 1 ? "%ld LAP" : "%ld LAPS", long(lCount));
        return;
    }
    fn_vFormatTime(szOut, ulSize, "%u:%02u.%03u", "%u.%03u", lTime);
}

void fn_vFormatClock(char* szOut, size_t ulSize, uint32_t ulSeconds, bool bHours)
{
    if (!szOut || ulSize == 0) return;
    // 3725 seconds read 1:02:05 with hours and 62:05 without.
    if (bHours) std::snprintf(szOut, ulSize, "%u:%02u:%02u", ulSeconds / 3600, ulSeconds / 60 % 60, ulSeconds % 60);
    else std::snprintf(szOut, ulSize, "%u:%02u", ulSeconds / 60, ulSeconds % 60);
}

void fn_vUpperCopy(char* szOut, size_t ulSize, const char* szText)
{
    if (!szOut || ulSize == 0) return;
    size_t i = 0;
    // The cast matters, as toupper is undefined for negative characters. One byte is kept for the
    // terminator, and a null text gives an empty string.
    for (; szText && szText[i] && i + 1 < ulSize; ++i) szOut[i] = char(std::toupper(uint8_t(szText[i])));
    szOut[i] = '\0';
}

void fn_vClearRaceHud()
{
    g_stHudSwitches = tdstHudSwitches{};
    g_bHudOverlay = g_bHudOverlayToggle = 0;
    g_lHudFrameRateSwitch = g_lHudProfilerSwitch = 0;
    // Filling with 0xFF bytes gives -1 only in signed integer fields, so the record must hold
    // nothing else.
    std::memset(&g_stRaceHudElements, 0xFF, sizeof g_stRaceHudElements);   // every element -1
    g_stState = tdstRaceHudState{};
    g_stState.lNitroLength = -1;
    // The zeroed state would read as viewport 0, so both slots are marked unused again.
    g_stState.a_lMirrorViewport[0] = g_stState.a_lMirrorViewport[1] = -1;
}
