// tools/dataset/records_writer.h — what the default set gives the race end
// and the records: the results texts and each default track's place in the
// championship order.
#pragma once
#include "dictionary_writer.h"

#include <cstdint>
#include <string>

// The race end's "TRANSIT" texts (status texts and record messages) added
// to that section.
void fn_vAddRaceEndTransitTexts(tdstDicFixtureSection& stTransit);
// The information-file id of a default track: the first championship ids
// (4, then 5), so the first championship races run on the default tracks.
int32_t fn_lDefaultTrackId(const std::string& szTrack);
