// platform/kqgame/kqgame.cpp — our online-service client library: the 42
// KQ_ entry points the game binds by name, talking TCP to the lobby server
// (dmlobby) named in "KQGame.ini" beside the library. Everything the server
// sends is queued and handed to the game's callbacks only inside KQ_Engine
// (and KQ_EnumPlayers); a callback may call KQ_Engine again, which goes on
// with the next queued event.
#include "exports.h"
#include "kqini.h"
#include "kqwire.h"

#include <arpa/inet.h>
#include <cerrno>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <deque>
#include <dlfcn.h>
#include <fcntl.h>
#include <fstream>
#include <map>
#include <netdb.h>
#include <netinet/in.h>
#include <netinet/tcp.h>
#include <poll.h>
#include <string>
#include <sys/socket.h>
#include <unistd.h>
#include <vector>

namespace {

// Arguments as fn_vDeliver passes them: the own player id, the 16-bit value at offset 2 of the
// body, and the byte at offset 4.
typedef void (*tdfnMyId)(uint16_t, uint16_t, uint8_t);
typedef void (*tdfnPlayer)(uint16_t, const char*);
typedef void (*tdfnId)(uint16_t);
typedef void (*tdfnNone)();
// Shared by the player-infos callback and the personal ones: a player id, the payload and its size
// in bytes. The payload points into the event being delivered, so a callback that needs it later
// must copy it.
typedef void (*tdfnData)(uint16_t, const void*, uint32_t);

// The whole state of the library: settings, connection, queued events, what the server has told
// us, and the game's callbacks. Assigning a fresh tdstClient is how it is reset, so a new member
// needs a default that means "nothing yet".
struct tdstClient {
    std::string szAddress = "127.0.0.1";
    uint16_t uwPort = kqwire::k_uwDefaultPort;
    std::string szName = "Player";
    // -1 means no connection; the sending, receiving and connecting helpers all test this before
    // anything else.
    int iSocket = -1;
    // Raw bytes of the current connection that have not yet been cut into frames.
    std::vector<uint8_t> a_ucReceived;
    // Events in arrival order, waiting for KQ_Engine. Type 0 is our own marker for a lost
    // connection, put in by fn_bReceive.
    std::deque<kqwire::tdstFrame> a_stQueue;
    bool bGameKnown = false;
    std::string szDescription;
    uint8_t ucExpected = 0;
    uint16_t uwOwnId = kqwire::k_uwNoPlayer;
    std::map<uint16_t, std::string> mapPlayers;
    // Keyed by player id and slot, so each player's slots are stored and erased independently.
    std::map<std::pair<uint16_t, int>, std::vector<uint8_t>> mapData;
    bool bTimeKnown = false;
    uint32_t ulServerSeconds = 0;
    // Local steady-clock moment at which ulServerSeconds arrived; KQ_GetServerTime adds the time
    // elapsed since then.
    std::chrono::steady_clock::time_point tTimeAt;
    bool bSynchronising = false;
    int iDelay = 0;
    tdfnMyId pfnMyId = nullptr;
    tdfnPlayer pfnNewPlayer = nullptr;
    tdfnId pfnPlayerLeft = nullptr;
    tdfnId pfnNewMaster = nullptr;
    tdfnNone pfnDisconnection = nullptr;
    tdfnData pfnPlayerInfos = nullptr;
    // Personal callbacks by message id, the first byte of an S_PERSONAL body. An entry may hold
    // null, which fn_vDeliver skips.
    std::map<int, tdfnData> mapPersonal;
};

// The one client every entry point works on, built at first use. No lock guards it, so the calls
// that use it must not overlap on different threads.
tdstClient& fn_stClient()
{
    static tdstClient s_st;
    return s_st;
}

// "KQGame.ini" beside this library: [SERVER] Address (an address or a host
// name), Port; [PLAYER] Name.
void fn_vReadSettings(tdstClient& c)
{
    Dl_info stInfo{};
    // The address of a function inside this library makes dladdr report the library's own path
    // rather than the program's. The part up to and including the last slash is kept:
    // "/games/x/lib.so" gives "/games/x/KQGame.ini". With no slash the bare file name is used,
    // relative to the working directory.
    if (dladdr(reinterpret_cast<void*>(&fn_vReadSettings), &stInfo) && stInfo.dli_fname) {
        std::string szPath = stInfo.dli_fname;
        const size_t ulSlash = szPath.find_last_of('/');
        szPath = (ulSlash == std::string::npos ? std::string() : szPath.substr(0, ulSlash + 1)) + "KQGame.ini";
        kqini::fn_bReadIni(szPath, [&c](const std::string& szSection, const std::string& szKey, const std::string& szValue) {
            if (szSection == "SERVER" && szKey == "Address")
                c.szAddress = szValue;
            else if (szSection == "SERVER" && szKey == "Port")
                c.uwPort = uint16_t(std::atoi(szValue.c_str()));
            else if (szSection == "PLAYER" && szKey == "Name" && !szValue.empty())
                c.szName = szValue.substr(0, kqwire::k_iNameSize - 1);
        });
    }
    // The player a launching service would have logged in.
    if (const char* sz = std::getenv("DASHMOOR_KQ_PLAYER"); sz && *sz)
        c.szName = std::string(sz).substr(0, kqwire::k_iNameSize - 1);
}

// Can be called again on a closed client. The unframed bytes go with the socket, since the tail of
// a half-received frame would otherwise be read as the start of the next connection's first one.
// Queued events stay, so what arrived before the close can still be delivered.
void fn_vClose(tdstClient& c)
{
    if (c.iSocket >= 0)
        close(c.iSocket);
    c.iSocket = -1;
    c.a_ucReceived.clear();
}

// Sends one whole frame or returns false. A failed send closes the connection, so a half-sent
// frame is never followed by another on the same stream.
bool fn_bSend(tdstClient& c, uint8_t ucType, const std::vector<uint8_t>& a_ucBody)
{
    if (c.iSocket < 0)
        return false;
    const std::vector<uint8_t> a = kqwire::fn_a_ucFrame(ucType, a_ucBody);
    size_t ulDone = 0;
    while (ulDone < a.size()) {
        // send may take only part of the frame, hence the offset. MSG_NOSIGNAL turns a connection
        // closed by the peer into an error return instead of a SIGPIPE that would end the game.
        const ssize_t l = send(c.iSocket, a.data() + ulDone, a.size() - ulDone, MSG_NOSIGNAL);
        if (l < 0 && (errno == EAGAIN || errno == EINTR)) {
            // When the socket takes no more, wait up to 100 ms for room and try again instead of
            // spinning; an interrupted call takes the same path.
            pollfd st{c.iSocket, POLLOUT, 0};
            poll(&st, 1, 100);
            continue;
        }
        if (l <= 0) {
            fn_vClose(c);
            return false;
        }
        ulDone += size_t(l);
    }
    return true;
}

// Takes in what arrived; false once the connection is gone.
bool fn_bReceive(tdstClient& c, int iWaitMs)
{
    if (c.iSocket < 0)
        return false;
    pollfd st{c.iSocket, POLLIN, 0};
    // Nothing within iWaitMs is not a failure: the connection is still there, so the answer is
    // true. A wait of 0 only looks and returns at once.
    if (poll(&st, 1, iWaitMs) <= 0)
        return true;
    uint8_t a_ucBuffer[4096];
    for (;;) {
        // Reads until the socket is empty. MSG_DONTWAIT makes the last recv return EAGAIN instead
        // of blocking the game.
        const ssize_t l = recv(c.iSocket, a_ucBuffer, sizeof a_ucBuffer, MSG_DONTWAIT);
        if (l > 0) {
            c.a_ucReceived.insert(c.a_ucReceived.end(), a_ucBuffer, a_ucBuffer + l);
            continue;
        }
        if (l < 0 && (errno == EAGAIN || errno == EWOULDBLOCK || errno == EINTR))
            break;
        // recv gave 0, an orderly close by the server, or a real error. The marker goes to the
        // back of the queue, so the game sees the events already queued before it hears of the
        // disconnection.
        fn_vClose(c);
        c.a_stQueue.push_back({0, {}});   // the disconnection, in turn
        return false;
    }
    std::vector<kqwire::tdstFrame> a_stFrames;
    // A stream that cannot be cut into frames is treated like a lost connection, with the same
    // marker.
    if (!kqwire::fn_bTakeFrames(c.a_ucReceived, a_stFrames)) {
        fn_vClose(c);
        c.a_stQueue.push_back({0, {}});
        return false;
    }
    for (kqwire::tdstFrame& f : a_stFrames) {
        // What the client keeps for itself is taken at once; the rest waits
        // for the game's next KQ_Engine.
        if (f.ucType == kqwire::S_GAME && f.a_ucBody.size() >= 1) {
            c.ucExpected = f.a_ucBody[0];
            c.szDescription = kqwire::fn_szText(f.a_ucBody, 1, 1024);
            c.bGameKnown = true;
        } else if (f.ucType == kqwire::S_TIME && f.a_ucBody.size() >= 4) {
            c.ulServerSeconds = kqwire::fn_ulGet32(f.a_ucBody.data());
            // Stamped on arrival, not on delivery, so time spent in the queue cannot make the
            // server clock run late.
            c.tTimeAt = std::chrono::steady_clock::now();
            c.bTimeKnown = true;
        } else {
            c.a_stQueue.push_back(std::move(f));
        }
    }
    return true;
}

// The server's address: an IPv4 or IPv6 address (an IPv6 one may stand in
// brackets) or a host name, each address it names tried in turn.
bool fn_bConnect(tdstClient& c)
{
    if (c.iSocket >= 0)
        return true;
    std::string szHost = c.szAddress;
    // "[::1]" becomes "::1", the form getaddrinfo takes.
    if (szHost.size() >= 2 && szHost.front() == '[' && szHost.back() == ']')
        szHost = szHost.substr(1, szHost.size() - 2);
    if (szHost.empty() || c.uwPort == 0)
        return false;
    addrinfo stHints{};
    stHints.ai_family = AF_UNSPEC;
    stHints.ai_socktype = SOCK_STREAM;
    // The port is passed as digits, so no service name needs looking up.
    stHints.ai_flags = AI_NUMERICSERV;
    addrinfo* p_stFound = nullptr;
    if (getaddrinfo(szHost.c_str(), std::to_string(c.uwPort).c_str(), &stHints, &p_stFound) != 0)
        return false;
    int s = -1;
    // Stops at the first address that accepts; a socket that failed to connect is closed before
    // the next is tried. The list is freed only after the loop because ai_addr points into it.
    for (const addrinfo* p_st = p_stFound; p_st && s < 0; p_st = p_st->ai_next) {
        s = socket(p_st->ai_family, SOCK_STREAM | SOCK_CLOEXEC, 0);
        if (s >= 0 && connect(s, p_st->ai_addr, p_st->ai_addrlen) != 0) {
            close(s);
            s = -1;
        }
    }
    freeaddrinfo(p_stFound);
    if (s < 0)
        return false;
    int iOne = 1;
    // Without this, small frames could be held back to be joined with later ones, which would
    // delay game messages.
    setsockopt(s, IPPROTO_TCP, TCP_NODELAY, &iOne, sizeof iOne);
    c.iSocket = s;
    return true;
}

// Runs one queued event through its callback.
void fn_vDeliver(tdstClient& c, const kqwire::tdstFrame& f)
{
    const std::vector<uint8_t>& b = f.a_ucBody;
    switch (f.ucType) {
    case 0:
        if (c.pfnDisconnection)
            c.pfnDisconnection();
        break;
    case kqwire::S_MY_ID:
        if (b.size() >= 5) {
            c.uwOwnId = kqwire::fn_uwGet16(b.data());
            // The own player is listed under the local name, so KQ_EnumPlayers reports it along
            // with the others.
            c.mapPlayers[c.uwOwnId] = c.szName;
            if (c.pfnMyId)
                c.pfnMyId(c.uwOwnId, kqwire::fn_uwGet16(b.data() + 2), b[4]);
        }
        break;
    case kqwire::S_NEW_PLAYER:
        if (b.size() >= 2) {
            const uint16_t uw = kqwire::fn_uwGet16(b.data());
            const std::string szName = kqwire::fn_szText(b, 2, kqwire::k_iNameSize);
            c.mapPlayers[uw] = szName;
            if (c.pfnNewPlayer)
                c.pfnNewPlayer(uw, szName.c_str());
        }
        break;
    case kqwire::S_PLAYER_LEFT:
        if (b.size() >= 2) {
            const uint16_t uw = kqwire::fn_uwGet16(b.data());
            c.mapPlayers.erase(uw);
            if (c.pfnPlayerLeft)
                c.pfnPlayerLeft(uw);
        }
        break;
    case kqwire::S_NEW_MASTER:
        if (b.size() >= 2 && c.pfnNewMaster)
            c.pfnNewMaster(kqwire::fn_uwGet16(b.data()));
        break;
    case kqwire::S_PERSONAL:
        // Body: message id, 16-bit player id, payload. A body of exactly 3 bytes is delivered with
        // size 0; an id without a callback is ignored.
        if (b.size() >= 3) {
            auto it = c.mapPersonal.find(b[0]);
            if (it != c.mapPersonal.end() && it->second)
                it->second(kqwire::fn_uwGet16(b.data() + 1), b.data() + 3, uint32_t(b.size() - 3));
        }
        break;
    case kqwire::S_DATA:
        // Body: 16-bit player id, slot, data. It replaces whatever the slot held; there is no
        // callback, the game fetches it with KQ_GetPlayerData.
        if (b.size() >= 3)
            c.mapData[{kqwire::fn_uwGet16(b.data()), b[2]}] = std::vector<uint8_t>(b.begin() + 3, b.end());
        break;
    case kqwire::S_INFOS:
        if (b.size() >= 2 && c.pfnPlayerInfos)
            c.pfnPlayerInfos(kqwire::fn_uwGet16(b.data()), b.data() + 2, uint32_t(b.size() - 2));
        break;
    default: break;
    }
}

// Receives in steps of 20 ms until pfnDone holds, iMs has passed or the connection is gone. Other
// events that arrive meanwhile are only queued, so no game callback runs inside the wait.
bool fn_bWaitFor(tdstClient& c, bool (*pfnDone)(const tdstClient&), int iMs)
{
    const auto tEnd = std::chrono::steady_clock::now() + std::chrono::milliseconds(iMs);
    while (!pfnDone(c)) {
        if (std::chrono::steady_clock::now() >= tEnd || !fn_bReceive(c, 20))
            return pfnDone(c);
    }
    return true;
}

} // namespace

extern "C" {

int KQ_GetVersion(char* szBuffer, int iSize)
{
    if (!szBuffer || iSize <= 0)
        return 0;
    // snprintf cuts the text to the buffer and still ends it: a size of 3 gives "2.".
    std::snprintf(szBuffer, size_t(iSize), "2.00");
    return 1;
}

// Puts the client back to its defaults, callbacks included, so the KQ_Fix... calls must come after
// this one.
int KQ_Initialisation(const char*, void*)
{
    tdstClient& c = fn_stClient();
    // Must come before the reset: the fresh client's iSocket is -1, and the open descriptor would
    // be lost.
    fn_vClose(c);
    c = tdstClient{};
    fn_vReadSettings(c);
    return 1;
}

int KQ_ConnectGame() { return fn_bConnect(fn_stClient()) ? 1 : 0; }

// Returns -6 when there is no connection. Settings and callbacks survive, ready for another
// connection.
int KQ_DisconnectFromGame()
{
    tdstClient& c = fn_stClient();
    if (c.iSocket < 0)
        return -6;
    // The result is not needed, as the connection is closed either way.
    fn_bSend(c, kqwire::C_LEAVE, {});
    fn_vClose(c);
    // Events of the session just left must not reach the callbacks later. No type 0 marker is
    // queued either, so leaving on purpose does not call the disconnection callback.
    c.a_stQueue.clear();
    c.mapPlayers.clear();
    c.mapData.clear();
    c.uwOwnId = kqwire::k_uwNoPlayer;
    return 1;
}

// Takes in what has arrived without waiting, then delivers until the queue is empty. It returns 1
// even when the connection is gone; the game learns that from the disconnection callback.
int KQ_Engine()
{
    tdstClient& c = fn_stClient();
    fn_bReceive(c, 0);
    while (!c.a_stQueue.empty()) {
        // The event is moved out and removed before its callback runs. A nested KQ_Engine then
        // starts with the next event, and the outer loop finds the queue already drained.
        const kqwire::tdstFrame f = std::move(c.a_stQueue.front());
        c.a_stQueue.pop_front();
        fn_vDeliver(c, f);
    }
    return 1;
}

int KQ_Free()
{
    tdstClient& c = fn_stClient();
    fn_vClose(c);
    c = tdstClient{};
    return 1;
}

// Sends the name as plain bytes without a terminator; the frame carries the length. A null or
// empty szName keeps the name from the settings.
int KQ_Registration(const char* szName)
{
    tdstClient& c = fn_stClient();
    if (szName && *szName)
        c.szName = std::string(szName).substr(0, kqwire::k_iNameSize - 1);
    std::vector<uint8_t> a(c.szName.begin(), c.szName.end());
    return fn_bSend(c, kqwire::C_REGISTER, a) ? 1 : 0;
}

int KQ_EnumPlayers(void (*pfnCallback)(uint16_t, const char*))
{
    if (!pfnCallback)
        return 0;
    // Walks a copy, because a callback may call KQ_Engine, which can add or erase players. Players
    // come in ascending id order.
    const auto mapCopy = fn_stClient().mapPlayers;
    for (const auto& [uw, sz] : mapCopy)
        pfnCallback(uw, sz.c_str());
    return 1;
}

// *p_ulSize is the room in p_vData on entry and the number of bytes copied on return. With 100
// bytes stored and room for 64, it copies 64 and still returns 1.
int KQ_GetPlayerData(uint16_t uwId, int iSlot, void* p_vData, uint32_t* p_ulSize)
{
    tdstClient& c = fn_stClient();
    auto it = c.mapData.find({uwId, iSlot});
    if (it == c.mapData.end() || !p_vData || !p_ulSize)
        return 0;
    const uint32_t ulCopy = std::min<uint32_t>(*p_ulSize, uint32_t(it->second.size()));
    std::memcpy(p_vData, it->second.data(), ulCopy);
    *p_ulSize = ulCopy;
    return 1;
}

// Accepts slots 0 and 1 and up to 1024 bytes; size 0 stores an empty entry. Data for any player is
// kept locally, but only the own player's goes to the server. The result speaks for the local
// copy, not for the send.
int KQ_UpdatePlayerData(uint16_t uwId, int iSlot, const void* p_vData, uint32_t ulSize)
{
    tdstClient& c = fn_stClient();
    if ((iSlot != 0 && iSlot != 1) || (!p_vData && ulSize) || ulSize > 1024)
        return 0;
    const auto* p = static_cast<const uint8_t*>(p_vData);
    std::vector<uint8_t> a(p, p + ulSize);
    c.mapData[{uwId, iSlot}] = a;
    if (uwId == c.uwOwnId) {
        // The slot byte goes in front for the server only; the local copy was stored before it was
        // added.
        a.insert(a.begin(), uint8_t(iSlot));
        fn_bSend(c, kqwire::C_SET_DATA, a);
    }
    return 1;
}

// Erases the local copy only and sends nothing; an entry that does not exist is no error.
int KQ_DeletePlayerData(uint16_t uwId, int iSlot)
{
    fn_stClient().mapData.erase({uwId, iSlot});
    return 1;
}

// Message ids 1 to 23, up to 1024 bytes, and an empty message is allowed. The body is the id byte
// followed by the data.
int KQ_SendMessageToServer(int iId, int, const void* p_vData, uint32_t ulSize)
{
    if (iId < 1 || iId > 23 || ulSize > 1024 || (!p_vData && ulSize))
        return 0;
    const auto* p = static_cast<const uint8_t*>(p_vData);
    std::vector<uint8_t> a{uint8_t(iId)};
    if (ulSize)
        a.insert(a.end(), p, p + ulSize);
    return fn_bSend(fn_stClient(), kqwire::C_TO_SERVER, a) ? 1 : 0;
}

// Unlike a message to the server, the size has a lower bound too. The body is the id, the 16-bit
// receiver, then the data.
int KQ_SendMessageToOnePlayer(int iId, uint16_t uwPlayer, int, const void* p_vData, uint32_t ulSize)
{
    if (iId < 0 || iId > kqwire::k_iMaxPlayerMessageId || ulSize < kqwire::k_ulMinPersonal ||
        ulSize > kqwire::k_ulMaxPersonal || !p_vData)
        return 0;
    const auto* p = static_cast<const uint8_t*>(p_vData);
    std::vector<uint8_t> a{uint8_t(iId)};
    kqwire::fn_vPut16(a, uwPlayer);
    a.insert(a.end(), p, p + ulSize);
    return fn_bSend(fn_stClient(), kqwire::C_TO_ONE, a) ? 1 : 0;
}

// Same limits as for one player, but the body has no receiver field: the data follows the id
// directly.
int KQ_SendMessageToAllPlayers(int iId, int, const void* p_vData, uint32_t ulSize)
{
    if (iId < 0 || iId > kqwire::k_iMaxPlayerMessageId || ulSize < kqwire::k_ulMinPersonal ||
        ulSize > kqwire::k_ulMaxPersonal || !p_vData)
        return 0;
    const auto* p = static_cast<const uint8_t*>(p_vData);
    std::vector<uint8_t> a{uint8_t(iId)};
    a.insert(a.end(), p, p + ulSize);
    return fn_bSend(fn_stClient(), kqwire::C_TO_ALL, a) ? 1 : 0;
}

// The pointer is cast unchecked, so the game's function must match tdfnMyId exactly; null removes
// the callback. The same holds for the setters below with their own types.
int KQ_FixMyIdCallback(void* pfn)
{
    fn_stClient().pfnMyId = reinterpret_cast<tdfnMyId>(pfn);
    return 1;
}
int KQ_FixNewPlayerCallback(void* pfn)
{
    fn_stClient().pfnNewPlayer = reinterpret_cast<tdfnPlayer>(pfn);
    return 1;
}
int KQ_FixPlayerLeftCallback(void* pfn)
{
    fn_stClient().pfnPlayerLeft = reinterpret_cast<tdfnId>(pfn);
    return 1;
}
int KQ_FixNewMasterCallback(void* pfn)
{
    fn_stClient().pfnNewMaster = reinterpret_cast<tdfnId>(pfn);
    return 1;
}
int KQ_FixDisconnectionCallback(void* pfn)
{
    fn_stClient().pfnDisconnection = reinterpret_cast<tdfnNone>(pfn);
    return 1;
}
int KQ_FixPlayerInfosCallback(void* pfn)
{
    fn_stClient().pfnPlayerInfos = reinterpret_cast<tdfnData>(pfn);
    return 1;
}
int KQ_FixPersonalCallback(tdfnData pfn, int iMessageId)
{
    // Ids 0 to 31 and 101 to 107 can have a callback; 50, for example, is refused with 0. A second
    // call for the same id replaces the first.
    const bool bAllowed = (iMessageId >= 0 && iMessageId <= 31) || (iMessageId >= 101 && iMessageId <= 107);
    if (!bAllowed)
        return 0;
    fn_stClient().mapPersonal[iMessageId] = pfn;
    return 1;
}
int KQ_DeletePersonalCallback(int iMessageId)
{
    fn_stClient().mapPersonal.erase(iMessageId);
    return 1;
}

// Asks the server for its time once. The answer is picked up by whichever call receives next, so
// KQ_GetServerTime may still return 0 right after this.
int KQ_StartServerSynchronization()
{
    tdstClient& c = fn_stClient();
    c.bSynchronising = true;
    return fn_bSend(c, kqwire::C_TIME, {}) ? 1 : 0;
}

int KQ_StopServerSynchronization()
{
    fn_stClient().bSynchronising = false;
    return 1;
}

// Works out the time locally from the last S_TIME, and returns 0 until one has come. Anything else
// received here waits in the queue for KQ_Engine.
int KQ_GetServerTime(uint32_t* p_ulTime, uint32_t* p_ulSecond)
{
    tdstClient& c = fn_stClient();
    fn_bReceive(c, 0);
    if (!c.bTimeKnown)
        return 0;
    const auto lMs =
        std::chrono::duration_cast<std::chrono::milliseconds>(std::chrono::steady_clock::now() - c.tTimeAt).count();
    // Whole seconds go to p_ulTime, the remaining milliseconds to p_ulSecond. With 1000 received
    // 2350 ms ago, they get 1002 and 350. Either pointer may be null.
    if (p_ulTime)
        *p_ulTime = c.ulServerSeconds + uint32_t(lMs / 1000);
    if (p_ulSecond)
        *p_ulSecond = uint32_t(lMs % 1000);
    return 1;
}

int KQ_SetSynchronizationDelay(int iDelay, int* p_iOld)
{
    tdstClient& c = fn_stClient();
    // The old value is handed out before it is overwritten.
    if (p_iOld)
        *p_iOld = c.iDelay;
    c.iDelay = iDelay;
    return 1;
}

// The service's interface of this stand-in has nothing to show: the game
// is joined by the game thread's KQ_IsGameAllowed. The window procedure may
// call this, so it touches no connection state.
int KQ_StartLodestarInterface() { return 1; }

int KQ_CloseLodestarInterface() { return 1; }

// Connects if needed, greets the server and waits up to 3 seconds for its S_GAME. Once the game is
// known, later calls answer from the stored description without using the connection. szName must
// have room for k_iNameSize bytes and szDescription for 1024; either may be null.
int KQ_IsGameAllowed(char* szName, char* szDescription)
{
    tdstClient& c = fn_stClient();
    if (!c.bGameKnown) {
        if (!fn_bConnect(c) || !fn_bSend(c, kqwire::C_HELLO, {}) ||
            !fn_bWaitFor(c, [](const tdstClient& st) { return st.bGameKnown; }, 3000))
            return 0;
    }
    if (szName)
        std::snprintf(szName, kqwire::k_iNameSize, "%s", c.szName.c_str());
    if (szDescription)
        std::snprintf(szDescription, 1024, "%s", c.szDescription.c_str());
    return 1;
}

int KQ_InformInterfaceGameFinished(const char*) { return 1; }

// Bound by the game but never called.
int KQ_DebugInit() { return 1; }
// From here on the calls give fixed answers, 1 for the two database calls and 0 for the others,
// and none touches the client.
int KQ_GetPlayerName() { return 0; }
int KQ_GetPlayerID() { return 0; }
int KQ_StorePlayerInfosInDatabase() { return 1; }
int KQ_CancelPlayerInfosStorageInDatabase() { return 1; }
int KQ_CreateGroup() { return 0; }
int KQ_DeleteGroup() { return 0; }
int KQ_AddPlayerInGroup() { return 0; }
int KQ_RemovePlayerFromGroup() { return 0; }
int KQ_EmptyGroup() { return 0; }
int KQ_SendMessageToAllPlayersWithEcho() { return 0; }
int KQ_SendMessageToGroup() { return 0; }

} // extern "C"

// Makes the exported name from the function's own, so the two cannot differ: KQ_EXPORT(KQ_Free)
// becomes DM_EXPORT("KQ_Free", KQ_Free).
#define KQ_EXPORT(name) DM_EXPORT(#name, name)
// The game binds by name, so a new entry point needs a line in this table as well as its
// definition above.
DM_EXPORTS_BEGIN
KQ_EXPORT(KQ_GetVersion)
KQ_EXPORT(KQ_Initialisation)
KQ_EXPORT(KQ_ConnectGame)
KQ_EXPORT(KQ_DisconnectFromGame)
KQ_EXPORT(KQ_Engine)
KQ_EXPORT(KQ_Free)
KQ_EXPORT(KQ_DebugInit)
KQ_EXPORT(KQ_Registration)
KQ_EXPORT(KQ_EnumPlayers)
KQ_EXPORT(KQ_GetPlayerName)
KQ_EXPORT(KQ_GetPlayerID)
KQ_EXPORT(KQ_GetPlayerData)
KQ_EXPORT(KQ_UpdatePlayerData)
KQ_EXPORT(KQ_DeletePlayerData)
KQ_EXPORT(KQ_StorePlayerInfosInDatabase)
KQ_EXPORT(KQ_CancelPlayerInfosStorageInDatabase)
KQ_EXPORT(KQ_CreateGroup)
KQ_EXPORT(KQ_DeleteGroup)
KQ_EXPORT(KQ_AddPlayerInGroup)
KQ_EXPORT(KQ_RemovePlayerFromGroup)
KQ_EXPORT(KQ_EmptyGroup)
KQ_EXPORT(KQ_SendMessageToServer)
KQ_EXPORT(KQ_SendMessageToOnePlayer)
KQ_EXPORT(KQ_SendMessageToAllPlayers)
KQ_EXPORT(KQ_SendMessageToAllPlayersWithEcho)
KQ_EXPORT(KQ_SendMessageToGroup)
KQ_EXPORT(KQ_FixMyIdCallback)
KQ_EXPORT(KQ_FixNewPlayerCallback)
KQ_EXPORT(KQ_FixPlayerLeftCallback)
KQ_EXPORT(KQ_FixNewMasterCallback)
KQ_EXPORT(KQ_FixDisconnectionCallback)
KQ_EXPORT(KQ_FixPlayerInfosCallback)
KQ_EXPORT(KQ_FixPersonalCallback)
KQ_EXPORT(KQ_DeletePersonalCallback)
KQ_EXPORT(KQ_StartServerSynchronization)
KQ_EXPORT(KQ_StopServerSynchronization)
KQ_EXPORT(KQ_GetServerTime)
KQ_EXPORT(KQ_SetSynchronizationDelay)
KQ_EXPORT(KQ_StartLodestarInterface)
KQ_EXPORT(KQ_CloseLodestarInterface)
KQ_EXPORT(KQ_IsGameAllowed)
KQ_EXPORT(KQ_InformInterfaceGameFinished)
DM_EXPORTS_END
DM_DEFINE_MODULE_EXPORTS_NO_VERSION()
