// tools/dataset/ini_writer.h — INI files for fixtures, from a table of
// sections and values.
#pragma once
#include <filesystem>
#include <string>
#include <utility>
#include <vector>

struct tdstIniFixtureSection {
    std::string szName;
    std::vector<std::pair<std::string, std::string>> a_stValues;   // key, value
};

void fn_vWriteIniFixture(const std::filesystem::path& file, const std::vector<tdstIniFixtureSection>& a_stSections);
