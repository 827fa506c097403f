// tests/race/hudfeed_test.cpp — what the HUD is fed of the race: the
// finished laps' times from the start-line passes, and the lap count before
// the ranking set it.
#include "hudfeed.h"

#include "racescreen.h"
#include "laps.h"
#include "records.h"

#include <gtest/gtest.h>

#include <vector>

namespace {

tdstRaceProgress fn_stProgress(int32_t lLaps, const std::vector<int32_t>& a_lStartPasses)
{
    tdstRaceProgress st{};
    // -1 marks a line not yet passed; 0 would not do, as it is a valid time. Column 0 of each row
    // is the start line, the one column filled here.
    for (auto& a_lRow : st.a_lPass)
        for (int32_t& l : a_lRow) l = -1;
    for (size_t i = 0; i < a_lStartPasses.size(); ++i) st.a_lPass[i][0] = a_lStartPasses[i];
    st.lLaps = lLaps;
    return st;
}

TEST(HudFeedTest, LapTimesComeFromTheStartLinePasses)
{
    struct Case {
        const char* szWhat;
        int32_t lLaps;
        std::vector<int32_t> a_lPasses;
        std::vector<int32_t> a_lExpected;   // the first entries; the rest 0
    };
    // A lap is the difference between two neighbouring passes: 0x3C000 - 0x10000 = 0x2C000, then
    // 0x70000 - 0x3C000 = 0x34000. A missing middle pass spoils the laps on both sides of it, so
    // both read 0. Eleven laps need twelve passes, but the times stop at nine.
    const Case k_a_stCases[] = {
        {"before the first line", -1, {}, {}},
        {"on the first lap", 0, {0x10000}, {}},
        {"two laps done", 2, {0x10000, 0x3C000, 0x70000}, {0x2C000, 0x34000}},
        {"a pass missing", 2, {0x10000, -1, 0x70000}, {0, 0}},
        {"eleven laps: nine shown", 11,
         {0, 0x10000, 0x20000, 0x30000, 0x40000, 0x50000, 0x60000, 0x70000, 0x80000, 0x90000, 0xA0000, 0xB0000},
         {0x10000, 0x10000, 0x10000, 0x10000, 0x10000, 0x10000, 0x10000, 0x10000, 0x10000}},
    };
    for (const Case& c : k_a_stCases) {
        SCOPED_TRACE(c.szWhat);
        int32_t a_lTimes[k_lHudRaceLapTimes];
        // The filler is no expected time, so an entry without a finished lap must be written as 0,
        // not skipped.
        for (int32_t& l : a_lTimes) l = 12345;
        fn_vFeedLapTimes(fn_stProgress(c.lLaps, c.a_lPasses), a_lTimes);
        for (int32_t i = 0; i < k_lHudRaceLapTimes; ++i)
            EXPECT_EQ(a_lTimes[i], i < int32_t(c.a_lExpected.size()) ? c.a_lExpected[i] : 0) << i;
    }
}

} // namespace
