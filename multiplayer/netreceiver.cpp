// multiplayer/netreceiver.cpp — the buffered receiver: NetLib read on the
// window thread into a receive buffer, swapped to the game thread and
// dispatched there. The game never starts it (messages are taken in by the
// receive task), so the window's timer call does nothing.
#include <cstring>

#include "byteio.h"
#include "fatal.h"
#include "netconn.h"
#include "netgame.h"
#include "netsend.h"
#include "netsession.h"
#include "netcar.h"
#include "netevent.h"
#include "netstartsync.h"
#include "netlobbyready.h"
#include "netlobbydata.h"
#include "win32_kernel.h"
#include "win32_user.h"

namespace {
constexpr uint32_t k_ulBufferSize = 102400;
// Receive time, length, sender (low 16 bits; above them the padding a
// shorter replacing car state left behind the message).
constexpr uint32_t k_ulRecordHeader = 12;
constexpr UINT_PTR k_ulTimerId = 66;
constexpr UINT k_uiTimerPeriod = 25;
constexpr int k_iCarStateSenders = 7;
constexpr uint8_t k_ucMaxRecords = 255;

struct tdstCarStateSender {
    uint16_t uwSender;
    uint32_t ulPosition;
};

bool s_bRunning = false;
HANDLE s_hMutex = nullptr;
uint8_t* s_p_ucReceive = nullptr;
uint8_t* s_p_ucDispatch = nullptr;
uint32_t s_ulWrite = 1;
uint32_t s_ulRead = 1;
tdstCarStateSender s_a_stSenders[k_iCarStateSenders];

void fn_vFreeSenders()
{
    for (auto& s : s_a_stSenders)
        s = tdstCarStateSender{g_uwNetNoPlayer, 0};
}

void fn_vWriteRecord(uint32_t ulAt, int32_t lTime, uint16_t uwSender, const uint8_t* p_ucWire, uint32_t ulSize)
{
    fn_vPutS32(s_p_ucReceive, ulAt, lTime);
    fn_vPutU32(s_p_ucReceive, ulAt + 4, ulSize);
    fn_vPutU32(s_p_ucReceive, ulAt + 8, uwSender);
    std::memcpy(s_p_ucReceive + ulAt + k_ulRecordHeader, p_ucWire, ulSize);
}
}  // namespace

void NetMsg_StartReceiver()
{
    s_bRunning = true;
    s_hMutex = CreateMutexA(nullptr, FALSE, "NetLibMutex");
    if (!s_p_ucReceive)
        s_p_ucReceive = new uint8_t[k_ulBufferSize];
    if (!s_p_ucDispatch)
        s_p_ucDispatch = new uint8_t[k_ulBufferSize];
    s_p_ucReceive[0] = s_p_ucDispatch[0] = 0;
    s_ulWrite = s_ulRead = 1;
    fn_vFreeSenders();
    if (g_hMainWindow)
        SetTimer(g_hMainWindow, k_ulTimerId, k_uiTimerPeriod, nullptr);
}

void NetMsg_StopReceiver()
{
    if (s_hMutex)
        WaitForSingleObject(s_hMutex, INFINITE);
    s_bRunning = false;
    if (g_hMainWindow)
        KillTimer(g_hMainWindow, k_ulTimerId);
    if (s_hMutex) {
        ReleaseMutex(s_hMutex);
        CloseHandle(s_hMutex);
    }
    s_hMutex = nullptr;
}

void NetMsg_FreeReceiver()
{
    delete[] s_p_ucReceive;
    delete[] s_p_ucDispatch;
    s_p_ucReceive = s_p_ucDispatch = nullptr;
}

bool NetMsg_AppendReceived(int32_t lTime, uint16_t uwSender, const uint8_t* p_ucWire, uint32_t ulSize)
{
    // A sender id of "no player" marks the free car-state slots: taken as a
    // sender it would write over whatever record such a slot points at.
    if (!s_p_ucReceive || ulSize < k_uwNetHeaderSize || ulSize > k_uwNetWireMax || uwSender == g_uwNetNoPlayer)
        return false;
    if ((p_ucWire[4] & 0xFF) == NETMSG_CARSTATE) {
        for (auto& s : s_a_stSenders) {
            if (s.uwSender != uwSender)
                continue;
            // Only the newest car state of a sender is kept, in place when it fits.
            // The record's room: its message and the padding behind it.
            const uint32_t ulRoom =
                fn_ulGetU32(s_p_ucReceive, s.ulPosition + 4) + (fn_ulGetU32(s_p_ucReceive, s.ulPosition + 8) >> 16);
            if (ulSize <= ulRoom) {
                fn_vWriteRecord(s.ulPosition, lTime, uwSender, p_ucWire, ulSize);
                fn_vPutU32(s_p_ucReceive, s.ulPosition + 8, uint32_t(uwSender) | ((ulRoom - ulSize) << 16));
                return true;
            }
            // Longer: the old one is marked empty and the new one appended.
            fn_vPutU32(s_p_ucReceive, s.ulPosition + 8, uint32_t(g_uwNetNoPlayer) | (ulRoom << 16));
            fn_vPutU32(s_p_ucReceive, s.ulPosition + 4, 0);
            s.uwSender = g_uwNetNoPlayer;
            break;
        }
    }
    if (s_p_ucReceive[0] == k_ucMaxRecords || s_ulWrite + k_ulRecordHeader + ulSize > k_ulBufferSize)
        return false;
    if ((p_ucWire[4] & 0xFF) == NETMSG_CARSTATE)
        for (auto& s : s_a_stSenders)
            if (s.uwSender == g_uwNetNoPlayer) {
                s = tdstCarStateSender{uwSender, s_ulWrite};
                break;
            }
    fn_vWriteRecord(s_ulWrite, lTime, uwSender, p_ucWire, ulSize);
    s_ulWrite += k_ulRecordHeader + ulSize;
    ++s_p_ucReceive[0];
    return true;
}

// Timer 66 on the window thread: fills the receive buffer while the receiver runs.
void NetMsg_ReceiveTimer()
{
    if (!s_bRunning)
        return;
    const int32_t lNow = int32_t(NetGame_Now());
    WaitForSingleObject(s_hMutex, INFINITE);
    NetLib_vUpdate();
    for (;;) {
        uint8_t a[k_uwNetWireMax];
        tdstNetReceiveRequest r{NETLIB_ALL_PLAYERS, sizeof a, 0, a, 0, 1};
        const uint8_t e = NetLib_eReceiveMessage(&r);
        if (e == NETLIB_EMPTY)
            break;
        if (e == NETLIB_OK && r.ulMessageSize == r.ulCapacity)
            NetMsg_AppendReceived(lNow, r.ucSender, a, r.ulCapacity);
    }
    ReleaseMutex(s_hMutex);
}

void NetMsg_TakeReceived()
{
    if (!s_p_ucReceive)
        return;
    if (s_hMutex)
        WaitForSingleObject(s_hMutex, INFINITE);
    std::memcpy(s_p_ucDispatch, s_p_ucReceive, s_ulWrite);
    s_p_ucReceive[0] = 0;
    s_ulWrite = 1;
    s_ulRead = 1;
    fn_vFreeSenders();
    if (s_hMutex)
        ReleaseMutex(s_hMutex);
}

int NetMsg_DispatchReceived()
{
    if (!s_p_ucDispatch)
        return 0;
    int iDispatched = 0;
    const uint8_t ucCount = s_p_ucDispatch[0];
    for (uint8_t k = 0; k < ucCount; ++k) {
        const int32_t lTime = fn_lGetS32(s_p_ucDispatch, s_ulRead);
        const uint32_t ulSize = fn_ulGetU32(s_p_ucDispatch, s_ulRead + 4);
        const uint32_t ulSender = fn_ulGetU32(s_p_ucDispatch, s_ulRead + 8);
        const uint8_t* p = s_p_ucDispatch + s_ulRead + k_ulRecordHeader;
        s_ulRead += k_ulRecordHeader + ulSize + (ulSender >> 16);
        const uint16_t uwSender = uint16_t(ulSender & 0xFFFF);
        tdstNetGameMessage m;
        NetMsg_Clear(&m);
        if (uwSender == g_uwNetNoPlayer || !NetMsg_Decode(&m, p, ulSize))
            continue;
        const int i = NetGame_PlayerIndex(uwSender);
        m.uwPeer = uwSender;
        m.lReceiveTime = NetGame_ToNetTime(lTime);
        m.lTimeStamp = NetGame_MapTime(i == g_uwNetNoPlayer ? -1 : i, m.lTimeStamp);
        if (i != g_uwNetNoPlayer)
            g_a_lNetLastHeard[i] = lTime;
        if ((m.ucId & 0xFF) == NETMSG_CARSTATE)
            NetCar_OnStates(&m, 0);
        else
            NetGame_Dispatch(&m);
        ++iDispatched;
    }
    return iDispatched;
}
