// tools/lobby/lobby.h — dmlobby, our online-service lobby server: players
// meet in the configured game, exchange messages through it (the sender is
// always the one the server knows), and keep their statistics and cars per
// player name. Single-threaded: Lobby_Run serves until asked to stop.
#pragma once
#include <atomic>
#include <cstdint>
#include <map>
#include <string>
#include <vector>

struct tdstLobbyConfig {
    uint16_t uwPort = 4711;            // 0: any free port (tests)
    // A track of the default data set (its folder name): a game naming a
    // track the machines do not have never leaves the lobby for a race.
    std::string szDescription = "Oval 0 1 0 daylight";
    uint8_t ucExpectedPlayers = 2;
};

// [LOBBY] Port; [GAME] Description ("%s %i %i %i %s": track, mirrored, race
// kind, reversed, weather word), Players. False when the file is missing.
bool Lobby_ReadConfig(const std::string& szPath, tdstLobbyConfig* p_stConfig);

struct tdstLobbyRecord {
    int32_t a_lStats[12] = {};
    uint8_t ucFlags = 0;
    uint8_t a_a_ucCars[5][70] = {};
};

struct tdstLobbyClient {
    int iSocket = -1;
    uint16_t uwId = 0xFFFF;             // 0xFFFF until registered
    std::string szName;
    std::vector<uint8_t> a_ucReceived;
    std::vector<uint8_t> a_a_ucData[2];
};

struct tdstLobby {
    tdstLobbyConfig stConfig;
    int iListen = -1;
    uint16_t uwPort = 0;               // the port listened on
    uint16_t uwNextId = 1;
    uint16_t uwMaster = 0xFFFF;
    uint32_t ulStartSeconds = 0;
    std::vector<tdstLobbyClient> a_stClients;
    std::map<std::string, tdstLobbyRecord> mapRecords;
    std::atomic<bool> bStop{false};
    std::atomic<int> iRegistered{0};   // players in the game now (readable from another thread)
};

// Listens on loopback and all interfaces at the configured port.
bool Lobby_Start(tdstLobby* p_stLobby, const tdstLobbyConfig& stConfig);
// Serves one round: new connections, what arrived, dropped clients.
void Lobby_RunOnce(tdstLobby* p_stLobby, int iWaitMs);
// Serves until bStop is set.
void Lobby_Run(tdstLobby* p_stLobby);
void Lobby_Close(tdstLobby* p_stLobby);
// The server's clock in seconds.
uint32_t Lobby_ServerTime(const tdstLobby* p_stLobby);
