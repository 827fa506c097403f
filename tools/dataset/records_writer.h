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

#include <filesystem>
#include <vector>

// StartIntro.565: 62 frames of 128 x 128 little-endian RGB565 pixels, a
// ring that closes frame by frame over a colour that runs from red to green.
std::vector<uint8_t> fn_a_ucStartIntroStream();
// Databin\Textures\StartIntro.565 under the install root.
bool fn_bWriteStartIntroStream(const std::filesystem::path& root);
// Databin\Textures\startintro.bin: the texture set "StartIntro" with the
// overlay's texture "frame".
bool fn_bWriteStartIntroSet(const std::filesystem::path& root);
