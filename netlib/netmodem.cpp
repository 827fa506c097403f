// netlib/netmodem.cpp — the modem transport and its lazy TAPI binding.
#include "netmodem.h"

#include <cstring>

#include "netclock.h"
#include "netdefs.h"
#include "netlog.h"
#include "netmem.h"
#include "netserial.h"
#include "nettransport.h"
#include "win32_comm.h"
#include "win32_kernel.h"
#include "win32_module.h"
#include "win32_user.h"

namespace {
constexpr int32_t k_lLogModem = 8;  // "L0Modem.log"
constexpr const char* k_szDataModem = "comm/datamodem";
enum : uint8_t { MODEM_REGISTERED = 1, MODEM_TAPI = 2, MODEM_LINE_OPEN = 4 };

HMODULE g_hTapi = nullptr;
// Remembers a failed load, so TAPI32.DLL is not searched for again on each call.
bool g_bTapiMissing = false;

HLINEAPP g_hModemApp = 0;
DWORD g_dwModemDevices = 0;
HLINE g_hModemLine = 0;
HCALL g_hModemCall = 0;
HINSTANCE g_hModemInstance = nullptr;
// Exists only while eL0PCWin95ModemHangUpPort waits for the call to go idle; the idle state
// signals it.
HANDLE g_hModemHangUp = nullptr;
uint8_t g_ucModemAutoAnswer = 0;
tdfnModemCallState g_pfnModemCallState = nullptr;
// Device index the enumeration last returned, or -1 before a scan and after one has run off the
// end.
int32_t g_lModemCursor = -1;
uint32_t g_ulModemRate = 57600;
uint8_t g_ucModemFlags = 0;
DWORD g_dwModemVersion = 0;
// Thread that initialised TAPI. Hanging up on this thread has to pump messages, since the idle
// state would otherwise not arrive.
DWORD g_dwModemTapiThread = 0;

// One cached pointer per TAPI function: null means not looked up yet, k_pUnavailable means the
// lookup failed, anything else is the entry point.
#define DM_NET_TAPI_CACHE(name, ret, args) void* g_p_##name = nullptr;
DM_TAPI_FUNCTIONS(DM_NET_TAPI_CACHE)
#undef DM_NET_TAPI_CACHE
void* const k_pUnavailable = reinterpret_cast<void*>(intptr_t(-1));

// Translates a TAPI call state to the library's own; 255 marks a state that the caller ignores.
uint8_t fn_ucMapState(DWORD dwState)
{
    switch (dwState) {
    case LINECALLSTATE_IDLE: return L0_MODEM_IDLE;
    case LINECALLSTATE_BUSY: return L0_MODEM_BUSY;
    case LINECALLSTATE_OFFERING: return L0_MODEM_OFFERING;
    case LINECALLSTATE_ACCEPTED: return L0_MODEM_ACCEPTED;
    case LINECALLSTATE_DIALTONE: return L0_MODEM_DIALTONE;
    case LINECALLSTATE_DIALING: return L0_MODEM_DIALING;
    case LINECALLSTATE_PROCEEDING: return L0_MODEM_PROCEEDING;
    case LINECALLSTATE_RINGBACK: return L0_MODEM_RINGBACK;
    case LINECALLSTATE_CONNECTED: return L0_MODEM_CONNECTED;
    case LINECALLSTATE_DISCONNECTED: return L0_MODEM_DISCONNECTED;
    default: return 255;
    }
}

void vL0PCWin95ModemCallState(HCALL hCall, DWORD dwState, DWORD, DWORD dwPrivilege)
{
    // TAPI passes 0 when the privilege has not changed, so only calls held without owner rights
    // are dropped here.
    if (dwPrivilege != 0 && dwPrivilege != LINECALLPRIVILEGE_OWNER) return;
    uint8_t ucState = fn_ucMapState(dwState);
    if (ucState == 255) return;
    // The callback runs before the state is acted on below, so on a connect it is told before the
    // link starts. Its second argument is 1 only for a disconnect.
    if (g_pfnModemCallState) g_pfnModemCallState(ucState, ucState == L0_MODEM_DISCONNECTED ? 1 : 0);
    switch (dwState) {
    case LINECALLSTATE_IDLE:
        // A call other than the current one, such as an offer refused below, only has its handle
        // released; the running link is left alone.
        if (hCall != g_hModemCall) {
            NetLib_lineDeallocateCall(hCall);
            break;
        }
        vL0PCWin95SerialCloseModemLink();
        // If the handle cannot be released, the call stays current and the event is not set, so a
        // waiting hang-up runs to its time limit.
        if (NetLib_lineDeallocateCall(hCall) < 0) break;
        g_hModemCall = 0;
        if (g_hModemHangUp) SetEvent(g_hModemHangUp);
        break;
    case LINECALLSTATE_OFFERING:
        // Only one call is held at a time: a second offer, or any offer while auto-answer is off,
        // is refused.
        if (g_hModemCall || !g_ucModemAutoAnswer) {
            NetLib_lineDrop(hCall, nullptr, 0);
        } else if (NetLib_lineAnswer(hCall, nullptr, 0) >= 0) {
            g_hModemCall = hCall;
        }
        break;
    case LINECALLSTATE_CONNECTED:
        if (eL0PCWin95ModemStartLink() != NETLIB_OK)
            NetLib_vLogText(k_lLogModem, "The modem link could not start");
        break;
    case LINECALLSTATE_DISCONNECTED:
        vL0PCWin95SerialCloseModemLink();
        break;
    default:
        break;
    }
}

// For LINE_CALLSTATE, hDevice is the call handle, p1 the new state, p2 its detail and p3 the
// privilege.
void WINAPI vL0PCWin95ModemLineMessage(DWORD hDevice, DWORD dwMessage, DWORD_PTR, DWORD_PTR p1, DWORD_PTR p2,
                                       DWORD_PTR p3)
{
    // Line closes, line-device states, replies and new devices need nothing.
    if (dwMessage == LINE_CALLSTATE) vL0PCWin95ModemCallState(hDevice, DWORD(p1), DWORD(p2), DWORD(p3));
}

// Reads a device's capabilities (grown when TAPI asks for more); null when
// either call fails. The caller releases the block.
LINEDEVCAPS* fn_p_stDevCaps(DWORD dwDevice, DWORD* p_dwVersion)
{
    // The version agreed here goes back through p_dwVersion; eL0PCWin95ModemOpenLine keeps it for
    // lineOpen.
    if (NetLib_lineNegotiateAPIVersion(g_hModemApp, dwDevice, 0, 0x000A0000, p_dwVersion, nullptr) != 0) return nullptr;
    DWORD dwSize = 240;
    // Two tries at most. If the first block is too small for a device that needs 900 bytes, it is
    // freed and the second try allocates 900; if that is still too small, the result is null.
    for (int i = 0; i < 2; ++i) {
        auto* p = static_cast<LINEDEVCAPS*>(NetLib_pAlloc(dwSize < sizeof(LINEDEVCAPS) ? sizeof(LINEDEVCAPS) : dwSize));
        if (!p) return nullptr;
        std::memset(p, 0, sizeof(LINEDEVCAPS));
        p->dwTotalSize = dwSize < sizeof(LINEDEVCAPS) ? DWORD(sizeof(LINEDEVCAPS)) : dwSize;
        if (NetLib_lineGetDevCaps(g_hModemApp, dwDevice, *p_dwVersion, 0, p) != 0) {
            NetLib_vFree(p);
            return nullptr;
        }
        if (p->dwNeededSize <= p->dwTotalSize) return p;
        dwSize = p->dwNeededSize;
        NetLib_vFree(p);
    }
    return nullptr;
}

// A usable device carries voice calls, supports data modem media and can place calls. Enumeration
// and opening share this test, so a listed device is judged by the same rule when opened.
bool fn_bQualifies(const LINEDEVCAPS* p)
{
    return (p->dwBearerModes & LINEBEARERMODE_VOICE) && (p->dwMediaModes & LINEMEDIAMODE_DATAMODEM) &&
           (p->dwLineFeatures & LINEFEATURE_MAKECALL);
}

// Edits the "comm/datamodem" configuration in place: 48 bytes of COMMCONFIG start at byte 12 and
// the modem settings at byte 60. A block under 104 bytes (12 + 48 + 44) is left as it is.
void vL0PCWin95ModemEditConfig(uint8_t* p_ucConfig, uint32_t ulSize)
{
    if (ulSize < 12 + 48 + 44) return;
    COMMCONFIG cc;
    // Copied out and back because the byte block need not be aligned for the structure.
    std::memcpy(&cc, p_ucConfig + 12, 48);
    vL0PCWin95SerialLineSettings(&cc.dcb, g_ulModemRate, 0);
    std::memcpy(p_ucConfig + 12, &cc, 48);
    MODEMSETTINGS ms;
    std::memcpy(&ms, p_ucConfig + 60, sizeof ms);
    ms.dwCallSetupFailTimer = 35;
    ms.dwInactivityTimeout = 0xFFFFFFFFu;
    ms.dwSpeakerVolume = MDMVOL_MEDIUM;
    ms.dwSpeakerMode = MDMSPKR_CALLSETUP;
    // Sets bits 0x10 and 0x200, clears 0x1 and 0x20 and keeps the rest: 0x21 becomes 0x210.
    ms.dwPreferredModemOptions = (ms.dwPreferredModemOptions | 0x10 | 0x200) & ~DWORD(0x1 | 0x20);
    std::memcpy(p_ucConfig + 60, &ms, sizeof ms);
}

uint16_t fn_uwFirst(tdstNetTransport*) { return uwL0PCWin95SerialFirstModemChannel(); }
void fn_vShutDown(tdstNetTransport*) { vL0PCWin95ModemCloseProtocol(); }

// The line is closed before the TAPI session it was opened under. A handle is zeroed only when its
// close succeeds, while the flags are cleared either way.
void vL0PCWin95ModemTapiShutdown()
{
    if (g_hModemLine && NetLib_lineClose(g_hModemLine) == 0) g_hModemLine = 0;
    if (g_hModemApp && NetLib_lineShutdown(g_hModemApp) == 0) g_hModemApp = 0;
    g_ucModemFlags &= uint8_t(~(MODEM_TAPI | MODEM_LINE_OPEN));
}

// Data travels through the serial functions; the modem adds only its first channel and its
// shutdown. Broadcasts walk the same channels as ordinary traffic.
constexpr tdstNetTransport k_stTransport = {
    .ucId = NETL0_MODEM,
    .pfnFirstOpenChannel = fn_uwFirst, .pfnFirstBroadcastChannel = fn_uwFirst,
    .pfnNextOpenChannel = uwL0PCWin95SerialNextModemChannel,
    .pfnNextBroadcastChannel = uwL0PCWin95SerialNextModemChannel,
    .pfnReceive = eL0PCWin95SerialReceive,
    .pfnSend = eL0PCWin95SerialSend,
    .pfnChannelStatus = eL0PCWin95SerialChannelStatus,
    .pfnUpdate = vL0PCWin95SerialNoUpdate, .pfnShutDown = fn_vShutDown,
    .ucAddressable = 0,
};
}  // namespace

// Loads TAPI32.DLL on first use and keeps it loaded. A missing library and a missing function give
// the same error, and *pp_vFunction is then left unwritten.
LONG NetLib_eTapiResolve(const char* szName, void** pp_vFunction)
{
    if (!g_hTapi && !g_bTapiMissing) {
        g_hTapi = LoadLibraryA("TAPI32.DLL");
        g_bTapiMissing = !g_hTapi;
    }
    if (!g_hTapi) return LONG(LINEERR_OPERATIONUNAVAIL);
    void* p = reinterpret_cast<void*>(GetProcAddress(g_hTapi, szName));
    if (!p) return LONG(LINEERR_OPERATIONUNAVAIL);
    *pp_vFunction = p;
    return 0;
}

// Each generated wrapper looks its function up on the first call and caches the outcome, failure
// included. LINEERR_OPERATIONUNAVAIL is negative as a LONG, so callers that test for below zero
// and those that test for nonzero both treat absent TAPI as an ordinary error.
#define DM_NET_TAPI_DEFINE(name, ret, args)                                                     \
    template <class... A>                                                                       \
    static ret fn_##name(A... a)                                                                \
    {                                                                                           \
        if (!g_p_##name && NetLib_eTapiResolve(#name, &g_p_##name) != 0) g_p_##name = k_pUnavailable; \
        if (g_p_##name == k_pUnavailable) return ret(LINEERR_OPERATIONUNAVAIL);                 \
        return reinterpret_cast<ret(WINAPI*) args>(g_p_##name)(a...);                           \
    }
DM_TAPI_FUNCTIONS(DM_NET_TAPI_DEFINE)
#undef DM_NET_TAPI_DEFINE

LONG NetLib_lineAnswer(HCALL h, LPCSTR s, DWORD n) { return fn_lineAnswer(h, s, n); }
LONG NetLib_lineClose(HLINE h) { return fn_lineClose(h); }
LONG NetLib_lineDeallocateCall(HCALL h) { return fn_lineDeallocateCall(h); }
LONG NetLib_lineDrop(HCALL h, LPCSTR s, DWORD n) { return fn_lineDrop(h, s, n); }
LONG NetLib_lineGetDevCaps(HLINEAPP a, DWORD d, DWORD v, DWORD e, LPLINEDEVCAPS p)
{
    return fn_lineGetDevCaps(a, d, v, e, p);
}
LONG NetLib_lineGetDevConfig(DWORD d, LPVARSTRING v, LPCSTR c) { return fn_lineGetDevConfig(d, v, c); }
LONG NetLib_lineGetID(HLINE h, DWORD a, HCALL c, DWORD s, LPVARSTRING v, LPCSTR k)
{
    return fn_lineGetID(h, a, c, s, v, k);
}
LONG NetLib_lineInitialize(HLINEAPP* a, HINSTANCE i, LINECALLBACK c, LPCSTR n, LPDWORD d)
{
    return fn_lineInitialize(a, i, c, n, d);
}
LONG NetLib_lineMakeCall(HLINE h, HCALL* c, LPCSTR a, DWORD k, const LINECALLPARAMS* p)
{
    return fn_lineMakeCall(h, c, a, k, p);
}
LONG NetLib_lineNegotiateAPIVersion(HLINEAPP a, DWORD d, DWORD l, DWORD h, LPDWORD v, void* e)
{
    return fn_lineNegotiateAPIVersion(a, d, l, h, v, e);
}
LONG NetLib_lineOpen(HLINEAPP a, DWORD d, HLINE* h, DWORD v, DWORD e, DWORD_PTR i, DWORD p, DWORD m,
                     const LINECALLPARAMS* c)
{
    return fn_lineOpen(a, d, h, v, e, i, p, m, c);
}
LONG NetLib_lineSetDevConfig(DWORD d, LPCVOID p, DWORD n, LPCSTR c) { return fn_lineSetDevConfig(d, p, n, c); }
LONG NetLib_lineSetStatusMessages(HLINE h, DWORD l, DWORD a) { return fn_lineSetStatusMessages(h, l, a); }
LONG NetLib_lineShutdown(HLINEAPP a) { return fn_lineShutdown(a); }

// Clears the state left from an earlier session before TAPI starts. Call it on a thread that
// dispatches messages, because TAPI delivers its callbacks through that thread's message queue.
uint8_t eL0PCWin95ModemTapiInit()
{
    g_hModemLine = 0;
    g_hModemCall = 0;
    g_hModemHangUp = nullptr;
    g_ucModemAutoAnswer = 0;
    g_pfnModemCallState = nullptr;
    g_dwModemDevices = 0;
    if (NetLib_lineInitialize(&g_hModemApp, g_hModemInstance, vL0PCWin95ModemLineMessage, "NetLib",
                              &g_dwModemDevices) != 0)
        return NETLIB_TAPI_FAILED;
    g_ucModemFlags |= MODEM_TAPI;
    g_dwModemTapiThread = GetCurrentThreadId();
    return NETLIB_OK;
}

// The flags are reset first and MODEM_REGISTERED is set last, so enumeration answers only once
// both TAPI and the transport are up. If registering fails, TAPI stays initialised until
// vL0PCWin95ModemCloseProtocol.
uint8_t eL0PCWin95ModemInitProtocol(HINSTANCE hInstance, uint32_t ulRate)
{
    g_hModemInstance = hInstance;
    g_ucModemFlags = 0;
    g_ulModemRate = ulRate;
    if (uint8_t e = eL0PCWin95ModemTapiInit()) return e;
    if (uint8_t e = NetLib_eRegisterTransport(k_stTransport)) return e;
    g_ucModemFlags |= MODEM_REGISTERED;
    return NETLIB_OK;
}

// Returns one qualifying device per call; nonzero ucFirst restarts the scan. The end is reported
// as NETLIB_OK with *p_lDevice at -1, not as an error. With three devices of which only number 1
// qualifies, the first call gives 1 and the next gives -1.
uint8_t eL0PCWin95ModemEnumDevices(uint8_t ucFirst, int32_t* p_lDevice, char* szName, uint32_t ulSize)
{
    if (!(g_ucModemFlags & MODEM_REGISTERED)) return NETLIB_CHANNEL_UNKNOWN;
    g_lModemCursor = ucFirst ? 0 : g_lModemCursor + 1;
    if (szName && ulSize) std::memset(szName, 0, ulSize);
    *p_lDevice = -1;
    for (; g_lModemCursor >= 0 && DWORD(g_lModemCursor) < g_dwModemDevices; ++g_lModemCursor) {
        DWORD dwVersion;
        LINEDEVCAPS* p = fn_p_stDevCaps(DWORD(g_lModemCursor), &dwVersion);
        // A device whose capabilities cannot be read is skipped and does not end the scan.
        if (!p) continue;
        if (!fn_bQualifies(p)) {
            NetLib_vFree(p);
            continue;
        }
        if (szName && ulSize) {
            const char* s = p->dwLineNameSize ? reinterpret_cast<const char*>(p) + p->dwLineNameOffset : "Unknown";
            uint32_t n = p->dwLineNameSize ? p->dwLineNameSize : 8;
            // The name's offset counts from the start of the structure. Copying stops one byte
            // short of ulSize, and the buffer was zeroed above, so the name stays terminated even
            // when cut.
            for (uint32_t i = 0; i + 1 < ulSize && i < n && s[i]; ++i) szName[i] = s[i];
        }
        *p_lDevice = g_lModemCursor;
        NetLib_vFree(p);
        return NETLIB_OK;
    }
    g_lModemCursor = -1;
    return NETLIB_OK;
}

// Takes a device from index to working port: check it, rewrite its configuration, open the line,
// fetch the comm handle and pass that to the serial transport. A failure after the line is open
// closes it again.
uint8_t eL0PCWin95ModemOpenLine(uint32_t ulDevice)
{
    if (ulDevice >= g_dwModemDevices) return NETLIB_BAD_PORT;
    LINEDEVCAPS* p = fn_p_stDevCaps(ulDevice, &g_dwModemVersion);
    bool bOk = p && fn_bQualifies(p);
    // Freeing null does nothing, so this covers a failed capability read too.
    NetLib_vFree(p);
    if (!bOk) return NETLIB_BAD_PORT;
    // Opening a line switches auto-answer off, so the caller has to turn it on afterwards.
    g_ucModemAutoAnswer = 0;
    // 136 bytes hold the 24-byte VARSTRING header and up to 112 bytes of configuration.
    auto* v = static_cast<VARSTRING*>(NetLib_pAlloc(136));
    if (!v) return NETLIB_NO_MEMORY;
    std::memset(v, 0, 136);
    v->dwTotalSize = 136;
    uint8_t e = NETLIB_OK;
    if (NetLib_lineGetDevConfig(ulDevice, v, k_szDataModem) != 0 || v->dwStringSize == 0 ||
        v->dwStringOffset + v->dwStringSize > v->dwTotalSize) {
        e = NETLIB_BAD_PORT;
    } else {
        uint8_t* c = reinterpret_cast<uint8_t*>(v) + v->dwStringOffset;
        vL0PCWin95ModemEditConfig(c, v->dwStringSize);
        // Written back before lineOpen, so that the line opens with the edited settings.
        if (NetLib_lineSetDevConfig(ulDevice, c, v->dwStringSize, k_szDataModem) != 0) e = NETLIB_BAD_PORT;
    }
    NetLib_vFree(v);
    if (e) return e;
    if (NetLib_lineOpen(g_hModemApp, ulDevice, &g_hModemLine, g_dwModemVersion, 0, 0, LINECALLPRIVILEGE_OWNER,
                        LINEMEDIAMODE_DATAMODEM, nullptr) != 0) {
        g_hModemLine = 0;
        return NETLIB_BAD_PORT;
    }
    NetLib_lineSetStatusMessages(g_hModemLine, 0x4018E, 0);
    DWORD dwSize = 54;
    HANDLE hComm = INVALID_HANDLE_VALUE;
    // The first try uses 54 bytes; if the handle does not fit, the second uses the size TAPI asked
    // for. An error or a handle that has been read ends the loop.
    for (int i = 0; i < 2 && hComm == INVALID_HANDLE_VALUE && e == NETLIB_OK; ++i) {
        auto* id = static_cast<VARSTRING*>(NetLib_pAlloc(dwSize));
        if (!id) {
            e = NETLIB_NO_MEMORY;
            break;
        }
        std::memset(id, 0, dwSize);
        id->dwTotalSize = dwSize;
        if (NetLib_lineGetID(g_hModemLine, 0, 0, LINECALLSELECT_LINE, id, k_szDataModem) != 0 ||
            id->dwStringFormat != STRINGFORMAT_BINARY) {
            e = NETLIB_BAD_PORT;
        } else if (id->dwStringSize >= sizeof(HANDLE) && id->dwStringOffset + id->dwStringSize <= dwSize) {
            std::memcpy(&hComm, reinterpret_cast<uint8_t*>(id) + id->dwStringOffset, sizeof(HANDLE));
        } else {
            dwSize = id->dwNeededSize;
        }
        NetLib_vFree(id);
    }
    if (e == NETLIB_OK && hComm == INVALID_HANDLE_VALUE) e = NETLIB_BAD_PORT;
    if (e == NETLIB_OK) {
        e = eL0PCWin95SerialTakeModemHandle(hComm);
        // On success the serial transport has taken over the handle; if it refuses, the handle is
        // still ours to close.
        if (e != NETLIB_OK) CloseHandle(hComm);
    }
    if (e != NETLIB_OK) {
        NetLib_lineClose(g_hModemLine);
        g_hModemLine = 0;
        return e;
    }
    g_ucModemFlags |= MODEM_LINE_OPEN;
    return NETLIB_OK;
}

// Accepts digits and the listed dialling characters only, so "9,5551234" passes while "555-1234"
// fails at the hyphen. Null and empty strings fail as well.
bool bL0PCWin95ModemDialable(const char* s)
{
    if (!s || !*s) return false;
    for (; *s; ++s)
        if (!((*s >= '0' && *s <= '9') || std::strchr("+*#,WPTwpt", *s))) return false;
    return true;
}

// NETLIB_OK means only that TAPI accepted the request. Progress, connection or a busy line arrive
// later through vL0PCWin95ModemCallState.
uint8_t eL0PCWin95ModemDial(const char* szNumber)
{
    // The number comes from the player or the address book: nothing but
    // dialling characters reaches the modem.
    if (!bL0PCWin95ModemDialable(szNumber) || !g_hModemLine) return NETLIB_FAILED;
    size_t n = std::strlen(szNumber);
    // One block holds the call parameters with the number right behind them. For "5551234" n is 7,
    // so 8 bytes follow the structure, terminator included, and dwTotalSize counts them.
    auto* p = static_cast<uint8_t*>(NetLib_pAlloc(sizeof(LINECALLPARAMS) + n + 1));
    if (!p) return NETLIB_FAILED;
    LINECALLPARAMS cp{};
    cp.dwTotalSize = DWORD(sizeof cp + n + 1);
    cp.dwBearerMode = LINEBEARERMODE_VOICE;
    cp.dwMediaMode = LINEMEDIAMODE_DATAMODEM;
    cp.dwCallParamFlags = LINECALLPARAMFLAGS_IDLE;
    cp.dwAddressMode = LINEADDRESSMODE_ADDRESSID;
    cp.dwDisplayableAddressOffset = sizeof cp;
    cp.dwDisplayableAddressSize = DWORD(n + 1);
    std::memcpy(p, &cp, sizeof cp);
    std::memcpy(p + sizeof cp, szNumber, n + 1);
    // A positive result is the number of a pending request, so only a negative one is a failure.
    LONG r = NetLib_lineMakeCall(g_hModemLine, &g_hModemCall, szNumber, 0, reinterpret_cast<LINECALLPARAMS*>(p));
    NetLib_vFree(p);
    return r < 0 ? NETLIB_FAILED : NETLIB_OK;
}

void vL0PCWin95ModemSetAutoAnswer(uint8_t ucFlag) { g_ucModemAutoAnswer = ucFlag; }

uint8_t eL0PCWin95ModemHangUp() { return eL0PCWin95ModemHangUpPort(NETL0_SERIAL_MODEM_PORT); }

// Releases the serial side, drops the call, waits up to three seconds for it to go idle, then
// closes the line. With no call or no line, that step is skipped.
uint8_t eL0PCWin95ModemHangUpPort(uint16_t uwIndex)
{
    if (uwIndex != NETL0_SERIAL_MODEM_PORT) return NETLIB_OK;  // only port 4 carries calls
    vL0PCWin95SerialReleaseModemHandle();
    if (g_hModemCall) {
        // Created before the drop so that a quick idle state finds it. It is a manual-reset event,
        // so a signal set before the wait begins is not lost.
        g_hModemHangUp = CreateEventA(nullptr, TRUE, FALSE, nullptr);
        LONG r = NetLib_lineDrop(g_hModemCall, nullptr, 0);
        if (r < 0) {
            CloseHandle(g_hModemHangUp);
            g_hModemHangUp = nullptr;
            // The call and the line keep their handles, so hanging up can be tried again.
            return NETLIB_FAILED;
        }
        // The idle state that ends the wait arrives as a TAPI message on the
        // TAPI thread: there, messages are dispatched while waiting.
        uint32_t ulStart = NetLib_ulSystemTickCount();
        if (GetCurrentThreadId() == g_dwModemTapiThread) {
            // The unsigned difference survives a counter wrap: from 0xFFFFFF00 to 0x100 it is
            // 0x200, or 512.
            while (NetLib_ulSystemTickCount() - ulStart < 3000) {
                // Wakes on the event, on any message, or after 50 ms so that the time limit is
                // checked again. Only the event or a failed wait leaves the loop early.
                DWORD r = MsgWaitForMultipleObjects(1, &g_hModemHangUp, FALSE, 50, QS_ALLINPUT);
                if (r == WAIT_OBJECT_0 || r == WAIT_ABANDONED_0 || r == WAIT_FAILED) break;
                MSG stMsg;
                while (PeekMessageA(&stMsg, nullptr, 0, 0, PM_REMOVE)) {
                    TranslateMessage(&stMsg);
                    DispatchMessageA(&stMsg);
                }
            }
        } else {
            // On another thread the TAPI thread is free to handle the idle message, so a plain
            // wait is enough.
            WaitForSingleObject(g_hModemHangUp, 3000);
        }
        // Reached after a timeout too; the line is closed below whether or not the idle state
        // came.
        CloseHandle(g_hModemHangUp);
        g_hModemHangUp = nullptr;
    }
    if (g_hModemLine) {
        if (NetLib_lineClose(g_hModemLine) != 0) return NETLIB_FAILED;
        g_hModemLine = 0;
    }
    g_ucModemFlags &= uint8_t(~MODEM_LINE_OPEN);
    return NETLIB_OK;
}

// A new callback is told L0_MODEM_IDLE at once, whatever the line is doing, so it must be ready to
// run before it is passed in. Null removes the current one.
void vL0PCWin95ModemSetCallStateCallback(tdfnModemCallState pfnCallback)
{
    g_pfnModemCallState = pfnCallback;
    if (pfnCallback) pfnCallback(L0_MODEM_IDLE, 0);
}

// Leaves -1 unless the modem port is open and its driver returns modem settings that hold the
// rate.
void vL0PCWin95ModemGetBaudRate(int32_t* p_lRate)
{
    *p_lRate = -1;
    HANDLE h = INVALID_HANDLE_VALUE;
    if (!bL0PCWin95SerialModemPortOpen()) return;
    (void)h;
    uint8_t a_ucConfig[256];
    DWORD dwSize = sizeof a_ucConfig;
    auto* cc = reinterpret_cast<COMMCONFIG*>(a_ucConfig);
    if (!GetCommConfig(hL0PCWin95SerialModemHandle(), cc, &dwSize)) return;
    // The rate is the four bytes at offset 40 of the provider data, so 44 bytes must lie within
    // what was returned. With an offset of 48, bytes 88 to 91 are read and dwSize must be at least
    // 92.
    if (cc->dwProviderSubType != PST_MODEM || cc->dwProviderSize < 44 || cc->dwProviderOffset + 44 > dwSize) return;
    DWORD dwRate;
    std::memcpy(&dwRate, a_ucConfig + cc->dwProviderOffset + 40, 4);
    *p_lRate = int32_t(dwRate);
}

// Serial transport set up or not, TAPI is always shut down.
void vL0PCWin95ModemCloseProtocol()
{
    // Hanging up still needs a live TAPI session, so it comes before the shutdown. Its result is
    // ignored, because the shutdown tries again to close a line that is still open.
    if (bL0PCWin95SerialModemPortOpen() || g_hModemCall || g_hModemLine) eL0PCWin95ModemHangUp();
    vL0PCWin95ModemTapiShutdown();
    g_ucModemFlags = 0;
    NetLib_vRemoveTransport(NETL0_MODEM);
}
