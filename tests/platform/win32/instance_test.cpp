// The single-instance mutex across processes: a second process sees the
// first one's "Dashmoor" until the first closes it or ends.
#include "kernel_helpers.h"
#include "run_program.h"
#include "win32.h"

#include <gtest/gtest.h>

#ifdef DM_INSTANCE_PROBE

namespace {

int fn_iRunProbe(const std::string& szMachineFolder)
{
    tdstRunOptions stOptions;
    stOptions.mEnvSet["DASHMOOR_WINDOWS_DIR"] = szMachineFolder;
    return fn_stRunProgram(DM_INSTANCE_PROBE, stOptions).iExitCode;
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
    w32::fn_vResetKernelNamesForTest();
}

#endif
