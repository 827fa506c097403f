// world/renderchoice.h — finding the renderer libraries and their adapters,
// the player's choice of adapter, resolution and visibility range, and the
// fit of the chosen size to what the renderer supports.
#pragma once
#include "render_interface.h"

#include <cstddef>
#include <cstdint>

constexpr int32_t k_lMaxAdapterEntries = 10;
constexpr size_t k_ulAdapterFileNameSize = 30;
constexpr size_t k_ulAdapterEntryNameSize = 202;

struct tdstAdapterEntry {
    int32_t lAdapterIndex;                      // within its library
    char szFileName[k_ulAdapterFileNameSize];   // the library's file
    char szAdapterName[k_ulAdapterEntryNameSize];
};

struct tdstAdapterChoice {
    tdstAdapterEntry a_stEntry[k_lMaxAdapterEntries];
    int32_t lEntryCount;
    int32_t lSelected;
};

constexpr int32_t k_lResolutionCount = 7;
constexpr int32_t k_lVisibilityRangeCount = 4;
constexpr int32_t k_lTextureQualityCount = 3;

struct tdstResolution {
    const char* szText; // also the combo's text
    int32_t lWidth, lHeight;
    uint32_t ulCapsBit;
};
extern const tdstResolution g_a_stResolution[k_lResolutionCount];
extern const int32_t g_a_lVisibilityRange[k_lVisibilityRangeCount]; // 16.16

// Owned by renderchoice.cpp.
extern tdstAdapterChoice* g_p_stAdapterChoice; // only while the choice runs
extern int32_t g_lAdapterIndex;
extern int32_t g_lScreenWidth, g_lScreenHeight;
extern int32_t g_lVisibilityRange;
extern int32_t g_lResolutionIndex;      // 0..6
extern int32_t g_lVisibilityRangeIndex; // 0..3
extern tdst3DEngineCaps* g_p_stEngineCaps; // what Init3DEngine answered
// The range the frame-time adaption chose; what the started engine answered.
void fn_vSetVisibilityRange(int32_t lRange);
// The size the started engine gave the race's view.
void fn_vSetScreenSize(int32_t lWidth, int32_t lHeight);
void fn_vSetEngineCaps(tdst3DEngineCaps* p_stCaps);

// The whole choice: lists the adapters, runs the graphics-options dialog,
// binds the chosen library and stores the choice. False when the player
// cancels. No adapter at all is a fatal error.
bool fn_bChooseRendererAndMode();

// Lists every adapter of every "tessel*.dll" of the install folder into
// g_p_stAdapterChoice (made when missing), libraries in name order without
// regard to case. Returns the number of entries.
int32_t fn_lListRendererAdapters();

// Lowers the screen size to the largest size at or below it that the
// renderer supports; returns the resolution bit kept (0: size unchanged).
uint32_t fn_ulFitResolutionToCaps();

// The main INI's GRAPHICS value of szKey ("%ld"), szDefault when missing,
// held to lMin..lMax.
int32_t fn_lReadGraphicsIndex(const char* szKey, const char* szDefault, int32_t lMin, int32_t lMax);
// Writes szValue to GRAPHICS; a failed write is only traced.
void fn_vWriteGraphicsValue(const char* szKey, const char* szValue);
