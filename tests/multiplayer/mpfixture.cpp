// tests/multiplayer/mpfixture.cpp — the recording transport.
#include "mpfixture.h"

#include <algorithm>
#include <cstring>
#include <utility>

#include "car.h"
#include "drivers.h"
#include "racetables.h"
#include "championship.h"
#include "frametime.h"
#include "laps.h"
#include "records.h"
#include <cstdio>
#include "championship.h"
#include "drivers.h"
#include "options.h"
#include "startintro.h"
#include "transitions.h"

namespace {
// Time stands still until a test assigns ulNow, so every time-out and period in the protocol is
// stepped by hand.
uint32_t fn_ulClock() { return FakeNet::ulNow; }

// Records the message as encoded, with 254 as its recipient, and answers iSendResult. The record
// is made even when a test has set a failing result, so a_stSent holds attempts, not successes.
int fn_iSendAll(tdstNetGameMessage* m, uint8_t p, uint8_t r)
{
    // A stamp of -1 asks for the current game time. It is filled in before encoding so that the
    // recorded bytes carry it, and the caller's message keeps it.
    if (m->lTimeStamp == -1)
        m->lTimeStamp = NetGame_GetTime();
    uint8_t a[k_uwNetWireMax];
    const size_t n = NetMsg_Encode(m, a, sizeof a);
    FakeNet::a_stSent.push_back({254, std::vector<uint8_t>(a, a + n), p, r});
    // Only a successful send to all moves the last-send time; fn_iSendOne leaves it alone.
    if (FakeNet::iSendResult == 0)
        g_lNetLastSend = int32_t(FakeNet::ulNow);
    return FakeNet::iSendResult;
}

// A send to the empty-slot id is turned away before anything is stamped or recorded, so it leaves
// no trace in a_stSent.
int fn_iSendOne(uint16_t uwTo, tdstNetGameMessage* m, uint8_t p, uint8_t r)
{
    if (uwTo == g_uwNetNoPlayer)
        return k_iNetNotDone;
    if (m->lTimeStamp == -1)
        m->lTimeStamp = NetGame_GetTime();
    uint8_t a[k_uwNetWireMax];
    const size_t n = NetMsg_Encode(m, a, sizeof a);
    FakeNet::a_stSent.push_back({uwTo, std::vector<uint8_t>(a, a + n), p, r});
    return FakeNet::iSendResult;
}

// Rebuilds the player table from a_uwNetLibIds without uwDrop. The list itself is unchanged, so a
// later refresh brings that player back unless the test removes the id.
void fn_vRefresh(uint16_t uwDrop)
{
    FakeNet::a_szCalls.push_back("refresh " + std::to_string(uwDrop));
    std::vector<uint16_t> v;
    for (uint16_t u : FakeNet::a_uwNetLibIds)
        if (u != uwDrop)
            v.push_back(u);
    // Slots follow ascending ids and close up: 10, 20, 30 without 10 puts 20 in slot 0, 30 in slot
    // 1 and the no-player id in the rest.
    std::sort(v.begin(), v.end());
    for (int i = 0; i < k_iNetMaxPlayers; ++i)
        g_a_uwNetPlayerIds[i] = i < int(v.size()) ? v[i] : g_uwNetNoPlayer;
}
}  // namespace

// The first active entry of the group in table order wins; an active entry with an empty text
// reads the same as none.
std::string MpTest::fn_szOverlay(int iGroup)
{
    for (int32_t i = 0; i < g_lNbTransitions; ++i)
        if (g_a_stTransitions[i].ucGroup == iGroup && g_a_stTransitions[i].bActive)
            return g_a_stTransitions[i].szText;
    return "";
}

int MpTest::fn_iOverlayGroup()
{
    for (int32_t i = 0; i < g_lNbTransitions; ++i)
        if (g_a_stTransitions[i].bActive)
            return g_a_stTransitions[i].ucGroup;
    return -1;
}

void MpTest::SetUp()
{
    NetGame_ClearSession();
    fn_vResetRaceValues();
    // The game mode, start step and race end of no race.
    g_stGameMode = tdstGameMode{};
    g_ucStartIntroPhase = 0;
    g_stRaceEnd.lRaceOver = 0;
    fn_vResetRacerTable();
    // No participant from an earlier test: nobody's car, no kind.
    for (tdstJoueur& J : g_a_stJoueurs)
        J = tdstJoueur{};
    fn_vRaceOf(0);
    g_stChampionship = {};
    // The default data set's track table: ids 0 to 15 in index order.
    g_a_stTracks.ucCount = 16;
    g_a_stTracks.p_stCurrentTrack = nullptr;
    for (int i = 0; i < 16; ++i) {
        g_a_stTracks.a_stTracks[i].lId = i;
        std::snprintf(g_a_stTracks.a_stTracks[i].szFolderName, sizeof g_a_stTracks.a_stTracks[i].szFolderName,
                      "TRACK%02d", i);
    }
    // In 16.16 seconds: 65536 / 30 gives 2184 after truncation.
    g_lFrameDelta = 0x10000 / 30;   // a race frame at 30 frames a second
    // The race overlay's two network texts, as the race's scripts give them.
    fn_vClearTransitions();
    for (const auto& [iGroup, ucVariable] : {std::pair{k_iNetOverlaySync, 69}, std::pair{k_iNetOverlayNews, 66}}) {
        const int32_t i = fn_lAddTextTransition(nullptr, "", 0, 0, 0, 0, -1, -1, 255, 255, 0x10000, 0x10000, 0x10000, -1,
                                                0, 0, 0, 255, 255, 255, 255, 255, 255, iGroup);
        g_a_stTransitions[i].ucKind = uint8_t(ucVariable);
    }
    // FakeNet's members are static and outlive a test, so each is put back here.
    FakeNet::ulNow = 100000;
    FakeNet::uwMe = 10;
    FakeNet::a_stSent.clear();
    FakeNet::a_szCalls.clear();
    FakeNet::mInfos.clear();
    FakeNet::iSendResult = 0;
    FakeNet::a_uwNetLibIds.clear();
    // The old clock is saved before it is replaced, or TearDown would restore the fixture's own.
    m_pfnGameClock = g_pfnGetTimeMs;
    g_pfnGetTimeMs = fn_ulClock;
    NetMsg_CreateScheduler();
    NetMsg_CreateHandlerTable();
    NetMsg_CreatePendingLists();
    NetGame_RegisterHandlers();
    NetGame_RegisterTasks();
    // The entries are matched by position, so their order must follow the struct's members. Most
    // actions just log a word in a_szCalls, which lets a test check both the calls and their
    // order.
    g_stNetGameTransport = tdstNetGameTransport{
        [] { return 1; },
        [] { FakeNet::a_szCalls.push_back("reset"); },
        [] { FakeNet::a_szCalls.push_back("resetstart"); },
        [] { FakeNet::a_szCalls.push_back("publish"); },
        [] { FakeNet::a_szCalls.push_back("raceleft"); },
        [] { FakeNet::a_szCalls.push_back("leave"); },
        [] { FakeNet::a_szCalls.push_back("shutdown"); },
        [] {},
        [] {},
        fn_vRefresh,
        [] { return FakeNet::uwMe; },
        [](uint16_t u) { FakeNet::a_szCalls.push_back("drop " + std::to_string(u)); },
        [] { FakeNet::a_szCalls.push_back("pump"); },
        [] { return g_bNetSessionActive && g_uwNetMasterId == FakeNet::uwMe; },
        [] { return uint16_t(NetGame_CountPlayers()); },
        [] { return k_iNetNotDone; },
        fn_iSendAll,
        fn_iSendOne,
        [](tdstNetGameMessage*) { return k_iNetNotDone; },
        [](uint16_t u, tdstNetGamePlayerInfo* p) {
            // Looked up with find, since indexing would create a blank entry for an unknown id; in
            // that case *p stays untouched.
            auto it = FakeNet::mInfos.find(u);
            if (it == FakeNet::mInfos.end())
                return false;
            *p = it->second;
            return true;
        },
        [] { FakeNet::a_szCalls.push_back("publishinfo"); },
    };
    g_uwNetNoPlayer = 255;
    g_uwNetPayloadLimit = k_uwNetNetLibPayloadMax;
    g_bNetOpen = true;
}

void MpTest::TearDown()
{
    // A test may have closed it, as RemoteControlModeCheat does.
    g_bNetOpen = true;
    NetGame_ClearSession();
    g_pfnGetTimeMs = m_pfnGameClock;
}

// Ids take slots in the order given, unsorted until a refresh, and uwMaster need not be the first.
// A test playing another machine sets FakeNet::uwMe beforehand, as LobbyTest does.
void MpTest::fn_vSession(const std::vector<uint16_t>& a_uwIds, uint16_t uwMaster)
{
    NetGame_ClearPlayerTable();
    for (size_t i = 0; i < a_uwIds.size(); ++i) {
        g_a_uwNetPlayerIds[i] = a_uwIds[i];
        g_a_lNetLastHeard[i] = int32_t(FakeNet::ulNow);
    }
    FakeNet::a_uwNetLibIds = a_uwIds;
    g_uwNetMasterId = uwMaster;
    g_bNetSessionActive = true;
    NetGame_SetPhase(1);
    // Information a test gave earlier through fn_vInfo is kept; only the others get a default
    // name, such as P20.
    for (uint16_t u : a_uwIds)
        if (!FakeNet::mInfos.count(u))
            fn_vInfo(u, ("P" + std::to_string(u)).c_str());
    // Copied after the defaults are filled in, so later fn_vInfo calls for the own id do not reach
    // it.
    g_stNetLocalInfo = FakeNet::mInfos[FakeNet::uwMe];
}

void MpTest::fn_vRaceOf(int iRacers)
{
    Table_Joueurs.ucTotal = uint8_t(iRacers);
    fn_vInitRaceRanking();
    for (tdstLapRecord& st : g_a_stLapRecords)
        st = tdstLapRecord{};
}

void MpTest::fn_vSetProgress(int iRacer, int32_t lLaps, int32_t lCheckpoint, int32_t lTime, bool bFinished)
{
    tdstRaceProgress& R = g_a_stRaceProgress[iRacer];
    R.lLaps = lLaps;
    R.lLastCheckpoint = lCheckpoint;
    // With -1 laps there is no pass to store and the index would be negative, so lTime is then
    // ignored.
    if (lLaps >= 0 && lCheckpoint >= 0)
        R.a_lPass[lLaps][lCheckpoint] = lTime;
    R.lState = bFinished ? k_lStateFinished : k_lStateRacing;
}

void MpTest::fn_vInfo(uint16_t uwId, const char* szName, bool bTwo, const char* szSecond)
{
    tdstNetGamePlayerInfo st{};
    st.ucTwoPlayers = bTwo;
    std::snprintf(st.szName, sizeof st.szName, "%s", szName);
    std::snprintf(st.szSecondName, sizeof st.szSecondName, "%s", szSecond);
    FakeNet::mInfos[uwId] = st;
}

// Hands the message straight to NetGame_Dispatch with time stamp 0, without encoding it. Tests
// that need a stamp build their own, as NetCarTest's fn_vReceive does.
void MpTest::fn_vDeliver(uint16_t uwFrom, uint8_t ucId, const std::vector<uint8_t>& a_ucPayload)
{
    tdstNetGameMessage m;
    NetMsg_Clear(&m);
    NetMsg_Build(&m, ucId, a_ucPayload.data(), uint16_t(a_ucPayload.size()), 0);
    m.uwPeer = uwFrom;
    NetGame_Dispatch(&m);
}

std::vector<tdstSent> MpTest::fn_a_stSentWithId(uint8_t ucId)
{
    // Byte 4 of the wire form holds the id along with other bits, hence the mask; ucId must come
    // without those bits. The result holds copies in sending order.
    std::vector<tdstSent> v;
    for (const auto& s : FakeNet::a_stSent)
        if ((s.a_ucWire[4] & k_ucNetIdMask) == ucId)
            v.push_back(s);
    return v;
}

// Each value keeps its low eight bits, so -1 becomes 0xFF.
std::vector<uint8_t> fn_a_ucBytes(std::initializer_list<int> a)
{
    std::vector<uint8_t> v;
    for (int i : a)
        v.push_back(uint8_t(i));
    return v;
}
