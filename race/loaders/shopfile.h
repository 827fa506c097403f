// race/loaders/shopfile.h — the upgrade shop's data: its texture project
// (upgtexprj.bin) and its items (upg.bin), both in Databin\Scripts.
#pragma once
#include "racemenu.h"   // the part the rooms above use
#include <cstdint>

constexpr long k_lKindUpgrades = 53;
constexpr long k_lKindUpgradeProject = 57;
constexpr long k_lUpgradeKeySize = 32;
constexpr long k_lUpgradeRecordSize = 44;
