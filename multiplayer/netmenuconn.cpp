// multiplayer/netmenuconn.cpp — typed address checks and the modem's call
// progress for the network menus.
#include "netmenu.h"
#include "netmenuconn.h"

#include "options.h"

#include <cstdio>
#include <cstring>

namespace {
// Checks typed dotted addresses and turns the modem's call states into numeric menu requests,
// which go out as text through fn_vNetMenuRequest.
constexpr int32_t k_lMenuModemConnected = 100116;
constexpr int32_t k_lMenuModemError = 100117;
constexpr int32_t k_lMenuModemProgress = 100118;

void fn_vPost(int32_t lRequest, int iValue)
{
    char sz[16];
    std::snprintf(sz, sizeof sz, "%d", iValue);
    fn_vNetMenuRequest(lRequest, sz);
}
} // namespace

bool NetMenu_IsValidAddress(const char* szText)
{
    if (!szText)
        return false;
    // Looking at 16 characters at most is enough to tell that a text is too long.
    const size_t ulLength = strnlen(szText, 16);
    if (ulLength < 7 || ulLength > 15)
        return false;
    int iDots = 0, iDigits = 0, iPartDigits = 0, iPart = 0;
    // The loop includes the terminator, so the last part is closed and checked like those before a
    // dot.
    for (size_t i = 0; i <= ulLength; ++i) {
        const char c = szText[i];
        if (c >= '0' && c <= '9') {
            ++iDigits;
            ++iPartDigits;
            iPart = iPart * 10 + (c - '0');
            // Tested after each digit, so iPart stays small: "256" passes at 25 and fails at 256.
            if (iPart > 255)
                return false;
        } else if (c == '.' || c == 0) {
            if (iPartDigits == 0)
                return false;
            iPartDigits = 0;
            iPart = 0;
            iDots += c == '.';
        } else {
            return false;
        }
    }
    return iDots == 3 && iDigits >= 4 && iDigits <= 12;
}

bool NetMenu_HasText(const char* szText) { return szText && szText[0]; }

void NetMenu_OnModemCallState(uint8_t ucState, uint8_t ucDetail)
{
    // Indexed by call state. The values do not simply rise: state 4 shows 50, state 5 shows 10.
    static const int k_a_iProgress[9] = {5, 20, 30, 40, 50, 10, 70, 80, 100};
    static const int k_a_iErrors[13] = {200, 210, 220, 230, 240, 250, 255, 260, 270, 280, 290, 300, 310};
    if (ucState <= 8) {
        fn_vPost(k_lMenuModemProgress, k_a_iProgress[ucState]);
        // State 8 posts progress 100 first, then the connected request.
        if (ucState == 8)
            fn_vPost(k_lMenuModemConnected, 0);
    } else if (ucState == 9) {
        // Details above 12 have no table entry and are shown as 110.
        fn_vPost(k_lMenuModemError, ucDetail <= 12 ? k_a_iErrors[ucDetail] : 110);
    } else {
        fn_vPost(k_lMenuModemProgress, 0);
    }
}
