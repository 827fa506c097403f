// The renderer interface's export list.
#include <gtest/gtest.h>

#include <set>
#include <string>

#include "render_interface.h"

namespace {

struct Entry {
    int32_t lSlot;
    const char* szName;
};

// Takes the slot and the decorated name out of the five-argument export lists and drops the rest,
// so both tables follow the lists by themselves.
#define DM_ENTRY(lSlot, name, szDecorated, tdResult, params) {lSlot, szDecorated},
constexpr Entry k_aBound[] = {DM_RENDERER_EXPORTS(DM_ENTRY)};
constexpr Entry k_aExtra[] = {DM_RENDERER_EXTRA_EXPORTS(DM_ENTRY)};
#undef DM_ENTRY

TEST(RendererInterface, FortyTwoBoundNamesInDistinctSlotsAndTwoMore)
{
    std::set<int32_t> setSlots;
    std::set<std::string> setNames;
    for (const Entry& e : k_aBound) {
        EXPECT_TRUE(e.lSlot >= 0 && e.lSlot < k_lRendererSlotCount) << e.szName;
        EXPECT_TRUE(e.lSlot != 34 && e.lSlot != 35) << e.szName;
        // Sets swallow duplicates, so a repeated slot or name shows up below as a size that is too
        // small.
        setSlots.insert(e.lSlot);
        setNames.insert(e.szName);
        // A leading underscore and an '@' are the marks of a 32-bit stdcall name.
        EXPECT_EQ(e.szName[0], '_');
        EXPECT_NE(std::string(e.szName).find('@'), std::string::npos);
    }
    EXPECT_EQ(setSlots.size(), size_t(k_lRendererBoundCount));
    // The extra names join the same set, so they must differ from the bound names as well as from
    // each other.
    for (const Entry& e : k_aExtra) setNames.insert(e.szName);
    EXPECT_EQ(setNames.size(), size_t(k_lRendererBoundCount + 2));
}

} // namespace
