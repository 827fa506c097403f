// multiplayer/netmsg.cpp — game messages, the handler table and dispatch,
// reliable sends, and the scheduler.
#include "netmsg.h"

#include <cstring>

#include "byteio.h"
#include "netgame.h"
#include "netlog.h"

// Carries game messages between players, repeats the reliable ones until they are acknowledged,
// and runs timed tasks. A reliable send appends a tag with a serial, files a copy in the
// receiver's pending list and then transmits; NetMsg_ServicePending repeats the copy until
// NetMsg_OnAck or a timeout removes it. On arrival, NetGame_Dispatch answers acknowledgements and
// reliable messages, then calls the handler registered for the id if its mask fits the game state.
// The same state selects the scheduler's task list. The pending lists, handler table and scheduler
// must be created before they are used.
tdstNetGameMessage g_stNetSendMessage;
// May be lowered to what the transport carries; NetMsg_Append uses the smaller of this and
// k_uwNetPayloadMax.
uint16_t g_uwNetPayloadLimit = k_uwNetPayloadMax;
// Indexed like g_a_uwNetPlayerIds, so the lists must be reordered whenever the player indices
// change.
TArray* g_a_pNetPendingLists[k_iNetMaxPlayers];
uint32_t g_ulNetReliableSerial = 1;

namespace {
tdstNetGameHandlerTable s_stHandlerTable;
// Null until the table is created. The table itself is static, so this pointer alone tells whether
// it is in use.
tdstNetGameHandlerTable* s_p_stHandlers = nullptr;
tdstNetGameScheduler s_stScheduler;
tdstNetGameScheduler* s_p_stScheduler = nullptr;
constexpr int32_t k_lPendingChunk = 8;
constexpr int32_t k_lTaskChunk = 5;
constexpr int32_t k_lAllTasksChunk = 10;
// Bit i of a task's mask stands for context list i: mask 5 files a task in lists 0 and 2.
constexpr uint16_t k_a_uwContextBits[k_iNetContextLists] = {1, 2, 4, 8, 16};
}  // namespace

// ---------------------------------------------------------------- messages

int NetMsg_Build(tdstNetGameMessage* p_stMsg, uint8_t ucId, const void* p_vPayload, uint16_t uwLength,
                 int32_t lTimeStamp)
{
    if (!p_stMsg || (!p_vPayload && uwLength))
        return k_iNetBadArgument;
    // Too long a payload is cut and still reported as success. The peer is not touched, so a fresh
    // message needs NetMsg_Clear first.
    if (uwLength > k_uwNetPayloadMax)
        uwLength = k_uwNetPayloadMax;
    p_stMsg->ucId = ucId;
    p_stMsg->lTimeStamp = lTimeStamp;
    if (p_vPayload)
        std::memcpy(p_stMsg->a_ucPayload, p_vPayload, uwLength);
    p_stMsg->uwLength = uwLength;
    return k_iNetOk;
}

int NetMsg_Append(tdstNetGameMessage* p_stMsg, const void* p_vBytes, uint16_t uwCount)
{
    if (!p_stMsg || (!p_vBytes && uwCount))
        return k_iNetBadArgument;
    if (!p_vBytes)
        return k_iNetOk;
    // Nothing is written beyond what the transport can carry.
    const uint16_t uwLimit = g_uwNetPayloadLimit < k_uwNetPayloadMax ? g_uwNetPayloadLimit : k_uwNetPayloadMax;
    // A message already over the limit gets no room at all, where a plain subtraction would wrap
    // to a large number. With limit 100, length 98 and 4 bytes to add, 2 are copied and the result
    // is still k_iNetOk, so callers that need every byte must check the room first.
    const uint16_t uwRoom = p_stMsg->uwLength < uwLimit ? uint16_t(uwLimit - p_stMsg->uwLength) : 0;
    if (uwCount > uwRoom)
        uwCount = uwRoom;
    std::memcpy(p_stMsg->a_ucPayload + p_stMsg->uwLength, p_vBytes, uwCount);
    p_stMsg->uwLength = uint16_t(p_stMsg->uwLength + uwCount);
    return k_iNetOk;
}

int NetMsg_Clear(tdstNetGameMessage* p_stMsg)
{
    p_stMsg->ucId = 0;
    // A time stamp of -1 and the no-player id mark the message as unstamped and without a peer.
    p_stMsg->lTimeStamp = -1;
    p_stMsg->uwPeer = g_uwNetNoPlayer;
    std::memset(p_stMsg->a_ucPayload, 0, sizeof p_stMsg->a_ucPayload);
    p_stMsg->uwLength = 0;
    return k_iNetOk;
}

// Wire form: time stamp in bytes 0 to 3, id in byte 4, payload from k_uwNetHeaderSize on. The
// length is not written; the receiver derives it from the packet's size. Returns 0 when the
// message does not fit.
size_t NetMsg_Encode(const tdstNetGameMessage* p_stMsg, uint8_t* p_ucWire, size_t ulCapacity)
{
    const size_t ulSize = size_t(k_uwNetHeaderSize) + p_stMsg->uwLength;
    if (ulCapacity < ulSize || p_stMsg->uwLength > k_uwNetPayloadMax)
        return 0;
    fn_vPutS32(p_ucWire, 0, p_stMsg->lTimeStamp);
    fn_vPutU8(p_ucWire, 4, p_stMsg->ucId);
    std::memcpy(p_ucWire + k_uwNetHeaderSize, p_stMsg->a_ucPayload, p_stMsg->uwLength);
    return ulSize;
}

// The size is checked at both ends before anything is read, so the payload copy stays inside the
// message. The peer is not part of the wire form and must be filled in by the caller, since
// acknowledging relies on it.
bool NetMsg_Decode(tdstNetGameMessage* p_stMsg, const uint8_t* p_ucWire, size_t ulSize)
{
    if (ulSize < k_uwNetHeaderSize || ulSize > k_uwNetWireMax)
        return false;
    p_stMsg->lTimeStamp = fn_lGetS32(p_ucWire, 0);
    p_stMsg->ucId = fn_ucGetU8(p_ucWire, 4);
    p_stMsg->uwLength = uint16_t(ulSize - k_uwNetHeaderSize);
    std::memcpy(p_stMsg->a_ucPayload, p_ucWire + k_uwNetHeaderSize, p_stMsg->uwLength);
    return true;
}

// ---------------------------------------------------------------- handlers

namespace {
void fn_vReleaseHandler(tdstNetGameHandler* p_stHandler)
{
    // Deleting null does nothing, so a handler that owns no data needs no special case.
    delete static_cast<uint8_t*>(p_stHandler->p_vOwned);
    delete p_stHandler;
}
}  // namespace

// The default release deletes the record itself, so a record set up here must come from new unless
// pfnRelease is replaced.
tdstNetGameHandler* NetMsg_InitHandler(tdstNetGameHandler* p_stHandler)
{
    *p_stHandler = tdstNetGameHandler{};
    p_stHandler->pfnRelease = fn_vReleaseHandler;
    return p_stHandler;
}

tdstNetGameHandler* NetMsg_CreateHandler()
{
    return NetMsg_InitHandler(new tdstNetGameHandler);
}

tdstNetGameHandlerTable* NetMsg_InitHandlerTable(tdstNetGameHandlerTable* p_stTable)
{
    for (auto& p : p_stTable->a_pSlots)
        p = nullptr;
    p_stTable->pfnRegister = NetMsg_RegisterHandler;
    p_stTable->pfnUnregister = NetMsg_UnregisterHandler;
    return p_stTable;
}

tdstNetGameHandlerTable* NetMsg_CreateHandlerTable()
{
    // A second call returns null and leaves the existing table alone; NetMsg_GetHandlerTable gives
    // access to it.
    if (s_p_stHandlers)
        return nullptr;
    s_p_stHandlers = NetMsg_InitHandlerTable(&s_stHandlerTable);
    return s_p_stHandlers;
}

int NetMsg_RegisterHandler(tdstNetGameHandlerTable* p_stTable, uint16_t uwId, tdfnNetHandler pfnHandler,
                           uint16_t uwMask, int32_t lUser)
{
    if (!p_stTable)
        return k_iNetNoTable;
    // The flag bits are masked off, so an id given with the reliable bit lands in the same slot as
    // the bare id. An occupied slot is refused: the old handler must be unregistered first.
    const uint16_t uwSlot = uwId & k_ucNetIdMask;
    if (uwSlot >= k_iNetHandlerSlots || !pfnHandler)
        return k_iNetBadArgument;
    if (p_stTable->a_pSlots[uwSlot])
        return k_iNetFailed;
    tdstNetGameHandler* p = NetMsg_CreateHandler();
    p->uwId = uwId;
    p->lUser = lUser;
    p->pfnHandler = pfnHandler;
    p->uwMask = uwMask;
    p_stTable->a_pSlots[uwSlot] = p;
    return k_iNetOk;
}

int NetMsg_UnregisterHandler(tdstNetGameHandlerTable* p_stTable, uint16_t uwId)
{
    if (!p_stTable)
        return k_iNetNoTable;
    if (uwId >= k_iNetHandlerSlots)
        return k_iNetBadArgument;
    tdstNetGameHandler* p = p_stTable->a_pSlots[uwId];
    if (!p)
        return k_iNetFailed;
    // The release function may also free owned data, so it is called in place of a plain delete,
    // and the slot is emptied afterwards.
    p->pfnRelease(p);
    p_stTable->a_pSlots[uwId] = nullptr;
    return k_iNetOk;
}

void NetMsg_DestroyHandlerTable()
{
    if (!s_p_stHandlers)
        return;
    for (auto& p : s_p_stHandlers->a_pSlots) {
        if (p)
            p->pfnRelease(p);
        p = nullptr;
    }
    s_p_stHandlers = nullptr;
}

tdstNetGameHandlerTable* NetMsg_GetHandlerTable() { return s_p_stHandlers; }

int NetGame_Dispatch(tdstNetGameMessage* p_stMsg)
{
    const uint16_t uwContext = NetGame_ContextOf(g_ucNetGameState);
    // Each message brings the scheduler's context up to date, so the next run uses the list for
    // the current game state.
    if (s_p_stScheduler)
        s_p_stScheduler->uwContext = uwContext;
    // The two flag bits are compared together. Only the acknowledge bit alone or the reliable bit
    // alone gets special treatment.
    const uint8_t ucTop = p_stMsg->ucId & (k_ucNetAckBit | k_ucNetReliableBit);
    if (ucTop == k_ucNetAckBit) {
        NetMsg_OnAck(p_stMsg);
        return k_iNetOk;
    }
    if (ucTop == k_ucNetReliableBit) {
        // Without room for its tag the message is malformed: dropped unanswered.
        if (p_stMsg->uwLength < k_uwNetTagSize)
            return k_iNetOk;
        // For a known player this also strips the tag, so the handler sees the payload as the
        // sender built it. No serial is compared here, so a repeated message reaches its handler
        // again.
        NetMsg_SendAck(p_stMsg);
    }
    const uint8_t ucId = p_stMsg->ucId & k_ucNetIdMask;
    if (ucId >= k_iNetHandlerSlots || !s_p_stHandlers)
        return k_iNetOk;
    tdstNetGameHandler* p = s_p_stHandlers->a_pSlots[ucId];
    // The record is not touched after the call, so a handler may unregister itself.
    if (p && (p->uwMask & uwContext) && p->pfnHandler)
        p->pfnHandler(p_stMsg, p->lUser);
    return k_iNetOk;
}

// ---------------------------------------------------------------- reliable

uint32_t NetMsg_MakeTag(uint32_t ulSerial, uint8_t ucPriority)
{
    return 0x80000000u | (uint32_t(ucPriority & 0x7F) << 24) | (ulSerial & 0xFFFFFFu);
}

// Existing lists are kept and only empty places filled, so the call can be repeated; the serial
// restarts at 1 each time.
void NetMsg_CreatePendingLists()
{
    for (auto& p : g_a_pNetPendingLists) {
        if (!p)
            p = TArray_New(k_lPendingChunk);
    }
    g_ulNetReliableSerial = 1;
}

namespace {
// The payload is a separate allocation and must go before the record that points to it.
void fn_vFreeCopy(tdstNetGamePending* p)
{
    delete[] p->p_ucPayload;
    delete p;
}

tdstNetGamePending* fn_p_stCopyAt(TArray* p_stList, int32_t i)
{
    return reinterpret_cast<tdstNetGamePending*>(TArray_GetAt(p_stList, i));
}

// The indices whose id is a live remote player.
bool fn_bIsRemoteIndex(int i)
{
    const uint16_t uwId = g_a_uwNetPlayerIds[i];
    return uwId != g_uwNetNoPlayer && uwId != g_stNetGameTransport.pfnGetMyId();
}
}  // namespace

void NetMsg_FreeAllPending()
{
    for (TArray* p_stList : g_a_pNetPendingLists) {
        if (!p_stList)
            continue;
        // The list holds bare pointers, so the copies are freed before the entries are dropped.
        for (int32_t i = 0; i < p_stList->m_ulNbr; ++i)
            fn_vFreeCopy(fn_p_stCopyAt(p_stList, i));
        TArray_RemoveAll(p_stList);
    }
}

void NetMsg_DeletePendingLists()
{
    NetMsg_FreeAllPending();
    for (auto& p : g_a_pNetPendingLists) {
        if (p)
            TArray_Delete(p);
        p = nullptr;
    }
}

// Moves each list with its player when indices change: a_iOldIndex[new] gives the old index, or a
// value out of range for a new player. With lists A, B, C and {2, 0, -1}, the first two places get
// C and A, and the third gets B, emptied. An old index may appear only once, or two places would
// share a list.
void NetMsg_ReorderPendingLists(const int a_iOldIndex[k_iNetMaxPlayers])
{
    TArray* a_pOld[k_iNetMaxPlayers];
    bool a_bTaken[k_iNetMaxPlayers] = {};
    std::memcpy(a_pOld, g_a_pNetPendingLists, sizeof a_pOld);
    for (int i = 0; i < k_iNetMaxPlayers; ++i) {
        const int o = a_iOldIndex[i];
        if (o >= 0 && o < k_iNetMaxPlayers) {
            g_a_pNetPendingLists[i] = a_pOld[o];
            a_bTaken[o] = true;
        } else {
            g_a_pNetPendingLists[i] = nullptr;
        }
    }
    // The lists of players who left, emptied, serve the new entries.
    int k = 0;
    for (int i = 0; i < k_iNetMaxPlayers; ++i) {
        if (g_a_pNetPendingLists[i])
            continue;
        // Passes over lists already moved, so a list is handed out at most once.
        while (k < k_iNetMaxPlayers && a_bTaken[k])
            ++k;
        TArray* p = k < k_iNetMaxPlayers ? a_pOld[k++] : nullptr;
        if (p) {
            // Messages to the departed player must not go to whoever takes over the list.
            for (int32_t j = 0; j < p->m_ulNbr; ++j)
                fn_vFreeCopy(fn_p_stCopyAt(p, j));
            TArray_RemoveAll(p);
        }
        g_a_pNetPendingLists[i] = p;
    }
}

// Files a private copy of the message, tag included, so every repeat carries the same serial and
// the caller may reuse its buffer. Returns null when the index has no list or the list cannot
// grow.
tdstNetGamePending* NetMsg_AddPending(int iIndex, const tdstNetGameMessage* p_stMsg, uint8_t ucPriority,
                                      uint16_t uwDest, uint32_t ulTimeOut, uint32_t ulPeriod,
                                      tdfnNetAckCallback pfnCallback, int32_t lUser)
{
    if (iIndex < 0 || iIndex >= k_iNetMaxPlayers || !g_a_pNetPendingLists[iIndex])
        return nullptr;
    auto* p = new tdstNetGamePending{};
    p->ucId = p_stMsg->ucId & k_ucNetIdMask;
    // At least one byte is allocated, even for an empty payload.
    p->p_ucPayload = new uint8_t[p_stMsg->uwLength ? p_stMsg->uwLength : 1];
    std::memcpy(p->p_ucPayload, p_stMsg->a_ucPayload, p_stMsg->uwLength);
    p->uwLength = p_stMsg->uwLength;
    p->uwDestination = uwDest;
    p->ucPriority = ucPriority;
    p->ulFirstSend = p->ulLastSend = NetGame_Now();
    p->ulPeriod = ulPeriod;
    p->ulTimeOut = ulTimeOut;
    p->ulSerial = p_stMsg->uwLength >= k_uwNetTagSize ? NetMsg_ReadSerial(p_stMsg) : 0;
    p->pfnCallback = pfnCallback;
    p->lUser = lUser;
    TArray* p_stList = g_a_pNetPendingLists[iIndex];
    // An unchanged count afterwards shows that the add failed; the copy is then freed here, since
    // no list owns it.
    const int32_t lBefore = p_stList->m_ulNbr;
    TArray_Add(p_stList, reinterpret_cast<uintptr_t>(p));
    if (p_stList->m_ulNbr == lBefore) {
        fn_vFreeCopy(p);
        return nullptr;
    }
    return p;
}

namespace {
// Appends the tag of a new reliable send; false when it cannot fit.
bool fn_bAppendTag(tdstNetGameMessage* p_stMsg, uint8_t ucPriority)
{
    // Checked beforehand because NetMsg_Append would cut the tag without an error. A message that
    // does not fit uses up no serial.
    if (p_stMsg->uwLength + k_uwNetTagSize > g_uwNetPayloadLimit)
        return false;
    NetMsg_AppendU32(p_stMsg, NetMsg_MakeTag(g_ulNetReliableSerial++, ucPriority));
    return true;
}
}  // namespace

// The caller's message is changed: it gains the tag and the reliable bit, so it must be rebuilt
// before another send.
int NetMsg_SendReliable(uint16_t uwDest, tdstNetGameMessage* p_stMsg, uint8_t ucPriority, uint32_t ulTimeOut,
                        uint32_t ulPeriod, tdfnNetAckCallback pfnCallback, int32_t lUser)
{
    const int iIndex = NetGame_PlayerIndex(uwDest);
    if (uwDest == g_uwNetNoPlayer || iIndex == g_uwNetNoPlayer)
        return k_iNetNotDone;
    if (!fn_bAppendTag(p_stMsg, ucPriority))
        return k_iNetBadArgument;
    // Filed before transmission, so an acknowledgement always finds its copy. If filing fails,
    // nothing is sent.
    if (!NetMsg_AddPending(iIndex, p_stMsg, ucPriority, uwDest, ulTimeOut, ulPeriod, pfnCallback, lUser))
        return k_iNetFailed;
    p_stMsg->ucId |= k_ucNetReliableBit;
    return g_stNetGameTransport.pfnSendToOne(uwDest, p_stMsg, ucPriority, 0);
}

// One tag serves all receivers, but each gets its own pending copy, so acknowledgements and
// repeats are handled per player. The first transmission is a single send to all.
int NetMsg_SendReliableToAll(tdstNetGameMessage* p_stMsg, uint8_t ucPriority, uint32_t ulTimeOut, uint32_t ulPeriod,
                             tdfnNetAckCallback pfnCallback, int32_t lUser)
{
    if (!fn_bAppendTag(p_stMsg, ucPriority))
        return k_iNetBadArgument;
    int iCopies = 0;
    for (int i = 0; i < k_iNetMaxPlayers; ++i) {
        if (fn_bIsRemoteIndex(i) && NetMsg_AddPending(i, p_stMsg, ucPriority, g_a_uwNetPlayerIds[i], ulTimeOut,
                                                      ulPeriod, pfnCallback, lUser))
            ++iCopies;
    }
    // With no remote player, or no copy filed, nothing is transmitted.
    if (!iCopies)
        return k_iNetNotDone;
    p_stMsg->ucId |= k_ucNetReliableBit;
    return g_stNetGameTransport.pfnSendToAll(p_stMsg, ucPriority, 0);
}

// Rebuilds the message from the copy, restoring the reliable bit that was masked off when it was
// filed. Only the last send time moves, so repeats do not postpone the timeout.
int NetMsg_Resend(tdstNetGamePending* p_stCopy)
{
    tdstNetGameMessage stMsg;
    NetMsg_Clear(&stMsg);
    NetMsg_Build(&stMsg, uint8_t(p_stCopy->ucId | k_ucNetReliableBit), p_stCopy->p_ucPayload, p_stCopy->uwLength, -1);
    const int iResult = g_stNetGameTransport.pfnSendToOne(p_stCopy->uwDestination, &stMsg, p_stCopy->ucPriority, 0);
    p_stCopy->ulLastSend = NetGame_Now();
    return iResult;
}

// Repeats or expires the pending copies; it has to be called regularly for reliable sends to work.
// Lists at the local player's index or at an empty one are skipped.
void NetMsg_ServicePending()
{
    const uint32_t ulNow = NetGame_Now();
    for (int i = 0; i < k_iNetMaxPlayers; ++i) {
        TArray* p_stList = g_a_pNetPendingLists[i];
        if (!p_stList || !fn_bIsRemoteIndex(i))
            continue;
        int32_t k = 0;
        while (k < p_stList->m_ulNbr) {
            tdstNetGamePending* p = fn_p_stCopyAt(p_stList, k);
            // Unsigned subtraction stays right when the clock wraps: first send 0xFFFFFFF0 and now
            // 0x10 give 0x20. Both tests are strict, so with a period of 1000 a repeat is due from
            // 1001 on.
            if (ulNow - p->ulFirstSend > p->ulTimeOut) {
                // Kind 0 tells the callback of a timeout, and there is no message to pass. Without
                // a callback the copy is dropped. The callback must not free the copy itself, as
                // it is still used below.
                const uint8_t ucResult = p->pfnCallback ? p->pfnCallback(0, p, p->lUser, nullptr) : k_ucNetAckDrop;
                if (ucResult == k_ucNetAckDrop) {
                    TArray_RemoveAt(p_stList, k);
                    fn_vFreeCopy(p);
                    // Removal moves the next entry to index k, so k stays put.
                    continue;
                }
                if (ucResult == k_ucNetAckResendNow) {
                    NetMsg_Resend(p);
                    // Restarts the full timeout. With any other answer but a drop, the copy stays
                    // expired and the callback is asked again on the next pass.
                    p->ulFirstSend = p->ulLastSend = ulNow;
                }
            } else if (ulNow - p->ulLastSend > p->ulPeriod) {
                NetMsg_Resend(p);
            }
            ++k;
        }
    }
}

// The tag is the payload's last part, so the length must be at least k_uwNetTagSize; callers check
// this.
uint32_t NetMsg_ReadSerial(const tdstNetGameMessage* p_stMsg)
{
    return fn_ulGetU32(p_stMsg->a_ucPayload, p_stMsg->uwLength - k_uwNetTagSize) & 0xFFFFFFu;
}

uint32_t NetMsg_PopTag(tdstNetGameMessage* p_stMsg)
{
    if (p_stMsg->uwLength < k_uwNetTagSize)
        return 0;
    // Shortening the length does not erase the bytes, so the tag can still be read just past the
    // new end. A result of 0 means too short, as NetMsg_MakeTag always sets the top bit.
    p_stMsg->uwLength = uint16_t(p_stMsg->uwLength - k_uwNetTagSize);
    return fn_ulGetU32(p_stMsg->a_ucPayload, p_stMsg->uwLength);
}

int NetMsg_AppendU32(tdstNetGameMessage* p_stMsg, uint32_t ulValue)
{
    uint8_t a[4];
    fn_vPutU32(a, 0, ulValue);
    return NetMsg_Append(p_stMsg, a, 4);
}

// Returns the whole tag under the same id with the acknowledge bit. The answer lacks the reliable
// bit, so it is not acknowledged in turn.
int NetMsg_SendAck(tdstNetGameMessage* p_stMsg)
{
    if (!NetGame_IsPlayer(p_stMsg->uwPeer) || p_stMsg->uwLength < k_uwNetTagSize)
        return k_iNetNotDone;
    const uint32_t ulTag = NetMsg_PopTag(p_stMsg);
    // The answer travels at the priority found in the tag, e.g. 3 for 0x83000005; a tag without
    // the top bit falls back to the default.
    const uint8_t ucPriority = (ulTag & 0x80000000u) ? uint8_t((ulTag >> 24) & 0x7F) : NetGame_DefaultPriority();
    tdstNetGameMessage stAck;
    NetMsg_Clear(&stAck);
    uint8_t a[4];
    fn_vPutU32(a, 0, ulTag);
    NetMsg_Build(&stAck, uint8_t((p_stMsg->ucId & k_ucNetIdMask) | k_ucNetAckBit), a, 4, -1);
    return g_stNetGameTransport.pfnSendToOne(p_stMsg->uwPeer, &stAck, ucPriority, 0);
}

// Finds the sender's pending copy by id and serial and asks its callback, with kind 1, whether to
// drop it. A late or repeated acknowledgement finds no copy and yields k_iNetFailed, which is
// harmless to the list.
int NetMsg_OnAck(tdstNetGameMessage* p_stAck)
{
    const uint16_t uwFrom = p_stAck->uwPeer;
    const int iIndex = NetGame_PlayerIndex(uwFrom);
    if (uwFrom == g_stNetGameTransport.pfnGetMyId() || iIndex == g_uwNetNoPlayer ||
        p_stAck->uwLength < k_uwNetTagSize)
        return k_iNetNotDone;
    TArray* p_stList = g_a_pNetPendingLists[iIndex];
    if (!p_stList)
        return k_iNetFailed;
    const uint32_t ulSerial = NetMsg_ReadSerial(p_stAck);
    const uint8_t ucId = p_stAck->ucId & k_ucNetIdMask;
    bool bRemoved = false;
    int32_t k = 0;
    while (k < p_stList->m_ulNbr) {
        tdstNetGamePending* p = fn_p_stCopyAt(p_stList, k);
        if (p->ucId == ucId && p->ulSerial == ulSerial) {
            const uint8_t ucResult = p->pfnCallback ? p->pfnCallback(1, p, p->lUser, p_stAck) : k_ucNetAckDrop;
            if (ucResult == k_ucNetAckDrop) {
                TArray_RemoveAt(p_stList, k);
                fn_vFreeCopy(p);
                bRemoved = true;
                continue;
            }
        }
        ++k;
    }
    return bRemoved ? k_iNetOk : k_iNetFailed;
}

// Keeps a message going until it is acknowledged or its list is emptied: every timeout starts a
// new round.
uint8_t NetMsg_AckResend(uint8_t ucKind, tdstNetGamePending*, int32_t, tdstNetGameMessage*)
{
    return ucKind == 0 ? k_ucNetAckResendNow : k_ucNetAckDrop;
}

uint8_t NetMsg_AckDrop(uint8_t, tdstNetGamePending*, int32_t, tdstNetGameMessage*) { return k_ucNetAckDrop; }

// ---------------------------------------------------------------- scheduler

namespace {
// The array's elements are addresses stored as integers, hence the double step to reach each task.
// Comparing instead of subtracting avoids overflow with extreme priorities.
int fn_iByDescendingPriority(const void* p_vA, const void* p_vB)
{
    const auto* a = reinterpret_cast<const tdstNetGameTask*>(*static_cast<const uintptr_t*>(p_vA));
    const auto* b = reinterpret_cast<const tdstNetGameTask*>(*static_cast<const uintptr_t*>(p_vB));
    return a->lPriority > b->lPriority ? -1 : a->lPriority < b->lPriority ? 1 : 0;
}

bool fn_bAddTo(TArray* p_stList, tdstNetGameTask* p)
{
    const int32_t lBefore = p_stList->m_ulNbr;
    TArray_Add(p_stList, reinterpret_cast<uintptr_t>(p));
    return p_stList->m_ulNbr != lBefore;
}

int32_t fn_lIndexOf(TArray* p_stList, const tdstNetGameTask* p)
{
    for (int32_t i = 0; i < p_stList->m_ulNbr; ++i)
        if (TArray_GetAt(p_stList, i) == reinterpret_cast<uintptr_t>(p))
            return i;
    return -1;
}
}  // namespace

tdstNetGameScheduler* NetMsg_InitScheduler(tdstNetGameScheduler* p_stScheduler)
{
    p_stScheduler->uwContext = 0;
    p_stScheduler->p_stListOfLists = TArray_New(k_lTaskChunk);
    for (auto& p : p_stScheduler->a_pLists) {
        p = TArray_New(k_lTaskChunk);
        // The comparison is set and sorting turned on while the list is still empty, so tasks
        // added later stand in descending priority.
        TArray_SetCompare(p, fn_iByDescendingPriority);
        TArray_SortOn(p);
        TArray_Add(p_stScheduler->p_stListOfLists, reinterpret_cast<uintptr_t>(p));
    }
    p_stScheduler->p_stAllTasks = TArray_New(k_lAllTasksChunk);
    p_stScheduler->pfnRun = NetMsg_SchedulerRun;
    p_stScheduler->pfnAdd = NetMsg_SchedulerAdd;
    p_stScheduler->pfnRemove = NetMsg_SchedulerRemove;
    return p_stScheduler;
}

tdstNetGameScheduler* NetMsg_CreateScheduler()
{
    if (s_p_stScheduler)
        return nullptr;
    s_p_stScheduler = NetMsg_InitScheduler(&s_stScheduler);
    return s_p_stScheduler;
}

tdstNetGameScheduler* NetMsg_GetScheduler() { return s_p_stScheduler; }

tdstNetGameTask* NetMsg_FindTask(TArray* p_stList, tdfnNetTask pfnTask)
{
    for (int32_t i = 0; p_stList && i < p_stList->m_ulNbr; ++i) {
        auto* p = reinterpret_cast<tdstNetGameTask*>(TArray_GetAt(p_stList, i));
        if (p->pfnTask == pfnTask)
            return p;
    }
    return nullptr;
}

// Files one task record in every context list the mask names. A list that already has the function
// keeps its old entry, with the old priority and user value.
int NetMsg_SchedulerAdd(tdstNetGameScheduler* p_stSelf, tdfnNetTask pfnTask, uint16_t uwMask, int32_t lPriority,
                        int32_t lUser)
{
    if (!p_stSelf || !pfnTask)
        return k_iNetBadArgument;
    auto* p = new tdstNetGameTask{pfnTask, lPriority, lUser};
    bool bTaken = false;
    for (int i = 0; i < k_iNetContextLists; ++i) {
        // The add stands before the test of bTaken; the other way round, the first success would
        // skip the remaining lists.
        if ((uwMask & k_a_uwContextBits[i]) && !NetMsg_FindTask(p_stSelf->a_pLists[i], pfnTask))
            bTaken = fn_bAddTo(p_stSelf->a_pLists[i], p) || bTaken;
    }
    if (!bTaken) {
        delete p;
        return k_iNetNotDone;
    }
    // This list holds one record per function. A later add with new contexts can therefore leave a
    // record only in the context lists, which is why removal and destruction look through both.
    if (!NetMsg_FindTask(p_stSelf->p_stAllTasks, pfnTask))
        fn_bAddTo(p_stSelf->p_stAllTasks, p);
    return k_iNetOk;
}

// Takes the function out of the contexts in the mask. It leaves the all-tasks list only when no
// context uses it any more. Removing something that was not filed still returns k_iNetOk.
int NetMsg_SchedulerRemove(tdstNetGameScheduler* p_stSelf, tdfnNetTask pfnTask, uint16_t uwMask)
{
    if (!p_stSelf || !pfnTask)
        return k_iNetBadArgument;
    bool bStillUsed = false;
    // One place for each context list and one for the all-tasks list, the most that can be
    // collected.
    tdstNetGameTask* a_pTaken[k_iNetContextLists + 1] = {};
    int iTaken = 0;
    for (int i = 0; i < k_iNetContextLists; ++i) {
        tdstNetGameTask* p = NetMsg_FindTask(p_stSelf->a_pLists[i], pfnTask);
        if (!p)
            continue;
        if (uwMask & k_a_uwContextBits[i]) {
            TArray_RemoveAt(p_stSelf->a_pLists[i], fn_lIndexOf(p_stSelf->a_pLists[i], p));
            a_pTaken[iTaken++] = p;
        } else {
            bStillUsed = true;
        }
    }
    if (!bStillUsed) {
        if (tdstNetGameTask* p = NetMsg_FindTask(p_stSelf->p_stAllTasks, pfnTask)) {
            TArray_RemoveAt(p_stSelf->p_stAllTasks, fn_lIndexOf(p_stSelf->p_stAllTasks, p));
            a_pTaken[iTaken++] = p;
        }
    }
    // A record no list holds any more is freed, once.
    for (int k = 0; k < iTaken; ++k) {
        tdstNetGameTask* p = a_pTaken[k];
        bool bHeld = fn_lIndexOf(p_stSelf->p_stAllTasks, p) >= 0;
        for (TArray* l : p_stSelf->a_pLists)
            bHeld = bHeld || fn_lIndexOf(l, p) >= 0;
        // A record taken from several lists appears several times here; only its first appearance
        // may free it. Earlier entries are compared by address and not read, since they may be
        // gone.
        for (int m = 0; m < k; ++m)
            bHeld = bHeld || a_pTaken[m] == p;
        if (!bHeld)
            delete p;
    }
    return k_iNetOk;
}

int NetMsg_SchedulerRun(tdstNetGameScheduler* p_stSelf)
{
    for (int i = 0; i < k_iNetContextLists; ++i) {
        if (!(p_stSelf->uwContext & k_a_uwContextBits[i]))
            continue;
        TArray* p_stList = p_stSelf->a_pLists[i];
        // The count is read anew each turn, so tasks added during the run do not upset the loop's
        // bound.
        for (int32_t k = 0; k < p_stList->m_ulNbr; ++k) {
            auto* p = reinterpret_cast<tdstNetGameTask*>(TArray_GetAt(p_stList, k));
            p->pfnTask(p->lUser);
        }
        // Only the first list whose bit is set in the context runs, even if more bits are set.
        break;
    }
    return k_iNetNothingToRun;
}

void NetMsg_DestroyScheduler()
{
    if (!s_p_stScheduler)
        return;
    tdstNetGameScheduler* s = s_p_stScheduler;
    // A task filed in two lists is one record: collect them once.
    TArray* p_stRecords = TArray_New(k_lAllTasksChunk);
    for (TArray* l : s->a_pLists)
        for (int32_t k = 0; k < l->m_ulNbr; ++k)
            if (fn_lIndexOf(p_stRecords, reinterpret_cast<tdstNetGameTask*>(TArray_GetAt(l, k))) < 0)
                TArray_Add(p_stRecords, TArray_GetAt(l, k));
    for (int32_t k = 0; k < s->p_stAllTasks->m_ulNbr; ++k)
        if (fn_lIndexOf(p_stRecords, reinterpret_cast<tdstNetGameTask*>(TArray_GetAt(s->p_stAllTasks, k))) < 0)
            TArray_Add(p_stRecords, TArray_GetAt(s->p_stAllTasks, k));
    // The records are freed from the collected list before the other lists go; a null scheduler
    // pointer then allows NetMsg_CreateScheduler to start again.
    for (int32_t k = 0; k < p_stRecords->m_ulNbr; ++k)
        delete reinterpret_cast<tdstNetGameTask*>(TArray_GetAt(p_stRecords, k));
    TArray_Delete(p_stRecords);
    for (auto& l : s->a_pLists) {
        TArray_Delete(l);
        l = nullptr;
    }
    TArray_Delete(s->p_stListOfLists);
    TArray_Delete(s->p_stAllTasks);
    s->p_stListOfLists = s->p_stAllTasks = nullptr;
    s_p_stScheduler = nullptr;
}

