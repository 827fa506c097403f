// tests/multiplayer/netkq_test.cpp — the online-service transport over a
// client library that lives in the test: it records what the game asks and
// lets the test play the service's callbacks.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <functional>
#include <map>
#include <memory>
#include <string>
#include <vector>

#include "byteio.h"
#include "car.h"
#include "carcatalogue.h"
#include "championship.h"
#include "drivers.h"
#include "laps.h"
#include "menudll.h"
#include "menucatalogue.h"
#include "menurecords.h"
#include "menusettings.h"
#include "multiplayer_internal.h"
#include "netmenu.h"
#include "netmenukq.h"
#include "netmenulobby.h"
#include "win32_kernel.h"
#include "championship.h"
#include "drivers.h"
#include "options.h"
#include "startintro.h"
#include "exports.h"
#include "netkq.h"
#include "netkqserver.h"
#include "netmsg.h"
#include "netsetup.h"
#include "raceend.h"
#include "records.h"
#include "win32_module.h"

namespace {

// The server's wire forms of a car record and of the own record, as the
// lobby server sends them (the game only reads them).
void fn_vPackCar(const tdstKQCarData* c, uint8_t* p)
{
    // Clearing all 70 bytes first leaves a short skin name followed by zeros up to the end of its
    // field. The numbers are written at fixed offsets, low byte first, without the padding a
    // struct in memory would have.
    std::memset(p, 0, k_iKQCarWireSize);
    p[0] = c->cCarId;
    fn_vPutS32(p, 1, c->lItems);
    p[5] = c->cTires;
    p[6] = c->cNitroRsv;
    p[7] = c->cMecaLevel;
    fn_vPutU16(p, 8, c->TireWear);
    // Twelve words from offset 10 end at byte 33, right before the nitro level at 34: the last
    // one, i = 11, starts at 10 + 22 = 32.
    for (int i = 0; i < 12; ++i)
        fn_vPutU16(p, size_t(10 + 2 * i), c->a_uwDamages[i]);
    fn_vPutS32(p, 34, c->lNitroLevel);
    // A name that fills all 32 bytes goes out without a terminator, so the reading side has to add
    // its own.
    std::memcpy(p + 38, c->skinName, strnlen(c->skinName, 32));
}

void fn_vPackRecord(const tdstKQServiceRecord* r, uint8_t* p)
{
    // The twelve statistics take bytes 0 to 47 and the flags byte 48, so the cars start at 49. At
    // 70 bytes a car, slot 4 begins at 49 + 280 = 329.
    for (int i = 0; i < 12; ++i)
        fn_vPutS32(p, size_t(4 * i), r->stStats.a_lValues[i]);
    p[48] = r->ucFlags;
    for (int i = 0; i < k_iKQCars; ++i)
        fn_vPackCar(&r->a_stCars[i], p + 49 + k_iKQCarWireSize * i);
}

// This clock is global because the connect hook's test reads it from a lambda assigned to the
// plain function pointer g_pfnGetTimeMs, and such a lambda cannot capture a local variable.
uint32_t s_ulClock = 0;

// A message to the server as fn_iToServer saw it. The payload is copied, since the sender's buffer
// need not live until the test looks at it.
struct tdstServerSend {
    int iId;
    std::vector<uint8_t> a_ucData;
};
// A message to players, copied like tdstServerSend; the sends to one player and to all end up in
// the same list, in the order they were made.
struct tdstPlayerSend {
    int iId;
    uint16_t uwTo;   // 0xFFFF: to all
    int iPriority;
    std::vector<uint8_t> a_ucData;
};

// The client's side of things.
struct FakeClient {
    // The state is static because the exported entry points are free functions with no context
    // argument. This list is what KQ_EnumPlayers reports, so a test adds a player here before it
    // plays the callback that announces him.
    static inline std::vector<std::pair<uint16_t, std::string>> a_stPlayers;
    static inline std::vector<tdstServerSend> a_stToServer;
    static inline std::vector<tdstPlayerSend> a_stToPlayers;
    // Returned by the sends to players. With 0 the client reports a failure, yet the message is
    // still recorded, so a failed send also shows in a_stToPlayers.
    static inline int iSendResult = 1;
    static inline int iDelayCalls = 0;
    static inline int iEngineCalls = 0;
    // The callback the game fixed for each message id, kept so that a test can check which
    // function serves it.
    static inline tdfnKQPersonal a_pfnPersonal[128] = {};
    // Player data by player id and slot. An update replaces the whole entry; fn_iDeleteData
    // reports success without touching the map.
    static inline std::map<std::pair<uint16_t, int>, std::vector<uint8_t>> mapData;
    static inline std::string szDescription;
    static inline int iAllowed = 1;
    // 0: the server time stands at 100 s; else it moves on from this many
    // milliseconds by one at every sixteenth read, slower than a stepped
    // game clock's waits.
    static inline uint64_t ullServerMs = 0;
    static inline uint64_t ullServerReads = 0;
    // Runs inside each KQ_Engine call. A test can thus play the service's callbacks while the game
    // is held in one of its own waiting loops.
    static inline std::function<void()> fnOnEngine;
    // Static members outlive a test, so SetUp runs this for each one. A member added above has to
    // be put back here too, or its last value reaches the next test.
    static void fn_vReset()
    {
        ullServerMs = ullServerReads = 0;
        fnOnEngine = nullptr;
        mapData.clear();
        a_stPlayers.clear();
        a_stToServer.clear();
        a_stToPlayers.clear();
        iSendResult = 1;
        szDescription.clear();
        iAllowed = 1;
        iDelayCalls = iEngineCalls = 0;
        std::memset(a_pfnPersonal, 0, sizeof a_pfnPersonal);
    }
};

// Serves the entries that merely have to succeed and whose calls no test looks at.
int fn_iOne() { return 1; }
// The text differs from the "1.00" that the game takes for a client without this entry, so a test
// can tell which of the two was used.
int fn_iVersion(char* sz, int iSize)
{
    std::snprintf(sz, size_t(iSize), "2.10");
    return 1;
}
int fn_iInit(const char*, void*) { return 1; }
int fn_iEngine()
{
    ++FakeClient::iEngineCalls;
    if (FakeClient::fnOnEngine)
        FakeClient::fnOnEngine();
    return 1;
}
int fn_iName(const char*) { return 1; }
// Reports the players at once and in list order, without sorting, so the order the game ends up
// with is its own work. The name pointers belong to the list's strings.
int fn_iEnum(tdfnKQEnumPlayer pfn)
{
    for (auto& [uwId, szName] : FakeClient::a_stPlayers)
        pfn(uwId, szName.c_str());
    return 1;
}
// *p_ulSize is the room in p on entry and the number of bytes copied on return; longer data is cut
// to the room. Without an entry the answer is 0 and both stay as they were.
int fn_iGetData(uint16_t uwId, int iSlot, void* p, uint32_t* p_ulSize)
{
    auto it = FakeClient::mapData.find({uwId, iSlot});
    if (it == FakeClient::mapData.end())
        return 0;
    const uint32_t ul = std::min<uint32_t>(*p_ulSize, uint32_t(it->second.size()));
    std::memcpy(p, it->second.data(), ul);
    *p_ulSize = ul;
    return 1;
}
int fn_iUpdateData(uint16_t uwId, int iSlot, const void* p, uint32_t ul)
{
    const auto* pc = static_cast<const uint8_t*>(p);
    FakeClient::mapData[{uwId, iSlot}] = std::vector<uint8_t>(pc, pc + ul);
    return 1;
}
int fn_iDeleteData(uint16_t, int) { return 1; }
// A null p is recorded as an empty payload whatever length comes with it: the range is built from
// p + 0 in that case, as adding a length to a null pointer would be undefined.
int fn_iToServer(int iId, int, const void* p, uint32_t ul)
{
    const auto* pc = static_cast<const uint8_t*>(p);
    FakeClient::a_stToServer.push_back({iId, std::vector<uint8_t>(pc, pc + (p ? ul : 0))});
    return 1;
}
// The message is recorded before the result is returned, so the outcome set in iSendResult has no
// effect on the list.
int fn_iToOne(int iId, uint16_t uwTo, int iPriority, const void* p, uint32_t ul)
{
    const auto* pc = static_cast<const uint8_t*>(p);
    FakeClient::a_stToPlayers.push_back({iId, uwTo, iPriority, std::vector<uint8_t>(pc, pc + ul)});
    return FakeClient::iSendResult;
}
// Goes through fn_iToOne with 0xFFFF as the receiver, so iSendResult decides here as well.
int fn_iToAll(int iId, int iPriority, const void* p, uint32_t ul)
{
    return fn_iToOne(iId, 0xFFFF, iPriority, p, ul);
}
int fn_iFix(void*) { return 1; }
// Ids outside 0 to 127 are accepted but not kept, which holds the write within a_pfnPersonal.
int fn_iFixPersonal(tdfnKQPersonal pfn, int iId)
{
    if (iId >= 0 && iId < 128)
        FakeClient::a_pfnPersonal[iId] = pfn;
    return 1;
}
// Gives whole seconds in *p and the remaining milliseconds in *p2. With ullServerMs at 100000, the
// 33rd read adds 32 / 16 = 2 and yields 100 s and 2 ms; reads 1 to 16 yield 100 s and 0 ms.
int fn_iServerTime(uint32_t* p, uint32_t* p2)
{
    if (FakeClient::ullServerMs == 0) {
        *p = 100;
        *p2 = 0;
        return 1;
    }
    const uint64_t ull = FakeClient::ullServerMs + FakeClient::ullServerReads++ / 16;
    *p = uint32_t(ull / 1000);
    *p2 = uint32_t(ull % 1000);
    return 1;
}
int fn_iDelay(int, int* p)
{
    ++FakeClient::iDelayCalls;
    if (p)
        *p = 0;
    return 1;
}
// Both texts are written even when the answer is 0, so a refused attempt has a name and a
// description too. The caller's buffer must have room for the description, of which up to 1024
// bytes are written with the terminator.
int fn_iAllowed(char* szName, char* szDescription)
{
    std::strcpy(szName, "Racer");
    std::snprintf(szDescription, 1024, "%s", FakeClient::szDescription.c_str());
    return FakeClient::iAllowed;
}
int fn_iFinished(const char*) { return 1; }

// Makes an export entry whose text is the name exactly as written. The cast to void* drops the
// function's type, so the compiler cannot tell whether a function's parameters fit the entry it is
// listed for.
#define DM_KQ(name, fn) {#name, reinterpret_cast<void*>(&fn)}
const tdstExportEntry s_a_stFull[] = {
    DM_KQ(KQ_GetVersion, fn_iVersion), DM_KQ(KQ_Initialisation, fn_iInit), DM_KQ(KQ_ConnectGame, fn_iOne),
    DM_KQ(KQ_DisconnectFromGame, fn_iOne), DM_KQ(KQ_Engine, fn_iEngine), DM_KQ(KQ_Free, fn_iOne),
    DM_KQ(KQ_DebugInit, fn_iOne), DM_KQ(KQ_Registration, fn_iName), DM_KQ(KQ_EnumPlayers, fn_iEnum),
    DM_KQ(KQ_GetPlayerName, fn_iOne), DM_KQ(KQ_GetPlayerID, fn_iOne), DM_KQ(KQ_GetPlayerData, fn_iGetData),
    DM_KQ(KQ_UpdatePlayerData, fn_iUpdateData), DM_KQ(KQ_DeletePlayerData, fn_iDeleteData),
    DM_KQ(KQ_StorePlayerInfosInDatabase, fn_iOne), DM_KQ(KQ_CancelPlayerInfosStorageInDatabase, fn_iOne),
    DM_KQ(KQ_CreateGroup, fn_iOne), DM_KQ(KQ_DeleteGroup, fn_iOne), DM_KQ(KQ_AddPlayerInGroup, fn_iOne),
    DM_KQ(KQ_RemovePlayerFromGroup, fn_iOne), DM_KQ(KQ_EmptyGroup, fn_iOne),
    DM_KQ(KQ_SendMessageToServer, fn_iToServer), DM_KQ(KQ_SendMessageToOnePlayer, fn_iToOne),
    DM_KQ(KQ_SendMessageToAllPlayers, fn_iToAll), DM_KQ(KQ_SendMessageToAllPlayersWithEcho, fn_iOne),
    DM_KQ(KQ_SendMessageToGroup, fn_iOne), DM_KQ(KQ_FixMyIdCallback, fn_iFix),
    DM_KQ(KQ_FixNewPlayerCallback, fn_iFix), DM_KQ(KQ_FixPlayerLeftCallback, fn_iFix),
    DM_KQ(KQ_FixNewMasterCallback, fn_iFix), DM_KQ(KQ_FixDisconnectionCallback, fn_iFix),
    DM_KQ(KQ_FixPlayerInfosCallback, fn_iFix), DM_KQ(KQ_FixPersonalCallback, fn_iFixPersonal),
    DM_KQ(KQ_DeletePersonalCallback, fn_iOne), DM_KQ(KQ_StartServerSynchronization, fn_iOne),
    DM_KQ(KQ_StopServerSynchronization, fn_iOne), DM_KQ(KQ_GetServerTime, fn_iServerTime),
    DM_KQ(KQ_SetSynchronizationDelay, fn_iDelay), DM_KQ(KQ_StartLodestarInterface, fn_iOne),
    DM_KQ(KQ_CloseLodestarInterface, fn_iOne), DM_KQ(KQ_IsGameAllowed, fn_iAllowed),
    DM_KQ(KQ_InformInterfaceGameFinished, fn_iFinished),
};
#undef DM_KQ
constexpr size_t k_ulFull = sizeof s_a_stFull / sizeof s_a_stFull[0];
// Stops the build when the table and the game's list of entry points differ in length. An entry
// point added to the game needs its row here as well.
static_assert(k_ulFull == KQ_ENTRY_POINTS);

// The client without its first entry (KQ_GetVersion), and one without a
// required entry (KQ_Engine).
std::vector<tdstExportEntry> fn_a_stWithout(const char* szName)
{
    // Copies the full table except for the one name. A name that is not in the table would give
    // back the complete client, and the test using it would no longer test a gap.
    std::vector<tdstExportEntry> a;
    for (const tdstExportEntry& st : s_a_stFull)
        if (std::strcmp(st.szName, szName) != 0)
            a.push_back(st);
    return a;
}

// Fixture for the transport's tests. It leaves each test with a complete client registered as
// KQGame.dll and an online-service setup, but with nothing opened: a test calls NetGame_Open or
// fn_vSession itself when it needs a session.
class NetKQ : public ::testing::Test {
protected:
    void SetUp() override
    {
        NetGame_ClearSession();
        NetSetup_ClearSetup();
        // The recorder is reset after the old session and setup have been cleared, so that calls
        // made by the clearing do not stay in the new test's lists.
        FakeClient::fn_vReset();
        fn_vInstall(std::vector<tdstExportEntry>(s_a_stFull, s_a_stFull + k_ulFull));
        tdstNetGameSetup* p = NetSetup_Create();
        p->eKind = eNetSetupKind::OnlineService;
    }
    void TearDown() override
    {
        // The session is cleared while the client is still registered. The registration goes next,
        // because the module and its export table die with the fixture.
        NetGame_ClearSession();
        NetSetup_ClearSetup();
        w32::fn_vRegisterBuiltinModule("KQGame.dll", nullptr);
        g_pfnGetTimeMs = m_pfnGameClock;
    }
    // Taken when the fixture is built, thus before a test can put in its own clock; TearDown gives
    // it back.
    tdfn_ulGetTimeMs m_pfnGameClock = g_pfnGetTimeMs;
    void fn_vInstall(std::vector<tdstExportEntry> a_stExports)
    {
        // The entries are moved into a member because m_stModule points at them, and the
        // registration in turn gets a pointer to m_stModule. A further call replaces the table, so
        // it belongs where the client is not bound: before the first binding, or after a shutdown
        // or an unbinding.
        m_a_stExports = std::move(a_stExports);
        m_stModule = {m_a_stExports.data(), m_a_stExports.size(), nullptr, nullptr, 0};
        w32::fn_vRegisterBuiltinModule("KQGame.dll", &m_stModule);
    }
    // Opens the session over the client and makes the given ids its players
    // (the own id first reported), the master as given.
    void fn_vSession(uint16_t uwMe, const std::vector<uint16_t>& a_uwOthers, uint16_t uwMaster)
    {
        // A failed ASSERT in a helper returns from the helper alone; the test would go on without
        // a session and fail in its later checks.
        ASSERT_EQ(NetGame_Open(), 1);
        g_bNetSessionActive = true;
        g_eNetGameMode = eNetGameMode::OnlineService;
        std::snprintf(g_stNetLocalInfo.szName, sizeof g_stNetLocalInfo.szName, "Me");
        // The client lists each player once it has announced it.
        FakeClient::a_stPlayers = {{uwMe, "Me"}};
        // The last argument is the number of players the service expects: the own one plus the
        // others, so {6, 7} gives 3.
        NetKQ_OnMyId(uwMe, 0, uint8_t(1 + a_uwOthers.size()));
        // The master is named before the other players are announced. In a call such as
        // fn_vSession(5, {6, 7}, 6) the transport hears of master 6 while 6 is not yet a player,
        // and must still know him afterwards.
        NetKQ_OnNewMaster(uwMaster);
        for (uint16_t uw : a_uwOthers) {
            const std::string szName = "P" + std::to_string(uw);
            FakeClient::a_stPlayers.push_back({uw, szName});
            NetKQ_OnNewPlayer(uw, szName.c_str());
        }
        // Messages sent while the session was set up are dropped from the lists, so that the tests
        // can count theirs from zero.
        FakeClient::a_stToPlayers.clear();
        FakeClient::a_stToServer.clear();
    }

    std::vector<tdstExportEntry> m_a_stExports;
    tdstModuleExports m_stModule{};
};

TEST_F(NetKQ, BindingVersionAndSecondBind)
{
    // A client without KQ_GetVersion runs as "1.00".
    fn_vInstall(fn_a_stWithout("KQ_GetVersion"));
    ASSERT_EQ(NetKQ_Initialise(), 1);
    EXPECT_STREQ(g_szKQVersion, "1.00");
    EXPECT_EQ(NetKQ_Initialise(), 1);   // already initialised
    // Loaded already: a second binding is refused.
    EXPECT_EQ(NetKQ_BindClientLibrary(), -1);
    NetKQ_Shutdown();
    EXPECT_FALSE(NetKQ_IsInitialised());
    // The shutdown has already released the library, so there is nothing left to unbind.
    EXPECT_EQ(NetKQ_UnbindClientLibrary(), -1);

    // With its version entry the client's own text is kept.
    fn_vInstall(std::vector<tdstExportEntry>(s_a_stFull, s_a_stFull + k_ulFull));
    ASSERT_EQ(NetKQ_Initialise(), 1);
    EXPECT_STREQ(g_szKQVersion, "2.10");
    NetKQ_Shutdown();

    // A required name missing: the binding fails, and keeps failing while
    // the library stays loaded; unbinding lets a new attempt run.
    fn_vInstall(fn_a_stWithout("KQ_Engine"));
    // Nothing was initialised in this attempt, so NetKQ_Shutdown is not what clears it up: the
    // failed binding leaves the library loaded, and the explicit unbinding below returns 1 for it.
    EXPECT_EQ(NetKQ_BindClientLibrary(), -1);
    EXPECT_EQ(NetKQ_Initialise(), 0);
    EXPECT_EQ(NetKQ_UnbindClientLibrary(), 1);
    fn_vInstall(std::vector<tdstExportEntry>(s_a_stFull, s_a_stFull + k_ulFull));
    EXPECT_EQ(NetKQ_Initialise(), 1);
}

TEST_F(NetKQ, OpenFillsTheTransportAndConnects)
{
    ASSERT_EQ(NetGame_Open(), 1);
    EXPECT_TRUE(g_bNetOpen);
    EXPECT_EQ(g_uwNetNoPlayer, 0xFFFF);
    EXPECT_EQ(g_stNetGameTransport.pfnSendToAll, NetKQ_SendToAll);
    // Entry 4 is taken from the table under test and so compares equal to itself: its value is
    // left open while the other five are pinned.
    const uint8_t a_ucWanted[6] = {4, 4, 3, 2, g_a_ucNetPriorities[4], 1};
    EXPECT_EQ(0, std::memcmp(g_a_ucNetPriorities, a_ucWanted, 6));
    // One function serves game messages 0 to 31; it has to work out the kind of message from the
    // data it is given.
    for (int i = 0; i < 32; ++i)
        EXPECT_EQ(FakeClient::a_pfnPersonal[i], NetKQ_OnGameMessage) << i;
    EXPECT_EQ(NetKQ_Connect(), 1);
    EXPECT_STREQ(g_szKQPlayerName, "Racer");
    const char* szName = nullptr;
    const char* szDescription = nullptr;
    // Both pointers are needed: with one of them null the call answers 0.
    EXPECT_EQ(NetKQ_GetGameInfo(&szName, nullptr), 0);
    EXPECT_EQ(NetKQ_GetGameInfo(&szName, &szDescription), 1);
    // This compares addresses, not texts: the caller gets a pointer to the transport's own name
    // buffer.
    EXPECT_EQ(szName, g_szKQPlayerName);
    // Clearing the session puts the start priorities back for the next transport.
    NetGame_ClearSession();
    const uint8_t a_ucStart[6] = {0, 0, 0, 15, 0, 15};
    EXPECT_EQ(0, std::memcmp(g_a_ucNetPriorities, a_ucStart, 6));
}

TEST_F(NetKQ, PlayersSortedWithFreeEntriesLastAndDropped)
{
    ASSERT_EQ(NetGame_Open(), 1);
    FakeClient::a_stPlayers = {{30, "C"}, {10, "A"}, {20, "B"}, {40, "D"}};
    // The id passed in is the one to leave out. From 30, 10, 20, 40 the entries 10, 30, 40 remain
    // in rising order, and the other five hold 0xFFFF with an empty name.
    NetKQ_RefreshPlayers(20);
    const uint16_t a_uwWanted[8] = {10, 30, 40, 0xFFFF, 0xFFFF, 0xFFFF, 0xFFFF, 0xFFFF};
    for (int i = 0; i < 8; ++i) {
        EXPECT_EQ(g_a_stKQPlayers[i].uwId, a_uwWanted[i]) << i;
        // The session's id table has to follow the transport's order entry for entry, since an
        // index into one is used for the other.
        EXPECT_EQ(g_a_uwNetPlayerIds[i], a_uwWanted[i]) << i;
    }
    EXPECT_STREQ(g_a_stKQPlayers[1].szName, "C");
    EXPECT_STREQ(g_a_stKQPlayers[4].szName, "");
}

TEST_F(NetKQ, NewcomerDuringARaceIsDroppedByTheMaster)
{
    fn_vSession(5, {6}, 5);
    ASSERT_TRUE(NetKQ_IsMaster());
    // The count is taken before the newcomer is announced, so the later comparison shows that he
    // was not added even for a moment's bookkeeping that was left behind.
    const uint16_t uwCount = NetKQ_GetPlayerCount();
    g_uwNetPhase = k_uwNetPhaseRacing;
    NetKQ_OnNewPlayer(9, "Late");
    ASSERT_EQ(FakeClient::a_stToServer.size(), 1u);
    EXPECT_EQ(FakeClient::a_stToServer[0].iId, 21);
    // Message 21 asks the server to drop a player; its data is his id in two bytes, low byte
    // first, so 9 becomes 9, 0.
    EXPECT_EQ(FakeClient::a_stToServer[0].a_ucData, (std::vector<uint8_t>{9, 0}));
    EXPECT_EQ(NetKQ_GetPlayerCount(), uwCount);
    EXPECT_EQ(NetGame_PlayerIndex(9), g_uwNetNoPlayer);
}

TEST_F(NetKQ, SendsCarryTheWireFormAndTheServiceId)
{
    fn_vSession(5, {6}, 5);
    tdstNetGameMessage stMsg;
    NetMsg_Clear(&stMsg);
    const uint8_t a_ucPayload[3] = {7, 8, 9};
    // The type byte is given with bit 0x40 set and the time as 1234, which is 0x04D2 and appears
    // on the wire as D2 04 00 00.
    NetMsg_Build(&stMsg, 0x40 | NETMSG_JOINED, a_ucPayload, 3, 1234);
    g_lNetLastSend = 0;
    EXPECT_EQ(NetKQ_SendToAll(&stMsg, 3, 0), k_iNetOk);
    ASSERT_EQ(FakeClient::a_stToPlayers.size(), 1u);
    const tdstPlayerSend& st = FakeClient::a_stToPlayers[0];
    // The service gets the bare message id, while the type byte inside the data keeps its 0x40
    // bit. The receiver needs that bit, so it must not be stripped from both.
    EXPECT_EQ(st.iId, NETMSG_JOINED);
    EXPECT_EQ(st.iPriority, 3);
    EXPECT_EQ(st.a_ucData, (std::vector<uint8_t>{0xD2, 0x04, 0, 0, 0x40 | NETMSG_JOINED, 7, 8, 9}));
    // A successful send notes its time. The failing sends below must leave the zero, or a dead
    // connection would look as if it had just been used.
    EXPECT_NE(g_lNetLastSend, 0);

    FakeClient::iSendResult = 0;
    g_lNetLastSend = 0;
    EXPECT_EQ(NetKQ_SendToAll(&stMsg, 3, 0), k_iNetFailed);
    EXPECT_EQ(NetKQ_SendToOne(6, &stMsg, 3, 0), k_iNetFailed);
    EXPECT_EQ(g_lNetLastSend, 0);
    // 0xFFFF names no player, which is reported as not done rather than as a failure of the
    // client.
    EXPECT_EQ(NetKQ_SendToOne(0xFFFF, &stMsg, 3, 0), k_iNetNotDone);
}

// Counts at file scope because the handler is a plain function and has no other place to leave its
// result.
int s_iHeard = 0;
void fn_vHeard(tdstNetGameMessage*, int32_t) { ++s_iHeard; }

TEST_F(NetKQ, GameMessagesOnlyFromKnownSendersWithinBounds)
{
    fn_vSession(5, {6}, 5);
    // 0xFFFF takes the message in every context mask bit, so the checks below turn on sender and
    // length rather than on the state the game is in.
    ASSERT_EQ(NetMsg_RegisterHandler(NetMsg_GetHandlerTable(), NETMSG_JOINED, fn_vHeard, 0xFFFF, 0), k_iNetOk);
    s_iHeard = 0;
    g_ucNetGameState = 3;   // the menus' context
    // The buffer is larger than the longest length passed in, 518, so the length checks are tested
    // without pointing beyond real memory. The first four bytes are the time, the fifth is the
    // type.
    uint8_t a_ucWire[600] = {0, 0, 0, 0, NETMSG_JOINED};
    NetKQ_OnGameMessage(77, a_ucWire, 5);           // not a player of the game
    NetKQ_OnGameMessage(6, a_ucWire, 4);            // shorter than a header
    NetKQ_OnGameMessage(6, a_ucWire, 518);          // longer than any message
    EXPECT_EQ(s_iHeard, 0);
    NetKQ_OnGameMessage(6, a_ucWire, 5);
    EXPECT_EQ(s_iHeard, 1);
    tdstNetGameMessage stMsg;
    ASSERT_TRUE(NetKQ_FillMessage(&stMsg, 6, a_ucWire, 9));
    EXPECT_EQ(stMsg.uwPeer, 6);
    // Nine bytes on the wire less the header of five leave a payload of four.
    EXPECT_EQ(stMsg.uwLength, 4);
    g_ucNetGameState = 0;
}

// On the stepped clock (a headless run) the joiner's wait for the master's
// start runs through the game clock's limit in no real time at all: the
// wait is counted on the server's clock, so the master's start that comes a
// minute of game time but a moment of server time later is still taken.
TEST_F(NetKQ, AJoinerOnTheSteppedClockWaitsForTheMastersStartOnTheServersClock)
{
    fn_vSession(2, {1}, 1);
    w32::fn_vUseSteppedClock(0, 10000000);
    FakeClient::ullServerMs = 100000;
    const uint32_t ulT0 = NetGame_Now();
    bool bDelivered = false;
    // Runs on each engine call made inside NetKQ_SyncStart. It does nothing until 60000 ms of game
    // time have gone by, then plays the master's start and the start time once; bDelivered keeps
    // later calls from repeating them.
    FakeClient::fnOnEngine = [&] {
        if (bDelivered || NetGame_Now() - ulT0 < 60000)
            return;
        bDelivered = true;
        NetKQ_OnSyncStart(nullptr, 0);
        tdstNetGameMessage stTime{};
        // The time comes from player 1, the session's master, and carries one 32-bit number of
        // seconds.
        stTime.uwPeer = 1;
        stTime.uwLength = 4;
        // The start lies two seconds after the server's present second. At 100005 ms that is 100 +
        // 2 = 102. The read counter is used here without being advanced, so working out the time
        // does not move the server's clock.
        const uint32_t ulStart = uint32_t((FakeClient::ullServerMs + FakeClient::ullServerReads / 16) / 1000) + 2;
        std::memcpy(stTime.a_ucPayload, &ulStart, 4);
        NetKQ_OnSyncTime(&stTime, 0);
    };
    const int iResult = NetKQ_SyncStart();
    // The difference is taken while the stepped clock still runs; after the switch back, the
    // reading would belong to another clock than ulT0.
    const uint32_t ulSpent = NetGame_Now() - ulT0;
    // The callback holds references to local variables of this test, so it has to go before they
    // do.
    FakeClient::fnOnEngine = nullptr;
    w32::fn_vUseRealClock();
    EXPECT_TRUE(bDelivered);
    EXPECT_EQ(iResult, k_iNetOk);
    EXPECT_GT(ulSpent, 45000u) << "the game clock ran past the start's limit";
    EXPECT_EQ(g_uwNetPhase, 10) << "racing";
}

TEST_F(NetKQ, PlayerLeftAndMasterChange)
{
    fn_vSession(5, {6, 7}, 6);
    EXPECT_FALSE(NetKQ_IsMaster());
    // That the master is known and that it is this player are two answers: here 6 is the master,
    // so the first holds and the second does not.
    EXPECT_TRUE(NetKQ_IsMasterKnown());
    const uint16_t uwCount = NetKQ_GetPlayerCount();
    NetKQ_OnPlayerLeft(99);                 // unknown: nothing
    EXPECT_EQ(NetKQ_GetPlayerCount(), uwCount);
    NetKQ_OnPlayerLeft(7);
    EXPECT_EQ(NetKQ_GetPlayerCount(), uwCount - 1);
    // The change names this side's own id, 5, and nothing else is reported; that alone has to make
    // it the master.
    NetKQ_OnNewMaster(5);
    EXPECT_TRUE(NetKQ_IsMaster());
}

TEST_F(NetKQ, GameDescriptionFindsTracksByFullNameThenFolder)
{
    // The texts below read as track, mirrored, race kind, reversed, weather. "Quarry 1 1 0 dusk"
    // therefore gives index 1, mirrored 1, kind 1, reversed 0, while "trk_a" has no matching full
    // name and is found as a folder at index 0.
    g_a_stTracks.ucCount = 2;
    std::snprintf(g_a_stTracks.a_stTracks[0].szFullName, 32, "Harbour");
    std::snprintf(g_a_stTracks.a_stTracks[0].szFolderName, 16, "trk_a");
    std::snprintf(g_a_stTracks.a_stTracks[1].szFullName, 32, "Quarry");
    std::snprintf(g_a_stTracks.a_stTracks[1].szFolderName, 16, "trk_b");
    struct {
        const char* szText;
        int32_t lIndex, lMirrored, lKind, lReversed;
        const char* szWeather;
    } a_stCases[] = {
        {"Quarry 1 1 0 dusk", 1, 1, 1, 0, "dusk"},
        {"trk_a 0 2 1 rain/snow", 0, 0, 2, 1, "rain/snow"},
        {"Nowhere 0 1 0 daylight", -1, 0, 1, 0, "daylight"},
        {"HARBOUR 0 1 0 night", 0, 0, 1, 0, "night"},
    };
    // Upper and lower case do not matter for the track: "HARBOUR" finds "Harbour" at index 0. An
    // unknown track is still a valid description, with -1 as its index.
    for (const auto& c : a_stCases) {
        tdstKQGameDescription st;
        ASSERT_TRUE(NetKQ_ParseDescription(c.szText, &st)) << c.szText;
        EXPECT_EQ(st.lCatalogueIndex, c.lIndex) << c.szText;
        EXPECT_EQ(st.lMirrored, c.lMirrored) << c.szText;
        EXPECT_EQ(st.lRaceKind, c.lKind) << c.szText;
        EXPECT_EQ(st.lReversed, c.lReversed) << c.szText;
        EXPECT_STREQ(st.szWeather, c.szWeather) << c.szText;
    }
    // A name longer than the buffers is cut, not copied past them.
    const std::string szLong(300, 'x');
    tdstKQGameDescription st;
    ASSERT_TRUE(NetKQ_ParseDescription((szLong + " 0 1 0 " + szLong).c_str(), &st));
    // One byte of the buffer stays for the terminator, so the kept name is one shorter than the
    // field.
    EXPECT_EQ(std::strlen(st.szTrack), sizeof st.szTrack - 1);
    EXPECT_EQ(st.lCatalogueIndex, -1);
    // The track table is global; with a count of zero the two test tracks are out of reach for
    // later tests.
    g_a_stTracks.ucCount = 0;
}

// ---- server messages and car records ------------------------------------------

tdstKQCarData fn_stSampleCar()
{
    // The fields get values that differ from one another, so that two swapped offsets show up in
    // the wire tests. Numbers of more than one byte have unequal bytes where byte order is to be
    // seen, as in 0x1234.
    tdstKQCarData c{};
    c.cCarId = 7;
    c.lItems = 0x15;
    c.cTires = 3;
    c.cNitroRsv = 2;
    c.cMecaLevel = 1;
    c.TireWear = 0x1234;
    // Each word holds level 3 in its top two bits and the index below them, so the last one is
    // 0xC00B.
    for (int i = 0; i < 12; ++i)
        c.a_uwDamages[i] = uint16_t(0xC000 | i);
    c.lNitroLevel = -2;
    std::snprintf(c.skinName, sizeof c.skinName, "blue");
    return c;
}

TEST_F(NetKQ, CarAndRecordWireForms)
{
    const tdstKQCarData c = fn_stSampleCar();
    uint8_t a[k_iKQCarWireSize];
    fn_vPackCar(&c, a);
    const std::vector<uint8_t> a_ucHead(a, a + 12);
    // Read in order: car id 7, the items 0x15 in four bytes, the three single-byte levels 3, 2, 1,
    // the wear 0x1234 low byte first, and the first damage word 0xC000.
    EXPECT_EQ(a_ucHead, (std::vector<uint8_t>{7, 0x15, 0, 0, 0, 3, 2, 1, 0x34, 0x12, 0x00, 0xC0}));
    EXPECT_EQ(a[32], 11);
    EXPECT_EQ(a[33], 0xC0);
    EXPECT_EQ(fn_lGetS32(a, 34), -2);
    EXPECT_EQ(std::memcmp(a + 38, "blue\0", 5), 0);
    EXPECT_EQ(a[69], 0);

    // A skin name filling all 32 bytes comes back terminated.
    std::memset(a + 38, 'x', 32);
    tdstKQCarData stBack;
    NetKQServer_UnpackCar(&stBack, a);
    // The unpacked name has all 32 characters, so the struct's field must have room for the
    // terminator beyond the 32 bytes of the wire.
    EXPECT_EQ(std::strlen(stBack.skinName), 32u);
    EXPECT_EQ(stBack.TireWear, 0x1234);
    EXPECT_EQ(stBack.a_uwDamages[11], 0xC00B);

    tdstKQServiceRecord r{};
    r.stStats.a_lValues[0] = 500;
    r.stStats.a_lValues[11] = -1;
    r.ucFlags = 0x0A;
    r.a_stCars[4] = c;
    uint8_t b[k_iKQRecordWireSize];
    fn_vPackRecord(&r, b);
    EXPECT_EQ(fn_lGetS32(b, 0), 500);
    EXPECT_EQ(fn_lGetS32(b, 44), -1);
    EXPECT_EQ(b[48], 0x0A);
    // The car in slot 4 starts at 49 + 280 = 329, and its first byte is its id.
    EXPECT_EQ(b[49 + 4 * 70], 7);
    tdstKQServiceRecord rBack{};
    NetKQServer_UnpackRecord(&rBack, b);
    EXPECT_EQ(rBack.a_stCars[4].lItems, 0x15);
    EXPECT_STREQ(rBack.a_stCars[4].skinName, "blue");
}

TEST_F(NetKQ, ResultsAreAlways489BytesWithEntriesAtTheirPositions)
{
    // Three finishers with mostly equal values; the ids 10 to 12 and the prizes 1000 to 3000 tell
    // the entries apart once they have been moved to their places.
    tdstKQResultEntry a_st[3] = {};
    for (int i = 0; i < 3; ++i) {
        a_st[i].uwPlayerId = uint16_t(10 + i);
        a_st[i].lPrize = 1000 * (i + 1);
        a_st[i].lLaps = 3;
        a_st[i].a_lLapRecord[2] = 99;
        a_st[i].lRaceValue = 40000;
        a_st[i].lRaceCounter = 2;
        a_st[i].stCar.ucRecordIndex = 1;
        a_st[i].stCar.uwDamage = 0x0102;
        a_st[i].stCar.a_uwDamages[0] = 0x4005;
        a_st[i].stCar.lNitro = 77;
    }
    // An entry is written at the place its position names, not in the order of the input: player
    // 10 goes to place 2 and player 11 to place 0. The message has eight places of 61 bytes after
    // its count byte, 1 + 8 * 61 = 489, so position 9 has none.
    const int a_iPositions[3] = {2, 0, 9};   // the third finished beyond the room
    // Four bytes more than the message needs, filled with 0xEE, show whether the packing writes
    // beyond its end.
    uint8_t a[k_iKQResultsSize + 4];
    std::memset(a, 0xEE, sizeof a);
    NetKQServer_PackResults(a_st, a_iPositions, 3, a);
    // The count is that of the entries passed in, including the one that found no place.
    EXPECT_EQ(a[0], 3);
    EXPECT_EQ(fn_uwGetU16(a, 1), 11);                   // position 0
    EXPECT_EQ(fn_uwGetU16(a, 1 + 2 * 61), 10);          // position 2
    const uint8_t* e = a + 1 + 2 * 61;
    EXPECT_EQ(fn_lGetS32(e, 2), 1000);
    EXPECT_EQ(fn_lGetS32(e, 6), 3);
    EXPECT_EQ(fn_lGetS32(e, 18), 99);
    EXPECT_EQ(fn_lGetS32(e, 22), 40000);
    EXPECT_EQ(fn_lGetS32(e, 26), 2);
    EXPECT_EQ(e[30], 1);
    EXPECT_EQ(fn_uwGetU16(e, 31), 0x0102);
    EXPECT_EQ(fn_uwGetU16(e, 33), 0x4005);
    EXPECT_EQ(fn_lGetS32(e, 57), 77);
    // Places 3 to 7 belong to nobody here and have to be zero, although the buffer held 0xEE
    // before.
    for (int i = 1 + 3 * 61; i < k_iKQResultsSize; ++i)
        ASSERT_EQ(a[i], 0) << i;
    EXPECT_EQ(a[k_iKQResultsSize], 0xEE);   // nothing written past 489 bytes
}

TEST_F(NetKQ, ServerMessagesIgnoreShortDataAndBadIndexes)
{
    fn_vSession(5, {6}, 5);
    uint8_t a[80] = {};
    const tdstKQCarData c = fn_stSampleCar();
    a[0] = 2;
    fn_vPackCar(&c, a + 1);
    // A car record message is a slot byte and the 70 bytes of the car, 71 in all. Short data must
    // leave the stored record as it was, so slot 2 still holds no car.
    NetKQServer_OnCarRecord(0xFFFE, a, 70);   // one byte short
    EXPECT_EQ(g_stKQOwnRecord.a_stCars[2].cCarId, 0);
    a[0] = 5;
    NetKQServer_OnCarRecord(0xFFFE, a, 71);   // no slot 5
    a[0] = 2;
    NetKQServer_OnCarRecord(0xFFFE, a, 71);
    EXPECT_EQ(g_stKQOwnRecord.a_stCars[2].cCarId, 7);

    // The statistics message is a player id in two bytes and twelve 32-bit values, 50 bytes; at 49
    // the last value is incomplete and nothing of the message may be taken.
    uint8_t s[50] = {6, 0};
    fn_vPutS32(s, 2, 123);
    NetKQServer_OnPlayerStats(0xFFFE, s, 49);
    EXPECT_EQ(g_a_stKQPlayerStats[NetGame_PlayerIndex(6)].a_lValues[0], 0);
    NetKQServer_OnPlayerStats(0xFFFE, s, 50);
    EXPECT_EQ(g_a_stKQPlayerStats[NetGame_PlayerIndex(6)].a_lValues[0], 123);
    EXPECT_EQ(g_stKQOwnRecord.stStats.a_lValues[0], 0);   // not the own player

    // A price list longer than its data is ignored; a full one is read.
    uint8_t p[1 + 12] = {2};
    // A count of 2 would need 1 + 2 * 12 = 25 bytes, but 13 are there. These two calls just have
    // to return; where prices go is tested with the menus' tables further down.
    NetKQServer_OnPriceList(0xFFFE, p, sizeof p);
    p[0] = 1;
    NetKQServer_OnPriceList(0xFFFE, p, sizeof p);

    // Refused results ask for the own statistics again.
    FakeClient::a_stToServer.clear();
    const uint8_t ucNo = 0;
    NetKQServer_OnResultsAnswer(0xFFFE, &ucNo, 1);
    ASSERT_EQ(FakeClient::a_stToServer.size(), 1u);
    EXPECT_EQ(FakeClient::a_stToServer[0].iId, 12);
    // Message 12 asks for a player's statistics by his id in four bytes, here the own id 5.
    EXPECT_EQ(FakeClient::a_stToServer[0].a_ucData, (std::vector<uint8_t>{5, 0, 0, 0}));
}

TEST_F(NetKQ, PriceItemTargets)
{
    struct {
        int32_t lKind, lIndex;
        bool bNamed;
        int32_t lSlot;
    } a_stCases[] = {
        {1, 12, true, 12}, {2, 1, true, 2},  {2, 0, false, 0}, {2, 4, false, 0}, {3, 4, true, 8},
        {4, 1, true, 0},   {4, 0, false, 0}, {5, 0, false, 0}, {5, 0x8, true, 3}, {6, 2, true, 2},
        {6, 3, false, 0},  {7, 0x6, true, 1}, {7, 0, false, 0}, {9, 1, false, 0}, {13, 77, true, 0},
    };
    // For kinds 5 and 7 the index is a bit mask and the lowest set bit gives the slot: 0x8 gives
    // 3, 0x6 gives 1, and 0 names nothing. Kinds 2 and 3 map numbers instead: 1 to slot 2 for kind
    // 2, 4 to slot 8 for kind 3.
    for (const auto& c : a_stCases) {
        tdstKQPriceTarget st{};
        EXPECT_EQ(NetKQServer_PriceTarget(c.lKind, c.lIndex, 5, &st), c.bNamed) << c.lKind << " " << c.lIndex;
        // The slot has no meaning when the item names nothing, so it is compared for the named
        // ones alone.
        if (c.bNamed) {
            EXPECT_EQ(st.lSlot, c.lSlot) << c.lKind << " " << c.lIndex;
        }
    }
}

TEST_F(NetKQ, SettingChangesAndTheirAnswer)
{
    fn_vSession(5, {6}, 5);
    // Kind 3, slot 2, value 9. The change makes three messages: the change itself, message 10 for
    // the same slot, and message 12 for the statistics.
    const tdstKQSettingChange stChange{3, 2, 9};
    EXPECT_EQ(NetKQServer_SendSettingChange(&stChange, nullptr), 1);
    ASSERT_EQ(FakeClient::a_stToServer.size(), 3u);
    EXPECT_EQ(FakeClient::a_stToServer[0].iId, 3);
    // Slot and value each travel as four bytes, low byte first; the kind is not in the data but is
    // the message id.
    EXPECT_EQ(FakeClient::a_stToServer[0].a_ucData, (std::vector<uint8_t>{2, 0, 0, 0, 9, 0, 0, 0}));
    EXPECT_EQ(FakeClient::a_stToServer[1].iId, 10);
    EXPECT_EQ(FakeClient::a_stToServer[1].a_ucData[0], 2);
    EXPECT_EQ(FakeClient::a_stToServer[2].iId, 12);
    EXPECT_EQ(g_stKQPendingRequest.ucKind, 3);

    // A skin change sends the variant's name without its terminator.
    FakeClient::a_stToServer.clear();
    const tdstKQSettingChange stSkin{13, 1, 1};
    NetKQServer_SendSettingChange(&stSkin, "red");
    // For a skin the slot shrinks to one byte and the letters follow directly; the receiver takes
    // the name's length from the message's size.
    EXPECT_EQ(FakeClient::a_stToServer[0].a_ucData, (std::vector<uint8_t>{1, 'r', 'e', 'd'}));
    FakeClient::a_stToServer.clear();
    // Kind 30 has no message. It must also leave the waiting skin request alone, which the checks
    // after it rely on.
    const tdstKQSettingChange stOther{30, 1, 1};
    EXPECT_EQ(NetKQServer_SendSettingChange(&stOther, nullptr), 0);
    EXPECT_TRUE(FakeClient::a_stToServer.empty());

    // An answer for another kind leaves the request pending.
    uint8_t a[5] = {4, 0, 0, 0, 1};
    // An answer has the kind in its first byte and four bytes after it. Kind 4 does not match the
    // waiting 13, and the four-byte answer is too short, so the third one alone ends the request.
    // A kind of 0 stands for no request.
    NetKQServer_OnSettingAnswer(0xFFFE, a, 5);
    EXPECT_EQ(g_stKQPendingRequest.ucKind, 13);
    a[0] = 13;
    NetKQServer_OnSettingAnswer(0xFFFE, a, 4);   // short
    EXPECT_EQ(g_stKQPendingRequest.ucKind, 13);
    NetKQServer_OnSettingAnswer(0xFFFE, a, 5);
    EXPECT_EQ(g_stKQPendingRequest.ucKind, 0);
}

TEST_F(NetKQ, ChatCommands)
{
    fn_vSession(5, {6}, 5);
    // Value 0 holds the points and value 1 the money. The player with the lower index gets fewer
    // points, so the ranking has to sort and not just list the table.
    g_a_stKQPlayerStats[NetGame_PlayerIndex(5)].a_lValues[0] = 10;
    g_a_stKQPlayerStats[NetGame_PlayerIndex(6)].a_lValues[0] = 30;
    g_a_stKQPlayerStats[NetGame_PlayerIndex(6)].a_lValues[1] = 4000;
    char sz[600];
    struct {
        const char* szLine;
        int iCommand;
        const char* szStart;
    } a_stCases[] = {
        {"hello", 0, ""},
        {":ranking", 1, "Rankings\r\nP6:30\r\nMe:10\r\n"},
        {":stat", 1, "Stat of Me\r\nPoints:10\r\n"},
        {":statx", 1, "Stat of Me\r\n"},
        {":stat ", 1, "Stat of Me\r\n"},
        {":stat P6", 1, "Stat of P6\r\nPoints:30\r\nMoney:4000\r\n"},
        {":stat Nobody here", 1, "Nobody"},
    };
    // An ordinary line gives 0 and an empty answer. ":statx" and ":stat " carry no name and fall
    // back to the own player, while an unknown name is answered with a text that starts with it.
    for (const auto& c : a_stCases) {
        EXPECT_EQ(NetKQServer_ChatAnswer(c.szLine, sz, sizeof sz), c.iCommand) << c.szLine;
        // rfind with position 0 tests for a beginning: the answer may go on after the expected
        // part, as ":stat" does with more lines.
        EXPECT_EQ(std::string(sz).rfind(c.szStart, 0), 0u) << c.szLine << " -> " << sz;
    }
    // A long name is cut to the answer's room, never copied past it.
    const std::string szLong = ":stat " + std::string(500, 'n');
    char szSmall[16];
    EXPECT_EQ(NetKQServer_ChatAnswer(szLong.c_str(), szSmall, sizeof szSmall), 1);
    // The room of 16 bytes takes 15 characters and the terminator.
    EXPECT_EQ(std::strlen(szSmall), 15u);
}

} // namespace

namespace {

// The service's lobby as the menus see it: a settings block of the test's.
class NetKQLobby : public NetKQ {
protected:
    void SetUp() override
    {
        // The base fixture comes first, as it clears the old session before this one replaces the
        // settings and the tracks that the session code can reach.
        NetKQ::SetUp();
        m_p_stOld = g_p_stMenuSettings;
        m_p_stSettings = std::make_unique<tdstMenuSettings>();
        std::memset(m_p_stSettings.get(), 0, sizeof(tdstMenuSettings));
        g_p_stMenuSettings = m_p_stSettings.get();
        // Connection kind 5 is the online service. Tests that switch to 1 do so to see the server
        // messages and the car records left out.
        s().ucConnectionKind = 5;
        // The global catalogue is saved by value, then replaced by three tracks whose folder names
        // T0 to T2 differ from their full names, so that a test can search by either.
        m_stTracks = g_a_stTracks;
        g_a_stTracks = {};
        g_a_stTracks.ucCount = 3;
        const char* a_szNames[3] = {"Harbour", "Old Quarry", "Mountain"};
        for (int i = 0; i < 3; ++i) {
            g_a_stTracks.a_stTracks[i].lId = 10 + i;
            std::snprintf(g_a_stTracks.a_stTracks[i].szFullName, 32, "%s", a_szNames[i]);
            std::snprintf(g_a_stTracks.a_stTracks[i].szFolderName, 16, "T%d", i);
        }
    }
    void TearDown() override
    {
        g_a_stTracks = m_stTracks;
        // The global pointer is put back here, before the fixture is destroyed and frees the
        // settings block it pointed to.
        g_p_stMenuSettings = m_p_stOld;
        g_stRaceEnd = {};
        NetKQ::TearDown();
    }
    tdstMenuSettings& s() { return *m_p_stSettings; }
    std::unique_ptr<tdstMenuSettings> m_p_stSettings;
    tdstMenuSettings* m_p_stOld = nullptr;
    tdstTrackCatalogue m_stTracks{};
};

TEST_F(NetKQLobby, TheGameDescriptionSetsTrackKindAndWeather)
{
    struct Case {
        const char* szDescription;
        int32_t lTrack;            // menus' network and chosen track
        uint8_t ucGameKind, ucMode, ucReversed;
        int32_t lMirrored, lWeather;
        int iCurrent;              // index of the current track
    };
    const Case a_stCases[] = {
        {"Mountain 1 1 1 dusk", 2, 4, 0, 1, 1, 3, 2},
        {"T1 0 1 0 rain/snow", 1, 4, 0, 0, 0, 4, 1},       // by folder name
        {"T1 0 1 0 foggy", 1, 4, 0, 0, 0, 6, 1},           // another word keeps the weather
        {"Nowhere 0 2 1 night", -1, 3, 1, 0, 0, 6, 0},     // unknown: none, the first track current
    };
    for (const Case& c : a_stCases) {
        SCOPED_TRACE(c.szDescription);
        // Weather 6 is set beforehand so that "foggy" can be seen to leave it. The track pointer
        // is cleared for the same kind of reason: a current track left by the case before would
        // hide one that was not set.
        s().lWeather = 6;
        g_a_stTracks.p_stCurrentTrack = nullptr;
        NetMenu_ApplyServiceDescription(c.szDescription);
        EXPECT_EQ(s().lNetChosenTrack, c.lTrack);
        EXPECT_EQ(s().lChosenTrack, c.lTrack);
        // The service's race kind is translated for the menus: 1 becomes game kind 4 with mode 0,
        // and 2 becomes game kind 3 with mode 1.
        EXPECT_EQ(s().ucGameKind, c.ucGameKind);
        EXPECT_EQ(s().stSession.ucGameMode, c.ucMode);
        EXPECT_EQ(s().ucReversed, c.ucReversed);
        EXPECT_EQ(s().stSession.lMirrored, c.lMirrored);
        EXPECT_EQ(s().lWeather, c.lWeather);
        // An unknown track leaves -1 as the choice, yet the current track must still point at a
        // real one, the first.
        EXPECT_EQ(g_a_stTracks.p_stCurrentTrack, &g_a_stTracks.a_stTracks[c.iCurrent]);
    }
}

TEST_F(NetKQLobby, ConnectHookRetriesEverySecondThenEntersTheServiceLobby)
{
    uint32_t ulNow = 5000;
    // Game time stands still except where the test moves it, which lets the one-second limit be
    // tested to the millisecond. The base TearDown puts the real clock back.
    g_pfnGetTimeMs = [] { return s_ulClock; };
    s_ulClock = ulNow;
    ASSERT_EQ(NetGame_Open(), 1);
    FakeClient::iAllowed = 0;
    FakeClient::szDescription = "Harbour 0 2 0 daylight";
    // The client refuses this first attempt. It counts as an attempt all the same, so the second's
    // wait starts at 5000.
    NetMenu_KQConnectHook();
    EXPECT_EQ(g_lNetMenuLastRequest, 100111);
    g_lNetMenuLastRequest = 0;
    FakeClient::iAllowed = 1;
    s_ulClock = ulNow + 999;
    NetMenu_KQConnectHook();
    EXPECT_EQ(g_lNetMenuLastRequest, 0) << "no attempt within a second";
    s_ulClock = ulNow + 1000;
    // At 6000 the full second is over. The client now allows the game, and the description's race
    // kind 2 shows in the settings as game kind 3 and mode 1.
    NetMenu_KQConnectHook();
    EXPECT_TRUE(g_bNetSessionActive);
    EXPECT_EQ(s().lNetSessionActive, 1);
    EXPECT_EQ(s().ucGameKind, 3);
    EXPECT_EQ(s().stSavedSession.ucGameMode, 1);
    EXPECT_STREQ(g_szNetPlayerName, "Racer");
    // The hook hands over to the next one by replacing the lobby's hook pointer, so the following
    // frames wait for the other players instead of connecting again.
    EXPECT_EQ(g_pfnNetLobbyHook, &NetMenu_KQWaitHook);
    EXPECT_EQ(g_lNetMenuLastRequest, 100106);
    EXPECT_TRUE(g_stNetLobbySwitches.bPlayerListRefresh);
}

// The master's lobby frames check the session's capacity: a player who
// comes after that check is still taken, not dropped through the server.
TEST_F(NetKQLobby, TheMastersSessionStaysOpenForPlayersWhoComeLater)
{
    ASSERT_EQ(NetGame_Open(), 1);
    g_bNetSessionActive = true;
    g_eNetGameMode = eNetGameMode::OnlineService;
    NetGame_SetPhase(1);
    FakeClient::a_stPlayers = {{3, "Me"}};
    NetKQ_OnMyId(3, 0, 2);
    NetKQ_OnNewMaster(3);
    NetMenu_ApplyServiceDescription("Mountain 0 1 0 daylight");
    // At the time of the capacity check one player is present out of the two the service expects.
    g_stNetSessionData.ucPlayers = 1;
    g_stNetSessionData.ucOpen = 1;
    NetMenu_CheckCapacity();
    EXPECT_EQ(g_stNetSessionData.ucOpen, 1);
    FakeClient::a_stToServer.clear();
    FakeClient::a_stPlayers.push_back({8, "P8"});
    NetKQ_OnNewPlayer(8, "P8");
    // Other messages may go to the server when a player comes; what must not be among them is 21,
    // the request to drop him.
    for (const auto& st : FakeClient::a_stToServer)
        EXPECT_NE(st.iId, 21) << "the newcomer dropped";
    // The count includes the own player.
    EXPECT_EQ(NetKQ_GetPlayerCount(), 2);
}

TEST_F(NetKQLobby, WaitHookNeedsTheMasterTwoPlayersAndTheExpectedCountOrTwentySeconds)
{
    // Three expected, two present: only after 20 s.
    ASSERT_EQ(NetGame_Open(), 1);
    g_bNetSessionActive = true;
    g_eNetGameMode = eNetGameMode::OnlineService;
    FakeClient::a_stPlayers = {{3, "Me"}};
    NetKQ_OnMyId(3, 0, 3);
    // NetMenu_KQWaitOver takes the time waited in milliseconds. The steps below add one condition
    // after another: a second player, a known master, then either the time or the full number.
    EXPECT_FALSE(NetMenu_KQWaitOver(30000)) << "never with one player";
    FakeClient::a_stPlayers.push_back({8, "P8"});
    NetKQ_OnNewPlayer(8, "P8");
    EXPECT_FALSE(NetMenu_KQWaitOver(30000)) << "never before the master is known";
    NetKQ_OnNewMaster(3);
    EXPECT_FALSE(NetMenu_KQWaitOver(19999));
    // The limit is inclusive: 19999 ms is too early and 20000 is enough, even with two of three
    // players.
    EXPECT_TRUE(NetMenu_KQWaitOver(20000));
    FakeClient::a_stPlayers.push_back({9, "P9"});
    NetKQ_OnNewPlayer(9, "P9");
    EXPECT_TRUE(NetMenu_KQWaitOver(0)) << "the expected count reached";
    // Then the master counts the players and asks the server for the
    // others' statistics.
    FakeClient::a_stToServer.clear();
    NetMenu_KQWaitHook();
    EXPECT_EQ(g_pfnNetLobbyHook, &NetMenu_MasterStartCheck);
    EXPECT_EQ(Table_Joueurs.ucHumans, 3);
    EXPECT_EQ(Table_Joueurs.ucComputers, 0);
    EXPECT_EQ(s().ucJoiner, 0);
    EXPECT_EQ(s().lConnectionChosen, 1);
    std::vector<int> a_iIds;
    // Message 12 is picked out of whatever else was sent. The first byte is enough to name the
    // player, since the ids here are below 256, and the own id 3 must be missing.
    for (const auto& st : FakeClient::a_stToServer)
        if (st.iId == 12)
            a_iIds.push_back(st.a_ucData[0]);
    EXPECT_EQ(a_iIds, (std::vector<int>{8, 9}));
}

TEST_F(NetKQLobby, RaceResultsAndTheEarlyLeaveGoToTheServerOnTheServiceOnly)
{
    fn_vSession(3, {8}, 3);
    Table_Joueurs.ucHumans = 2;
    Table_Joueurs.ucTotal = 2;
    // With the race over, the results are sent; the second half of the test sets this to 0 and
    // gets the messages of a player who leaves instead.
    g_stRaceEnd.lRaceOver = 1;
    // Player 0 came second and player 1 first, so the entries have to change places in the
    // message.
    fn_p_stCurrentResult(0)->lPosition = 1;
    fn_p_stCurrentResult(0)->lPrize = 2000;
    fn_p_stCurrentResult(1)->lPosition = 0;
    fn_p_stCurrentResult(1)->lPrize = 9000;
    g_a_stRaceProgress[1].lLaps = 3;
    s().ucConnectionKind = 1;
    NetKQServer_SendRaceResults();
    EXPECT_TRUE(FakeClient::a_stToServer.empty()) << "not on the service";
    s().ucConnectionKind = 5;
    NetKQServer_SendRaceResults();
    ASSERT_EQ(FakeClient::a_stToServer.size(), 1u);
    const auto& a = FakeClient::a_stToServer[0].a_ucData;
    EXPECT_EQ(FakeClient::a_stToServer[0].iId, 11);
    ASSERT_EQ(a.size(), 489u);
    EXPECT_EQ(a[0], 2);
    EXPECT_EQ(fn_uwGetU16(a.data(), 1), 8) << "first place: player index 1";
    // The first entry starts at byte 1, behind the count, with the prize at + 2 and the laps at +
    // 6. The second starts 61 bytes later, at 62, so its prize is at 64.
    EXPECT_EQ(fn_lGetS32(a.data(), 3), 9000);
    EXPECT_EQ(fn_lGetS32(a.data(), 7), 3);
    EXPECT_EQ(fn_uwGetU16(a.data(), 1 + 61), 3);
    EXPECT_EQ(fn_lGetS32(a.data(), 1 + 61 + 2), 2000);

    // Leaving before the end: the car state, then the early leave once a
    // checkpoint was passed.
    g_stRaceEnd.lRaceOver = 0;
    g_a_stRaceProgress[0].lLaps = 0;
    g_a_stRaceProgress[0].lLastCheckpoint = 2;
    FakeClient::a_stToServer.clear();
    NetKQServer_SendRaceResults();
    ASSERT_EQ(FakeClient::a_stToServer.size(), 2u);
    EXPECT_EQ(FakeClient::a_stToServer[0].iId, 17);
    // The car state is 31 bytes: the record's slot, two bytes of wear, twelve damage words up to
    // byte 26, and four more bytes.
    EXPECT_EQ(FakeClient::a_stToServer[0].a_ucData.size(), 31u);
    EXPECT_EQ(FakeClient::a_stToServer[1].iId, 15);
    g_a_stRaceProgress[0].lLastCheckpoint = 3;
    FakeClient::a_stToServer.clear();
    NetKQServer_SendRaceResults();
    EXPECT_EQ(FakeClient::a_stToServer.size(), 1u) << "the last checkpoint 3 sends no early leave";
}

// The race rules end a network race once its last racer has a result: a
// championship race then sends its results to the server, once; a single
// race sends none.
TEST_F(NetKQLobby, TheLastFinisherOfANetworkChampionshipRaceSendsItsResultsOnce)
{
    fn_vSession(3, {8}, 3);
    // Mode and championship are global and are changed by this test, so both are saved here and
    // put back at its end.
    const tdstGameMode stOldMode = g_stGameMode;
    const tdstChampionship stOldChampionship = g_stChampionship;
    Table_Joueurs.ucHumans = 2;
    Table_Joueurs.ucTotal = 2;
    const struct {
        int8_t eMode;
        size_t ulResults;
    } a_stCases[] = {{GAMEMODE_CHAMPIONSHIP, 1}, {GAMEMODE_ARCADE, 0}};
    for (const auto& c : a_stCases) {
        SCOPED_TRACE(int(c.eMode));
        g_stGameMode.eGameMode = c.eMode;
        g_stGameMode.bNetwork = 1;
        // The race end and both results are reset for each case; otherwise the racers would still
        // count as finished from the case before and the race could not end anew.
        g_stRaceEnd = {};
        for (int i = 0; i < 2; ++i)
            *fn_p_stCurrentResult(i) = tdstChampionshipResult{};
        // Counts results messages, id 11, alone. The list is cleared once per case and not between
        // the reports, so a second sending would show as 2.
        auto fn_ulResultsSent = [] {
            return size_t(std::count_if(FakeClient::a_stToServer.begin(), FakeClient::a_stToServer.end(),
                                        [](const tdstServerSend& st) { return st.iId == 11; }));
        };
        FakeClient::a_stToServer.clear();
        fn_vPlayerFinished(1, RESULT_FINISHED);
        // A finish is reported first and then taken up by NetGame_TakeRaceEvents; the checks come
        // after that step, since it is the one that reacts to the report.
        NetGame_TakeRaceEvents();
        EXPECT_EQ(g_stRaceEnd.lRaceOver, 0) << "one racer still racing";
        EXPECT_EQ(fn_ulResultsSent(), 0u);
        // The second racer's result is a game over, not a finish. It counts as a result too and
        // ends the race.
        fn_vPlayerFinished(0, RESULT_GAME_OVER);
        NetGame_TakeRaceEvents();
        EXPECT_EQ(g_stRaceEnd.lRaceOver, 1);
        EXPECT_EQ(fn_ulResultsSent(), c.ulResults);
        // A late report of a racer already done changes nothing.
        fn_vPlayerFinished(1, RESULT_LEFT);
        NetGame_TakeRaceEvents();
        EXPECT_EQ(fn_ulResultsSent(), c.ulResults);
        for (const tdstServerSend& st : FakeClient::a_stToServer)
            if (st.iId == 11) {
                ASSERT_EQ(st.a_ucData.size(), 489u);
                EXPECT_EQ(st.a_ucData[0], 2) << "both players' entries";
            }
    }
    g_stGameMode = stOldMode;
    g_stChampionship = stOldChampionship;
}

// The server's car record, own statistics and flags reach the settings
// block as they come: the record into its slot (the player's own one also
// into the car choice), the money and the option flags.
TEST_F(NetKQLobby, ServerMessagesApplyTheirRecordsToTheSettings)
{
    fn_vSession(5, {6}, 5);
    const tdstCarCatalogue stOld = g_stCarCatalogue;
    g_stCarCatalogue = {};
    g_stCarCatalogue.ucNbCars = 2;
    g_stCarCatalogue.a_stCars[0].ulCarId = 3;
    g_stCarCatalogue.a_stCars[1].ulCarId = 7;   // the sample car
    // Slot 2 is the record the player races with. This is what makes the same car data, sent for
    // slot 1 and then for slot 2, have different effects.
    s().ucLocalCarRecord = 2;
    s().lChosenCar = 0;
    uint8_t a[71] = {};
    const tdstKQCarData c = fn_stSampleCar();
    fn_vPackCar(&c, a + 1);
    a[0] = 1;   // another of the player's cars: kept, not chosen
    NetKQServer_OnCarRecord(0xFFFE, a, 71);
    EXPECT_EQ(s().a_ucKQCarRecords[1][0], 7);
    EXPECT_EQ(s().lChosenCar, 0);
    a[0] = 2;   // the car the player races
    NetKQServer_OnCarRecord(0xFFFE, a, 71);
    EXPECT_EQ(s().a_ucKQCarRecords[2][0], 7);
    EXPECT_EQ(s().lChosenCar, 1) << "the catalogue index of car 7";
    // The record's tires value 3 appears as level 2 in the menus, one lower.
    EXPECT_EQ(s().ucTyreLevel, 2);
    // The items are bits: 0x15 has bits 0, 2 and 4 set, so part 2 is fitted.
    EXPECT_EQ(s().a_ucFittedParts[2], 1);

    // A car value goes to the menus' slot only while it holds that car;
    // short data and slots past the fifth are ignored.
    uint8_t v[6] = {2, 8, 50, 0, 0, 0};
    NetKQServer_OnCarValue(0xFFFE, v, 6);
    EXPECT_EQ(s().a_lKQCarValues[2], 0);
    v[1] = 7;
    NetKQServer_OnCarValue(0xFFFE, v, 5);
    EXPECT_EQ(s().a_lKQCarValues[2], 0);
    v[0] = 5;
    NetKQServer_OnCarValue(0xFFFE, v, 6);
    v[0] = 2;
    NetKQServer_OnCarValue(0xFFFE, v, 6);
    EXPECT_EQ(s().a_lKQCarValues[2], 50);
    // The sum shows that the message for slot 5 did not end up in one of the valid slots.
    EXPECT_EQ(s().a_lKQCarValues[1] + s().a_lKQCarValues[3] + s().a_lKQCarValues[4], 0);

    uint8_t st[50] = {5, 0};
    // The values start after the two-byte id, and the money is the second of them, so it lies at 2
    // + 4 = 6.
    fn_vPutS32(st, 2 + 4, 4242);   // money
    NetKQServer_OnPlayerStats(0xFFFE, st, 50);
    EXPECT_EQ(s().lMoney, 4242);

    // In binary 1011: three of the low four bits are set, and three of the four options checked
    // below are on.
    const uint8_t ucFlags = 0x0B;
    NetKQServer_OnRecordFlags(0xFFFE, &ucFlags, 1);
    EXPECT_EQ(s().ucCarOption0, 1);
    EXPECT_EQ(s().ucCarOption2, 1);
    EXPECT_EQ(s().lCarOption1Race, 0);
    EXPECT_EQ(s().ucCarOption1, 1);
    g_stCarCatalogue = stOld;
}

// The player's car record keeps its skin in the menus' car (a flagged
// variant as the first choice, any other as the second), and a skin change
// of that record sends the choice its second int names.
TEST_F(NetKQLobby, ASkinChangeSendsTheSkinTheCarRecordsLeftInTheMenusCar)
{
    fn_vSession(5, {6}, 5);
    const tdstCarCatalogue stOld = g_stCarCatalogue;
    g_stCarCatalogue = {};
    g_stCarCatalogue.ucNbCars = 1;
    g_stCarCatalogue.a_stCars[0].ulCarId = 7;   // the sample car
    g_stCarCatalogue.a_stCars[0].ucNbSkins = 2;
    std::snprintf(g_stCarCatalogue.a_stCars[0].a_stSkins[0].szFile, 32, "red");
    std::snprintf(g_stCarCatalogue.a_stCars[0].a_stSkins[1].szFile, 32, "blue");
    tdstMenuSkin a_stSkins[2] = {};
    // Variant 1, "blue", is the flagged one, and "red" is not. The two names must stand at the
    // same indexes in the catalogue as their flags do in the menus' table.
    a_stSkins[1].lFlag = 1;
    tdstMenuCar stCar{};
    stCar.lCarId = 7;
    stCar.lNbSkins = 2;
    stCar.p_stSkins = a_stSkins;
    // -1 stands for no choice, so that index 0 can be told from an empty field.
    stCar.lFirstSkinChoice = stCar.lSecondSkinChoice = -1;
    s().p_stMenuCars = &stCar;
    s().lNbCars = 1;
    s().ucConnectionKind = 5;
    s().ucLocalCarRecord = 0;
    s().lChangedCarRecord = 0;
    // Builds the menus' request for a skin change, with kind 13, 0 and lSecond as its ints at
    // bytes 4, 8 and 12. In the last one, 1 asks for the first skin choice and 0 for the second.
    auto fn_iSendSkin = [](int32_t lSecond) {
        FakeClient::a_stToServer.clear();
        tdstMenuRequest st{};
        st.lCode = 100225;
        fn_vSetMenuRequestInt(st, 4, 13);
        fn_vSetMenuRequestInt(st, 8, 0);
        fn_vSetMenuRequestInt(st, 12, lSecond);
        return NetKQServer_SendSettingChange(&st);
    };
    uint8_t a[71] = {};
    tdstKQCarData c = fn_stSampleCar();   // in "blue", the flagged variant
    fn_vPackCar(&c, a + 1);
    NetKQServer_OnCarRecord(0xFFFE, a, 71);
    // The sample car is in "blue", whose flag puts it into the first choice; the second stays
    // empty.
    EXPECT_EQ(stCar.lFirstSkinChoice, 1);
    EXPECT_EQ(stCar.lSecondSkinChoice, -1);
    EXPECT_EQ(fn_iSendSkin(0), 0) << "no second choice yet";
    EXPECT_TRUE(FakeClient::a_stToServer.empty());
    fn_iSendSkin(1);
    ASSERT_FALSE(FakeClient::a_stToServer.empty());
    EXPECT_EQ(FakeClient::a_stToServer[0].iId, 13);
    // The leading 0 is the changed record's slot. The name is the catalogue's text for the chosen
    // variant, without a terminator.
    EXPECT_EQ(FakeClient::a_stToServer[0].a_ucData, (std::vector<uint8_t>{0, 'b', 'l', 'u', 'e'}));
    std::snprintf(c.skinName, sizeof c.skinName, "red");
    fn_vPackCar(&c, a + 1);
    NetKQServer_OnCarRecord(0xFFFE, a, 71);
    // The record now wears "red", which goes into the second choice. The first choice stays, so
    // both skins can be asked for from here on.
    EXPECT_EQ(stCar.lSecondSkinChoice, 0);
    EXPECT_EQ(stCar.lFirstSkinChoice, 1);
    fn_iSendSkin(0);
    ASSERT_FALSE(FakeClient::a_stToServer.empty());
    EXPECT_EQ(FakeClient::a_stToServer[0].a_ucData, (std::vector<uint8_t>{0, 'r', 'e', 'd'}));
    // No record chosen, or an empty slot: nothing to send.
    s().lChangedCarRecord = -1;
    EXPECT_EQ(fn_iSendSkin(1), 0);
    s().lChangedCarRecord = 3;
    EXPECT_EQ(fn_iSendSkin(1), 0);
    EXPECT_TRUE(FakeClient::a_stToServer.empty());
    // stCar is a local of this test while the settings block lives on until the fixture ends, so
    // the pointer must not be left in it.
    s().p_stMenuCars = nullptr;
    s().lNbCars = 0;
    g_stCarCatalogue = stOld;
}

TEST_F(NetKQLobby, CarRecordsGoIntoTheMenusAndTheLocalOneIntoTheCarChoice)
{
    tdstKQCarData& c = g_stKQOwnRecord.a_stCars[1];
    c = {};
    c.cCarId = 200;   // unknown to the car table
    c.lItems = 0x15;
    c.cTires = 3;
    c.cNitroRsv = 2;
    c.cMecaLevel = 1;
    c.TireWear = 7;
    // Level 2 in the top two bits and amount 99 below: 32768 + 99 = 32867.
    c.a_uwDamages[0] = uint16_t(2 << 14 | 99);
    c.lNitroLevel = 55;
    std::snprintf(c.skinName, sizeof c.skinName, "gold");
    g_stKQOwnRecord.stStats.a_lValues[1] = 31337;
    g_stKQOwnRecord.ucFlags = 0x0B;
    // A waiting request is set up so that the end of the test can show that applying the records
    // has cleared it.
    g_stKQPendingRequest = {7, 1, 0};
    s().ucLocalCarRecord = 1;
    s().ucConnectionKind = 1;
    // On another kind of connection the call must leave the settings alone, although the own
    // record is already filled.
    NetKQServer_ApplyCarRecords();
    EXPECT_EQ(s().lMoney, 0) << "the service's connection only";
    s().ucConnectionKind = 5;
    NetKQServer_ApplyCarRecords();
    EXPECT_EQ(s().lMoney, 31337);
    EXPECT_EQ(s().ucCarOption0, 1);
    EXPECT_EQ(s().ucCarOption2, 1);
    EXPECT_EQ(s().lCarOption1Race, 0);
    EXPECT_EQ(s().ucCarOption1, 1);
    // The menus keep a record in a wider layout than the wire: the items are at 4 instead of 1,
    // the wear at 12 instead of 8, the skin name at 44 instead of 38. Wire offsets must not be
    // used on this block.
    const uint8_t* p = s().a_ucKQCarRecords[1];
    EXPECT_EQ(p[0], 200);
    EXPECT_EQ(fn_lGetS32(p, 4), 0x15);
    EXPECT_EQ(p[8], 3);
    EXPECT_EQ(fn_uwGetU16(p, 12), 7);
    EXPECT_EQ(fn_uwGetU16(p, 14), 2 << 14 | 99);
    EXPECT_EQ(fn_lGetS32(p, 40), 55);
    EXPECT_STREQ(reinterpret_cast<const char*>(p + 44), "gold");
    EXPECT_EQ(s().lChosenCar, -1) << "an unknown car is no choice";
    EXPECT_EQ(s().lChosenSkin, 0);
    // Items 0x15 has bit 0 set and bit 1 clear, so part 0 is fitted and part 1 is not.
    EXPECT_EQ(s().a_ucFittedParts[0], 1);
    EXPECT_EQ(s().a_ucFittedParts[1], 0);
    EXPECT_EQ(s().ucTyreLevel, 2);
    EXPECT_EQ(s().ucNitroLevel, 2);
    EXPECT_EQ(s().lNitroReserve, 55);
    // The wear is a whole number in the record and goes into the upper 16 bits in the settings, so
    // 7 becomes 458752.
    EXPECT_EQ(s().lDamageValue, 7 << 16);
    EXPECT_EQ(s().a_lDamageLevels[0], 2);
    EXPECT_EQ(g_stKQPendingRequest.ucKind, 0);
}

TEST_F(NetKQLobby, DamageWordsCarryTheLevelAboveTheWholeAmount)
{
    struct {
        int32_t lLevel, lAmount;
        uint16_t uwWord;
    } a_stCases[] = {
        {0, 0, 0x0000},      {1, 5, 0x4005},      {3, 0x3FFF, 0xFFFF},
        {2, 0x4000, 0xBFFF}, {3, -7, 0xC000},     {0, 0xFFFF, 0x3FFF},
    };
    // The amount is held between 0 and 0x3FFF before the level goes above it, so it can never
    // spill into the level's two bits. Level 2 with 0x4000 gives 0x8000 | 0x3FFF = 0xBFFF, and
    // level 3 with -7 gives 0xC000.
    for (const auto& c : a_stCases)
        EXPECT_EQ(NetKQServer_DamageWord(c.lLevel, c.lAmount), c.uwWord) << c.lLevel << " " << c.lAmount;
}

// A championship race left early: the car state the server hears of, and
// the car record the menus keep, hold each part's level and what is left of
// its resistance, the 8 body parts first, then the 4 wheels.
TEST_F(NetKQLobby, TheLeftRaceCarStateCarriesEachPartsLevelAndAmount)
{
    fn_vSession(3, {8}, 3);
    static tdstCar s_stCar{};
    tdstJoueur& J = g_a_stJoueurs[0];
    tdstCar* p_stOldCar = J.p_stCar;
    const tdstCarDamage stOldDamage = g_a_stCarDamage[0];
    J.p_stCar = &s_stCar;
    // Maps the twelve parts that are sent to their places in the damage table: 0 to 7 directly,
    // then 14 to 17. Places 8 to 13 are passed over.
    constexpr int32_t k_a_lSlot[12] = {0, 1, 2, 3, 4, 5, 6, 7, 14, 15, 16, 17};
    for (int i = 0; i < 12; ++i) {
        tdstDamagePart& P = g_a_stCarDamage[0].a_stPart[k_a_lSlot[i]];
        P.wLevel = int16_t(i % 4);
        // The half in the lower 16 bits tells cutting from rounding: 100.5 has to arrive as 100.
        P.lResistance = (100 + i) << 16 | 0x8000;   // the fraction is dropped
    }
    // A value of 999 would stand out in the message if the parts were simply read one after the
    // other.
    g_a_stCarDamage[0].a_stPart[8].lResistance = 999 << 16;   // a repeated body part: not sent
    // The damage value is the tyres' wear the next race gives back, not the
    // damage capacity the race used.
    for (int w = 0; w < 4; ++w) s_stCar.stDynamics.a_stWheel[w].lTyreWear = (10 + 10 * w) << 16;
    tdstRacer& stRacer = Table_Joueurs.a_stRacer[0];
    const tdstRacer stOldRacer = stRacer;
    // Capacity and rest are set to values that would not lead to 25, the mean of the tyre wears
    // 10, 20, 30 and 40, so a mix-up of the two sources is seen.
    stRacer.lDamageCapacity = 50 << 16;
    stRacer.lDamageRemaining = 0;
    s().ucLocalCarRecord = 2;
    NetKQServer_SendRaceResults();
    // The globals are put back right after the call, before the first ASSERT: a failing one leaves
    // the test at once and would skip a later clean-up.
    J.p_stCar = p_stOldCar;
    g_a_stCarDamage[0] = stOldDamage;
    stRacer = stOldRacer;
    ASSERT_FALSE(FakeClient::a_stToServer.empty());
    const auto& a = FakeClient::a_stToServer[0].a_ucData;
    ASSERT_EQ(FakeClient::a_stToServer[0].iId, 17);
    ASSERT_EQ(a.size(), 31u);
    EXPECT_EQ(a[0], 2);
    EXPECT_EQ(fn_uwGetU16(a.data(), 1), 25) << "the four tyres' mean wear";
    EXPECT_EQ(s().lDamageValue, 25 << 16) << "the next race's tyres";
    for (int i = 0; i < 12; ++i) {
        // Part 5, for example, has level 1 and amount 105, which makes 16384 + 105 = 16489. The
        // settings keep the same two numbers apart.
        EXPECT_EQ(fn_uwGetU16(a.data(), size_t(3 + 2 * i)), (i % 4) << 14 | (100 + i)) << "part " << i;
        EXPECT_EQ(s().a_lDamageLevels[i], i % 4) << "part " << i;
        EXPECT_EQ(s().a_uwResistance[i], 100 + i) << "the next race starts with it: part " << i;
    }
}

// Each price-list item lands in its one place of the menus' catalogues;
// items that name nothing change nothing.
TEST_F(NetKQLobby, PriceListItemsSetTheirPricesInTheMenus)
{
    const tdstCarCatalogue stOldCatalogue = g_stCarCatalogue;
    g_stCarCatalogue.ucNbCars = 2;
    g_stCarCatalogue.a_stCars[0].ulCarId = 42;
    g_stCarCatalogue.a_stCars[0].ucNbSkins = 2;
    g_stCarCatalogue.a_stCars[1].ulCarId = 43;
    g_stCarCatalogue.a_stCars[1].ucNbSkins = 1;
    static tdstMenuCar s_a_stCars[2];
    static tdstMenuSkin s_a_stSkins0[2], s_a_stSkins1[1];
    static tdstMenuUpgradeItem s_a_stItems[k_lMenuUpgradeItems];
    static tdstMenuPart s_a_stParts[k_lMenuCarParts], s_a_stOthers[k_lMenuUpgradeOthers];
    s().p_stMenuCars = s_a_stCars;
    s().lNbCars = 2;
    s().p_stUpgradeItems = s_a_stItems;
    s().p_stCarParts = s_a_stParts;
    s().p_stUpgradeOther = s_a_stOthers;
    // Every place a price can go.
    std::vector<int32_t*> a_p_lAll = {&s_a_stCars[0].lPrice, &s_a_stCars[1].lPrice, &s().lNitroPrice, &s().lRepairPrice,
                                      &s_a_stSkins0[0].lCleared, &s_a_stSkins0[1].lCleared, &s_a_stSkins1[0].lCleared};
    // The pointers go to the actual price fields, so a place that a new kind of item can set has
    // to be added here to be watched too.
    for (auto& st : s_a_stItems) a_p_lAll.push_back(&st.lPrice);
    for (auto& st : s_a_stParts) a_p_lAll.push_back(&st.a_lValues[0]);
    for (auto& st : s_a_stOthers) a_p_lAll.push_back(&st.a_lValues[1]);
    struct {
        int32_t lKind, lIndex;
        std::vector<int32_t*> a_p_lSet;
    } a_stCases[] = {
        {1, 43, {&s_a_stCars[1].lPrice}},
        {1, 77, {}},                                    // no such car
        {2, 1, {&s_a_stItems[2].lPrice}},
        {3, 4, {&s_a_stItems[8].lPrice}},
        {4, 1, {&s_a_stItems[0].lPrice}},
        {4, 0, {}},
        {5, 0x18, {&s_a_stParts[3].a_lValues[0]}},
        {5, 0, {}},
        {6, 1, {&s().lNitroPrice}},
        {6, 2, {&s().lRepairPrice}},
        {7, 0x4, {&s_a_stOthers[2].a_lValues[1]}},
        {7, 0x10, {}},                                  // beyond the three items
        {9, 1, {}},
        {13, 5, {&s_a_stSkins0[0].lCleared, &s_a_stSkins0[1].lCleared, &s_a_stSkins1[0].lCleared}},
    };
    // Each case sends a list of one item and then looks at every watched place, so a price that
    // lands in the right place and also in a wrong one fails. An empty set means that nothing may
    // change.
    for (const auto& c : a_stCases) {
        SCOPED_TRACE(std::to_string(c.lKind) + " " + std::to_string(c.lIndex));
        // The places are zeroed for each case, or the 1234 of the case before would pass for this
        // one's.
        for (int32_t* p : a_p_lAll) *p = 0;
        s_a_stCars[0].p_stSkins = s_a_stSkins0;
        s_a_stCars[1].p_stSkins = s_a_stSkins1;
        // The list is a count byte and twelve bytes an item: kind, index and price. Index 0x18 for
        // kind 5 has bits 3 and 4 set, and the lower one decides, so part 3 gets the price.
        uint8_t a[1 + 12] = {1};
        fn_vPutS32(a, 1, c.lKind);
        fn_vPutS32(a, 5, c.lIndex);
        fn_vPutS32(a, 9, 1234);
        NetKQServer_OnPriceList(0xFFFE, a, sizeof a);
        for (int32_t* p : a_p_lAll) {
            const bool bSet = std::find(c.a_p_lSet.begin(), c.a_p_lSet.end(), p) != c.a_p_lSet.end();
            EXPECT_EQ(*p, bSet ? 1234 : 0) << "place " << (std::find(a_p_lAll.begin(), a_p_lAll.end(), p) - a_p_lAll.begin());
        }
    }
    // The two test cars leave the catalogue again; they were written over its first entries.
    g_stCarCatalogue = stOldCatalogue;
}

// The own record arriving: in a championship its cars go to the menus; the
// session's cup is the player's, or one below the cup of a car of the record
// sold later than the next cup (the last such car in slot order decides).
TEST_F(NetKQLobby, TheOwnRecordSetsTheSessionCupAndInAChampionshipTheCars)
{
    fn_vSession(3, {8}, 3);
    const tdstCarCatalogue stOldCatalogue = g_stCarCatalogue;
    g_stCarCatalogue.ucNbCars = 2;
    g_stCarCatalogue.a_stCars[0].ulCarId = 42;
    // This byte is the cup from which a car is sold: 5 for car 42 in slot 1 of the record, 2 for
    // car 43 in slot 3.
    g_stCarCatalogue.a_stCars[0].a_ucBytes[0] = 5;
    g_stCarCatalogue.a_stCars[1].ulCarId = 43;
    g_stCarCatalogue.a_stCars[1].a_ucBytes[0] = 2;
    tdstKQServiceRecord stRecord{};
    stRecord.stStats.a_lValues[1] = 4321;
    stRecord.a_stCars[0].cCarId = 99;   // unknown: no cup
    stRecord.a_stCars[1].cCarId = 42;
    stRecord.a_stCars[3].cCarId = 43;
    uint8_t a_ucWire[k_iKQRecordWireSize];
    fn_vPackRecord(&stRecord, a_ucWire);
    struct {
        int32_t lHighestCup;
        uint8_t ucGameKind;
        int32_t lSessionCup, lMoney;
    } a_stCases[] = {
        {4, 3, 4, 4321}, {1, 3, 4, 4321}, {0, 4, 1, 0}, {6, 6, 6, 0},
    };
    // With highest cup 1 the next is 2: car 42 is sold later, at 5, and gives 5 - 1 = 4, while car
    // 43 is not. With 0 the next is 1: both are later, and car 43 in the higher slot decides with
    // 2 - 1 = 1. With 4 or 6 neither car is later and the player's own cup stays.
    for (const auto& c : a_stCases) {
        SCOPED_TRACE(std::to_string(c.lHighestCup) + " " + std::to_string(c.ucGameKind));
        s().lHighestCup = c.lHighestCup;
        s().ucGameKind = c.ucGameKind;
        // -1 is no cup any case expects, so a value that was not written is noticed.
        s().lSessionHighestCup = -1;
        s().lMoney = 0;
        FakeClient::a_stToServer.clear();
        NetKQ_OnPlayerInfos(3, a_ucWire, sizeof a_ucWire);   // the service reports the own infos
        // The own cars are asked for first: message 18, then 19 for each car record.
        ASSERT_EQ(FakeClient::a_stToServer.size(), 6u);
        EXPECT_EQ(FakeClient::a_stToServer[0].iId, 18);
        for (int32_t i = 0; i < 5; ++i) {
            EXPECT_EQ(FakeClient::a_stToServer[size_t(i) + 1].iId, 19);
            // Each request names its slot as a 32-bit number, 0 to 4 in rising order.
            EXPECT_EQ(fn_lGetS32(FakeClient::a_stToServer[size_t(i) + 1].a_ucData.data(), 0), i);
        }
        EXPECT_EQ(s().lSessionHighestCup, c.lSessionCup);
        EXPECT_EQ(s().lMoney, c.lMoney) << "the cars and money are applied in a championship only";
    }
    g_stCarCatalogue = stOldCatalogue;
}

} // namespace
