// tests/multiplayer/peer/netpeer.cpp — runs one machine of the game
// protocol from a script given on the command line, printing what it sees.
//
//   netpeer --dir FOLDER --me K --peers 1,2,3 --name NAME --id N
//           --kind udp|serial [--port COM1] [--master ADDRESS] [--host] -- "command args" ...
//
// UDP takes this machine's address and its peers from the environment; the
// cable opens the named port.
#include <sys/stat.h>
#include <poll.h>

#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <algorithm>
#include <cstring>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include "car.h"
#include "carbhv.h"
#include "drivers.h"
#include "frametime.h"
#include "laps.h"
#include "netclock.h"
#include "netcar.h"
#include "netcarstandins.h"
#include "netconn.h"
#include "netevent.h"
#include "netgame.h"
#include "multiplayer_internal.h"
#include "netmenu.h"
#include "netplayer.h"
#include "netsession.h"
#include "netstartsync.h"
#include "records.h"
#include "stub_netrace.h"

namespace {
std::string g_szDir;
uint32_t g_ulRandom = 1;
constexpr uint8_t k_ucLobbyState = 3;
constexpr uint8_t k_ucRaceState = 4;
constexpr int32_t k_lUnitsPerSecond = 20;
constexpr uint32_t k_ulFrameMs = 16;
constexpr uint32_t k_ulCountdownMs = 2000;
int g_iMyCar = -1;
// This machine's car as the car simulation keeps it.
tdstCar g_stMyCar;
tdstCarBehaviour g_stMyBehaviour;
// The other machines' cars as this machine shows them.
tdstCar g_a_stSeenCars[k_iNetCars];

void fn_vSay(const std::string& s)
{
    std::printf("%s\n", s.c_str());
    std::fflush(stdout);
}

uint32_t fn_ulClock() { return NetLib_ulSystemTickCount(); }
uint32_t fn_ulRandom()
{
    g_ulRandom = g_ulRandom * 1103515245u + 12345u;
    return g_ulRandom;
}
void fn_vRest() { poll(nullptr, 0, 1); }

bool fn_bFile(const std::string& s)
{
    struct stat st;
    return stat((g_szDir + "/" + s).c_str(), &st) == 0;
}

template <class F>
bool fn_bPumpUntil(uint32_t ulMs, F fnTest)
{
    const uint32_t ulStart = NetLib_ulSystemTickCount();
    for (;;) {
        NetGame_Pump(k_ucLobbyState);
        if (fnTest())
            return true;
        fn_vRest();
        if (NetLib_ulSystemTickCount() - ulStart > ulMs)
            return false;
    }
}

std::string fn_szPlayers()
{
    std::string s = "players";
    for (uint16_t uwId : g_a_uwNetPlayerIds)
        if (uwId != g_uwNetNoPlayer)
            s += " " + std::string(NetGame_PlayerFirstName(uwId));
    return s;
}

std::string fn_szRest(std::istringstream& in)
{
    std::string s;
    std::getline(in, s);
    const size_t i = s.find_first_not_of(' ');
    return i == std::string::npos ? "" : s.substr(i);
}

// Where this machine's car is at a race time: along x at a steady speed,
// each car on its own line.
int32_t fn_lPathX(int32_t lRaceMs) { return int32_t(int64_t(lRaceMs) * k_lUnitsPerSecond * 65536 / 1000); }

void fn_vPlaceMyCar(int32_t lRaceMs)
{
    tdstCarDynamics& D = g_stMyCar.stDynamics;
    D.stPosition.x = fn_lPathX(lRaceMs);
    D.stPosition.y = (g_iMyCar + 1) * 5 * 65536;
    D.lSpeed = k_lUnitsPerSecond * 65536;
    D.ucGear = 3;
}

// Each machine's human car is the racer at its player index.
void fn_vEnterRace()
{
    const uint16_t uwMe = NetLib_ucGetMyPlayerId();
    const int n = NetGame_CountPlayers();
    g_lNetParticipantCount = n;
    for (int i = 0; i < n; ++i) {
        const uint16_t uwId = g_a_uwNetPlayerIds[i];
        g_a_stNetParticipants[i].uwNetOwner = uwId;
        g_a_stNetParticipants[i].uwKind = uwId == uwMe ? 1 : 5;
        g_a_stNetCarStandin[i].lMaxSteering = 0x8000;
        if (uwId == uwMe) {
            g_iMyCar = i;
            g_stMyBehaviour.lMaxSteer = 0x8000;
            g_a_stJoueurs[i].p_stCar = &g_stMyCar;
            g_a_stJoueurs[i].p_stCarBehaviour = &g_stMyBehaviour;
        } else {
            g_a_stSeenCars[i] = tdstCar{};
            g_a_stJoueurs[i].p_stCar = &g_a_stSeenCars[i];
        }
    }
    // The race rules' progress: one lap, nobody past the start line yet.
    Table_Joueurs.ucTotal = uint8_t(n);
    fn_vInitRaceRanking();
    g_lRaceLaps = 1;
    g_lLocalRacer = g_iMyCar;
    g_stNetGameValues.ucGameFlags = uint8_t(g_stNetGameValues.ucGameFlags | 2);
    g_stNetGameValues.lStartIntroStep = 0;
    g_bNetSlotsAssigned = true;
    g_ucNetGameState = k_ucRaceState;
    NetGame_SetPhase(3);
    NetGame_ResetForRaceStart();
}

// Race frames until ulMs passed: this machine's car moves, states and
// events go out and come in, the other cars are driven from their samples.
// Crossings at the given race times (checkpoints 0-3, then the finish).
void fn_vDrive(uint32_t ulMs, int32_t lCrossAt, int32_t lFinishAt)
{
    const uint32_t ulStart = NetLib_ulSystemTickCount();
    int32_t lMaxError = 0, lMaxLag = 0, lFrames = 0, lFollowed = 0, lMissed = 0;
    int iCrossed = 0;
    bool bFinished = false;
    g_lFrameDelta = int32_t(k_ulFrameMs * 65536 / 1000);
    while (NetLib_ulSystemTickCount() - ulStart < ulMs) {
        const int32_t lNow = NetGame_GetTime();
        g_stNetGameValues.lRaceTime = int32_t(int64_t(lNow) * 65536 / 1000);
        // The countdown (intro step 3) runs for the first seconds of the race.
        g_stNetGameValues.lStartIntroStep = NetLib_ulSystemTickCount() - ulStart < k_ulCountdownMs ? 3 : 4;
        if (!bFinished)
            fn_vPlaceMyCar(lNow);
        if (lCrossAt >= 0 && iCrossed < 4 && lNow >= lCrossAt + 100 * iCrossed) {
            fn_lOnCheckpointCrossed(g_iMyCar, iCrossed, lNow, 0);
            NetEvent_QueueCheckpoint(g_iMyCar);
            ++iCrossed;
        }
        if (lFinishAt >= 0 && !bFinished && iCrossed == 4 && lNow >= lFinishAt) {
            // The start line again: the one lap is done.
            fn_lOnCheckpointCrossed(g_iMyCar, 0, lNow, 0);
            g_a_lNetRaceLength[g_iMyCar] = fn_lPathX(lNow);
            NetEvent_QueueCheckpoint(g_iMyCar);
            bFinished = true;
        }
        NetGame_Pump(k_ucRaceState);
        NetGame_RaceFramePump();
        int32_t a_lShownBefore[k_iNetCars];
        std::copy(g_a_lNetCarShownCount, g_a_lNetCarShownCount + k_iNetCars, a_lShownBefore);
        NetCar_UpdateRemoteCars();
        for (int i = 0; i < g_lNetParticipantCount; ++i) {
            if (i == g_iMyCar || !(g_a_stNetParticipants[i].uwKind & 4) || g_a_stNetParticipants[i].uwLeftRace)
                continue;
            // Driven from its samples, or placed by the simplified simulation on its newest one.
            const bool bSamples = g_a_lNetCarShownCount[i] != a_lShownBefore[i];
            if (!bSamples && (NetCar_DriveMode(i) != k_ucDriveSimplified || !NetCar_GetLatestSample(i))) {
                ++lMissed;
                continue;
            }
            // Sample driving puts the car itself on the sample.
            const tdstNetCarSample& s = bSamples ? g_a_stNetCarShown[i] : *NetCar_GetLatestSample(i);
            const int32_t lX = bSamples ? g_a_stSeenCars[i].stDynamics.stPosition.x : s.lX;
            const int32_t lError = std::abs(lX - fn_lPathX(s.lDisplayTime));
            lMaxError = std::max(lMaxError, lError);
            lMaxLag = std::max(lMaxLag, lNow - s.lDisplayTime);
            ++lFollowed;
        }
        ++lFrames;
        poll(nullptr, 0, int(k_ulFrameMs));
    }
    fn_vSay("drive frames=" + std::to_string(lFrames) + " followed=" + std::to_string(lFollowed) +
            " missed=" + std::to_string(lMissed) + " maxerror=" + std::to_string(lMaxError) +
            " maxlag=" + std::to_string(lMaxLag));
}

void fn_vRun(const std::string& szCommand, int iId)
{
    std::istringstream in(szCommand);
    std::string c;
    in >> c;
    if (c == "open") {
        const int i = NetGame_Connect();
        if (i) {
            // Known ids keep the player order the same from run to run.
            NetLib_vSetRandomCallback(fn_ulRandom);
            NetLib_vSetLocalId(uint8_t(iId));
            NetLib_vSetSessionId(uint8_t(iId));
        }
        fn_vSay("open " + std::to_string(i));
    } else if (c == "host") {
        std::snprintf(g_stNetSessionData.szName, sizeof g_stNetSessionData.szName, "%.12s's race", g_stNetLocalInfo.szName);
        fn_vSay("host " + std::to_string(NetGame_HostOrJoin(true, 0)));
    } else if (c == "join") {
        // Finds the session first (the cable's join finds it itself).
        if (g_eNetGameMode != eNetGameMode::Serial) {
            const int iFound = NetConn_FindSessions();
            fn_vSay("found " + std::to_string(iFound) + " " + (iFound ? g_a_stNetSessions[0].stData.szName : ""));
            // Every member's answer arrives before the join.
            fn_bPumpUntil(1500, [] { return false; });
        }
        const int i = NetGame_HostOrJoin(false, 0);
        fn_vSay("join " + std::to_string(i) + " error=" + std::to_string(g_iNetError));
    } else if (c == "timing") {
        int k, v;
        in >> k >> v;
        g_a_lNetTiming[k] = v;
    } else if (c == "lobbycomplete") {
        NetMenu_SetLobbyDataPart(0);
        NetMenu_SetLobbyDataPart(1);
    } else if (c == "pump") {
        uint32_t ms;
        in >> ms;
        fn_bPumpUntil(ms, [] { return false; });
    } else if (c == "waitplayers") {
        int n;
        uint32_t ms;
        in >> n >> ms;
        fn_bPumpUntil(ms, [&] {
            if (NetGame_CountPlayers() != n || g_stNetParticipants.lNbRemote != n - 1)
                return false;
            for (uint16_t uwId : g_a_uwNetPlayerIds)
                if (uwId != g_uwNetNoPlayer && !*NetGame_PlayerFirstName(uwId))
                    return false;
            return true;
        });
        fn_vSay(fn_szPlayers());
    } else if (c == "players") {
        fn_vSay(fn_szPlayers());
    } else if (c == "master") {
        fn_vSay(std::string("master ") + (g_uwNetMasterId == k_uwNetMasterUnknown ? "?" : NetGame_PlayerFirstName(g_uwNetMasterId)));
    } else if (c == "waitmaster") {
        std::string szName;
        uint32_t ms;
        in >> szName >> ms;
        fn_bPumpUntil(ms, [&] { return g_uwNetMasterId != k_uwNetMasterUnknown && szName == NetGame_PlayerFirstName(g_uwNetMasterId); });
        fn_vSay(std::string("master ") + (g_uwNetMasterId == k_uwNetMasterUnknown ? "?" : NetGame_PlayerFirstName(g_uwNetMasterId)));
    } else if (c == "chat") {
        std::string szTo;
        in >> szTo;
        const std::string szText = fn_szRest(in);
        for (uint16_t uwId : g_a_uwNetPlayerIds)
            if (uwId != g_uwNetNoPlayer && uwId != NetLib_ucGetMyPlayerId() &&
                (szTo == "all" || szTo == NetGame_PlayerFirstName(uwId)))
                NetGame_SendChat(uwId, szText.c_str());
    } else if (c == "settings") {
        int iTrack, iOpponents;
        in >> iTrack >> iOpponents;
        g_stNetGameValues.ucTrackIndex = uint8_t(iTrack);
        g_stNetGameValues.ucOpponents = uint8_t(iOpponents);
        fn_vSay("settings sent " + std::to_string(NetGame_SendRaceSettings(1)));
    } else if (c == "waitsettings") {
        int iTrack;
        uint32_t ms;
        in >> iTrack >> ms;
        fn_bPumpUntil(ms, [&] { return g_stNetGameValues.ucTrackIndex == iTrack; });
        fn_vSay("settings track=" + std::to_string(g_stNetGameValues.ucTrackIndex) +
                " opponents=" + std::to_string(g_stNetGameValues.ucOpponents));
    } else if (c == "waitsession") {
        int iTrack;
        uint32_t ms;
        in >> iTrack >> ms;
        fn_bPumpUntil(ms, [&] { return NetGame_ReadSessionData() && g_stNetSessionData.ucTrackId == iTrack; });
        fn_vSay(std::string("session ") + g_stNetSessionData.szKey + " track=" + std::to_string(g_stNetSessionData.ucTrackId) +
                " master=" + NetGame_PlayerFirstName(g_stNetSessionData.uwMasterId));
    } else if (c == "waitchats") {
        int n;
        uint32_t ms;
        in >> n >> ms;
        fn_bPumpUntil(ms, [&] { return g_lNetMenuChatLines >= n; });
    } else if (c == "oldbuild") {
        // A keep-alive as an older build sends it.
        const uint8_t ucByte = k_ucNetOldAliveByte;
        NetMsg_Clear(&g_stNetSendMessage);
        NetMsg_Build(&g_stNetSendMessage, NETMSG_ALIVE, &ucByte, 1, -1);
        fn_vSay("oldbuild " + std::to_string(g_stNetGameTransport.pfnSendToAll(&g_stNetSendMessage, 0, 0)));
    } else if (c == "touch") {
        std::string s;
        in >> s;
        std::ofstream(g_szDir + "/" + s).put('\n');
    } else if (c == "waitfile") {
        std::string s;
        uint32_t ms;
        in >> s >> ms;
        if (!fn_bPumpUntil(ms, [&] { return fn_bFile(s); }))
            fn_vSay("waitfile-timeout " + s);
    } else if (c == "waitinactive") {
        uint32_t ms;
        in >> ms;
        fn_bPumpUntil(ms, [] { return !g_bNetSessionActive; });
        fn_vSay(std::string("active ") + (g_bNetSessionActive ? "1" : "0") + " phase=" + std::to_string(g_uwNetPhase));
    } else if (c == "active") {
        fn_vSay(std::string("active ") + (g_bNetSessionActive ? "1" : "0") + " phase=" + std::to_string(g_uwNetPhase));
    } else if (c == "race") {
        fn_vEnterRace();
        fn_vSay("race cars=" + std::to_string(g_lNetParticipantCount) + " mine=" + std::to_string(g_iMyCar));
    } else if (c == "startsync") {
        uint32_t ms;
        in >> ms;
        const uint32_t ulStart = NetLib_ulSystemTickCount();
        while (!NetGame_IsStartSyncDone() && NetLib_ulSystemTickCount() - ulStart < ms) {
            NetGame_Pump(k_ucRaceState);
            fn_vRest();
        }
        fn_vSay("synced " + std::to_string(g_ucNetStartSync & 1) + " done=" + std::to_string(NetGame_IsStartSyncDone()) +
                " start=" + std::to_string(uint32_t(g_a_lNetTiming[NETTIME_START])));
    } else if (c == "drive") {
        uint32_t ms;
        int32_t lCross = -1, lFinish = -1;
        in >> ms >> lCross >> lFinish;
        fn_vDrive(ms, lCross, lFinish);
    } else if (c == "crossings") {
        // The other racers' pass times as this machine's race rules hold
        // them, in crossing order ("racer:lap:checkpoint:time").
        std::string sz = "crossings";
        for (int i = 0; i < g_lNetParticipantCount; ++i) {
            const tdstRaceProgress& R = g_a_stRaceProgress[i];
            for (int L = 0; i != g_iMyCar && L <= R.lLaps && L < k_lProgressPassRows; ++L)
                for (int k = 0; k < k_lLapCheckpoints; ++k)
                    if (R.a_lPass[L][k] != -1)
                        sz += " " + std::to_string(i) + ":" + std::to_string(L) + ":" + std::to_string(k) + ":" +
                              std::to_string(R.a_lPass[L][k]);
        }
        fn_vSay(sz);
    } else if (c == "ranking") {
        std::string sz = "ranking";
        for (int i = 0; i < g_lNetParticipantCount; ++i)
            sz += " " + std::to_string(i) + ":pos=" + std::to_string(g_a_stRaceProgress[i].lPosition) +
                  ",laps=" + std::to_string(g_a_stRaceProgress[i].lLaps) +
                  ",state=" + std::to_string(g_a_stRaceProgress[i].lState);
        fn_vSay(sz);
    } else if (c == "cars") {
        std::string sz = "cars";
        for (int i = 0; i < g_lNetParticipantCount; ++i)
            sz += " " + std::to_string(i) + ":kind=" + std::to_string(g_a_stNetParticipants[i].uwKind) +
                  ",left=" + std::to_string(g_a_stNetParticipants[i].uwLeftRace) +
                  ",mode=" + std::to_string(NetCar_DriveMode(i));
        fn_vSay(sz);
    } else if (c == "carbytes") {
        // Bytes of car states per second this machine sends at its period.
        NetCar_SendStates(&g_stNetSendMessage);
        const int32_t lPeriod = g_a_lNetTiming[NETTIME_CARSTATE_PERIOD];
        fn_vSay("carbytes message=" + std::to_string(g_stNetSendMessage.uwLength + k_uwNetHeaderSize) + " period=" +
                std::to_string(lPeriod));
    } else if (c == "die") {
        std::fflush(stdout);
        raise(SIGKILL);
    } else if (c == "close") {
        NetGame_Close();
        fn_vSay("closed");
    } else {
        fn_vSay("unknown " + c);
    }
}
}  // namespace

int main(int argc, char** argv)
{
    std::string szName = "Player", szKind = "udp", szPort = "COM1", szMaster;
    int iId = 1, iMe = 1;
    bool bHost = false;
    int i = 1;
    for (; i < argc; ++i) {
        const std::string a = argv[i];
        if (a == "--") {
            ++i;
            break;
        }
        if (a == "--host") {
            bHost = true;
            continue;
        }
        const char* v = i + 1 < argc ? argv[++i] : "";
        if (a == "--dir") g_szDir = v;
        else if (a == "--me") iMe = std::atoi(v);
        else if (a == "--name") szName = v;
        else if (a == "--id") iId = std::atoi(v);
        else if (a == "--kind") szKind = v;
        else if (a == "--port") szPort = v;
        else if (a == "--master") szMaster = v;
        else if (a == "--build") g_lNetOwnBuildWord = (std::atoi(v) << 16) | k_lNetProtocol;
    }
    g_ulRandom = 7919u * uint32_t(iMe) + 1;
    g_pfnNetTimeMs = fn_ulClock;
    g_pfnNetIdle = fn_vRest;
    g_pfnNetChatSeen = [](const char* s) { fn_vSay(std::string("chat ") + s); };
    fn_vClearNetRaceStandins();
    g_stNetGameValues.ucMaxPlayers = 8;
    // The default data set's track table: ids 0 to 15 in index order.
    g_a_stTracks.ucCount = 16;
    for (int t = 0; t < 16; ++t)
        g_a_stTracks.a_stTracks[t].lId = t;
    std::snprintf(g_stNetLocalInfo.szName, sizeof g_stNetLocalInfo.szName, "%s", szName.c_str());
    tdstNetGameSetup* p = NetSetup_Create();
    p->ucPlayerType = bHost ? 2 : 1;
    if (szKind == "serial") {
        p->eKind = eNetSetupKind::Serial;
        p->ucComPort = uint8_t(szPort.size() > 3 ? szPort[3] - '1' : 0);
        g_eNetGameMode = eNetGameMode::Serial;
    } else {
        p->eKind = eNetSetupKind::Udp;
        std::snprintf(p->szMasterAddress, sizeof p->szMasterAddress, "%s", szMaster.c_str());
        g_eNetGameMode = eNetGameMode::Internet;
    }
    g_ucNetGameState = k_ucLobbyState;
    for (; i < argc; ++i)
        fn_vRun(argv[i], iId);
    NetGame_Close();
    fn_vSay("done");
    return 0;
}
