// fuzz/fuzz_support.h — what the targets share: a temporary folder of their
// own as the current folder (and as the Windows folder, where INI files and
// the registry live), and files written there as the game would find them.
#pragma once
#include <cstddef>
#include <cstdint>
#include <string>

// Once per process: the folder made and entered, the data layer started.
void fn_vFuzzPrepare();
// The temporary folder, removed by fn_vFuzzCleanUp.
const std::string& fn_szFuzzFolder();
void fn_vFuzzCleanUp();
// Plain bytes at a path relative to the folder ('\\' or '/'), folders made.
void fn_vFuzzWriteFile(const std::string& szPath, const uint8_t* p_ucData, size_t ulSize);
// The same bytes scrambled under ulKey, as the data layer stores them, so
// the fuzzer's bytes are what the reader sees.
void fn_vFuzzWriteDataFile(const std::string& szPath, uint32_t ulKey, const uint8_t* p_ucData, size_t ulSize);
// Once per process: the staged menu engine started and bound, the game's
// memory manager up with the race block chosen, as the start-up leaves it.
void fn_vFuzzPrepareGameMemory();
// Empties the race block, so each input starts with all of it.
void fn_vFuzzEmptyRaceBlock();
// Whether the process entered a network namespace of its own at start (an
// up loopback interface only, 127.0.0.1 its address): the network targets
// then bind their fixed ports without meeting anyone else's.
bool fn_bFuzzOwnNetwork();
