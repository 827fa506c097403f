// race/loaders/shopfile.h — the upgrade shop's data: its texture project
// (upgtexprj.bin) and its items (upg.bin), both in Databin\Scripts.
#pragma once
#include <cstdint>

constexpr long k_lKindUpgrades = 53;
constexpr long k_lKindUpgradeProject = 57;
constexpr long k_lUpgradeKeySize = 32;
constexpr long k_lUpgradeRecordSize = 44;

// Clears the shop table and fills it: each item at the place of its kind
// and level, named by the "INV" dictionary entry of its key; wheels,
// preparation, assistance and bottles with their 3D object from the file
// (texture set "3dobj"). Items of another kind, or of a level their kind
// has no place for, are read through and left out. False when upg.bin is
// missing, cut short or damaged (the table is then left empty).
bool fn_bReadUpgradeBin();
