// fuzz/fuzz_targets.h — one plain function over bytes per reader of outside
// data. Each writes the bytes where the game reads that file and reads it as
// the game does; it returns 0. Built as a regression program over the seed
// corpora (fuzz/corpus/<target>/) and, under the clang preset, as one
// libFuzzer program per target.
#pragma once
#include <cstddef>
#include <cstdint>

int FuzzDataFile(const uint8_t* p_ucData, size_t ulSize);
int FuzzBlockFile(const uint8_t* p_ucData, size_t ulSize);
int FuzzDictionary(const uint8_t* p_ucData, size_t ulSize);
int FuzzIni(const uint8_t* p_ucData, size_t ulSize);
int FuzzTrackRecords(const uint8_t* p_ucData, size_t ulSize);
int FuzzPlayerRecord(const uint8_t* p_ucData, size_t ulSize);
int FuzzGhost(const uint8_t* p_ucData, size_t ulSize);
int FuzzSavegame(const uint8_t* p_ucData, size_t ulSize);
int FuzzHudScriptText(const uint8_t* p_ucData, size_t ulSize);
int FuzzHudScriptBinary(const uint8_t* p_ucData, size_t ulSize);
int FuzzTrackInfo(const uint8_t* p_ucData, size_t ulSize);
int FuzzCompetitors(const uint8_t* p_ucData, size_t ulSize);
int FuzzPilots(const uint8_t* p_ucData, size_t ulSize);
int FuzzCameras(const uint8_t* p_ucData, size_t ulSize);
int FuzzCameraModes(const uint8_t* p_ucData, size_t ulSize);
int FuzzRegistry(const uint8_t* p_ucData, size_t ulSize);
int FuzzSoundIni(const uint8_t* p_ucData, size_t ulSize);
int FuzzSoundBank(const uint8_t* p_ucData, size_t ulSize);
int FuzzNetLevel1(const uint8_t* p_ucData, size_t ulSize);
int FuzzSerialLink(const uint8_t* p_ucData, size_t ulSize);
int FuzzTrajectories(const uint8_t* p_ucData, size_t ulSize);
int FuzzUpgrades(const uint8_t* p_ucData, size_t ulSize);
int FuzzUdp(const uint8_t* p_ucData, size_t ulSize);
int FuzzIpx(const uint8_t* p_ucData, size_t ulSize);
int FuzzTcp(const uint8_t* p_ucData, size_t ulSize);
int FuzzLobbyRequests(const uint8_t* p_ucData, size_t ulSize);
int FuzzServiceClient(const uint8_t* p_ucData, size_t ulSize);
int FuzzGameMessages(const uint8_t* p_ucData, size_t ulSize);

struct tdstFuzzTarget {
    const char* szName;
    int (*pfnRun)(const uint8_t*, size_t);
    bool bOwnNetwork; // binds fixed ports: runs only in a network of its own
};
// Every target by name, for the regression program.
extern const tdstFuzzTarget g_a_stFuzzTargets[];
extern const size_t g_ulFuzzTargetCount;
