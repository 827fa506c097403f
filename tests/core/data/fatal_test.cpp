// Fatal errors: the box text on standard error and exit code 255.
#include "datafile.h"
#include "dictionary.h"
#include "dictionary_writer.h"
#include "fatal.h"
#include "tempdir.h"
#include <filesystem>
#include <gtest/gtest.h>

namespace fs = std::filesystem;

namespace {

// Checks the routines that end the game on a fatal error, each in a child process because they do
// not return, by exit code and standard error text. The fixture moves into a temporary directory,
// writes an English error dictionary there and loads it into the global that the localised
// messages are taken from. TearDown undoes these steps in reverse order.
class FatalTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        // In this style the child runs the test from its beginning, SetUp included, so it loads
        // its own dictionary.
        GTEST_FLAG_SET(death_test_style, "threadsafe");
        m_stOldDir = fs::current_path();
        fs::current_path(m_stDir.path());
        fn_vInitDataFiles();
        ASSERT_TRUE(fn_bWriteDictionaryFixture(m_stDir.path(), "English", "DIC_ERR", "DIC_ERR",
                                               fn_a_stErrorDictionaryFixture()));
        ASSERT_TRUE(fn_bReadDictionnaryBin(&g_stErrDictionnary, "DIC_ERR"));
    }
    void TearDown() override
    {
        fn_vFreeDictionnary(&g_stErrDictionnary);
        fn_vResetDataFilesForTest();
        // Members are destroyed after TearDown, so the process has left the temporary directory
        // before m_stDir goes.
        fs::current_path(m_stOldDir);
    }
    TempDir m_stDir{"dm-fatal"};
    fs::path m_stOldDir;
};

} // namespace

TEST_F(FatalTest, PlainTextShowsItsBoxAndEndsWithMinusOne)
{
    ASSERT_EQ(g_hMainWindow, nullptr);               // before the window exists
    // An exit status keeps only the low eight bits, so -1 arrives as 255.
    EXPECT_EXIT(fn_vFatalErrorText("Dictionnary allocation error"), ::testing::ExitedWithCode(255),
                "Dashmoor Fatal error: Dictionnary allocation error");
}

TEST_F(FatalTest, LocalisedTextIsFormattedAndCaptionedFromTheErrorDictionary)
{
    // The two keys select the text, and the third argument is put into it.
    EXPECT_EXIT(fn_vLocalizedFatalError("MEMORY", "ALLOC", "Prisme"), ::testing::ExitedWithCode(255),
                "Dashmoor Fatal error: Not enough memory for Prisme");
    EXPECT_EXIT(fn_vLocalizedFatalError("CONC", "QUAD"), ::testing::ExitedWithCode(255),
                "Dashmoor Fatal error: No ground under a car");
    // Three texts end in the same routine.
    EXPECT_EXIT(fn_vFatalErrorText("MENU", "MESSAGE", "Too much human players in Table_Joueurs (max=2)"),
                ::testing::ExitedWithCode(255), "Fatal error: Too much human players in Table_Joueurs \\(max=2\\)");
}

TEST_F(FatalTest, TraceShowsNothingAndReturnsItsText)
{
    const char* szText = "Event: Object launched";
    ::testing::internal::CaptureStderr();
    // This compares addresses, not characters: the very pointer passed in must come back.
    EXPECT_EQ(fn_p_vDebugTrace(szText), szText);
    EXPECT_EQ(::testing::internal::GetCapturedStderr(), "");
}
