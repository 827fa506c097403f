// fuzz/targets.cpp — the table of targets by name.
#include "fuzz_targets.h"

#include <iterator>

const tdstFuzzTarget g_a_stFuzzTargets[] = {
    {"FuzzDataFile", FuzzDataFile},
    {"FuzzBlockFile", FuzzBlockFile},
    {"FuzzDictionary", FuzzDictionary},
    {"FuzzIni", FuzzIni},
    {"FuzzTrackRecords", FuzzTrackRecords},
    {"FuzzPlayerRecord", FuzzPlayerRecord},
    {"FuzzGhost", FuzzGhost},
    {"FuzzSavegame", FuzzSavegame},
    {"FuzzHudScriptText", FuzzHudScriptText},
    {"FuzzHudScriptBinary", FuzzHudScriptBinary},
    {"FuzzTrackInfo", FuzzTrackInfo},
    {"FuzzCompetitors", FuzzCompetitors},
    {"FuzzPilots", FuzzPilots},
    {"FuzzCameras", FuzzCameras},
    {"FuzzCameraModes", FuzzCameraModes},
};
const size_t g_ulFuzzTargetCount = std::size(g_a_stFuzzTargets);
