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
#include <fcntl.h>
#include <fstream>
#include <netdb.h>
#include <sys/socket.h>
#include <sys/uio.h>
#include <unistd.h>

#include "win32_file.h"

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
    return "player " + std::to_string(c.uwId) + " \"" + Lobby_LogText(c.szName) + "\"";
}

// Who a line about a connection names: the player once it has joined.
std::string fn_szWho(const tdstLobbyClient& c)
{
    if (c.uwId != k_uwNoPlayer)
        return fn_szPlayer(c);
    return "connection " + std::to_string(c.ulConnection) + " from " + c.szPeer;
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
    return c.ulWaiting;
}

// The first queued frame is gone: taken by the socket, or purged.
void fn_vPopFront(tdstLobbyClient& c)
{
    const tdstLobbyQueued& q = c.a_stOutput.front();
    const size_t ulLeft = q.a_ucFrame.size() - c.ulOutputAt;
    c.ulWaiting -= ulLeft;
    auto it = c.mapWaitingBy.find(q.ulOwner);
    if (it != c.mapWaitingBy.end() && (it->second -= std::min(it->second, ulLeft)) == 0)
        c.mapWaitingBy.erase(it);
    c.a_stOutput.pop_front();
    c.ulOutputAt = 0;
}

// Hands the socket what it takes now; what it does not take stays queued.
void fn_vFlush(tdstLobbyClient& c)
{
    for (int iTries = 0; iTries < 64 && fn_ulWaiting(c) > 0; ++iTries) {
        iovec a_stParts[64];
        int iParts = 0;
        size_t ulAt = c.ulOutputAt;
        for (auto it = c.a_stOutput.begin(); it != c.a_stOutput.end() && iParts < 64; ++it, ulAt = 0)
            a_stParts[iParts++] = {it->a_ucFrame.data() + ulAt, it->a_ucFrame.size() - ulAt};
        msghdr stMessage{};
        stMessage.msg_iov = a_stParts;
        stMessage.msg_iovlen = size_t(iParts);
        const ssize_t l = sendmsg(c.iSocket, &stMessage, MSG_NOSIGNAL | MSG_DONTWAIT);
        if (l > 0) {
            size_t ulTaken = size_t(l);
            while (ulTaken > 0) {
                const size_t ulFront = c.a_stOutput.front().a_ucFrame.size() - c.ulOutputAt;
                if (ulTaken < ulFront) {
                    c.ulOutputAt += ulTaken;
                    c.ulWaiting -= ulTaken;
                    auto itBy = c.mapWaitingBy.find(c.a_stOutput.front().ulOwner);
                    if (itBy != c.mapWaitingBy.end())
                        itBy->second -= std::min(itBy->second, ulTaken);
                    break;
                }
                ulTaken -= ulFront;
                fn_vPopFront(c);
            }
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
}

// Every frame to a client goes through its queue: sent at once when the
// socket takes it, else when it can. Its bytes are charged to the
// connection whose message is being answered, never to the one it waits for.
void fn_vSend(tdstLobby* p, tdstLobbyClient& c, uint8_t ucType, const std::vector<uint8_t>& a_ucBody)
{
    if (!fn_bServed(c))
        return;
    const bool bWasEmpty = fn_ulWaiting(c) == 0;
    tdstLobbyQueued q;
    q.a_ucFrame = fn_a_ucFrame(ucType, a_ucBody);
    if (p->p_stCharged) {
        q.ulOwner = p->p_stCharged->ulConnection;
        p->p_stCharged->llBudget -= int64_t(q.a_ucFrame.size());
    }
    c.ulWaiting += q.a_ucFrame.size();
    c.mapWaitingBy[q.ulOwner] += q.a_ucFrame.size();
    c.a_stOutput.push_back(std::move(q));
    if (bWasEmpty) {
        c.ullLastTakenMs = fn_ullNowMs();
        fn_vFlush(c);
    }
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
void fn_vServerMessage(tdstLobby* p, tdstLobbyClient& c, uint8_t ucId, const std::vector<uint8_t>& a_ucData)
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
        p->bRecordsChanged = true;
    }
    it->second.ullLastUse = ++p->ullRecordUses;
    return it->second;
}

// A record's count grows by a step without passing what 32 bits hold:
// false when it stopped there.
bool fn_bAddSaturated(int32_t& l, int32_t lStep)
{
    const int64_t ll = int64_t(l) + lStep;
    l = int32_t(std::clamp<int64_t>(ll, INT32_MIN, INT32_MAX));
    return ll == l;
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
    c.a_stOutput.clear();
    c.mapWaitingBy.clear();
    c.ulOutputAt = 0;
    c.ulWaiting = 0;
    if (c.bFlooder) {
        // Its flood is not the others' to read: what none of them has begun
        // to take goes with it.
        for (tdstLobbyClient& o : p->a_stClients) {
            if (&o == &c || o.a_stOutput.empty())
                continue;
            std::deque<tdstLobbyQueued> a_stKept;
            for (size_t i = 0; i < o.a_stOutput.size(); ++i)
                if (o.a_stOutput[i].ulOwner != c.ulConnection || (i == 0 && o.ulOutputAt > 0))
                    a_stKept.push_back(std::move(o.a_stOutput[i]));
            o.a_stOutput = std::move(a_stKept);
            o.ulWaiting = 0;
            for (size_t i = 0; i < o.a_stOutput.size(); ++i)
                o.ulWaiting += o.a_stOutput[i].a_ucFrame.size() - (i == 0 ? o.ulOutputAt : 0);
            o.mapWaitingBy.erase(c.ulConnection);
            if (!o.a_stOutput.empty() && o.a_stOutput.front().ulOwner == c.ulConnection)
                o.mapWaitingBy[c.ulConnection] = o.a_stOutput.front().a_ucFrame.size() - o.ulOutputAt;
        }
    }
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
    case 11: {
        // Each entry: player id, prize money. Every machine of the race
        // sends the whole table: only the sender's own entry counts, so a
        // race adds once to each player's money and race count and no
        // player adds to another's. Entries stand at their finishing
        // position: the first one's player won, the others lost.
        std::string szRefused;
        if (d.size() != 489)
            szRefused = std::to_string(d.size()) + " bytes, not 489";
        else if (d[0] > 8)
            szRefused = std::to_string(d[0]) + " entries, more than 8";
        const uint8_t* e = nullptr;
        size_t ulPosition = 0;
        for (size_t i = 0; szRefused.empty() && i < d[0]; ++i)
            if (fn_uwGet16(d.data() + 1 + 61 * i) == c.uwId) {
                e = d.data() + 1 + 61 * i;
                ulPosition = i;
                break;
            }
        const int32_t lPrize = e ? int32_t(fn_ulGet32(e + 2)) : 0;
        if (szRefused.empty() && lPrize < 0)
            szRefused = "a prize of " + std::to_string(lPrize);
        if (!szRefused.empty()) {
            Lobby_Log(p, "race results of %s refused: %s", fn_szPlayer(c).c_str(), szRefused.c_str());
            fn_vServerMessage(p, c, 106, {0});
            break;
        }
        if (e) {
            if (!fn_bAddSaturated(r.a_lStats[1], lPrize))
                Lobby_Log(p, "the money of %s stays at %d, the most a record holds (a prize of %d)",
                          fn_szPlayer(c).c_str(), r.a_lStats[1], lPrize);
            fn_bAddSaturated(r.a_lStats[2], 1);
            fn_bAddSaturated(r.a_lStats[ulPosition == 0 ? 4 : 5], 1);
            p->bRecordsChanged = true;
        }
        fn_vServerMessage(p, c, 106, {1});
        break;
    }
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
                      Lobby_LogText(fn_szText(b, 0, k_iNameSize)).c_str(), c.ulConnection, k_iLobbyMaxPlayers);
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
    p->p_stCharged = &c;
    for (const tdstFrame& f : a_stFrames) {
        if (!fn_bServed(c))
            break;
        const std::string szWhy = fn_szHandle(p, c, f);
        if (!szWhy.empty())
            fn_vLose(c, szWhy);
    }
    p->p_stCharged = nullptr;
    if (!bWhole)
        fn_vLose(c, "sent a broken frame");
}

// The host part of an address as the log and the per-address limit give
// it: IPv4 as itself also when it came over an IPv6 socket.
std::string fn_szHostOf(const sockaddr_storage& a)
{
    char sz[INET6_ADDRSTRLEN] = "?";
    if (a.ss_family == AF_INET) {
        inet_ntop(AF_INET, &reinterpret_cast<const sockaddr_in&>(a).sin_addr, sz, sizeof sz);
        return sz;
    }
    const in6_addr& st6 = reinterpret_cast<const sockaddr_in6&>(a).sin6_addr;
    if (IN6_IS_ADDR_V4MAPPED(&st6)) {
        inet_ntop(AF_INET, st6.s6_addr + 12, sz, sizeof sz);
        return sz;
    }
    inet_ntop(AF_INET6, &st6, sz, sizeof sz);
    return sz;
}

std::string fn_szAddress(const sockaddr_storage& a)
{
    const std::string szHost = fn_szHostOf(a);
    const uint16_t uwPort = ntohs(a.ss_family == AF_INET ? reinterpret_cast<const sockaddr_in&>(a).sin_port
                                                         : reinterpret_cast<const sockaddr_in6&>(a).sin6_port);
    return (szHost.find(':') != std::string::npos ? "[" + szHost + "]" : szHost) + ":" + std::to_string(uwPort);
}

// The addresses an Address value names for listening: a literal (IPv6 may
// stand in brackets) or a host name. Empty: every interface. 0 or a
// getaddrinfo error.
int fn_iResolve(const std::string& szAddress, uint16_t uwPort, addrinfo** p_p_stOut)
{
    std::string szHost = szAddress;
    if (szHost.size() >= 2 && szHost.front() == '[' && szHost.back() == ']')
        szHost = szHost.substr(1, szHost.size() - 2);
    else if (szHost.find_first_of("[]") != std::string::npos)
        return EAI_NONAME;
    addrinfo stHints{};
    stHints.ai_family = AF_UNSPEC;
    stHints.ai_socktype = SOCK_STREAM;
    stHints.ai_flags = AI_PASSIVE | AI_NUMERICSERV;
    const std::string szPort = std::to_string(uwPort);
    return getaddrinfo(szHost.empty() ? nullptr : szHost.c_str(), szPort.c_str(), &stHints, p_p_stOut);
}

// A refusal of a newcomer: told why before it goes (the refusal, then the
// end of the stream); logged once a minute for one address at most, so a
// host flooding connections cannot flood the log.
void fn_vRefuse(tdstLobby* p, int s, const std::string& szHost, const std::string& szPeer, const std::string& szWhy)
{
    const std::vector<uint8_t> a_ucRefusal = fn_a_ucFrame(S_REFUSED, {});
    [[maybe_unused]] const ssize_t l = send(s, a_ucRefusal.data(), a_ucRefusal.size(), MSG_NOSIGNAL | MSG_DONTWAIT);
    shutdown(s, SHUT_WR);
    close(s);
    const uint64_t ullNow = fn_ullNowMs();
    if (p->mapRefusals.size() > 4096)
        std::erase_if(p->mapRefusals, [&](const auto& st) { return ullNow - st.second.ullLoggedMs >= 60000; });
    tdstLobbyRefusals& st = p->mapRefusals[szHost];
    if (st.ullLoggedMs != 0 && ullNow - st.ullLoggedMs < 60000) {
        ++st.ulUnlogged;
        return;
    }
    const std::string szUnlogged =
        st.ulUnlogged ? " (" + std::to_string(st.ulUnlogged) + " more refused from it since the last such line)" : "";
    Lobby_Log(p, "refused a connection from %s: %s%s; its next refusals within a minute go unlogged", szPeer.c_str(),
              szWhy.c_str(), szUnlogged.c_str());
    st.ullLoggedMs = ullNow;
    st.ulUnlogged = 0;
}

void fn_vAccept(tdstLobby* p)
{
    for (int iAccepted = 0; iAccepted < k_iAcceptsPerRound; ++iAccepted) {
        sockaddr_storage a{};
        socklen_t ulLength = sizeof a;
        const int s = accept4(p->iListen, reinterpret_cast<sockaddr*>(&a), &ulLength, SOCK_NONBLOCK | SOCK_CLOEXEC);
        if (s < 0) {
            if (errno != EAGAIN && errno != EWOULDBLOCK && errno != EINTR && errno != ECONNABORTED)
                Lobby_Log(p, "cannot take a connection: %s", std::strerror(errno));
            return;
        }
        const std::string szPeer = fn_szAddress(a), szHost = fn_szHostOf(a);
        if (p->a_stClients.size() >= p->stConfig.ulMaxConnections) {
            fn_vRefuse(p, s, szHost, szPeer, std::to_string(p->a_stClients.size()) + " connections already");
            continue;
        }
        const size_t ulFromThere = size_t(std::count_if(p->a_stClients.begin(), p->a_stClients.end(), [&](const tdstLobbyClient& c) {
            return c.iSocket >= 0 && c.szHost == szHost;
        }));
        if (ulFromThere >= p->stConfig.ulMaxPerAddress) {
            fn_vRefuse(p, s, szHost, szPeer, std::to_string(ulFromThere) + " connections from " + szHost + " already");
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
        c.szHost = szHost;
        c.ullConnectedMs = c.ullLastTakenMs = c.ullBudgetAtMs = fn_ullNowMs();
        c.llBudget = p->stConfig.ulSendBurst;
        Lobby_Log(p, "connection %u from %s", c.ulConnection, szPeer.c_str());
        p->a_stClients.push_back(std::move(c));
    }
}

// A connection may be read while its budget is not spent.
bool fn_bReadable(const tdstLobbyClient& c)
{
    return c.llBudget >= 0;
}

// Budgets refill at the rate; a connection over it for too long is dropped
// as a flooder. Connections that never registered, and clients whose own
// slowness leaves ordinary traffic waiting (or that take nothing of it).
void fn_vCheckTimes(tdstLobby* p)
{
    const uint64_t ullNow = fn_ullNowMs();
    const tdstLobbyConfig& st = p->stConfig;
    for (tdstLobbyClient& c : p->a_stClients) {
        if (!fn_bServed(c))
            continue;
        c.llBudget = std::min<int64_t>(st.ulSendBurst, c.llBudget + int64_t((ullNow - c.ullBudgetAtMs) * st.ulSendRate / 1000));
        c.ullBudgetAtMs = ullNow;
        if (c.llBudget < 0 && c.ullFloodSinceMs == 0) {
            c.ullFloodSinceMs = ullNow;
            Lobby_Log(p, "%s is held back: what it has the server send passes %u bytes a second", fn_szWho(c).c_str(),
                      st.ulSendRate);
        } else if (c.ullFloodSinceMs != 0 && c.llBudget >= int64_t(st.ulSendBurst)) {
            c.ullFloodSinceMs = 0;
        } else if (c.ullFloodSinceMs != 0 && ullNow - c.ullFloodSinceMs > st.ulFloodLimitMs) {
            fn_vLose(c, "flooded the game: what it had the server send passed " + std::to_string(st.ulSendRate) +
                            " bytes a second for " + std::to_string(st.ulFloodLimitMs) + " ms");
            c.bFlooder = true;
        }
    }
    for (tdstLobbyClient& c : p->a_stClients) {
        if (!fn_bServed(c))
            continue;
        // What flooders queued for it is not its slowness.
        size_t ulOrdinary = c.ulWaiting;
        for (const auto& [ulOwner, ulBytes] : c.mapWaitingBy)
            for (const tdstLobbyClient& o : p->a_stClients)
                if (o.ulConnection == ulOwner && o.ullFloodSinceMs != 0)
                    ulOrdinary -= std::min(ulOrdinary, ulBytes);
        if (ulOrdinary <= st.ulOutputLimit)
            c.ullOverSinceMs = 0;
        else if (c.ullOverSinceMs == 0)
            c.ullOverSinceMs = ullNow;
        if (c.uwId == k_uwNoPlayer && ullNow - c.ullConnectedMs > st.ulRegisterLimitMs)
            fn_vLose(c, "not in the game after " + std::to_string(st.ulRegisterLimitMs) + " ms");
        else if (fn_ulWaiting(c) > 0 && ullNow - c.ullLastTakenMs > st.ulStallLimitMs)
            fn_vLose(c, "took nothing of what waits for it for " + std::to_string(st.ulStallLimitMs) + " ms");
        else if (c.ullOverSinceMs != 0 && ullNow - c.ullOverSinceMs > st.ulStallLimitMs)
            fn_vLose(c, "more than " + std::to_string(st.ulOutputLimit) + " bytes waiting for it for " +
                            std::to_string(st.ulStallLimitMs) + " ms");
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
    addrinfo* p_stFound = nullptr;
    if (fn_iResolve(st.szAddress, st.uwPort, &p_stFound) != 0)
        a_szProblems.push_back("Address=" + st.szAddress +
                               " is not an address or a host name this machine knows (such as 127.0.0.1, ::1 or localhost)");
    if (p_stFound)
        freeaddrinfo(p_stFound);
    if (st.ulMaxPerAddress < 1 || st.ulMaxPerAddress > st.ulMaxConnections)
        a_szProblems.push_back("MaxPerAddress=" + std::to_string(st.ulMaxPerAddress) + " is not 1 to " +
                               std::to_string(st.ulMaxConnections));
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
    // Files the config names are found from its own folder.
    std::error_code ec;
    const std::filesystem::path folder = std::filesystem::absolute(szPath, ec).parent_path();
    auto fn_szBeside = [&](const std::string& szValue) {
        return szValue.empty() ? szValue : (folder / szValue).lexically_normal().string();
    };
    st.szStatePath = fn_szBeside("dmlobby.state");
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
        } else if (szSection == "LOBBY" && szKey == "MaxPerAddress") {
            if (fn_bParseNumber(szValue, 1, long(st.ulMaxConnections), &l))
                st.ulMaxPerAddress = uint32_t(l);
            else
                a_szProblems.push_back("MaxPerAddress=" + szValue + " is not 1 to " + std::to_string(st.ulMaxConnections));
        } else if (szSection == "LOBBY" && szKey == "Log") {
            st.szLogPath = fn_szBeside(szValue);
        } else if (szSection == "LOBBY" && szKey == "State") {
            st.szStatePath = fn_szBeside(szValue);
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

std::string Lobby_LogText(const std::string& szText)
{
    std::string sz;
    for (const char ch : szText) {
        const uint8_t uc = uint8_t(ch);
        if (uc < 0x20 || uc >= 0x7F || ch == '"' || ch == '\\') {
            char szHex[8];
            std::snprintf(szHex, sizeof szHex, "\\x%02X", unsigned(uc));
            sz += szHex;
        } else {
            sz += ch;
        }
    }
    return sz;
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
    std::string sz = std::string(szStamp) + " dmlobby: ";
    for (const char* pc = szLine; *pc; ++pc) {
        if (uint8_t(*pc) < 0x20 || *pc == 0x7F) {
            char szHex[8];
            std::snprintf(szHex, sizeof szHex, "\\x%02X", unsigned(uint8_t(*pc)));
            sz += szHex;
        } else {
            sz += *pc;
        }
    }
    sz += '\n';
    // Straight to the file, past any buffer: a reader gone (EPIPE, with
    // SIGPIPE ignored) or a full disk loses the line, never the server.
    std::fflush(p->p_stLog);
    const int fd = fileno(p->p_stLog);
    for (size_t ulDone = 0; fd >= 0 && ulDone < sz.size();) {
        const ssize_t l = write(fd, sz.data() + ulDone, sz.size() - ulDone);
        if (l < 0 && errno == EINTR)
            continue;
        if (l <= 0)
            break;
        ulDone += size_t(l);
    }
    std::clearerr(p->p_stLog);
}

namespace {

// The state file: a header, one line per record (the name in hex, the
// twelve counts, the flags, the last use, the five cars in hex), and a
// closing line with the count, so a file cut short is seen.
constexpr const char* k_szStateHeader = "dmlobby-records 1";

std::string fn_szHex(const uint8_t* p, size_t ul)
{
    static const char k_a_cDigits[] = "0123456789abcdef";
    std::string sz;
    for (size_t i = 0; i < ul; ++i) {
        sz += k_a_cDigits[p[i] >> 4];
        sz += k_a_cDigits[p[i] & 15];
    }
    return sz;
}

bool fn_bFromHex(const std::string& sz, std::vector<uint8_t>& a)
{
    if (sz.size() % 2)
        return false;
    a.clear();
    for (size_t i = 0; i < sz.size(); i += 2) {
        int a_i[2];
        for (int j = 0; j < 2; ++j) {
            const char ch = sz[i + size_t(j)];
            a_i[j] = ch >= '0' && ch <= '9' ? ch - '0' : ch >= 'a' && ch <= 'f' ? ch - 'a' + 10 : -1;
            if (a_i[j] < 0)
                return false;
        }
        a.push_back(uint8_t(a_i[0] * 16 + a_i[1]));
    }
    return true;
}

std::string fn_szRecords(const tdstLobby* p)
{
    std::string sz = std::string(k_szStateHeader) + "\n";
    for (const auto& [szName, r] : p->mapRecords) {
        sz += fn_szHex(reinterpret_cast<const uint8_t*>(szName.data()), szName.size());
        for (int32_t l : r.a_lStats)
            sz += " " + std::to_string(l);
        sz += " " + std::to_string(r.ucFlags) + " " + std::to_string(r.ullLastUse) + " " +
              fn_szHex(&r.a_a_ucCars[0][0], sizeof r.a_a_ucCars) + "\n";
    }
    return sz + "end " + std::to_string(p->mapRecords.size()) + "\n";
}

// Reads the records of a state file; empty when they were read (or there
// is no file yet), else what is wrong with it.
std::string fn_szReadRecords(const std::string& szPath, std::map<std::string, tdstLobbyRecord>& mapOut)
{
    std::ifstream in(szPath, std::ios::binary);
    if (!in) {
        if (errno == ENOENT)
            return "";
        return std::string("cannot be read: ") + std::strerror(errno);
    }
    std::map<std::string, tdstLobbyRecord> map;
    std::string szLine;
    size_t ulLine = 0;
    bool bEnd = false;
    auto fn_szAt = [&](const std::string& szWhy) { return "damaged at line " + std::to_string(ulLine) + ": " + szWhy; };
    while (std::getline(in, szLine)) {
        ++ulLine;
        if (bEnd)
            return fn_szAt("more after the end");
        if (ulLine == 1) {
            if (szLine != k_szStateHeader)
                return fn_szAt("not a dmlobby records file");
            continue;
        }
        std::istringstream stLine(szLine);
        std::string szFirst;
        stLine >> szFirst;
        if (szFirst == "end") {
            size_t ulCount = 0;
            std::string szRest;
            if (!(stLine >> ulCount) || (stLine >> szRest) || ulCount != map.size())
                return fn_szAt("the count at the end is not the number of records");
            bEnd = true;
            continue;
        }
        std::vector<uint8_t> a_ucName, a_ucCars;
        tdstLobbyRecord r;
        unsigned uFlags = 0;
        std::string szCars, szRest;
        bool bGood = fn_bFromHex(szFirst, a_ucName) && !a_ucName.empty() && a_ucName.size() < size_t(k_iNameSize);
        for (int32_t& l : r.a_lStats)
            bGood = bGood && bool(stLine >> l);
        bGood = bGood && (stLine >> uFlags) && uFlags <= 255 && (stLine >> r.ullLastUse) && (stLine >> szCars) &&
                !(stLine >> szRest) && fn_bFromHex(szCars, a_ucCars) && a_ucCars.size() == sizeof r.a_a_ucCars;
        if (!bGood)
            return fn_szAt("not a record");
        r.ucFlags = uint8_t(uFlags);
        std::memcpy(&r.a_a_ucCars[0][0], a_ucCars.data(), a_ucCars.size());
        if (!map.emplace(std::string(a_ucName.begin(), a_ucName.end()), r).second)
            return fn_szAt("a name a second time");
    }
    if (in.bad())
        return std::string("cannot be read: ") + std::strerror(errno);
    if (!bEnd)
        return ulLine == 0 ? "damaged: empty" : fn_szAt("cut short, no end line");
    mapOut = std::move(map);
    return "";
}

// The records go to the state file whole, through the safe replace; a
// failure is logged once and tried again a little later, the records kept.
void fn_vWriteRecords(tdstLobby* p, bool bNow)
{
    const std::string& szPath = p->stConfig.szStatePath;
    if (szPath.empty() || !p->bRecordsChanged || (!bNow && fn_ullNowMs() < p->ullStateRetryMs))
        return;
    if (w32::fn_bReplaceFileContent(szPath, fn_szRecords(p))) {
        if (p->bStateFailing)
            Lobby_Log(p, "the records are written to %s again", szPath.c_str());
        p->bStateFailing = false;
        p->bRecordsChanged = false;
        return;
    }
    if (!p->bStateFailing)
        Lobby_Log(p, "cannot write the records to %s: %s; they stay in memory and are written when it can be",
                  szPath.c_str(), std::strerror(errno));
    p->bStateFailing = true;
    p->ullStateRetryMs = fn_ullNowMs() + 10000;
}

bool fn_bFail(tdstLobby* p, int iFailure, const std::string& szWhy)
{
    p->iStartFailure = iFailure;
    p->szError = szWhy;
    return false;
}

} // namespace

bool Lobby_Start(tdstLobby* p, const tdstLobbyConfig& stConfig)
{
    p->stConfig = stConfig;
    p->ullStartMs = fn_ullNowMs();
    p->uwNextId = 1;
    p->uwMaster = k_uwNoPlayer;
    p->ulNextConnection = 1;
    p->a_stClients.clear();
    p->mapRefusals.clear();
    p->bStop = false;
    p->bReopenLog = false;
    p->iRegistered = 0;
    p->szError.clear();
    p->iStartFailure = 0;
    p->bRecordsChanged = p->bStateFailing = false;
    if (!stConfig.szLogPath.empty()) {
        FILE* p_st = std::fopen(stConfig.szLogPath.c_str(), "ae");
        if (!p_st)
            return fn_bFail(p, 2, "cannot open the log " + stConfig.szLogPath + ": " + std::strerror(errno));
        p->p_stLog = p_st;
        p->bOwnLog = true;
    }
    if (!stConfig.szStatePath.empty()) {
        p->mapRecords.clear();
        const std::string szWrong = fn_szReadRecords(stConfig.szStatePath, p->mapRecords);
        if (!szWrong.empty())
            return fn_bFail(p, 2, stConfig.szStatePath + ": " + szWrong + "; not served, the file is kept as it is");
        p->ullRecordUses = 0;
        for (const auto& [szName, r] : p->mapRecords)
            p->ullRecordUses = std::max(p->ullRecordUses, r.ullLastUse);
        Lobby_Log(p, "%zu player records read from %s", p->mapRecords.size(), stConfig.szStatePath.c_str());
    }
    addrinfo* p_stFound = nullptr;
    if (const int iError = fn_iResolve(stConfig.szAddress, stConfig.uwPort, &p_stFound); iError != 0)
        return fn_bFail(p, 1, "cannot listen on " + stConfig.szAddress + ": " + gai_strerror(iError));
    // Every interface is one IPv6 socket that takes IPv4 as well; where the
    // machine has no IPv6 the IPv4 answer serves.
    std::vector<const addrinfo*> a_p_stTries;
    for (const addrinfo* p_st = p_stFound; p_st; p_st = p_st->ai_next)
        a_p_stTries.push_back(p_st);
    if (stConfig.szAddress.empty())
        std::stable_sort(a_p_stTries.begin(), a_p_stTries.end(),
                         [](const addrinfo* a, const addrinfo* b) { return a->ai_family == AF_INET6 && b->ai_family != AF_INET6; });
    int iError = EADDRNOTAVAIL;
    sockaddr_storage a{};
    for (const addrinfo* p_st : a_p_stTries) {
        p->iListen = socket(p_st->ai_family, SOCK_STREAM | SOCK_NONBLOCK | SOCK_CLOEXEC, 0);
        if (p->iListen < 0) {
            iError = errno;
            continue;
        }
        int iOne = 1, iZero = 0;
        setsockopt(p->iListen, SOL_SOCKET, SO_REUSEADDR, &iOne, sizeof iOne);
        // Every IPv6 interface ("::") takes IPv4 too, whatever the system's default.
        if (p_st->ai_family == AF_INET6 &&
            IN6_IS_ADDR_UNSPECIFIED(&reinterpret_cast<const sockaddr_in6*>(p_st->ai_addr)->sin6_addr))
            setsockopt(p->iListen, IPPROTO_IPV6, IPV6_V6ONLY, &iZero, sizeof iZero);
        socklen_t ulLength = sizeof a;
        if (bind(p->iListen, p_st->ai_addr, p_st->ai_addrlen) == 0 && listen(p->iListen, SOMAXCONN) == 0 &&
            getsockname(p->iListen, reinterpret_cast<sockaddr*>(&a), &ulLength) == 0)
            break;
        iError = errno;
        close(p->iListen);
        p->iListen = -1;
    }
    freeaddrinfo(p_stFound);
    if (p->iListen < 0)
        return fn_bFail(p, 1, "cannot listen on " + (stConfig.szAddress.empty() ? std::string("every interface") : stConfig.szAddress) +
                                  " port " + std::to_string(stConfig.uwPort) + ": " + std::strerror(iError));
    p->uwPort = ntohs(a.ss_family == AF_INET ? reinterpret_cast<const sockaddr_in&>(a).sin_port
                                             : reinterpret_cast<const sockaddr_in6&>(a).sin6_port);
    Lobby_Log(p, "listening on %s%s, serving \"%s\" for %u players", fn_szAddress(a).c_str(),
              stConfig.szAddress.empty() ? " (every interface)" : "", stConfig.szDescription.c_str(),
              unsigned(stConfig.ucExpectedPlayers));
    return true;
}

void Lobby_RunOnce(tdstLobby* p, int iWaitMs)
{
    std::vector<pollfd> a_stPoll{{p->iListen, POLLIN, 0}};
    bool bHeldBack = false;
    for (const tdstLobbyClient& c : p->a_stClients) {
        bHeldBack = bHeldBack || !fn_bReadable(c);
        a_stPoll.push_back({c.iSocket, short((fn_bReadable(c) ? POLLIN : 0) | (fn_ulWaiting(c) > 0 ? POLLOUT : 0)), 0});
    }
    // A connection held back is read again as soon as its budget allows.
    if (bHeldBack)
        iWaitMs = std::min(iWaitMs, 10);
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
    fn_vWriteRecords(p, false);
}

void Lobby_Run(tdstLobby* p)
{
    while (!p->bStop) {
        if (p->bReopenLog.exchange(false))
            Lobby_ReopenLog(p);
        Lobby_RunOnce(p, 50);
    }
}

void Lobby_ReopenLog(tdstLobby* p)
{
    if (p->stConfig.szLogPath.empty() || !p->bOwnLog) {
        Lobby_Log(p, "SIGHUP: the log is not a file of the config, nothing to reopen");
        return;
    }
    FILE* p_st = std::fopen(p->stConfig.szLogPath.c_str(), "ae");
    if (!p_st) {
        Lobby_Log(p, "SIGHUP: cannot reopen the log %s: %s; logging on where it was", p->stConfig.szLogPath.c_str(),
                  std::strerror(errno));
        return;
    }
    std::fclose(p->p_stLog);
    p->p_stLog = p_st;
    Lobby_Log(p, "SIGHUP: the log %s reopened", p->stConfig.szLogPath.c_str());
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
    p->bStateFailing = false;
    fn_vWriteRecords(p, true);
    if (p->bOwnLog && p->p_stLog) {
        std::fclose(p->p_stLog);
        p->p_stLog = stdout;
    }
    p->bOwnLog = false;
}

uint32_t Lobby_ServerTime(const tdstLobby* p)
{
    return uint32_t(1000 + (fn_ullNowMs() - p->ullStartMs) / 1000);
}
