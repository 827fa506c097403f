// tools/dataset/records_writer.cpp — race-end texts and track ids of the default set.
#include "records_writer.h"

void fn_vAddRaceEndTransitTexts(tdstDicFixtureSection& stTransit)
{
    for (const tdstDicFixtureEntry& st : std::initializer_list<tdstDicFixtureEntry>{
             {"GAMEOVR", "GAME OVER"}, {"TIMEOUT", "TIME OUT"}, {"LFTRACE", "LEFT THE RACE"},
             {"NEWRCER", "NEW RACE RECORD"}, {"NEWLAPR", "NEW LAP RECORD"}})
        stTransit.a_stEntries.push_back(st);
}

int32_t fn_lDefaultTrackId(const std::string& szTrack)
{
    return szTrack == "Oval" ? 4 : 5;
}
