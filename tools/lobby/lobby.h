// tools/lobby/lobby.h — dmlobby, our online-service lobby server: players
// meet in the configured game, exchange messages through it (the sender is
// always the one the server knows), and keep their statistics and cars per
// player name. Single-threaded and never waiting on one client: every
// socket is non-blocking and whatever goes to a client waits in its own
// bounded queue. Lobby_Run serves until asked to stop.
#pragma once
#include <atomic>
#include <cstdint>
#include <cstdio>
#include <map>
#include <string>
#include <vector>

// The most players a game of the service can have: the client keeps eight.
constexpr int k_iLobbyMaxPlayers = 8;

struct tdstLobbyConfig {
    std::string szAddress;             // the interface listened on; empty: all of them
    uint16_t uwPort = 4711;            // 0: any free port (tests)
    // A track of the default data set (its folder name): a game naming a
    // track the machines do not have never leaves the lobby for a race.
    std::string szDescription = "Oval 0 1 0 daylight";
    uint8_t ucExpectedPlayers = 2;
    // What one server takes on. Not in the config file: a service's own
    // measures, which tests shrink.
    uint32_t ulMaxConnections = 64;         // beyond it a newcomer is refused
    uint32_t ulRegisterLimitMs = 30000;     // a connection that has not registered by then is dropped
    uint32_t ulOutputLimit = 1u << 20;      // bytes waiting for one client before it counts as lost
    uint32_t ulStallLimitMs = 30000;        // time a client may take nothing of what waits for it
    uint32_t ulMaxRecords = 1000;           // per-name records kept; the longest unused go first
};

// [LOBBY] Address, Port; [GAME] Description ("%s %i %i %i %s": track,
// mirrored, race kind, reversed, weather word), Players. Checks every value
// and names every key it does not know; the tracks it knows are those of
// the data set in szGameFolder (the install tree). True when the file was
// read and is good; otherwise *p_szError is the one message that says every
// thing wrong, and *p_stConfig is left as it was.
bool Lobby_ReadConfig(const std::string& szPath, const std::string& szGameFolder, tdstLobbyConfig* p_stConfig,
                      std::string* p_szError);
// The checks of Lobby_ReadConfig for a config made another way (the defaults).
bool Lobby_CheckConfig(const tdstLobbyConfig& stConfig, const std::string& szGameFolder, std::string* p_szError);

struct tdstLobbyRecord {
    int32_t a_lStats[12] = {};
    uint8_t ucFlags = 0;
    uint8_t a_a_ucCars[5][70] = {};
    uint64_t ullLastUse = 0;            // when the name last played, in the server's own count
};

struct tdstLobbyClient {
    int iSocket = -1;
    uint32_t ulConnection = 0;          // the number the log knows it by
    std::string szPeer;                 // address:port
    uint16_t uwId = 0xFFFF;             // 0xFFFF until registered
    std::string szName;
    std::vector<uint8_t> a_ucReceived;
    std::vector<uint8_t> a_a_ucData[2];
    std::vector<uint8_t> a_ucOutput;    // frames not yet taken by the socket, from ulOutputAt
    size_t ulOutputAt = 0;
    uint64_t ullConnectedMs = 0;
    uint64_t ullLastTakenMs = 0;        // when the socket last took bytes, or the queue was last empty
    std::string szLost;                 // why it is being dropped; empty while it is served
};

struct tdstLobby {
    tdstLobbyConfig stConfig;
    FILE* p_stLog = stdout;            // one line per event; null: none
    int iListen = -1;
    uint16_t uwPort = 0;               // the port listened on
    uint16_t uwNextId = 1;
    uint16_t uwMaster = 0xFFFF;
    uint32_t ulNextConnection = 1;
    uint64_t ullStartMs = 0;
    uint64_t ullRecordUses = 0;
    std::vector<tdstLobbyClient> a_stClients;
    std::map<std::string, tdstLobbyRecord> mapRecords;
    std::atomic<bool> bStop{false};
    std::atomic<int> iRegistered{0};   // players in the game now (readable from another thread)
};

// Listens on the configured interface and port; logs the start.
bool Lobby_Start(tdstLobby* p_stLobby, const tdstLobbyConfig& stConfig);
// Serves one round: what arrived, what waits to go out, new connections,
// time limits, and the drops all of them led to.
void Lobby_RunOnce(tdstLobby* p_stLobby, int iWaitMs);
// Serves until bStop is set.
void Lobby_Run(tdstLobby* p_stLobby);
// Closes every connection and the listening socket.
void Lobby_Close(tdstLobby* p_stLobby);
// The server's clock in seconds.
uint32_t Lobby_ServerTime(const tdstLobby* p_stLobby);
// A log line, stamped with the time of day.
void Lobby_Log(const tdstLobby* p_stLobby, const char* szFormat, ...) __attribute__((format(printf, 2, 3)));
