// tests/support/data/ini_writer.cpp — INI fixtures.
#include "ini_writer.h"
#include <fstream>
#include <stdexcept>

// Parent folders come first, because opening a stream does not create them. A section without
// values leaves just its header line.
void fn_vWriteIniFixture(const std::filesystem::path& file, const std::vector<tdstIniFixtureSection>& a_stSections)
{
    if (file.has_parent_path()) std::filesystem::create_directories(file.parent_path());
    std::ofstream stOut(file, std::ios::binary | std::ios::trunc);
    for (const auto& stSection : a_stSections) {
        stOut << '[' << stSection.szName << "]\n";
        for (const auto& [szKey, szValue] : stSection.a_stValues) stOut << szKey << '=' << szValue << '\n';
    }
    // A failed open or an earlier failed write leaves the stream in error.
    if (!stOut) throw std::runtime_error("cannot write " + file.string());
}
