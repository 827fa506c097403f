// tests/core/startup_test.cpp — the install directory from the maker's INI.
#include "datapath.h"
#include "gamethread.h"
#include "startup.h"
#include "tempdir.h"

#include <gtest/gtest.h>

#include <atomic>
#include <cstdlib>
#include <string>

namespace {

std::string fn_szWindowsForm(std::string szPath)
{
    for (char& cChar : szPath)
        if (cChar == '/')
            cChar = '\\';
    return szPath;
}

} // namespace

TEST(InstallSettingsTest, DirectoryFromTheMakersIniAlwaysEndsWithABackslash)
{
    TempDir stMachine;
    TempDir stInstall;
    stInstall.write("marker.txt", "x");
    const std::string szInstall = fn_szWindowsForm(stInstall.path().string());
    char szPrevious[MAX_PATH] = "";
    GetCurrentDirectoryA(sizeof szPrevious, szPrevious);
    setenv("DASHMOOR_WINDOWS_DIR", stMachine.path().c_str(), 1);

    struct Case {
        const char* szIni; // null: no maker INI
        std::string szExpected;
    };
    const Case k_a_stCases[] = {
        {"[DASHMOOR]\nDirectory=%s\n", szInstall + "\\"},
        {"[dashmoor]\ndirectory=%s\\\n", szInstall + "\\"},
        {nullptr, std::string(szPrevious) + "\\"},
    };
    for (const Case& stCase : k_a_stCases) {
        SCOPED_TRACE(stCase.szIni ? stCase.szIni : "no INI");
        SetCurrentDirectoryA(szPrevious);
        std::filesystem::remove(stMachine.path() / "Quenby" / "Quenby.ini");
        if (stCase.szIni) {
            char szText[1024];
            std::snprintf(szText, sizeof szText, stCase.szIni, szInstall.c_str());
            stMachine.write("Quenby/Quenby.ini", szText);
        }
        fn_vReadInstallSettings("");
        EXPECT_EQ(std::string(g_szInstallDir), stCase.szExpected);
        EXPECT_STREQ(g_szLanguage, "English");
        char szNow[MAX_PATH] = "";
        GetCurrentDirectoryA(sizeof szNow, szNow);
        EXPECT_EQ(std::string(szNow) + "\\", stCase.szExpected) << "the install directory is the current one";
    }
    SetCurrentDirectoryA(szPrevious);
    unsetenv("DASHMOOR_WINDOWS_DIR");
}

TEST(ShutdownTest, GameThreadStillRunningEndsBetweenTwoSteps)
{
    static std::atomic<int> s_lStepsInside{0};
    static std::atomic<bool> s_bEndedInsideAStep{false};
    g_hSemGameEngine = CreateSemaphoreA(nullptr, 1, 1, nullptr);
    // A state loop that never ends by itself.
    g_hGameThread = CreateThread(
        nullptr, 0,
        [](LPVOID) -> DWORD {
            struct tdstWatch {
                ~tdstWatch()
                {
                    if (s_lStepsInside != 0)
                        s_bEndedInsideAStep = true;
                }
            } stWatch;
            for (;;) {
                WaitForSingleObject(g_hSemGameEngine, INFINITE);
                ++s_lStepsInside;
                for (int i = 0; i < 1000; ++i) {
                    asm volatile("");
                }
                --s_lStepsInside;
                ReleaseSemaphore(g_hSemGameEngine, 1, nullptr);
                DM_SafePoint();
            }
        },
        nullptr, 0, nullptr);
    Sleep(20);
    fn_vEndGameThread();
    EXPECT_EQ(WaitForSingleObject(g_hGameThread, 0), WAIT_OBJECT_0);
    DWORD ulCode = 1;
    GetExitCodeThread(g_hGameThread, &ulCode);
    EXPECT_EQ(ulCode, 0u);
    EXPECT_FALSE(s_bEndedInsideAStep);
    EXPECT_EQ(WaitForSingleObject(g_hSemGameEngine, 0), WAIT_OBJECT_0) << "the semaphore is left free";
    CloseHandle(g_hGameThread);
    CloseHandle(g_hSemGameEngine);
    g_hGameThread = nullptr;
    g_hSemGameEngine = nullptr;
}
