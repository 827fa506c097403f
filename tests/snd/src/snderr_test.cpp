/*
 * Covers the sound error boxes: the table of texts, how a message is put together, when it is
 * shown again and which window owns it. A code is looked up in the table, its detail is appended,
 * and the display mode together with flags remembered per code decides whether the box and a
 * following question appear. Those flags outlast a call, so they have to be cleared before a case
 * that reuses a code. Boxes are read back from a recorder, with answers queued where needed, while
 * the last two tests install a message box hook of their own.
 */
#include "snd_box_recorder.h"

#include <gtest/gtest.h>

#include <set>

namespace {

class SndErrorTest : public ::testing::Test {
protected:
    SndBoxRecorder m_stBoxes;
};

const char* const c_szQuestion =
    "Do you want this error to be displayed next time ?\nCancel=don't ask this question any more";

TEST_F(SndErrorTest, TableHoldsSixtyFiveCodesEndedByFFFF)
{
    std::set<int> aCodes;
    int i = 0;
    for (; g_a_stSndTabErr[i].uwCode != 0xFFFF; ++i) aCodes.insert(g_a_stSndTabErr[i].uwCode);
    EXPECT_EQ(i, 65);
    EXPECT_EQ(aCodes.size(), 65u);
    EXPECT_EQ(*aCodes.begin(), 1);
    EXPECT_EQ(*aCodes.rbegin(), 67);
    // Codes 1 to 67 without 7 and 16 make the 65 rows.
    EXPECT_EQ(aCodes.count(7) + aCodes.count(16), 0u);
    // 16 is the row here, not the code; code 16 has no row.
    EXPECT_STREQ(g_a_stSndTabErr[16].szText, " Invalid type of Sound Event ");
}

TEST_F(SndErrorTest, BoxTextIsTheTableTextThenTheDetailWithinOneHundredTwentySevenCharacters)
{
    SND_fn_vDisplayError(10, "bnk_3.BNM");
    SND_fn_vDisplayError(7, " detail");
    SND_fn_vDisplayError(21, std::string(300, 'x').c_str());
    SND_fn_vDisplayError(5, "DirectSound");
    SND_fn_vDisplayError(15, "SndSdl.dll");
    std::vector<tdstShownBox> a_stBoxes = m_stBoxes.boxes();
    ASSERT_EQ(a_stBoxes.size(), 5u);
    // A table text ending in a word is parted from the detail; one ending in
    // a space or a colon already is.
    EXPECT_EQ(a_stBoxes[0].szText, "Cannot open file: bnk_3.BNM");
    EXPECT_EQ(a_stBoxes[3].szText, "Sound Engine cannot be runned on this Machine. Missing component: DirectSound");
    EXPECT_EQ(a_stBoxes[4].szText, "Cannot load DLL SndSdl.dll");
    EXPECT_EQ(a_stBoxes[0].szCaption, "Sound Error");
    EXPECT_EQ(a_stBoxes[0].ulStyle, C_ulSndMbOk | C_ulSndMbTopMost);
    // Code 7 has no row, so its number takes the place of the text, with the detail still
    // appended.
    EXPECT_EQ(a_stBoxes[1].szText, "Unknown error #7 detail");
    EXPECT_EQ(a_stBoxes[2].szText.size(), 127u);
    // These 32 characters are the table text with its closing space, leaving 95 for the x's.
    EXPECT_EQ(a_stBoxes[2].szText.substr(0, 32), " Invalid type of Sound Resource ");
}

TEST_F(SndErrorTest, DisplayModesAlwaysOnceAndAsk)
{
    struct Step {
        int32_t lMode;
        // Used up in order: the error box takes the first, the question the second.
        std::vector<int32_t> a_lAnswers; // to the boxes this step shows
        size_t ulErrorBoxes;
        size_t ulQuestions;
    };
    struct Case {
        const char* szName;
        std::vector<Step> a_stSteps;
    };
    // The once case ends with mode 1 showing the box again: what silences mode 2 for a code does
    // not silence mode 1.
    const Case a_stCases[] = {
        {"always", {{1, {}, 1, 0}, {1, {}, 1, 0}}},
        {"once", {{2, {}, 1, 0}, {2, {}, 0, 0}, {1, {}, 1, 0}}},
        // Ask, No: never shown again (nor asked).
        {"ask-no", {{3, {C_lSndIdOk, C_lSndIdNo}, 1, 1}, {3, {}, 0, 0}, {3, {}, 0, 0}}},
        // Ask, Cancel: shown every time, not asked again.
        {"ask-cancel", {{3, {C_lSndIdOk, C_lSndIdCancel}, 1, 1}, {3, {}, 1, 0}, {3, {}, 1, 0}}},
        // Ask, Yes: shown and asked again.
        {"ask-yes", {{3, {C_lSndIdOk, C_lSndIdYes}, 1, 1}, {3, {C_lSndIdOk, C_lSndIdYes}, 1, 1}}},
    };
    for (const Case& stCase : a_stCases) {
        SCOPED_TRACE(stCase.szName);
        // Every case uses code 20, so a flag left by one would change the boxes of the next.
        SND_fn_vClearErrorDisplayFlags();
        SndBoxRecorder stBoxes;
        for (const Step& stStep : stCase.a_stSteps) {
            stBoxes.clear();
            for (int32_t lAnswer : stStep.a_lAnswers) stBoxes.answer(lAnswer);
            SND_fn_vDisplayErrorEx(20, nullptr, stStep.lMode);
            size_t ulErrors = 0, ulQuestions = 0;
            for (const tdstShownBox& stBox : stBoxes.boxes()) {
                if (stBox.szCaption == "Sound Error") ++ulErrors;
                if (stBox.szText == c_szQuestion) {
                    ++ulQuestions;
                    EXPECT_EQ(stBox.szCaption, "This error may occur many time from now !");
                    EXPECT_EQ(stBox.ulStyle, C_ulSndMbYesNoCancel | C_ulSndMbTopMost);
                }
            }
            EXPECT_EQ(ulErrors, stStep.ulErrorBoxes);
            EXPECT_EQ(ulQuestions, stStep.ulQuestions);
        }
    }
}

TEST_F(SndErrorTest, CodesOutsideTheFlagsAreAssertions)
{
    // Accepted codes run from 1 to 68. Outside them the failed condition is shown as an assertion
    // in place of an error text.
    SND_fn_vDisplayErrorEx(0, nullptr, 1);
    SND_fn_vDisplayErrorEx(69, nullptr, 1);
    SND_fn_vDisplayErrorEx(68, nullptr, 1); // the last code with flags
    std::vector<tdstShownBox> a_stBoxes = m_stBoxes.boxes();
    ASSERT_EQ(a_stBoxes.size(), 3u);
    EXPECT_EQ(a_stBoxes[0].szText, "uwErrNum>0");
    EXPECT_EQ(a_stBoxes[0].szCaption.rfind("Sound-Assertion failed in snderr (Line n° ", 0), 0u);
    EXPECT_EQ(a_stBoxes[1].szText, "uwErrNum<E_uwSndErrNumber");
    EXPECT_EQ(a_stBoxes[2].szText, "Unknown error #68");
}

TEST_F(SndErrorTest, BusyDeviceBoxesAnswerTwoForRetryAndThreeForCancel)
{
    m_stBoxes.answer(C_lSndIdRetry);
    EXPECT_EQ(snd_erreur_init(0), 2);
    m_stBoxes.answer(C_lSndIdCancel);
    // Shows the CD box rather than the busy driver one, yet Cancel gives the same 3.
    EXPECT_EQ(SND_fn_iErreurInit(0), 3);
    EXPECT_EQ(snd_erreur_init(0), 3); // headless: go on without sound
    std::vector<tdstShownBox> a_stBoxes = m_stBoxes.boxes();
    ASSERT_EQ(a_stBoxes.size(), 3u);
    EXPECT_EQ(a_stBoxes[0].szCaption, "Sound-Driver is busy");
    EXPECT_EQ(a_stBoxes[0].ulStyle, C_ulSndMbRetryCancel | C_ulSndMbTopMost);
    EXPECT_EQ(a_stBoxes[1].szCaption, "CD-Driver Problem");
    EXPECT_EQ(a_stBoxes[1].szText, "Insert a CD or\nClose the application using your CD and try again ...\n"
                                   "else you'll not be able to hear any music");
}

TEST_F(SndErrorTest, BoxesBelongToTheMainWindowGivenAtStartUp)
{
    // Static, so the hook can write to it without capturing anything.
    static HWND s_hOwner;
    w32::fn_vSetMessageBoxHook([](const w32::tdstMessageBox& stBox) {
        s_hOwner = stBox.hOwner;
        return int(C_lSndIdOk);
    });
    // The handle is a made-up value that is only compared, so no window has to exist.
    tdstSndInitParams stParams{nullptr, reinterpret_cast<HWND>(0x1234)};
    SND_fn_vInitErrorSnd(&stParams);
    SND_fn_vDisplayError(1, nullptr);
    EXPECT_EQ(s_hOwner, reinterpret_cast<HWND>(0x1234));
}

} // namespace

namespace {

// The window layer's message box is shown, owned by the main window, and
// answers as nobody is there.
TEST_F(SndErrorTest, BoxesGoThroughTheWindowLayersMessageBox)
{
    std::vector<w32::tdstMessageBox> a_stShown;
    w32::fn_vSetMessageBoxHook([&](const w32::tdstMessageBox& stBox) {
        a_stShown.push_back(stBox);
        // 0 is no button's id. The question then counts as Yes and the retry box as Cancel, which
        // the counts below rely on.
        return 0;
    });
    tdstSndInitParams stParams{nullptr, reinterpret_cast<HWND>(0x4321)};
    SND_fn_vInitErrorSnd(&stParams);
    SND_fn_vDisplayErrorEx(E_uwSndTooManyPlayVoices, nullptr, C_lSndDisplayAsk);
    SND_fn_vDisplayErrorEx(E_uwSndTooManyPlayVoices, nullptr, C_lSndDisplayAsk); // Yes: shown and asked again
    EXPECT_EQ(snd_erreur_init(0), 3);                                           // Cancel: on without sound
    // The hook refers to the local list, so it must be gone before the test returns.
    w32::fn_vSetMessageBoxHook(nullptr);
    // Two calls with an error and a question each, then the busy box: 2 + 2 + 1.
    ASSERT_EQ(a_stShown.size(), 5u);
    EXPECT_EQ(a_stShown[0].szCaption, "Sound Error");
    EXPECT_EQ(a_stShown[0].szText, " Too many Voices for SNDPLAY ");
    EXPECT_EQ(a_stShown[0].hOwner, reinterpret_cast<HWND>(0x4321));
    EXPECT_EQ(a_stShown[0].ulType, UINT(MB_OK | MB_TOPMOST));
    EXPECT_EQ(a_stShown[1].ulType, UINT(MB_YESNOCANCEL | MB_TOPMOST));
    EXPECT_EQ(a_stShown[2].szCaption, "Sound Error");
    EXPECT_EQ(a_stShown[4].szCaption, "Sound-Driver is busy");
}

} // namespace
