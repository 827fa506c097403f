// Fatal errors: the box text on standard error and exit code 255.
#include "error_dictionary_fixture.h"
#include "fatal.h"

namespace {

using FatalTest = ErrorDictionaryTest;

} // namespace

// Drives the fatal-error routines to their exit and compares the box text they leave on standard
// error. Calls that end the process run in a child through EXPECT_EXIT, while the trace and the
// plain error box return and are captured in place. Localised texts come from the global error
// dictionary that the fixture loads before each test and frees afterwards.
TEST_F(FatalTest, PlainTextShowsItsBoxAndEndsWithMinusOne)
{
    ASSERT_EQ(g_hMainWindow, nullptr);               // before the window exists
    EXPECT_EXIT(fn_vFatalErrorText("Dictionnary allocation error"), ::testing::ExitedWithCode(255),
                "Dashmoor Fatal error: Dictionnary allocation error");
}

TEST_F(FatalTest, LocalisedTextIsFormattedAndCaptionedFromTheErrorDictionary)
{
    // The section and key select a text in the error dictionary and the remaining argument fills
    // its %s. CONC/QUAD takes no argument.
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
    // Compares addresses, so the trace must hand back the very pointer it was given and not a
    // copy.
    EXPECT_EQ(fn_p_vDebugTrace(szText), szText);
    EXPECT_EQ(::testing::internal::GetCapturedStderr(), "");
}

TEST_F(FatalTest, ADamagedErrorDictionaryLeavesTheBoxesTheirEnglishTexts)
{
    // The dictionary cut to half its bytes, as a damaged install has it.
    const auto file = std::filesystem::path("Databin/Scripts/Language/English/DIC_ERR.BMD");
    const std::string szWhole = fn_szReadWholeFile(file);
    // The path is relative and the current folder is m_stDir, so the removal and the write below
    // act on the same file.
    std::filesystem::remove(file);
    m_stDir.write(file.string(), szWhole.substr(0, szWhole.size() / 2));
    // The fixture has already loaded the whole dictionary; without this free its texts would still
    // be there to answer. The result of the second read is left unchecked, since the point is what
    // the boxes show after it.
    fn_vFreeDictionnary(&g_stErrDictionnary);
    fn_bReadDictionnaryBin(&g_stErrDictionnary, "DIC_ERR");
    ::testing::internal::CaptureStderr();
    fn_vLocalizedErrorBox("BINARY", "WRITBUF", "playerdata\\records\\Oval\\records.bin");
    const std::string szSaid = ::testing::internal::GetCapturedStderr();
    EXPECT_NE(szSaid.find("Dashmoor: Cannot write playerdata\\records\\Oval\\records.bin"), std::string::npos)
        << szSaid;
    EXPECT_EXIT(fn_vLocalizedFatalError("MEMORY", "ALLOCIN", "Prisme", "the race"), ::testing::ExitedWithCode(255),
                "Dashmoor Fatal error: Not enough memory for Prisme in the race");
}
