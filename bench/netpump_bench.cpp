// bench/netpump_bench.cpp — what one call of the game-loop network pump
// costs in the lobby with eight idle players in the session: the reliable
// service, NetLib's pump twice and the scheduler's tasks (keep-alive,
// player watch, silent check, receive, presence), over a wire that takes
// every message and delivers none. Prints figures; asserts nothing.
#include <chrono>
#include <cstdio>
#include <cstring>

#include "netconn.h"
#include "netgame.h"
#include "netmem.h"
#include "netplayer.h"
#include "netsession.h"
#include "nettransport.h"
#include "silent_wire.h"
#include "drivers.h"

namespace {
uint32_t g_ulClock = 1000;
uint32_t fn_ulClock() { return g_ulClock; }
}  // namespace

int main()
{
    g_pfnGetTimeMs = fn_ulClock;
    if (NetLib_eInitializeGlobalData(1024 * 1024, 0, 0, 0) != 0)
        return 1;
    NetLib_vSetClockCallback(fn_ulClock, 1000);
    NetLib_vSetLocalId(1);
    NetLib_vSetSessionId(1);
    NetLib_eSetMaxPlayers(8);
    if (!silentwire::fn_p_stAdd())
        return 1;
    NetMsg_CreateScheduler();
    NetMsg_CreateHandlerTable();
    NetMsg_CreatePendingLists();
    NetGame_RegisterHandlers();
    NetGame_RegisterTasks();
    NetConn_UseTransport();
    NetConn_RegisterTasks();
    for (uint8_t ucId = 2; ucId <= 8; ++ucId) {
        tdstNetGamePlayerInfo st{};
        std::snprintf(st.szName, sizeof st.szName, "P%u", unsigned(ucId));
        uint8_t a[k_iNetPlayerInfoSize];
        NetGame_EncodePlayerInfo(&st, a);
        tdstNetAddPlayer r{ucId, a, k_iNetPlayerInfoSize, NETL0_TEN, ucId, 0, 0, nullptr};
        NetLib_eAddPlayer(&r);
    }
    std::snprintf(g_stNetLocalInfo.szName, sizeof g_stNetLocalInfo.szName, "P1");
    NetConn_PublishMyInfo();
    g_bNetOpen = true;
    g_bNetSessionActive = true;
    g_uwNetMasterId = 1;
    NetGame_SetPhase(1);
    NetConn_RefreshPlayers(g_uwNetNoPlayer);
    NetGame_BuildPlayerList();
    const int k_iCalls = 200000;
    const auto tStart = std::chrono::steady_clock::now();
    for (int i = 0; i < k_iCalls; ++i) {
        // A millisecond a call, so the keep-alive goes out every 5000 calls.
        ++g_ulClock;
        for (auto& l : g_a_lNetLastHeard)
            l = int32_t(g_ulClock);
        NetGame_Pump(3);
    }
    const double dNs =
        std::chrono::duration<double, std::nano>(std::chrono::steady_clock::now() - tStart).count() / k_iCalls;
    std::printf("NetGame_Pump, lobby, %d players, idle: %.0f ns a call (%d calls)\n", NetGame_CountPlayers(), dNs,
                k_iCalls);
    NetMsg_DestroyHandlerTable();
    NetMsg_DestroyScheduler();
    NetMsg_DeletePendingLists();
    NetLib_vDesInitializeGlobalData();
    return 0;
}
