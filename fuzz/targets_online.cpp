// fuzz/targets_online.cpp — the online service: our lobby server reading
// its players' requests, and the client library the game loads reading
// what a server sends.
#include "fuzz_support.h"
#include "fuzz_targets.h"

#include "lobby.h"
#include "win32_module.h"

#include <arpa/inet.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>

namespace {

sockaddr_in fn_stLoopback(uint16_t uwPort)
{
    sockaddr_in a{};
    a.sin_family = AF_INET;
    a.sin_port = htons(uwPort);
    a.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    return a;
}

int fn_iConnect(uint16_t uwPort)
{
    const int fd = socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
    const sockaddr_in a = fn_stLoopback(uwPort);
    if (fd >= 0 && connect(fd, reinterpret_cast<const sockaddr*>(&a), sizeof a) == 0) return fd;
    if (fd >= 0) close(fd);
    return -1;
}

// Closed at once, leaving no port waiting for the next input.
void fn_vCloseNow(int fd)
{
    if (fd < 0) return;
    const linger stNoWait{1, 0};
    setsockopt(fd, SOL_SOCKET, SO_LINGER, &stNoWait, sizeof stNoWait);
    close(fd);
}

// Reads and drops whatever waits on the socket.
void fn_vDrain(int fd)
{
    uint8_t a_uc[4096];
    while (fd >= 0 && recv(fd, a_uc, sizeof a_uc, MSG_DONTWAIT) > 0) {
    }
}

} // namespace

int FuzzLobbyRequests(const uint8_t* p_ucData, size_t ulSize)
{
    fn_vFuzzPrepare();
    if (ulSize < 1) return 0;
    // Two connections: the first byte says where the first one's bytes end.
    // The first has joined as "Fuzz" (the master) before its bytes come, so
    // they are a player's requests; the second has joined only if its own
    // bytes say so, and what names it must find nobody while it has not.
    const size_t ulSplit = 1 + (ulSize - 1) * p_ucData[0] / 255;
    const std::string szState = fn_szFuzzFolder() + "/lobby.state";
    std::remove(szState.c_str());
    std::remove((szState + ".bad").c_str());
    tdstLobby stLobby;
    // The log is read back: whatever the players sent, it holds one
    // stamped line per event and no control character.
    stLobby.p_stLog = std::tmpfile();
    tdstLobbyConfig stConfig;
    stConfig.szAddress = "127.0.0.1";
    stConfig.uwPort = 0;
    stConfig.ucExpectedPlayers = 2;
    stConfig.szStatePath = szState;
    if (!Lobby_Start(&stLobby, stConfig)) {
        if (stLobby.p_stLog) std::fclose(stLobby.p_stLog);
        return 0;
    }
    const int a_fd[2] = {fn_iConnect(stLobby.uwPort), fn_iConnect(stLobby.uwPort)};
    const uint8_t a_ucJoin[] = {5, 0, 0, 0, 2, 'F', 'u', 'z', 'z'};
    if (a_fd[0] >= 0) send(a_fd[0], a_ucJoin, sizeof a_ucJoin, MSG_NOSIGNAL | MSG_DONTWAIT);
    const uint8_t* a_p_uc[2] = {p_ucData + 1, p_ucData + ulSplit};
    const size_t a_ulSize[2] = {ulSplit - 1, ulSize - ulSplit};
    for (int i = 0; i < 2; ++i) Lobby_RunOnce(&stLobby, 0);
    for (int i = 0; i < 2; ++i)
        if (a_fd[i] >= 0 && a_ulSize[i]) send(a_fd[i], a_p_uc[i], a_ulSize[i], MSG_NOSIGNAL | MSG_DONTWAIT);
    for (int iRound = 0; iRound < 6; ++iRound) {
        Lobby_RunOnce(&stLobby, 0);
        for (int fd : a_fd) fn_vDrain(fd);
    }
    for (int fd : a_fd) fn_vCloseNow(fd);
    Lobby_RunOnce(&stLobby, 0);
    // Prizes are never negative and every count stops at its most: no
    // record can hold a negative count. A record has a name a player can
    // register under: never empty, "no player"'s or too long.
    for (const auto& [szName, stRecord] : stLobby.mapRecords) {
        if (szName.empty() || szName.size() >= 32 || szName.find('\0') != std::string::npos) std::abort();
        for (int32_t l : stRecord.a_lStats)
            if (l < 0) std::abort();
    }
    const size_t ulRecords = stLobby.mapRecords.size();
    if (!Lobby_Close(&stLobby)) std::abort();
    if (FILE* p_st = stLobby.p_stLog) {
        std::rewind(p_st);
        char szLine[2048];
        while (std::fgets(szLine, sizeof szLine, p_st)) {
            const size_t ulLength = std::strlen(szLine);
            if (ulLength < 30 || szLine[ulLength - 1] != '\n' || std::strncmp(szLine + 19, " dmlobby: ", 10) != 0) std::abort();
            for (size_t i = 0; i + 1 < ulLength; ++i)
                if (uint8_t(szLine[i]) < 0x20 || uint8_t(szLine[i]) == 0x7F) std::abort();
        }
        std::fclose(p_st);
    }
    // Nothing the players sent keeps the next start from serving: the
    // state file reads back whole.
    tdstLobby stAgain;
    stAgain.p_stLog = nullptr;
    if (!Lobby_Start(&stAgain, stConfig) || stAgain.mapRecords.size() != ulRecords) std::abort();
    Lobby_Close(&stAgain);
    FILE* p_stBad = std::fopen((szState + ".bad").c_str(), "rb");
    if (p_stBad) std::abort();
    return 0;
}

namespace {

// The client library's entries, bound by name as the game binds them.
struct tdstClientLibrary {
    int (*pfnInitialisation)(const char*, void*);
    int (*pfnConnectGame)();
    int (*pfnDisconnectFromGame)();
    int (*pfnEngine)();
    int (*pfnFree)();
    int (*pfnEnumPlayers)(void (*)(uint16_t, const char*));
    int (*pfnGetPlayerData)(uint16_t, int, void*, uint32_t*);
    int (*pfnGetServerTime)(uint32_t*, uint32_t*);
    int (*pfnFixMyIdCallback)(void*);
    int (*pfnFixNewPlayerCallback)(void*);
    int (*pfnFixPlayerLeftCallback)(void*);
    int (*pfnFixNewMasterCallback)(void*);
    int (*pfnFixDisconnectionCallback)(void*);
    int (*pfnFixPlayerInfosCallback)(void*);
    int (*pfnFixPersonalCallback)(void (*)(uint16_t, const void*, uint32_t), int);
    bool bBound;
};

template <typename T> void fn_vBind(HMODULE h, const char* szName, T& pfn)
{
    pfn = reinterpret_cast<T>(GetProcAddress(h, szName));
}

const tdstClientLibrary& fn_stClientLibrary()
{
    static const tdstClientLibrary s_st = [] {
        tdstClientLibrary st{};
        HMODULE h = LoadLibraryA(DM_FUZZ_GAME_DIR "/lodestar/KQGame.dll");
        if (!h) return st;
        fn_vBind(h, "KQ_Initialisation", st.pfnInitialisation);
        fn_vBind(h, "KQ_ConnectGame", st.pfnConnectGame);
        fn_vBind(h, "KQ_DisconnectFromGame", st.pfnDisconnectFromGame);
        fn_vBind(h, "KQ_Engine", st.pfnEngine);
        fn_vBind(h, "KQ_Free", st.pfnFree);
        fn_vBind(h, "KQ_EnumPlayers", st.pfnEnumPlayers);
        fn_vBind(h, "KQ_GetPlayerData", st.pfnGetPlayerData);
        fn_vBind(h, "KQ_GetServerTime", st.pfnGetServerTime);
        fn_vBind(h, "KQ_FixMyIdCallback", st.pfnFixMyIdCallback);
        fn_vBind(h, "KQ_FixNewPlayerCallback", st.pfnFixNewPlayerCallback);
        fn_vBind(h, "KQ_FixPlayerLeftCallback", st.pfnFixPlayerLeftCallback);
        fn_vBind(h, "KQ_FixNewMasterCallback", st.pfnFixNewMasterCallback);
        fn_vBind(h, "KQ_FixDisconnectionCallback", st.pfnFixDisconnectionCallback);
        fn_vBind(h, "KQ_FixPlayerInfosCallback", st.pfnFixPlayerInfosCallback);
        fn_vBind(h, "KQ_FixPersonalCallback", st.pfnFixPersonalCallback);
        st.bBound = st.pfnInitialisation && st.pfnConnectGame && st.pfnDisconnectFromGame && st.pfnEngine &&
                    st.pfnFree && st.pfnEnumPlayers && st.pfnGetPlayerData && st.pfnGetServerTime &&
                    st.pfnFixMyIdCallback && st.pfnFixNewPlayerCallback && st.pfnFixPlayerLeftCallback &&
                    st.pfnFixNewMasterCallback && st.pfnFixDisconnectionCallback && st.pfnFixPlayerInfosCallback &&
                    st.pfnFixPersonalCallback;
        return st;
    }();
    return s_st;
}

// The game's callbacks read what they are given; these read it too.
volatile uint32_t s_ulSeen = 0;
void fn_vMyId(uint16_t uw, uint16_t uwValue, uint8_t uc) { s_ulSeen = s_ulSeen + uw + uwValue + uc; }
void fn_vPlayer(uint16_t uw, const char* sz)
{
    for (; sz && *sz; ++sz) s_ulSeen = s_ulSeen + uint8_t(*sz);
    s_ulSeen = s_ulSeen + uw;
}
void fn_vId(uint16_t uw) { s_ulSeen = s_ulSeen + uw; }
void fn_vNone() { s_ulSeen = s_ulSeen + 1; }
void fn_vData(uint16_t uw, const void* p_v, uint32_t ulSize)
{
    const auto* p_uc = static_cast<const uint8_t*>(p_v);
    for (uint32_t i = 0; i < ulSize; ++i) s_ulSeen = s_ulSeen + p_uc[i];
    s_ulSeen = s_ulSeen + uw;
}

// The server the client's settings name (127.0.0.1:4711), listening.
int fn_iServer()
{
    static const int s_fd = [] {
        const int fd = socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
        const int iOne = 1;
        setsockopt(fd, SOL_SOCKET, SO_REUSEADDR, &iOne, sizeof iOne);
        const sockaddr_in a = fn_stLoopback(4711);
        if (fd < 0 || bind(fd, reinterpret_cast<const sockaddr*>(&a), sizeof a) != 0 || listen(fd, 4) != 0) {
            if (fd >= 0) close(fd);
            return -1;
        }
        return fd;
    }();
    return s_fd;
}

} // namespace

int FuzzServiceClient(const uint8_t* p_ucData, size_t ulSize)
{
    fn_vFuzzPrepare();
    // The client's settings name a fixed port: only in a network of our own.
    if (!fn_bFuzzOwnNetwork()) return 0;
    const tdstClientLibrary& L = fn_stClientLibrary();
    const int fdServer = fn_iServer();
    if (!L.bBound || fdServer < 0) return 0;
    L.pfnInitialisation("", nullptr);
    L.pfnFixMyIdCallback(reinterpret_cast<void*>(fn_vMyId));
    L.pfnFixNewPlayerCallback(reinterpret_cast<void*>(fn_vPlayer));
    L.pfnFixPlayerLeftCallback(reinterpret_cast<void*>(fn_vId));
    L.pfnFixNewMasterCallback(reinterpret_cast<void*>(fn_vId));
    L.pfnFixDisconnectionCallback(reinterpret_cast<void*>(fn_vNone));
    L.pfnFixPlayerInfosCallback(reinterpret_cast<void*>(fn_vData));
    for (int iMessage : {1, 7, 63}) L.pfnFixPersonalCallback(fn_vData, iMessage);
    if (L.pfnConnectGame() == 1) {
        pollfd stWait{fdServer, POLLIN, 0};
        const int fd = poll(&stWait, 1, 1000) > 0 ? accept(fdServer, nullptr, nullptr) : -1;
        if (fd >= 0 && ulSize) send(fd, p_ucData, ulSize, MSG_NOSIGNAL);
        for (int i = 0; i < 3; ++i) L.pfnEngine();
        L.pfnEnumPlayers(fn_vPlayer);
        uint8_t a_uc[2048];
        for (uint16_t uwId : {0, 1, 2, 0xFFFF})
            for (int iSlot = 0; iSlot < 2; ++iSlot) {
                uint32_t ulRoom = sizeof a_uc;
                L.pfnGetPlayerData(uwId, iSlot, a_uc, &ulRoom);
            }
        uint32_t ulTime = 0, ulSecond = 0;
        L.pfnGetServerTime(&ulTime, &ulSecond);
        fn_vCloseNow(fd);
        L.pfnEngine();
        L.pfnDisconnectFromGame();
    }
    L.pfnFree();
    return 0;
}
