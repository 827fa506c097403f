// Dictionaries: loading, lookup and formatting.
#include "datafile.h"
#include "datamem.h"
#include "datafile_writer.h"
#include "datapath.h"
#include "dictionary.h"
#include "dictionary_writer.h"
#include "folders.h"
#include "ini_writer.h"
#include "machine_dir.h"
#include "win32.h"
#include "tempdir.h"
#include <byteio.h>
#include <filesystem>
#include <gtest/gtest.h>

#include <cstdio>
#include <cstring>
#include <fstream>
#include <functional>
#include <iterator>
#include <random>
#include <unistd.h>

namespace fs = std::filesystem;

namespace {

// Builds small dictionaries in a temporary install folder, loads them through the game's readers
// and checks the texts that lookup, formatting and saving give back. The fixture's tests work on
// one dictionary member: SetUp must enter the folder and start the data layer before a load, and
// TearDown frees what was loaded. Damage tests build a good file image from this table, then cut
// it, patch it at computed offsets or replace it with noise, and a refused load has to leave zero
// sections. The table mixes long and lower-case keys with %s, %ld and %% so that the same four
// sections serve lookup, formatting and damage.
const std::vector<tdstDicFixtureSection> k_a_stTable = {
    {"TITLE", "Title?", {{"FATAL", "Dashmoor Fatal error"}}},
    {"MEMORY", "Memory %s", {{"ALLOC", "No memory for %s"}, {"ALLOCIN", "No memory for %s in %s"}}},
    {"LONGSECTION", "Long default", {{"KEY_7CHARS", "seven"}, {"a_b", "under"}, {"Z", "zed"}}},
    {"BINARY", "File error", {{"ALLOBUF", "No buffer for %s (%ld bytes)"}, {"PCT", "100%% of %d"}}},
};

// Googletest makes a new object for each test, so the temporary folder and the zeroed dictionary
// start afresh. The current folder and the data layer belong to the whole process, which is why
// SetUp and TearDown must put them in place and take them back.
class DictionaryTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        // The old folder has to be noted before the change, since TearDown returns to it. The
        // readers are given bare names such as "DIC_T", so the folder must be current before
        // anything is loaded.
        m_stOldDir = fs::current_path();
        fs::current_path(m_stDir.path());        // the install directory
        DM_InitFiles();
        fn_vInitDataLayer();
    }
    // Undoes SetUp in reverse: the dictionary goes while the data layer is still up, and the
    // current folder is moved out of m_stDir before that member is destroyed. The free also runs
    // after tests whose load was refused, so it must accept an empty dictionary.
    void TearDown() override
    {
        fn_vFreeDictionnary(&m_stDic);
        fn_vCloseDataLayer();
        DM_ShutdownFiles();
        fs::current_path(m_stOldDir);
    }
    // Writes the given image as DIC_T.BMD, replacing the one from an earlier call, and reads it
    // back into m_stDic. The write is checked with EXPECT because ASSERT cannot be used in a
    // function that returns a value; the result tells whether the reader accepted the file.
    bool Load(const std::vector<uint8_t>& a_ucPlain)
    {
        EXPECT_TRUE(fn_bWriteDataFileFixture(m_stDir / "Databin/Scripts/Language/English", "DIC_T.BMD", 0, a_ucPlain));
        return fn_bReadDictionnaryBin(&m_stDic, "DIC_T");
    }
    const char* Text(const char* szSection, const char* szKey)
    {
        return fn_szGetDictionnaryText(&m_stDic, szSection, szKey);
    }

    TempDir m_stDir{"dm-dic"};
    fs::path m_stOldDir;
    // Zeroed so that a lookup or a free before the first successful load meets an empty dictionary
    // and not stray pointers.
    tdstDictionnary m_stDic = {};
};

} // namespace

TEST_F(DictionaryTest, LookupsFoldCaseCutKeysAndFallBack)
{
    ASSERT_TRUE(fn_bWriteDictionaryFixture(m_stDir.path(), "English", "DIC_T", "Test dictionary", k_a_stTable));
    ASSERT_TRUE(fn_bReadDictionnaryBin(&m_stDic, "DIC_T"));
    EXPECT_EQ(m_stDic.lSectionCount, 4);
    struct Case { const char* szSection; const char* szKey; const char* szText; };
    // Keys compare without case and on their first 7 characters: ALLOCINXYZ becomes ALLOCIN and
    // LONGSECTION_X becomes LONGSEC. A shorter key is no prefix match, so ALLO finds neither ALLOC
    // nor ALLOCIN and gives the section's default. An unknown section falls back one step further,
    // to the dictionary's name.
    const Case a_stCases[] = {
        {"TITLE", "FATAL", "Dashmoor Fatal error"},
        {"title", "fatal", "Dashmoor Fatal error"},
        {"MEMORY", "ALLOCIN", "No memory for %s in %s"},
        {"MEMORY", "ALLOCINXYZ", "No memory for %s in %s"},      // 7 characters count
        {"LONGSECTION_X", "KEY_7CH", "seven"},
        {"LongSec", "A_B", "under"},
        {"LONGSEC", "z", "zed"},
        {"MEMORY", "ALLO", "Memory %s"},                         // missing key: the default
        {"NOSUCH", "FATAL", "Test dictionary"},                  // missing section: the name
    };
    for (const Case& stCase : a_stCases) {
        SCOPED_TRACE(std::string(stCase.szSection) + "/" + stCase.szKey);
        EXPECT_STREQ(Text(stCase.szSection, stCase.szKey), stCase.szText);
    }
}

TEST_F(DictionaryTest, MissingOrEmptyDictionaryGivesEmptyTexts)
{
    EXPECT_FALSE(fn_bReadDictionnaryBin(&m_stDic, "DIC_NONE"));
    EXPECT_STREQ(Text("TITLE", "FATAL"), "");
    // A file with no sections is valid and its name is kept, yet a lookup gives an empty text. The
    // fallback to the name seen for an unknown section therefore does not apply when there are no
    // sections at all.
    ASSERT_TRUE(Load(fn_a_ucBuildDictionaryFile("Empty", {})));
    EXPECT_STREQ(m_stDic.szName, "Empty");
    EXPECT_STREQ(Text("TITLE", "FATAL"), "");
}

// The formatter compares the argument types with the conversions in the stored text before using
// it as a format, because the text comes from a file and a mismatch in a variable argument list is
// undefined behaviour. On a mismatch the raw text is copied instead, and the output size bounds
// both paths.
TEST_F(DictionaryTest, FormattingIsBoundedAndOnlyUsesMatchingTexts)
{
    ASSERT_TRUE(Load(fn_a_ucBuildDictionaryFile("Test", k_a_stTable)));
    char szOut[128];
    fn_vFormatDictionnaryTextWith(&m_stDic, "MEMORY", "ALLOC", szOut, sizeof szOut, "Prisme");
    EXPECT_STREQ(szOut, "No memory for Prisme");
    fn_vFormatDictionnaryTextWith(&m_stDic, "BINARY", "ALLOBUF", szOut, sizeof szOut, "a.sav", 8012L);
    EXPECT_STREQ(szOut, "No buffer for a.sav (8012 bytes)");
    fn_vFormatDictionnaryTextWith(&m_stDic, "BINARY", "PCT", szOut, sizeof szOut, 7);
    EXPECT_STREQ(szOut, "100% of 7");

    // Arguments that do not fit the text's conversions: shown unformatted.
    fn_vFormatDictionnaryTextWith(&m_stDic, "MEMORY", "ALLOC", szOut, sizeof szOut, 42);
    EXPECT_STREQ(szOut, "No memory for %s");
    fn_vFormatDictionnaryTextWith(&m_stDic, "MEMORY", "ALLOCIN", szOut, sizeof szOut, "one");
    EXPECT_STREQ(szOut, "No memory for %s in %s");
    // The plain int 8012 does not fit %ld, although 8012L was accepted above: the two types may
    // differ in size, so the match is by exact type and the text stays unformatted.
    fn_vFormatDictionnaryTextWith(&m_stDic, "BINARY", "ALLOBUF", szOut, sizeof szOut, "a.sav", 8012);
    EXPECT_STREQ(szOut, "No buffer for %s (%ld bytes)");
    // A missing key gives the default with its format characters untouched.
    fn_vFormatDictionnaryTextWith(&m_stDic, "MEMORY", "NOKEY", szOut, sizeof szOut, "Prisme");
    EXPECT_STREQ(szOut, "Memory %s");
    // No argument list: copied.
    fn_vFormatDictionnaryText(&m_stDic, "BINARY", "PCT", szOut, sizeof szOut);
    EXPECT_STREQ(szOut, "100%% of %d");

    // Ten bytes hold the nine characters of "No memory" and the terminator, so both the formatted
    // and the copied text are cut at the same place and still ended.
    char szSmall[10];
    fn_vFormatDictionnaryTextWith(&m_stDic, "MEMORY", "ALLOC", szSmall, sizeof szSmall, "Objets_Collisionnables");
    EXPECT_STREQ(szSmall, "No memory");
    fn_vFormatDictionnaryText(&m_stDic, "MEMORY", "ALLOCIN", szSmall, sizeof szSmall);
    EXPECT_STREQ(szSmall, "No memory");
}

// Each letter of szTypes stands for one argument in order, so "%s and %d" matches "si". Surplus
// arguments are accepted, as printf ignores them, but a missing one is not. Flags, width and
// precision may be written out, while %n, a width taken from an argument (%*d) and numbered
// arguments (%1$s) are refused whatever is passed. In "%%d" the percent sign is escaped and the d
// is plain text, so no argument is needed.
TEST(DictionaryFormat, ConversionsMustMatchTheArguments)
{
    struct Case { const char* szFormat; const char* szTypes; bool bMatch; };
    const Case a_stCases[] = {
        {"plain", "", true},           {"%s and %d", "si", true},     {"%-8.3s|%5ld", "sl", true},
        {"%s", "", false},             {"%d", "s", false},            {"%ld", "i", false},
        {"%n", "p", false},            {"%*d", "ii", false},          {"%1$s", "s", false},
        {"%s", "ss", true},            {"%f", "f", true},             {"tail %", "", false},
        {"%p", "s", true},             {"%ls", "s", false},           {"%%d", "", true},
    };
    for (const Case& stCase : a_stCases)
        EXPECT_EQ(fn_bDicFormatMatches(stCase.szFormat, stCase.szTypes), stCase.bMatch) << stCase.szFormat;
}

TEST_F(DictionaryTest, DamagedFilesLeaveTheDictionaryEmpty)
{
    const std::vector<uint8_t> a_ucGood = fn_a_ucBuildDictionaryFile("Test", k_a_stTable);
    // The image starts with three 32-bit counts: sections at 0, entries at 4 and text bytes at 8.
    // The text block follows at 12, then an 80-byte record, then 20 bytes for each of the four
    // sections, then the entries. The offsets depend on the text size, so they are read from the
    // good image and not written as constants.
    const uint32_t ulTexts = fn_ulGetU32(a_ucGood.data(), 8);
    const size_t ulSections = 12 + ulTexts + 80;
    const size_t ulEntries = ulSections + 4 * 20;
    struct Case { const char* szName; size_t ulAt; uint32_t ulValue; };
    // Each case overwrites one 32-bit field and leaves the rest intact, so one check has to catch
    // it. The table has 8 entries, which makes a first entry of 9 too high, and a default text at
    // ulTexts starts one byte past the block. With a text size of 0xFFFFFFF0, the sum 12 + size +
    // 80 would wrap to 76 in 32 bits and look small enough for the file.
    const Case a_stCases[] = {
        {"section count above the file", 0, 5000},
        {"entry count above the file", 4, 0x7FFFFFFF},
        {"text size above the file", 8, 0xFFFFFFF0},
        {"record's section count differs", 12 + ulTexts + 68, 3},
        {"default text beyond the block", ulSections + 12, ulTexts},
        {"first entry beyond the entries", ulSections + 16, 9},
        {"entry text beyond the block", ulEntries + 8, ulTexts + 100},
    };
    for (const Case& stCase : a_stCases) {
        SCOPED_TRACE(stCase.szName);
        std::vector<uint8_t> a_ucBad = a_ucGood;
        fn_vPutU32(a_ucBad.data(), stCase.ulAt, stCase.ulValue);
        EXPECT_FALSE(Load(a_ucBad));
        EXPECT_EQ(m_stDic.lSectionCount, 0);
        EXPECT_STREQ(Text("TITLE", "FATAL"), "");
    }
    // A text block without its last terminator is ended by the loader.
    std::vector<uint8_t> a_ucOpen = a_ucGood;
    // Overwrites the last byte of the text block, which ended its last string. Unlike the cases
    // above this does not refuse the file: the loader puts a terminator back there, so no text can
    // run on into the record behind the block.
    a_ucOpen[12 + ulTexts - 1] = 'X';
    ASSERT_TRUE(Load(a_ucOpen));
    EXPECT_EQ(m_stDic.p_szTexts[ulTexts - 1], '\0');
}

// What a loaded dictionary must hold whatever its file said: the sections
// tile the entries in order, and every key is found where it stands.
static void ExpectConsistent(const tdstDictionnary& stDic, int iCase)
{
    // Walks the entries in step with the sections: each section must start exactly where the one
    // before it ended, which rules out gaps and overlaps between them.
    const tdstDicEntry* p_stNext = stDic.p_stEntries;
    for (int32_t i = 0; i < stDic.lSectionCount; ++i) {
        const tdstDicSection& stSection = stDic.p_stSections[i];
        EXPECT_EQ(stSection.p_stFirstEntry, p_stNext) << "case " << iCase;
        p_stNext += stSection.ulEntryCount;
        // Pointers are compared here, not characters, so the lookup must return the stored default
        // itself. The key of two 0x7F characters stands for one that no section holds.
        EXPECT_EQ(fn_szGetDictionnaryText(&stDic, stSection.szKey, "\x7F\x7F"), stSection.szDefault) << "case " << iCase;
        for (uint32_t j = 0; j < stSection.ulEntryCount; ++j) {
            const tdstDicEntry& stEntry = stSection.p_stFirstEntry[j];
            // Looks each entry up by its own stored key. A lookup that relies on sorted keys would
            // miss some of them if a damaged key had been let through out of order, and duplicate
            // keys would return the text of another entry.
            EXPECT_EQ(fn_szGetDictionnaryText(&stDic, stSection.szKey, stEntry.szKey), stEntry.szText)
                << "case " << iCase << " " << stSection.szKey << "/" << stEntry.szKey;
        }
    }
}

TEST_F(DictionaryTest, TruncatedRandomAndDamagedFilesAreRefusedCleanly)
{
    const std::vector<uint8_t> a_ucGood = fn_a_ucBuildDictionaryFile("Test", k_a_stTable);
    const uint32_t ulTexts = fn_ulGetU32(a_ucGood.data(), 8);
    const size_t ulRecord = 12 + ulTexts;
    const size_t ulSections = ulRecord + 80;
    const size_t ulEntries = ulSections + 20 * k_a_stTable.size();
    // Bytes whose damage the loader can always see: the three counts, the
    // record's section count, each section's entry count and first entry.
    auto fn_bStructural = [&](size_t ulAt) {
        if (ulAt < 12 || (ulAt >= ulRecord + 68 && ulAt < ulRecord + 72)) return true;
        if (ulAt >= ulSections && ulAt < ulEntries) {
            const size_t ulField = (ulAt - ulSections) % 20;
            return ulField < 4 || ulField >= 16;
        }
        return false;
    };
    // A fixed seed gives the same 300 cases in each run, so the case number in a failure message
    // is enough to find it again.
    std::mt19937 stRandom(77);
    int iRefusedDamage = 0;
    for (int iCase = 0; iCase < 300; ++iCase) {
        std::vector<uint8_t> a_ucBytes;
        size_t ulDamaged = 0;
        const int iKind = iCase % 3;
        if (iKind == 0) {                                  // cut short
            // The remainder is at most the size less one, so at least one byte is missing and the
            // cut file can never be the good one; a length of zero is possible.
            a_ucBytes.assign(a_ucGood.begin(), a_ucGood.begin() + long(stRandom() % a_ucGood.size()));
        } else if (iKind == 1) {                           // noise
            a_ucBytes.resize(stRandom() % 400);
            for (auto& uc : a_ucBytes) uc = uint8_t(stRandom());
        } else {                                           // one byte changed
            a_ucBytes = a_ucGood;
            ulDamaged = stRandom() % a_ucBytes.size();
            // The mask lies between 1 and 255. A mask of zero would leave the byte as it was, and
            // the test would then expect a good file to be refused.
            a_ucBytes[ulDamaged] ^= uint8_t(1 + stRandom() % 255);
        }
        // An earlier case may have loaded, so its memory is released before the next load fills
        // the same object.
        fn_vFreeDictionnary(&m_stDic);
        const bool bLoaded = Load(a_ucBytes);
        if (iKind < 2 || fn_bStructural(ulDamaged)) {
            EXPECT_FALSE(bLoaded) << "case " << iCase << " damaged at " << ulDamaged;
        }
        if (!bLoaded) {
            EXPECT_EQ(m_stDic.lSectionCount, 0) << "case " << iCase;
            EXPECT_STREQ(Text("TITLE", "FATAL"), "");
            // Counts refusals among the 100 single-byte cases. The final check for more than 10
            // shows that this kind of damage does reach the loader's checks and is not mostly
            // accepted.
            iRefusedDamage += iKind == 2;
        } else {
            ExpectConsistent(m_stDic, iCase);
        }
        char szOut[64];
        for (const auto& stSection : k_a_stTable)
            for (const auto& stEntry : stSection.a_stEntries) {
                // Filling the buffer with Z removes terminators left by the previous text, so
                // strnlen stays below the size only if this call wrote one.
                std::memset(szOut, 'Z', sizeof szOut);
                fn_vFormatDictionnaryTextWith(&m_stDic, stSection.szKey.c_str(), stEntry.szKey.c_str(), szOut,
                                              sizeof szOut, "x", "y");
                // Whatever the file held, the text is ended inside the buffer.
                EXPECT_LT(strnlen(szOut, sizeof szOut), sizeof szOut) << "case " << iCase;
            }
    }
    EXPECT_GT(iRefusedDamage, 10);
}

TEST_F(DictionaryTest, OutOfOrderOrOverlappingSectionsAreRefused)
{
    const std::vector<uint8_t> a_ucGood = fn_a_ucBuildDictionaryFile("Test", k_a_stTable);
    const uint32_t ulTexts = fn_ulGetU32(a_ucGood.data(), 8);
    const size_t ulSections = 12 + ulTexts + 80;
    const size_t ulEntries = ulSections + 20 * k_a_stTable.size();
    // Sorted order: BINARY(ALLOBUF, PCT), LONGSEC(A_B, KEY_7CH, Z), MEMORY(ALLOC, ALLOCIN), TITLE(FATAL).
    struct Case { const char* szName; size_t ulAt; std::vector<uint8_t> a_ucValue; };
    // These patches keep counts and offsets within the file, so range checks alone would accept
    // them. LONGSEC normally starts at entry 2: moved to 1 it shares an entry with BINARY, and
    // with BINARY cut to one entry, entry 1 belongs to no section. Giving TITLE zero entries
    // leaves the last one over. Renaming ALLOBUF to Q puts it after PCT. Numbers are written as
    // bytes, lowest first.
    const std::vector<Case> a_stCases = {
        {"two sections swapped keys", ulSections + 4, {'T', 'I', 'T', 'L', 'E', 0, 0, 0}},
        {"entries out of order", ulEntries, {'Q', 0, 0, 0, 0, 0, 0, 0}},
        {"a section starts inside another", ulSections + 20 + 16, {1, 0, 0, 0}},
        {"a section holds fewer entries than the next one skips", ulSections, {1, 0, 0, 0}},
        {"two sections of one key", ulSections + 20 + 4, {'B', 'I', 'N', 'A', 'R', 'Y', 0, 0}},
        {"the sections leave entries over", ulSections + 3 * 20, {0, 0, 0, 0}},
    };
    for (const Case& stCase : a_stCases) {
        SCOPED_TRACE(stCase.szName);
        std::vector<uint8_t> a_ucBad = a_ucGood;
        std::copy(stCase.a_ucValue.begin(), stCase.a_ucValue.end(), a_ucBad.begin() + long(stCase.ulAt));
        EXPECT_FALSE(Load(a_ucBad));
        EXPECT_EQ(m_stDic.lSectionCount, 0);
    }
}

TEST_F(DictionaryTest, AllocationFailureWhileLoadingIsFatal)
{
    GTEST_FLAG_SET(death_test_style, "threadsafe");
    ASSERT_TRUE(fn_bWriteDictionaryFixture(m_stDir.path(), "English", "DIC_T", "Test", k_a_stTable));
    // The failing allocator is installed inside the death test's statement, so it takes effect in
    // the child process and the parent can still free and close normally in TearDown. In the
    // threadsafe style the child runs the test from its start, so it writes its own dictionary
    // file first.
    EXPECT_EXIT(
        {
            fn_vSetDataMemory([](size_t) -> void* { return nullptr; }, [](void*) {});
            fn_bReadDictionnaryBin(&m_stDic, "DIC_T");
        },
        ::testing::ExitedWithCode(255), "Dictionnary allocation error");
}

TEST(DictionaryText, EscapesAndThePool)
{
    struct Case { const char* szIn; const char* szOut; };
    // Three escapes are turned into single characters: \n, \r and \j, the last giving byte 0xFF.
    // Any other backslash stays as it is, including a doubled one and one at the very end, where
    // no character follows to be examined.
    const Case a_stCases[] = {
        {"plain", "plain"},
        {"two\\nlines", "two\nlines"},
        {"cr\\rlf\\n", "cr\rlf\n"},
        {"japanese\\j", "japanese\xFF"},
        {"kept \\t and \\\\ and end\\", "kept \\t and \\\\ and end\\"},
        {"", ""},
    };
    for (const Case& c : a_stCases) {
        // The text is converted in place, so the literal must first be copied into a writable
        // buffer. An escape takes two characters and its result one, so the text cannot outgrow
        // its buffer.
        char szBuffer[64];
        std::snprintf(szBuffer, sizeof szBuffer, "%s", c.szIn);
        fn_vUnescapeDictionnaryText(szBuffer);
        EXPECT_STREQ(szBuffer, c.szOut) << c.szIn;
    }
    // Strings are packed one after another and the cursor moves past each terminator: "abc" takes
    // 4 bytes, the empty string 1 and "de" 3, which leaves it at 8. The function receives no size,
    // so its caller must have made the pool large enough.
    char a_cPool[16];
    char* p_cPool = a_cPool;
    const char* szFirst = fn_p_szStoreDictionnaryString(&p_cPool, "abc");
    const char* szSecond = fn_p_szStoreDictionnaryString(&p_cPool, "");
    const char* szThird = fn_p_szStoreDictionnaryString(&p_cPool, "de");
    EXPECT_EQ(szFirst, a_cPool);
    EXPECT_EQ(szSecond, a_cPool + 4);
    EXPECT_EQ(szThird, a_cPool + 5);
    EXPECT_EQ(p_cPool, a_cPool + 8);
    EXPECT_STREQ(szFirst, "abc");
    EXPECT_STREQ(szThird, "de");
}

class DictionaryTextTest : public DictionaryTest {};

TEST_F(DictionaryTextTest, TextFormLoadsSortedFallsBackToEnglishAndWritesBack)
{
    const fs::path stFolder = fs::current_path() / "Data/Scripts/Language/English";
    fs::create_directories(stFolder);
    {
        std::FILE* p_stFile = std::fopen((stFolder / "T.DIC").c_str(), "wb");
        ASSERT_NE(p_stFile, nullptr);
        // After comments starting with a semicolon, the first line is the dictionary's name. A /t
        // line opens a section with its key and default, and the /e lines below it belong to that
        // section. Sections and entries are deliberately unsorted, since the loader must sort
        // them, and the CRLF endings must not end up in the texts.
        std::fputs("; a comment before the name\r\nText dictionary\r\n"
                   "/t TITLE Title default\r\n/e FATAL Fatal\\nerror\r\n"
                   "; a comment among the entries\r\n"
                   "/t MEMORY Memory %s\r\n/e ALLOCIN No memory for %s in %s\r\n/e ALLOC No memory for %s\r\n"
                   "/t LONGSECTION Long default\r\n/e KEY_7CHARS seven\\j\r\n"
                   "other lines are ignored\r\n", p_stFile);
        std::fclose(p_stFile);
    }
    std::snprintf(g_szLanguage, sizeof g_szLanguage, "French");   // no French folder: English
    ASSERT_TRUE(Open_Dictionnary(&m_stDic, "T"));
    // The language is a global shared with other tests, so it is set back as soon as the fallback
    // has been exercised.
    std::snprintf(g_szLanguage, sizeof g_szLanguage, "English");
    EXPECT_STREQ(m_stDic.szName, "Text dictionary");
    ASSERT_EQ(m_stDic.lSectionCount, 3);
    EXPECT_STREQ(m_stDic.p_stSections[0].szKey, "LONGSEC");
    EXPECT_STREQ(m_stDic.p_stSections[1].szKey, "MEMORY");
    EXPECT_STREQ(m_stDic.p_stSections[2].szKey, "TITLE");
    struct Case { const char* szSection; const char* szKey; const char* szText; };
    const Case a_stCases[] = {
        {"title", "fatal", "Fatal\nerror"},
        {"MEMORY", "ALLOC", "No memory for %s"},
        {"MEMORY", "ALLOCIN", "No memory for %s in %s"},
        {"MEMORY", "NONE", "Memory %s"},
        {"LONGSECTION", "KEY_7CH", "seven\xFF"},
        {"NOSUCH", "X", "Text dictionary"},
    };
    for (const Case& c : a_stCases) EXPECT_STREQ(Text(c.szSection, c.szKey), c.szText) << c.szSection << "/" << c.szKey;

    ASSERT_TRUE(fn_bSaveDictionnaryText(&m_stDic, "saved.txt"));
    std::ifstream stSaved("saved.txt", std::ios::binary);
    const std::string szSaved((std::istreambuf_iterator<char>(stSaved)), std::istreambuf_iterator<char>());
    // Saving writes the sorted sections and their 7-character keys, but neither the dictionary's
    // name nor the section defaults. Escapes are not restored: the \n in FATAL is written as a
    // real line break, so that text takes two lines, and \j remains byte 0xFF.
    EXPECT_EQ(szSaved, "[LONGSEC]\nKEY_7CH seven\xFF\n[MEMORY]\nALLOC No memory for %s\nALLOCIN No memory for %s in %s\n"
                       "[TITLE]\nFATAL Fatal\nerror\n");
    EXPECT_FALSE(fn_bSaveDictionnaryText(&m_stDic, "no/such/folder/x.txt"));
}

// Opening the text form ends the process when the English fallback is missing too, whereas the
// binary reader returns false. The parentheses are escaped because the expected message is a
// regular expression.
TEST_F(DictionaryTextTest, MissingTextDictionaryIsFatal)
{
    GTEST_FLAG_SET(death_test_style, "threadsafe");
    EXPECT_EXIT(Open_Dictionnary(&m_stDic, "NONE"), ::testing::ExitedWithCode(255),
                "Open_Dictionnary \\(Text file\\) : Unable to open default file");
}

// A damaged file the game reads at start is named once, with what the game
// does instead; reading it again says nothing more.
TEST_F(DictionaryTest, DamagedStartFilesAreNamedOnceWithWhatTheGameDoesInstead)
{
    MachineDir machine;
    const std::vector<uint8_t> a_ucGood = fn_a_ucBuildDictionaryFile("Test", k_a_stTable);
    // Keeps the first ulKeep bytes of a good image and reads the file twice, so a notice printed
    // for each read would show up twice. A cut to 7 bytes ends inside the 12-byte header, while
    // the cut to half leaves the header whole and the data short.
    auto fn_vDictionary = [&](const char* szName, size_t ulKeep) {
        const std::vector<uint8_t> a_ucCut(a_ucGood.begin(), a_ucGood.begin() + long(ulKeep));
        ASSERT_TRUE(fn_bWriteDataFileFixture(m_stDir / "Databin/Scripts/Language/English",
                                             std::string(szName) + ".BMD", 0, a_ucCut));
        for (int i = 0; i < 2; ++i) EXPECT_FALSE(fn_bReadDictionnaryBin(&m_stDic, szName));
    };
    struct Case {
        const char* szKind;
        std::function<void()> fn_vDamageAndRead;
        std::string szSaid;
    };
    const Case a_stCases[] = {
        {"a dictionary cut to 7 bytes", [&] { fn_vDictionary("DIC_CUT", 7); },
         "/Databin/Scripts/Language/English/DIC_CUT.BMD: is damaged; the game goes on without the texts it holds"},
        {"a dictionary cut to half", [&] { fn_vDictionary("DIC_HALF", a_ucGood.size() / 2); },
         "DIC_HALF.BMD: is damaged; the game goes on without the texts it holds"},
        {"a settings value flipped to letters",
         [&] {
             fn_vWriteIniFixture(m_stDir / "Flip.ini", {{"GRAPHICS", {{"Renderer", "x~1"}}}});
             const std::string szIni = fn_szDataDirectoryOf(m_stDir.path()) + "Flip.ini";
             for (int i = 0; i < 2; ++i) {
                 // The conversion count of 0 reports that "x~1" is no number. The default "2"
                 // passed here is the value that the notice must quote.
                 long lValue = 3;
                 EXPECT_EQ(fn_lReadIniValue("GRAPHICS", "Renderer", "2", "%ld", &lValue, szIni.c_str()), 0);
             }
         },
         "/Flip.ini: [GRAPHICS] Renderer=x~1 cannot be read; the game uses its default (2) instead"},
        {"a registry line cut short",
         [&] {
             machine.dir().write("registry.txt", "[HKEY_LOCAL_MACHINE\\SOFTWARE\\Quenby]\n\"Exec\"=\"D:\\\\rel\n");
             for (int i = 0; i < 2; ++i) {
                 HKEY hKey;
                 ASSERT_EQ(RegOpenKeyExA(HKEY_LOCAL_MACHINE, "SOFTWARE\\Quenby", 0, KEY_READ, &hKey), ERROR_SUCCESS);
                 RegCloseKey(hKey);
             }
         },
         "registry.txt: line 2 cannot be read; the game passes it over and writes nothing into the file"},
    };
    for (const Case& stCase : a_stCases) {
        SCOPED_TRACE(stCase.szKind);
        testing::internal::CaptureStderr();
        stCase.fn_vDamageAndRead();
        const std::string szSaid = testing::internal::GetCapturedStderr();
        // The expected notice begins partway through the path, because the temporary folder in
        // front of it differs between runs. A second search from one character further on proves
        // that it was printed once.
        const size_t ulAt = szSaid.find(stCase.szSaid);
        ASSERT_NE(ulAt, std::string::npos) << szSaid;
        EXPECT_EQ(szSaid.find(stCase.szSaid, ulAt + 1), std::string::npos) << szSaid;
    }
}
