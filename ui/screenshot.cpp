// ui/screenshot.cpp — numbered screenshots.
#include "screenshot.h"
#include "ui_internal.h"
#include "enginedll.h"
#include "win32_file.h"

#include <cstdio>
#include <cstdlib>
#include <cstring>

uint32_t g_ulScreenshotNumber = 0;

namespace {

bool s_bNumberFound = false;

// The number of a listed "DMSHOT<n>.TGA" name: the digits that follow its
// first six characters.
bool fn_bScreenshotNumberOf(const char* szName, uint32_t& ulNumber)
{
    if (std::strlen(szName) <= 6 || szName[6] < '0' || szName[6] > '9')
        return false;
    const unsigned long long ullNumber = std::strtoull(szName + 6, nullptr, 10);
    if (ullNumber >= 0xFFFFFFFFull)
        return false;
    ulNumber = static_cast<uint32_t>(ullNumber);
    return true;
}

} // namespace

void fn_vInitScreenshotNumber()
{
    s_bNumberFound = true;
    g_ulScreenshotNumber = 0;
    WIN32_FIND_DATAA stFound;
    HANDLE hFind = FindFirstFileA("DMSHOT*.TGA", &stFound);
    if (hFind == INVALID_HANDLE_VALUE)
        return;
    // The highest number, not the last name listed: "DMSHOT99" lists after
    // "DMSHOT100", and numbering after it would overwrite the later file.
    do {
        uint32_t ulNumber = 0;
        if (fn_bScreenshotNumberOf(stFound.cFileName, ulNumber) && ulNumber + 1 > g_ulScreenshotNumber)
            g_ulScreenshotNumber = ulNumber + 1;
    } while (FindNextFileA(hFind, &stFound));
    FindClose(hFind);
}

void fn_vTakeScreenshot()
{
    if (!s_bNumberFound)
        fn_vInitScreenshotNumber();
    char szName[32];
    // A name some other file took since the count was made (another game of
    // the same player) is passed over: no picture is written over another.
    do {
        std::snprintf(szName, sizeof szName, "DMSHOT%02u.TGA", g_ulScreenshotNumber);
        ++g_ulScreenshotNumber;
    } while (GetFileAttributesA(szName) != INVALID_FILE_ATTRIBUTES && g_ulScreenshotNumber != 0);
    fn_xCall3DEngine(g_st3DEngineDll.fn_vScreenCapture, szName);
}

void fn_vClearScreenshotNumber()
{
    g_ulScreenshotNumber = 0;
    s_bNumberFound = false;
}
