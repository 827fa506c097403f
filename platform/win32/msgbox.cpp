// Message boxes. Nobody is there to press a button: the text goes to
// standard error and the box answers at once, unless a test's hook answers.
#include "user_internal.h"

#include <cstdio>

namespace w32 {
namespace {

std::mutex g_mutexHook;
tdfnMessageBoxHook g_fnHook;

std::string fn_szUtf8(LPCWSTR wsz)
{
    std::string sz;
    for (; wsz && *wsz; ++wsz) {
        auto ul = static_cast<uint32_t>(*wsz);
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

int fn_iShowBox(tdstMessageBox stBox)
{
    fn_vUserSafePoint();
    tdfnMessageBoxHook fnHook;
    {
        std::lock_guard<std::mutex> lock(g_mutexHook);
        fnHook = g_fnHook;
    }
    int iAnswer = fn_iHeadlessAnswer(stBox.ulType);
    if (fnHook)
        if (int iHooked = fnHook(stBox)) iAnswer = iHooked;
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
    int iAnswer = ulDefault < 3 ? c_a_aiButtons[ulKind][ulDefault] : 0;
    if (iAnswer == 0) iAnswer = c_a_aiButtons[ulKind][0];
    if (iAnswer == IDRETRY) iAnswer = ulKind == MB_RETRYCANCEL ? IDCANCEL : IDIGNORE;
    return iAnswer;
}

void fn_vSetMessageBoxHook(tdfnMessageBoxHook fnHook)
{
    std::lock_guard<std::mutex> lock(g_mutexHook);
    g_fnHook = std::move(fnHook);
}

} // namespace w32

using namespace w32;

int WINAPI MessageBoxA(HWND hWnd, LPCSTR lpText, LPCSTR lpCaption, UINT uType)
{
    return fn_iShowBox({hWnd, lpText ? lpText : "", lpCaption ? lpCaption : "Error", uType});
}

int WINAPI MessageBoxW(HWND hWnd, LPCWSTR lpText, LPCWSTR lpCaption, UINT uType)
{
    return fn_iShowBox({hWnd, fn_szUtf8(lpText), lpCaption ? fn_szUtf8(lpCaption) : "Error", uType});
}
