// tools/lobby/lobby.cpp — dmlobby's server loop and its answers.
#include "lobby.h"

#include "kqini.h"
#include "kqwire.h"

#include <algorithm>
#include <arpa/inet.h>
#include <cerrno>
#include <chrono>
#include <cstdlib>
#include <fstream>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

namespace {
using namespace kqwire;

constexpr uint16_t k_uwServer = 0xFFFE;   // the sender of server messages
constexpr size_t k_ulCarSize = 70;

uint32_t fn_ulNowSeconds()
{
    return uint32_t(
        std::chrono::duration_cast<std::chrono::seconds>(std::chrono::steady_clock::now().time_since_epoch()).count());
}

void fn_vSend(tdstLobbyClient& c, uint8_t ucType, const std::vector<uint8_t>& a_ucBody)
{
    if (c.iSocket < 0)
        return;
    const std::vector<uint8_t> a = fn_a_ucFrame(ucType, a_ucBody);
    size_t ulDone = 0;
    while (ulDone < a.size()) {
        const ssize_t l = send(c.iSocket, a.data() + ulDone, a.size() - ulDone, MSG_NOSIGNAL);
        if (l < 0 && (errno == EAGAIN || errno == EINTR)) {
            pollfd st{c.iSocket, POLLOUT, 0};
            poll(&st, 1, 100);
            continue;
        }
        if (l <= 0) {
            close(c.iSocket);
            c.iSocket = -1;
            return;
        }
        ulDone += size_t(l);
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
        if (c.uwId == uwId && c.iSocket >= 0)
            return &c;
    return nullptr;
}

void fn_vToOthers(tdstLobby* p, const tdstLobbyClient& stFrom, uint8_t ucType, const std::vector<uint8_t>& a)
{
    for (tdstLobbyClient& c : p->a_stClients)
        if (&c != &stFrom && c.uwId != k_uwNoPlayer && c.iSocket >= 0)
            fn_vSend(c, ucType, a);
}

// A server message (101-107) to one player, through its personal callbacks.
void fn_vServerMessage(tdstLobbyClient& c, uint8_t ucId, const std::vector<uint8_t>& a_ucData)
{
    std::vector<uint8_t> a{ucId};
    fn_vPut16(a, k_uwServer);
    a.insert(a.end(), a_ucData.begin(), a_ucData.end());
    fn_vSend(c, S_PERSONAL, a);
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

void fn_vElectMaster(tdstLobby* p)
{
    uint16_t uwBest = k_uwNoPlayer;
    for (const tdstLobbyClient& c : p->a_stClients)
        if (c.iSocket >= 0 && c.uwId != k_uwNoPlayer && c.uwId < uwBest)
            uwBest = c.uwId;
    p->uwMaster = uwBest;
    if (uwBest == k_uwNoPlayer)
        return;
    for (tdstLobbyClient& c : p->a_stClients)
        if (c.uwId != k_uwNoPlayer)
            fn_vSend(c, S_NEW_MASTER, fn_a_ucId(uwBest));
}

void fn_vDrop(tdstLobby* p, tdstLobbyClient& c)
{
    if (c.iSocket >= 0)
        close(c.iSocket);
    c.iSocket = -1;
    const uint16_t uwId = c.uwId;
    c.uwId = k_uwNoPlayer;
    if (uwId == k_uwNoPlayer)
        return;
    --p->iRegistered;
    for (tdstLobbyClient& o : p->a_stClients)
        if (o.uwId != k_uwNoPlayer && o.iSocket >= 0)
            fn_vSend(o, S_PLAYER_LEFT, fn_a_ucId(uwId));
    if (uwId == p->uwMaster)
        fn_vElectMaster(p);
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
    std::vector<uint8_t> a;
    fn_vPut16(a, c.uwId);
    fn_vPut16(a, 0);
    a.push_back(p->stConfig.ucExpectedPlayers);
    fn_vSend(c, S_MY_ID, a);
    for (const tdstLobbyClient& o : p->a_stClients) {
        if (&o == &c || o.uwId == k_uwNoPlayer || o.iSocket < 0)
            continue;
        std::vector<uint8_t> n = fn_a_ucId(o.uwId);
        n.insert(n.end(), o.szName.begin(), o.szName.end());
        fn_vSend(c, S_NEW_PLAYER, n);
        for (int iSlot = 0; iSlot < 2; ++iSlot) {
            if (o.a_a_ucData[iSlot].empty())
                continue;
            std::vector<uint8_t> d = fn_a_ucId(o.uwId);
            d.push_back(uint8_t(iSlot));
            d.insert(d.end(), o.a_a_ucData[iSlot].begin(), o.a_a_ucData[iSlot].end());
            fn_vSend(c, S_DATA, d);
        }
    }
    std::vector<uint8_t> n = fn_a_ucId(c.uwId);
    n.insert(n.end(), c.szName.begin(), c.szName.end());
    fn_vToOthers(p, c, S_NEW_PLAYER, n);
    if (p->uwMaster == k_uwNoPlayer)
        fn_vElectMaster(p);
    else
        fn_vSend(c, S_NEW_MASTER, fn_a_ucId(p->uwMaster));
    std::vector<uint8_t> r = fn_a_ucId(c.uwId);
    const std::vector<uint8_t> a_ucRecord = fn_a_ucRecord(p->mapRecords[c.szName]);
    r.insert(r.end(), a_ucRecord.begin(), a_ucRecord.end());
    fn_vSend(c, S_INFOS, r);
}

// Server messages 1-23: false when the message breaks the protocol.
bool fn_bToServer(tdstLobby* p, tdstLobbyClient& c, const std::vector<uint8_t>& b)
{
    if (b.empty() || b[0] < 1 || b[0] > 23)
        return false;
    const uint8_t ucId = b[0];
    const std::vector<uint8_t> d(b.begin() + 1, b.end());
    tdstLobbyRecord& r = p->mapRecords[c.szName];
    switch (ucId) {
    case 18: fn_vServerMessage(c, 102, fn_a_ucStats(c.uwId, r)); break;
    case 19:
        if (d.size() >= 4) {
            const uint32_t ulIndex = fn_ulGet32(d.data());
            if (ulIndex < 5) {
                std::vector<uint8_t> a{uint8_t(ulIndex)};
                a.insert(a.end(), r.a_a_ucCars[ulIndex], r.a_a_ucCars[ulIndex] + k_ulCarSize);
                fn_vServerMessage(c, 101, a);
            }
        }
        break;
    case 12:
        if (d.size() >= 2) {
            const tdstLobbyClient* o = fn_p_stFind(p, fn_uwGet16(d.data()));
            if (o)
                fn_vServerMessage(c, 102, fn_a_ucStats(o->uwId, p->mapRecords[o->szName]));
        }
        break;
    case 21:
        // Only the master drops players.
        if (d.size() >= 2 && c.uwId == p->uwMaster) {
            tdstLobbyClient* o = fn_p_stFind(p, fn_uwGet16(d.data()));
            if (o && o != &c)
                fn_vDrop(p, *o);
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
            fn_vServerMessage(c, 106, {1});
        } else {
            fn_vServerMessage(c, 106, {0});
        }
        break;
    case 1: case 2: case 3: case 4: case 5: case 6: case 7: case 8: case 13: case 22: {
        std::vector<uint8_t> a;
        fn_vPut32(a, ucId);
        a.push_back(1);
        fn_vServerMessage(c, 104, a);
        break;
    }
    default: break;
    }
    return true;
}

// One frame from a client: false drops it.
bool fn_bHandle(tdstLobby* p, tdstLobbyClient& c, const tdstFrame& f)
{
    const std::vector<uint8_t>& b = f.a_ucBody;
    const bool bRegistered = c.uwId != k_uwNoPlayer;
    switch (f.ucType) {
    case C_HELLO: {
        std::vector<uint8_t> a{p->stConfig.ucExpectedPlayers};
        a.insert(a.end(), p->stConfig.szDescription.begin(), p->stConfig.szDescription.end());
        fn_vSend(c, S_GAME, a);
        return true;
    }
    case C_REGISTER:
        if (bRegistered)
            return false;
        fn_vRegister(p, c, b);
        return true;
    case C_TIME: {
        std::vector<uint8_t> a;
        fn_vPut32(a, Lobby_ServerTime(p));
        fn_vSend(c, S_TIME, a);
        return true;
    }
    case C_LEAVE: return false;
    default: break;
    }
    if (!bRegistered)
        return false;
    switch (f.ucType) {
    case C_TO_ALL: {
        if (b.size() < 1 + k_ulMinPersonal || b.size() > 1 + k_ulMaxPersonal || b[0] > k_iMaxPlayerMessageId)
            return false;
        std::vector<uint8_t> a{b[0]};
        fn_vPut16(a, c.uwId);
        a.insert(a.end(), b.begin() + 1, b.end());
        fn_vToOthers(p, c, S_PERSONAL, a);
        return true;
    }
    case C_TO_ONE: {
        if (b.size() < 3 + k_ulMinPersonal || b.size() > 3 + k_ulMaxPersonal || b[0] > k_iMaxPlayerMessageId)
            return false;
        if (tdstLobbyClient* o = fn_p_stFind(p, fn_uwGet16(b.data() + 1))) {
            std::vector<uint8_t> a{b[0]};
            fn_vPut16(a, c.uwId);
            a.insert(a.end(), b.begin() + 3, b.end());
            fn_vSend(*o, S_PERSONAL, a);
        }
        return true;
    }
    case C_SET_DATA: {
        if (b.empty() || b[0] > 1 || b.size() > 1 + 1024)
            return false;
        c.a_a_ucData[b[0]] = std::vector<uint8_t>(b.begin() + 1, b.end());
        std::vector<uint8_t> a = fn_a_ucId(c.uwId);
        a.insert(a.end(), b.begin(), b.end());
        fn_vToOthers(p, c, S_DATA, a);
        return true;
    }
    case C_TO_SERVER: return fn_bToServer(p, c, b);
    default: return false;
    }
}
} // namespace

bool Lobby_ReadConfig(const std::string& szPath, tdstLobbyConfig* p_stConfig)
{
    return kqini::fn_bReadIni(szPath, [p_stConfig](const std::string& szSection, const std::string& szKey,
                                                  const std::string& szValue) {
        if (szSection == "LOBBY" && szKey == "Port")
            p_stConfig->uwPort = uint16_t(std::atoi(szValue.c_str()));
        else if (szSection == "GAME" && szKey == "Description")
            p_stConfig->szDescription = szValue.substr(0, 1000);
        else if (szSection == "GAME" && szKey == "Players")
            p_stConfig->ucExpectedPlayers = uint8_t(std::clamp(std::atoi(szValue.c_str()), 1, 8));
    });
}

bool Lobby_Start(tdstLobby* p, const tdstLobbyConfig& stConfig)
{
    p->stConfig = stConfig;
    p->ulStartSeconds = fn_ulNowSeconds();
    p->iRegistered = 0;
    p->iListen = socket(AF_INET, SOCK_STREAM, 0);
    if (p->iListen < 0)
        return false;
    int iOne = 1;
    setsockopt(p->iListen, SOL_SOCKET, SO_REUSEADDR, &iOne, sizeof iOne);
    sockaddr_in a{};
    a.sin_family = AF_INET;
    a.sin_port = htons(stConfig.uwPort);
    a.sin_addr.s_addr = htonl(INADDR_ANY);
    socklen_t ulLength = sizeof a;
    if (bind(p->iListen, reinterpret_cast<sockaddr*>(&a), sizeof a) != 0 || listen(p->iListen, 16) != 0 ||
        getsockname(p->iListen, reinterpret_cast<sockaddr*>(&a), &ulLength) != 0) {
        close(p->iListen);
        p->iListen = -1;
        return false;
    }
    p->uwPort = ntohs(a.sin_port);
    return true;
}

void Lobby_RunOnce(tdstLobby* p, int iWaitMs)
{
    std::vector<pollfd> a_stPoll{{p->iListen, POLLIN, 0}};
    for (const tdstLobbyClient& c : p->a_stClients)
        a_stPoll.push_back({c.iSocket, POLLIN, 0});
    if (poll(a_stPoll.data(), a_stPoll.size(), iWaitMs) <= 0)
        return;
    const size_t ulClients = p->a_stClients.size();
    for (size_t i = 0; i < ulClients; ++i) {
        if (!(a_stPoll[i + 1].revents & (POLLIN | POLLHUP | POLLERR)))
            continue;
        tdstLobbyClient& c = p->a_stClients[i];
        uint8_t a_ucBuffer[4096];
        const ssize_t l = recv(c.iSocket, a_ucBuffer, sizeof a_ucBuffer, MSG_DONTWAIT);
        if (l <= 0) {
            if (l < 0 && (errno == EAGAIN || errno == EINTR))
                continue;
            fn_vDrop(p, c);
            continue;
        }
        c.a_ucReceived.insert(c.a_ucReceived.end(), a_ucBuffer, a_ucBuffer + l);
        std::vector<tdstFrame> a_stFrames;
        bool bKeep = fn_bTakeFrames(c.a_ucReceived, a_stFrames);
        for (const tdstFrame& f : a_stFrames) {
            if (!bKeep)
                break;
            bKeep = fn_bHandle(p, p->a_stClients[i], f);
        }
        if (!bKeep)
            fn_vDrop(p, p->a_stClients[i]);
    }
    if (a_stPoll[0].revents & POLLIN) {
        const int s = accept(p->iListen, nullptr, nullptr);
        if (s >= 0) {
            tdstLobbyClient c;
            c.iSocket = s;
            p->a_stClients.push_back(std::move(c));
        }
    }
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
}

uint32_t Lobby_ServerTime(const tdstLobby* p) { return 1000 + (fn_ulNowSeconds() - p->ulStartSeconds); }
