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
