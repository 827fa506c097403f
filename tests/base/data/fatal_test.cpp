// Fatal errors: the box text on standard error and exit code 255.
#include "error_dictionary_fixture.h"
#include "fatal.h"

namespace {

using FatalTest = ErrorDictionaryTest;

} // namespace

TEST_F(FatalTest, PlainTextShowsItsBoxAndEndsWithMinusOne)
{
    ASSERT_EQ(g_hMainWindow, nullptr);               // before the window exists
    EXPECT_EXIT(fn_vFatalErrorText("Dictionnary allocation error"), ::testing::ExitedWithCode(255),
                "Dashmoor Fatal error: Dictionnary allocation error");
}

TEST_F(FatalTest, LocalisedTextIsFormattedAndCaptionedFromTheErrorDictionary)
{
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
    EXPECT_EQ(fn_p_vDebugTrace(szText), szText);
    EXPECT_EQ(::testing::internal::GetCapturedStderr(), "");
}
