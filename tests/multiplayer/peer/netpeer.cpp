// tests/multiplayer/peer/netpeer.cpp — runs one machine of the game
// protocol from a script given on the command line, printing what it sees.
//
//   netpeer --dir FOLDER --me K --peers 1,2,3 --name NAME --id N
//           --kind udp|serial [--port COM1] [--master ADDRESS] [--host] [--race] -- "command args" ...
//
// --race loads the game on a copy of the staged tree, for the "race" command.
//
// UDP takes this machine's address and its peers from the environment; the
// cable opens the named port.
#include <sys/stat.h>
#include <poll.h>
#include <unistd.h>

#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <algorithm>
#include <cstring>
#include <fstream>
#include <memory>
#include <sstream>
#include <string>
#include <vector>

#include "race_harness.h"

#include "car.h"
#include "drivers.h"
#include "racetables.h"
#include "laps.h"
#include "replay.h"
#include "routes.h"
#include "netclock.h"
#include "netcar.h"
#include "netconn.h"
#include "netevent.h"
#include "netgame.h"
#include "multiplayer_internal.h"
#include "netmenu.h"
#include "netmenulobby.h"
#include "menudll.h"
#include "menusettings.h"
#include "netplayer.h"
#include "netsession.h"
#include "netstartsync.h"
#include "records.h"
#include "radars.h"
#include "eventactions.h"
#include "championship.h"
#include "drivers.h"
#include "options.h"
#include "startintro.h"

namespace {
std::string g_szDir;
uint32_t g_ulRandom = 1;
constexpr uint8_t k_ucLobbyState = 3;
constexpr uint8_t k_ucRaceState = 4;
int g_iMyCar = -1;

void fn_vSay(const std::string& s)
{
    std::printf("%s\n", s.c_str());
    std::fflush(stdout);
}

// The game's clock: the machine's, which the session's waits and time-outs
// read. While this machine drives its race, each race frame is exactly the
// harness's frame long, as on one machine: the clock holds still through a
// frame and runs at most a frame past the last, so it never goes back.
bool g_bFramed = false, g_bInFrame = false;
uint32_t g_ulFrameClock = 0;   // the last frame's time
uint32_t fn_ulClock()
{
    const uint32_t ulNow = NetLib_ulSystemTickCount();
    if (!g_bFramed) return ulNow;
    if (g_bInFrame) return g_ulFrameClock;
    return std::clamp(ulNow, g_ulFrameClock, g_ulFrameClock + RaceHarness::k_ulFrameMs);
}
bool fn_bFrameDue() { return NetLib_ulSystemTickCount() >= g_ulFrameClock + RaceHarness::k_ulFrameMs; }
void fn_vFrame()
{
    g_ulFrameClock += RaceHarness::k_ulFrameMs;
    g_bInFrame = true;
    RaceHarness::Step();
    // As the game's frame does: network play takes the step's news.
    NetGame_TakeRaceEvents();
    g_bInFrame = false;
}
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

// The race: the default data set's single race entered through the menus'
// script with one racer per machine, whose racers are then bound to the
// machines (racer i is player i's car) and which becomes a network race. This machine's car follows the track's main trajectory
// under scripted control; the others are driven from their owners' states.
std::unique_ptr<RaceHarness> g_p_stRace;
FILE* g_p_fPath = nullptr;   // this machine's car and the cars it shows, every frame
bool g_bDriving = false;
int32_t g_lGoMs = -1;                  // race time of the end of the countdown
constexpr int32_t k_lCountdownMs = 1000;
int32_t g_lFrame = 0;
uint8_t g_a_ucShownMode[k_iNetCars];   // drive mode of each other car last frame

int32_t fn_lRaceMs() { return int32_t((int64_t(g_lRaceClock) * 1000) >> 16); }

// The main trajectory's length round the track, metres.
double fn_dLapLength()
{
    const tdstRoute& r = g_a_stRoutes[0];
    double d = 0;
    for (int32_t i = 0; i < r.lNbPoints; ++i) {
        const tdstVector3D& a = r.p_stPoints[i].stPosition;
        const tdstVector3D& b = r.p_stPoints[(i + 1) % r.lNbPoints].stPosition;
        d += std::hypot((b.x - a.x) / 65536.0, (b.y - a.y) / 65536.0);
    }
    return d;
}

void fn_vEnterRace()
{
    const uint16_t uwMe = NetLib_ucGetMyPlayerId();
    const int n = NetGame_CountPlayers();
    const std::string szScript = "set ucGameKind 4\nset lNbOpponents " + std::to_string(n - 1) +
                                 "\nset szPlayerName Peer\nset ucAutomaticGearbox 1\nset lDamageOn 0\npost 100001\nleave\n";
    if (!g_p_stRace || !g_p_stRace->EnterRace(szScript) || Table_Joueurs.ucTotal != n) {
        fn_vSay("race not entered");
        return;
    }
    for (int i = 0; i < n; ++i) {
        const uint16_t uwId = g_a_uwNetPlayerIds[i];
        const bool bMine = uwId == uwMe;
        tdstRacer& R = Table_Joueurs.a_stRacer[i];
        tdstJoueur& J = g_a_stJoueurs[i];
        R.ucKind = uint8_t(RACER_HUMAN | (bMine ? 0 : RACER_REMOTE));
        J.ulFlags = (J.ulFlags & ~k_ulParticipantAI) | k_ulParticipantHuman | (bMine ? 0 : k_ulParticipantRemote);
        J.ulInitialFlags = J.ulFlags;
        J.uwNetCarId = uwId;
        if (!bMine)
            J.eControlMode = CONTROL_MODE_SAMPLES;
        if (bMine)
            g_iMyCar = i;
    }
    if (g_iMyCar < 0) {
        fn_vSay("race without this machine");
        return;
    }
    Table_Joueurs.p_stCurrentRacer = &Table_Joueurs.a_stRacer[g_iMyCar];
    g_lLocalRacer = g_iMyCar;
    g_lRaceLaps = 1;
    g_stGameMode.bNetwork = 1;
    g_stGameMode.bNetwork = 1;
    g_ucStartIntroPhase = 0;
    g_bNetSlotsAssigned = true;
    g_ucNetGameState = k_ucRaceState;
    NetGame_SetPhase(3);
    // The other cars always on their owners' states (no simplified
    // simulation), so where each is shown can be checked against its owner.
    // The race start reads it from the simplified simulation's settings file
    // in the current folder; peers sharing the folder replace it whole.
    const std::string szIni = "simuparam.ini." + std::to_string(getpid());
    std::ofstream(szIni) << "[CARSIMU]\nTypeOfSimu=1\n";
    std::rename(szIni.c_str(), "simuparam.ini");
    NetGame_ResetForRaceStart();
    g_p_fPath = std::fopen((g_szDir + "/path-" + std::to_string(g_iMyCar) + ".txt").c_str(), "w");
    fn_vSay("race cars=" + std::to_string(n) + " mine=" + std::to_string(g_iMyCar) +
            " lap=" + std::to_string(int(fn_dLapLength())));
}

// Race frames, one each 20 ms of the session's clock from race time 0 (the
// agreed start), until the race time reaches lUntilMs; after the countdown
// (the start's last step, then a second) this machine's car does a lap in
// about lLapSeconds. Each frame logs where this machine's car
// is ("o time x y") and where each other car is shown with the time of the
// state it shows ("s racer shown-time time x y"), or where the simplified
// simulation has it ("m racer time x y").
void fn_vDrive(int32_t lUntilMs, double dLapSeconds)
{
    if (g_iMyCar < 0 || !g_p_stRace)
        return;
    // The car waits on the trajectory through the countdown (the start's
    // last step), then drives.
    // Side by side, so no two cars ever touch.
    const double dLeft = 4.0 * (g_iMyCar - 1);
    if (!g_bDriving)
        RaceHarness::DriveAlongRoute(g_iMyCar, 0, dLeft);
    int32_t lFrames = 0, lShown = 0, lSimplified = 0, lMissed = 0;
    while (g_ucGameState == GAME_STATE_RACE) {
        const int32_t lFrameMs = g_lFrame * int32_t(RaceHarness::k_ulFrameMs);
        if (lFrameMs >= lUntilMs)
            break;
        while (NetGame_GetTime() < lFrameMs && !(g_bFramed && fn_bFrameDue())) {
            NetGame_Pump(k_ucRaceState);
            fn_vRest();
        }
        if (!g_bFramed) {
            g_ulFrameClock = NetLib_ulSystemTickCount() - RaceHarness::k_ulFrameMs;
            g_bFramed = true;
        }
        if (g_lFrame == 0) {
            // Race time 0: the shared clock now.
            g_lRaceClock = 0;
            fn_vSay("racestart " + std::to_string(NetLib_ulSystemTickCount()));
        }
        NetGame_Pump(k_ucRaceState);
        // The frame's race time: what its states are sent with.
        const int32_t lRaceMs = fn_lRaceMs();
        // The countdown runs on for a second after the start's last step.
        if (NetGame_IsStartSyncDone() && g_lGoMs < 0)
            g_lGoMs = lRaceMs + k_lCountdownMs;
        const bool bGo = g_lGoMs >= 0 && lRaceMs >= g_lGoMs;
        g_ucStartIntroPhase = bGo ? 4 : 3;
        if (bGo && !g_bDriving) {
            g_bDriving = true;
            RaceHarness::DriveAlongRoute(g_iMyCar, fn_dLapLength() / dLapSeconds, dLeft);
            fn_vSay("go " + std::to_string(lRaceMs));
        }
        fn_vFrame();
        ++g_lFrame;
        ++lFrames;
        const tdstVector3D& stMine = g_a_stJoueurs[g_iMyCar].p_stCar->stDynamics.stPosition;
        std::fprintf(g_p_fPath, "o %d %d %d\n", lRaceMs, stMine.x, stMine.y);
        for (int i = 0; i < int(Table_Joueurs.ucTotal); ++i) {
            if (i == g_iMyCar || !(g_a_stJoueurs[i].ulFlags & k_ulParticipantRemote) || g_a_stJoueurs[i].ulLeftRace)
                continue;
            const tdstVector3D& p = g_a_stJoueurs[i].p_stCar->stDynamics.stPosition;
            // Each change of the way a car is driven, with what decided it.
            if (NetCar_DriveMode(i) != g_a_ucShownMode[i]) {
                const tdstNetCarSample* n = NetCar_GetLatestSample(i);
                fn_vSay("switch " + std::to_string(i) + " at " + std::to_string(fn_lRaceMs()) + " to " +
                        std::to_string(NetCar_DriveMode(i)) + " interval=" + std::to_string(NetCar_AverageInterval(i)) +
                        " delay=" + std::to_string(g_a_stNetCarControl[i].lDisplayDelay) +
                        " newest=" + std::to_string(n ? n->lDisplayTime : -1) +
                        " oldest=" + std::to_string(NetCar_OldestSampleTime(i)));
                g_a_ucShownMode[i] = NetCar_DriveMode(i);
            }
            const tdstCarSample* s = fn_p_stGetCarSample(i);
            if (NetCar_DriveMode(i) == k_ucDriveSimplified) {
                ++lSimplified;
                std::fprintf(g_p_fPath, "m %d %d %d %d\n", i, fn_lRaceMs(), p.x, p.y);
            } else if (!s || NetCar_RingCount(&g_a_stNetCarRing[i]) < 2) {
                ++lMissed;   // its first states still on their way
            } else {
                ++lShown;
                std::fprintf(g_p_fPath, "s %d %d %d %d %d\n", i, int32_t(s->ulTime), fn_lRaceMs(), p.x, p.y);
            }
        }
    }
    g_bFramed = false;
    std::fflush(g_p_fPath);
    fn_vSay("drive frames=" + std::to_string(lFrames) + " shown=" + std::to_string(lShown) + " simplified=" +
            std::to_string(lSimplified) + " missed=" + std::to_string(lMissed) + " state=" + std::to_string(g_ucGameState));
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
        // The lobby runs in the menus, whose settings hold the lobby data's
        // completeness: bound here as the menus bind them, else the race's
        // menu start would ask the master for the lobby data again and its
        // late answer would reset the lobby in the middle of the start.
        if (g_p_stRace && !g_p_stMenuSettings)
            Menu_fn_vGetMenuSettings(&g_p_stMenuSettings);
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
        g_stRaceValues.ucTrackIndex = uint8_t(iTrack);
        Table_Joueurs.ucComputers = uint8_t(iOpponents);
        fn_vSay("settings sent " + std::to_string(NetGame_SendRaceSettings(1)));
    } else if (c == "waitsettings") {
        int iTrack;
        uint32_t ms;
        in >> iTrack >> ms;
        fn_bPumpUntil(ms, [&] { return g_stRaceValues.ucTrackIndex == iTrack; });
        fn_vSay("settings track=" + std::to_string(g_stRaceValues.ucTrackIndex) +
                " opponents=" + std::to_string(Table_Joueurs.ucComputers));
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
    } else if (c == "netmenus") {
        // The menus of a network race, as far as their first frame: the first
        // time they choose this machine's car by its catalogue index; after
        // a race they come back to the session's lobby with the car kept.
        int iCar = 0;
        in >> iCar;
        std::string szScript = "set ucConnectionKind 3\nset ucGameKind 4\nset lChosenCar " + std::to_string(iCar) +
                               "\nset lChosenTrack 0\nset szPlayerName Peer\nset ucAutomaticGearbox 1\nset lDamageOn 0\n";
        for (int k = 0; k < 2; ++k)
            szScript += "wait 2\npost 100001\nleave\n";
        const bool bIn = g_p_stRace && g_p_stRace->EnterMenus(szScript);
        fn_vSay(std::string("netmenus ") + (bIn ? "1" : "0") +
                " car=" + std::to_string(g_p_stMenuSettings ? g_p_stMenuSettings->lChosenCar : -1));
    } else if (c == "carchoices") {
        // The lobby's start: this machine's car choice to every other, and
        // theirs here, each acknowledged.
        uint32_t ms;
        in >> ms;
        NetMenu_SendCarChoice();
        const bool bAll = fn_bPumpUntil(ms, [] { return NetMenu_AllCarChoicesAcked(); });
        fn_vSay(std::string("carchoices ") + (bAll ? "1" : "0"));
    } else if (c == "netrace") {
        // On from the menus into the race, which binds every machine's racer
        // to the car its owner chose.
        const bool bIn = g_p_stRace && g_p_stRace->EnterRace();
        fn_vSay(std::string("netrace ") + (bIn ? "1" : "0") + " racers=" + std::to_string(Table_Joueurs.ucTotal) +
                " humans=" + std::to_string(Table_Joueurs.ucHumans) + " mine=" + std::to_string(g_lLocalRacer));
    } else if (c == "racecars") {
        // Each racer's car, as the catalogue index of its driver's car.
        std::string sz = "racecars";
        for (int i = 0; i < int(Table_Joueurs.ucHumans); ++i) {
            const tdstPilot* p_stPilot = Table_Joueurs.a_stRacer[i].p_stPilot;
            const tdstCarCatalogueEntry* p_stCar = p_stPilot ? p_stPilot->p_stCar : nullptr;
            sz += " " + std::to_string(i) + ":" +
                  std::to_string(p_stCar ? int(p_stCar - g_stCarCatalogue.a_stCars) : -1);
        }
        fn_vSay(sz);
    } else if (c == "leaverace") {
        RaceHarness::QuitRace();
        fn_vSay("leaverace state=" + std::to_string(g_ucGameState));
    } else if (c == "startsync") {
        uint32_t ms;
        in >> ms;
        const uint32_t ulStart = NetLib_ulSystemTickCount();
        // The race runs from the agreed start on, while the start's last step shows it.
        while (!NetGame_IsStartSyncDone() && !(g_ucNetStartSync & 1) && NetLib_ulSystemTickCount() - ulStart < ms) {
            NetGame_Pump(k_ucRaceState);
            fn_vRest();
        }
        fn_vSay("synced " + std::to_string(g_ucNetStartSync & 1) + " done=" + std::to_string(NetGame_IsStartSyncDone()) +
                " start=" + std::to_string(uint32_t(g_a_lNetTiming[NETTIME_START])));
    } else if (c == "drive") {
        int32_t lUntil = 0;
        double dLap = 10;
        in >> lUntil >> dLap;
        fn_vDrive(lUntil, dLap);
    } else if (c == "radar") {
        // The own car passes the track's first radar at the given km/h, as
        // the radar gate of a championship race sees it (the peers race a
        // single race: the gate counts in a championship only).
        int32_t lKmh = 0;
        in >> lKmh;
        const int8_t eMode = g_stGameMode.eGameMode;
        g_stGameMode.eGameMode = GAMEMODE_CHAMPIONSHIP;
        g_stRadars.lCount = std::max<int32_t>(g_stRadars.lCount, 1);
        static const tdstRadarParams s_stRadar{0, 100, 500, 20};
        tdstCar* p_stCar = g_iMyCar >= 0 ? g_a_stJoueurs[g_iMyCar].p_stCar : nullptr;
        if (p_stCar) {
            p_stCar->stDynamics.lSpeed = int32_t(lKmh * 65536 / 3.6);
            tdstEventContext stContext{};
            stContext.p_vOwner = p_stCar;
            fn_p_stEventRadar(const_cast<tdstRadarParams*>(&s_stRadar), &stContext, nullptr);
            NetGame_TakeRaceEvents();
        }
        g_stGameMode.eGameMode = eMode;
        fn_vSay("radar queued=" + std::to_string(g_lNetEventCount));
        // The race's periodic flush sends it, and resends until it is acknowledged.
        const uint32_t ulStart = NetLib_ulSystemTickCount();
        while (NetLib_ulSystemTickCount() - ulStart < 3000) {
            NetGame_Pump(k_ucRaceState);
            fn_vRest();
        }
    } else if (c == "waitradar") {
        // Another machine's racer's best at the first radar, as this
        // machine's lap records hold it.
        uint32_t ms;
        in >> ms;
        int iRacer = -1;
        const uint32_t ulStart = NetLib_ulSystemTickCount();
        while (iRacer < 0 && NetLib_ulSystemTickCount() - ulStart < ms) {
            NetGame_Pump(k_ucRaceState);
            for (int i = 0; i < int(Table_Joueurs.ucTotal); ++i)
                if (i != g_iMyCar && g_a_stLapRecords[i].a_lRadarSpeed[0] != 0)
                    iRacer = i;
            fn_vRest();
        }
        fn_vSay(iRacer < 0 ? std::string("radar none")
                           : "radar racer=" + std::to_string(iRacer) + " kmh=" +
                                 std::to_string(int32_t((int64_t(g_a_stLapRecords[iRacer].a_lRadarSpeed[0]) * 235930) >> 32)) +
                                 " bonus=" + std::to_string(g_a_stLapRecords[iRacer].a_lRadarBonus[0]));
    } else if (c == "crossings") {
        // The other racers' pass times as this machine's race rules hold
        // them, in crossing order ("racer:lap:checkpoint:time").
        std::string sz = "crossings";
        for (int i = 0; i < int(Table_Joueurs.ucTotal); ++i) {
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
        for (int i = 0; i < int(Table_Joueurs.ucTotal); ++i)
            sz += " " + std::to_string(i) + ":pos=" + std::to_string(g_a_stRaceProgress[i].lPosition) +
                  ",laps=" + std::to_string(g_a_stRaceProgress[i].lLaps) +
                  ",state=" + std::to_string(g_a_stRaceProgress[i].lState);
        fn_vSay(sz);
    } else if (c == "order") {
        // The finishing order as this machine's ranking holds it.
        std::string sz = "order";
        for (int p = 0; p < int(Table_Joueurs.ucTotal); ++p)
            for (int i = 0; i < int(Table_Joueurs.ucTotal); ++i)
                if (g_a_stRaceProgress[i].lPosition == p && g_a_stRaceProgress[i].lState == k_lStateFinished)
                    sz += " " + std::to_string(i);
        fn_vSay(sz);
    } else if (c == "cars") {
        std::string sz = "cars";
        for (int i = 0; i < int(Table_Joueurs.ucTotal); ++i)
            sz += " " + std::to_string(i) + ":kind=" + std::to_string(g_a_stJoueurs[i].ulFlags) +
                  ",left=" + std::to_string(g_a_stJoueurs[i].ulLeftRace) +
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
        if (a == "--host" || a == "--race") {
            bHost = bHost || a == "--host";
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
    // The game (on a copy of the staged tree) first: its start clears the session's state.
    for (int k = 1; k < argc && std::strcmp(argv[k], "--"); ++k)
        if (!std::strcmp(argv[k], "--race")) {
            g_p_stRace = std::make_unique<RaceHarness>();
            // The harness steps the Win32 layer's clock with its fake one;
            // the peers meet and race over the network in real time, and the
            // network library's waits read that clock.
            w32::fn_vUseRealClock();
        }
    // The game's clock, which the session's waits and time-outs read, is the
    // machine's too.
    g_pfnGetTimeMs = fn_ulClock;
    g_pfnNetIdle = fn_vRest;
    g_pfnNetChatSeen = [](const char* s) { fn_vSay(std::string("chat ") + s); };
    fn_vResetRaceValues();
    g_stRaceValues.ucMaxPlayers = 8;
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
    if (g_p_fPath)
        std::fclose(g_p_fPath);
    g_p_stRace.reset();
    fn_vSay("done");
    return 0;
}
