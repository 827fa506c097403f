// The single-instance mutex across processes: a second process sees the
// first one's "Dashmoor" until the first closes it or ends. And how a
// process ends through ExitProcess.
#include "kernel_helpers.h"
#include "kernel_internal.h"
#include "run_program.h"
#include "win32.h"

#include <filesystem>

#include <gtest/gtest.h>

#ifdef DM_INSTANCE_PROBE

namespace {

int fn_iRunProbe(const std::string& szMachineFolder)
{
    tdstRunOptions stOptions;
    stOptions.mEnvSet["DASHMOOR_WINDOWS_DIR"] = szMachineFolder;
    return fn_stRunProgram(DM_INSTANCE_PROBE, stOptions).iExitCode;
}

bool fn_bHasOnlyEntry(const std::filesystem::path& dir, const std::string& szName)
{
    int iCount = 0;
    bool bFound = false;
    for (const auto& entry : std::filesystem::directory_iterator(dir)) {
        ++iCount;
        bFound |= entry.path().filename() == szName;
    }
    return bFound && iCount == 1;
}

} // namespace

TEST(SingleInstance, ASecondProcessSeesTheMutexUntilTheFirstClosesIt)
{
    kernel_helpers::tdstTempMachineFolder stMachine;
    const std::string szFolder = stMachine.stDir.path().string();

    HANDLE hMutex = CreateMutexA(nullptr, TRUE, "Dashmoor");
    ASSERT_NE(hMutex, nullptr);
    EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_SUCCESS));
    EXPECT_EQ(fn_iRunProbe(szFolder), 1);
    {
        // Another machine folder is another machine.
        TempDir stOther("machine");
        EXPECT_EQ(fn_iRunProbe(stOther.path().string()), 0);
    }
    EXPECT_TRUE(CloseHandle(hMutex));
    // Closed without a release, the name is free for the next process; that
    // process ends holding it, and its end frees it again.
    EXPECT_EQ(fn_iRunProbe(szFolder), 0);
    EXPECT_EQ(fn_iRunProbe(szFolder), 0);

    // And this process, having closed its handle, is a newcomer again.
    hMutex = CreateMutexA(nullptr, TRUE, "Dashmoor");
    EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_SUCCESS));
    CloseHandle(hMutex);
    w32::fn_vForgetKernelNames();
}

TEST(SingleInstance, AMutexNameCannotReachOutsideTheLockFolder)
{
    kernel_helpers::tdstTempMachineFolder stMachine;
    HANDLE hMutex = CreateMutexA(nullptr, FALSE, "..\\x/../y");
    ASSERT_NE(hMutex, nullptr);
    EXPECT_TRUE(fn_bHasOnlyEntry(stMachine.stDir.path(), ".mutex"));
    auto lockDir = stMachine.stDir.path() / ".mutex";
    int iLocks = 0;
    for (const auto& entry : std::filesystem::directory_iterator(lockDir)) {
        if (entry.path().filename() != "guard.lock") {
            ++iLocks;
            EXPECT_EQ(entry.path().filename(), "%2E%2E%5Cx%2F%2E%2E%2Fy.lock");
        }
    }
    EXPECT_EQ(iLocks, 1);
    CloseHandle(hMutex);
    w32::fn_vForgetKernelNames();
}

TEST(SingleInstance, WithoutALockFileANamedMutexFailsRatherThanClaimTheName)
{
    kernel_helpers::tdstTempMachineFolder stMachine;
    // A machine folder that is a plain file: no lock folder can be made in it.
    const std::filesystem::path file = stMachine.stDir.write("plain", "x");
    setenv("DASHMOOR_WINDOWS_DIR", file.c_str(), 1);
    SetLastError(ERROR_SUCCESS);
    EXPECT_EQ(CreateMutexA(nullptr, TRUE, "Dashmoor"), nullptr);
    EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_PATH_NOT_FOUND));
    EXPECT_EQ(OpenMutexA(0, FALSE, "Dashmoor"), nullptr) << "nothing was made under the name";
    // A mutex without a name needs no file.
    HANDLE hLocal = CreateMutexA(nullptr, TRUE, nullptr);
    EXPECT_NE(hLocal, nullptr);
    CloseHandle(hLocal);
    w32::fn_vForgetKernelNames();
}

TEST(ProcessExit, ExitProcessFlushesOutputAndKeepsTheLowByteOfItsCode)
{
    struct Case { const char* szCode; int iExitCode; };
    constexpr Case k_aCases[] = {{"0", 0}, {"-1", 255}, {"-100", 156}};
    for (const Case& c : k_aCases) {
        tdstRunOptions stOptions;
        stOptions.a_szArgs = {"exit", c.szCode};
        tdstRunResult stResult = fn_stRunProgram(DM_INSTANCE_PROBE, stOptions);
        EXPECT_EQ(stResult.iExitCode, c.iExitCode) << c.szCode;
        EXPECT_EQ(stResult.szStdout, "unflushed line\n");
    }
}

#endif
