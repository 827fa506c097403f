/*
 * Checks what the Win32 layer tells a program about its machine, and how it hands out debug and
 * error text. Memory and version answers come from a set of host facts: a test takes the defaults,
 * changes one part, installs them with fn_vSetHostFacts and then asks through the ordinary API
 * call. Those facts, the screen size and the debug environment variable are shared by the whole
 * process, so a test that changes them puts them back at its end. The message-text test needs no
 * such setup and works only on its own buffers and the last-error value.
 */
#include "host_backend.h"
#include "win32.h"

#include <cstdlib>
#include <cstring>
#include <gtest/gtest.h>
#include <string>

namespace {

TEST(MemoryStatus, ParsesMemInfo)
{
    // The same st serves every parse below, so each expectation has to be checked before the next
    // call can overwrite it.
    w32::tdstHostMemory st{};
    ASSERT_TRUE(w32::fn_bParseMemInfo("MemTotal:       16314172 kB\n"
                                      "MemFree:          1000000 kB\n"
                                      "MemAvailable:     8000000 kB\n"
                                      "Buffers:           123456 kB\n"
                                      "SwapTotal:        2097148 kB\n"
                                      "SwapFree:         2097000 kB\n",
                                      st));
    // The text counts in kB and the result in bytes: 16314172 * 1024 is 16,705,712,128, more than
    // 32 bits hold, hence the ull arithmetic.
    EXPECT_EQ(st.ullTotalPhys, 16314172ull * 1024);
    // MemAvailable wins over MemFree when both are present: 8000000 kB is expected here, not
    // 1000000.
    EXPECT_EQ(st.ullAvailPhys, 8000000ull * 1024);
    EXPECT_EQ(st.ullTotalSwap, 2097148ull * 1024);
    EXPECT_EQ(st.ullAvailSwap, 2097000ull * 1024);
    // Without MemAvailable, free memory stands in.
    ASSERT_TRUE(w32::fn_bParseMemInfo("MemTotal: 1000 kB\nMemFree: 600 kB\n", st));
    // This text has no swap lines either, and the parse still succeeds.
    EXPECT_EQ(st.ullAvailPhys, 600ull * 1024);
    EXPECT_FALSE(w32::fn_bParseMemInfo("garbage\n", st));
    EXPECT_FALSE(w32::fn_bParseMemInfo("", st));
}

TEST(MemoryStatus, ClampsSoTheGamesSumCannotWrap)
{
    // One host state and the 32-bit answers it must give. Without a cap, 60 GB cut to 32 bits
    // would read as 0. With both available fields capped at 0x7FFFFFFF their sum is at most
    // 0xFFFFFFFE, which a DWORD still holds.
    struct Case {
        // Filled in the order total physical, available physical, total swap, available swap, all
        // in bytes.
        w32::tdstHostMemory stHost;
        DWORD ulAvailPhys, ulAvailPageFile;
        bool bEnough;   // available physical + page file >= 12,000,000 in 32-bit sums
    };
    const Case a_stCases[] = {
        // 64 GB free and a little swap: each field 2 GB - 1, the sum fits.
        {{64ull << 30, 60ull << 30, 1ull << 20, 1ull << 20}, 0x7FFFFFFF, 1u << 20, true},
        {{64ull << 30, 60ull << 30, 8ull << 30, 8ull << 30}, 0x7FFFFFFF, 0x7FFFFFFF, true},
        {{64ull << 20, 8ull << 20, 0, 0}, 8u << 20, 0, false},
        // Available above total is the host's rounding; never more than total.
        {{4ull << 20, 5ull << 20, 0, 1}, 4u << 20, 0, false},
    };
    w32::tdstHostFacts stFacts = w32::fn_stDefaultHostFacts();
    for (const Case& c : a_stCases) {
        // Only the memory part changes from case to case; the other facts keep their defaults.
        stFacts.stMemory = c.stHost;
        w32::fn_vSetHostFacts(stFacts);
        MEMORYSTATUS st{};
        GlobalMemoryStatus(&st);
        // st starts zeroed, so the length seen here was written by the call.
        EXPECT_EQ(st.dwLength, sizeof(MEMORYSTATUS));
        EXPECT_EQ(st.dwAvailPhys, c.ulAvailPhys);
        EXPECT_EQ(st.dwAvailPageFile, c.ulAvailPageFile);
        EXPECT_LE(st.dwMemoryLoad, 100u);
        // The cast keeps the sum in 32 bits, as the program computes it. In the third case 8 MB is
        // 8,388,608, below the limit, so the answer is false.
        EXPECT_EQ(DWORD(st.dwAvailPhys + st.dwAvailPageFile) >= 12000000u, c.bEnough);
    }
    // A total of 0 reads the host again.
    w32::fn_vSetHostFacts(w32::fn_stDefaultHostFacts());
    MEMORYSTATUS st{};
    GlobalMemoryStatus(&st);
    // The real machine's figures are unknown, so only relations that hold on every host are
    // checked.
    EXPECT_GT(st.dwTotalPhys, 0u);
    EXPECT_LE(st.dwAvailPhys, st.dwTotalPhys);
}

TEST(SystemMetrics, HeadlessScreenAndItsSetter)
{
    EXPECT_EQ(GetSystemMetrics(SM_CXSCREEN), 640);
    EXPECT_EQ(GetSystemMetrics(SM_CYSCREEN), 480);
    w32::fn_vSetScreenSize(1024, 768);
    EXPECT_EQ(GetSystemMetrics(SM_CXSCREEN), 1024);
    EXPECT_EQ(GetSystemMetrics(SM_CXFULLSCREEN), 1024);
    // The full-screen client height leaves out the caption bar, while the width above is the whole
    // screen's.
    EXPECT_EQ(GetSystemMetrics(SM_CYFULLSCREEN), 768 - GetSystemMetrics(SM_CYCAPTION));
    EXPECT_GT(GetSystemMetrics(SM_CXBORDER), 0);
    EXPECT_GT(GetSystemMetrics(SM_CXDLGFRAME), 0);
    // An index that names no metric answers 0.
    EXPECT_EQ(GetSystemMetrics(9999), 0);
    // The size is shared state, and this test itself starts by expecting 640 by 480.
    w32::fn_vSetScreenSize(640, 480);
}

TEST(OsVersion, Windows95UnlessATestSaysOtherwise)
{
    OSVERSIONINFOA st{};
    // Five 4-byte fields and a 128-character string: 20 + 128 = 148.
    EXPECT_EQ(sizeof(st), 148u);
    EXPECT_FALSE(GetVersionExA(&st));    // size not set
    st.dwOSVersionInfoSize = sizeof(st);
    ASSERT_TRUE(GetVersionExA(&st));
    EXPECT_EQ(st.dwPlatformId, DWORD(VER_PLATFORM_WIN32_WINDOWS));
    EXPECT_EQ(st.dwMajorVersion, 4u);
    EXPECT_EQ(st.dwMinorVersion, 0u);

    // Its size field is left at 0 on purpose: the check of dwOSVersionInfoSize below shows that
    // the installed facts do not overwrite the caller's size.
    OSVERSIONINFOA stNt{};
    stNt.dwMajorVersion = 4;
    stNt.dwPlatformId = VER_PLATFORM_WIN32_NT;
    w32::tdstHostFacts stFacts = w32::fn_stDefaultHostFacts();
    stFacts.stVersion = stNt;
    w32::fn_vSetHostFacts(stFacts);
    ASSERT_TRUE(GetVersionExA(&st));
    EXPECT_EQ(st.dwPlatformId, DWORD(VER_PLATFORM_WIN32_NT));
    EXPECT_EQ(st.dwOSVersionInfoSize, sizeof(st));
    // The user layer's shutdown puts the default facts back.
    DM_ShutdownUser();
    ASSERT_TRUE(GetVersionExA(&st));
    EXPECT_EQ(st.dwPlatformId, DWORD(VER_PLATFORM_WIN32_WINDOWS));
}

TEST(DebugOutput, SilentUnlessSwitchedOn)
{
    unsetenv("DASHMOOR_DEBUG_OUTPUT");
    testing::internal::CaptureStderr();
    OutputDebugStringA("quiet\r\n");
    EXPECT_EQ(testing::internal::GetCapturedStderr(), "");
    // The variable is changed between two calls in one process, so the switch has to be looked up
    // at the call and not just once at startup.
    setenv("DASHMOOR_DEBUG_OUTPUT", "1", 1);
    testing::internal::CaptureStderr();
    OutputDebugStringA("Couldn't LoadLibrary DDraw\r\n");
    EXPECT_EQ(testing::internal::GetCapturedStderr(), "Couldn't LoadLibrary DDraw\r\n");
    unsetenv("DASHMOOR_DEBUG_OUTPUT");
}

TEST(FormatMessage, SystemTextsAllocatedOrIntoABuffer)
{
    const DWORD ulFlags = FORMAT_MESSAGE_FROM_SYSTEM | FORMAT_MESSAGE_ALLOCATE_BUFFER;
    // With FORMAT_MESSAGE_ALLOCATE_BUFFER the buffer argument is really the address of this
    // pointer, hence the cast; the call stores its own allocation there and the caller frees it
    // with LocalFree.
    LPSTR szText = nullptr;
    DWORD ul = FormatMessageA(ulFlags, nullptr, ERROR_MOD_NOT_FOUND, MAKELANGID(LANG_NEUTRAL, SUBLANG_DEFAULT),
                              reinterpret_cast<LPSTR>(&szText), 0, nullptr);
    ASSERT_NE(szText, nullptr);
    EXPECT_STREQ(szText, "The specified module could not be found.\r\n");
    // The returned length leaves out the terminating null.
    EXPECT_EQ(ul, std::strlen(szText));
    EXPECT_EQ(LocalFree(szText), nullptr);

    char a_cBuffer[64];
    ul = FormatMessageA(FORMAT_MESSAGE_FROM_SYSTEM, nullptr, ERROR_ALREADY_EXISTS, 0, a_cBuffer, sizeof(a_cBuffer), nullptr);
    EXPECT_STREQ(a_cBuffer, "Cannot create a file when that file already exists.\r\n");
    EXPECT_EQ(ul, std::strlen(a_cBuffer));

    // Too small, unknown code, or not a system text: 0, and an allocated
    // result stays null so a caller's LocalFree is harmless.
    SetLastError(0);
    EXPECT_EQ(FormatMessageA(FORMAT_MESSAGE_FROM_SYSTEM, nullptr, ERROR_ALREADY_EXISTS, 0, a_cBuffer, 10, nullptr), 0u);
    EXPECT_EQ(GetLastError(), DWORD(ERROR_INSUFFICIENT_BUFFER));
    // A non-null marker, so the null found afterwards must have been written by the failing call.
    szText = reinterpret_cast<LPSTR>(1);
    EXPECT_EQ(FormatMessageA(ulFlags, nullptr, 0x12345, 0, reinterpret_cast<LPSTR>(&szText), 0, nullptr), 0u);
    EXPECT_EQ(szText, nullptr);
    EXPECT_EQ(GetLastError(), DWORD(ERROR_MR_MID_NOT_FOUND));
    EXPECT_EQ(FormatMessageA(FORMAT_MESSAGE_FROM_STRING, "x", 0, 0, a_cBuffer, sizeof(a_cBuffer), nullptr), 0u);
    EXPECT_EQ(GetLastError(), DWORD(ERROR_INVALID_PARAMETER));
}

} // namespace
