// race/car/dynamics/simplifiedparams.h — the simplified simulation's records:
// per participant the received state of a remote car advanced to now, the
// local car's projection to the meeting point and the factors between them;
// and its parameters, read from simuparam.ini with their defaults.
#pragma once
#include "racecars.h"   // the part the rooms above use
#include "routes.h"
#include "vector3d.h"

#include <cstdint>

struct tdstJoueur;

// tdstCarSimu::uwFlags
constexpr uint16_t k_uwSimuOnShortcut = 0x0001;
constexpr uint16_t k_uwSimuNearShortcutEntry = 0x0002;
constexpr uint16_t k_uwSimuShortcutTwin = 0x0004;
constexpr uint16_t k_uwSimuKeptFlags = 0xE000;   // survive a reset

// The parameter file, in the current folder (the install folder).
constexpr const char* k_szSimuParamFile = ".\\simuparam.ini";

void fn_vResetCarSimuState(tdstCarSimuState* p_stState);
void fn_vResetCarSimu(tdstCarSimu* p_stSimu);
void fn_vSetCarSimuDefaults();
void fn_vReadSimuParamIni();
// The DELTA_T segments from a "Functions" value (its case lowered first):
// four numbers a segment, at most 8 kept, a segment with x1 = x2 skipped.
void fn_vParseDeltaTFunctions(const char* szFunctions, tdstCarSimuParams* p_stParams);
// The table's factor for a route gap: the first segment whose x2 exceeds
// it, else 1.0.
float fn_fDeltaTTableFactor(const tdstCarSimuParams& stParams, float fGap);

// Kept in the library; the game does not call these.
tdstCarSimu* fn_p_stAllocCarSimu();
void fn_vFreeCarSimu(tdstCarSimu* p_stSimu);
tdstCarSimuState* fn_p_stAllocCarSimuState();
void fn_vFreeCarSimuState(tdstCarSimuState* p_stState);
void fn_vLowerCaseBuffer(char* szBuffer, int32_t lLength);
