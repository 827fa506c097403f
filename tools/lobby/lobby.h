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
#include <sys/socket.h>
#include <vector>

// The most players a game of the service can have: the client keeps eight.
constexpr int k_iLobbyMaxPlayers = 8;

struct tdstLobbyConfig {
    // The interface listened on: an IPv4 or IPv6 address (brackets allowed)
    // or a host name; empty: every interface, IPv4 and IPv6.
    // A host name is listened on at every address it names.
    std::string szAddress = "127.0.0.1";
    uint16_t uwPort = 4711;            // 0: any free port (tests)
    // A track of the default data set (its folder name): a game naming a
    // track the machines do not have never leaves the lobby for a race.
    std::string szDescription = "Oval 0 1 0 daylight";
    uint8_t ucExpectedPlayers = 2;
    // Connections from one network (an IPv4 /24, an IPv6 /64); beyond it a
    // newcomer is refused.
    uint32_t ulMaxPerAddress = 4;
    std::string szLogPath;                 // the log file, reopened on SIGHUP; empty: standard output
    std::string szStatePath;               // the players' records across restarts; empty: memory only
    // What one server takes on. Not in the config file: a service's own
    // measures, which tests shrink.
    // Beyond it a newcomer takes the place of a connection not in the game
    // from the network holding the most, or is refused.
    uint32_t ulMaxConnections = 64;
    uint32_t ulRegisterLimitMs = 10000;     // a connection that has not registered by then is dropped
    uint32_t ulIdleLimitMs = 60000;         // a player in the game who sends nothing for this long is dropped
    uint32_t ulOutputLimit = 1u << 20;      // ordinary bytes that may wait for one client ...
    uint32_t ulStallLimitMs = 30000;        // ... for this long; also the time it may take nothing of them
    // What one connection's messages may put in the queues (its own answers
    // and what goes to the others), charged to it: beyond the rate it is not
    // read until the burst refills; over it for ulFloodLimitMs it is dropped
    // and what it queued that nobody has begun to take is dropped with it.
    uint32_t ulSendRate = 256u << 10;       // bytes a second
    uint32_t ulSendBurst = 512u << 10;      // bytes
    uint32_t ulFloodLimitMs = 10000;
    // What one connection may have waiting for another: past it what it
    // sends that one is dropped; past it in its own answers it is not read.
    uint32_t ulPerSenderLimit = 64u << 10;
    uint32_t ulLogLinesPerMinute = 30;      // about one network; past it one line says the rest are withheld
    uint32_t ulNewNamesPerMinute = 4;       // names without a record that one network may register
    uint32_t ulMaxRecords = 1000;           // per-name records kept; the longest not raced go first ...
    uint32_t ulKeepDays = 30;               // ... but never one raced within these days
    uint32_t ulCompactLines = 1000;         // state lines appended past the records before the file is rewritten
};

// [LOBBY] Address, Port, MaxPerAddress, Log, State (a relative Log or State
// is taken from the config's folder; State defaults to dmlobby.state there);
// [GAME] Description ("%s %i %i %i %s": track,
// mirrored, race kind, reversed, weather word), Players. Checks every value
// and names every key it does not know; the tracks it knows are those of
// the data set in szGameFolder (the install tree). True when the file was
// read and is good; otherwise *p_szError is the one message that says every
// thing wrong, and *p_stConfig is left as it was.
bool Lobby_ReadConfig(const std::string& szPath, const std::string& szGameFolder, tdstLobbyConfig* p_stConfig,
                      std::string* p_szError);
// The checks of Lobby_ReadConfig for a config made another way (the defaults).
bool Lobby_CheckConfig(const tdstLobbyConfig& stConfig, const std::string& szGameFolder, std::string* p_szError);

// A player name's record: made by the first race of the name that counts.
struct tdstLobbyRecord {
    int32_t a_lStats[12] = {};
    uint8_t ucFlags = 0;
    uint8_t a_a_ucCars[5][70] = {};
    int64_t llLastRaced = 0;            // when a race of it last counted (seconds since 1970)
};

// A run of bytes waiting for a client, all charged to one connection (0:
// the server's own news).
struct tdstLobbyRun {
    uint32_t ulOwner = 0;
    size_t ulBytes = 0;
};

// The race the master last started, as the server relayed it: who was in
// the game, and the finishing order the first results taken gave.
struct tdstLobbyRace {
    uint32_t ulNumber = 0;              // 0: none started yet
    std::vector<std::pair<uint16_t, std::string>> a_stPlayers;
    std::vector<uint16_t> a_uwOrder;    // empty until results are taken
    std::vector<uint16_t> a_uwCounted;  // players whose result counted
};

struct tdstLobbyClient {
    int iSocket = -1;
    uint32_t ulConnection = 0;          // the number the log knows it by
    std::string szPeer;                 // address:port
    std::string szNetwork;              // its /24 or /64, as the per-address limits count it
    uint16_t uwId = 0xFFFF;             // 0xFFFF until registered
    std::string szName;
    std::vector<uint8_t> a_ucReceived;
    std::vector<uint8_t> a_a_ucData[2];
    // What waits for the socket: the bytes of a_ucOutput from ulOutputAt,
    // in runs (from ulRunAt) each charged to one connection.
    std::vector<uint8_t> a_ucOutput;
    size_t ulOutputAt = 0;
    std::vector<tdstLobbyRun> a_stRuns;
    size_t ulRunAt = 0;
    size_t ulFrontSent = 0;             // bytes of the first run the socket has taken
    size_t ulWaiting = 0;               // bytes not yet taken
    std::map<uint32_t, size_t> mapWaitingBy; // of them, per connection charged
    uint64_t ullDropped = 0;            // others' messages dropped for it past their limit
    uint64_t ullConnectedMs = 0;
    uint64_t ullLastTakenMs = 0;        // when the socket last took bytes, or the queue was last empty
    uint64_t ullLastHeardMs = 0;        // when the player last sent the game anything
    uint64_t ullOverSinceMs = 0;        // since when ordinary traffic waiting passes the limit; 0: it does not
    int64_t llBudget = 0;               // bytes it may still have queued; below 0: not read
    uint64_t ullBudgetAtMs = 0;
    uint64_t ullFloodSinceMs = 0;       // since when it has been over its rate; 0: it is not
    bool bFlooder = false;              // dropped for flooding: its queued frames go with it
    std::string szLost;                 // why it is being dropped; empty while it is served
};

// What one network (/24 or /64) has had this minute: its log lines, its
// refusals (logged once a minute), the new names it registered.
struct tdstLobbyNetwork {
    uint64_t ullLogMinuteMs = 0;
    uint32_t ulLogLines = 0;
    uint32_t ulWithheld = 0;
    uint64_t ullRefusalLoggedMs = 0;
    uint32_t ulUnlogged = 0;
    uint64_t ullNamesMinuteMs = 0;
    std::vector<std::string> a_szNewNames;
};

struct tdstLobby {
    tdstLobbyConfig stConfig;
    FILE* p_stLog = stdout;            // one line per event; null: none
    bool bOwnLog = false;              // p_stLog is the config's log file, opened here
    std::vector<int> a_iListen;        // a socket per address listened on
    uint16_t uwPort = 0;               // the port listened on
    uint16_t uwNextId = 1;
    uint16_t uwMaster = 0xFFFF;
    uint32_t ulNextConnection = 1;
    uint64_t ullStartMs = 0;
    std::vector<tdstLobbyClient> a_stClients;
    std::map<std::string, tdstLobbyRecord> mapRecords;
    tdstLobbyRace stRace;
    // The state file: a line per change appended (synced at most once a
    // second), the whole rewritten now and then by the safe replace.
    std::string szStatePending;        // lines not yet in the file
    size_t ulStateLines = 0;           // record lines in the file
    bool bStateRewrite = false;        // the file is to be written whole
    bool bStateFailing = false;        // the last write of the state file failed (logged once)
    uint64_t ullStateWriteMs = 0;      // the next write not before then
    std::map<std::string, tdstLobbyNetwork> mapNetworks;
    size_t ulReleased = 0;             // bytes of queues let go since memory was last handed back
    tdstLobbyClient* p_stCharged = nullptr; // whose message is being answered: what goes out is charged to it
    std::string szError;               // why Lobby_Start failed
    int iStartFailure = 0;             // 1: cannot listen; 2: the state or log file cannot be used
    std::atomic<bool> bStop{false};
    std::atomic<bool> bReopenLog{false}; // set from a signal: the log file is reopened in the next round
    std::atomic<int> iRegistered{0};   // players in the game now (readable from another thread)
};

// Opens the configured log, reads the players' records from the state file
// (one that is not a records file is refused and left as it is; its lines
// that are not records are passed over, the file kept beside it as .bad)
// and listens on the configured interface and port; logs the start. False
// with szError and iStartFailure set.
bool Lobby_Start(tdstLobby* p_stLobby, const tdstLobbyConfig& stConfig);
// Serves one round: what arrived, what waits to go out, new connections,
// time limits, and the drops all of them led to.
void Lobby_RunOnce(tdstLobby* p_stLobby, int iWaitMs);
// Serves until bStop is set; reopens the log when bReopenLog is set.
void Lobby_Run(tdstLobby* p_stLobby);
// The log file again under its name (after a rotation moved it away);
// logs it. Where it cannot be opened the old one is kept.
void Lobby_ReopenLog(tdstLobby* p_stLobby);
// Writes what is not yet in the state file; false (logged) when it could not.
bool Lobby_SaveRecords(tdstLobby* p_stLobby);
// Closes every connection and the listening sockets, writes the records
// not yet in the state file and closes the log file it opened; false when
// the records could not be written.
bool Lobby_Close(tdstLobby* p_stLobby);
// The network an address counts in for the per-address limits: "a.b.c.0/24"
// for IPv4 (also mapped into IPv6), the first 64 bits and "/64" for IPv6.
std::string Lobby_NetworkOf(const sockaddr_storage& stAddress);
// The server's clock in seconds.
uint32_t Lobby_ServerTime(const tdstLobby* p_stLobby);
// A log line, stamped with the time of day; a control character that
// reaches it is written as \xNN, so a line is always one event. A failed
// write is let go: the log never stops the server.
void Lobby_Log(const tdstLobby* p_stLobby, const char* szFormat, ...) __attribute__((format(printf, 2, 3)));
// A player's text as the log shows it: control characters, bytes above
// 127, the quote and the backslash as \xNN.
std::string Lobby_LogText(const std::string& szText);
