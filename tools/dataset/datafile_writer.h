// tools/dataset/datafile_writer.h — scrambled data files and Data.Bin
// archives for fixtures, written through the game's own data-file writer.
#pragma once
#include <cstdint>
#include <filesystem>
#include <string>
#include <vector>

// A host folder as the Windows data directory the game is given.
std::string fn_szDataDirectoryOf(const std::filesystem::path& folder);

// Writes a_ucPlain scrambled with ulKey as folder/szName (szName may hold
// backslash subfolders; folders are made).
bool fn_bWriteDataFileFixture(const std::filesystem::path& folder, const std::string& szName, uint32_t ulKey,
                              const std::vector<uint8_t>& a_ucPlain);
// The same under the file name of a file kind.
bool fn_bWriteDataFileFixture(const std::filesystem::path& folder, long lKind, uint32_t ulKey,
                              const std::vector<uint8_t>& a_ucPlain);

// The bytes a file would have on disc, scrambled with ulKey.
std::vector<uint8_t> fn_a_ucScrambledDataFile(uint32_t ulKey, const std::vector<uint8_t>& a_ucPlain);

struct tdstPackedFileFixture {
    uint32_t ulId;                      // from g_a_ulDataFileIds
    uint32_t ulKey;
    std::vector<uint8_t> a_ucPlain;
    bool bListedAbsent = false;         // listed with offset 0
};
// Writes folder/Data.Bin holding the files in order (index in the same order).
bool fn_bWriteDataArchiveFixture(const std::filesystem::path& folder,
                                 const std::vector<tdstPackedFileFixture>& a_stFiles);
