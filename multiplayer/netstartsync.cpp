// multiplayer/netstartsync.cpp — the start synchronisation's step machine,
// run by the game-loop pump while the start is pending.
#include "netstartsync.h"

#include <cstring>
#include <string>

#include "anim3d.h"
#include "racecars.h"
#include "racetables.h"
#include "dictionary.h"
#include "netcar.h"
#include "netgame.h"
#include "options.h"

// Brings the machines of a race to a common start, one small step per call of
// NetGame_StartSyncStep. Clients report STARTWAIT to the master; once the other players have
// reported, the master sends STARTWAIT to all, and both sides then settle and run the transport's
// pfnSyncStart. NetGame_OnStartWait records incoming reports in g_a_ucNetStartWait between steps.
// NetGame_ResetForRaceStart has to run first, because it sets the pending bit that
// NetGame_IsStartSyncDone tests and step 3 clears.
uint8_t g_ucNetStartStep = 0;
uint8_t g_a_ucNetStartWait[8];

namespace {
constexpr uint8_t k_ucSynced = 1, k_ucPending = 2, k_ucInProgress = 8, k_ucRetry = 16;
uint32_t s_ulStepTime = 0;
bool s_bStepTimeSet = false;
uint32_t s_ulLastStartWait = 0;

void fn_vShow(const char* szKey)
{
    const char* s = fn_szGetDictionnaryText(&g_stGameDictionnary, "TRANSIT", szKey);
    fn_vNetOverlayShow(k_iNetOverlaySync, s && *s ? s : szKey);
}

int fn_iOwnIndex()
{
    const int i = NetGame_PlayerIndex(g_stNetGameTransport.pfnGetMyId());
    return i == g_uwNetNoPlayer ? -1 : i;
}

bool fn_bOwnMarked()
{
    const int i = fn_iOwnIndex();
    return i >= 0 && g_a_ucNetStartWait[i];
}

void fn_vMarkOwn()
{
    const int i = fn_iOwnIndex();
    if (i >= 0)
        g_a_ucNetStartWait[i] = 1;
}

void fn_vClearWaits() { std::memset(g_a_ucNetStartWait, 0, sizeof g_a_ucNetStartWait); }

void fn_vStep1()
{
    const uint32_t ulNow = NetGame_Now();
    if (g_stNetGameTransport.pfnIsMaster()) {
        const uint16_t uwMe = g_stNetGameTransport.pfnGetMyId();
        // One player still missing ends the step, and the next call checks again; free slots and
        // the master's own slot do not count.
        for (int i = 0; i < k_iNetMaxPlayers; ++i) {
            const uint16_t uw = g_a_uwNetPlayerIds[i];
            if (uw != g_uwNetNoPlayer && uw != uwMe && !g_a_ucNetStartWait[i])
                return;
        }
        NetMsg_Clear(&g_stNetSendMessage);
        NetMsg_Build(&g_stNetSendMessage, NETMSG_STARTWAIT, nullptr, 0, -1);
        NetMsg_SendReliableToAll(&g_stNetSendMessage, NetGame_DefaultPriority(), 10000, 3333, NetMsg_AckResend, 0);
        // Step 2 does nothing until the own slot is marked, so the master marks itself here.
        fn_vMarkOwn();
        g_ucNetStartStep = 2;
        return;
    }
    // On a client the own mark means that the master's STARTWAIT has come in, see
    // NetGame_OnStartWait.
    if (fn_bOwnMarked()) {
        g_ucNetStartStep = 2;
        return;
    }
    // Zero means nothing sent yet, so the first report goes out at once; after one sent at 10000
    // ms the next follows once the clock passes 13000. The unsigned difference stays right when
    // the clock wraps.
    if (s_ulLastStartWait == 0 || ulNow - s_ulLastStartWait > uint32_t(k_lNetStartWaitResend)) {
        NetMsg_Clear(&g_stNetSendMessage);
        NetMsg_Build(&g_stNetSendMessage, NETMSG_STARTWAIT, nullptr, 0, -1);
        g_stNetGameTransport.pfnSendToOne(g_uwNetMasterId, &g_stNetSendMessage, NetGame_SixthPriority(), 0);
        s_ulLastStartWait = ulNow;
    }
}

void fn_vStep2()
{
    if (!fn_bOwnMarked())
        return;
    const uint32_t ulNow = NetGame_Now();
    if (!s_bStepTimeSet) {
        s_ulStepTime = ulNow;
        s_bStepTimeSet = true;
        fn_vShow("SYNC");
        return;
    }
    if (ulNow - s_ulStepTime <= uint32_t(k_lNetSyncSettle))
        return;
    const bool bSynced = g_stNetGameTransport.pfnSyncStart() == k_iNetOk;
    g_ucNetStartSync = uint8_t(bSynced ? g_ucNetStartSync | k_ucSynced : g_ucNetStartSync & ~k_ucSynced);
    fn_vSetRaceClock(0);   // the race time starts here
    // Read the clock again, since pfnSyncStart may block; the display time of step 3 counts from
    // here.
    s_ulStepTime = NetGame_Now();
    if (bSynced) {
        g_ucNetStartStep = 3;
        fn_vRestartAllAnims3D();
    } else if (g_ucNetStartSync & k_ucRetry) {
        // Step 0 clears the retry bit, so one set bit gives one more attempt.
        g_ucNetStartStep = 0;
    } else {
        g_ucNetStartStep = 3;
        fn_vShow("SYNCF");
    }
    // Old marks would let a repeated step 1 pass without fresh reports.
    fn_vClearWaits();
}

void fn_vStep3()
{
    if (NetGame_Now() - s_ulStepTime <= uint32_t(k_lNetSyncShow))
        return;
    if (g_ucNetStartSync & k_ucSynced) {
        fn_vNetOverlayShow(-1, "");
        const int n = Table_Joueurs.ucTotal < k_iNetCars ? Table_Joueurs.ucTotal : k_iNetCars;
        for (int i = 0; i < n; ++i)
            if ((g_a_stJoueurs[i].ulFlags & k_ulParticipantRemote) && NetGame_IsPlayer(uint16_t(g_a_stJoueurs[i].uwNetCarId)))
                NetCar_RingReset(&g_a_stNetCarRing[i]);
    }
    g_ucNetStartSync = uint8_t(g_ucNetStartSync & ~(k_ucPending | k_ucInProgress));
}
}  // namespace

void NetGame_ResetStartSync()
{
    g_ucNetStartSync = 0;
    g_ucNetStartStep = 0;
    fn_vClearWaits();
    s_bStepTimeSet = false;
    s_ulLastStartWait = 0;
}

void NetGame_ResetForRaceStart()
{
    NetGame_ResetStartSync();
    // Must follow the reset, which zeroes all the bits.
    g_ucNetStartSync = k_ucPending;
    NetCar_ResetAll();
}

bool NetGame_IsStartSyncDone() { return !(g_ucNetStartSync & k_ucPending); }

int NetGame_StartSyncStep()
{
    switch (g_ucNetStartStep) {
    case 0:
        g_ucNetStartStep = 1;
        g_ucNetStartSync = uint8_t((g_ucNetStartSync | k_ucInProgress) & ~k_ucRetry);
        s_bStepTimeSet = false;
        s_ulStepTime = 0;
        s_ulLastStartWait = 0;
        fn_vShow("WPLYRS");
        break;
    case 1:
        fn_vStep1();
        break;
    case 2:
        fn_vStep2();
        break;
    default:
        fn_vStep3();
        break;
    }
    return k_iNetOk;
}

// The master marks the sender's slot; a client listens to the master alone and marks its own slot,
// which lets its step 1 go on.
void NetGame_OnStartWait(tdstNetGameMessage* p_stMsg, int32_t)
{
    if (g_stNetGameTransport.pfnIsMaster()) {
        const int i = NetGame_PlayerIndex(p_stMsg->uwPeer);
        if (i != g_uwNetNoPlayer)
            g_a_ucNetStartWait[i] = 1;
    } else if (p_stMsg->uwPeer == g_uwNetMasterId && p_stMsg->uwPeer != g_uwNetNoPlayer) {
        fn_vMarkOwn();
    }
}
