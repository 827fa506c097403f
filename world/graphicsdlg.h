// world/graphicsdlg.h — the graphics-options dialog: adapter, resolution,
// detail level or custom visual options, clipping distance and texture
// quality, read from and written to the GRAPHICS section of the main INI.
#pragma once
#include "win32_types.h"

#include <cstdint>

constexpr int k_iGraphicsDialogId = 149;

// Owned by graphicsdlg.cpp; meaningful while the dialog is open.
extern int32_t g_lDetailLevel;       // 0 low, 1 medium, 2 high
extern bool g_bCustomVisualOptions;

// Runs the dialog modally over g_p_stAdapterChoice; true when it ends with OK.
bool fn_bRunGraphicsDialog();

INT_PTR CALLBACK fn_bGraphicsDialogProc(HWND hDialog, UINT ulMessage, WPARAM wParam, LPARAM lParam);
void fn_vInitGraphicsOptions(HWND hDialog);
void fn_vApplyDetailPreset(HWND hDialog, int32_t lLevel);
void fn_vSaveGraphicsOptions(HWND hDialog);
