// base/data/fatal.h — the one failure channel: a fatal error shows a box,
// destroys the main window and ends the process with exit code -1.
#pragma once
#include "dicargs.h"
#include "win32_types.h"

#include <cstdarg>
#include <cstddef>

// The game's main window; null until the start-up has created it.
extern HWND g_hMainWindow;
void fn_vSetMainWindow(HWND hWindow);

[[noreturn]] void fn_vFatalErrorText(const char* szText);

// For callers that name their error with three texts: the (section, key)
// text of the error dictionary with the third text as its argument.
[[noreturn]] void fn_vFatalErrorText(const char* szSection, const char* szKey, const char* szDetail);

// The error dictionary's (section, key) text formatted with the arguments,
// captioned with its TITLE/FATAL text.
[[noreturn]] void fn_vLocalizedFatalErrorArgs(const char* szArgTypes, const char* szSection, const char* szKey, ...);
template <typename... Args>
[[noreturn]] void fn_vLocalizedFatalError(const char* szSection, const char* szKey, Args... args)
{
    static constexpr char a_cTypes[] = {fn_cDicArgType<Args>()..., '\0'};
    fn_vLocalizedFatalErrorArgs(a_cTypes, szSection, szKey, args...);
}

// The same text in a box the game goes on after, captioned with the error
// dictionary's ERROR/FATAL text (the game's name): for what the player must
// know but the game can live with, such as a save that could not be written.
void fn_vLocalizedErrorBoxArgs(const char* szArgTypes, const char* szSection, const char* szKey, ...);
template <typename... Args>
void fn_vLocalizedErrorBox(const char* szSection, const char* szKey, Args... args)
{
    static constexpr char a_cTypes[] = {fn_cDicArgType<Args>()..., '\0'};
    fn_vLocalizedErrorBoxArgs(a_cTypes, szSection, szKey, args...);
}

// Fills the text and caption of a localised fatal error and says whether the
// box shows them as wide text. The dictionary installs it when the error
// dictionary loads; until then the box is empty, as an empty dictionary
// leaves it.
using tdfn_vFatalTextSource = void (*)(const char* szArgTypes, const char* szSection, const char* szKey,
                                       va_list* p_stArgs, char* szText, size_t ulTextSize, char* szCaption,
                                       size_t ulCaptionSize, bool* p_bWide);
void fn_vSetFatalTextSource(tdfn_vFatalTextSource pfnSource);

// Non-fatal diagnostics: returns its argument and shows nothing.
const char* fn_p_vDebugTrace(const char* szText);

// A message box owned by the main window (none before it exists).
enum eGameBoxIcon { E_BOX_ERROR, E_BOX_INFORMATION };
void fn_vShowGameBox(const char* szText, const char* szCaption, eGameBoxIcon eIcon, bool bWide = false);
