// netlib/netlog.cpp — the debug log's channels.
#include "netlog.h"

#include <array>
#include <cstdarg>
#include <cstdio>
#include <string>

#include "netlib_internal.h"
#include "tarray.h"
#include "win32.h"

namespace {

// Writes numbered, tick-stamped lines to a table of log channels, each with its own file name in
// one folder. The public calls work through fn_vWithChannel, which checks the channel number and
// holds that channel's mutex. Formatted text and hex dumps are written only while the channel is
// enabled, whereas NetLib_vLogWriteLine skips that test. An open channel keeps its file handle
// between lines; without one, each line opens the file, appends and closes it.
constexpr const char* k_a_szChannelFile[NETLIB_LOG_CHANNELS] = {
    "L0KQQuenby.log", "L0Ten.log",     "L0IPX.log",      "L0TCP.log",     "L0UDP.log",
    "NetSer.log",     "NetL1.log",     "L0Serial.log",   "L0Modem.log",   "L0Link.log",
    "L0SBlocks.log",  "L0SThread.log", "L0SBuffin.log",  "L0SBuffout.log", "Memory.log",
    "L0DPlay.log",    "User 1.log",    "User 2.log",     "User 3.log",    "",
};
constexpr const char* k_szLogFolder = "Log";
constexpr size_t k_ulLineSize = 1024;   // the formatted text of one line
// Tested before each byte is added, so bytes carry the line to 602 characters at most, well inside
// the buffer. With the label "ab" the prefix takes 5 characters and 298 bytes fit, ending at 601.
constexpr int k_lHexDumpLimit = 600;

// Closing, disabling or truncating a channel does not reset its counter, so numbering runs on for
// the life of the process.
std::array<uint32_t, NETLIB_LOG_CHANNELS> s_a_ulLineCounter;
// Zero at start, so a channel drops formatted text until NetLib_vLogOpenChannel enables it.
std::array<uint8_t, NETLIB_LOG_CHANNELS> s_a_bEnabled;
std::array<FILE*, NETLIB_LOG_CHANNELS> s_a_pFile;
// One mutex per channel, all made together before any channel is used, so
// two threads can never each create one for the same channel. They live as
// long as the process: disabling a channel keeps its mutex.
const std::array<HANDLE, NETLIB_LOG_CHANNELS>& fn_aChannelMutexes()
{
    // The initialiser of a local static runs once even when several threads arrive together, which
    // is what makes the shared creation hold.
    static const std::array<HANDLE, NETLIB_LOG_CHANNELS> s_a_hMutex = [] {
        std::array<HANDLE, NETLIB_LOG_CHANNELS> a_hMutex;
        for (HANDLE& hMutex : a_hMutex)
            hMutex = CreateMutexA(nullptr, FALSE, nullptr);
        return a_hMutex;
    }();
    return s_a_hMutex;
}

bool fn_bValidChannel(int32_t lChannel) { return lChannel >= 0 && lChannel < NETLIB_LOG_CHANNELS; }

// Every operation: a channel of the table, its mutex held for the whole
// work. A failed wait does nothing.
template <class tdWork> void fn_vWithChannel(int32_t lChannel, tdWork&& fnWork)
{
    if (!fn_bValidChannel(lChannel))
        return;
    const HANDLE hMutex = fn_aChannelMutexes()[lChannel];
    const DWORD ulWait = WaitForSingleObject(hMutex, INFINITE);
    // An abandoned mutex still passes to this thread, so the work goes ahead and the release below
    // is due. Other results give no ownership.
    if (ulWait != WAIT_OBJECT_0 && ulWait != WAIT_ABANDONED)
        return;
    // A return inside the passed lambda leaves only the lambda, so the mutex is still released.
    fnWork();
    ReleaseMutex(hMutex);
}

std::string fn_szChannelPath(int32_t lChannel) { return std::string(k_szLogFolder) + "\\" + k_a_szChannelFile[lChannel]; }

// Opens the channel's file, creating the "Log" folder and trying once more
// when the first open fails.
FILE* fn_pOpenChannelFile(int32_t lChannel, const char* szMode)
{
    const std::string szPath = fn_szChannelPath(lChannel);
    FILE* p_stFile = w32_fopen(szPath.c_str(), szMode);
    if (!p_stFile) {
        // The result is ignored because the second open tells whether the folder is usable.
        CreateDirectoryA(k_szLogFolder, nullptr);
        p_stFile = w32_fopen(szPath.c_str(), szMode);
    }
    return p_stFile;
}

void fn_vCloseChannelFile(int32_t lChannel)
{
    if (s_a_pFile[lChannel]) {
        std::fclose(s_a_pFile[lChannel]);
        // The null sends later lines down the open-append-close path instead of to a closed
        // handle.
        s_a_pFile[lChannel] = nullptr;
    }
}

// The writing step, lock held. A file that cannot be opened drops the line.
void fn_vWriteLineLocked(int32_t lChannel, const char* szText)
{
    // Counted before the file is opened, so a line dropped by a failed open leaves a gap in the
    // numbers.
    const long lCounter = (int32_t)s_a_ulLineCounter[lChannel]++;
    // The tick count is printed as signed 32-bit: it turns negative after about 24.8 days of
    // system uptime, and 4294967295 would show as -1.
    const long lTicks = (int32_t)GetTickCount();
    if (FILE* p_stOpen = s_a_pFile[lChannel]) {
        std::fprintf(p_stOpen, "%ld,%ld>%s\n", lCounter, lTicks, szText);
        // Hands the line to the system at once, so it is not lost in the stdio buffer if the
        // process dies.
        std::fflush(p_stOpen);
        return;
    }
    if (FILE* p_stFile = fn_pOpenChannelFile(lChannel, "a")) {
        std::fprintf(p_stFile, "%ld,%ld>%s\n", lCounter, lTicks, szText);
        std::fclose(p_stFile);
    }
}

// Tests the enabled flag under the lock and before formatting, so a disabled channel skips that
// cost. stArgs is used up here; the caller may only end it.
void fn_vWriteFormattedV(int32_t lChannel, const char* szFormat, va_list stArgs)
{
    fn_vWithChannel(lChannel, [&] {
        if (!s_a_bEnabled[lChannel])
            return;
        char a_cLine[k_ulLineSize];
        // Longer text is cut to 1023 characters plus the terminator.
        std::vsnprintf(a_cLine, sizeof a_cLine, szFormat, stArgs);
        fn_vWriteLineLocked(lChannel, a_cLine);
    });
}

__attribute__((format(printf, 2, 3))) void fn_vWriteFormatted(int32_t lChannel, const char* szFormat, ...)
{
    va_list stArgs;
    va_start(stArgs, szFormat);
    fn_vWriteFormattedV(lChannel, szFormat, stArgs);
    va_end(stArgs);
}

const char* fn_szOrEmpty(const char* szText) { return szText ? szText : ""; }

} // namespace

void NetLib_vLogOpenChannel(int32_t lChannel)
{
    fn_vWithChannel(lChannel, [&] {
        // Closing first keeps a repeated open from leaking the earlier handle.
        fn_vCloseChannelFile(lChannel);
        // Set whatever the open below gives: if it fails, each later line tries the file again.
        s_a_bEnabled[lChannel] = 1;
        s_a_pFile[lChannel] = fn_pOpenChannelFile(lChannel, "a");
    });
    TArray_vSetDumpLog(NetLib_vLogWriteLine);   // container dumps land in this log
}

// The enabled flag stays set, so later lines still reach the file, each opening and closing it.
void NetLib_vLogCloseChannel(int32_t lChannel)
{
    fn_vWithChannel(lChannel, [&] {
        fn_vCloseChannelFile(lChannel);
    });
}

void NetLib_vLogDisableChannel(int32_t lChannel)
{
    fn_vWithChannel(lChannel, [&] {
        fn_vCloseChannelFile(lChannel);
        s_a_bEnabled[lChannel] = 0;
    });
}

// Writes whether or not the channel is enabled, and the text is not limited to the line buffer. It
// has the shape of the container dump hook installed by NetLib_vLogOpenChannel.
void NetLib_vLogWriteLine(int32_t lChannel, const char* szText)
{
    fn_vWithChannel(lChannel, [&] {
        fn_vWriteLineLocked(lChannel, fn_szOrEmpty(szText));
    });
}

void NetLib_vLogPrintf(int32_t lChannel, const char* szFormat, ...)
{
    if (!szFormat)
        return;
    va_list stArgs;
    va_start(stArgs, szFormat);
    fn_vWriteFormattedV(lChannel, szFormat, stArgs);
    va_end(stArgs);
}

// The text goes in as an argument, so a percent sign in it is printed and not read as a format.
void NetLib_vLogText(int32_t lChannel, const char* szText) { fn_vWriteFormatted(lChannel, "%s", fn_szOrEmpty(szText)); }

// "size" with 12 gives "size : 12"; the variants below join such pairs with two spaces.
void NetLib_vLogTextLong(int32_t lChannel, const char* szText, long lNumber)
{
    fn_vWriteFormatted(lChannel, "%s : %ld", fn_szOrEmpty(szText), lNumber);
}

void NetLib_vLogTwoTextLongs(int32_t lChannel, const char* szText1, long lNumber1, const char* szText2, long lNumber2)
{
    fn_vWriteFormatted(lChannel, "%s : %ld  %s : %ld", fn_szOrEmpty(szText1), lNumber1, fn_szOrEmpty(szText2),
                       lNumber2);
}

void NetLib_vLogThreeTextLongs(int32_t lChannel, const char* szText1, long lNumber1, const char* szText2,
                               long lNumber2, const char* szText3, long lNumber3)
{
    fn_vWriteFormatted(lChannel, "%s : %ld  %s : %ld  %s : %ld", fn_szOrEmpty(szText1), lNumber1,
                       fn_szOrEmpty(szText2), lNumber2, fn_szOrEmpty(szText3), lNumber3);
}

void NetLib_vLogFourTextLongs(int32_t lChannel, const char* szText1, long lNumber1, const char* szText2,
                              long lNumber2, const char* szText3, long lNumber3, const char* szText4, long lNumber4)
{
    fn_vWriteFormatted(lChannel, "%s : %ld  %s : %ld  %s : %ld  %s : %ld", fn_szOrEmpty(szText1), lNumber1,
                       fn_szOrEmpty(szText2), lNumber2, fn_szOrEmpty(szText3), lNumber3, fn_szOrEmpty(szText4),
                       lNumber4);
}

// The texts are joined with no separator, so any space between them must come from the caller.
void NetLib_vLogTwoTexts(int32_t lChannel, const char* szText1, const char* szText2)
{
    fn_vWriteFormatted(lChannel, "%s%s", fn_szOrEmpty(szText1), fn_szOrEmpty(szText2));
}

void NetLib_vLogThreeTexts(int32_t lChannel, const char* szText1, const char* szText2, const char* szText3)
{
    fn_vWriteFormatted(lChannel, "%s%s%s", fn_szOrEmpty(szText1), fn_szOrEmpty(szText2), fn_szOrEmpty(szText3));
}

void NetLib_vLogTextLongText(int32_t lChannel, const char* szText1, long lNumber, const char* szText2)
{
    fn_vWriteFormatted(lChannel, "%s : %ld  %s", fn_szOrEmpty(szText1), lNumber, fn_szOrEmpty(szText2));
}

void NetLib_vLogTwoTextsLong(int32_t lChannel, const char* szText1, const char* szText2, long lNumber)
{
    fn_vWriteFormatted(lChannel, "%s%s : %ld", fn_szOrEmpty(szText1), fn_szOrEmpty(szText2), lNumber);
}

void NetLib_vLogHexDump(int32_t lChannel, const char* szText, const void* p_vBytes, long lCount)
{
    fn_vWithChannel(lChannel, [&] {
        if (!s_a_bEnabled[lChannel])
            return;
        char a_cLine[k_ulLineSize];
        int lLength = std::snprintf(a_cLine, sizeof a_cLine, "%s : ", fn_szOrEmpty(szText));
        if (lLength < 0)
            lLength = 0;
        // snprintf answers the length it wanted, not what it wrote: a 2000-character label gives
        // 2003, brought back to 1023, the index of the terminator.
        if (lLength > (int)sizeof a_cLine - 1)
            lLength = (int)sizeof a_cLine - 1;
        const auto* p_ucBytes = static_cast<const uint8_t*>(p_vBytes);
        // With a null pointer or a count of zero or less, the line holds just the label.
        for (long i = 0; p_ucBytes && i < lCount && lLength <= k_lHexDumpLimit; ++i)
            lLength += std::snprintf(a_cLine + lLength, sizeof a_cLine - lLength, "%.2x", p_ucBytes[i]);
        fn_vWriteLineLocked(lChannel, a_cLine);
    });
}

void NetLib_vLogTruncate(int32_t lChannel)
{
    fn_vWithChannel(lChannel, [&] {
        // Must be read before the close, which nulls the handle.
        const bool bWasOpen = s_a_pFile[lChannel] != nullptr;
        fn_vCloseChannelFile(lChannel);
        // Mode "w" empties the file. A channel that was open keeps this handle for its next lines,
        // while a closed one closes it again; the enabled flag is left alone.
        FILE* p_stEmptied = fn_pOpenChannelFile(lChannel, "w");
        if (bWasOpen)
            s_a_pFile[lChannel] = p_stEmptied;
        else if (p_stEmptied)
            std::fclose(p_stEmptied);
    });
}
