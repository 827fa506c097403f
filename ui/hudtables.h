// ui/hudtables.h — the HUD layout's element tables: texts, frames, focus
// boxes, fades, clipped windows and language labels, each with its names
// and one copy of its records per HUD view.
#pragma once
#include <cstdint>

constexpr int32_t k_lHudNameSize = 50;      // 49 characters kept
constexpr int32_t k_lHudViews = 2;
constexpr int32_t k_lHudLanguages = 5;      // French, English, Italian, Spanish, German

struct tdstHudCoord {
    int32_t lValue;                         // resolved pixels
    float fValue;                           // as written
    int32_t lKind;                          // 0 a fraction of the reference size, 1 pixels
    int32_t lRef;                           // 1 from the left or top, -1 from the right or bottom
};

struct tdstHudFrame {
    tdstHudCoord stLeft, stTop, stRight, stBottom;
    int32_t lWidth, lHeight;
    int32_t bRightIsWidth, bBottomIsHeight;
};

struct tdstHudFade {
    int32_t lState;                         // 0 in and stay, 1 in, hold, out, 2 shown, 3 fading out, 4 off
    int32_t lDelay, lFadeIn, lFadeOut;      // 16.16 s
    float fMaxAlpha, fAlpha;                // 0..255
    int32_t lClock, lEnd;                   // 16.16 s
};

struct tdstHudText {
    tdstHudCoord stX, stY;
    int32_t lAlign;                         // 1 left, 2 right, 3 middle
    int32_t lFont;
    int32_t lLangage;                       // -1 none
    char szText[k_lHudNameSize];
    int32_t lFade;                          // -1 none, -2 a named fade that does not exist
    int32_t lFrame;                         // -1 none
};

struct tdstHudFocusBox {
    int32_t lFade, lFrame;
};

struct tdstHudWinclip {
    int32_t lFade, lFrame, lPhase;          // phase 0..5
};

struct tdstHudLangage {
    char a_szText[k_lHudLanguages][k_lHudNameSize];
};

template <typename T, int32_t N>
struct tdstHudTable {
    static constexpr int32_t k_lLimit = N;
    int32_t lCount;
    char a_szName[N][k_lHudNameSize];
    T a_stView[k_lHudViews][N];
};

using tdstHudTextTable = tdstHudTable<tdstHudText, 750>;
using tdstHudFrameTable = tdstHudTable<tdstHudFrame, 100>;
using tdstHudFocusBoxTable = tdstHudTable<tdstHudFocusBox, 50>;
using tdstHudFadeTable = tdstHudTable<tdstHudFade, 150>;
using tdstHudWinclipTable = tdstHudTable<tdstHudWinclip, 40>;
using tdstHudLangageTable = tdstHudTable<tdstHudLangage, 50>;

// Owned by hudscript.cpp.
extern tdstHudTextTable g_stHudTexts;
extern tdstHudFrameTable g_stHudFrames;
extern tdstHudFocusBoxTable g_stHudFocusBoxes;
extern tdstHudFadeTable g_stHudFades;
extern tdstHudWinclipTable g_stHudWinclips;
extern tdstHudLangageTable g_stHudLangages;
