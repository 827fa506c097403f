// ui/hudelements.h — the HUD layout's elements at run time: the two HUD
// views, frames and texts laid out on them, fades animated on the frame
// time, texts and boxes drawn through the renderer, language labels.
#pragma once
#include "hudtables.h"

#include <cstdint>

struct tdstHudView {
    int32_t lLeft, lTop, lRight, lBottom, lWidth, lHeight;
};
extern tdstHudView g_a_stHudViews[k_lHudViews];   // owned by hudelements.cpp

// Layout.
void fn_vSetHudViews(int32_t lLeft, int32_t lTop, int32_t lRight, int32_t lBottom);
void fn_vLayoutHudViews();
void fn_vLayoutHudFrame(int32_t lFrame, int32_t lView, float fScaleX, float fScaleY);
void fn_vResolveHudText(int32_t lText, int32_t lView);
int32_t fn_vGetHudFrameRect(int32_t lFrame, int32_t lView, int32_t* p_lLeft, int32_t* p_lTop, int32_t* p_lRight,
                            int32_t* p_lBottom);
int32_t fn_vGetHudTextPos(int32_t lText, int32_t lView, int32_t* p_lX, int32_t* p_lY);
// The item's text, rewritten by the HUD every frame (50 bytes); a spare
// buffer for a missing item.
char* fn_pGetHudTextBuffer(int32_t lText, int32_t lView);
int32_t fn_lGetHudTextAlign(int32_t lText, int32_t lView);

// Fades, per view, on the frame time. -2 for a negative index.
int32_t fn_vSetHudFadeState(int32_t lFade, int32_t lView, int32_t lState);
void fn_vUpdateHudFades(int32_t lViewCount);
// Each race frame: the fades of the views the race shows advance.
void fn_vStartIntroFades(int32_t lViewCount);
void fn_vStopHudFades();
int32_t fn_lGetHudFadeAlpha(int32_t lFade, int32_t lView, float* p_fAlpha);
int32_t fn_lIsHudFadeOn(int32_t lFade, int32_t lView);
int32_t fn_lGetHudFadeState(int32_t lFade, int32_t lView);

// Drawing.
void fn_vDrawHudText(int32_t lText, float fAlpha, int32_t lView);
void fn_vDrawHudTextString(int32_t lText, const char* szText, float fAlpha, int32_t lView);
void fn_vDrawHudTextAt(int32_t lText, int32_t lX, int32_t lY, float fAlpha, int32_t lView);
void fn_vDrawHudTextChar(int32_t lText, int32_t lIndex, float fAlpha, int32_t lView);
int32_t fn_lHudTextAlignedWidth(int32_t lText, int32_t lView);
void fn_vDrawHudTextBox(int32_t lText, int32_t lLeftX, int32_t lRightX, int32_t lYOffset);
void fn_vDrawHudFocusBox(int32_t lBox, int32_t lView);
void fn_vSetHudFocusBoxFrame(int32_t lBox, int32_t lView, int32_t lFrame);
void fn_vStepHudWinclip(int32_t lWinclip, int32_t lView);
void fn_vSetHudWinclipPhase(int32_t lWinclip, int32_t lView, int32_t lPhase);
// The HUD view whose camera follows that car (belongs to that player): 0,
// 1 only in split screen, -1 otherwise.
int32_t fn_lHudViewOfCar(int32_t lCar);
int32_t fn_lHudViewOfPlayer(int32_t lPlayer);

// Language labels.
int32_t fn_lHudLanguageColumn();
const char* fn_szHudLangageText(int32_t lLangage);
void fn_vResolveHudTextStrings();
