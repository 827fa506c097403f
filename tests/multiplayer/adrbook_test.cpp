// tests/multiplayer/adrbook_test.cpp — the address book's file: sections,
// keys, the end-of-list sentinel, the rewrite of every key and the
// most-recent-first order.
#include <gtest/gtest.h>

#include <cstring>
#include <string>

#include "adrbook.h"
#include "datapath.h"
#include "tempdir.h"

namespace {

// Runs the address book functions against a real adrbook.ini in a temporary folder, which the
// fixture makes the install folder for the length of each test. Entries travel in one flat char
// array of equal-sized slots, with the count kept beside it. The fullest test reads the file into
// that array, reorders it, writes it back and checks both the file's text and a second read. List
// 10 holds telephone numbers and list 20 IP addresses.
class AdrBook : public ::testing::Test {
protected:
    void SetUp() override
    {
        // The install folder is a global that outlives the test, so the whole buffer is kept for
        // TearDown to put back.
        std::memcpy(m_szOldInstall, g_szInstallDir, sizeof m_szOldInstall);
        std::snprintf(g_szInstallDir, sizeof g_szInstallDir, "%s/", m_dir.path().c_str());
    }
    void TearDown() override { std::memcpy(g_szInstallDir, m_szOldInstall, sizeof m_szOldInstall); }
    std::string fn_szFile() const { return fn_szReadWholeFile(m_dir / "adrbook.ini"); }

    TempDir m_dir{"adrbook"};
    char m_szOldInstall[sizeof g_szInstallDir];
};

TEST_F(AdrBook, SectionNames)
{
    EXPECT_STREQ(AdrBook_SectionName(10), "TELEPHONE_NUMBERS");
    EXPECT_STREQ(AdrBook_SectionName(20), "IPADDRESSES");
    EXPECT_EQ(AdrBook_SectionName(15), nullptr);
}

TEST_F(AdrBook, ReadStopsAtTheSentinelOrAnEmptyEntry)
{
    // Reading stops at the first missing, empty or YENAPAS entry, so a list without ENTRY01 counts
    // 0 even when ENTRY02 is filled.
    struct {
        const char* szFile;
        uint8_t ucCount;
        const char* szFirst;
    } a_stCases[] = {
        {"", 0, ""},
        {"[OTHER]\nENTRY01=1.2.3.4\n", 0, ""},
        {"[IPADDRESSES]\nENTRY01=10.0.0.1\nENTRY02=10.0.0.2\n", 2, "10.0.0.1"},
        {"[IPADDRESSES]\nENTRY01=10.0.0.1\nENTRY02=YENAPAS\nENTRY03=10.0.0.3\n", 1, "10.0.0.1"},
        {"[IPADDRESSES]\nENTRY01=10.0.0.1\nENTRY02=\nENTRY03=10.0.0.3\n", 1, "10.0.0.1"},
        {"[IPADDRESSES]\nENTRY02=10.0.0.2\n", 0, ""},
    };
    for (const auto& c : a_stCases) {
        m_dir.write("adrbook.ini", c.szFile);
        char a_cEntries[16 * 16] = {};
        // No case expects 99, so a count left unset would show even where 0 is right.
        uint8_t ucCount = 99;
        EXPECT_EQ(AdrBook_Read(20, a_cEntries, &ucCount, 16, 16), 1) << c.szFile;
        EXPECT_EQ(ucCount, c.ucCount) << c.szFile;
        EXPECT_STREQ(a_cEntries, c.szFirst) << c.szFile;
    }
    uint8_t ucCount = 99;
    char a_cEntries[16] = {};
    EXPECT_EQ(AdrBook_Read(30, a_cEntries, &ucCount, 16, 1), 0);
    EXPECT_EQ(ucCount, 99);
}

TEST_F(AdrBook, ReadCutsEntriesToTheirSize)
{
    m_dir.write("adrbook.ini", "[TELEPHONE_NUMBERS]\nENTRY01=0123456789012345678901234\nENTRY02=555\n");
    char a_cEntries[10 * 20];
    // The filler leaves no stray zero bytes, so the strings below end only where the read
    // terminated them: 25 digits in a 20-byte slot become 19 and a terminator.
    std::memset(a_cEntries, '#', sizeof a_cEntries);
    uint8_t ucCount = 0;
    AdrBook_Read(10, a_cEntries, &ucCount, 20, 10);
    EXPECT_EQ(ucCount, 2);
    EXPECT_STREQ(a_cEntries, "0123456789012345678");
    EXPECT_STREQ(a_cEntries + 20, "555");
}

TEST_F(AdrBook, MostRecentFirstRewritesEveryKey)
{
    m_dir.write("adrbook.ini", "[IPADDRESSES]\nENTRY01=1.1.1.1\nENTRY02=2.2.2.2\nENTRY03=3.3.3.3\n");
    char a_cEntries[16 * 16] = {};
    uint8_t ucCount = 0;
    AdrBook_Read(20, a_cEntries, &ucCount, 16, 16);
    // The address is already second in the list, so it moves to the front and the count stays 3.
    ucCount = AdrBook_PutFirst("2.2.2.2", a_cEntries, ucCount, 16, 16);
    EXPECT_EQ(ucCount, 3);
    AdrBook_Write(20, a_cEntries, 16, 16, 16);
    const std::string szFile = fn_szFile();
    EXPECT_NE(szFile.find("ENTRY01=2.2.2.2"), std::string::npos) << szFile;
    EXPECT_NE(szFile.find("ENTRY02=1.1.1.1"), std::string::npos) << szFile;
    EXPECT_NE(szFile.find("ENTRY03=3.3.3.3"), std::string::npos) << szFile;
    EXPECT_NE(szFile.find("ENTRY16="), std::string::npos) << szFile;

    // A shorter list written over a longer one leaves the old keys empty.
    ucCount = AdrBook_PutFirst("9.9.9.9", a_cEntries, 0, 16, 16);
    // Only one slot counts as used; keys 2 to 16 are written empty whatever the array still holds.
    AdrBook_Write(20, a_cEntries, 16, ucCount, 16);
    char a_cBack[16 * 16] = {};
    uint8_t ucBack = 0;
    AdrBook_Read(20, a_cBack, &ucBack, 16, 16);
    EXPECT_EQ(ucBack, 1);
    EXPECT_STREQ(a_cBack, "9.9.9.9");
    EXPECT_EQ(fn_szFile().find("3.3.3.3"), std::string::npos);

    // An unknown list writes nothing.
    const std::string szBefore = fn_szFile();
    AdrBook_Write(11, a_cEntries, 16, 1, 1);
    EXPECT_EQ(fn_szFile(), szBefore);
}

TEST_F(AdrBook, PutFirstKeepsAtMostTheMaximum)
{
    char a_cEntries[10 * 20] = {};
    for (int i = 0; i < 10; ++i)
        std::snprintf(a_cEntries + i * 20, 20, "55%02d", i);
    // The list is full, so 5500 to 5508 each move down one slot and 5509 drops off.
    const uint8_t ucCount = AdrBook_PutFirst("0100", a_cEntries, 10, 20, 10);
    EXPECT_EQ(ucCount, 10);
    EXPECT_STREQ(a_cEntries, "0100");
    EXPECT_STREQ(a_cEntries + 20, "5500");
    EXPECT_STREQ(a_cEntries + 9 * 20, "5508");
}

TEST_F(AdrBook, TelephoneNumbersLoseControlCharacters)
{
    // The space and brackets stay; without the line break, [X] cannot begin a line and pass for a
    // section.
    char sz[] = "01\r\n[X]\x7f 23\t4";
    AdrBook_CleanNumber(sz);
    EXPECT_STREQ(sz, "01[X] 234");
}

} // namespace
