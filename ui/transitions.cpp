// ui/transitions.cpp — race overlay transitions: their scripts, their steps
// and their drawing.
#include "transitions.h"
#include "ui_internal.h"

#include "dictionary.h"
#include "fatal.h"
#include "enginedll.h"
#include "dataconst.h"
#include "datafile.h"
#include "datapath.h"
#include "hudconst.h"
#include "hudfonts.h"
#include "racehud.h"
#include "renderchoice.h"
#include "hudrace.h"
#include "frametime.h"
#include "win32_file.h"

#include <algorithm>
#include <cctype>
#include <climits>
#include <cstdio>
#include <cstring>
#include <string>
#include <strings.h>
#include <vector>

// The index is the group number, and the name is also the script's file name: group 12 is read
// from "damage.btr" or "damage.trs". fn_vReadTransitions and fn_vResetTransitions name groups by
// number, so moving an entry makes them load and reset other scripts.
const char* const g_a_szTransitionGroupNames[k_lNbTransitionGroups] = {
    "None",   "End",        "ranking", "rankingchmp", "newlaprecord", "newracerecord",
    "endchmp", "netsynchro", "records", "countdown",   "playerleft",   "gameover",
    "damage", "win1",       "win2",    "win3",        "win4",         "debug",
};

// The index is stored as a transition's ucKind, and binary scripts hold it as a number, so the
// order must stay as it is. Text scripts give the name as their section name instead, which
// fn_lVariableIndex looks up.
const char* const g_a_szTransitionVariableNames[k_lNbTransitionVariables] = {
    "__Static",     "__Rectangle",    "vPlayerName",     "vTrackName",       "vRanking",      "vRaceTime",
    "vFastestLap",  "vLapRecord",     "vPlayer1Name",    "vPlayer2Name",     "vPlayer3Name",  "vPlayer4Name",
    "vPlayer5Name", "vPlayer6Name",   "vPlayer1Time",    "vPlayer2Time",     "vPlayer3Time",  "vPlayer4Time",
    "vPlayer5Time", "vPlayer6Time",   "vNewLapRecord",   "vNewRaceRecord",   "vGeneralRanking", "vRacesWon",
    "vRadar1",      "vRadar2",        "vRadar3",         "vRadarMoney1",     "vRadarMoney2",  "vRadarMoney3",
    "vXposition",   "vIncome",        "vPoints1",        "vPoints2",         "vPoints3",      "vPoints4",
    "vPoints5",     "vPoints6",       "vcPlayer1",       "vcPlayer2",        "vcPlayer3",     "vcPlayer4",
    "vcPlayer5",    "vcPlayer6",      "vRecNam0",        "vRecNam1",         "vRecNam2",      "vRecNam3",
    "vRecNam4",     "vRecNam5",       "vRecNam6",        "vRecNam7",         "vRecNam8",      "vRecNam9",
    "vRecTim0",     "vRecTim1",       "vRecTim2",        "vRecTim3",         "vRecTim4",      "vRecTim5",
    "vRecTim6",     "vRecTim7",       "vRecTim8",        "vRecTim9",         "vPageName",     "vCountdown",
    "vPlayerLeft",  "vDamageLevel",   "vTireDamageLevel", "vNetSynchro",     "vLapRecordName",
};

namespace {

// The place of "ranking" in g_a_szTransitionGroupNames; the two must change together.
constexpr int32_t k_lRankingGroup = 2;
constexpr uint32_t k_ulQuadFlat = 2;

// Sums and products are made in 64 bits and brought back here, so a value too large stops at the
// 32-bit limit instead of wrapping to the other sign.
int32_t fn_lClamp32(int64_t ll)
{
    return int32_t(std::clamp<int64_t>(ll, INT32_MIN, INT32_MAX));
}

// The step is the change per unit of time in 16.16: from 100 to 300 in 50 units gives 200 * 65536
// / 50 = 262144, which is 4 per unit. With a time of 0 or less the step is 0, so the value stays
// at lStart and lEnd is not used.
tdstTransitionValue fn_stValue(int32_t lStart, int32_t lEnd, int32_t lTime)
{
    const int64_t llStep = lTime > 0 ? (int64_t(lEnd) - lStart) * 65536 / lTime : 0;
    return {lStart, lStart, fn_lClamp32(llStep)};
}

// Prepares the slot after the last one but does not count it: the caller fills it and then raises
// g_lNbTransitions. Gives nullptr when the table is full, and the caller must then leave the count
// alone.
tdstTransition* fn_p_stNewTransition(int32_t lTime, int32_t lLife, int32_t lSleep, int32_t lGroup)
{
    if (g_lNbTransitions < 0 || g_lNbTransitions >= k_lMaxTransitions) return nullptr;
    tdstTransition& st = g_a_stTransitions[g_lNbTransitions];
    st = tdstTransition{};
    st.ucGroup = uint8_t(lGroup);
    // fn_vStep counts lTime, lLife and lSleep down; the Start copies keep the script's values.
    st.lTime = st.lTimeStart = lTime;
    st.lLife = st.lLifeStart = lLife;
    st.lSleep = st.lSleepStart = lSleep;
    // -1 stands for no centre, and fn_vDraw passes it on unscaled.
    st.lCentreX = st.lCentreY = -1;
    return &st;
}

// The product needs 64 bits before the division. With a step of 262144 and 10 units elapsed the
// value moves by 40.
void fn_vMove(tdstTransitionValue& st, int32_t lElapsed)
{
    st.lCurrent = fn_lClamp32(st.lCurrent + int64_t(st.lStep) * lElapsed / 65536);
}

// Drops the 16.16 fraction and holds the result to a byte, so that fn_vDraw can pack four of them
// into one colour without one spilling into the next.
int32_t fn_lWhole255(int32_t l)
{
    return std::clamp(l >> 16, 0, 255);
}

// Layout places are 16.16 on a screen 640 wide. The fraction is dropped before scaling: 100.75 on
// a 1280 screen gives 200, not 201.
int32_t fn_lScreenX(int32_t lX)
{
    return int32_t(int64_t(lX) / 65536 * g_lScreenWidth / 640);
}

// The same for heights, on a layout 480 high: 240 becomes 480 on a screen 960 high.
int32_t fn_lScreenY(int32_t lY)
{
    return int32_t(int64_t(lY) / 65536 * g_lScreenHeight / 480);
}

// Draws the current values and changes nothing. Every kind other than the rectangle is drawn as
// text from szText.
void fn_vDraw(const tdstTransition& st)
{
    const int32_t lAlpha = fn_lWhole255(st.stIntensity.lCurrent);
    const int32_t r = fn_lWhole255(st.stRed.lCurrent), g = fn_lWhole255(st.stGreen.lCurrent),
                  b = fn_lWhole255(st.stBlue.lCurrent);
    if (st.ucKind == k_ucTransitionRectangle) {
        const int32_t x1 = fn_lScreenX(st.stX.lCurrent), y1 = fn_lScreenY(st.stY.lCurrent);
        const int32_t x2 = fn_lScreenX(st.stX2.lCurrent), y2 = fn_lScreenY(st.stY2.lCurrent);
        tdstPoliceQuad stQuad{};
        stQuad.ulFlags = k_ulQuadFlat;
        stQuad.lTextureSlot = -1;
        // The corners go round the edge: (x1, y1), (x2, y1), (x2, y2), (x1, y2). Pairing them
        // crosswise would fold the quad over itself.
        const int32_t a_lX[4] = {x1, x2, x2, x1}, a_lY[4] = {y1, y1, y2, y2};
        for (int32_t c = 0; c < 4; ++c) stQuad.a_stCorner[c] = {a_lX[c], a_lY[c], r, g, b, lAlpha, 0.0f, 0.0f};
        fn_xCall3DEngine(g_st3DEngineDll.fn_vDisplayPoliceQuadrilatere, &stQuad);
        return;
    }
    // A text without a font is not drawn, but fn_vStep still runs its time and life down.
    if (!st.p_stFont) return;
    // Capitals are made in a copy, so the stored text keeps its case.
    char szUpper[k_lTransitionTextSize];
    std::snprintf(szUpper, sizeof szUpper, "%s", st.szText);
    // The cast matters for accented letters: toupper is undefined for a negative char.
    for (char* p = szUpper; *p; ++p) *p = char(std::toupper(uint8_t(*p)));
    // Alpha is in the top byte, then red, green and blue: opaque red is 0xFFFF0000.
    const uint32_t ulColour = uint32_t(lAlpha) << 24 | uint32_t(r) << 16 | uint32_t(g) << 8 | uint32_t(b);
    // -1 is tested before scaling, since fn_lScreenX(-1) gives 0, which would be a real centre at
    // the left edge.
    const int32_t lCentreX = st.lCentreX == -1 ? -1 : fn_lScreenX(st.lCentreX);
    const int32_t lCentreY = st.lCentreY == -1 ? -1 : fn_lScreenY(st.lCentreY);
    fn_xCall3DEngine(g_st3DEngineDll.fn_vDisplayForGrndPoliceRot, st.p_stFont, fn_lScreenX(st.stX.lCurrent),
                     fn_lScreenY(st.stY.lCurrent), lCentreX, lCentreY, szUpper, st.stAngle.lCurrent,
                     st.stScale.lCurrent, ulColour);
}

// Three phases in turn: sleep, movement, then life. A call works on one phase, and what is left of
// lDelta is not carried into the next: a sleep of 100 with steps of 60 ends at -20 after two
// calls, and the third call moves by a full 60.
void fn_vStep(tdstTransition& st, int32_t lDelta)
{
    if (st.lSleep > 0) {
        st.lSleep -= lDelta;
        return;
    }
    if (st.lTime > 0) {
        // Cut to the time left, so the last step does not carry the values past their end: with 10
        // left and a delta of 16 they move by 10.
        const int32_t lElapsed = std::min(lDelta, st.lTime);
        for (tdstTransitionValue* p : {&st.stIntensity, &st.stScale, &st.stAngle, &st.stRed, &st.stGreen, &st.stBlue,
                                       &st.stX, &st.stY})
            fn_vMove(*p, lElapsed);
        // The second corner is set up for rectangles only.
        if (st.ucKind == k_ucTransitionRectangle) {
            fn_vMove(st.stX2, lElapsed);
            fn_vMove(st.stY2, lElapsed);
        }
        st.lTime -= lElapsed;
        return;
    }
    // Life -1 lasts for ever. A life at exactly 0 is shown one more frame:
    // the transition ends once its life drops below 0.
    if (st.lLife >= 0) {
        st.lLife -= lDelta;
        // The flag marks the end because the life alone cannot: a life of 15 less a delta of 16
        // lands on -1, which would read as lasting for ever.
        if (st.lLife < 0) st.bActive = 0;
    }
}

// Decides drawing only. A ranking held back here still goes through its steps, so when the
// suppression ends it appears at the point its time has reached.
bool fn_bShows(const tdstTransition& st)
{
    if (!st.bActive || st.lSleep > 0) return false;
    if (st.ucGroup == k_lRankingGroup && g_stHudRace.bRankingSuppressed) return false;
    // A life below -1 shows the transition while it moves and hides it once its time is used up.
    return st.lTime > 0 || st.lLife >= 0 || st.lLife == -1;
}

// The default is passed as text, so a missing key comes back as the default itself. A value that
// is empty or does not start with a number also gives the default, while "12abc" gives 12.
long fn_lIniNumber(const char* szSection, const char* szKey, long lDefault, const char* szPath)
{
    char szDefault[32], szValue[64];
    std::snprintf(szDefault, sizeof szDefault, "%ld", lDefault);
    GetPrivateProfileStringA(szSection, szKey, szDefault, szValue, sizeof szValue, szPath);
    long l = lDefault;
    if (std::sscanf(szValue, "%ld", &l) != 1) l = lDefault;
    return l;
}

// Case is ignored. An unknown name gives 0, "__Static", so a section with a free name becomes a
// plain text.
int32_t fn_lVariableIndex(const char* szName)
{
    for (int32_t i = 0; i < k_lNbTransitionVariables; ++i)
        if (strcasecmp(g_a_szTransitionVariableNames[i], szName) == 0) return i;
    return 0;
}

constexpr long k_lTransitionFontSize = 16;
constexpr long k_lTransitionKeySize = 256;
constexpr long k_lPathKindScripts = 7;

// One record as the file holds it, kept apart from the table until the whole script has been read.
// The arrays are one longer than the strings' limits, for the closing zero.
struct tdstTransitionRecord {
    int32_t a_lHead[12];                // kind, time, life, sleep, intensities, colours
    // For a text: 0 is the variable index, 1 to 4 the start and end places, 5 and 6 the centre, 7
    // and 8 the scales, 9 and 10 the angles.
    int32_t a_lBody[11];                // rectangles: the first 8
    char szFont[k_lTransitionFontSize + 1];
    char szKey[k_lTransitionKeySize + 1];
};

bool fn_bReadS32(int32_t& l)
{
    return fn_bReadDataFile(&l, 4);
}

// The whole file first: a count beyond the table or a record cut short
// refuses it.
bool fn_bParseTransitionScript(std::vector<tdstTransitionRecord>& a_stRecords)
{
    int32_t lCount = 0;
    if (!fn_bReadS32(lCount)) return false;
    // A count of 0 is accepted and gives a script with no transitions.
    if (lCount < 0 || lCount > k_lMaxTransitions) {
        fn_p_vDebugTrace("transition script with a count outside the table");
        return false;
    }
    for (int32_t i = 0; i < lCount; ++i) {
        tdstTransitionRecord st{};
        for (int32_t& l : st.a_lHead)
            if (!fn_bReadS32(l)) return false;
        // The first number tells the two record forms apart: 0 is a text, anything else a
        // rectangle.
        const bool bText = st.a_lHead[0] == 0;
        // Records have no length of their own, so exactly 8 or 11 numbers must be read here; one
        // more or less would shift every record that follows.
        for (int32_t j = 0; j < (bText ? 11 : 8); ++j)
            if (!fn_bReadS32(st.a_lBody[j])) return false;
        if (bText && (!fn_bReadDataString(st.szFont, k_lTransitionFontSize) ||
                      !fn_bReadDataString(st.szKey, k_lTransitionKeySize)))
            return false;
        a_stRecords.push_back(st);
    }
    return true;
}

int32_t fn_lScaled(int32_t lValue, int64_t llScale)
{
    return fn_lClamp32(int64_t(lValue) * llScale / 65536);
}

// Turns a record into a table entry. Only the text's scales are fitted to the screen here; places
// stay in layout units until fn_vDraw.
void fn_vAddRecord(const tdstTransitionRecord& st, int32_t lGroup, int64_t llScale)
{
    const int32_t* h = st.a_lHead;
    const int32_t* b = st.a_lBody;
    if (h[0] != 0) {
        // The points are (AX1, AX2), (AY1, AY2), (BX1, BX2), (BY1, BY2).
        fn_lAddRectangleTransition(b[0], b[2], b[4], b[6], b[1], b[3], b[5], b[7], h[6], h[7], h[8], h[9], h[10],
                                   h[11], h[4], h[5], h[1], h[2], h[3], lGroup);
        return;
    }
    const char* szText = fn_szGetDictionnaryText(&g_stGameDictionnary, "TRANSIT", st.szKey);
    // A key the dictionary lacks, or answers with "NONE", is shown as it is written in the script.
    if (!szText || !*szText || strcasecmp(szText, "NONE") == 0) szText = st.szKey;
    const int32_t lIndex = fn_lAddTextTransition(fn_p_stHudFontNamed(st.szFont), szText, b[1], b[2], b[3], b[4], b[5],
                                                 b[6], h[4], h[5], fn_lScaled(b[7], llScale), fn_lScaled(b[8], llScale),
                                                 h[1], h[2], h[3], b[9], b[10], h[6], h[7], h[8], h[9], h[10], h[11],
                                                 lGroup);
    // fn_lAddTextTransition has set the static kind, which the script's index now replaces. The
    // index is -1 when the table was full.
    if (lIndex >= 0 && lIndex < k_lMaxTransitions) g_a_stTransitions[lIndex].ucKind = uint8_t(b[0]);
}

} // namespace

// Parses the whole script before adding anything, so a refused file leaves the table as it was.
bool fn_bReadTransitionScript(int32_t lGroup)
{
    if (lGroup < 0 || lGroup >= k_lNbTransitionGroups) {
        fn_p_vDebugTrace("transition group without a script name");
        return false;
    }
    char szFolder[512], szFile[64];
    fn_vBuildDataFilePath("", szFolder, sizeof szFolder, k_lPathKindScripts);
    std::snprintf(szFile, sizeof szFile, "%s.btr", g_a_szTransitionGroupNames[lGroup]);
    fn_vSetDataDirectory(szFolder);
    if (!fn_bOpenDataFileByName(szFile, k_ulTransitionScriptKey)) return false;
    std::vector<tdstTransitionRecord> a_stRecords;
    const bool bRead = fn_bParseTransitionScript(a_stRecords);
    // Closed before the result is looked at, so that a refused script does not leave the file
    // open.
    fn_vCloseDataFile();
    if (!bRead) {
        fn_bRefuseDataFile("transition script cut short or out of range", "the screen changes without this transition");
        return false;
    }
    // Text size follows the screen's width alone: 65536 at 640, 131072 (twice the size) at 1280.
    const int64_t llScale = int64_t(g_lScreenWidth) * 65536 / 640;
    // The table is shared by all groups, so a record that finds it full is left out and the result
    // is still true.
    for (const tdstTransitionRecord& st : a_stRecords) fn_vAddRecord(st, lGroup, llScale);
    return true;
}

// Places, intensities and colours come in 16.16, the centre as 16.16 or -1. Gives the entry's
// index, or -1 when the table is full.
int32_t fn_lAddTextTransition(tdstPolice* p_stFont, const char* szText, int32_t lX, int32_t lY, int32_t lX2,
                              int32_t lY2, int32_t lCentreX, int32_t lCentreY, int32_t lIntensity,
                              int32_t lIntensity2, int32_t lScale, int32_t lScale2, int32_t lTime, int32_t lLife,
                              int32_t lSleep, int32_t lAngle, int32_t lAngle2, int32_t lRed, int32_t lGreen,
                              int32_t lBlue, int32_t lRed2, int32_t lGreen2, int32_t lBlue2, int32_t lGroup)
{
    tdstTransition* p_st = fn_p_stNewTransition(lTime, lLife, lSleep, lGroup);
    if (!p_st) return -1;
    p_st->ucKind = k_ucTransitionStatic;
    p_st->p_stFont = p_stFont;
    // A longer text is cut to the field, and a null one becomes empty.
    std::snprintf(p_st->szText, sizeof p_st->szText, "%s", szText ? szText : "");
    p_st->stX = fn_stValue(lX, lX2, lTime);
    p_st->stY = fn_stValue(lY, lY2, lTime);
    p_st->lCentreX = lCentreX;
    p_st->lCentreY = lCentreY;
    p_st->stIntensity = fn_stValue(lIntensity, lIntensity2, lTime);
    p_st->stScale = fn_stValue(lScale, lScale2, lTime);
    p_st->stAngle = fn_stValue(lAngle, lAngle2, lTime);
    p_st->stRed = fn_stValue(lRed, lRed2, lTime);
    p_st->stGreen = fn_stValue(lGreen, lGreen2, lTime);
    p_st->stBlue = fn_stValue(lBlue, lBlue2, lTime);
    // Counted only now that the entry is filled; the value returned is the entry's own index.
    return g_lNbTransitions++;
}

// A and B are opposite corners; those ending in 1 are where they start, those ending in 2 where
// they end.
int32_t fn_lAddRectangleTransition(int32_t lAX1, int32_t lAY1, int32_t lBX1, int32_t lBY1, int32_t lAX2,
                                   int32_t lAY2, int32_t lBX2, int32_t lBY2, int32_t lRed, int32_t lGreen,
                                   int32_t lBlue, int32_t lRed2, int32_t lGreen2, int32_t lBlue2,
                                   int32_t lIntensity, int32_t lIntensity2, int32_t lTime, int32_t lLife,
                                   int32_t lSleep, int32_t lGroup)
{
    tdstTransition* p_st = fn_p_stNewTransition(lTime, lLife, lSleep, lGroup);
    if (!p_st) return -1;
    p_st->ucKind = k_ucTransitionRectangle;
    p_st->stX = fn_stValue(lAX1, lAX2, lTime);
    p_st->stY = fn_stValue(lAY1, lAY2, lTime);
    p_st->stX2 = fn_stValue(lBX1, lBX2, lTime);
    p_st->stY2 = fn_stValue(lBY1, lBY2, lTime);
    p_st->stIntensity = fn_stValue(lIntensity, lIntensity2, lTime);
    // Fixed at 1.0 with no step, since fn_vStep moves the scale of rectangles too.
    p_st->stScale = {65536, 65536, 0};
    p_st->stRed = fn_stValue(lRed, lRed2, lTime);
    p_st->stGreen = fn_stValue(lGreen, lGreen2, lTime);
    p_st->stBlue = fn_stValue(lBlue, lBlue2, lTime);
    return g_lNbTransitions++;
}

// Reads the text form of a script, one transition per section. Gives the number added, or -1 for a
// group outside the table. Unlike the binary reader it adds as it reads, so what came before a
// stop stays.
int32_t fn_lReadTransitionText(int32_t lGroup)
{
    if (lGroup < 0 || lGroup >= k_lNbTransitionGroups) return -1;
    char szPath[512];
    std::snprintf(szPath, sizeof szPath, "%s%s.trs", "Data\\Scripts\\", g_a_szTransitionGroupNames[lGroup]);
    std::vector<char> a_cNames(65536, '\0');
    // With no section named, Windows lists the section names one after another, each closed by a
    // zero: "vRanking", then "Rectangle1". The loop below steps over each name and its zero.
    const DWORD ulLength = GetPrivateProfileStringA(nullptr, nullptr, "", a_cNames.data(), DWORD(a_cNames.size()), szPath);
    const int64_t llScale = int64_t(g_lScreenWidth) * 65536 / 640;
    auto Scaled = [&](long l) { return fn_lClamp32(int64_t(l) * llScale / 65536); };
    // Places, intensities and colours are written whole in the text form and
    // kept as 16.16 numbers (an intensity of 256 shows as 255).
    auto P = [](long l) { return fn_lClamp32(int64_t(l) * 65536); };
    int32_t lAdded = 0, lSections = 0;
    for (const char* szSection = a_cNames.data(); szSection < a_cNames.data() + ulLength && *szSection;
         szSection += std::strlen(szSection) + 1) {
        if (++lSections > k_lMaxTransitions) {
            fn_p_vDebugTrace("Warning: Too many transitions, skipping rest...");
            break;
        }
        auto N = [&](const char* szKey, long lDefault) { return int32_t(fn_lIniNumber(szSection, szKey, lDefault, szPath)); };
        int32_t lIndex = -1;
        // Only the first nine letters count, so a script can hold "Rectangle1", "Rectangle2" and
        // so on as separate sections.
        if (strncasecmp(szSection, "Rectangle", 9) == 0) {
            lIndex = fn_lAddRectangleTransition(P(N("AX1", 0)), P(N("AY1", 0)), P(N("BX1", 0)), P(N("BY1", 0)),
                                                P(N("AX2", 0)), P(N("AY2", 0)), P(N("BX2", 0)), P(N("BY2", 0)),
                                                P(N("r", 0)), P(N("g", 0)), P(N("b", 0)), P(N("r2", 0)), P(N("g2", 0)),
                                                P(N("b2", 0)), P(N("intensity", 0)), P(N("intensity2", 0)),
                                                N("time", 65536), N("life", -1), N("sleep", 0), lGroup);
        } else {
            char szFont[64], szKey[k_lTransitionTextSize];
            GetPrivateProfileStringA(szSection, "police", "typo010", szFont, sizeof szFont, szPath);
            GetPrivateProfileStringA(szSection, "text", "NULL", szKey, sizeof szKey, szPath);
            const char* szText = fn_szGetDictionnaryText(&g_stGameDictionnary, "TRANSIT", szKey);
            if (!szText || !*szText || strcasecmp(szText, "NONE") == 0) szText = szKey;
            auto Centre = [&](const char* szKey) {
                const int32_t l = N(szKey, -1);
                // -1 must stay -1: P(-1) is -65536, which fn_vDraw would take for a real centre.
                return l == -1 ? -1 : P(l);
            };
            lIndex = fn_lAddTextTransition(fn_p_stHudFontNamed(szFont), szText, P(N("X", 320)), P(N("Y", 240)),
                                           P(N("X2", 320)), P(N("Y2", 240)), Centre("CenterX"), Centre("CenterY"),
                                           P(N("intensity", 256)), P(N("intensity2", 256)), Scaled(N("scale", 65536)),
                                           Scaled(N("scale2", 65536)), N("time", 30000), N("life", -1),
                                           N("sleep", 0), N("angle", 0), N("angle2", 0), P(N("r", 255)),
                                           P(N("g", 255)), P(N("b", 255)), P(N("r2", 255)), P(N("g2", 255)),
                                           P(N("b2", 255)), lGroup);
            if (lIndex >= 0) g_a_stTransitions[lIndex].ucKind = uint8_t(fn_lVariableIndex(szSection));
        }
        if (lIndex >= 0) ++lAdded;
    }
    return lAdded;
}

// Fills the table anew for the race's mode. The order of reading is the order of drawing, so
// groups read later lie over earlier ones, and they are also the first to find the table full.
void fn_vReadTransitions()
{
    fn_vResetCheckpointGaps();
    fn_vClearTransitions();
    if (g_stHudRace.bDamageOn) fn_bReadTransitionScript(12);
    for (int32_t lGroup : {4, 5, 7, 10, 8, 9, 11}) fn_bReadTransitionScript(lGroup);
    // Modes 1 and 3 take the four "win" scripts, both rankings and "endchmp"; the other modes take
    // "End" and "ranking".
    if (g_stHudRace.lGameMode == 1 || g_stHudRace.lGameMode == 3) {
        for (int32_t lGroup : {13, 14, 15, 16, 3, 2, 6}) fn_bReadTransitionScript(lGroup);
    } else {
        for (int32_t lGroup : {1, 2}) fn_bReadTransitionScript(lGroup);
    }
}

// Sets the loaded transitions back without reading the scripts again. Groups 7 and 10 are not
// among those reset here.
void fn_vResetTransitions()
{
    g_stHudRace.bRaceOver = false;
    g_lTransitionResultsTimer = 0;
    fn_vShowHud(true);
    fn_vResetCheckpointGaps();
    fn_vResetHudLapValues();
    for (int32_t lGroup : {2, 4, 5, 8, 9, 12, 11, 13, 14, 15, 16}) fn_vResetTransitionGroup(lGroup);
    if (g_stHudRace.lGameMode == 1 || g_stHudRace.lGameMode == 3) {
        fn_vResetTransitionGroup(6);
        fn_vResetTransitionGroup(3);
    } else {
        fn_vResetTransitionGroup(1);
    }
}

// Draws first and steps afterwards, so a transition's first frame shows its start values.
void fn_vDisplayTransitions()
{
    // Turns the results page at intervals once the race is over: throughout in a network race,
    // otherwise until the results are shown.
    if (g_stHudRace.bRaceOver && (g_stHudRace.bNetwork || !g_stHudRace.bResultsShown)) {
        g_lTransitionResultsTimer += g_lFrameDelta;
        if (g_lTransitionResultsTimer > k_lHudResultsPageTime) {
            g_lTransitionResultsTimer = 0;
            fn_vPageRaceResults(1);
        }
    }
    const int32_t lCount = std::clamp(g_lNbTransitions, 0, k_lMaxTransitions);
    // The switch hides the overlays but does not hold them: the steps below go on.
    if (!g_stHudRace.bNoOverlays)
        for (int32_t i = 0; i < lCount; ++i)
            if (fn_bShows(g_a_stTransitions[i])) fn_vDraw(g_a_stTransitions[i]);
    for (int32_t i = 0; i < lCount; ++i)
        if (g_a_stTransitions[i].bActive) fn_vStep(g_a_stTransitions[i], g_lFrameDelta);
}
