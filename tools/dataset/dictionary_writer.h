// tools/dataset/dictionary_writer.h — .BMD dictionaries for fixtures, from a
// small table of sections and keys.
#pragma once
#include <filesystem>
#include <string>
#include <vector>
#include <cstdint>

struct tdstDicFixtureEntry {
    std::string szKey;
    std::string szText;
};
struct tdstDicFixtureSection {
    std::string szKey;
    std::string szDefault;
    std::vector<tdstDicFixtureEntry> a_stEntries;
};

// The plain (unscrambled) .BMD bytes; sections and entries are sorted as the
// game's lookup needs, keys cut to 7 characters.
std::vector<uint8_t> fn_a_ucBuildDictionaryFile(const std::string& szDicName,
                                                std::vector<tdstDicFixtureSection> a_stSections);

// Writes root/Databin/Scripts/Language/<szLanguage>/<szFileName>.BMD.
bool fn_bWriteDictionaryFixture(const std::filesystem::path& root, const std::string& szLanguage,
                                const std::string& szFileName, const std::string& szDicName,
                                const std::vector<tdstDicFixtureSection>& a_stSections);

// The error dictionary: every (section, key) the game raises, with texts
// whose conversions match what the callers pass.
std::vector<tdstDicFixtureSection> fn_a_stErrorDictionaryFixture();

// The game dictionary's dialog and message texts: the graphics options
// dialog and the network pages' and chat's messages.
std::vector<tdstDicFixtureSection> fn_a_stGameDialogDictionarySections();
