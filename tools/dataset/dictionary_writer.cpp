// tools/dataset/dictionary_writer.cpp — dictionary fixtures.
#include "dictionary_writer.h"
#include "errortexts.h"
#include "dataconst.h"
#include "datafile_writer.h"
#include "dictionary.h"
#include <algorithm>
#include <byteio.h>
#include <cstring>

namespace {

// Builds the bytes of a dictionary file from a table of sections and entries, and supplies two
// such tables. The builder cuts keys, sorts with the game's own comparison, then lays out texts, a
// dictionary record, sections and entries, tied together by text offsets and entry indexes. The
// key helpers here share one limit of 7 characters, so that cutting, sorting and writing agree on
// what a key is. The file writer passes the built bytes on together with the dictionary key.
std::string fn_szDicKey(const std::string& szKey) { return szKey.substr(0, 7); }

// Orders two keys through fn_lCompareDicEntryKey rather than std::string's own comparison, so the
// written order is the one that function defines.
bool fn_bDicKeyLess(const std::string& szA, const std::string& szB)
{
    // Eight zeroed bytes with at most 7 copied in leave a terminator even for a full-length key.
    char a_cA[8] = {};
    std::memcpy(a_cA, szA.data(), std::min<size_t>(szA.size(), 7));
    tdstDicEntry stB = {};
    std::memcpy(stB.szKey, szB.data(), std::min<size_t>(szB.size(), 7));
    return fn_lCompareDicEntryKey(a_cA, &stB) < 0;
}

// A key field is 8 bytes wide whatever the key's length: "OK" goes out as two letters and six
// zeros.
void fn_vPutDicKey(ByteWriter& stOut, const std::string& szKey)
{
    char a_cKey[8] = {};
    std::memcpy(a_cKey, szKey.data(), std::min<size_t>(szKey.size(), 7));
    stOut.bytes(a_cKey, 8);
}

} // namespace

// The sections come by value, so cutting and sorting them leaves the caller's table as it was.
std::vector<uint8_t> fn_a_ucBuildDictionaryFile(const std::string& szDicName,
                                                std::vector<tdstDicFixtureSection> a_stSections)
{
    for (auto& stSection : a_stSections) {
        // Cutting has to come before sorting: two long keys can become equal once cut, and the
        // stable sort then keeps them in the order given. Duplicates are not merged.
        stSection.szKey = fn_szDicKey(stSection.szKey);
        for (auto& stEntry : stSection.a_stEntries) stEntry.szKey = fn_szDicKey(stEntry.szKey);
        std::stable_sort(stSection.a_stEntries.begin(), stSection.a_stEntries.end(),
                         [](const auto& a, const auto& b) { return fn_bDicKeyLess(a.szKey, b.szKey); });
    }
    std::stable_sort(a_stSections.begin(), a_stSections.end(),
                     [](const auto& a, const auto& b) { return fn_bDicKeyLess(a.szKey, b.szKey); });

    std::string szTexts;
    // Appends a text with its terminator and returns where it starts. After "NONE" at offset 0 the
    // next text starts at 5.
    auto fn_ulAddText = [&szTexts](const std::string& szText) {
        uint32_t ulOffset = uint32_t(szTexts.size());
        szTexts += szText;
        szTexts += '\0';
        return ulOffset;
    };
    ByteWriter stSections, stEntries;
    uint32_t ulEntries = 0;
    for (const auto& stSection : a_stSections) {
        stSections.u32(uint32_t(stSection.a_stEntries.size()));
        fn_vPutDicKey(stSections, stSection.szKey);
        stSections.u32(fn_ulAddText(stSection.szDefault));
        // Index of the section's first entry in the single entry array, taken before its entries
        // are added. Sections of 3 and 2 entries get 0 and 3, and an empty section gets the index
        // where the next one starts.
        stSections.u32(ulEntries);
        for (const auto& stEntry : stSection.a_stEntries) {
            fn_vPutDicKey(stEntries, stEntry.szKey);
            stEntries.u32(fn_ulAddText(stEntry.szText));
            ++ulEntries;
        }
    }
    ByteWriter stFile;
    // The two counts and the text size come ahead of the data they measure. The section count is
    // written again inside the dictionary record.
    stFile.u32(uint32_t(a_stSections.size()));
    stFile.u32(ulEntries);
    stFile.u32(uint32_t(szTexts.size()));
    stFile.bytes(szTexts.data(), szTexts.size());
    // The dictionary record: unused word, name[64], section count, two
    // words the loader replaces.
    char a_cName[64] = {};
    // At most 63 characters are copied, so the zeroed array keeps a terminator.
    std::memcpy(a_cName, szDicName.data(), std::min<size_t>(szDicName.size(), 63));
    stFile.u32(0);
    stFile.bytes(a_cName, sizeof a_cName);
    stFile.u32(uint32_t(a_stSections.size()));
    stFile.u32(0);
    stFile.u32(0);
    stFile.bytes(stSections.buffer().data(), stSections.pos());
    stFile.bytes(stEntries.buffer().data(), stEntries.pos());
    return stFile.take_buffer();
}

bool fn_bWriteDictionaryFixture(const std::filesystem::path& root, const std::string& szLanguage,
                                const std::string& szFileName, const std::string& szDicName,
                                const std::vector<tdstDicFixtureSection>& a_stSections)
{
    // The builder's result is passed on whole; a failed write comes back as false.
    return fn_bWriteDataFileFixture(root / "Databin" / "Scripts" / "Language" / szLanguage, szFileName + ".BMD",
                                    k_ulDictionaryKey, fn_a_ucBuildDictionaryFile(szDicName, a_stSections));
}

std::vector<tdstDicFixtureSection> fn_a_stErrorDictionaryFixture()
{
    // The game's own English texts, the ones its boxes fall back on.
    std::vector<tdstDicFixtureSection> a_st;
    // A row with an empty key opens a section and gives its default text; the rows after it become
    // that section's entries. The table must therefore start with such a row, as back() needs a
    // section to exist.
    for (const tdstBuiltInErrorText& st : k_a_stBuiltInErrorTexts) {
        if (!*st.szKey) a_st.push_back({st.szSection, st.szText, {}});
        else a_st.back().a_stEntries.push_back({st.szKey, st.szText});
    }
    return a_st;
}

std::vector<tdstDicFixtureSection> fn_a_stGameDialogDictionarySections()
{
    // The order here is free, since the builder sorts. Keys are at most 7 characters, so none is
    // shortened, and the two version texts each take one string argument.
    return {
        {"GROPTDG", "Options",
         {{"TITLE", "Graphic options"},
          {"OK", "OK"},
          {"CANCEL", "Cancel"},
          {"DRIVER", " Driver "},
          {"DRVMSG", "Choose the graphics card the game draws with."},
          {"RESOL", "Resolution"},
          {"GRDET", " Graphic details "},
          {"LOW", "Low"},
          {"MEDIUM", "Medium"},
          {"HIGH", "High"},
          {"VISOPT", " Visual options "},
          {"GENSETT", "General settings"},
          {"PLAYCAR", "Player's car"},
          {"OPPOCAR", "Opponents' cars"},
          {"CLIPDIS", "Clipping distance"},
          {"TEXQUAL", "Texture quality"},
          {"NEAR", "Near"},
          {"FAR", "Far"},
          {"CUSTOM", "Advanced  >>"},
          {"ADVANC", "<<  Presets"},
          {"SHOWPSY", "Show particle systems"},
          {"SHOWFOG", "Show fog"},
          {"SHOWANI", "Show animated textures"},
          {"SHOWREF", "Show reflections"},
          {"SHOESPR", "Show sparks"},
          {"SHOWNIT", "Show nitro effect"},
          {"SHOWSMO", "Show smoke"},
          {"SHOWSKI", "Show skid marks"},
          {"SHOWCHR", "Show chrome"},
          {"SHOWLIG", "Show lights"},
          {"SHOWTRS", "Show transparency"},
          {"SIMPL", "Show simplified cars"},
          {"SHOWTEX", "Show composite texture"},
          {"SEIZN", "Wide screen"},
          {"VIDEO", "Interlaced video"}}},
        {"NETWORK", "Network",
         {{"CHATSYS", "System"},
          {"CHGSET", "The race settings have changed."},
          {"IPAMSG", "This machine's address:"},
          {"MDMSPD", "Modem connected at (bits a second):"},
          {"LEFTRCE", "has left the race."},
          {"LFTSESS", "has left the game."},
          {"DGAMOVR", "The network game is over."},
          {"LOSTAC", "Connection lost: waiting for the other players."},
          {"KQTRSAC", "The server took the race's settings."},
          {"KQTRSRF", "The server refused the race's settings."},
          {"KQRESAC", "The server took the race's results."},
          {"KQRESRF", "The server refused the race's results."},
          {"DISCNBM", "Disconnected: the host has left the game."},
          {"DISCNAL", "Disconnected: the other players no longer answer."},
          {"DISCNWV", "Disconnected: the other game's version differs."},
          {"DISCNTK", "Disconnected: the host removed you from the game."},
          {"DISCUDP", "Disconnected: the network connection was lost."},
          {"NEWRVER", "%s has a newer version of the game."},
          {"OLDRVER", "%s has an older version of the game."}}},
    };
}
