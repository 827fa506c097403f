// tests/e2e/track_laps.h — a default track raced over fewer laps in one
// game's tree: the end-to-end runs that check a race's start, finish and
// results, not its length, race the laps they need and no more.
#pragma once
#include "dataconst.h"
#include "datafile_writer.h"
#include "fixture_tree.h"
#include "hud_writer.h"
#include "racefiles.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <mutex>
#include <string>

// A loose information file in the track's folder, read before the packed one.
// Games prepared side by side write one at a time: the data file writer
// keeps its folder and open file for the whole process.
inline void fn_vRaceTrackOverLaps(const FixtureTree& stTree, const std::string& szTrack, int32_t lLaps)
{
    static std::mutex s_mWriter;
    const std::lock_guard<std::mutex> stLock(s_mWriter);
    tdstTrackInfoSpec st = fn_stDefaultTrackInfo(szTrack);
    st.lLaps = lLaps;
    ASSERT_TRUE(fn_bWriteDataFileFixture(stTree.root() / "Databin" / "Tracks" / szTrack, k_lKindTrackInfo,
                                         fn_ulDataKindKey(k_lKindTrackInfo), fn_a_ucTrackInfoFile(st)));
}
