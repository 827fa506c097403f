// tools/lobby/lobby.cpp — dmlobby's server loop and its answers.
#include "lobby.h"

#include "kqini.h"
#include "kqwire.h"
#include "racetables.h"

#include <algorithm>
#include <arpa/inet.h>
#include <cerrno>
#include <chrono>
#include <cstdarg>
#include <cstdlib>
#include <cstring>
#include <ctime>
#include <filesystem>
#include <malloc.h>
#include <netinet/in.h>
#include <netinet/tcp.h>
#include <poll.h>
#include <sstream>
#include <strings.h>
#include <fcntl.h>
#include <fstream>
#include <netdb.h>
#include <sys/socket.h>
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
constexpr size_t k_ulKeptBuffer = 16 * 1024; // an emptied queue keeps at most this much of its memory
constexpr size_t k_ulResultsSize = 489;   // race results: a count and eight entries
constexpr size_t k_ulResultEntry = 61;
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

// Whether a line about a network may be logged: each has so many lines a
// minute; past them one line says the rest are withheld, and the next
// line after the minute says how many were.
bool fn_bMayLog(tdstLobby* p, const std::string& szNetwork)
{
    const uint64_t ullNow = fn_ullNowMs();
    tdstLobbyNetwork& n = p->mapNetworks[szNetwork];
    if (n.ullLogMinuteMs == 0 || ullNow - n.ullLogMinuteMs >= 60000) {
        if (n.ulWithheld)
            Lobby_Log(p, "%u lines about %s were withheld in the minute before", n.ulWithheld, szNetwork.c_str());
        n.ullLogMinuteMs = ullNow;
        n.ulLogLines = 0;
        n.ulWithheld = 0;
    }
    if (n.ulLogLines < p->stConfig.ulLogLinesPerMinute) {
        ++n.ulLogLines;
        return true;
    }
    if (n.ulWithheld++ == 0)
        Lobby_Log(p, "more than %u lines about %s this minute: the rest are withheld and counted",
                  p->stConfig.ulLogLinesPerMinute, szNetwork.c_str());
    return false;
}

// A memory block given back: once enough is, the allocator returns it to
// the system (Lobby_RunOnce).
template <typename T> void fn_vRelease(tdstLobby* p, std::vector<T>& a)
{
    p->ulReleased += a.capacity() * sizeof(T);
    std::vector<T>().swap(a);
}

// Bytes at the front of a client's queue are gone: taken by the socket.
void fn_vTaken(tdstLobby* p, tdstLobbyClient& c, size_t ulTaken)
{
    c.ulOutputAt += ulTaken;
    c.ulWaiting -= ulTaken;
    while (ulTaken > 0 && c.ulRunAt < c.a_stRuns.size()) {
        tdstLobbyRun& r = c.a_stRuns[c.ulRunAt];
        const size_t ul = std::min(ulTaken, r.ulBytes - c.ulFrontSent);
        ulTaken -= ul;
        c.ulFrontSent += ul;
        auto it = c.mapWaitingBy.find(r.ulOwner);
        if (it != c.mapWaitingBy.end() && (it->second -= std::min(it->second, ul)) == 0)
            c.mapWaitingBy.erase(it);
        if (c.ulFrontSent == r.ulBytes) {
            ++c.ulRunAt;
            c.ulFrontSent = 0;
        }
    }
    if (c.ulWaiting == 0) {
        // Emptied: a queue that grew large gives its memory back.
        c.ulOutputAt = c.ulRunAt = c.ulFrontSent = 0;
        c.ullDropped = 0;
        if (c.a_ucOutput.capacity() > k_ulKeptBuffer) {
            fn_vRelease(p, c.a_ucOutput);
            fn_vRelease(p, c.a_stRuns);
        }
        c.a_ucOutput.clear();
        c.a_stRuns.clear();
        return;
    }
    if (c.ulOutputAt >= k_ulKeptBuffer && c.ulOutputAt > c.a_ucOutput.size() / 2) {
        c.a_ucOutput.erase(c.a_ucOutput.begin(), c.a_ucOutput.begin() + long(c.ulOutputAt));
        c.ulOutputAt = 0;
    }
    if (c.ulRunAt >= 64 && c.ulRunAt > c.a_stRuns.size() / 2) {
        c.a_stRuns.erase(c.a_stRuns.begin(), c.a_stRuns.begin() + long(c.ulRunAt));
        c.ulRunAt = 0;
    }
}

// Hands the socket what it takes now; what it does not take stays queued.
void fn_vFlush(tdstLobby* p, tdstLobbyClient& c)
{
    for (int iTries = 0; iTries < 64 && c.ulWaiting > 0; ++iTries) {
        const ssize_t l = send(c.iSocket, c.a_ucOutput.data() + c.ulOutputAt, c.ulWaiting, MSG_NOSIGNAL | MSG_DONTWAIT);
        if (l > 0) {
            fn_vTaken(p, c, size_t(l));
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
// connection whose message is being answered, never to the one it waits
// for; what that connection already has waiting for another is bounded, so
// a sender under the rate still cannot fill a slow reader's queue: past
// the bound its messages and data for that reader are dropped (the news of
// players and master never are, nor its own answers: it is read no more
// until it takes them).
void fn_vSend(tdstLobby* p, tdstLobbyClient& c, uint8_t ucType, const std::vector<uint8_t>& a_ucBody)
{
    if (!fn_bServed(c))
        return;
    const size_t ulFrame = 5 + a_ucBody.size();
    uint32_t ulOwner = 0;
    if (tdstLobbyClient* p_stFrom = p->p_stCharged) {
        ulOwner = p_stFrom->ulConnection;
        p_stFrom->llBudget -= int64_t(ulFrame);
        const auto it = c.mapWaitingBy.find(ulOwner);
        if (p_stFrom != &c && (ucType == S_PERSONAL || ucType == S_DATA) &&
            (it == c.mapWaitingBy.end() ? 0 : it->second) + ulFrame > p->stConfig.ulPerSenderLimit) {
            if (c.ullDropped++ == 0 && fn_bMayLog(p, p_stFrom->szNetwork))
                Lobby_Log(p, "%s takes less than %s sends it: past %u bytes waiting, the rest is dropped until it takes them",
                          fn_szWho(c).c_str(), fn_szWho(*p_stFrom).c_str(), p->stConfig.ulPerSenderLimit);
            return;
        }
    }
    const bool bWasEmpty = c.ulWaiting == 0;
    fn_vPut32(c.a_ucOutput, uint32_t(a_ucBody.size() + 1));
    c.a_ucOutput.push_back(ucType);
    c.a_ucOutput.insert(c.a_ucOutput.end(), a_ucBody.begin(), a_ucBody.end());
    c.ulWaiting += ulFrame;
    c.mapWaitingBy[ulOwner] += ulFrame;
    if (c.ulRunAt < c.a_stRuns.size() && c.a_stRuns.back().ulOwner == ulOwner)
        c.a_stRuns.back().ulBytes += ulFrame;
    else
        c.a_stRuns.push_back({ulOwner, ulFrame});
    if (bWasEmpty) {
        c.ullLastTakenMs = fn_ullNowMs();
        fn_vFlush(p, c);
    }
}

std::vector<uint8_t> fn_a_ucId(uint16_t uw)
{
    std::vector<uint8_t> a;
    fn_vPut16(a, uw);
    return a;
}

// The player in the game with that id. "No player" (0xFFFF), the server's
// own id and a connection that has not joined are nobody.
tdstLobbyClient* fn_p_stFind(tdstLobby* p, uint16_t uwId)
{
    if (uwId == k_uwNoPlayer || uwId == k_uwServer)
        return nullptr;
    for (tdstLobbyClient& c : p->a_stClients)
        if (c.uwId == uwId && fn_bInGame(c))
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

// A name a record can be kept under: what a registration can give.
bool fn_bRecordName(const std::string& sz)
{
    return !sz.empty() && sz.size() < size_t(k_iNameSize) && sz.find('\0') == std::string::npos;
}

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

std::string fn_szNameHex(const std::string& szName)
{
    return fn_szHex(reinterpret_cast<const uint8_t*>(szName.data()), szName.size());
}

// A record's line of the state file: the name in hex, the twelve counts,
// the flags, when it last raced, the five cars in hex.
std::string fn_szRecordLine(const std::string& szName, const tdstLobbyRecord& r)
{
    std::string sz = fn_szNameHex(szName);
    for (int32_t l : r.a_lStats)
        sz += " " + std::to_string(l);
    return sz + " " + std::to_string(r.ucFlags) + " " + std::to_string(r.llLastRaced) + " " +
           fn_szHex(&r.a_a_ucCars[0][0], sizeof r.a_a_ucCars) + "\n";
}

// A record made, changed or forgotten: its line goes to the state file with
// the next write; once the file holds many more lines than records it is
// written whole.
void fn_vRecordChanged(tdstLobby* p, const std::string& szName)
{
    if (p->stConfig.szStatePath.empty())
        return;
    const auto it = p->mapRecords.find(szName);
    p->szStatePending += it != p->mapRecords.end() ? fn_szRecordLine(szName, it->second) : "- " + fn_szNameHex(szName) + "\n";
    if (++p->ulStateLines > p->mapRecords.size() + p->stConfig.ulCompactLines)
        p->bStateRewrite = true;
}

// A name's record as the server gives it: none yet is all zero.
const tdstLobbyRecord& fn_stRecordOf(const tdstLobby* p, const std::string& szName)
{
    static const tdstLobbyRecord k_stNone;
    const auto it = p->mapRecords.find(szName);
    return it == p->mapRecords.end() ? k_stNone : it->second;
}

bool fn_bPlaying(const tdstLobby* p, const std::string& szName)
{
    return std::any_of(p->a_stClients.begin(), p->a_stClients.end(),
                       [&](const tdstLobbyClient& c) { return fn_bInGame(c) && c.szName == szName; });
}

// The record a counted race earns the name, made when it is the name's
// first. Past the limit the record raced least recently gives way, never
// one of a player in the game or one raced within the days kept; null when
// none can.
tdstLobbyRecord* fn_p_stEarnRecord(tdstLobby* p, const tdstLobbyClient& c)
{
    const auto it = p->mapRecords.find(c.szName);
    if (it != p->mapRecords.end())
        return &it->second;
    if (!fn_bRecordName(c.szName))
        return nullptr;
    if (p->mapRecords.size() >= p->stConfig.ulMaxRecords) {
        const int64_t llKeptFrom = int64_t(std::time(nullptr)) - int64_t(p->stConfig.ulKeepDays) * 86400;
        auto itOldest = p->mapRecords.end();
        for (auto itRecord = p->mapRecords.begin(); itRecord != p->mapRecords.end(); ++itRecord)
            if (itRecord->second.llLastRaced < llKeptFrom && !fn_bPlaying(p, itRecord->first) &&
                (itOldest == p->mapRecords.end() || itRecord->second.llLastRaced < itOldest->second.llLastRaced))
                itOldest = itRecord;
        if (itOldest == p->mapRecords.end())
            return nullptr;
        const std::string szGone = itOldest->first;
        p->mapRecords.erase(itOldest);
        fn_vRecordChanged(p, szGone);
        if (fn_bMayLog(p, c.szNetwork))
            Lobby_Log(p, "the record of \"%s\", raced least recently, is forgotten for %s's first", Lobby_LogText(szGone).c_str(),
                      fn_szPlayer(c).c_str());
    }
    return &p->mapRecords.emplace(c.szName, tdstLobbyRecord{}).first->second;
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

// The player in the game longest (the lowest id) is the master; everyone
// is told. The line counts against the network whose player caused it.
void fn_vElectMaster(tdstLobby* p, const std::string& szNetwork)
{
    const tdstLobbyClient* p_stBest = nullptr;
    for (const tdstLobbyClient& c : p->a_stClients)
        if (fn_bInGame(c) && (!p_stBest || c.uwId < p_stBest->uwId))
            p_stBest = &c;
    if (!p_stBest) {
        if (p->uwMaster != k_uwNoPlayer && fn_bMayLog(p, szNetwork))
            Lobby_Log(p, "no master: nobody is left in the game");
        p->uwMaster = k_uwNoPlayer;
        return;
    }
    p->uwMaster = p_stBest->uwId;
    if (fn_bMayLog(p, szNetwork))
        Lobby_Log(p, "master is now %s", fn_szPlayer(*p_stBest).c_str());
    for (tdstLobbyClient& c : p->a_stClients)
        if (fn_bInGame(c))
            fn_vSend(p, c, S_NEW_MASTER, fn_a_ucId(p->uwMaster));
}

// A flooder's bytes still waiting for another client go with it, but for
// a frame the socket has begun to take.
void fn_vPurge(tdstLobby* p, tdstLobbyClient& o, uint32_t ulFlooder)
{
    if (o.ulWaiting == 0 || !o.mapWaitingBy.count(ulFlooder))
        return;
    std::vector<uint8_t> a_ucKept;
    std::vector<tdstLobbyRun> a_stKept;
    size_t ulAt = o.ulOutputAt, ulFrontSent = 0;
    for (size_t i = o.ulRunAt; i < o.a_stRuns.size(); ++i) {
        const tdstLobbyRun& r = o.a_stRuns[i];
        const size_t ulFrom = ulAt;
        const size_t ulBytes = r.ulBytes - (i == o.ulRunAt ? o.ulFrontSent : 0);
        ulAt += ulBytes;
        if (r.ulOwner == ulFlooder && !(i == o.ulRunAt && o.ulFrontSent > 0))
            continue;
        if (a_stKept.empty())
            ulFrontSent = i == o.ulRunAt ? o.ulFrontSent : 0;
        a_ucKept.insert(a_ucKept.end(), o.a_ucOutput.begin() + long(ulFrom), o.a_ucOutput.begin() + long(ulFrom + ulBytes));
        if (!a_stKept.empty() && a_stKept.back().ulOwner == r.ulOwner)
            a_stKept.back().ulBytes += r.ulBytes;
        else
            a_stKept.push_back(r);
    }
    p->ulReleased += o.a_ucOutput.capacity();
    o.a_ucOutput = std::move(a_ucKept);
    o.a_stRuns = std::move(a_stKept);
    o.ulOutputAt = o.ulRunAt = 0;
    o.ulFrontSent = ulFrontSent;
    o.ulWaiting = o.a_ucOutput.size();
    o.mapWaitingBy.clear();
    for (size_t i = 0; i < o.a_stRuns.size(); ++i)
        o.mapWaitingBy[o.a_stRuns[i].ulOwner] += o.a_stRuns[i].ulBytes - (i == 0 ? o.ulFrontSent : 0);
}

// The one way out of the server: whatever the reason, the others are told
// the player left, the count follows and a master who left is replaced.
void fn_vDrop(tdstLobby* p, tdstLobbyClient& c)
{
    const std::string szWhy = c.szLost.empty() ? std::string("closed") : c.szLost;
    if (fn_bMayLog(p, c.szNetwork)) {
        if (c.uwId != k_uwNoPlayer)
            Lobby_Log(p, "%s left (connection %u): %s", fn_szPlayer(c).c_str(), c.ulConnection, szWhy.c_str());
        else
            Lobby_Log(p, "connection %u from %s closed: %s", c.ulConnection, c.szPeer.c_str(), szWhy.c_str());
    }
    if (c.iSocket >= 0) {
        // What still waits (a refusal) gets its one chance, then the end of
        // the stream follows it.
        fn_vFlush(p, c);
        shutdown(c.iSocket, SHUT_WR);
        close(c.iSocket);
    }
    c.iSocket = -1;
    fn_vRelease(p, c.a_ucOutput);
    fn_vRelease(p, c.a_stRuns);
    fn_vRelease(p, c.a_ucReceived);
    c.mapWaitingBy.clear();
    c.ulOutputAt = c.ulRunAt = c.ulFrontSent = c.ulWaiting = 0;
    if (c.bFlooder)
        // Its flood is not the others' to read.
        for (tdstLobbyClient& o : p->a_stClients)
            if (&o != &c)
                fn_vPurge(p, o, c.ulConnection);
    const uint16_t uwId = c.uwId;
    c.uwId = k_uwNoPlayer;
    if (uwId == k_uwNoPlayer)
        return;
    --p->iRegistered;
    for (tdstLobbyClient& o : p->a_stClients)
        if (fn_bInGame(o))
            fn_vSend(p, o, S_PLAYER_LEFT, fn_a_ucId(uwId));
    if (uwId == p->uwMaster)
        fn_vElectMaster(p, c.szNetwork);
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

void fn_vRegister(tdstLobby* p, tdstLobbyClient& c, const std::string& szName)
{
    c.szName = szName;
    c.uwId = fn_uwNewId(p);
    c.ullLastHeardMs = fn_ullNowMs();
    ++p->iRegistered;
    if (fn_bMayLog(p, c.szNetwork))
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
        fn_vElectMaster(p, c.szNetwork);
    else
        fn_vSend(p, c, S_NEW_MASTER, fn_a_ucId(p->uwMaster));
    // A name without a record yet has an empty one: only a counted race makes it.
    std::vector<uint8_t> r = fn_a_ucId(c.uwId);
    const std::vector<uint8_t> a_ucRecord = fn_a_ucRecord(fn_stRecordOf(p, c.szName));
    r.insert(r.end(), a_ucRecord.begin(), a_ucRecord.end());
    fn_vSend(p, c, S_INFOS, r);
}

// Why a registration is refused; empty when it is taken.
std::string fn_szRefusal(tdstLobby* p, const tdstLobbyClient& c, const std::string& szName)
{
    if (p->iRegistered >= k_iLobbyMaxPlayers)
        return "the game has " + std::to_string(k_iLobbyMaxPlayers) + " players already";
    if (fn_bPlaying(p, szName))
        return "the name is in the game already";
    if (p->mapRecords.count(szName))
        return "";
    // Names without a record: so many a minute from one network.
    tdstLobbyNetwork& n = p->mapNetworks[c.szNetwork];
    const uint64_t ullNow = fn_ullNowMs();
    if (n.ullNamesMinuteMs == 0 || ullNow - n.ullNamesMinuteMs >= 60000) {
        n.ullNamesMinuteMs = ullNow;
        n.a_szNewNames.clear();
    }
    if (std::find(n.a_szNewNames.begin(), n.a_szNewNames.end(), szName) != n.a_szNewNames.end())
        return "";
    if (n.a_szNewNames.size() >= p->stConfig.ulNewNamesPerMinute)
        return std::to_string(n.a_szNewNames.size()) + " new names from " + c.szNetwork + " this minute already";
    n.a_szNewNames.push_back(szName);
    return "";
}

// A race starts: the master's start relayed. Its results are taken from
// those in the game now.
void fn_vRaceStarts(tdstLobby* p, const tdstLobbyClient& c)
{
    tdstLobbyRace& r = p->stRace;
    r = tdstLobbyRace{p->stRace.ulNumber + 1, {}, {}, {}};
    for (const tdstLobbyClient& o : p->a_stClients)
        if (fn_bInGame(o))
            r.a_stPlayers.emplace_back(o.uwId, o.szName);
    if (fn_bMayLog(p, c.szNetwork))
        Lobby_Log(p, "race start: the master, %s, starts the race of %d players", fn_szPlayer(c).c_str(),
                  p->iRegistered.load());
}

bool fn_bInRace(const tdstLobbyRace& r, uint16_t uwId, const std::string* p_szName = nullptr)
{
    return std::any_of(r.a_stPlayers.begin(), r.a_stPlayers.end(), [&](const auto& st) {
        return st.first == uwId && (!p_szName || st.second == *p_szName);
    });
}

// Race results (server message 11) checked against the race the server
// relayed: the sender raced in it and has not been counted for it, every
// entry is a player of that race once, each prize is the bonus total times
// the share of its place, and the order is the one taken first for the
// race. Empty when they hold; *p_iOwn is the sender's entry, -1 for none.
std::string fn_szCheckResults(const tdstLobby* p, const tdstLobbyClient& c, const std::vector<uint8_t>& d, int* p_iOwn)
{
    *p_iOwn = -1;
    if (d.size() != k_ulResultsSize)
        return std::to_string(d.size()) + " bytes, not 489";
    if (d[0] > 8)
        return std::to_string(d[0]) + " entries, more than 8";
    const tdstLobbyRace& r = p->stRace;
    if (r.ulNumber == 0)
        return "no race was started";
    if (!fn_bInRace(r, c.uwId, &c.szName))
        return "not a player of the race the master started last";
    if (std::find(r.a_uwCounted.begin(), r.a_uwCounted.end(), c.uwId) != r.a_uwCounted.end())
        return "its result of this race counted already";
    std::vector<uint16_t> a_uwOrder;
    for (size_t i = 0; i < d[0]; ++i) {
        const uint8_t* e = d.data() + 1 + k_ulResultEntry * i;
        const uint16_t uwId = fn_uwGet16(e);
        const int32_t lPrize = int32_t(fn_ulGet32(e + 2));
        const std::string szEntry = "entry " + std::to_string(i + 1);
        if (lPrize < 0)
            return "a prize of " + std::to_string(lPrize);
        // A place without a player's entry (an opponent's) is all zero.
        if (uwId == 0 && std::all_of(e, e + k_ulResultEntry, [](uint8_t uc) { return uc == 0; })) {
            a_uwOrder.push_back(0);
            continue;
        }
        if (!fn_bInRace(r, uwId))
            return szEntry + ": " + std::to_string(uwId) + " is not a player of the race";
        if (std::find(a_uwOrder.begin(), a_uwOrder.end(), uwId) != a_uwOrder.end())
            return szEntry + ": player " + std::to_string(uwId) + " a second time";
        const int32_t lBonus = int32_t(fn_ulGet32(e + 10) + fn_ulGet32(e + 14) + fn_ulGet32(e + 18));
        const float fPrize = float(lBonus) * (i < std::size(k_a_fChampionshipCashFactors) ? k_a_fChampionshipCashFactors[i] : 0.0f);
        if (!(fPrize > -2147483648.0f && fPrize < 2147483648.0f) || int32_t(fPrize) != lPrize)
            return szEntry + ": a prize of " + std::to_string(lPrize) + " is not the share of place " + std::to_string(i + 1) +
                   " of a bonus of " + std::to_string(lBonus);
        a_uwOrder.push_back(uwId);
        if (uwId == c.uwId)
            *p_iOwn = int(i);
    }
    if (!r.a_uwOrder.empty() && a_uwOrder != r.a_uwOrder)
        return "the places differ from the results taken for this race";
    return "";
}

// Server messages 1-23: false when the message breaks the protocol.
bool fn_bToServer(tdstLobby* p, tdstLobbyClient& c, const std::vector<uint8_t>& b)
{
    if (b.empty() || b[0] < 1 || b[0] > 23)
        return false;
    const uint8_t ucId = b[0];
    const std::vector<uint8_t> d(b.begin() + 1, b.end());
    const tdstLobbyRecord& r = fn_stRecordOf(p, c.szName);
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
                fn_vServerMessage(p, c, 102, fn_a_ucStats(o->uwId, fn_stRecordOf(p, o->szName)));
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
        int iOwn = -1;
        std::string szRefused = fn_szCheckResults(p, c, d, &iOwn);
        tdstLobbyRecord* p_stRecord = nullptr;
        if (szRefused.empty() && iOwn >= 0 && !(p_stRecord = fn_p_stEarnRecord(p, c)))
            szRefused = "no record can be made: the " + std::to_string(p->mapRecords.size()) + " kept all raced within " +
                        std::to_string(p->stConfig.ulKeepDays) + " days";
        if (!szRefused.empty()) {
            if (fn_bMayLog(p, c.szNetwork))
                Lobby_Log(p, "race results of %s refused: %s", fn_szPlayer(c).c_str(), szRefused.c_str());
            fn_vServerMessage(p, c, 106, {0});
            break;
        }
        tdstLobbyRace& stRace = p->stRace;
        if (stRace.a_uwOrder.empty())
            for (size_t i = 0; i < d[0]; ++i)
                stRace.a_uwOrder.push_back(fn_uwGet16(d.data() + 1 + k_ulResultEntry * i));
        if (p_stRecord) {
            const int32_t lPrize = int32_t(fn_ulGet32(d.data() + 1 + k_ulResultEntry * size_t(iOwn) + 2));
            if (!fn_bAddSaturated(p_stRecord->a_lStats[1], lPrize) && fn_bMayLog(p, c.szNetwork))
                Lobby_Log(p, "the money of %s stays at %d, the most a record holds (a prize of %d)",
                          fn_szPlayer(c).c_str(), p_stRecord->a_lStats[1], lPrize);
            fn_bAddSaturated(p_stRecord->a_lStats[2], 1);
            fn_bAddSaturated(p_stRecord->a_lStats[iOwn == 0 ? 4 : 5], 1);
            p_stRecord->llLastRaced = int64_t(std::time(nullptr));
            stRace.a_uwCounted.push_back(c.uwId);
            fn_vRecordChanged(p, c.szName);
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
    case C_REGISTER: {
        if (bRegistered)
            return szBad;
        std::string szName = fn_szText(b, 0, k_iNameSize);
        if (szName.empty())
            szName = "Player";
        const std::string szRefusal = fn_szRefusal(p, c, szName);
        if (!szRefusal.empty()) {
            // Told so and closed, as a connection beyond the most is;
            // nobody in the game hears of it.
            if (fn_bMayLog(p, c.szNetwork))
                Lobby_Log(p, "refused \"%s\" (connection %u): %s", Lobby_LogText(szName).c_str(), c.ulConnection,
                          szRefusal.c_str());
            fn_vSend(p, c, S_REFUSED, {});
            return "registration refused: " + szRefusal;
        }
        fn_vRegister(p, c, szName);
        return "";
    }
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
    // The game's own traffic (its keep-alive among it) keeps a player in.
    c.ullLastHeardMs = fn_ullNowMs();
    switch (f.ucType) {
    case C_TO_ALL: {
        if (b.size() < 1 + k_ulMinPersonal || b.size() > 1 + k_ulMaxPersonal || b[0] > k_iMaxPlayerMessageId)
            return szBad;
        if (b[0] == k_ucStartRace && c.uwId == p->uwMaster)
            fn_vRaceStarts(p, c);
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

// The host part of an address as the log gives it: IPv4 as itself also
// when it came over an IPv6 socket.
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
// end of the stream); logged once a minute for one network at most, so a
// host flooding connections cannot flood the log.
void fn_vRefuse(tdstLobby* p, int s, const std::string& szNetwork, const std::string& szPeer, const std::string& szWhy)
{
    const std::vector<uint8_t> a_ucRefusal = fn_a_ucFrame(S_REFUSED, {});
    [[maybe_unused]] const ssize_t l = send(s, a_ucRefusal.data(), a_ucRefusal.size(), MSG_NOSIGNAL | MSG_DONTWAIT);
    shutdown(s, SHUT_WR);
    close(s);
    const uint64_t ullNow = fn_ullNowMs();
    tdstLobbyNetwork& n = p->mapNetworks[szNetwork];
    if (n.ullRefusalLoggedMs != 0 && ullNow - n.ullRefusalLoggedMs < 60000) {
        ++n.ulUnlogged;
        return;
    }
    const std::string szUnlogged =
        n.ulUnlogged ? " (" + std::to_string(n.ulUnlogged) + " more refused from it since the last such line)" : "";
    n.ullRefusalLoggedMs = ullNow;
    n.ulUnlogged = 0;
    Lobby_Log(p, "refused a connection from %s: %s%s; its next refusals within a minute go unlogged", szPeer.c_str(),
              szWhy.c_str(), szUnlogged.c_str());
}

// A network's connections, and of the others the one holding the most
// that has a connection not in the game (its oldest such in *p_p_stOldest).
size_t fn_ulConnectionsFrom(tdstLobby* p, const std::string& szNetwork, tdstLobbyClient** p_p_stOldest)
{
    std::map<std::string, size_t> mapCounts;
    for (const tdstLobbyClient& c : p->a_stClients)
        if (fn_bServed(c))
            ++mapCounts[c.szNetwork];
    size_t ulMost = 0;
    *p_p_stOldest = nullptr;
    for (tdstLobbyClient& c : p->a_stClients)
        if (fn_bServed(c) && c.uwId == k_uwNoPlayer && c.szNetwork != szNetwork && mapCounts[c.szNetwork] > ulMost) {
            ulMost = mapCounts[c.szNetwork];
            *p_p_stOldest = &c;
        }
    return mapCounts[szNetwork];
}

void fn_vAccept(tdstLobby* p, int iListen)
{
    const uint64_t ullNow = fn_ullNowMs();
    if (p->mapNetworks.size() > 4096)
        std::erase_if(p->mapNetworks, [&](const auto& st) {
            const tdstLobbyNetwork& n = st.second;
            return ullNow - n.ullLogMinuteMs >= 60000 && ullNow - n.ullRefusalLoggedMs >= 60000 &&
                   ullNow - n.ullNamesMinuteMs >= 60000 && n.ulWithheld == 0 && n.ulUnlogged == 0;
        });
    for (int iAccepted = 0; iAccepted < k_iAcceptsPerRound; ++iAccepted) {
        sockaddr_storage a{};
        socklen_t ulLength = sizeof a;
        const int s = accept4(iListen, reinterpret_cast<sockaddr*>(&a), &ulLength, SOCK_NONBLOCK | SOCK_CLOEXEC);
        if (s < 0) {
            if (errno != EAGAIN && errno != EWOULDBLOCK && errno != EINTR && errno != ECONNABORTED)
                Lobby_Log(p, "cannot take a connection: %s", std::strerror(errno));
            return;
        }
        const std::string szPeer = fn_szAddress(a), szNetwork = Lobby_NetworkOf(a);
        tdstLobbyClient* p_stOldest = nullptr;
        const size_t ulFromThere = fn_ulConnectionsFrom(p, szNetwork, &p_stOldest);
        if (ulFromThere >= p->stConfig.ulMaxPerAddress) {
            fn_vRefuse(p, s, szNetwork, szPeer, std::to_string(ulFromThere) + " connections from " + szNetwork + " already");
            continue;
        }
        const size_t ulServed =
            size_t(std::count_if(p->a_stClients.begin(), p->a_stClients.end(), [](const tdstLobbyClient& c) { return fn_bServed(c); }));
        if (ulServed >= p->stConfig.ulMaxConnections) {
            // Full: a network holding more than the newcomer's would then
            // gives up its oldest connection not in the game for it.
            tdstLobbyClient* p_stOther = nullptr;
            const size_t ulMost = p_stOldest ? fn_ulConnectionsFrom(p, p_stOldest->szNetwork, &p_stOther) : 0;
            if (!p_stOldest || ulMost < ulFromThere + 2) {
                fn_vRefuse(p, s, szNetwork, szPeer, std::to_string(ulServed) + " connections already");
                continue;
            }
            fn_vLose(*p_stOldest, "its place taken by a newcomer: the server is full and " + p_stOldest->szNetwork +
                                      " holds the most connections");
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
        c.szNetwork = szNetwork;
        c.ullConnectedMs = c.ullLastTakenMs = c.ullBudgetAtMs = fn_ullNowMs();
        c.llBudget = p->stConfig.ulSendBurst;
        if (fn_bMayLog(p, szNetwork))
            Lobby_Log(p, "connection %u from %s", c.ulConnection, szPeer.c_str());
        p->a_stClients.push_back(std::move(c));
    }
}

// A connection is read while its budget is not spent and its own answers
// waiting stay within what one sender may have waiting for another.
bool fn_bReadable(const tdstLobby* p, const tdstLobbyClient& c)
{
    const auto it = c.mapWaitingBy.find(c.ulConnection);
    return c.llBudget >= 0 && (it == c.mapWaitingBy.end() || it->second <= p->stConfig.ulPerSenderLimit);
}

// Budgets refill at the rate; a connection over it for too long is dropped
// as a flooder. Connections that never registered, players who send
// nothing, and clients whose own slowness leaves ordinary traffic waiting
// (or that take nothing of it).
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
            if (fn_bMayLog(p, c.szNetwork))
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
        else if (c.uwId != k_uwNoPlayer && ullNow - c.ullLastHeardMs > st.ulIdleLimitMs)
            fn_vLose(c, "sent nothing for " + std::to_string(st.ulIdleLimitMs) + " ms");
        else if (c.ulWaiting > 0 && ullNow - c.ullLastTakenMs > st.ulStallLimitMs)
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

// The state file: a header, then a line per record made or changed (the
// name in hex, the twelve counts, the flags, when it last raced, the five
// cars in hex) or "- " and the name of one forgotten; a later line of a
// name stands over an earlier one. Files of the first form (a closing
// "end" line with the count, a use count for the time raced) are read too.
constexpr const char* k_szStateHeader = "dmlobby-records 2";
constexpr const char* k_szOldStateHeader = "dmlobby-records 1";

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
    for (const auto& [szName, r] : p->mapRecords)
        sz += fn_szRecordLine(szName, r);
    return sz;
}

bool fn_bName(const std::string& szHex, std::string* p_szName)
{
    std::vector<uint8_t> a;
    if (!fn_bFromHex(szHex, a))
        return false;
    *p_szName = std::string(a.begin(), a.end());
    return fn_bRecordName(*p_szName);
}

// What the state file held, and its lines that are not records.
struct tdstStateRead {
    std::string szRefusal;     // not a records file, or not readable: not served
    bool bOldForm = false;
    size_t ulLines = 0;        // record lines read
    size_t ulBad = 0;
    std::string szFirstBad;    // where and why, of the first
};

// Reads the records of a state file (none when there is no file yet).
tdstStateRead fn_stReadRecords(const std::string& szPath, std::map<std::string, tdstLobbyRecord>& map)
{
    tdstStateRead st;
    std::ifstream in(szPath, std::ios::binary);
    if (!in) {
        if (errno != ENOENT)
            st.szRefusal = std::string("cannot be read: ") + std::strerror(errno);
        return st;
    }
    std::string szLine;
    size_t ulLine = 0, ulEndCount = 0;
    bool bEnd = false;
    const int64_t llNow = int64_t(std::time(nullptr));
    auto fn_vBad = [&](const std::string& szWhy) {
        if (st.ulBad++ == 0)
            st.szFirstBad = "line " + std::to_string(ulLine) + ": " + szWhy;
    };
    while (std::getline(in, szLine)) {
        ++ulLine;
        if (ulLine == 1) {
            st.bOldForm = szLine == k_szOldStateHeader;
            if (szLine != k_szStateHeader && !st.bOldForm) {
                st.szRefusal = "damaged at line 1: not a dmlobby records file";
                return st;
            }
            continue;
        }
        if (in.eof()) {
            fn_vBad("cut short");
            break;
        }
        std::istringstream stLine(szLine);
        std::string szFirst, szName, szRest;
        stLine >> szFirst;
        if (st.bOldForm && szFirst == "end") {
            if (bEnd || !(stLine >> ulEndCount) || (stLine >> szRest))
                fn_vBad("not an end line");
            bEnd = true;
            continue;
        }
        if (!st.bOldForm && szFirst == "-") {
            if (stLine >> szFirst && !(stLine >> szRest) && fn_bName(szFirst, &szName))
                map.erase(szName);
            else
                fn_vBad("not a record forgotten");
            continue;
        }
        std::vector<uint8_t> a_ucCars;
        tdstLobbyRecord r;
        unsigned uFlags = 0;
        std::string szCars;
        bool bGood = fn_bName(szFirst, &szName);
        for (int32_t& l : r.a_lStats)
            bGood = bGood && bool(stLine >> l);
        bGood = bGood && (stLine >> uFlags) && uFlags <= 255 && (stLine >> r.llLastRaced) && (stLine >> szCars) &&
                !(stLine >> szRest) && fn_bFromHex(szCars, a_ucCars) && a_ucCars.size() == sizeof r.a_a_ucCars;
        if (!bGood) {
            fn_vBad("not a record");
            continue;
        }
        // The first form counted uses, not time: its players count as
        // having raced now.
        if (st.bOldForm)
            r.llLastRaced = llNow;
        r.ucFlags = uint8_t(uFlags);
        std::memcpy(&r.a_a_ucCars[0][0], a_ucCars.data(), a_ucCars.size());
        if (st.bOldForm && map.count(szName))
            fn_vBad("a name a second time");
        map[szName] = r;
        ++st.ulLines;
    }
    if (in.bad()) {
        st.szRefusal = std::string("cannot be read: ") + std::strerror(errno);
        return st;
    }
    if (ulLine == 0)
        st.szRefusal = "damaged: empty";
    else if (st.bOldForm && (!bEnd || ulEndCount != map.size()))
        fn_vBad(bEnd ? "the count at the end is not the number of records" : "cut short, no end line");
    return st;
}

// What is not yet in the state file goes there: appended and synced (at
// most once a second unless bNow), or the whole written through the safe
// replace when it is due. A failure is logged once and tried again a
// little later, the records kept; true when nothing is left to write.
bool fn_bWriteRecords(tdstLobby* p, bool bNow)
{
    const std::string& szPath = p->stConfig.szStatePath;
    if (szPath.empty() || (!p->bStateRewrite && p->szStatePending.empty()))
        return true;
    const uint64_t ullNow = fn_ullNowMs();
    if (!bNow && ullNow < p->ullStateWriteMs)
        return false;
    bool bWritten = false;
    if (!p->bStateRewrite) {
        const int fd = open(szPath.c_str(), O_WRONLY | O_APPEND | O_CLOEXEC);
        if (fd < 0 && errno == ENOENT) {
            p->bStateRewrite = true;
        } else if (fd >= 0) {
            size_t ulDone = 0;
            while (ulDone < p->szStatePending.size()) {
                const ssize_t l = write(fd, p->szStatePending.data() + ulDone, p->szStatePending.size() - ulDone);
                if (l < 0 && errno == EINTR)
                    continue;
                if (l <= 0)
                    break;
                ulDone += size_t(l);
            }
            bWritten = ulDone == p->szStatePending.size() && fdatasync(fd) == 0;
            const int iError = errno;
            close(fd);
            errno = iError;
            // A line written in part is mended by writing the whole.
            if (!bWritten && ulDone > 0)
                p->bStateRewrite = true;
        }
    }
    if (p->bStateRewrite && !bWritten) {
        bWritten = w32::fn_bReplaceFileContent(szPath, fn_szRecords(p));
        if (bWritten) {
            p->bStateRewrite = false;
            p->ulStateLines = p->mapRecords.size();
        }
    }
    if (bWritten) {
        p->szStatePending.clear();
        if (p->bStateFailing)
            Lobby_Log(p, "the records are written to %s again", szPath.c_str());
        p->bStateFailing = false;
        p->ullStateWriteMs = ullNow + 1000;
        return true;
    }
    if (!p->bStateFailing)
        Lobby_Log(p, "cannot write the records to %s: %s; they stay in memory and are written when it can be",
                  szPath.c_str(), std::strerror(errno));
    p->bStateFailing = true;
    p->ullStateWriteMs = ullNow + 10000;
    return false;
}

bool fn_bFail(tdstLobby* p, int iFailure, const std::string& szWhy)
{
    p->iStartFailure = iFailure;
    p->szError = szWhy;
    return false;
}

bool fn_bSameAddress(const sockaddr* a, const sockaddr* b, socklen_t ul)
{
    return std::memcmp(a, b, ul) == 0;
}

} // namespace

std::string Lobby_NetworkOf(const sockaddr_storage& a)
{
    char sz[INET6_ADDRSTRLEN] = "?";
    const uint8_t* p_ucV4 = nullptr;
    if (a.ss_family == AF_INET)
        p_ucV4 = reinterpret_cast<const uint8_t*>(&reinterpret_cast<const sockaddr_in&>(a).sin_addr);
    else if (IN6_IS_ADDR_V4MAPPED(&reinterpret_cast<const sockaddr_in6&>(a).sin6_addr))
        p_ucV4 = reinterpret_cast<const sockaddr_in6&>(a).sin6_addr.s6_addr + 12;
    if (p_ucV4) {
        const uint8_t a_uc[4] = {p_ucV4[0], p_ucV4[1], p_ucV4[2], 0};
        inet_ntop(AF_INET, a_uc, sz, sizeof sz);
        return std::string(sz) + "/24";
    }
    in6_addr st6 = reinterpret_cast<const sockaddr_in6&>(a).sin6_addr;
    std::memset(st6.s6_addr + 8, 0, 8);
    inet_ntop(AF_INET6, &st6, sz, sizeof sz);
    return std::string(sz) + "/64";
}

bool Lobby_Start(tdstLobby* p, const tdstLobbyConfig& stConfig)
{
    p->stConfig = stConfig;
    p->ullStartMs = fn_ullNowMs();
    p->uwNextId = 1;
    p->uwMaster = k_uwNoPlayer;
    p->ulNextConnection = 1;
    p->a_stClients.clear();
    p->mapNetworks.clear();
    p->stRace = {};
    p->bStop = false;
    p->bReopenLog = false;
    p->iRegistered = 0;
    p->szError.clear();
    p->iStartFailure = 0;
    p->szStatePending.clear();
    p->ulStateLines = 0;
    p->bStateRewrite = p->bStateFailing = false;
    p->ullStateWriteMs = 0;
    if (!stConfig.szLogPath.empty()) {
        FILE* p_st = std::fopen(stConfig.szLogPath.c_str(), "ae");
        if (!p_st)
            return fn_bFail(p, 2, "cannot open the log " + stConfig.szLogPath + ": " + std::strerror(errno));
        p->p_stLog = p_st;
        p->bOwnLog = true;
    }
    if (!stConfig.szStatePath.empty()) {
        p->mapRecords.clear();
        const tdstStateRead st = fn_stReadRecords(stConfig.szStatePath, p->mapRecords);
        if (!st.szRefusal.empty()) {
            p->mapRecords.clear();
            return fn_bFail(p, 2, stConfig.szStatePath + ": " + st.szRefusal + "; not served, the file is kept as it is");
        }
        p->ulStateLines = st.ulLines;
        // A line that is not a record costs that record, never the start:
        // the file as it was stays beside it for the host to look at.
        if (st.ulBad) {
            std::error_code ec;
            const std::string szBad = stConfig.szStatePath + ".bad";
            std::filesystem::copy_file(stConfig.szStatePath, szBad, std::filesystem::copy_options::overwrite_existing, ec);
            Lobby_Log(p, "%s: %zu lines are not records (the first at %s): passed over; the file as it was is %s%s",
                      stConfig.szStatePath.c_str(), st.ulBad, st.szFirstBad.c_str(), szBad.c_str(),
                      ec ? (" (cannot be kept: " + ec.message() + ")").c_str() : "");
        }
        p->bStateRewrite = st.ulBad > 0 || st.bOldForm;
        Lobby_Log(p, "%zu player records read from %s", p->mapRecords.size(), stConfig.szStatePath.c_str());
    }
    addrinfo* p_stFound = nullptr;
    if (const int iError = fn_iResolve(stConfig.szAddress, stConfig.uwPort, &p_stFound); iError != 0)
        return fn_bFail(p, 1, "cannot listen on " + stConfig.szAddress + ": " + gai_strerror(iError));
    // Every interface is one IPv6 socket that takes IPv4 as well; where the
    // machine has no IPv6 the IPv4 answer serves. A host name is listened
    // on at every address it names.
    std::vector<const addrinfo*> a_p_stTries;
    for (const addrinfo* p_st = p_stFound; p_st; p_st = p_st->ai_next)
        if (std::none_of(a_p_stTries.begin(), a_p_stTries.end(), [&](const addrinfo* o) {
                return o->ai_addrlen == p_st->ai_addrlen && fn_bSameAddress(o->ai_addr, p_st->ai_addr, p_st->ai_addrlen);
            }))
            a_p_stTries.push_back(p_st);
    const bool bEvery = stConfig.szAddress.empty();
    if (bEvery)
        std::stable_sort(a_p_stTries.begin(), a_p_stTries.end(),
                         [](const addrinfo* a, const addrinfo* b) { return a->ai_family == AF_INET6 && b->ai_family != AF_INET6; });
    int iError = EADDRNOTAVAIL;
    std::string szListening, szSkipped;
    uint16_t uwPort = stConfig.uwPort;
    for (const addrinfo* p_st : a_p_stTries) {
        if (bEvery && !p->a_iListen.empty())
            break;
        sockaddr_storage a{};
        std::memcpy(&a, p_st->ai_addr, p_st->ai_addrlen);
        // Any free port: the first address's, then the same on the others.
        (a.ss_family == AF_INET ? reinterpret_cast<sockaddr_in&>(a).sin_port : reinterpret_cast<sockaddr_in6&>(a).sin6_port) =
            htons(uwPort);
        const int s = socket(p_st->ai_family, SOCK_STREAM | SOCK_NONBLOCK | SOCK_CLOEXEC, 0);
        if (s < 0) {
            iError = errno;
            continue;
        }
        int iOne = 1, iZero = 0;
        setsockopt(s, SOL_SOCKET, SO_REUSEADDR, &iOne, sizeof iOne);
        // Every IPv6 interface ("::") takes IPv4 too, whatever the system's
        // default; any other IPv6 address only itself.
        if (p_st->ai_family == AF_INET6)
            setsockopt(s, IPPROTO_IPV6, IPV6_V6ONLY,
                       IN6_IS_ADDR_UNSPECIFIED(&reinterpret_cast<const sockaddr_in6*>(p_st->ai_addr)->sin6_addr) ? &iZero : &iOne,
                       sizeof iOne);
        sockaddr_storage stBound{};
        socklen_t ulLength = sizeof stBound;
        if (bind(s, reinterpret_cast<const sockaddr*>(&a), p_st->ai_addrlen) == 0 && listen(s, SOMAXCONN) == 0 &&
            getsockname(s, reinterpret_cast<sockaddr*>(&stBound), &ulLength) == 0) {
            p->a_iListen.push_back(s);
            uwPort = ntohs(stBound.ss_family == AF_INET ? reinterpret_cast<const sockaddr_in&>(stBound).sin_port
                                                        : reinterpret_cast<const sockaddr_in6&>(stBound).sin6_port);
            szListening += (szListening.empty() ? "" : " and ") + fn_szAddress(stBound);
            continue;
        }
        iError = errno;
        szSkipped += "; cannot listen on " + fn_szAddress(a) + ": " + std::strerror(iError);
        close(s);
    }
    freeaddrinfo(p_stFound);
    if (p->a_iListen.empty())
        return fn_bFail(p, 1, "cannot listen on " + (bEvery ? std::string("every interface") : stConfig.szAddress) + " port " +
                                  std::to_string(stConfig.uwPort) + ": " + std::strerror(iError));
    p->uwPort = uwPort;
    Lobby_Log(p, "listening on %s%s, serving \"%s\" for %u players%s", szListening.c_str(), bEvery ? " (every interface)" : "",
              stConfig.szDescription.c_str(), unsigned(stConfig.ucExpectedPlayers), szSkipped.c_str());
    return true;
}

void Lobby_RunOnce(tdstLobby* p, int iWaitMs)
{
    std::vector<pollfd> a_stPoll;
    for (int s : p->a_iListen)
        a_stPoll.push_back({s, POLLIN, 0});
    const size_t ulListens = a_stPoll.size();
    bool bHeldBack = false;
    for (const tdstLobbyClient& c : p->a_stClients) {
        bHeldBack = bHeldBack || !fn_bReadable(p, c);
        a_stPoll.push_back({c.iSocket, short((fn_bReadable(p, c) ? POLLIN : 0) | (c.ulWaiting > 0 ? POLLOUT : 0)), 0});
    }
    // A connection held back is read again as soon as its budget allows.
    if (bHeldBack)
        iWaitMs = std::min(iWaitMs, 10);
    if (poll(a_stPoll.data(), a_stPoll.size(), iWaitMs) > 0) {
        // The clients known before this round; new ones come in after them.
        const size_t ulClients = p->a_stClients.size();
        for (size_t i = 0; i < ulClients; ++i) {
            const short wEvents = a_stPoll[i + ulListens].revents;
            if ((wEvents & POLLOUT) && fn_bServed(p->a_stClients[i]))
                fn_vFlush(p, p->a_stClients[i]);
            if ((wEvents & (POLLIN | POLLHUP | POLLERR)) && fn_bServed(p->a_stClients[i]))
                fn_vTakeIn(p, i);
        }
        for (size_t i = 0; i < ulListens; ++i)
            if (a_stPoll[i].revents & POLLIN)
                fn_vAccept(p, a_stPoll[i].fd);
    }
    fn_vCheckTimes(p);
    fn_vDropLost(p);
    p->a_stClients.erase(std::remove_if(p->a_stClients.begin(), p->a_stClients.end(),
                                        [](const tdstLobbyClient& c) { return c.iSocket < 0; }),
                         p->a_stClients.end());
    // Queues let go of are handed back to the system, so the server's size
    // falls back once a burst is over.
    if (p->ulReleased >= (1u << 20)) {
        malloc_trim(0);
        p->ulReleased = 0;
    }
    fn_bWriteRecords(p, false);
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

bool Lobby_SaveRecords(tdstLobby* p)
{
    // A failure now is logged even when an earlier one was.
    p->bStateFailing = false;
    return fn_bWriteRecords(p, true);
}

bool Lobby_Close(tdstLobby* p)
{
    for (tdstLobbyClient& c : p->a_stClients)
        if (c.iSocket >= 0)
            close(c.iSocket);
    p->a_stClients.clear();
    for (int s : p->a_iListen)
        close(s);
    p->a_iListen.clear();
    p->iRegistered = 0;
    p->uwMaster = k_uwNoPlayer;
    // A failure already logged (by Lobby_SaveRecords at a stop) is not logged again.
    const bool bWritten = fn_bWriteRecords(p, true);
    if (p->bOwnLog && p->p_stLog) {
        std::fclose(p->p_stLog);
        p->p_stLog = stdout;
    }
    p->bOwnLog = false;
    return bWritten;
}

uint32_t Lobby_ServerTime(const tdstLobby* p)
{
    return uint32_t(1000 + (fn_ullNowMs() - p->ullStartMs) / 1000);
}
