// fuzz/targets.cpp — the table of targets by name.
#include "fuzz_targets.h"

#include <iterator>

// Pairs each fuzz entry point with its name, so that a target can be picked by string, and with a
// flag. The flag is true for FuzzUdp, FuzzIpx, FuzzTcp and FuzzServiceClient; the last of these
// returns at once unless it runs in a network of its own. FuzzLobbyRequests has false although it
// opens loopback sockets, as it asks for port 0 and not a fixed one.
const tdstFuzzTarget g_a_stFuzzTargets[] = {
    {"FuzzDataFile", FuzzDataFile, false},
    {"FuzzBlockFile", FuzzBlockFile, false},
    {"FuzzDictionary", FuzzDictionary, false},
    {"FuzzIni", FuzzIni, false},
    {"FuzzTrackRecords", FuzzTrackRecords, false},
    {"FuzzPlayerRecord", FuzzPlayerRecord, false},
    {"FuzzGhost", FuzzGhost, false},
    {"FuzzSavegame", FuzzSavegame, false},
    {"FuzzHudScriptText", FuzzHudScriptText, false},
    {"FuzzHudScriptBinary", FuzzHudScriptBinary, false},
    {"FuzzTrackInfo", FuzzTrackInfo, false},
    {"FuzzCompetitors", FuzzCompetitors, false},
    {"FuzzPilots", FuzzPilots, false},
    {"FuzzCameras", FuzzCameras, false},
    {"FuzzCameraModes", FuzzCameraModes, false},
    {"FuzzRegistry", FuzzRegistry, false},
    {"FuzzSoundIni", FuzzSoundIni, false},
    {"FuzzSoundBank", FuzzSoundBank, false},
    {"FuzzNetLevel1", FuzzNetLevel1, false},
    {"FuzzSerialLink", FuzzSerialLink, false},
    {"FuzzTrajectories", FuzzTrajectories, false},
    {"FuzzUpgrades", FuzzUpgrades, false},
    {"FuzzUdp", FuzzUdp, true},
    {"FuzzIpx", FuzzIpx, true},
    {"FuzzTcp", FuzzTcp, true},
    {"FuzzLobbyRequests", FuzzLobbyRequests, false},
    {"FuzzServiceClient", FuzzServiceClient, true},
    {"FuzzGameMessages", FuzzGameMessages, false},
};
// Taken from the array itself, so a new row needs no second edit here.
const size_t g_ulFuzzTargetCount = std::size(g_a_stFuzzTargets);
