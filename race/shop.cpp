// race/shop.cpp — the upgrade shop's table.
#include "shop.h"

#include <cstring>

// Keeps all upgrades in one flat array, where each kind owns a run of places described by
// k_a_stBlocks. Lookup and clearing both read that table, so its offsets must match the array.
tdstUpgrade g_a_stUpgrades[k_lNbUpgrades] = {};
tdstUpgrade* g_a_p_stUpgradeKinds[k_lNbUpgradeKinds] = {};

namespace {

struct tdstKindBlock {
    uint8_t ucKind;
    int32_t lFirst;
    int32_t lLevels;          // levels 1..lLevels; 0: one place whatever the level
    bool bHighestFirst;
};
// In memory order.
constexpr tdstKindBlock k_a_stBlocks[k_lNbUpgradeKinds] = {
    {UPGRADE_WHEEL, 0, 3, true},         {UPGRADE_PREPARATION, 3, 2, true}, {UPGRADE_SPECIAL, 5, 5, false},
    {UPGRADE_ASSISTANCE, 10, 3, true},   {UPGRADE_NITRO_BOTTLE, 13, 4, true},
    {UPGRADE_NITRO_REFILL, 17, 0, false}, {UPGRADE_REPAIRS, 18, 0, false},
};

} // namespace

int32_t fn_lUpgradePlace(uint8_t ucKind, uint8_t ucLevel)
{
    for (const tdstKindBlock& st : k_a_stBlocks) {
        if (st.ucKind != ucKind) continue;
        if (st.lLevels == 0) return st.lFirst;
        if (ucLevel < 1 || ucLevel > st.lLevels) return -1;
        // Wheel level 3 gives 0 + 3 - 3 = place 0 and level 1 gives place 2; special level 1 gives
        // place 5.
        return st.lFirst + (st.bHighestFirst ? st.lLevels - ucLevel : ucLevel - 1);
    }
    return -1;
}

void fn_vClearUpgrades()
{
    std::memset(g_a_stUpgrades, 0, sizeof g_a_stUpgrades);
    // The pointers follow the order of the blocks, not the ucKind values, and are null until this
    // runs.
    for (int32_t i = 0; i < k_lNbUpgradeKinds; ++i) g_a_p_stUpgradeKinds[i] = &g_a_stUpgrades[k_a_stBlocks[i].lFirst];
}
