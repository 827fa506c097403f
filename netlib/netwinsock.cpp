// netlib/netwinsock.cpp — binding the Winsock functions by name.
#include "netwinsock.h"

#include <cstring>

#include "netdefs.h"
#include "win32_module.h"

namespace {
// Binds the Winsock 1.1 functions by name into one table and shares that table by a use count.
// NetLib_eWinsockGetTable loads it on first use and hands it out; each success needs one
// NetLib_vWinsockRelease, and the last release shuts Winsock down before the library is freed. The
// two address helpers call through a table that must already be loaded.
tdstNetWinsockTable g_stNetWinsock = {};
int32_t g_lNetWinsockUses = 0;
HMODULE g_hNetWinsock = nullptr;
}  // namespace

uint8_t NetLib_eWinsockLoad(tdstNetWinsockTable* p_stTable)
{
    if (g_lNetWinsockUses > 0) {
        ++g_lNetWinsockUses;
        return NETLIB_OK;
    }
    g_hNetWinsock = LoadLibraryA("Wsock32.dll");
    if (!g_hNetWinsock) return NETLIB_IS_SELF;
    g_lNetWinsockUses = 1;
#define DM_NET_WS_BIND(name, ret, args) \
    p_stTable->pfn_##name = reinterpret_cast<ret(WINAPI*) args>(GetProcAddress(g_hNetWinsock, #name));
    DM_WINSOCK_FUNCTIONS(DM_NET_WS_BIND)
#undef DM_NET_WS_BIND
    WSADATA stData;
    if (!p_stTable->pfn_WSAStartup || p_stTable->pfn_WSAStartup(0x0101, &stData) != 0) {
        // Nobody will release a table that did not start: give it back now.
        g_lNetWinsockUses = 0;
        FreeLibrary(g_hNetWinsock);
        g_hNetWinsock = nullptr;
        *p_stTable = tdstNetWinsockTable{};
        return NETLIB_SOCKET_ERROR;
    }
    return NETLIB_OK;
}

uint8_t NetLib_eWinsockGetTable(tdstNetWinsockTable** pp_stTable)
{
    uint8_t e = NetLib_eWinsockLoad(&g_stNetWinsock);
    *pp_stTable = e == NETLIB_OK ? &g_stNetWinsock : nullptr;
    return e;
}

uint8_t NetLib_vWinsockRelease()
{
    if (g_lNetWinsockUses <= 0) return NETLIB_OK;
    if (--g_lNetWinsockUses > 0) return NETLIB_OK;
    if (g_stNetWinsock.pfn_WSACleanup && g_stNetWinsock.pfn_WSACleanup() != 0) return NETLIB_FAILED;
    FreeLibrary(g_hNetWinsock);
    g_hNetWinsock = nullptr;
    g_stNetWinsock = tdstNetWinsockTable{};
    return NETLIB_OK;
}

uint32_t NetLib_ulWinsockLocalAddress(tdstNetWinsockTable* w)
{
    char a_cName[80];
    if (w->pfn_gethostname(a_cName, sizeof a_cName) != 0) return 0;
    WS_HOSTENT* h = w->pfn_gethostbyname(a_cName);
    // Only a four-byte address is taken, because it is copied as it stands into a uint32_t, still
    // in network order.
    if (!h || !h->h_addr_list || !h->h_addr_list[0] || h->h_length != 4) return 0;
    uint32_t a;
    std::memcpy(&a, h->h_addr_list[0], 4);
    return a;
}

uint8_t NetLib_eWinsockAddressText(tdstNetWinsockTable* w, uint32_t ulAddress, char* szBuffer, uint32_t ulSize)
{
    WS_IN_ADDR a{ulAddress};
    // inet_ntoa answers in a buffer that Winsock owns and a later call overwrites, so the text is
    // copied out.
    const char* s = w->pfn_inet_ntoa(a);
    size_t n = s ? strnlen(s, 80) : 0;
    if (!szBuffer) return NETLIB_FAILED;
    // The terminator counts: a text of 8 characters needs ulSize 9. A smaller buffer is zeroed,
    // not given a cut-off address.
    if (ulSize < n + 1) {
        std::memset(szBuffer, 0, ulSize);
        return NETLIB_FAILED;
    }
    std::memcpy(szBuffer, s, n);
    szBuffer[n] = 0;
    return NETLIB_OK;
}
