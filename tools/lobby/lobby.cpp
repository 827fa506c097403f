// tools/lobby/lobby.cpp — dmlobby's server loop and its answers.
#include "lobby.h"

#include "kqini.h"
#include "kqwire.h"

#include <algorithm>
#include <arpa/inet.h>
#include <cerrno>
#include <chrono>
#include <cstdarg>
#include <cstdlib>
#include <cstring>
#include <ctime>
#include <filesystem>
#include <netinet/in.h>
#include <netinet/tcp.h>
#include <poll.h>
#include <sstream>
#include <strings.h>
#include <sys/socket.h>
#include <unistd.h>

namespace {
using namespace kqwire;

constexpr uint16_t k_uwServer = 0xFFFE;   // the sender of server messages
constexpr size_t k_ulCarSize = 70;
constexpr uint8_t k_ucStartRace = 12;     // the game's message that starts a race from the lobby
constexpr size_t k_ulReadSize = 4096;     // taken from one client per round, so none can crowd the others out
constexpr int k_iAcceptsPerRound = 16;
constexpr size_t k_ulSocketBuffer = 64 * 1024;
constexpr const char* k_a_szWeathers[] = {"daylight", "cloudy", "night", "dusk", "rain/snow"};

uint64_t fn_ullNowMs()
{
    return uint64_t(
        std::chrono::duration_cast<std::chrono::milliseconds>(std::chrono::steady_clock::now().time_since_epoch()).count());
}

std::string fn_szPlayer(const tdstLobbyClient& c)
{
    return "player " + std::to_string(c.uwId) + " \"" + c.szName + "\"";
}

bool fn_bServed(const tdstLobbyClient& c)
{
    return c.iSocket >= 0 && c.szLost.empty();
}

bool fn_bInGame(const tdstLobbyClient& c)
{
    return fn_bServed(c) && c.uwId != k_uwNoPlayer;
}

// The first reason counts: it is what the log gives when the client goes.
void fn_vLose(tdstLobbyClient& c, const std::string& szWhy)
{
    if (c.szLost.empty())
        c.szLost = szWhy;
}

size_t fn_ulWaiting(const tdstLobbyClient& c)
{
    return c.a_ucOutput.size() - c.ulOutputAt;
}

// Hands the socket what it takes now; what it does not take stays queued.
void fn_vFlush(tdstLobbyClient& c)
{
    for (int iTries = 0; iTries < 64 && fn_ulWaiting(c) > 0; ++iTries) {
        const ssize_t l =
            send(c.iSocket, c.a_ucOutput.data() + c.ulOutputAt, fn_ulWaiting(c), MSG_NOSIGNAL | MSG_DONTWAIT);
        if (l > 0) {
            c.ulOutputAt += size_t(l);
            c.ullLastTakenMs = fn_ullNowMs();
            continue;
        }
        if (l < 0 && errno == EINTR)
            continue;
        if (l < 0 && (errno == EAGAIN || errno == EWOULDBLOCK))
            break;
        fn_vLose(c, std::string("send failed: ") + (l < 0 ? std::strerror(errno) : "nothing taken"));
        return;
    }
    if (fn_ulWaiting(c) == 0) {
        c.a_ucOutput.clear();
        c.ulOutputAt = 0;
    } else if (c.ulOutputAt >= 65536 && c.ulOutputAt * 2 >= c.a_ucOutput.size()) {
        c.a_ucOutput.erase(c.a_ucOutput.begin(), c.a_ucOutput.begin() + long(c.ulOutputAt));
        c.ulOutputAt = 0;
    }
}

// Every frame to a client goes through its queue: sent at once when the
// socket takes it, else when it can; a client that lets too much wait is lost.
void fn_vSend(const tdstLobby* p, tdstLobbyClient& c, uint8_t ucType, const std::vector<uint8_t>& a_ucBody)
{
    if (!fn_bServed(c))
        return;
    const bool bWasEmpty = fn_ulWaiting(c) == 0;
    const std::vector<uint8_t> a = fn_a_ucFrame(ucType, a_ucBody);
    c.a_ucOutput.insert(c.a_ucOutput.end(), a.begin(), a.end());
    if (bWasEmpty) {
        c.ullLastTakenMs = fn_ullNowMs();
        fn_vFlush(c);
    }
    if (fn_ulWaiting(c) > p->stConfig.ulOutputLimit)
        fn_vLose(c, "more than " + std::to_string(p->stConfig.ulOutputLimit) + " bytes waiting for it");
}

std::vector<uint8_t> fn_a_ucId(uint16_t uw)
{
    std::vector<uint8_t> a;
    fn_vPut16(a, uw);
    return a;
}

tdstLobbyClient* fn_p_stFind(tdstLobby* p, uint16_t uwId)
{
    for (tdstLobbyClient& c : p->a_stClients)
        if (c.uwId == uwId && fn_bServed(c))
            return &c;
    return nullptr;
}

void fn_vToOthers(tdstLobby* p, const tdstLobbyClient& stFrom, uint8_t ucType, const std::vector<uint8_t>& a)
{
    for (tdstLobbyClient& c : p->a_stClients)
        if (&c != &stFrom && fn_bInGame(c))
            fn_vSend(p, c, ucType, a);
}

// A server message (101-107) to one player, through its personal callbacks.
void fn_vServerMessage(const tdstLobby* p, tdstLobbyClient& c, uint8_t ucId, const std::vector<uint8_t>& a_ucData)
{
    std::vector<uint8_t> a{ucId};
    fn_vPut16(a, k_uwServer);
    a.insert(a.end(), a_ucData.begin(), a_ucData.end());
    fn_vSend(p, c, S_PERSONAL, a);
}

// The record of a player name, made when it first plays; past the limit the
// name unused the longest (and not in the game now) is forgotten for it.
tdstLobbyRecord& fn_stRecord(tdstLobby* p, const std::string& szName)
{
    auto it = p->mapRecords.find(szName);
    if (it == p->mapRecords.end()) {
        if (p->mapRecords.size() >= p->stConfig.ulMaxRecords) {
            auto itOldest = p->mapRecords.end();
            for (auto itRecord = p->mapRecords.begin(); itRecord != p->mapRecords.end(); ++itRecord) {
                const bool bPlaying = std::any_of(p->a_stClients.begin(), p->a_stClients.end(), [&](const tdstLobbyClient& c) {
                    return fn_bInGame(c) && c.szName == itRecord->first;
                });
                if (!bPlaying && (itOldest == p->mapRecords.end() || itRecord->second.ullLastUse < itOldest->second.ullLastUse))
                    itOldest = itRecord;
            }
            if (itOldest != p->mapRecords.end())
                p->mapRecords.erase(itOldest);
        }
        it = p->mapRecords.emplace(szName, tdstLobbyRecord{}).first;
    }
    it->second.ullLastUse = ++p->ullRecordUses;
    return it->second;
}

std::vector<uint8_t> fn_a_ucStats(uint16_t uwId, const tdstLobbyRecord& r)
{
    std::vector<uint8_t> a;
    fn_vPut16(a, uwId);
    for (int32_t l : r.a_lStats)
        fn_vPut32(a, uint32_t(l));
    return a;
}

std::vector<uint8_t> fn_a_ucRecord(const tdstLobbyRecord& r)
{
    std::vector<uint8_t> a;
    for (int32_t l : r.a_lStats)
        fn_vPut32(a, uint32_t(l));
    a.push_back(r.ucFlags);
    for (const auto& a_ucCar : r.a_a_ucCars)
        a.insert(a.end(), a_ucCar, a_ucCar + k_ulCarSize);
    return a;
}

// The player in the game longest (the lowest id) is the master; everyone is told.
void fn_vElectMaster(tdstLobby* p)
{
    const tdstLobbyClient* p_stBest = nullptr;
    for (const tdstLobbyClient& c : p->a_stClients)
        if (fn_bInGame(c) && (!p_stBest || c.uwId < p_stBest->uwId))
            p_stBest = &c;
    if (!p_stBest) {
        if (p->uwMaster != k_uwNoPlayer)
            Lobby_Log(p, "no master: nobody is left in the game");
        p->uwMaster = k_uwNoPlayer;
        return;
    }
    p->uwMaster = p_stBest->uwId;
    Lobby_Log(p, "master is now %s", fn_szPlayer(*p_stBest).c_str());
    for (tdstLobbyClient& c : p->a_stClients)
        if (fn_bInGame(c))
            fn_vSend(p, c, S_NEW_MASTER, fn_a_ucId(p->uwMaster));
}

// The one way out of the server: whatever the reason, the others are told
// the player left, the count follows and a master who left is replaced.
void fn_vDrop(tdstLobby* p, tdstLobbyClient& c)
{
    const std::string szWhy = c.szLost.empty() ? std::string("closed") : c.szLost;
    if (c.uwId != k_uwNoPlayer)
        Lobby_Log(p, "%s left (connection %u): %s", fn_szPlayer(c).c_str(), c.ulConnection, szWhy.c_str());
    else
        Lobby_Log(p, "connection %u from %s closed: %s", c.ulConnection, c.szPeer.c_str(), szWhy.c_str());
    if (c.iSocket >= 0) {
        // What still waits (a refusal) gets its one chance, then the end of
        // the stream follows it.
        fn_vFlush(c);
        shutdown(c.iSocket, SHUT_WR);
        close(c.iSocket);
    }
    c.iSocket = -1;
    c.a_ucOutput.clear();
    c.ulOutputAt = 0;
    const uint16_t uwId = c.uwId;
    c.uwId = k_uwNoPlayer;
    if (uwId == k_uwNoPlayer)
        return;
    --p->iRegistered;
    for (tdstLobbyClient& o : p->a_stClients)
        if (fn_bInGame(o))
            fn_vSend(p, o, S_PLAYER_LEFT, fn_a_ucId(uwId));
    if (uwId == p->uwMaster)
        fn_vElectMaster(p);
}

// Drops every client found lost; telling the others may lose more of them,
// each dropped once.
void fn_vDropLost(tdstLobby* p)
{
    for (size_t ulPass = 0; ulPass <= p->a_stClients.size(); ++ulPass) {
        bool bDropped = false;
        for (tdstLobbyClient& c : p->a_stClients)
            if (c.iSocket >= 0 && !c.szLost.empty()) {
                fn_vDrop(p, c);
                bDropped = true;
            }
        if (!bDropped)
            break;
    }
}

uint16_t fn_uwNewId(tdstLobby* p)
{
    for (;;) {
        const uint16_t uw = p->uwNextId++;
        if (p->uwNextId >= k_uwServer)
            p->uwNextId = 1;
        if (uw != 0 && uw < k_uwServer && !fn_p_stFind(p, uw))
            return uw;
    }
}

void fn_vRegister(tdstLobby* p, tdstLobbyClient& c, const std::vector<uint8_t>& b)
{
    c.szName = fn_szText(b, 0, k_iNameSize);
    if (c.szName.empty())
        c.szName = "Player";
    c.uwId = fn_uwNewId(p);
    ++p->iRegistered;
    Lobby_Log(p, "%s joined the game (connection %u), %d in it", fn_szPlayer(c).c_str(), c.ulConnection,
              p->iRegistered.load());
    std::vector<uint8_t> a;
    fn_vPut16(a, c.uwId);
    fn_vPut16(a, 0);
    a.push_back(p->stConfig.ucExpectedPlayers);
    fn_vSend(p, c, S_MY_ID, a);
    for (const tdstLobbyClient& o : p->a_stClients) {
        if (&o == &c || !fn_bInGame(o))
            continue;
        std::vector<uint8_t> n = fn_a_ucId(o.uwId);
        n.insert(n.end(), o.szName.begin(), o.szName.end());
        fn_vSend(p, c, S_NEW_PLAYER, n);
        for (int iSlot = 0; iSlot < 2; ++iSlot) {
            if (o.a_a_ucData[iSlot].empty())
                continue;
            std::vector<uint8_t> d = fn_a_ucId(o.uwId);
            d.push_back(uint8_t(iSlot));
            d.insert(d.end(), o.a_a_ucData[iSlot].begin(), o.a_a_ucData[iSlot].end());
            fn_vSend(p, c, S_DATA, d);
        }
    }
    std::vector<uint8_t> n = fn_a_ucId(c.uwId);
    n.insert(n.end(), c.szName.begin(), c.szName.end());
    fn_vToOthers(p, c, S_NEW_PLAYER, n);
    if (p->uwMaster == k_uwNoPlayer)
        fn_vElectMaster(p);
    else
        fn_vSend(p, c, S_NEW_MASTER, fn_a_ucId(p->uwMaster));
    std::vector<uint8_t> r = fn_a_ucId(c.uwId);
    const std::vector<uint8_t> a_ucRecord = fn_a_ucRecord(fn_stRecord(p, c.szName));
    r.insert(r.end(), a_ucRecord.begin(), a_ucRecord.end());
    fn_vSend(p, c, S_INFOS, r);
}

// Server messages 1-23: false when the message breaks the protocol.
bool fn_bToServer(tdstLobby* p, tdstLobbyClient& c, const std::vector<uint8_t>& b)
{
    if (b.empty() || b[0] < 1 || b[0] > 23)
        return false;
    const uint8_t ucId = b[0];
    const std::vector<uint8_t> d(b.begin() + 1, b.end());
    tdstLobbyRecord& r = fn_stRecord(p, c.szName);
    switch (ucId) {
    case 18: fn_vServerMessage(p, c, 102, fn_a_ucStats(c.uwId, r)); break;
    case 19:
        if (d.size() >= 4) {
            const uint32_t ulIndex = fn_ulGet32(d.data());
            if (ulIndex < 5) {
                std::vector<uint8_t> a{uint8_t(ulIndex)};
                a.insert(a.end(), r.a_a_ucCars[ulIndex], r.a_a_ucCars[ulIndex] + k_ulCarSize);
                fn_vServerMessage(p, c, 101, a);
            }
        }
        break;
    case 12:
        if (d.size() >= 2) {
            const tdstLobbyClient* o = fn_p_stFind(p, fn_uwGet16(d.data()));
            if (o)
                fn_vServerMessage(p, c, 102, fn_a_ucStats(o->uwId, fn_stRecord(p, o->szName)));
        }
        break;
    case 21:
        // Only the master drops players.
        if (d.size() >= 2 && c.uwId == p->uwMaster) {
            tdstLobbyClient* o = fn_p_stFind(p, fn_uwGet16(d.data()));
            if (o && o != &c)
                fn_vLose(*o, "dropped by the master");
        }
        break;
    case 11:
        if (d.size() == 489) {
            // Each entry: player id, prize money. Every machine of the race
            // sends the whole table: only the sender's own entry counts, so
            // a race adds once to each player's money and race count and no
            // player adds to another's. Entries stand at their finishing
            // position: the first one's player won, the others lost.
            const uint8_t ucCount = std::min<uint8_t>(d[0], 8);
            for (uint8_t i = 0; i < ucCount; ++i) {
                const uint8_t* e = d.data() + 1 + 61 * i;
                if (fn_uwGet16(e) == c.uwId) {
                    r.a_lStats[1] += int32_t(fn_ulGet32(e + 2));
                    r.a_lStats[2] += 1;
                    r.a_lStats[i == 0 ? 4 : 5] += 1;
                    break;
                }
            }
            fn_vServerMessage(p, c, 106, {1});
        } else {
            fn_vServerMessage(p, c, 106, {0});
        }
        break;
    case 1: case 2: case 3: case 4: case 5: case 6: case 7: case 8: case 13: case 22: {
        std::vector<uint8_t> a;
        fn_vPut32(a, ucId);
        a.push_back(1);
        fn_vServerMessage(p, c, 104, a);
        break;
    }
    default: break;
    }
    return true;
}

// One frame from a client: empty when it is served, else why it is dropped.
std::string fn_szHandle(tdstLobby* p, tdstLobbyClient& c, const tdstFrame& f)
{
    const std::vector<uint8_t>& b = f.a_ucBody;
    const bool bRegistered = c.uwId != k_uwNoPlayer;
    const std::string szBad = "broke the protocol (message " + std::to_string(f.ucType) + ")";
    switch (f.ucType) {
    case C_HELLO: {
        std::vector<uint8_t> a{p->stConfig.ucExpectedPlayers};
        a.insert(a.end(), p->stConfig.szDescription.begin(), p->stConfig.szDescription.end());
        fn_vSend(p, c, S_GAME, a);
        return "";
    }
    case C_REGISTER:
        if (bRegistered)
            return szBad;
        if (p->iRegistered >= k_iLobbyMaxPlayers) {
            // The game is full: the newcomer is told so and closed, as a
            // connection beyond the most is; nobody in the game hears of it.
            Lobby_Log(p, "refused \"%s\" (connection %u): the game has %d players already",
                      fn_szText(b, 0, k_iNameSize).c_str(), c.ulConnection, k_iLobbyMaxPlayers);
            fn_vSend(p, c, S_REFUSED, {});
            return "the game is full";
        }
        fn_vRegister(p, c, b);
        return "";
    case C_TIME: {
        std::vector<uint8_t> a;
        fn_vPut32(a, Lobby_ServerTime(p));
        fn_vSend(p, c, S_TIME, a);
        return "";
    }
    case C_LEAVE: return "left the game";
    default: break;
    }
    if (!bRegistered)
        return szBad;
    switch (f.ucType) {
    case C_TO_ALL: {
        if (b.size() < 1 + k_ulMinPersonal || b.size() > 1 + k_ulMaxPersonal || b[0] > k_iMaxPlayerMessageId)
            return szBad;
        if (b[0] == k_ucStartRace && c.uwId == p->uwMaster)
            Lobby_Log(p, "race start: the master, %s, starts the race of %d players", fn_szPlayer(c).c_str(),
                      p->iRegistered.load());
        std::vector<uint8_t> a{b[0]};
        fn_vPut16(a, c.uwId);
        a.insert(a.end(), b.begin() + 1, b.end());
        fn_vToOthers(p, c, S_PERSONAL, a);
        return "";
    }
    case C_TO_ONE: {
        if (b.size() < 3 + k_ulMinPersonal || b.size() > 3 + k_ulMaxPersonal || b[0] > k_iMaxPlayerMessageId)
            return szBad;
        if (tdstLobbyClient* o = fn_p_stFind(p, fn_uwGet16(b.data() + 1))) {
            std::vector<uint8_t> a{b[0]};
            fn_vPut16(a, c.uwId);
            a.insert(a.end(), b.begin() + 3, b.end());
            fn_vSend(p, *o, S_PERSONAL, a);
        }
        return "";
    }
    case C_SET_DATA: {
        if (b.empty() || b[0] > 1 || b.size() > 1 + 1024)
            return szBad;
        c.a_a_ucData[b[0]] = std::vector<uint8_t>(b.begin() + 1, b.end());
        std::vector<uint8_t> a = fn_a_ucId(c.uwId);
        a.insert(a.end(), b.begin(), b.end());
        fn_vToOthers(p, c, S_DATA, a);
        return "";
    }
    case C_TO_SERVER: return fn_bToServer(p, c, b) ? "" : szBad;
    default: return szBad;
    }
}

// Takes in what client i sent and answers it.
void fn_vTakeIn(tdstLobby* p, size_t i)
{
    uint8_t a_ucBuffer[k_ulReadSize];
    const ssize_t l = recv(p->a_stClients[i].iSocket, a_ucBuffer, sizeof a_ucBuffer, MSG_DONTWAIT);
    if (l <= 0) {
        if (l < 0 && (errno == EAGAIN || errno == EWOULDBLOCK || errno == EINTR))
            return;
        fn_vLose(p->a_stClients[i], l == 0 ? "hung up" : std::string("connection failed: ") + std::strerror(errno));
        return;
    }
    tdstLobbyClient& c = p->a_stClients[i];
    c.a_ucReceived.insert(c.a_ucReceived.end(), a_ucBuffer, a_ucBuffer + l);
    std::vector<tdstFrame> a_stFrames;
    const bool bWhole = fn_bTakeFrames(c.a_ucReceived, a_stFrames);
    for (const tdstFrame& f : a_stFrames) {
        if (!fn_bServed(c))
            return;
        const std::string szWhy = fn_szHandle(p, c, f);
        if (!szWhy.empty())
            fn_vLose(c, szWhy);
    }
    if (!bWhole)
        fn_vLose(c, "sent a broken frame");
}

std::string fn_szAddress(const sockaddr_in& a)
{
    char sz[INET_ADDRSTRLEN] = "?";
    inet_ntop(AF_INET, &a.sin_addr, sz, sizeof sz);
    return std::string(sz) + ":" + std::to_string(ntohs(a.sin_port));
}

void fn_vAccept(tdstLobby* p)
{
    for (int iAccepted = 0; iAccepted < k_iAcceptsPerRound; ++iAccepted) {
        sockaddr_in a{};
        socklen_t ulLength = sizeof a;
        const int s = accept4(p->iListen, reinterpret_cast<sockaddr*>(&a), &ulLength, SOCK_NONBLOCK | SOCK_CLOEXEC);
        if (s < 0) {
            if (errno != EAGAIN && errno != EWOULDBLOCK && errno != EINTR && errno != ECONNABORTED)
                Lobby_Log(p, "cannot take a connection: %s", std::strerror(errno));
            return;
        }
        const std::string szPeer = fn_szAddress(a);
        if (p->a_stClients.size() >= p->stConfig.ulMaxConnections) {
            // Told why before it goes: the refusal, then the end of the stream.
            Lobby_Log(p, "refused a connection from %s: %u connections already", szPeer.c_str(),
                      unsigned(p->a_stClients.size()));
            const std::vector<uint8_t> a_ucRefusal = fn_a_ucFrame(S_REFUSED, {});
            [[maybe_unused]] const ssize_t l = send(s, a_ucRefusal.data(), a_ucRefusal.size(), MSG_NOSIGNAL | MSG_DONTWAIT);
            shutdown(s, SHUT_WR);
            close(s);
            continue;
        }
        int iOne = 1;
        setsockopt(s, IPPROTO_TCP, TCP_NODELAY, &iOne, sizeof iOne);
        // What a client has not taken waits in its queue, where it is
        // counted against the limit, rather than in a kernel buffer that
        // grows to megabytes.
        int iSendBuffer = int(k_ulSocketBuffer);
        setsockopt(s, SOL_SOCKET, SO_SNDBUF, &iSendBuffer, sizeof iSendBuffer);
        tdstLobbyClient c;
        c.iSocket = s;
        c.ulConnection = p->ulNextConnection++;
        c.szPeer = szPeer;
        c.ullConnectedMs = c.ullLastTakenMs = fn_ullNowMs();
        Lobby_Log(p, "connection %u from %s", c.ulConnection, szPeer.c_str());
        p->a_stClients.push_back(std::move(c));
    }
}

// Connections that never registered, and clients that take nothing of
// what waits for them.
void fn_vCheckTimes(tdstLobby* p)
{
    const uint64_t ullNow = fn_ullNowMs();
    for (tdstLobbyClient& c : p->a_stClients) {
        if (!fn_bServed(c))
            continue;
        if (c.uwId == k_uwNoPlayer && ullNow - c.ullConnectedMs > p->stConfig.ulRegisterLimitMs)
            fn_vLose(c, "not in the game after " + std::to_string(p->stConfig.ulRegisterLimitMs) + " ms");
        else if (fn_ulWaiting(c) > 0 && ullNow - c.ullLastTakenMs > p->stConfig.ulStallLimitMs)
            fn_vLose(c, "took nothing of what waits for it for " + std::to_string(p->stConfig.ulStallLimitMs) + " ms");
    }
}

// ---- the config ---------------------------------------------------------

bool fn_bParseNumber(const std::string& sz, long lMin, long lMax, long* p_l)
{
    if (sz.empty() || sz.size() > 9 || !std::all_of(sz.begin(), sz.end(), [](char ch) { return ch >= '0' && ch <= '9'; }))
        return false;
    const long l = std::strtol(sz.c_str(), nullptr, 10);
    if (l < lMin || l > lMax)
        return false;
    *p_l = l;
    return true;
}

// An entry of a folder, whatever its case (the game's paths ignore case).
std::filesystem::path fn_FindEntry(const std::filesystem::path& folder, const std::string& szName)
{
    std::error_code ec;
    for (const auto& stEntry : std::filesystem::directory_iterator(folder, ec))
        if (strcasecmp(stEntry.path().filename().c_str(), szName.c_str()) == 0)
            return stEntry.path();
    return {};
}

// The track folders of the data set below szGameFolder, in name order.
std::vector<std::string> fn_a_szTracks(const std::string& szGameFolder)
{
    std::vector<std::string> a;
    std::filesystem::path tracks = fn_FindEntry(szGameFolder, "Databin");
    if (!tracks.empty())
        tracks = fn_FindEntry(tracks, "Tracks");
    std::error_code ec;
    if (!tracks.empty())
        for (const auto& stEntry : std::filesystem::directory_iterator(tracks, ec))
            if (stEntry.is_directory(ec))
                a.push_back(stEntry.path().filename().string());
    std::sort(a.begin(), a.end());
    return a;
}

} // namespace

bool Lobby_CheckConfig(const tdstLobbyConfig& st, const std::string& szGameFolder, std::string* p_szError)
{
    std::vector<std::string> a_szProblems;
    if (!st.szAddress.empty()) {
        in_addr stAddress{};
        if (inet_pton(AF_INET, st.szAddress.c_str(), &stAddress) != 1)
            a_szProblems.push_back("Address=" + st.szAddress + " is not an IPv4 address of this machine (such as 127.0.0.1)");
    }
    if (st.ucExpectedPlayers < 1 || st.ucExpectedPlayers > k_iLobbyMaxPlayers)
        a_szProblems.push_back("Players=" + std::to_string(st.ucExpectedPlayers) + " is not 1 to " +
                               std::to_string(k_iLobbyMaxPlayers));
    // "track mirrored kind reversed weather", as the game reads it.
    std::istringstream in(st.szDescription);
    std::vector<std::string> a_szWords;
    for (std::string sz; in >> sz;)
        a_szWords.push_back(sz);
    const std::string szDescription = "Description=" + st.szDescription;
    long l = 0;
    if (st.szDescription.size() > 1000 || a_szWords.size() != 5) {
        a_szProblems.push_back(szDescription + " is not \"track mirrored kind reversed weather\"");
    } else {
        const std::vector<std::string> a_szTracks = fn_a_szTracks(szGameFolder);
        if (std::none_of(a_szTracks.begin(), a_szTracks.end(),
                         [&](const std::string& sz) { return strcasecmp(sz.c_str(), a_szWords[0].c_str()) == 0; })) {
            std::string szKnown;
            for (const std::string& sz : a_szTracks)
                szKnown += (szKnown.empty() ? "" : ", ") + sz;
            a_szProblems.push_back(szDescription + ": the data set has no track " + a_szWords[0] + " (its tracks: " +
                                   (szKnown.empty() ? "none found in " + szGameFolder : szKnown) + ")");
        }
        if (!fn_bParseNumber(a_szWords[1], 0, 1, &l))
            a_szProblems.push_back(szDescription + ": mirrored is " + a_szWords[1] + ", not 0 or 1");
        if (!fn_bParseNumber(a_szWords[2], 0, 255, &l))
            a_szProblems.push_back(szDescription + ": race kind is " + a_szWords[2] +
                                   ", not a number (1 a single race, another a championship)");
        if (!fn_bParseNumber(a_szWords[3], 0, 1, &l))
            a_szProblems.push_back(szDescription + ": reversed is " + a_szWords[3] + ", not 0 or 1");
        if (std::find(std::begin(k_a_szWeathers), std::end(k_a_szWeathers), a_szWords[4]) == std::end(k_a_szWeathers))
            a_szProblems.push_back(szDescription + ": weather is " + a_szWords[4] +
                                   ", not daylight, cloudy, night, dusk or rain/snow");
    }
    std::string szError;
    for (const std::string& sz : a_szProblems)
        szError += (szError.empty() ? "" : "; ") + sz;
    if (p_szError)
        *p_szError = szError;
    return szError.empty();
}

bool Lobby_ReadConfig(const std::string& szPath, const std::string& szGameFolder, tdstLobbyConfig* p_stConfig,
                      std::string* p_szError)
{
    tdstLobbyConfig st = *p_stConfig;
    std::vector<std::string> a_szProblems;
    const bool bRead = kqini::fn_bReadIni(szPath, [&](const std::string& szSection, const std::string& szKey,
                                                      const std::string& szValue) {
        long l = 0;
        if (szSection == "LOBBY" && szKey == "Address") {
            st.szAddress = szValue;
        } else if (szSection == "LOBBY" && szKey == "Port") {
            if (fn_bParseNumber(szValue, 1, 65535, &l))
                st.uwPort = uint16_t(l);
            else
                a_szProblems.push_back("Port=" + szValue + " is not a port (1 to 65535)");
        } else if (szSection == "GAME" && szKey == "Description") {
            st.szDescription = szValue;
        } else if (szSection == "GAME" && szKey == "Players") {
            if (fn_bParseNumber(szValue, 1, k_iLobbyMaxPlayers, &l))
                st.ucExpectedPlayers = uint8_t(l);
            else
                a_szProblems.push_back("Players=" + szValue + " is not 1 to " + std::to_string(k_iLobbyMaxPlayers));
        } else {
            a_szProblems.push_back("unknown key " + szKey + " in [" + szSection + "]");
        }
    });
    std::string szError;
    if (!bRead) {
        szError = szPath + ": cannot be read";
    } else {
        std::string szChecks;
        if (!Lobby_CheckConfig(st, szGameFolder, &szChecks))
            a_szProblems.push_back(szChecks);
        for (const std::string& sz : a_szProblems)
            szError += (szError.empty() ? szPath + ": " : "; ") + sz;
    }
    if (p_szError)
        *p_szError = szError;
    if (!szError.empty())
        return false;
    *p_stConfig = st;
    return true;
}

void Lobby_Log(const tdstLobby* p, const char* szFormat, ...)
{
    if (!p->p_stLog)
        return;
    const std::time_t t = std::time(nullptr);
    std::tm stTime{};
    localtime_r(&t, &stTime);
    char szStamp[32];
    std::strftime(szStamp, sizeof szStamp, "%Y-%m-%d %H:%M:%S", &stTime);
    char szLine[1024];
    va_list stArgs;
    va_start(stArgs, szFormat);
    std::vsnprintf(szLine, sizeof szLine, szFormat, stArgs);
    va_end(stArgs);
    std::fprintf(p->p_stLog, "%s dmlobby: %s\n", szStamp, szLine);
    std::fflush(p->p_stLog);
}

bool Lobby_Start(tdstLobby* p, const tdstLobbyConfig& stConfig)
{
    p->stConfig = stConfig;
    p->ullStartMs = fn_ullNowMs();
    p->uwNextId = 1;
    p->uwMaster = k_uwNoPlayer;
    p->ulNextConnection = 1;
    p->a_stClients.clear();
    p->bStop = false;
    p->iRegistered = 0;
    sockaddr_in a{};
    a.sin_family = AF_INET;
    a.sin_port = htons(stConfig.uwPort);
    a.sin_addr.s_addr = htonl(INADDR_ANY);
    if (!stConfig.szAddress.empty() && inet_pton(AF_INET, stConfig.szAddress.c_str(), &a.sin_addr) != 1)
        return false;
    p->iListen = socket(AF_INET, SOCK_STREAM | SOCK_NONBLOCK | SOCK_CLOEXEC, 0);
    if (p->iListen < 0)
        return false;
    int iOne = 1;
    setsockopt(p->iListen, SOL_SOCKET, SO_REUSEADDR, &iOne, sizeof iOne);
    socklen_t ulLength = sizeof a;
    if (bind(p->iListen, reinterpret_cast<sockaddr*>(&a), sizeof a) != 0 || listen(p->iListen, SOMAXCONN) != 0 ||
        getsockname(p->iListen, reinterpret_cast<sockaddr*>(&a), &ulLength) != 0) {
        const int iError = errno;
        close(p->iListen);
        p->iListen = -1;
        errno = iError;
        return false;
    }
    p->uwPort = ntohs(a.sin_port);
    Lobby_Log(p, "listening on %s%s, serving \"%s\" for %u players", fn_szAddress(a).c_str(),
              stConfig.szAddress.empty() ? " (every interface)" : "", stConfig.szDescription.c_str(),
              unsigned(stConfig.ucExpectedPlayers));
    return true;
}

void Lobby_RunOnce(tdstLobby* p, int iWaitMs)
{
    std::vector<pollfd> a_stPoll{{p->iListen, POLLIN, 0}};
    for (const tdstLobbyClient& c : p->a_stClients)
        a_stPoll.push_back({c.iSocket, short(POLLIN | (fn_ulWaiting(c) > 0 ? POLLOUT : 0)), 0});
    if (poll(a_stPoll.data(), a_stPoll.size(), iWaitMs) > 0) {
        // The clients known before this round; new ones come in after them.
        const size_t ulClients = p->a_stClients.size();
        for (size_t i = 0; i < ulClients; ++i) {
            const short wEvents = a_stPoll[i + 1].revents;
            if ((wEvents & POLLOUT) && fn_bServed(p->a_stClients[i]))
                fn_vFlush(p->a_stClients[i]);
            if ((wEvents & (POLLIN | POLLHUP | POLLERR)) && fn_bServed(p->a_stClients[i]))
                fn_vTakeIn(p, i);
        }
        if (a_stPoll[0].revents & POLLIN)
            fn_vAccept(p);
    }
    fn_vCheckTimes(p);
    fn_vDropLost(p);
    p->a_stClients.erase(std::remove_if(p->a_stClients.begin(), p->a_stClients.end(),
                                        [](const tdstLobbyClient& c) { return c.iSocket < 0; }),
                         p->a_stClients.end());
}

void Lobby_Run(tdstLobby* p)
{
    while (!p->bStop)
        Lobby_RunOnce(p, 50);
}

void Lobby_Close(tdstLobby* p)
{
    for (tdstLobbyClient& c : p->a_stClients)
        if (c.iSocket >= 0)
            close(c.iSocket);
    p->a_stClients.clear();
    if (p->iListen >= 0)
        close(p->iListen);
    p->iListen = -1;
    p->iRegistered = 0;
    p->uwMaster = k_uwNoPlayer;
}

uint32_t Lobby_ServerTime(const tdstLobby* p)
{
    return uint32_t(1000 + (fn_ullNowMs() - p->ullStartMs) / 1000);
}
