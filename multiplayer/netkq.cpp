// multiplayer/netkq.cpp — the online-service transport: binds the client
// library, fills the transport table and turns the client's callbacks into
// the session's players, master and messages.
#include "netkq.h"
#include "netkqserver.h"
#include "netmenusettings.h"

#include "byteio.h"
#include "multiplayer_internal.h"
#include "netconn.h"
#include "netmenu.h"
#include "netstartsync.h"
#include "racenet.h"
#include "racetables.h"
#include "options.h"
#include "win32_file.h"
#include "win32_kernel.h"
#include "win32_module.h"
#include "win32_user.h"
#include "fatal.h"

#include "folders.h"

#include <cstdio>
#include <cstring>
#include <strings.h>

// Runs the network session over a client library that is loaded at run time and reached only
// through a table of function pointers. Binding looks up the names below, and each wrapper then
// fetches its pointer by the same index. NetKQ_UseTransport puts the functions here into the
// session's transport table, and NetKQ_Open initialises the library and registers the callbacks.
// Players, master changes and messages come in through those callbacks, which update the session
// and dispatch directly. At a race start the master gathers everyone's answer, then sends a moment
// on the server's clock that all machines wait for.
const char* const g_a_szKQEntryNames[KQ_ENTRY_POINTS] = {
    "KQ_GetVersion", "KQ_Initialisation", "KQ_ConnectGame", "KQ_DisconnectFromGame", "KQ_Engine", "KQ_Free",
    "KQ_DebugInit", "KQ_Registration", "KQ_EnumPlayers", "KQ_GetPlayerName", "KQ_GetPlayerID",
    "KQ_GetPlayerData", "KQ_UpdatePlayerData", "KQ_DeletePlayerData", "KQ_StorePlayerInfosInDatabase",
    "KQ_CancelPlayerInfosStorageInDatabase", "KQ_CreateGroup", "KQ_DeleteGroup", "KQ_AddPlayerInGroup",
    "KQ_RemovePlayerFromGroup", "KQ_EmptyGroup", "KQ_SendMessageToServer", "KQ_SendMessageToOnePlayer",
    "KQ_SendMessageToAllPlayers", "KQ_SendMessageToAllPlayersWithEcho", "KQ_SendMessageToGroup",
    "KQ_FixMyIdCallback", "KQ_FixNewPlayerCallback", "KQ_FixPlayerLeftCallback", "KQ_FixNewMasterCallback",
    "KQ_FixDisconnectionCallback", "KQ_FixPlayerInfosCallback", "KQ_FixPersonalCallback",
    "KQ_DeletePersonalCallback", "KQ_StartServerSynchronization", "KQ_StopServerSynchronization",
    "KQ_GetServerTime", "KQ_SetSynchronizationDelay", "KQ_StartLodestarInterface", "KQ_CloseLodestarInterface",
    "KQ_IsGameAllowed", "KQ_InformInterfaceGameFinished",
};
// One address per name, at the same index. It is all null before binding, after a failed binding
// and after unbinding, so most wrappers test their entry and answer 0 when it is missing.
void* g_a_pfnKQEntryPoints[KQ_ENTRY_POINTS];

// Bits for library initialised, game connected, master known, end of game to be reported and start
// time received. They are changed one by one; NetKQ_ResetState and NetKQ_ClearTransport zero the
// whole byte.
uint8_t g_ucKQState = 0;
char g_szKQVersion[k_iKQVersionSize];
char g_szKQPlayerName[k_iNetNameSize];
char g_szKQGameDescription[k_iKQDescriptionSize];
// Work list rebuilt by every NetKQ_ListPlayers. A free entry holds k_uwKQNoPlayer, which is higher
// than any real id and so sorts behind them.
tdstKQPlayerEntry g_a_stKQPlayers[k_iKQPlayerEntries];
// Indexed by the player's place in the session table, not by id, so NetKQ_RefreshPlayers has to
// move the records whenever that order changes.
tdstKQPlayerStats g_a_stKQPlayerStats[k_iNetMaxPlayers];

namespace {
constexpr uint8_t k_ucAckSent = 0x40;   // start-synchronisation flag: the answer went out
// Either of these bits in g_ucNetStartSync ends the waiting loops of a machine that is not the
// master in NetKQ_SyncStart.
constexpr uint8_t k_ucRetry = 16, k_ucEndRequested = 32;
constexpr uint32_t k_ulServerTimeLimit = 15000;

HMODULE s_hLibrary = nullptr;
// Set only once every required entry was found. Unbinding calls KQ_Free under this flag alone,
// because a partly resolved library has had its table cleared.
bool s_bBound = false;
// Write position of the running enumeration. It is shared state because NetKQ_OnEnumPlayer
// receives only an id and a name; NetKQ_ListPlayers must zero it and s_uwFillCount before each
// run.
int s_iFill = 0;
uint16_t s_uwFillCount = 0;
// Counted up and down by the join and leave callbacks, independently of how many entries an
// enumeration yields.
uint16_t s_uwPlayerCount = 0;
// 255 stands until NetKQ_OnMyId delivers the real number.
uint8_t s_ucExpected = 255;
uint16_t s_uwOwnId = k_uwKQNoPlayer;
uint16_t s_uwOwnValue = 0;
// Whole seconds on the server's clock, not milliseconds of the game clock. On a machine that is
// not the master it counts only while k_ucKQStartTime is set.
uint32_t s_ulStartTime = 0;

// The cast is unchecked: F must be the signature that belongs to e, since a wrong pairing still
// compiles. The result is null while nothing is bound.
template <typename F> F fn_pfnEntry(eKQEntryPoint e) { return reinterpret_cast<F>(g_a_pfnKQEntryPoints[e]); }

// A missing entry gives 0, and callers that need success compare with 1, so an unbound library
// reads as a failed call.
int fn_iCall(eKQEntryPoint e)
{
    auto pfn = fn_pfnEntry<kq::NoArgument>(e);
    return pfn ? pfn() : 0;
}

void fn_vEngine() { fn_iCall(KQ_ENGINE); }

// Removes both data blocks of a player: 0 holds the encoded player info, 1 the record stored by
// NetKQ_OnPlayerInfos. The unused name parameter gives it the shape of an enumeration callback,
// which is how NetKQ_Leave applies it to each player.
void fn_vDeletePlayerData(uint16_t uwId, const char*)
{
    if (auto pfn = fn_pfnEntry<kq::DeletePlayerData>(KQ_DELETEPLAYERDATA)) {
        pfn(uwId, 0);
        pfn(uwId, 1);
    }
}

// The id is tested first because unused places in the player order are padded with that same
// value, and a search for it could find one of them.
bool fn_bInTable(uint16_t uwId) { return uwId != k_uwKQNoPlayer && NetGame_PlayerIndex(uwId) != g_uwNetNoPlayer; }

bool fn_bSessionClosed() { return g_stNetSessionData.ucOpen == 2; }

// k_uwKQNoPlayer as the target means everyone. NetKQ_OnMyId announces this machine that way, while
// NetKQ_OnNewPlayer greets the newcomer alone.
void fn_vSendAlive(uint16_t uwTo)
{
    tdstNetGameMessage stMsg;
    NetMsg_Clear(&stMsg);
    NetMsg_Build(&stMsg, NETMSG_ALIVE, nullptr, 0, -1);
    if (uwTo == k_uwKQNoPlayer)
        NetKQ_SendToAll(&stMsg, NetGame_DefaultPriority(), 0);
    else
        NetKQ_SendToOne(uwTo, &stMsg, NetGame_DefaultPriority(), 0);
}

void fn_vSortEntries()
{
    // Adjacent swaps, restarting after each, over the first fill count - 1
    // pairs: free entries (0xFFFF) end up last.
    const int iPairs = s_uwFillCount > 0 ? s_uwFillCount - 1 : 0;
    // Each swap removes one inversion, so the restarts come to an end. With ids 7, 0xFFFF, 3 and a
    // fill count of 3, the passes give 7, 3, 0xFFFF, then 3, 7, 0xFFFF, and a last pass without a
    // swap stops the loop.
    for (bool bSwapped = true; bSwapped;) {
        bSwapped = false;
        for (int i = 0; i < iPairs && i + 1 < k_iKQPlayerEntries; ++i) {
            if (g_a_stKQPlayers[i].uwId > g_a_stKQPlayers[i + 1].uwId) {
                std::swap(g_a_stKQPlayers[i], g_a_stKQPlayers[i + 1]);
                bSwapped = true;
                break;
            }
        }
    }
}

// Gives whole seconds only, the unit in which the start time is sent. False means the entry is
// missing or the client did not answer 1; callers then run a synchronisation and read again.
bool fn_bReadServerTime(uint32_t* p_ulTime)
{
    uint32_t ulSecond = 0;
    auto pfn = fn_pfnEntry<kq::GetServerTime>(KQ_GETSERVERTIME);
    return pfn && pfn(p_ulTime, &ulSecond) == 1;
}

// The server time in milliseconds, when the client knows it.
bool fn_bServerMs(uint64_t* p_ullMs)
{
    uint32_t ulTime = 0, ulSecond = 0;
    auto pfn = fn_pfnEntry<kq::GetServerTime>(KQ_GETSERVERTIME);
    // The second value counts as milliseconds only below 1000: 12 and 345 give 12345, while 12 and
    // 2000 give 12000. The seconds are widened to 64 bits before multiplying, as a 32-bit product
    // would overflow after about 4.29 million seconds.
    if (!pfn || pfn(&ulTime, &ulSecond) != 1)
        return false;
    *p_ullMs = uint64_t(ulTime) * 1000 + (ulSecond < 1000 ? ulSecond : 0);
    return true;
}

// A time limit on waiting for the other machines, counted on the server's
// clock, which every machine reads alike; on the game's clock while the
// server time is unknown or stands still. The game's clock may be stepped
// (a headless run), where a waiting loop's milliseconds pass at once and
// the limit would run out before the others could answer.
struct tdstSyncLimit {
    uint32_t ulGameFrom;
    uint64_t ullServerFrom;
    // False when the server time was unknown at the start; ullServerFrom is then 0 and must not be
    // used as a reference.
    bool bServer;
    uint32_t ulLimitMs;
};

// Notes both clocks at the same moment, so that fn_bSyncLimitPassed can change from one to the
// other on any call without starting the limit again.
tdstSyncLimit fn_stSyncLimit(uint32_t ulLimitMs)
{
    tdstSyncLimit st{NetGame_Now(), 0, false, ulLimitMs};
    st.bServer = fn_bServerMs(&st.ullServerFrom);
    return st;
}

bool fn_bSyncLimitPassed(const tdstSyncLimit& st)
{
    uint64_t ullNow = 0;
    // An unchanged server reading means that clock has not moved, so the game clock decides for
    // this call. Both comparisons are strict: with a limit of 15000, a wait of 15000 ms goes on
    // and 15001 ms ends it. The unsigned subtraction stays right when the millisecond counter
    // wraps.
    if (st.bServer && fn_bServerMs(&ullNow) && ullNow != st.ullServerFrom)
        return ullNow - st.ullServerFrom > st.ulLimitMs;
    return NetGame_Now() - st.ulGameFrom > st.ulLimitMs;
}

// Reads the server time, measuring once more when the first read fails;
// then waits (bounded) until the server clock reaches the start time.
bool fn_bWaitForServerTime(uint32_t ulStart)
{
    uint32_t ulNow = 0;
    if (!fn_bReadServerTime(&ulNow)) {
        fn_iCall(KQ_STARTSERVERSYNCHRONIZATION);
        fn_bReadServerTime(&ulNow);
        fn_iCall(KQ_STOPSERVERSYNCHRONIZATION);
    }
    const tdstSyncLimit stLimit = fn_stSyncLimit(k_ulServerTimeLimit);
    // Compares whole seconds and does not run at all when the start time has already been reached,
    // so a late machine goes on at once.
    while (ulNow < ulStart) {
        if (fn_bSyncLimitPassed(stLimit))
            return false;
        fn_vEngine();
        if (g_pfnNetIdle)
            g_pfnNetIdle();
        Sleep(1);   // the game clock goes on only while the thread waits when it is stepped
        fn_bReadServerTime(&ulNow);
    }
    return true;
}

// Has two ways of measuring. A client that can set the delay synchronises for a full five seconds
// with a delay of 200; any other gets a single read that waits at most k_ulServerTimeLimit
// milliseconds.
void fn_vMeasureServerClock()
{
    auto pfnDelay = fn_pfnEntry<kq::SetDelay>(KQ_SETSYNCHRONIZATIONDELAY);
    // "1.00" is also what NetKQ_Initialise writes when the library reports no version, so an
    // unknown version takes the short way too.
    if (std::strcmp(g_szKQVersion, "1.00") != 0 && pfnDelay) {
        int iOld = 0;
        pfnDelay(200, &iOld);
        fn_iCall(KQ_STARTSERVERSYNCHRONIZATION);
        const uint32_t ulT0 = NetGame_Now();
        // There is no early exit: the loop keeps the engine and the idle hook running for the
        // whole time, which counts against the start synchronisation's limit.
        while (NetGame_Now() - ulT0 < 5000) {
            fn_vEngine();
            if (g_pfnNetIdle)
                g_pfnNetIdle();
            Sleep(1);
        }
        fn_iCall(KQ_STOPSERVERSYNCHRONIZATION);
        uint32_t ulTime;
        fn_bReadServerTime(&ulTime);
        // Puts back the delay that the first call stored in iOld, so the setting of 200 lasts only
        // for this measurement.
        pfnDelay(iOld, nullptr);
        return;
    }
    if (fn_iCall(KQ_STARTSERVERSYNCHRONIZATION) == 1) {
        uint32_t ulTime, ulSecond;
        NetKQ_GetServerTimeWithin(&ulTime, &ulSecond, k_ulServerTimeLimit);
    }
    fn_iCall(KQ_STOPSERVERSYNCHRONIZATION);
}

// One turn of waiting for other machines: pending messages are serviced, the engine runs so that
// answers can arrive through the callbacks, then the idle hook gets its turn. The sleep gives up
// the processor and lets a stepped game clock advance.
void fn_vWaitTurn()
{
    NetMsg_ServicePending();
    NetKQ_Pump();
    if (g_pfnNetIdle)
        g_pfnNetIdle();
    Sleep(1);
}

// Sets the same phase as a successful start and returns the result, so NetKQ_SyncStart can leave
// with a single return.
int fn_iSyncFail()
{
    NetGame_SetPhase(3);
    return k_iNetNotDone;
}
} // namespace

// ---- binding -----------------------------------------------------------------

int NetKQ_BindClientLibrary()
{
    // An already loaded library is answered with -1, not success. NetKQ_Initialise therefore tests
    // its own flag before it comes here.
    if (s_hLibrary)
        return -1;
    // One fixed place: the folder the registry names, nothing else.
    char szPath[1000] = {};
    HKEY hKey = nullptr;
    if (RegOpenKeyExA(HKEY_LOCAL_MACHINE, "SOFTWARE\\Quenby\\Lodestar Client", 0, KEY_READ, &hKey) == ERROR_SUCCESS) {
        // One byte is held back because a registry string need not be stored with its terminator;
        // the zero written after the query then always has room.
        DWORD ulSize = sizeof szPath - 1;
        if (RegQueryValueExA(hKey, "Directory", nullptr, nullptr, reinterpret_cast<LPBYTE>(szPath), &ulSize) != ERROR_SUCCESS)
            szPath[0] = 0;
        szPath[sizeof szPath - 1] = 0;
        RegCloseKey(hKey);
    }
    // The file name is appended directly, with no separator in between, so the registry value has
    // to end in one.
    const size_t ulLength = std::strlen(szPath);
    std::snprintf(szPath + ulLength, sizeof szPath - ulLength, "KQGame.dll");
    s_hLibrary = LoadLibraryA(szPath);
    if (!s_hLibrary)
        return -1;
    for (int i = 0; i < KQ_ENTRY_POINTS; ++i) {
        g_a_pfnKQEntryPoints[i] = reinterpret_cast<void*>(GetProcAddress(s_hLibrary, g_a_szKQEntryNames[i]));
        // Only these two entries may be missing: without the version the code assumes "1.00", and
        // without the delay it measures the clock the short way. Any other gap clears the whole
        // table, so that no wrapper can call into a half-bound library.
        if (!g_a_pfnKQEntryPoints[i] && i != KQ_GETVERSION && i != KQ_SETSYNCHRONIZATIONDELAY) {
            std::memset(g_a_pfnKQEntryPoints, 0, sizeof g_a_pfnKQEntryPoints);
            return -1;
        }
    }
    s_bBound = true;
    return 1;
}

int NetKQ_UnbindClientLibrary()
{
    if (!s_hLibrary)
        return -1;
    // KQ_Free has to run while the code is still loaded. The table is cleared afterwards because
    // its addresses point into the unloaded library.
    if (s_bBound)
        fn_iCall(KQ_FREE);
    FreeLibrary(s_hLibrary);
    s_hLibrary = nullptr;
    s_bBound = false;
    std::memset(g_a_pfnKQEntryPoints, 0, sizeof g_a_pfnKQEntryPoints);
    return 1;
}

// ---- life cycle ----------------------------------------------------------------

int NetKQ_Initialise()
{
    if (g_ucKQState & k_ucKQInitialised)
        return 1;
    if (NetKQ_BindClientLibrary() != 1)
        return 0;
    const int iResult = fn_pfnEntry<kq::Initialisation>(KQ_INITIALISATION)("DASHMOOR", nullptr);
    // Both 0 and 1 count as success here, unlike most calls to this library, where only 1 does.
    if (iResult != 0 && iResult != 1)
        return 0;
    g_ucKQState |= k_ucKQInitialised;
    auto pfnVersion = fn_pfnEntry<kq::GetVersion>(KQ_GETVERSION);
    char szVersion[k_iKQVersionSize] = {};
    if (pfnVersion && pfnVersion(szVersion, k_iKQVersionSize) == 1) {
        szVersion[k_iKQVersionSize - 1] = 0;
        std::memcpy(g_szKQVersion, szVersion, sizeof szVersion);
    } else {
        std::snprintf(g_szKQVersion, sizeof g_szKQVersion, "1.00");
    }
    return 1;
}

int NetKQ_Connect()
{
    if (g_ucKQState & k_ucKQConnected)
        return 1;
    // Comes first because it also fills g_szKQPlayerName, which the registration below passes on.
    if (NetKQ_IsGameAllowed(g_szKQPlayerName, g_szKQGameDescription) != 1)
        return 0;
    if (NetKQ_ConnectGame() != 1)
        return 0;
    // Must come before the connected bit is set, as NetKQ_ResetPlayers does nothing once that bit
    // is on.
    NetKQ_ResetPlayers();
    g_ucKQState |= k_ucKQConnected;
    return NetKQ_Register(g_szKQPlayerName) == 1 ? 1 : 0;
}

bool NetKQ_IsInitialised() { return (g_ucKQState & k_ucKQInitialised) != 0; }

// Returns the previous setting, so a caller can switch the report off for a while and then restore
// it.
bool NetKQ_SetReportEnd(bool bOn)
{
    const bool bWas = (g_ucKQState & k_ucKQReportEnd) != 0;
    g_ucKQState = uint8_t(bOn ? g_ucKQState | k_ucKQReportEnd : g_ucKQState & ~k_ucKQReportEnd);
    return bWas;
}

bool NetKQ_IsMasterKnown() { return (g_ucKQState & k_ucKQMasterKnown) != 0; }

int NetKQ_GetGameInfo(const char** p_szName, const char** p_szDescription)
{
    if (!p_szName || !p_szDescription)
        return 0;
    *p_szName = g_szKQPlayerName;
    *p_szDescription = g_szKQGameDescription;
    return 1;
}

uint8_t NetKQ_GetExpectedPlayers() { return s_ucExpected; }

void NetKQ_ResetState() { g_ucKQState = 0; }

// Copies both buffers in full whatever the result, so szName must hold k_iNetNameSize bytes and
// szDescription k_iKQDescriptionSize. Each is terminated before the copy, even if the library
// filled it to the end.
int NetKQ_IsGameAllowed(char* szName, char* szDescription)
{
    auto pfn = fn_pfnEntry<kq::IsGameAllowed>(KQ_ISGAMEALLOWED);
    if (!pfn)
        return 0;
    char szOwnName[k_iNetNameSize] = {};
    char szOwnDescription[k_iKQDescriptionSize] = {};
    const int iResult = pfn(szOwnName, szOwnDescription);
    szOwnName[k_iNetNameSize - 1] = 0;
    szOwnDescription[k_iKQDescriptionSize - 1] = 0;
    std::memcpy(szName, szOwnName, sizeof szOwnName);
    std::memcpy(szDescription, szOwnDescription, sizeof szOwnDescription);
    return iResult;
}

int NetKQ_ConnectGame() { return fn_iCall(KQ_CONNECTGAME); }

int NetKQ_Register(const char* szName)
{
    auto pfn = fn_pfnEntry<kq::Registration>(KQ_REGISTRATION);
    return pfn ? pfn(szName) : 0;
}

int NetKQ_StartServerSync() { return fn_iCall(KQ_STARTSERVERSYNCHRONIZATION); }
int NetKQ_StopServerSync() { return fn_iCall(KQ_STOPSERVERSYNCHRONIZATION); }

int NetKQ_InformGameFinished()
{
    auto pfn = fn_pfnEntry<kq::InformFinished>(KQ_INFORMINTERFACEGAMEFINISHED);
    return pfn ? pfn("") : 0;
}

int NetKQ_SendToServer(int iId, const void* p_vData, uint32_t ulSize)
{
    auto pfn = fn_pfnEntry<kq::SendToServer>(KQ_SENDMESSAGETOSERVER);
    return pfn ? pfn(iId, 1, p_vData, ulSize) : 0;
}

// Reads track, mirrored, kind, reversed and weather, in that order: "Harbour 1 2 0 rain" gives
// mirrored 1, kind 2, reversed 0 and weather "rain". Only the track is required; missing numbers
// stay 0. A track that is not in the catalogue still returns true, with lCatalogueIndex at -1, so
// callers must check the index.
bool NetKQ_ParseDescription(const char* szDescription, tdstKQGameDescription* p_stOut)
{
    *p_stOut = tdstKQGameDescription{};
    p_stOut->lCatalogueIndex = -1;
    int iMirrored = 0, iKind = 0, iReversed = 0;
    const int iRead = std::sscanf(szDescription, "%63s %i %i %i %15s", p_stOut->szTrack, &iMirrored, &iKind,
                                  &iReversed, p_stOut->szWeather);
    if (iRead < 1)
        return false;
    p_stOut->lMirrored = iMirrored;
    p_stOut->lRaceKind = iKind;
    p_stOut->lReversed = iReversed;
    // Full names are tried across the whole catalogue before any folder name, so a full name wins
    // even when an earlier track's folder is called the same. Letter case is ignored in both
    // passes.
    for (int i = 0; i < g_a_stTracks.ucCount; ++i) {
        const tdstTrack& st = g_a_stTracks.a_stTracks[i];
        if (strcasecmp(st.szFullName, p_stOut->szTrack) == 0) {
            p_stOut->lCatalogueIndex = i;
            return true;
        }
    }
    for (int i = 0; i < g_a_stTracks.ucCount; ++i) {
        const tdstTrack& st = g_a_stTracks.a_stTracks[i];
        if (strcasecmp(st.szFolderName, p_stOut->szTrack) == 0) {
            p_stOut->lCatalogueIndex = i;
            return true;
        }
    }
    return true;
}

void NetKQ_UseDescriptionTrack(const tdstKQGameDescription* p_stGame)
{
    // Rejects the -1 of an unknown track and leaves the current track and its folders as they
    // were.
    if (p_stGame->lCatalogueIndex < 0 || p_stGame->lCatalogueIndex >= g_a_stTracks.ucCount)
        return;
    tdstTrack* p_stTrack = &g_a_stTracks.a_stTracks[p_stGame->lCatalogueIndex];
    g_a_stTracks.p_stCurrentTrack = p_stTrack;
    fn_vSetTrackFolders(p_stTrack->szFolderName);
}

// ---- transport ---------------------------------------------------------------

void NetKQ_UseTransport()
{
    // Filled by position, so the order must follow tdstNetGameTransport exactly. Exchanging two
    // functions of the same signature would compile and misroute calls.
    g_stNetGameTransport = tdstNetGameTransport{
        NetKQ_Open,           NetKQ_ResetPlayers,  NetKQ_ResetStart,    NetKQ_PublishSession,
        NetKQ_OnRaceLeft,     NetKQ_Leave,         NetKQ_Shutdown,      NetKQ_CloseToJoiners,
        NetKQ_OpenToJoiners,  NetKQ_RefreshPlayers, NetKQ_GetMyId,      NetKQ_DropPlayer,
        NetKQ_Pump,           NetKQ_IsMaster,      NetKQ_GetPlayerCount, NetKQ_SyncStart,
        NetKQ_SendToAll,      NetKQ_SendToOne,     NetKQ_Receive,       NetKQ_GetPlayerInfo,
        NetKQ_PublishMyInfo,
    };
    g_uwNetNoPlayer = k_uwKQNoPlayer;
}

int NetKQ_PumpTask(int32_t)
{
    if (g_bNetSessionActive)
        g_stNetGameTransport.pfnPump();
    return k_iNetOk;
}

int NetKQ_RegisterTask()
{
    tdstNetGameScheduler* p = NetMsg_GetScheduler();
    if (!p)
        return k_iNetFailed;
    return NetMsg_SchedulerAdd(p, NetKQ_PumpTask, k_uwNetCtxAll, 0, 0) == k_iNetOk ? k_iNetOk : k_iNetFailed;
}

int NetKQ_RegisterSyncHandlers()
{
    tdstNetGameHandlerTable* t = NetMsg_GetHandlerTable();
    int iFailed = 0;
    // All three registrations are attempted even if one fails. Any nonzero result marks the whole
    // as failed, which relies on success being 0.
    iFailed |= NetMsg_RegisterHandler(t, NETMSG_SYNCSTART, NetKQ_OnSyncStart, k_uwNetCtxRace, 0);
    iFailed |= NetMsg_RegisterHandler(t, NETMSG_SYNCACK, NetKQ_OnSyncAck, k_uwNetCtxRace, 0);
    iFailed |= NetMsg_RegisterHandler(t, NETMSG_SYNCTIME, NetKQ_OnSyncTime, k_uwNetCtxRace, 0);
    return iFailed ? k_iNetFailed : k_iNetOk;
}

void NetKQ_SetPriorities()
{
    // Entry 0 is what NetGame_DefaultPriority returns and entry 5 what NetGame_SixthPriority
    // returns; the start synchronisation sends with the latter.
    g_a_ucNetPriorities[0] = 4;
    g_a_ucNetPriorities[1] = 4;
    g_a_ucNetPriorities[2] = 3;
    g_a_ucNetPriorities[3] = 2;
    g_a_ucNetPriorities[5] = 1;
}

int NetKQ_Open()
{
    if (!NetKQ_Initialise())
        return 0;
    NetKQ_SetPriorities();
    // Calls the entry without a null test: NetKQ_Initialise has succeeded by now, and binding
    // fails if any of these entries is missing.
    auto pfnFix = [](eKQEntryPoint e, void* pfnCallback) {
        return fn_pfnEntry<kq::FixCallback>(e)(pfnCallback) == 1;
    };
    if (!pfnFix(KQ_FIXNEWPLAYERCALLBACK, reinterpret_cast<void*>(&NetKQ_OnNewPlayer)) ||
        !pfnFix(KQ_FIXDISCONNECTIONCALLBACK, reinterpret_cast<void*>(&NetKQ_OnDisconnection)) ||
        !pfnFix(KQ_FIXMYIDCALLBACK, reinterpret_cast<void*>(&NetKQ_OnMyId)) ||
        !pfnFix(KQ_FIXPLAYERLEFTCALLBACK, reinterpret_cast<void*>(&NetKQ_OnPlayerLeft)) ||
        !pfnFix(KQ_FIXNEWMASTERCALLBACK, reinterpret_cast<void*>(&NetKQ_OnNewMaster)) ||
        !pfnFix(KQ_FIXPLAYERINFOSCALLBACK, reinterpret_cast<void*>(&NetKQ_OnPlayerInfos)))
        return 0;
    NetKQServer_RegisterCallbacks();
    auto pfnPersonal = fn_pfnEntry<kq::FixPersonal>(KQ_FIXPERSONALCALLBACK);
    int iLast = 0;
    // One handler serves all the ids from 0 to 31; the kind of message is read from the decoded
    // data, not from the id it was registered under.
    for (int i = 0; i < 32; ++i)
        iLast = pfnPersonal(NetKQ_OnGameMessage, i);
    g_bNetOpen = true;
    return iLast == 1 ? 1 : 0;
}

void NetKQ_ResetPlayers()
{
    // A session reset may come while the service is still connected. The players and the known
    // master belong to that connection and have to survive it.
    if (g_ucKQState & k_ucKQConnected)
        return;
    s_uwPlayerCount = 0;
    s_uwFillCount = 0;
    s_iFill = 0;
    g_ucKQState = uint8_t(g_ucKQState & ~k_ucKQMasterKnown);
    s_ucExpected = 255;
    g_stNetSessionData.ucOpen = 1;
}

void NetKQ_ResetStart()
{
    s_ulStartTime = 0;
    // Forgets an old start time and turns the end report on again, so NetKQ_Leave will report
    // unless NetKQ_SetReportEnd switches it off afterwards.
    g_ucKQState = uint8_t((g_ucKQState & ~k_ucKQStartTime) | k_ucKQReportEnd);
}

void NetKQ_PublishSession() {}

void NetKQ_OnRaceLeft()
{
    // Results go to the server from here only when a championship race is left before it is over.
    if (g_stGameMode.eGameMode == GAMEMODE_CHAMPIONSHIP && g_bNetSessionActive && g_uwNetPhase == k_uwNetPhaseRacing &&
        !g_stRaceEnd.lRaceOver)
        NetKQServer_SendRaceResults();
}

// The order matters: the notice to the other players and the deletion of their data need the
// connection, which is cut after them. The minimised window and the finish report follow only if
// reporting is on and the disconnection returned 1 or -6.
void NetKQ_Leave()
{
    if (g_uwNetPhase == k_uwNetPhaseRacing)
        NetGame_SendLeftRace();
    if (auto pfn = fn_pfnEntry<kq::EnumPlayers>(KQ_ENUMPLAYERS))
        pfn(fn_vDeletePlayerData);
    const int iResult = fn_iCall(KQ_DISCONNECTFROMGAME);
    g_ucKQState = uint8_t(g_ucKQState & ~k_ucKQConnected);
    if ((g_ucKQState & k_ucKQReportEnd) && (iResult == 1 || iResult == -6)) {
        if (g_hMainWindow)
            SendMessageA(g_hMainWindow, WM_SYSCOMMAND, SC_MINIMIZE, 0);
        NetKQ_InformGameFinished();
    }
    g_bNetSessionActive = false;
    NetMenu_RestorePlayerName();
}

void NetKQ_Shutdown()
{
    // Leaving still calls into the library, so it must come before the unbinding.
    if (g_uwNetPhase != k_uwNetPhaseNone)
        NetGame_LeaveSession();
    NetKQ_UnbindClientLibrary();
    g_bNetOpen = false;
    g_ucKQState = uint8_t(g_ucKQState & ~(k_ucKQInitialised | k_ucKQConnected));
}

// Changes only the local session record. The effect comes in NetKQ_OnNewPlayer, which turns
// newcomers away while the session is closed.
void NetKQ_CloseToJoiners()
{
    if (g_uwNetPhase != k_uwNetPhaseNone)
        g_stNetSessionData.ucOpen = 2;
}

void NetKQ_OpenToJoiners()
{
    if (g_uwNetPhase != k_uwNetPhaseNone)
        g_stNetSessionData.ucOpen = 1;
}

// Called once for each player during an enumeration. Players beyond the table's size are ignored
// and long names are cut to fit.
void NetKQ_OnEnumPlayer(uint16_t uwId, const char* szName)
{
    if (s_iFill < 0 || s_iFill >= k_iKQPlayerEntries)
        return;
    tdstKQPlayerEntry& st = g_a_stKQPlayers[s_iFill++];
    st.uwId = uwId;
    std::snprintf(st.szName, sizeof st.szName, "%s", szName ? szName : "");
    ++s_uwFillCount;
}

int NetKQ_ListPlayers(uint16_t uwDrop)
{
    for (tdstKQPlayerEntry& st : g_a_stKQPlayers)
        st = tdstKQPlayerEntry{k_uwKQNoPlayer, {}};
    s_iFill = 0;
    s_uwFillCount = 0;
    if (auto pfn = fn_pfnEntry<kq::EnumPlayers>(KQ_ENUMPLAYERS))
        pfn(NetKQ_OnEnumPlayer);
    // Dropping marks the entry free before the sort, which moves it behind the others. Ids 9, 5, 2
    // with 5 dropped become 2, 9, free; the returned count is still 3, the number enumerated.
    if (uwDrop != k_uwKQNoPlayer)
        for (tdstKQPlayerEntry& st : g_a_stKQPlayers)
            if (st.uwId == uwDrop)
                st.uwId = k_uwKQNoPlayer;
    fn_vSortEntries();
    return s_uwFillCount;
}

// The new order follows ascending ids, so machines that know the same players arrive at the same
// places without exchanging a list.
void NetKQ_RefreshPlayers(uint16_t uwDrop)
{
    NetKQ_ListPlayers(uwDrop);
    uint16_t a_uwNew[k_iNetMaxPlayers];
    int n = 0;
    for (const tdstKQPlayerEntry& st : g_a_stKQPlayers)
        if (st.uwId != k_uwKQNoPlayer && n < k_iNetMaxPlayers)
            a_uwNew[n++] = st.uwId;
    for (int i = n; i < k_iNetMaxPlayers; ++i)
        a_uwNew[i] = k_uwKQNoPlayer;
    // The statistics move with their players, as the rest of the per-player
    // state does.
    tdstKQPlayerStats a_stStats[k_iNetMaxPlayers] = {};
    // The old places must be read before NetGame_ApplyPlayerOrder replaces them. If the order 4, 9
    // becomes 4, 6, 9, the statistics of 9 move from place 1 to 2, and the new player 6 starts
    // with zeros.
    for (int i = 0; i < n; ++i) {
        const int o = NetGame_PlayerIndex(a_uwNew[i]);
        if (o != g_uwNetNoPlayer)
            a_stStats[i] = g_a_stKQPlayerStats[o];
    }
    NetGame_ApplyPlayerOrder(a_uwNew, n);
    std::memcpy(g_a_stKQPlayerStats, a_stStats, sizeof a_stStats);
}

uint16_t NetKQ_GetMyId() { return s_uwOwnId; }

// Only asks the server, with message 21 and the id as two bytes; the local player table stays as
// it is.
void NetKQ_DropPlayer(uint16_t uwId)
{
    uint8_t a_ucId[2];
    fn_vPutU16(a_ucId, 0, uwId);
    NetKQ_SendToServer(21, a_ucId, 2);
}

void NetKQ_Pump() { fn_vEngine(); }

// The own id is checked against "no player" because an unknown master has the same value, and two
// unknowns would otherwise compare as equal.
bool NetKQ_IsMaster() { return g_bNetSessionActive && s_uwOwnId != k_uwKQNoPlayer && s_uwOwnId == g_uwNetMasterId; }

uint16_t NetKQ_GetPlayerCount() { return s_uwPlayerCount; }

namespace {
int fn_iSend(tdstNetGameMessage* p_stMsg, bool bAll, uint16_t uwTo, uint8_t ucPriority)
{
    // A time stamp of -1 means "now". It is written into the caller's message, so sending the same
    // record again without rebuilding it keeps the first time.
    if (p_stMsg->lTimeStamp == -1)
        p_stMsg->lTimeStamp = NetGame_GetTime();
    uint8_t a_ucWire[k_uwNetWireMax];
    const size_t ulSize = NetMsg_Encode(p_stMsg, a_ucWire, sizeof a_ucWire);
    // The library gets only the low six bits as its message id, so 0x45 is sent under 5.
    const int iId = p_stMsg->ucId & 0x3F;
    if (bAll) {
        auto pfn = fn_pfnEntry<kq::SendToAll>(KQ_SENDMESSAGETOALLPLAYERS);
        if (!pfn || pfn(iId, ucPriority, a_ucWire, uint32_t(ulSize)) != 1)
            return k_iNetFailed;
        // Only a message to all counts as the last send, since one to a single player tells the
        // others nothing.
        g_lNetLastSend = int32_t(NetGame_Now());
        return k_iNetOk;
    }
    auto pfn = fn_pfnEntry<kq::SendToOne>(KQ_SENDMESSAGETOONEPLAYER);
    return pfn && pfn(iId, uwTo, ucPriority, a_ucWire, uint32_t(ulSize)) == 1 ? k_iNetOk : k_iNetFailed;
}
} // namespace

int NetKQ_SendToAll(tdstNetGameMessage* p_stMsg, uint8_t ucPriority, uint8_t)
{
    return fn_iSend(p_stMsg, true, 0, ucPriority);
}

int NetKQ_SendToOne(uint16_t uwId, tdstNetGameMessage* p_stMsg, uint8_t ucPriority, uint8_t)
{
    if (uwId == k_uwKQNoPlayer)
        return k_iNetNotDone;
    return fn_iSend(p_stMsg, false, uwId, ucPriority);
}

// Never hands a message back: running the engine lets NetKQ_OnGameMessage dispatch whatever
// arrives. The constant "not done" tells a caller that there is nothing to fetch.
int NetKQ_Receive(tdstNetGameMessage*)
{
    fn_vEngine();
    return k_iNetNotDone;
}

// Reads data block 0. On failure p_stInfo is left untouched, so the caller must not use it without
// checking the result.
bool NetKQ_GetPlayerInfo(uint16_t uwId, tdstNetGamePlayerInfo* p_stInfo)
{
    auto pfn = fn_pfnEntry<kq::GetPlayerData>(KQ_GETPLAYERDATA);
    uint8_t a_ucWire[k_iNetPlayerInfoSize] = {};
    uint32_t ulSize = k_iNetPlayerInfoSize;
    if (!pfn || pfn(uwId, 0, a_ucWire, &ulSize) != 1)
        return false;
    NetGame_DecodePlayerInfo(p_stInfo, a_ucWire);
    return true;
}

void NetKQ_PublishMyInfo()
{
    uint8_t a_ucWire[k_iNetPlayerInfoSize];
    NetGame_EncodePlayerInfo(&g_stNetLocalInfo, a_ucWire);
    if (auto pfn = fn_pfnEntry<kq::UpdatePlayerData>(KQ_UPDATEPLAYERDATA))
        pfn(s_uwOwnId, 0, a_ucWire, k_iNetPlayerInfoSize);
}

// ---- callbacks -----------------------------------------------------------------

bool NetKQ_FillMessage(tdstNetGameMessage* p_stMsg, uint16_t uwSender, const void* p_vData, uint32_t ulSize)
{
    // Bounded: a personal message is one message's wire form, 5 to 517 bytes.
    if (!p_vData || ulSize < k_uwNetHeaderSize || ulSize > k_uwNetWireMax)
        return false;
    if (!NetMsg_Decode(p_stMsg, static_cast<const uint8_t*>(p_vData), ulSize))
        return false;
    p_stMsg->uwPeer = uwSender;
    // The payload is what remains after the 5-byte header: 9 bytes on the wire give a length of 4.
    // The size check above keeps this from going below zero.
    p_stMsg->uwLength = uint16_t(ulSize - k_uwNetHeaderSize);
    return true;
}

void NetKQ_OnGameMessage(uint16_t uwSender, const void* p_vData, uint32_t ulSize)
{
    const int i = NetGame_PlayerIndex(uwSender);
    if (uwSender == k_uwKQNoPlayer || i == g_uwNetNoPlayer)
        return;
    tdstNetGameMessage stMsg;
    if (!NetKQ_FillMessage(&stMsg, uwSender, p_vData, ulSize))
        return;
    // Sender times are converted with that player's clock estimate before any handler sees them.
    // The last-heard time is set only here, after decoding, so malformed data does not count as a
    // sign of life.
    stMsg.lTimeStamp = NetGame_MapTime(i, stMsg.lTimeStamp);
    const int32_t lNow = int32_t(NetGame_Now());
    g_a_lNetLastHeard[i] = lNow;
    stMsg.lReceiveTime = NetGame_ToNetTime(lNow);
    NetGame_Dispatch(&stMsg);
}

void NetKQ_OnMyId(uint16_t uwId, uint16_t uwValue, uint8_t ucExpected)
{
    if (fn_bInTable(uwId))
        return;
    // The id must be stored before the calls below: NetKQ_PublishMyInfo files the player info
    // under it. A repeated callback for an id already in the table stops above and is not counted
    // twice.
    s_uwOwnId = uwId;
    s_uwOwnValue = uwValue;
    ++s_uwPlayerCount;
    s_ucExpected = ucExpected;
    NetKQ_PublishMyInfo();
    NetKQ_RefreshPlayers(k_uwKQNoPlayer);
    NetGame_BuildPlayerList();
    fn_vSendAlive(k_uwKQNoPlayer);
}

void NetKQ_OnNewPlayer(uint16_t uwId, const char* szName)
{
    // Every machine ignores a newcomer during a race or in a closed session, but only the master
    // asks the server to remove the player.
    if (g_uwNetPhase == k_uwNetPhaseRacing || fn_bSessionClosed()) {
        if (NetKQ_IsMaster())
            NetKQ_DropPlayer(uwId);
        return;
    }
    if (fn_bInTable(uwId))
        return;
    ++s_uwPlayerCount;
    // Stores a provisional info made from the service's name, with both flags 0, so that
    // NetKQ_GetPlayerInfo has something to read for this player.
    tdstNetGamePlayerInfo stInfo{};
    std::snprintf(stInfo.szName, sizeof stInfo.szName, "%s", szName ? szName : "");
    uint8_t a_ucWire[k_iNetPlayerInfoSize];
    NetGame_EncodePlayerInfo(&stInfo, a_ucWire);
    if (auto pfn = fn_pfnEntry<kq::UpdatePlayerData>(KQ_UPDATEPLAYERDATA))
        pfn(uwId, 0, a_ucWire, k_iNetPlayerInfoSize);
    if (NetKQ_IsMaster())
        NetGame_BuildRaceSettings();
    NetKQ_RefreshPlayers(k_uwKQNoPlayer);
    NetGame_BuildPlayerList();
    fn_vSendAlive(uwId);
}

void NetKQ_OnDisconnection() { NetGame_OnConnectionLost(0); }

void NetKQ_OnPlayerLeft(uint16_t uwId)
{
    // Players who were turned away never entered the table, so their leaving must not lower the
    // counts.
    if (!fn_bInTable(uwId))
        return;
    --s_uwPlayerCount;
    --s_ucExpected;
    fn_vDeletePlayerData(uwId, nullptr);
    NetGame_OnPlayerLeftSession(uwId);
}

void NetKQ_OnNewMaster(uint16_t uwId)
{
    // Worked out before the id is overwritten. The first master announced is not a change, so
    // NetGame_OnMasterChanged runs only when a known master is replaced by another.
    const bool bChanged = NetKQ_IsMasterKnown() && uwId != g_uwNetMasterId;
    g_uwNetMasterId = uwId;
    g_ucKQState |= k_ucKQMasterKnown;
    if (s_uwOwnId != uwId)
        NetGame_SendVersion(uwId);
    if (bChanged)
        NetGame_OnMasterChanged();
}

void NetKQ_OnPlayerInfos(uint16_t uwId, const void* p_vData, uint32_t ulSize)
{
    if (g_uwNetPhase == k_uwNetPhaseRacing || fn_bSessionClosed())
        return;
    if (auto pfn = fn_pfnEntry<kq::UpdatePlayerData>(KQ_UPDATEPLAYERDATA))
        pfn(uwId, 1, p_vData, ulSize);
    if (uwId == s_uwOwnId && ulSize > 0) {
        // The server is asked for the own cars before the record is applied.
        NetKQServer_RequestOwnCars();
        NetKQServer_ApplyOwnRecord(static_cast<const uint8_t*>(p_vData), ulSize);
    }
}

// ---- start synchronisation -------------------------------------------------------

int NetKQ_GetServerTimeWithin(uint32_t* p_ulTime, uint32_t* p_ulSecond, uint32_t ulTimeOutMs)
{
    if (fn_iCall(KQ_STARTSERVERSYNCHRONIZATION) != 1)
        return k_iNetFailed;
    auto pfn = fn_pfnEntry<kq::GetServerTime>(KQ_GETSERVERTIME);
    const uint32_t ulT0 = NetGame_Now();
    bool bKnown = false;
    // Polls until the client knows the time or the limit passes. A failed start or stop of the
    // synchronisation gives k_iNetFailed, while a mere time-out gives k_iNetNotDone.
    while (pfn && !(bKnown = pfn(p_ulTime, p_ulSecond) == 1) && NetGame_Now() - ulT0 < ulTimeOutMs) {
        fn_vEngine();
        Sleep(10);
        if (g_pfnNetIdle)
            g_pfnNetIdle();
    }
    if (fn_iCall(KQ_STOPSERVERSYNCHRONIZATION) != 1)
        return k_iNetFailed;
    return bKnown ? k_iNetOk : k_iNetNotDone;
}

int NetKQ_MasterSyncWait(uint32_t ulStart)
{
    uint32_t ulLastSend = NetGame_Now();
    // What was spent since ulStart is taken off the limit: 30000 with 5000 spent leaves 25000.
    // With more spent than allowed the rest is 0, where a plain unsigned subtraction would wrap to
    // a huge wait.
    const uint32_t ulLimit = uint32_t(g_a_lNetTiming[NETTIME_SYNC_LIMIT]), ulSpent = ulLastSend - ulStart;
    const tdstSyncLimit stLimit = fn_stSyncLimit(ulSpent < ulLimit ? ulLimit - ulSpent : 0);
    for (;;) {
        fn_vWaitTurn();
        // Tested before the limit, so a last answer that arrives in the final turn still counts.
        if (NetGame_AllAcked())
            return k_iNetOk;
        const uint32_t ulNow = NetGame_Now();
        if (fn_bSyncLimitPassed(stLimit))
            return k_iNetNotDone;
        // Repeats the request about once a second for machines that missed it or were not ready;
        // NetKQ_OnSyncStart answers each one.
        if (ulNow - ulLastSend >= 1000) {
            ulLastSend = ulNow;
            NetMsg_Clear(&g_stNetSendMessage);
            NetMsg_Build(&g_stNetSendMessage, NETMSG_SYNCSTART, nullptr, 0, -1);
            NetKQ_SendToAll(&g_stNetSendMessage, NetGame_SixthPriority(), 0);
        }
    }
}

int NetKQ_SyncStart()
{
    const uint32_t ulStart = NetGame_Now();
    while (!NetKQ_IsMasterKnown()) {
        if (NetGame_Now() - ulStart > uint32_t(g_a_lNetTiming[NETTIME_SYNC_LIMIT]))
            return fn_iSyncFail();
        NetKQ_Pump();
        if (g_pfnNetIdle)
            g_pfnNetIdle();
    }
    fn_vMeasureServerClock();
    if (NetKQ_IsMaster()) {
        // Old acknowledgements are cleared before the request goes out, or answers from an earlier
        // start would end the wait too soon. The master marks itself, as it sends itself no
        // answer.
        NetGame_SetAllAcks(0);
        NetGame_MarkOwnAck(s_uwOwnId);
        NetMsg_Clear(&g_stNetSendMessage);
        NetMsg_Build(&g_stNetSendMessage, NETMSG_SYNCSTART, nullptr, 0, -1);
        if (NetKQ_SendToAll(&g_stNetSendMessage, NetGame_SixthPriority(), 0) != k_iNetOk)
            return fn_iSyncFail();
        if (NetKQ_MasterSyncWait(ulStart) != k_iNetOk)
            return fn_iSyncFail();
        if (g_stGameMode.eGameMode == GAMEMODE_CHAMPIONSHIP) {
            NetKQ_SendToServer(14, nullptr, 0);
            NetKQ_Pump();
        }
        uint32_t ulNow = 0;
        if (!fn_bReadServerTime(&ulNow)) {
            fn_iCall(KQ_STARTSERVERSYNCHRONIZATION);
            fn_bReadServerTime(&ulNow);
            fn_iCall(KQ_STOPSERVERSYNCHRONIZATION);
        }
        // Eight seconds ahead on the server's clock, to give the message time to arrive: read at
        // 1000, the start is 1008, and every machine waits for that same second.
        s_ulStartTime = ulNow + 8;
        uint8_t a_ucStart[4];
        fn_vPutU32(a_ucStart, 0, s_ulStartTime);
        NetMsg_Clear(&g_stNetSendMessage);
        NetMsg_Build(&g_stNetSendMessage, NETMSG_SYNCTIME, a_ucStart, 4, -1);
        NetKQ_SendToAll(&g_stNetSendMessage, NetGame_SixthPriority(), 0);
        NetKQ_Pump();
        if (!fn_bWaitForServerTime(s_ulStartTime))
            return fn_iSyncFail();
    } else {
        const uint32_t ulLimit = uint32_t(g_a_lNetTiming[NETTIME_SYNC_LIMIT]), ulSpent = NetGame_Now() - ulStart;
        // This one limit covers both waits below, for the master's request and for the start time.
        const tdstSyncLimit stLimit = fn_stSyncLimit(ulSpent < ulLimit ? ulLimit - ulSpent : 0);
        while (!(g_ucNetStartSync & (k_ucAckSent | k_ucRetry | k_ucEndRequested)) && !fn_bSyncLimitPassed(stLimit))
            fn_vWaitTurn();
        // The loop can also end through a retry, an end request or the time limit; only a sent
        // answer allows the start to go on.
        if (!(g_ucNetStartSync & k_ucAckSent))
            return fn_iSyncFail();
        while (!(g_ucKQState & k_ucKQStartTime) && !(g_ucNetStartSync & (k_ucRetry | k_ucEndRequested)) &&
               !fn_bSyncLimitPassed(stLimit))
            fn_vWaitTurn();
        if (!(g_ucKQState & k_ucKQStartTime))
            return k_iNetNotDone;
        if (!fn_bWaitForServerTime(s_ulStartTime))
            return fn_iSyncFail();
        // Both marks are used up here, so the next start cannot take this one's answer or start
        // time for its own.
        g_ucNetStartSync = uint8_t(g_ucNetStartSync & ~k_ucAckSent);
        g_ucKQState = uint8_t(g_ucKQState & ~k_ucKQStartTime);
    }
    // Network time restarts at 0.
    g_a_lNetTiming[NETTIME_START] = int32_t(NetGame_Now());
    NetGame_SetPhase(3);
    return k_iNetOk;
}

void NetKQ_OnSyncStart(tdstNetGameMessage*, int32_t)
{
    NetMsg_Clear(&g_stNetSendMessage);
    NetMsg_Build(&g_stNetSendMessage, NETMSG_SYNCACK, nullptr, 0, -1);
    if (NetKQ_SendToOne(g_uwNetMasterId, &g_stNetSendMessage, NetGame_SixthPriority(), 0) != k_iNetOk) {
        g_ucNetStartSync = uint8_t(g_ucNetStartSync & ~k_ucAckSent);
        NetGame_SetPhase(3);
        return;
    }
    NetKQ_Pump();
    // Set only after the answer was sent, since this bit releases the first waiting loop of
    // NetKQ_SyncStart. A failed send clears it and sets phase 3 instead.
    g_ucNetStartSync |= k_ucAckSent;
}

void NetKQ_OnSyncAck(tdstNetGameMessage* p_stMsg, int32_t) { NetGame_MarkOwnAck(p_stMsg->uwPeer); }

void NetKQ_OnSyncTime(tdstNetGameMessage* p_stMsg, int32_t)
{
    // The start time is a 4-byte number, and only the master may set it; anything else is ignored
    // and the wait goes on.
    if (p_stMsg->uwLength < 4 || !NetGame_IsFromMaster(p_stMsg, "SYNCTIME"))
        return;
    s_ulStartTime = fn_ulGetU32(p_stMsg->a_ucPayload, 0);
    g_ucKQState |= k_ucKQStartTime;
}

void NetKQ_ClearTransport()
{
    NetKQServer_ClearServerState();
    // Unbinding here also covers a library that was loaded but never completely bound. Everything
    // after it returns to its starting value, so a later session begins as after program start.
    if (s_hLibrary)
        NetKQ_UnbindClientLibrary();
    g_ucKQState = 0;
    std::memset(g_szKQVersion, 0, sizeof g_szKQVersion);
    std::memset(g_szKQPlayerName, 0, sizeof g_szKQPlayerName);
    std::memset(g_szKQGameDescription, 0, sizeof g_szKQGameDescription);
    for (tdstKQPlayerEntry& st : g_a_stKQPlayers)
        st = tdstKQPlayerEntry{k_uwKQNoPlayer, {}};
    std::memset(g_a_stKQPlayerStats, 0, sizeof g_a_stKQPlayerStats);
    s_iFill = 0;
    s_uwFillCount = 0;
    s_uwPlayerCount = 0;
    s_ucExpected = 255;
    s_uwOwnId = k_uwKQNoPlayer;
    s_uwOwnValue = 0;
    s_ulStartTime = 0;
}

// The window procedure's start of the service's interface.
long KQ_StartLodestarInterface()
{
    auto pfn = fn_pfnEntry<kq::NoArgument>(KQ_STARTLODESTARINTERFACE);
    return pfn ? pfn() : 0;
}
