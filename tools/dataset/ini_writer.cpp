// tools/dataset/ini_writer.cpp — INI fixtures, written with the same
// profile calls the game's options dialog uses.
#include "ini_writer.h"
#include "datafile_writer.h"
#include "win32_file.h"
#include <stdexcept>

// Rebuilds an INI file from scratch out of a table of sections, one profile call per value, and
// throws after the first section in which a value failed.
void fn_vWriteIniFixture(const std::filesystem::path& file, const std::vector<tdstIniFixtureSection>& a_stSections)
{
    std::filesystem::create_directories(std::filesystem::absolute(file).parent_path());
    // The profile call edits a file in place, so keys of an earlier fixture would survive without
    // this.
    std::filesystem::remove(file);
    const std::string szIni = fn_szDataDirectoryOf(std::filesystem::absolute(file).parent_path()) +
                              file.filename().string();
    for (const auto& stSection : a_stSections) {
        bool bWritten = true;
        // The call stands left of the &&, so one failure does not skip the section's remaining
        // values.
        for (const auto& [szKey, szValue] : stSection.a_stValues)
            bWritten = WritePrivateProfileStringA(stSection.szName.c_str(), szKey.c_str(), szValue.c_str(),
                                                  szIni.c_str()) && bWritten;
        if (!bWritten) throw std::runtime_error("cannot write " + file.string());
    }
}
