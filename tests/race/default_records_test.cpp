// The staged default set as the records see it: both default tracks in the
// catalogue, the first championship races on them, the race-end texts.
#include "championship.h"
#include "datafile.h"
#include "dictionary_writer.h"
#include "hud_writer.h"
#include "fixture_tree.h"
#include "records.h"

#include <gtest/gtest.h>

#include <cstring>
#include <filesystem>
#include <map>
#include <string>

// Loads the staged game directory's track catalogue and checks that tracks 4 and 5 open the
// championship order, then checks the race-end texts in the dictionary sections built for the
// fixture. The first test changes the working directory before starting the data layer, and
// finally restores it and empties the global catalogue.
TEST(DefaultRecords, CatalogueAndChampionshipOrderOnTheStagedSet)
{
    const std::filesystem::path stOld = std::filesystem::current_path();
    std::filesystem::current_path(fn_GetStagedGameDir());
    fn_vInitDataLayer();
    fn_vLoadTrackCatalogue();
    ASSERT_GE(g_a_stTracks.ucCount, 2);
    const int32_t lOval = fn_lFindTrackById(4), lHills = fn_lFindTrackById(5);
    ASSERT_GE(lOval, 0);
    ASSERT_GE(lHills, 0);
    EXPECT_STREQ(g_a_stTracks.a_stTracks[lOval].szFullName, "Oval Speedway");
    EXPECT_EQ(g_a_ucChampionshipOrder[0], lOval);
    EXPECT_EQ(g_a_ucChampionshipOrder[1], lHills);
    for (int i = 2; i < 15; ++i) EXPECT_EQ(g_a_ucChampionshipOrder[i], 0) << i;

    fn_vCloseDataLayer();
    g_a_stTracks = tdstTrackCatalogue{};
    std::filesystem::current_path(stOld);
}

TEST(DefaultRecords, RaceEndTextsInTheGameDictionary)
{
    std::map<std::string, std::string> mapTexts;
    // Keeps only TRANSIT, so the same key in another section cannot satisfy the checks.
    for (const tdstDicFixtureSection& st : fn_a_stHudDictionarySections())
        if (st.szKey == "TRANSIT")
            for (const tdstDicFixtureEntry& stEntry : st.a_stEntries) mapTexts[stEntry.szKey] = stEntry.szText;
    // Indexing the map creates an empty text for an absent key, so a missing entry fails here just
    // as a blank one does.
    for (const char* szKey : {"GAMEOVR", "TIMEOUT", "LFTRACE", "NEWRCER", "NEWLAPR"})
        EXPECT_FALSE(mapTexts[szKey].empty()) << szKey;
    EXPECT_EQ(mapTexts["TIMEOUT"], "TIME OUT");
}
