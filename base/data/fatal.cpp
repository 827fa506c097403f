// base/data/fatal.cpp — fatal errors and traces.
#include "fatal.h"
#include "dictionary.h"
#include "errortexts.h"
#include "win32_kernel.h"
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <strings.h>
#include <vector>
#if __has_include("win32_user.h")
#include "win32_user.h"
#define DM_HAVE_WIN32_USER 1
#endif

HWND g_hMainWindow = nullptr;

void fn_vSetMainWindow(HWND hWindow) { g_hMainWindow = hWindow; }

namespace {
tdfn_vFatalTextSource s_pfnFatalTextSource = nullptr;
} // namespace

void fn_vSetFatalTextSource(tdfn_vFatalTextSource pfnSource) { s_pfnFatalTextSource = pfnSource; }

void fn_vShowGameBox(const char* szText, const char* szCaption, eGameBoxIcon eIcon, bool bWide)
{
#if DM_HAVE_WIN32_USER
    UINT uType = MB_OK | (eIcon == E_BOX_ERROR ? MB_ICONERROR : MB_ICONINFORMATION);
    if (bWide) {
        // The dictionary holds bytes; each becomes one wide character.
        std::vector<WCHAR> a_wText(szText, szText + std::strlen(szText) + 1);
        std::vector<WCHAR> a_wCaption(szCaption, szCaption + std::strlen(szCaption) + 1);
        MessageBoxW(g_hMainWindow, a_wText.data(), a_wCaption.data(), uType);
    } else {
        MessageBoxA(g_hMainWindow, szText, szCaption, uType);
    }
#else
    // No window system yet: the box is its text on standard error.
    (void)eIcon;
    std::fprintf(stderr, "%s%s: %s\n", bWide ? "[W] " : "", szCaption, szText);
#endif
}

namespace {

[[noreturn]] void fn_vEndAfterFatalBox()
{
#if DM_HAVE_WIN32_USER
    if (g_hMainWindow) SendMessageA(g_hMainWindow, WM_DESTROY, 0, 0);
#endif
    // No state is saved and nothing is shut down: the process just ends.
    ExitProcess(UINT(-1));
}

} // namespace

void fn_vFatalErrorText(const char* szText)
{
    fn_vShowGameBox(szText ? szText : "", "Dashmoor Fatal error", E_BOX_ERROR);
    fn_vEndAfterFatalBox();
}

void fn_vFatalErrorText(const char* szSection, const char* szKey, const char* szDetail)
{
    fn_vLocalizedFatalError(szSection, szKey, szDetail ? szDetail : "");
}

namespace {

// The error dictionary's (section, key) text formatted with the arguments,
// and the caption the dictionary gives fatal errors; empty without one.
struct tdstErrorText {
    char szText[128] = "";
    char szCaption[64] = "";
    bool bWide = false;
};
// The game's own English text of (section, key), formatted with the
// arguments when its conversions take them; "" when it has none.
void fn_vBuiltInErrorText(const char* szArgTypes, const char* szSection, const char* szKey, va_list* p_stArgs,
                          char* szText, size_t ulSize)
{
    for (const tdstBuiltInErrorText& st : k_a_stBuiltInErrorTexts) {
        if (!szSection || !szKey || strcasecmp(st.szSection, szSection) != 0 || strcasecmp(st.szKey, szKey) != 0)
            continue;
        if (szArgTypes && p_stArgs && fn_bDicFormatMatches(st.szText, szArgTypes)) {
            va_list stCopy;
            va_copy(stCopy, *p_stArgs);
            std::vsnprintf(szText, ulSize, st.szText, stCopy);
            va_end(stCopy);
        } else {
            std::snprintf(szText, ulSize, "%s", st.szText);
        }
        return;
    }
}

tdstErrorText fn_stErrorText(const char* szArgTypes, const char* szSection, const char* szKey, va_list* p_stArgs)
{
    tdstErrorText st;
    va_list stArgs;
    if (p_stArgs) va_copy(stArgs, *p_stArgs);
    if (s_pfnFatalTextSource)
        s_pfnFatalTextSource(szArgTypes, szSection, szKey, p_stArgs, st.szText, sizeof st.szText, st.szCaption,
                             sizeof st.szCaption, &st.bWide);
    // A missing or damaged error dictionary never leaves a box empty.
    if (!st.szText[0]) {
        st.bWide = false;
        fn_vBuiltInErrorText(szArgTypes, szSection, szKey, p_stArgs ? &stArgs : nullptr, st.szText, sizeof st.szText);
        if (!st.szText[0] && szSection && szKey)
            std::snprintf(st.szText, sizeof st.szText, "Error %s %s", szSection, szKey);
    }
    if (!st.szCaption[0]) fn_vBuiltInErrorText(nullptr, "TITLE", "FATAL", nullptr, st.szCaption, sizeof st.szCaption);
    if (p_stArgs) va_end(stArgs);
    return st;
}

} // namespace

void fn_vLocalizedFatalErrorArgs(const char* szArgTypes, const char* szSection, const char* szKey, ...)
{
    va_list stArgs;
    va_start(stArgs, szKey);
    const tdstErrorText st = fn_stErrorText(szArgTypes, szSection, szKey, &stArgs);
    va_end(stArgs);
    fn_vShowGameBox(st.szText, st.szCaption, E_BOX_ERROR, st.bWide);
    fn_vEndAfterFatalBox();
}

void fn_vLocalizedErrorBoxArgs(const char* szArgTypes, const char* szSection, const char* szKey, ...)
{
    va_list stArgs;
    va_start(stArgs, szKey);
    const tdstErrorText st = fn_stErrorText(szArgTypes, szSection, szKey, &stArgs);
    va_end(stArgs);
    // Not the fatal caption: the game goes on after this box.
    const tdstErrorText stCaption = fn_stErrorText("", "ERROR", "FATAL", nullptr);
    fn_vShowGameBox(st.szText, stCaption.szText, E_BOX_ERROR, st.bWide);
}

const char* fn_p_vDebugTrace(const char* szText) { return szText; }
