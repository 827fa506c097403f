// tools/dataset/datafile_writer.cpp — data-file fixtures.
#include "datafile_writer.h"
#include "datafile.h"
#include "paths.h"
#include <byteio.h>
#include <cstdlib>
#include <fstream>
#include <iterator>
#include <sstream>

namespace fs = std::filesystem;

// Writes scrambled data files through the game's data-file functions and packs them into an
// archive. The writer that takes a file name does the work: the kind version looks the name up and
// calls it, and the archive gets each body by writing a scratch file and reading it back. That
// writer points the global data directory at its folder and does not set it back, so code that
// opens data files afterwards must set its own directory first.
std::string fn_szDataDirectoryOf(const fs::path& folder)
{
    return w32::fn_szToWindowsPath(folder.string()) + "\\";
}

namespace {

// The host path of a name that may hold backslash subfolders.
fs::path fn_HostPathOf(const fs::path& folder, const std::string& szName)
{
    // The name must be relative: a leading backslash would become a slash, and joining an absolute
    // path drops the folder.
    std::string szRel = szName;
    for (char& c : szRel)
        if (c == '\\') c = '/';
    return folder / szRel;
}

} // namespace

bool fn_bWriteDataFileFixture(const fs::path& folder, const std::string& szName, uint32_t ulKey,
                              const std::vector<uint8_t>& a_ucPlain)
{
    // A fixture tree links the staged files: replace the link, never write
    // through it into the staged data set.
    std::error_code ec;
    fs::remove(fn_HostPathOf(folder, szName), ec);
    fn_vSetDataDirectory(fn_szDataDirectoryOf(folder).c_str());
    if (!fn_bCreateDataFileByName(szName.c_str(), ulKey)) return false;
    const bool bWritten = fn_lWriteDataFile(a_ucPlain.data(), long(a_ucPlain.size())) == long(a_ucPlain.size());
    // The flag is read after the close, so a failure recorded while closing counts too.
    fn_vCloseDataFile();
    return bWritten && !g_stDataFile.bWriteFailed;
}

bool fn_bWriteDataFileFixture(const fs::path& folder, long lKind, uint32_t ulKey,
                              const std::vector<uint8_t>& a_ucPlain)
{
    // The kind indexes the name table, so values outside it are turned away first.
    if (lKind < 0 || lKind >= k_lDataFileKindCount) return false;
    return fn_bWriteDataFileFixture(folder, g_a_szDataFileNames[lKind], ulKey, a_ucPlain);
}

std::vector<uint8_t> fn_a_ucScrambledDataFile(uint32_t ulKey, const std::vector<uint8_t>& a_ucPlain)
{
    std::string szTemplate = (fs::temp_directory_path() / "dm-pack-XXXXXX").string();
    // mkdtemp replaces the six X characters in place, so the string holds the real folder name
    // only after this call.
    if (!mkdtemp(szTemplate.data())) return {};
    const fs::path scratch(szTemplate);
    std::vector<uint8_t> a_ucStored;
    if (fn_bWriteDataFileFixture(scratch, "packed.bin", ulKey, a_ucPlain)) {
        std::ifstream stIn(scratch / "packed.bin", std::ios::binary);
        a_ucStored.assign(std::istreambuf_iterator<char>(stIn), std::istreambuf_iterator<char>());
    }
    std::error_code ec;
    fs::remove_all(scratch, ec);
    return a_ucStored;
}

bool fn_bWriteDataArchiveFixture(const fs::path& folder, const std::vector<tdstPackedFileFixture>& a_stFiles)
{
    ByteWriter stIndex;
    std::vector<uint8_t> a_ucBodies;
    // Bodies start after the 4-byte count and 12 bytes per file. With two files the first lies at
    // 28, and if it takes 100 bytes the second lies at 128.
    const uint32_t ulFirst = uint32_t(4 + 12 * a_stFiles.size());
    stIndex.u32(uint32_t(a_stFiles.size()));      // the count is plain, the entries inverted
    for (const tdstPackedFileFixture& stFile : a_stFiles) {
        const uint32_t ulOffset = stFile.bListedAbsent ? 0 : ulFirst + uint32_t(a_ucBodies.size());
        stIndex.u32(~stFile.ulId);
        stIndex.u32(~0u);
        stIndex.u32(~ulOffset);
        // An absent file keeps its index entry but adds no bytes, so the next body takes the
        // offset it would have had.
        if (stFile.bListedAbsent) continue;
        std::vector<uint8_t> a_ucStored = fn_a_ucScrambledDataFile(stFile.ulKey, stFile.a_ucPlain);
        a_ucBodies.insert(a_ucBodies.end(), a_ucStored.begin(), a_ucStored.end());
    }
    fs::create_directories(folder);
    std::error_code ec;
    fs::remove(folder / "Data.Bin", ec);
    std::ofstream stOut(folder / "Data.Bin", std::ios::binary | std::ios::trunc);
    const std::vector<uint8_t> a_ucIndex = stIndex.take_buffer();
    stOut.write(reinterpret_cast<const char*>(a_ucIndex.data()), std::streamsize(a_ucIndex.size()));
    stOut.write(reinterpret_cast<const char*>(a_ucBodies.data()), std::streamsize(a_ucBodies.size()));
    return bool(stOut);
}
