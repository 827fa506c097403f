// platform/win32/tapi.cpp — the built-in "TAPI32.DLL": a line simulator.
#include "win32_tapi.h"

#include <fcntl.h>
#include <poll.h>
#include <stdlib.h>
#include <sys/socket.h>
#include <sys/un.h>
#include <termios.h>
#include <unistd.h>

#include <atomic>
#include <cstring>
#include <deque>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "exports.h"
#include "win32_comm.h"
#include "win32_module.h"
#include "win32_user.h"

namespace {
// Simulates a telephone line with a data modem and registers it as the module TAPI32.DLL. The
// program uses the slave end of a pseudo-terminal through a comm handle, while a line thread
// carries bytes between the master end and a Unix socket that stands for the call. Events are
// queued under g_mTapi, and a message to a hidden window makes the thread that called
// lineInitialize run the callback for them. lineInitialize must come before lineOpen, which starts
// the line thread, and calls need an open line. The mutex is released while a callback runs and
// while the line thread is joined.
constexpr DWORD k_dwDevices = 2;        // 0 voice only, 1 data modem
constexpr DWORD k_dwModemDevice = 1;
// A 12-byte header, 48 bytes of COMMCONFIG and 44 of MODEMSETTINGS make 104 bytes, with the parts
// at offsets 0, 12 and 60. lineSetDevConfig accepts exactly this size.
constexpr DWORD k_dwConfigSize = 12 + 48 + 44;
constexpr DWORD k_dwRate = 57600;

// One callback waiting to be run. dwInstance is copied when the event is queued, so an event still
// pending when the line is reopened keeps the value of the line it came from.
struct tdstTapiMessage {
    DWORD hDevice, dwMessage;
    DWORD_PTR dwInstance, dwParam1, dwParam2, dwParam3;
};

// A call outlives its socket: fd goes back to -1 when it ends, but the record and its handle stay
// until lineDeallocateCall or until the line closes.
struct tdstTapiCall {
    HCALL hCall = 0;
    int fd = -1;             // the local socket to the other line
    bool bCaller = false;
    bool bConnected = false;
};

std::mutex g_mTapi;
bool g_bTapiUp = false;
LINECALLBACK g_pfnTapiCallback = nullptr;
std::thread::id g_idTapiThread;
std::deque<tdstTapiMessage> g_a_stTapiPending;
std::string g_szExchange, g_szOwnNumber;
bool g_bConfigured = false;
uint8_t g_a_a_ucConfig[k_dwDevices][k_dwConfigSize];
bool g_bConfigMade = false;

// The open line (one at a time).
HLINE g_hOpenLine = 0;
DWORD_PTR g_dwLineInstance = 0;
// -1 means no descriptor; poll skips negative ones, so a line that does not listen needs no
// special case there.
int g_iPtyMaster = -1, g_iPtySlave = -1, g_iListen = -1;
std::string g_szListenPath;
std::vector<tdstTapiCall> g_a_stCalls;
// Counts up and is not reset, so the handle of a deallocated call does not come to name a newer
// one. Starting at 0x100 also keeps it apart from the line handle 1, as both travel in hDevice.
HCALL g_hNextCall = 0x100;
// Starts at 1 because a positive result from a TAPI function is a request id, 0 is immediate
// success and a negative value is an error.
LONG g_lNextRequest = 1;
std::thread g_threadLine;
std::atomic<bool> g_bLineStop{false};

void fn_vReadConfig()
{
    // fn_vTapiConfigure sets the same flag, so names given there before lineInitialize win over
    // the environment.
    if (g_bConfigured) return;
    g_bConfigured = true;
    const char* e = getenv("DASHMOOR_MODEM_EXCHANGE");
    const char* n = getenv("DASHMOOR_MODEM_NUMBER");
    g_szExchange = e ? e : "";
    g_szOwnNumber = n ? n : "";
}

// Callbacks reach the TAPI thread as messages of a hidden window it owns,
// so its message loop runs them.
constexpr UINT k_uTapiMessage = WM_USER + 0x54;
HWND g_hTapiWindow = nullptr;

LRESULT WINAPI fn_lTapiWindowProc(HWND hWnd, UINT uMsg, WPARAM wParam, LPARAM lParam)
{
    if (uMsg == k_uTapiMessage) {
        // Each event posts its own message, but the first to arrive drains the queue; the others
        // then find it empty and do nothing.
        w32::fn_iTapiDispatchPending();
        return 0;
    }
    return DefWindowProcA(hWnd, uMsg, wParam, lParam);
}

HWND fn_hMakeTapiWindow()
{
    static bool s_bRegistered = false;
    // The class outlives the window, and registering the same name again would fail, so a later
    // lineInitialize only creates a new window.
    if (!s_bRegistered) {
        WNDCLASSA c{};
        c.lpfnWndProc = fn_lTapiWindowProc;
        c.lpszClassName = "DashmoorTapiLines";
        s_bRegistered = RegisterClassA(&c) != 0;
    }
    // Never shown: it only carries messages.
    return CreateWindowExA(0, "DashmoorTapiLines", "", 0, 0, 0, 0, 0, nullptr, nullptr, nullptr, nullptr);
}

// Under g_mTapi.
void fn_vPost(DWORD hDevice, DWORD dwMessage, DWORD_PTR p1, DWORD_PTR p2, DWORD_PTR p3)
{
    g_a_stTapiPending.push_back({hDevice, dwMessage, g_dwLineInstance, p1, p2, p3});
    // Posting returns at once, so it works with g_mTapi held and from the line thread. Sending
    // would wait for the dispatch, which needs the same mutex, and hang.
    if (g_hTapiWindow) PostMessageA(g_hTapiWindow, k_uTapiMessage, 0, 0);
}

// The call's handle goes where line events put the line's handle. A privilege of 0 reports no
// change; the offering of an incoming call is the one event here that passes one.
void fn_vPostState(HCALL h, DWORD dwState, DWORD dwPrivilege = 0)
{
    fn_vPost(h, LINE_CALLSTATE, dwState, 0, dwPrivilege);
}

// The digits of a number name its line in the exchange; nothing else does.
std::string fn_szLinePath(const std::string& szNumber)
{
    // With the exchange "/tmp/x", both "555-0123" and "(555) 0123" give "/tmp/x/line-5550123". An
    // empty result tells the callers that there is no such line.
    std::string szDigits;
    for (char c : szNumber)
        if (c >= '0' && c <= '9') szDigits += c;
    if (szDigits.empty() || g_szExchange.empty()) return "";
    return g_szExchange + "/line-" + szDigits;
}

// The pointer goes into the vector, so it holds only until a call is added or erased; use it under
// g_mTapi and do not keep it.
tdstTapiCall* fn_pCall(HCALL h)
{
    for (tdstTapiCall& c : g_a_stCalls)
        if (c.hCall == h) return &c;
    return nullptr;
}

// Under g_mTapi: the call ends (the other end hung up or it was dropped).
void fn_vEndCall(tdstTapiCall& c, bool bRemote)
{
    if (c.fd >= 0) close(c.fd);
    c.fd = -1;
    c.bConnected = false;
    // A hang-up by the other end is reported as DISCONNECTED and then IDLE; a call dropped by this
    // program goes straight to IDLE.
    if (bRemote) fn_vPostState(c.hCall, LINECALLSTATE_DISCONNECTED);
    fn_vPostState(c.hCall, LINECALLSTATE_IDLE);
}

// Each pass lists the descriptors under the mutex, polls without it so that the API functions are
// not held up, and locks again to move data. Calls may change in between, so they are remembered
// by handle and looked up afresh.
void fn_vLineThread()
{
    while (!g_bLineStop) {
        std::vector<pollfd> a;
        std::vector<HCALL> aCalls;
        {
            std::lock_guard<std::mutex> l(g_mTapi);
            // The master and the listener always fill slots 0 and 1, which is why call k is found
            // at a[k + 2] below.
            a.push_back({g_iPtyMaster, POLLIN, 0});
            a.push_back({g_iListen, POLLIN, 0});
            for (tdstTapiCall& c : g_a_stCalls)
                if (c.fd >= 0) {
                    a.push_back({c.fd, POLLIN, 0});
                    aCalls.push_back(c.hCall);
                }
        }
        // The 20 ms limit bounds how long a new call waits to be watched and how long closing the
        // line waits for the stop flag to be seen.
        poll(a.data(), a.size(), 20);
        std::lock_guard<std::mutex> l(g_mTapi);
        tdstTapiCall* p_stLive = nullptr;
        for (tdstTapiCall& c : g_a_stCalls)
            if (c.bConnected) p_stLive = &c;
        if (a[0].revents & POLLIN) {
            uint8_t buf[512];
            // Read even without a call, so that old bytes do not pile up in the terminal and reach
            // the next call.
            ssize_t n = read(g_iPtyMaster, buf, sizeof buf);
            // Without a connected call the modem's bytes go nowhere.
            if (n > 0 && p_stLive) {
                // Without MSG_NOSIGNAL, writing to a socket the other end has closed would raise
                // SIGPIPE, which by default ends the process.
                ssize_t w = send(p_stLive->fd, buf, size_t(n), MSG_NOSIGNAL);
                (void)w;
            }
        }
        if (g_iListen >= 0 && (a[1].revents & POLLIN)) {
            int fd = accept4(g_iListen, nullptr, nullptr, SOCK_CLOEXEC);
            if (fd >= 0) {
                // Added after the poll list was made, so it is first watched on the next pass. It
                // stays unconnected until lineAnswer.
                tdstTapiCall c;
                c.hCall = g_hNextCall++;
                c.fd = fd;
                g_a_stCalls.push_back(c);
                fn_vPostState(c.hCall, LINECALLSTATE_OFFERING, LINECALLPRIVILEGE_OWNER);
            }
        }
        for (size_t k = 0; k < aCalls.size(); ++k) {
            if (!(a[k + 2].revents & (POLLIN | POLLHUP | POLLERR))) continue;
            tdstTapiCall* c = fn_pCall(aCalls[k]);
            // The program may have dropped or deallocated the call while poll ran without the
            // mutex.
            if (!c || c->fd < 0) continue;
            uint8_t buf[512];
            // The call sockets are blocking ones, and a wait here would hold g_mTapi and stop the
            // API functions with it.
            ssize_t n = recv(c->fd, buf, sizeof buf, MSG_DONTWAIT);
            if (n <= 0) {
                // A result of 0 means the other end closed its socket; EAGAIN and EINTR only mean
                // nothing to read yet, so the call goes on.
                if (n == 0 || (errno != EAGAIN && errno != EINTR)) fn_vEndCall(*c, true);
                continue;
            }
            size_t ulFrom = 0;
            if (c->bCaller && !c->bConnected) {
                // The answering side's first byte says it took the call.
                c->bConnected = true;
                // The answer byte is no modem data. If it arrives together with 10 bytes of data,
                // n is 11 and the 10 after it go to the program.
                ulFrom = 1;
                fn_vPostState(c->hCall, LINECALLSTATE_CONNECTED);
            }
            if (c->bConnected && size_t(n) > ulFrom) {
                ssize_t w = write(g_iPtyMaster, buf + ulFrom, size_t(n) - ulFrom);
                (void)w;
            }
        }
    }
}

// Call with the mutex held; it is held again on return, but other threads can get in between. Does
// nothing when no line is open.
void fn_vCloseLineLocked(std::unique_lock<std::mutex>& l)
{
    if (!g_hOpenLine) return;
    g_bLineStop = true;
    // The line thread takes this mutex on every pass, so joining it with the lock held would never
    // finish.
    l.unlock();
    if (g_threadLine.joinable()) g_threadLine.join();
    l.lock();
    for (tdstTapiCall& c : g_a_stCalls)
        if (c.fd >= 0) close(c.fd);
    g_a_stCalls.clear();
    if (g_iListen >= 0) {
        close(g_iListen);
        // Closing a Unix socket leaves its file behind, so the path is removed as well.
        unlink(g_szListenPath.c_str());
    }
    if (g_iPtyMaster >= 0) close(g_iPtyMaster);
    if (g_iPtySlave >= 0) close(g_iPtySlave);
    // Reset only after the thread has ended, so it cannot poll a descriptor that is already
    // closed.
    g_iListen = g_iPtyMaster = g_iPtySlave = -1;
    g_hOpenLine = 0;
}

// Built once: lineInitialize and lineGetDevConfig both call this, and without the flag a second
// run would replace what lineSetDevConfig stored.
void fn_vMakeConfigs()
{
    if (g_bConfigMade) return;
    g_bConfigMade = true;
    for (DWORD d = 0; d < k_dwDevices; ++d) {
        uint8_t* p = g_a_a_ucConfig[d];
        std::memset(p, 0, k_dwConfigSize);
        DWORD v = k_dwConfigSize;
        std::memcpy(p, &v, 4);
        COMMCONFIG cc{};
        cc.dwSize = 48 + 44;
        cc.wVersion = 1;
        cc.dcb.DCBlength = sizeof(DCB);
        cc.dcb.BaudRate = k_dwRate;
        cc.dcb.ByteSize = 8;
        cc.dwProviderSubType = PST_MODEM;
        // Counted from the start of COMMCONFIG, which itself sits at 12, so MODEMSETTINGS lands at
        // 12 + 48 = 60 in the block.
        cc.dwProviderOffset = 48;
        cc.dwProviderSize = 44;
        std::memcpy(p + 12, &cc, 48);
        MODEMSETTINGS ms{};
        ms.dwActualSize = ms.dwRequiredSize = 44;
        ms.dwCallSetupFailTimer = 60;
        ms.dwPreferredModemOptions = 0x1 | 0x20;
        std::memcpy(p + 60, &ms, 44);
    }
}

LONG tp_lineInitialize(HLINEAPP* lphLineApp, HINSTANCE, LINECALLBACK lpfnCallback, LPCSTR, LPDWORD lpdwNumDevs)
{
    if (!lphLineApp || !lpfnCallback || !lpdwNumDevs) return LONG(LINEERR_INVALPOINTER);
    // Made before the lock is taken, because creating a window runs its window procedure, which
    // can itself need g_mTapi.
    HWND hWindow = fn_hMakeTapiWindow();
    std::lock_guard<std::mutex> l(g_mTapi);
    g_hTapiWindow = hWindow;
    fn_vReadConfig();
    fn_vMakeConfigs();
    g_bTapiUp = true;
    g_pfnTapiCallback = lpfnCallback;
    // The calling thread becomes the one that gets the callbacks, so it has to run a message loop.
    g_idTapiThread = std::this_thread::get_id();
    g_a_stTapiPending.clear();
    *lphLineApp = 1;
    *lpdwNumDevs = k_dwDevices;
    return 0;
}

LONG tp_lineShutdown(HLINEAPP hLineApp)
{
    std::unique_lock<std::mutex> l(g_mTapi);
    if (!g_bTapiUp || hLineApp != 1) return LONG(LINEERR_INVALAPPHANDLE);
    fn_vCloseLineLocked(l);
    g_bTapiUp = false;
    g_pfnTapiCallback = nullptr;
    g_a_stTapiPending.clear();
    // Taken out under the lock but destroyed after it, since DestroyWindow calls the window
    // procedure.
    HWND hWindow = g_hTapiWindow;
    g_hTapiWindow = nullptr;
    l.unlock();
    if (hWindow) DestroyWindow(hWindow);
    return 0;
}

LONG tp_lineNegotiateAPIVersion(HLINEAPP hLineApp, DWORD dwDeviceID, DWORD dwLow, DWORD dwHigh, LPDWORD lpdwVersion,
                                void*)
{
    if (!g_bTapiUp || hLineApp != 1) return LONG(LINEERR_INVALAPPHANDLE);
    if (dwDeviceID >= k_dwDevices) return LONG(LINEERR_BADDEVICEID);
    if (!lpdwVersion) return LONG(LINEERR_INVALPOINTER);
    // The highest version both sides know, with 2.0 as the top: a range of 1.3 to 2.2 gives
    // 0x00020000, and 1.3 to 1.4 gives 0x00010004. Anything below 1.3 fails.
    DWORD v = dwHigh < 0x00020000 ? dwHigh : 0x00020000;
    if (v < dwLow || v < 0x00010003) return LONG(LINEERR_OPERATIONFAILED);
    *lpdwVersion = v;
    return 0;
}

LONG tp_lineGetDevCaps(HLINEAPP hLineApp, DWORD dwDeviceID, DWORD, DWORD, LPLINEDEVCAPS p)
{
    if (!g_bTapiUp || hLineApp != 1) return LONG(LINEERR_INVALAPPHANDLE);
    if (dwDeviceID >= k_dwDevices) return LONG(LINEERR_BADDEVICEID);
    if (!p) return LONG(LINEERR_INVALPOINTER);
    if (p->dwTotalSize < sizeof(LINEDEVCAPS)) return LONG(LINEERR_STRUCTURETOOSMALL);
    const char* szName = dwDeviceID == k_dwModemDevice ? "Dashmoor Line Modem" : "Dashmoor Voice Line";
    // Saved because the memset would wipe the size the caller put in.
    DWORD dwTotal = p->dwTotalSize;
    std::memset(p, 0, sizeof *p);
    p->dwTotalSize = dwTotal;
    DWORD dwName = DWORD(std::strlen(szName) + 1);
    p->dwNeededSize = sizeof(LINEDEVCAPS) + dwName;
    p->dwUsedSize = sizeof(LINEDEVCAPS);
    p->dwStringFormat = STRINGFORMAT_ASCII;
    p->dwPermanentLineID = dwDeviceID;
    p->dwNumAddresses = 1;
    p->dwAddressModes = LINEADDRESSMODE_ADDRESSID;
    p->dwBearerModes = LINEBEARERMODE_VOICE;
    p->dwMaxRate = k_dwRate;
    p->dwMediaModes = LINEMEDIAMODE_INTERACTIVEVOICE | (dwDeviceID == k_dwModemDevice ? LINEMEDIAMODE_DATAMODEM : 0);
    p->dwMaxNumActiveCalls = 1;
    p->dwLineFeatures = LINEFEATURE_MAKECALL;
    // A block with room for the fixed part alone still succeeds, without the name; the caller sees
    // dwNeededSize above dwUsedSize and can ask again.
    if (dwTotal >= p->dwNeededSize) {
        p->dwLineNameOffset = sizeof(LINEDEVCAPS);
        p->dwLineNameSize = dwName;
        std::memcpy(reinterpret_cast<uint8_t*>(p) + sizeof(LINEDEVCAPS), szName, dwName);
        p->dwUsedSize = p->dwNeededSize;
    }
    return 0;
}

// Puts the data right behind the VARSTRING header. If it does not fit, only the sizes are set and
// the result is false; the caller must have checked that the header itself fits.
bool fn_bFill(LPVARSTRING v, DWORD dwFormat, const void* p_vData, DWORD dwSize)
{
    v->dwNeededSize = sizeof(VARSTRING) + dwSize;
    v->dwStringFormat = dwFormat;
    if (v->dwTotalSize < v->dwNeededSize) {
        v->dwUsedSize = sizeof(VARSTRING);
        v->dwStringSize = v->dwStringOffset = 0;
        return false;
    }
    v->dwUsedSize = v->dwNeededSize;
    v->dwStringSize = dwSize;
    v->dwStringOffset = sizeof(VARSTRING);
    std::memcpy(reinterpret_cast<uint8_t*>(v) + sizeof(VARSTRING), p_vData, dwSize);
    return true;
}

LONG tp_lineGetDevConfig(DWORD dwDeviceID, LPVARSTRING v, LPCSTR lpszDeviceClass)
{
    if (dwDeviceID >= k_dwDevices) return LONG(LINEERR_BADDEVICEID);
    if (!v || !lpszDeviceClass) return LONG(LINEERR_INVALPOINTER);
    if (v->dwTotalSize < sizeof(VARSTRING)) return LONG(LINEERR_STRUCTURETOOSMALL);
    std::lock_guard<std::mutex> l(g_mTapi);
    fn_vMakeConfigs();
    // Too small a block still returns 0, because TAPI callers learn the size to retry with from
    // dwNeededSize.
    fn_bFill(v, STRINGFORMAT_BINARY, g_a_a_ucConfig[dwDeviceID], k_dwConfigSize);
    return 0;
}

LONG tp_lineSetDevConfig(DWORD dwDeviceID, LPCVOID lpDeviceConfig, DWORD dwSize, LPCSTR)
{
    if (dwDeviceID >= k_dwDevices) return LONG(LINEERR_BADDEVICEID);
    if (!lpDeviceConfig || dwSize != k_dwConfigSize) return LONG(LINEERR_INVALPOINTER);
    std::lock_guard<std::mutex> l(g_mTapi);
    std::memcpy(g_a_a_ucConfig[dwDeviceID], lpDeviceConfig, k_dwConfigSize);
    return 0;
}

LONG tp_lineOpen(HLINEAPP hLineApp, DWORD dwDeviceID, HLINE* lphLine, DWORD, DWORD, DWORD_PTR dwCallbackInstance,
                 DWORD, DWORD dwMediaModes, const LINECALLPARAMS*)
{
    std::lock_guard<std::mutex> l(g_mTapi);
    if (!g_bTapiUp || hLineApp != 1) return LONG(LINEERR_INVALAPPHANDLE);
    if (dwDeviceID >= k_dwDevices) return LONG(LINEERR_BADDEVICEID);
    if (!lphLine) return LONG(LINEERR_INVALPOINTER);
    if ((dwMediaModes & LINEMEDIAMODE_DATAMODEM) && dwDeviceID != k_dwModemDevice) return LONG(LINEERR_OPERATIONFAILED);
    if (g_hOpenLine) return LONG(LINEERR_OPERATIONFAILED);
    g_iPtyMaster = posix_openpt(O_RDWR | O_NOCTTY | O_CLOEXEC);
    const char* szSlave = g_iPtyMaster >= 0 && grantpt(g_iPtyMaster) == 0 && unlockpt(g_iPtyMaster) == 0
                              ? ptsname(g_iPtyMaster)
                              : nullptr;
    // This end stays open as long as the line, so the master does not see a hang-up when the
    // program closes its own comm handle, and lineGetID has something to duplicate.
    g_iPtySlave = szSlave ? open(szSlave, O_RDWR | O_NOCTTY | O_CLOEXEC) : -1;
    if (g_iPtySlave < 0) {
        if (g_iPtyMaster >= 0) close(g_iPtyMaster);
        g_iPtyMaster = -1;
        return LONG(LINEERR_OPERATIONFAILED);
    }
    termios t{};
    tcgetattr(g_iPtySlave, &t);
    // A terminal's default mode would echo bytes, change line ends and hold input back until a
    // full line; modem data must pass unchanged.
    cfmakeraw(&t);
    tcsetattr(g_iPtySlave, TCSANOW, &t);
    // The line thread uses the master with g_mTapi held, so a full terminal buffer must not make
    // it wait.
    fcntl(g_iPtyMaster, F_SETFL, fcntl(g_iPtyMaster, F_GETFL) | O_NONBLOCK);
    // Incoming calls reach a line that has a number in the exchange.
    g_szListenPath = fn_szLinePath(g_szOwnNumber);
    if (!g_szListenPath.empty()) {
        g_iListen = socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC | SOCK_NONBLOCK, 0);
        sockaddr_un a{};
        a.sun_family = AF_UNIX;
        std::strncpy(a.sun_path, g_szListenPath.c_str(), sizeof a.sun_path - 1);
        // A socket file left by an earlier run would make bind fail with the address in use.
        unlink(g_szListenPath.c_str());
        if (g_iListen >= 0 && (bind(g_iListen, reinterpret_cast<sockaddr*>(&a), sizeof a) != 0 || listen(g_iListen, 4) != 0)) {
            close(g_iListen);
            // The line still opens without a listener; it can then place calls but receives none.
            g_iListen = -1;
        }
    }
    g_hOpenLine = 1;
    g_dwLineInstance = dwCallbackInstance;
    g_bLineStop = false;
    // Started last, with the state ready; its first pass waits for the mutex until this function
    // returns.
    g_threadLine = std::thread(fn_vLineThread);
    *lphLine = g_hOpenLine;
    return 0;
}

LONG tp_lineClose(HLINE hLine)
{
    std::unique_lock<std::mutex> l(g_mTapi);
    if (!g_hOpenLine || hLine != g_hOpenLine) return LONG(LINEERR_INVALLINEHANDLE);
    fn_vCloseLineLocked(l);
    return 0;
}

LONG tp_lineSetStatusMessages(HLINE hLine, DWORD, DWORD)
{
    std::lock_guard<std::mutex> l(g_mTapi);
    return g_hOpenLine && hLine == g_hOpenLine ? 0 : LONG(LINEERR_INVALLINEHANDLE);
}

// "comm/datamodem" of the whole line: a new comm handle on the line's end,
// followed by the device name.
LONG tp_lineGetID(HLINE hLine, DWORD, HCALL, DWORD dwSelect, LPVARSTRING v, LPCSTR lpszDeviceClass)
{
    std::lock_guard<std::mutex> l(g_mTapi);
    if (!g_hOpenLine || hLine != g_hOpenLine) return LONG(LINEERR_INVALLINEHANDLE);
    if (!v || !lpszDeviceClass) return LONG(LINEERR_INVALPOINTER);
    if (v->dwTotalSize < sizeof(VARSTRING)) return LONG(LINEERR_STRUCTURETOOSMALL);
    if (dwSelect != LINECALLSELECT_LINE || strcasecmp(lpszDeviceClass, "comm/datamodem") != 0)
        return LONG(LINEERR_OPERATIONUNAVAIL);
    static const char k_szName[] = "Dashmoor Line Modem";
    uint8_t a_ucData[sizeof(HANDLE) + sizeof k_szName];
    // Checked before any handle is made, so a first call that only asks for the size leaves
    // nothing open.
    if (v->dwTotalSize < sizeof(VARSTRING) + sizeof a_ucData) {
        std::memset(a_ucData, 0, sizeof a_ucData);
        fn_bFill(v, STRINGFORMAT_BINARY, a_ucData, sizeof a_ucData);
        return 0;
    }
    // A duplicate, so that g_iPtySlave itself remains for closing the line.
    int fd = dup(g_iPtySlave);
    if (fd < 0) return LONG(LINEERR_OPERATIONFAILED);
    HANDLE h = w32::fn_hCommFromDescriptor(fd, PST_MODEM, k_dwRate);
    std::memcpy(a_ucData, &h, sizeof h);
    std::memcpy(a_ucData + sizeof h, k_szName, sizeof k_szName);
    fn_bFill(v, STRINGFORMAT_BINARY, a_ucData, sizeof a_ucData);
    return 0;
}

LONG tp_lineMakeCall(HLINE hLine, HCALL* lphCall, LPCSTR lpszDestAddress, DWORD, const LINECALLPARAMS*)
{
    std::lock_guard<std::mutex> l(g_mTapi);
    if (!g_hOpenLine || hLine != g_hOpenLine) return LONG(LINEERR_INVALLINEHANDLE);
    if (!lphCall || !lpszDestAddress) return LONG(LINEERR_INVALPOINTER);
    // Only a call with a live socket blocks a new one; an ended call that was not yet deallocated
    // does not.
    for (const tdstTapiCall& c : g_a_stCalls)
        if (c.fd >= 0) return LONG(LINEERR_CALLUNAVAIL);
    tdstTapiCall c;
    c.hCall = g_hNextCall++;
    c.bCaller = true;
    *lphCall = c.hCall;
    LONG lRequest = g_lNextRequest++;
    fn_vPost(hLine, LINE_REPLY, DWORD_PTR(lRequest), 0, 0);
    fn_vPostState(c.hCall, LINECALLSTATE_DIALTONE);
    fn_vPostState(c.hCall, LINECALLSTATE_DIALING);
    std::string szPath = fn_szLinePath(lpszDestAddress);
    int fd = szPath.empty() ? -1 : socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0);
    sockaddr_un a{};
    a.sun_family = AF_UNIX;
    std::strncpy(a.sun_path, szPath.c_str(), sizeof a.sun_path - 1);
    // Success means only that the other line's listener took the connection. CONNECTED follows
    // later, when the line thread reads the answer byte.
    if (fd >= 0 && connect(fd, reinterpret_cast<sockaddr*>(&a), sizeof a) == 0) {
        c.fd = fd;
        fn_vPostState(c.hCall, LINECALLSTATE_PROCEEDING);
        fn_vPostState(c.hCall, LINECALLSTATE_RINGBACK);
    } else {
        // No line answers that number.
        if (fd >= 0) close(fd);
        // A failed call still returns a request id and stays in the list without a socket, so the
        // program learns of it through these events and has to deallocate it.
        fn_vPostState(c.hCall, LINECALLSTATE_BUSY);
        fn_vPostState(c.hCall, LINECALLSTATE_DISCONNECTED);
        fn_vPostState(c.hCall, LINECALLSTATE_IDLE);
    }
    g_a_stCalls.push_back(c);
    return lRequest;
}

LONG tp_lineAnswer(HCALL hCall, LPCSTR, DWORD)
{
    std::lock_guard<std::mutex> l(g_mTapi);
    tdstTapiCall* c = fn_pCall(hCall);
    if (!c || c->fd < 0 || c->bCaller) return LONG(LINEERR_INVALCALLHANDLE);
    uint8_t uc = 'A';
    // Tells the caller's line thread that the call was taken; that side drops the first byte
    // without looking at its value.
    if (send(c->fd, &uc, 1, MSG_NOSIGNAL) != 1) return LONG(LINEERR_OPERATIONFAILED);
    c->bConnected = true;
    LONG lRequest = g_lNextRequest++;
    fn_vPost(g_hOpenLine, LINE_REPLY, DWORD_PTR(lRequest), 0, 0);
    fn_vPostState(hCall, LINECALLSTATE_ACCEPTED);
    fn_vPostState(hCall, LINECALLSTATE_CONNECTED);
    return lRequest;
}

LONG tp_lineDrop(HCALL hCall, LPCSTR, DWORD)
{
    std::lock_guard<std::mutex> l(g_mTapi);
    tdstTapiCall* c = fn_pCall(hCall);
    if (!c) return LONG(LINEERR_INVALCALLHANDLE);
    LONG lRequest = g_lNextRequest++;
    fn_vPost(g_hOpenLine, LINE_REPLY, DWORD_PTR(lRequest), 0, 0);
    // Ends the call after the reply was queued, so the program sees LINE_REPLY before IDLE. The
    // other end reads an end of stream and reports a hang-up.
    fn_vEndCall(*c, false);
    return lRequest;
}

LONG tp_lineDeallocateCall(HCALL hCall)
{
    std::lock_guard<std::mutex> l(g_mTapi);
    for (size_t i = 0; i < g_a_stCalls.size(); ++i)
        if (g_a_stCalls[i].hCall == hCall) {
            // Deallocating a live call also hangs it up, but queues no event on this side.
            if (g_a_stCalls[i].fd >= 0) close(g_a_stCalls[i].fd);
            g_a_stCalls.erase(g_a_stCalls.begin() + long(i));
            return 0;
        }
    return LONG(LINEERR_INVALCALLHANDLE);
}

// Builds the export table from the DM_TAPI_FUNCTIONS list, so each name there needs a function
// with the prefix tp_ above.
#define DM_TP_EXPORT(name, ret, args) DM_EXPORT(#name, tp_##name)
DM_EXPORTS_BEGIN
DM_TAPI_FUNCTIONS(DM_TP_EXPORT)
DM_EXPORTS_END
#undef DM_TP_EXPORT

const tdstModuleExports g_stTapiModule = {s_a_stDmExports, sizeof s_a_stDmExports / sizeof s_a_stDmExports[0],
                                          nullptr, nullptr, 0};

// Registers the module when the library is loaded. It is defined after the globals it uses and so
// is destroyed before them, which matters because destroying a std::thread that is still joinable
// ends the program.
struct tdstRegisterTapi {
    tdstRegisterTapi() { w32::fn_vRegisterBuiltinModule("TAPI32.DLL", &g_stTapiModule); }
    // A program that ends with a line still open: its thread stops first.
    ~tdstRegisterTapi()
    {
        std::unique_lock<std::mutex> l(g_mTapi);
        fn_vCloseLineLocked(l);
    }
} g_stRegisterTapi;
}  // namespace

namespace w32 {
int fn_iTapiDispatchPending()
{
    int n = 0;
    for (;;) {
        tdstTapiMessage m;
        LINECALLBACK pfn;
        {
            std::lock_guard<std::mutex> l(g_mTapi);
            // Tested again for every event, as a callback may have shut TAPI down. On another
            // thread nothing is taken and the count stays 0.
            if (!g_bTapiUp || std::this_thread::get_id() != g_idTapiThread || g_a_stTapiPending.empty()) return n;
            m = g_a_stTapiPending.front();
            g_a_stTapiPending.pop_front();
            pfn = g_pfnTapiCallback;
        }
        // Runs without the mutex, so the callback can itself call functions such as lineAnswer or
        // lineDrop, which lock it.
        if (pfn) pfn(m.hDevice, m.dwMessage, m.dwInstance, m.dwParam1, m.dwParam2, m.dwParam3);
        ++n;
    }
}

// Null counts as empty. An open line keeps its listening path, so a new own number takes effect at
// the next lineOpen, while outgoing calls use the new exchange at once.
void fn_vTapiConfigure(const char* szExchange, const char* szOwnNumber)
{
    std::lock_guard<std::mutex> l(g_mTapi);
    g_bConfigured = true;
    g_szExchange = szExchange ? szExchange : "";
    g_szOwnNumber = szOwnNumber ? szOwnNumber : "";
}
} // namespace w32
