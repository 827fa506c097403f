// Message boxes. A host with a person at it (the SDL backend) shows them;
// headless nobody is there to press a button and the box answers at once,
// unless a test's hook answers. The text goes to standard error either way.
#include "user_internal.h"

#include <cstdio>

namespace w32 {
namespace {

// Guards g_fnHook alone and is not held while a box is being answered.
std::mutex g_mutexHook;
tdfnMessageBoxHook g_fnHook;

// Encodes one code point per wide character; a null pointer gives "". U+20AC, for example, takes
// the three-byte branch and becomes E2 82 AC.
std::string fn_szUtf8(LPCWSTR wsz)
{
    std::string sz;
    for (; wsz && *wsz; ++wsz) {
        auto ul = static_cast<uint32_t>(*wsz);
        // Surrogates and values past the Unicode range have no valid UTF-8 form, so the
        // replacement character stands in for them.
        if (ul > 0x10FFFF || (ul >= 0xD800 && ul <= 0xDFFF)) ul = 0xFFFD;
        if (ul < 0x80) {
            sz += static_cast<char>(ul);
        } else if (ul < 0x800) {
            sz += static_cast<char>(0xC0 | (ul >> 6));
            sz += static_cast<char>(0x80 | (ul & 0x3F));
        } else if (ul < 0x10000) {
            sz += static_cast<char>(0xE0 | (ul >> 12));
            sz += static_cast<char>(0x80 | ((ul >> 6) & 0x3F));
            sz += static_cast<char>(0x80 | (ul & 0x3F));
        } else {
            sz += static_cast<char>(0xF0 | (ul >> 18));
            sz += static_cast<char>(0x80 | ((ul >> 12) & 0x3F));
            sz += static_cast<char>(0x80 | ((ul >> 6) & 0x3F));
            sz += static_cast<char>(0x80 | (ul & 0x3F));
        }
    }
    return sz;
}

// The box as the host shows it: the buttons of its kind, Return on its
// default button, Escape (or closing it) on Cancel where it has one.
tdstHostBox fn_stHostBoxOf(const tdstMessageBox& stBox)
{
    // Indexed by the box type, 0 to 5, in the button order shown; 0 marks an unused place.
    static constexpr int c_a_aiButtons[6][3] = {
        {IDOK, 0, 0},          {IDOK, IDCANCEL, 0},  {IDABORT, IDRETRY, IDIGNORE},
        {IDYES, IDNO, IDCANCEL}, {IDYES, IDNO, 0},   {IDRETRY, IDCANCEL, 0},
    };
    // Indexed by button ID, so the order must follow IDOK = 1 up to IDNO = 7.
    static constexpr const char* c_a_szNames[] = {"", "OK", "Cancel", "Abort", "Retry", "Ignore", "Yes", "No"};
    UINT ulKind = stBox.ulType & MB_TYPEMASK;
    // An unknown type would index past the table, so it is shown as a plain OK box.
    if (ulKind > MB_RETRYCANCEL) ulKind = MB_OK;
    tdstHostBox stHost;
    stHost.hOwner = stBox.hOwner;
    stHost.szCaption = stBox.szCaption;
    stHost.szText = stBox.szText;
    UINT ulIcon = stBox.ulType & 0xF0;
    stHost.eKind = ulIcon == MB_ICONHAND          ? tdstHostBox::eIcon::Error
                   : ulIcon == MB_ICONEXCLAMATION ? tdstHostBox::eIcon::Warning
                                                  : tdstHostBox::eIcon::Information;
    for (int iId : c_a_aiButtons[ulKind])
        if (iId) stHost.a_stButtons.push_back({iId, c_a_szNames[iId]});
    // MB_DEFBUTTON2 is 0x100 and gives index 1. If the box has no such button, as with MB_OK,
    // Return falls back to the first.
    UINT ulDefault = (stBox.ulType & MB_DEFMASK) >> 8;
    stHost.iReturnId = ulDefault < stHost.a_stButtons.size() ? stHost.a_stButtons[ulDefault].iId : stHost.a_stButtons[0].iId;
    // Only a starting value for boxes without Cancel, such as Yes/No; the loop below replaces it
    // where a Cancel button exists.
    stHost.iEscapeId = fn_iHeadlessAnswer(stBox.ulType);
    for (const auto& stButton : stHost.a_stButtons)
        if (stButton.iId == IDCANCEL) stHost.iEscapeId = IDCANCEL;
    if (ulKind == MB_OK) stHost.iEscapeId = IDOK;
    return stHost;
}

// Asks the hook, then the host, then the headless rule; an answer of 0 passes the question on to
// the next.
int fn_iShowBox(tdstMessageBox stBox)
{
    fn_vUserSafePoint();
    tdfnMessageBoxHook fnHook;
    {
        std::lock_guard<std::mutex> lock(g_mutexHook);
        // Copied so that the hook runs without the lock and may itself open a box or replace the
        // hook.
        fnHook = g_fnHook;
    }
    int iAnswer = 0;
    if (fnHook) iAnswer = fnHook(stBox);
    if (!iAnswer) iAnswer = fn_iHostShowBox(fn_stHostBoxOf(stBox));
    if (!iAnswer) iAnswer = fn_iHeadlessAnswer(stBox.ulType);
    std::fprintf(stderr, "[message box] %s: %s -> %d\n", stBox.szCaption.c_str(), stBox.szText.c_str(), iAnswer);
    std::fflush(stderr);
    return iAnswer;
}

} // namespace

int fn_iHeadlessAnswer(UINT ulType)
{
    static constexpr int c_a_aiButtons[6][3] = {
        {IDOK, 0, 0},          {IDOK, IDCANCEL, 0},  {IDABORT, IDRETRY, IDIGNORE},
        {IDYES, IDNO, IDCANCEL}, {IDYES, IDNO, 0},   {IDRETRY, IDCANCEL, 0},
    };
    UINT ulKind = ulType & MB_TYPEMASK;
    if (ulKind > MB_RETRYCANCEL) ulKind = MB_OK;
    UINT ulDefault = (ulType & MB_DEFMASK) >> 8;
    // The default button answers; a default past the buttons of this kind gives 0, and the next
    // line then takes the first button.
    int iAnswer = ulDefault < 3 ? c_a_aiButtons[ulKind][ulDefault] : 0;
    if (iAnswer == 0) iAnswer = c_a_aiButtons[ulKind][0];
    // With nobody present, answering Retry could repeat the same failure forever. Retry/Cancel
    // therefore answers Cancel, and Abort/Retry/Ignore with Retry as default answers Ignore.
    if (iAnswer == IDRETRY) iAnswer = ulKind == MB_RETRYCANCEL ? IDCANCEL : IDIGNORE;
    return iAnswer;
}

// An empty function removes the hook. A box already being answered keeps the copy it took.
void fn_vSetMessageBoxHook(tdfnMessageBoxHook fnHook)
{
    std::lock_guard<std::mutex> lock(g_mutexHook);
    g_fnHook = std::move(fnHook);
}

} // namespace w32

using namespace w32;

int WINAPI MessageBoxA(HWND hWnd, LPCSTR lpText, LPCSTR lpCaption, UINT uType)
{
    // A null caption becomes "Error", while a null text is shown as empty.
    return fn_iShowBox({hWnd, lpText ? lpText : "", lpCaption ? lpCaption : "Error", uType});
}

int WINAPI MessageBoxW(HWND hWnd, LPCWSTR lpText, LPCWSTR lpCaption, UINT uType)
{
    return fn_iShowBox({hWnd, fn_szUtf8(lpText), lpCaption ? fn_szUtf8(lpCaption) : "Error", uType});
}
