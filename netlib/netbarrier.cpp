// netlib/netbarrier.cpp — barrier announcements (type 30) and the waiting.
#include "netbarrier.h"

#include <cstring>

#include "netclock.h"
#include "netheader.h"
#include "netlib_internal.h"
#include "netmem.h"
#include "netplayer.h"
#include "netqueue.h"
#include "netsend.h"
#include "netsession.h"

namespace {
// Runs one barrier at a time, polled through NetLib_eBarrier: the first call with a new number
// announces it, and later calls with that number pump the library and check, answering 73 while
// the wait goes on. NetLib_eHandleBarrier keeps incoming announcements as a list of notes, with
// the data right behind each struct, even before the barrier is begun here. Acknowledgements of
// the own announcement are gathered by fn_vArrived. At completion or timeout the matching notes go
// to the callback and the state is released.
struct tdstNetBarrierNote {
    uint8_t ucSender;
    tdstNetBarrierNote* p_stNext;
    uint8_t ucBarrier;
    uint32_t ulSize;
    // data follows
};

uint8_t g_ucNetBarrier = 255;
uint8_t* g_p_ucNetArrivals = nullptr;
uint16_t g_uwNetArrivalCount = 0;
uint32_t g_ulNetBarrierDeadline = 0;
tdstNetBarrierNote* g_p_stNetBarrierNotes = nullptr;
tdfnNetBarrierCallback g_pfnNetBarrier = nullptr;
bool g_bNetBarrierReliable = false;
uint8_t g_ucNetBarrierTarget = 255;

uint8_t* fn_pNoteData(tdstNetBarrierNote* n) { return reinterpret_cast<uint8_t*>(n + 1); }

// Counts a player once, and only for an acknowledgement (reason 2) of the current barrier; 255
// marks a slot still open.
void fn_vArrived(uint8_t ucPlayer, uint8_t ucTag, uint8_t ucReason, uint32_t)
{
    if (ucReason != 2 || ucTag != g_ucNetBarrier || !g_p_ucNetArrivals) return;
    for (uint16_t i = 0; i < g_uwNetArrivalCount; ++i)
        if (g_p_ucNetArrivals[i] == ucPlayer) return;
    for (uint16_t i = 0; i < g_uwNetArrivalCount; ++i)
        if (g_p_ucNetArrivals[i] == 255) {
            g_p_ucNetArrivals[i] = ucPlayer;
            return;
        }
}

bool fn_bHeardFrom(uint8_t ucPlayer)
{
    for (tdstNetBarrierNote* n = g_p_stNetBarrierNotes; n; n = n->p_stNext)
        if (n->ucBarrier == g_ucNetBarrier && n->ucSender == ucPlayer) return true;
    return false;
}

// Example for a reliable barrier with everybody and two others: arrivals {2, 255} give 75,
// arrivals {2, 3} with a note from 2 alone give 76, and notes from both give 74.
uint8_t fn_eCheck()
{
    if (g_bNetBarrierReliable)
        for (uint16_t i = 0; i < g_uwNetArrivalCount; ++i)
            if (g_p_ucNetArrivals[i] == 255) return 75;
    if (g_ucNetBarrierTarget == 255) {
        for (uint16_t i = 0; i < g_uwNetArrivalCount; ++i)
            if (!fn_bHeardFrom(g_p_ucNetArrivals[i])) return 76;
        return 74;
    }
    return fn_bHeardFrom(g_ucNetBarrierTarget) ? 74 : 76;
}
}  // namespace

// Forgets the pointers without freeing them; NetLib_vReleaseBarrier is the one that frees.
void NetLib_vClearBarrier()
{
    g_ucNetBarrier = 255;
    g_p_ucNetArrivals = nullptr;
    g_uwNetArrivalCount = 0;
    g_ulNetBarrierDeadline = 0;
    g_p_stNetBarrierNotes = nullptr;
    g_pfnNetBarrier = nullptr;
    g_bNetBarrierReliable = false;
    g_ucNetBarrierTarget = 255;
}

void NetLib_vResetBarrier() { NetLib_vReleaseBarrier(); }

void NetLib_vReleaseBarrier()
{
    NetLib_vFree(g_p_ucNetArrivals);
    g_p_ucNetArrivals = nullptr;
    g_uwNetArrivalCount = 0;
    while (g_p_stNetBarrierNotes) {
        tdstNetBarrierNote* n = g_p_stNetBarrierNotes;
        g_p_stNetBarrierNotes = n->p_stNext;
        NetLib_vFree(n);
    }
    g_pfnNetBarrier = nullptr;
    g_ucNetBarrier = 255;
}

uint32_t NetLib_ulCountBarrierAnnouncements()
{
    uint32_t n = 0;
    for (tdstNetBarrierNote* p = g_p_stNetBarrierNotes; p; p = p->p_stNext) ++n;
    return n;
}

uint8_t NetLib_eBarrier(uint8_t ucBarrier, uint32_t ulTimeOut, const void* p_vData, uint32_t ulSize,
                        tdfnNetBarrierCallback pfnCallback, uint8_t ucUnreliable, uint8_t ucTarget)
{
    if (!g_bNetInitialised) return 18;
    if (ucBarrier != g_ucNetBarrier) {
        // The number stays 255 until the set-up has its memory, so after a failed call the next
        // one starts afresh. Notes already received are kept and count.
        g_ucNetBarrier = 255;
        NetLib_vFree(g_p_ucNetArrivals);
        g_p_ucNetArrivals = nullptr;
        g_uwNetArrivalCount = 0;
        uint16_t uwOthers = uint16_t(NetLib_uwGetNumberOfPlayers() - 1);
        if (uwOthers == 0) return 74;
        // Header and data must fit the 16-bit message size, so at most 65527 bytes of data.
        if (ulSize > 0xFFFFu - 8u) return 17;
        g_p_ucNetArrivals = static_cast<uint8_t*>(NetLib_pAlloc(uwOthers));
        if (!g_p_ucNetArrivals) return 17;
        std::memset(g_p_ucNetArrivals, 255, uwOthers);
        g_uwNetArrivalCount = uwOthers;
        if (ucTarget == NetLib_ucGetMyPlayerId()) ucTarget = 255;
        auto* p_ucPayload = static_cast<uint8_t*>(NetLib_pAlloc(8 + ulSize));
        if (!p_ucPayload) return 17;
        // Layout: number, three zero bytes, data size at 4, data from 8; NetLib_eHandleBarrier
        // reads the same.
        p_ucPayload[0] = ucBarrier;
        p_ucPayload[1] = p_ucPayload[2] = p_ucPayload[3] = 0;
        fn_vPutU32(p_ucPayload, 4, ulSize);
        if (ulSize) std::memcpy(p_ucPayload + 8, p_vData, ulSize);
        // Set before sending, because fn_vArrived compares the tag with it.
        g_ucNetBarrier = ucBarrier;
        g_ulNetBarrierDeadline = NetLib_ulSystemTickCount() + ulTimeOut;
        g_pfnNetBarrier = pfnCallback;
        g_bNetBarrierReliable = !ucUnreliable;
        g_ucNetBarrierTarget = ucTarget;
        tdstNetSendRequest r{};
        r.ucDestination = ucTarget == 255 ? 254 : ucTarget;
        r.p_vData = p_ucPayload;
        r.uwSize = uint16_t(8 + ulSize);
        r.ucReliability = ucUnreliable ? 255 : 1;
        r.lGiveUpTime = int32_t(ulTimeOut);
        r.lResendInterval = 250;
        r.ucTag = ucBarrier;
        r.pfnEnd = fn_vArrived;
        NetLib_eSendTypedMessage(&r, NETL1_TYPE_BARRIER);
        NetLib_vFree(p_ucPayload);
    }
    NetLib_vUpdate();
    uint8_t e = fn_eCheck();
    // The signed difference survives a wrap of the tick count: deadline 0x10 and now 0xFFFFFFF0
    // leave 32 ms. Past the deadline, 75 or 76 is returned as the result.
    if (e != 74 && int32_t(g_ulNetBarrierDeadline - NetLib_ulSystemTickCount()) > 0) return 73;
    // Also runs after a timeout, with the notes that did come; their data is freed right
    // afterwards.
    if (g_pfnNetBarrier)
        for (tdstNetBarrierNote* n = g_p_stNetBarrierNotes; n; n = n->p_stNext)
            if (n->ucBarrier == g_ucNetBarrier) g_pfnNetBarrier(n->ucSender, n->ucBarrier, fn_pNoteData(n), n->ulSize);
    NetLib_vReleaseBarrier();
    return e;
}

uint8_t NetLib_eHandleBarrier(uint8_t* m, uint8_t ucTransport, uint16_t uwChannel)
{
    if (NetMsg_ucDest(m) != NetLib_ucGetMyPlayerId()) return NetLib_eRelayOrNotify(m, ucTransport, uwChannel);
    uint16_t uwSize = NetMsg_uwSize(m);
    const uint8_t* p = NetMsg_pPayload(m);
    // The first test keeps uwSize - 8 from wrapping; a payload of 12 bytes may claim at most 4
    // bytes of data.
    if (uwSize < 8 || fn_ulGetU32(p, 4) > uwSize - 8u) {
        NetLib_vFree(m);
        return 25;
    }
    if (NetMsg_ucTag(m) != 255) NetLib_eAcknowledge(m);
    uint8_t ucSender = NetMsg_ucSource(m), ucBarrier = p[0];
    uint32_t ulSize = fn_ulGetU32(p, 4);
    // A repeated announcement replaces the earlier one, so the callback sees one note per sender.
    // Walking the links themselves removes the head like any other note.
    for (tdstNetBarrierNote** pp = &g_p_stNetBarrierNotes; *pp;) {
        if ((*pp)->ucBarrier == ucBarrier && (*pp)->ucSender == ucSender) {
            tdstNetBarrierNote* n = *pp;
            *pp = n->p_stNext;
            NetLib_vFree(n);
        } else {
            pp = &(*pp)->p_stNext;
        }
    }
    auto* n = static_cast<tdstNetBarrierNote*>(NetLib_pAlloc(sizeof(tdstNetBarrierNote) + ulSize));
    uint8_t e = 17;
    if (n) {
        *n = {ucSender, nullptr, ucBarrier, ulSize};
        if (ulSize) std::memcpy(fn_pNoteData(n), p + 8, ulSize);
        tdstNetBarrierNote** pp = &g_p_stNetBarrierNotes;
        while (*pp) pp = &(*pp)->p_stNext;
        *pp = n;
        e = 0;
    }
    NetLib_vFree(m);
    return e;
}
