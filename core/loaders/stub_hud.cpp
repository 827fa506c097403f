// core/loaders/stub_hud.cpp — stand-ins for the HUD's transition table, its layout
// tables and the texture lookup by set and name.
#include "stub_hud.h"

#include "datafile.h"
#include "loaders_internal.h"
#include "texset.h"
#include "transitions.h"

#include <algorithm>
#include <cstdio>
#include <strings.h>

namespace {

// Adds text and rectangle transitions to the shared transition table, and reads through the six
// HUD layout tables of the open data file, keeping only their record counts. An adder prepares the
// slot at g_lNbTransitions, fills in its moving values and only then raises the count. The table
// readers must be called in file order, because each one starts where the previous one stopped.
constexpr long k_lHudNameSize = 49;   // kept in 50 characters

// Builds a value that begins at lStart, with its step in 65536ths of the change per unit of lTime.
// From 0 to 100 with lTime 65536 the step is 100; with lTime 32768 it is 200. A time of 0 or less
// gives step 0, which also avoids the division.
tdstTransitionValue fn_stValue(int32_t lStart, int32_t lEnd, int32_t lTime)
{
    // Worked out in 64 bits, since the scaled difference outgrows 32. From 0 to 2000000 with lTime
    // 1 the step would be 131072000000 and is held at INT32_MAX instead of wrapping.
    const int64_t llStep = lTime > 0 ? (int64_t(lEnd) - lStart) * 65536 / lTime : 0;
    return {lStart, lStart, int32_t(std::clamp<int64_t>(llStep, INT32_MIN, INT32_MAX))};
}

// Hands out the next slot without claiming it: the count goes up in the adder's return statement.
// Null means the table is full.
tdstTransition* fn_p_stNewTransition(int32_t lTime, int32_t lLife, int32_t lSleep, int32_t lGroup)
{
    if (g_lNbTransitions < 0 || g_lNbTransitions >= k_lMaxTransitions) return nullptr;
    tdstTransition& st = g_a_stTransitions[g_lNbTransitions];
    // Clears whatever an earlier transition left in the slot; the adders rely on this for fields
    // they don't set, such as a rectangle's font and angle.
    st = tdstTransition{};
    st.ucGroup = uint8_t(lGroup);
    // Each duration is stored twice, as the running value and as its start value.
    st.lTime = st.lTimeStart = lTime;
    st.lLife = st.lLifeStart = lLife;
    st.lSleep = st.lSleepStart = lSleep;
    // The text adder overwrites this default; rectangles keep -1.
    st.lCentreX = st.lCentreY = -1;
    return &st;
}

// Reads lCount words and lStrings names of one record and drops them.
bool fn_bSkipHudRecord(int32_t lWords, int32_t lStringsBefore, int32_t lStringsAfter)
{
    char sz[k_lHudNameSize + 1];
    for (int32_t i = 0; i < lStringsBefore; ++i)
        if (!fn_bReadDataString(sz, k_lHudNameSize)) return false;
    // Must cover the record's words exactly, because the following names and the next record are
    // read from where this ends.
    if (!fn_bSkipFileBytes(uint64_t(lWords) * 4)) return false;
    for (int32_t i = 0; i < lStringsAfter; ++i)
        if (!fn_bReadDataString(sz, k_lHudNameSize)) return false;
    return true;
}

int32_t fn_lReadHudTable(int32_t lTable, int32_t lWords, int32_t lStringsAfter)
{
    int32_t lCount = 0;
    if (!fn_bReadFieldS32(lCount) || lCount < 0) return -1;
    for (int32_t i = 0; i < lCount; ++i)
        if (!fn_bSkipHudRecord(lWords, 1, lStringsAfter)) return -1;
    // Stored only once the whole table was read; after a failure the entry keeps its earlier
    // count.
    g_a_lHudTableCounts[lTable] = lCount;
    return lCount;
}

} // namespace

int32_t g_a_lHudTableCounts[6] = {};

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
    // A null text becomes an empty one, and a long text is cut to fit with its terminator.
    std::snprintf(p_st->szText, sizeof p_st->szText, "%s", szText ? szText : "");
    // The moving values all use the same lTime, so they reach their ends together.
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
    // Answers the index just filled and claims the slot in one go.
    return g_lNbTransitions++;
}

// The A corner travels in stX and stY, the B corner in stX2 and stY2. Here the intensities come
// after the colours, unlike in the text adder, so arguments can't be copied across in the same
// order.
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
    // With step 0 the scale stays at 65536 throughout.
    p_st->stScale = {65536, 65536, 0};
    p_st->stRed = fn_stValue(lRed, lRed2, lTime);
    p_st->stGreen = fn_stValue(lGreen, lGreen2, lTime);
    p_st->stBlue = fn_stValue(lBlue, lBlue2, lTime);
    return g_lNbTransitions++;
}

void fn_vResetHudTables()
{
    std::fill(std::begin(g_a_lHudTableCounts), std::end(g_a_lHudTableCounts), 0);
}

// fades: five words; frames: four points of four words, two words;
// focus boxes and winclips: two words; langage: five texts; texts: two
// points, a word, the font, a word, the text, two words.
int32_t fn_lReadHudFadesBinary() { return fn_lReadHudTable(0, 5, 0); }
// Four points of four words and two more make 4 * 4 + 2 = 18 words, or 72 bytes after the name.
int32_t fn_lReadHudFramesBinary() { return fn_lReadHudTable(1, 18, 0); }
int32_t fn_lReadHudFocaboxesBinary() { return fn_lReadHudTable(2, 2, 0); }
int32_t fn_lReadHudWinclipsBinary() { return fn_lReadHudTable(3, 2, 0); }
int32_t fn_lReadHudLangagesBinary() { return fn_lReadHudTable(4, 0, 5); }

// Read separately from the other tables because names and words alternate within a record, which
// fn_bSkipHudRecord can't express.
int32_t fn_lReadHudTextsBinary()
{
    int32_t lCount = 0;
    if (!fn_bReadFieldS32(lCount) || lCount < 0) return -1;
    for (int32_t i = 0; i < lCount; ++i) {
        char sz[k_lHudNameSize + 1];
        // The conditions run in file order and stop at the first failure. The first 9 words are
        // two points of four and a single one.
        if (!fn_bReadDataString(sz, k_lHudNameSize) || !fn_bSkipFileBytes(9 * 4) ||
            !fn_bReadDataString(sz, k_lHudNameSize) || !fn_bSkipFileBytes(4) ||
            !fn_bReadDataString(sz, k_lHudNameSize) || !fn_bSkipFileBytes(2 * 4))
            return -1;
    }
    g_a_lHudTableCounts[5] = lCount;
    return lCount;
}
