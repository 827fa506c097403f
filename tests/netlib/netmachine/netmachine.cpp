// tests/netlib/netmachine/netmachine.cpp — runs one network machine from a
// script given on the command line, printing what it sees, so tests can run
// several machines as processes.
//
//   netmachine --dir FOLDER --me K --peers 1,2,3 [--id N] [--skew MS]
//              [--memory KB] [--transport test|udp|ipx|tcp|serial|modem]
//              [--port PORT] [--master ADDRESS] -- "command args" ...
//
// udp, ipx and tcp take this machine's address and its peers from the
// Winsock settings of the environment; serial opens the named port.
//
// Player data is "<version>:<name>[...]"; players are named by it in scripts.
#include <sys/stat.h>

#include <csignal>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <set>
#include <sstream>
#include <string>
#include <vector>

#include "netclock.h"
#include "netdefs.h"
#include "netenum.h"
#include "netjoin.h"
#include "netlib_internal.h"
#include "netplayer.h"
#include "netroute.h"
#include "netsend.h"
#include "netsession.h"
#include "nettiming.h"
#include "testtransport.h"
#include "transportchoice.h"

namespace {
std::string g_szDir;
int32_t g_lSkew = 0;
std::string g_szVersion;
int32_t g_lVersionReason = 0;
uint32_t g_ulAcks = 0;
uint32_t g_ulRandomState = 1;
uint8_t g_ucTag = 0;              // of the last reliable send
int32_t g_lGiveUpTime = 20000;    // of the next reliable sends

uint32_t fn_ulClock() { return NetLib_ulSystemTickCount() + uint32_t(g_lSkew); }
uint32_t fn_ulRandom()
{
    g_ulRandomState = g_ulRandomState * 1103515245u + 12345u;
    return g_ulRandomState;
}

void fn_vSay(const std::string& s)
{
    std::printf("%s\n", s.c_str());
    std::fflush(stdout);
}

std::string fn_szData(const uint8_t* p, uint8_t n) { return p ? std::string(reinterpret_cast<const char*>(p), n) : ""; }

std::string fn_szNameOf(uint8_t ucId)
{
    const tdstNetPlayer* p = NetLib_pGetPlayer(ucId);
    if (!p) return "?" + std::to_string(ucId);
    std::string s = fn_szData(p->p_ucData, p->ucDataSize);
    size_t a = s.find(':');
    if (a == std::string::npos) return s;
    size_t b = s.find(':', a + 1);
    return s.substr(a + 1, b == std::string::npos ? std::string::npos : b - a - 1);
}

// Takes one queued user message: its "recv <sender> <text>" line, and the
// text; an empty line when none is queued.
std::string fn_szTakeMessage(std::string* p_szText)
{
    char a[1024];
    tdstNetReceiveRequest r{254, sizeof a, 0, a, 0, 1};
    if (NetLib_eReceiveMessage(&r) != 0) return "";
    *p_szText = std::string(a, r.ulCapacity);
    return "recv " + fn_szNameOf(r.ucSender) + " " + *p_szText;
}

uint8_t fn_ucIdOf(const std::string& szName)
{
    if (szName == "all") return 254;
    for (uint16_t i = 0; i < NetLib_uwGetMaxPlayers(); ++i) {
        const tdstNetPlayer* p = NetLib_pGetPlayerSlot(i);
        if (p->ucId != 255 && fn_szNameOf(p->ucId) == szName) return p->ucId;
    }
    return 255;
}

uint8_t fn_eJoinFilter(const tdstNetPlayer* p, int32_t* p_lReason)
{
    std::string s = fn_szData(p->p_ucData, p->ucDataSize);
    if (!g_szVersion.empty() && s.compare(0, g_szVersion.size() + 1, g_szVersion + ":") != 0) {
        *p_lReason = g_lVersionReason;
        return NETLIB_NO;
    }
    return NETLIB_YES;
}

// Only hosted sessions (they carry session data); counts the answers kept.
uint32_t g_ulEnumAnswers = 0;
uint8_t fn_eSessionFilter(const tdstNetSession* s)
{
    if (!s->ucDataSize) return NETLIB_NO;
    ++g_ulEnumAnswers;
    return NETLIB_YES;
}

void fn_vEnd(uint8_t ucDest, uint8_t ucTag, uint8_t ucReason, uint32_t)
{
    if (ucReason == 2) ++g_ulAcks;
    fn_vSay("end " + fn_szNameOf(ucDest) + " " + std::to_string(ucTag) + " " + std::to_string(ucReason));
}

uint8_t fn_eSend(const std::string& szTo, const std::string& szMode, const std::string& szText)
{
    tdstNetSendRequest r{};
    r.ucDestination = fn_ucIdOf(szTo);
    r.p_vData = szText.data();
    r.uwSize = uint16_t(szText.size());
    r.ucReliability = szMode == "rel" ? 1 : 255;
    r.lGiveUpTime = g_lGiveUpTime;
    r.lResendInterval = 100;
    r.ucTag = ++g_ucTag;
    r.pfnEnd = fn_vEnd;
    return NetLib_eSendMessage(&r);
}

// Pumps until the test holds or the time runs out.
template <class F>
bool fn_bPumpUntil(uint32_t ulMs, F fnTest)
{
    uint32_t ulStart = NetLib_ulSystemTickCount();
    for (;;) {
        NetLib_vUpdate();
        if (fnTest()) return true;
        fn_vTransportIdle();
        if (NetLib_ulSystemTickCount() - ulStart > ulMs) return false;
    }
}

bool fn_bFileExists(const std::string& szName)
{
    struct stat st;
    return stat((g_szDir + "/" + szName).c_str(), &st) == 0;
}

std::string fn_szRest(std::istringstream& in)
{
    std::string s;
    std::getline(in, s);
    size_t i = s.find_first_not_of(' ');
    return i == std::string::npos ? "" : s.substr(i);
}

void fn_vRun(const std::string& szCommand)
{
    std::istringstream in(szCommand);
    std::string c;
    in >> c;
    if (c == "playerdata") {
        std::string s = fn_szRest(in);
        fn_vSay("playerdata " + std::to_string(NetLib_eSetMyPlayerData(uint8_t(s.size()), s.data(), 1)));
    } else if (c == "sessiondata") {
        std::string s = fn_szRest(in);
        fn_vSay("sessiondata " + std::to_string(NetLib_eSetSessionData(uint8_t(s.size()), s.data(), 1)));
    } else if (c == "version") {
        in >> g_szVersion >> g_lVersionReason;
        NetLib_vSetJoinRequestCallback(fn_eJoinFilter);
    } else if (c == "autoaccept") {
        int n;
        in >> n;
        NetLib_vSetAutoAcceptPlayers(uint8_t(n));
    } else if (c == "touch") {
        std::string s;
        in >> s;
        std::ofstream(g_szDir + "/" + s).put('\n');
    } else if (c == "waitfile") {
        std::string s;
        uint32_t ms;
        in >> s >> ms;
        if (!fn_bPumpUntil(ms, [&] { return fn_bFileExists(s); })) fn_vSay("waitfile-timeout " + s);
    } else if (c == "linger") {
        // Waits for the file as a game goes on playing: taking (unshown) the
        // messages that come, so a resent copy whose first acknowledgement
        // was lost is acknowledged again.
        std::string s;
        uint32_t ms;
        in >> s >> ms;
        if (!fn_bPumpUntil(ms, [&] {
                std::string szText;
                while (!fn_szTakeMessage(&szText).empty()) {
                }
                return fn_bFileExists(s);
            }))
            fn_vSay("linger-timeout " + s);
    } else if (c == "pump") {
        uint32_t ms;
        in >> ms;
        fn_bPumpUntil(ms, [] { return false; });
    } else if (c == "enum") {
        // Waits for answers from as many members as asked, so every member's
        // own route is known before joining.
        uint32_t ms, ulAnswers = 1;
        in >> ms >> ulAnswers;
        NetLib_vSetSessionFilterCallback(fn_eSessionFilter);
        g_ulEnumAnswers = 0;
        // Requests repeat seldom, so each member's answer is counted once.
        uint8_t e = NetLib_eStartSessionEnumeration(16, 5000, 255);
        uint16_t n = 0;
        tdstNetSession* t = nullptr;
        fn_bPumpUntil(ms, [&] {
            return NetLib_eGetEnumeratedSessions(&n, &t) == 11 && n > 0 && g_ulEnumAnswers >= ulAnswers;
        });
        NetLib_vStopSessionEnumeration();
        fn_vSay("enum " + std::to_string(e) + " found=" + std::to_string(n));
        for (uint16_t i = 0; i < n; ++i)
            fn_vSay("session players=" + std::to_string(t[i].uwPlayerCount) +
                    " data=" + fn_szData(t[i].p_ucData, t[i].ucDataSize));
    } else if (c == "join") {
        uint32_t ms;
        in >> ms;
        uint16_t n = 0;
        tdstNetSession* t = nullptr;
        NetLib_eGetEnumeratedSessions(&n, &t);
        tdstNetJoinRequest r{ms, n ? t[0].ucId : uint8_t(255), 0};
        uint8_t e = NetLib_eJoinSession(&r);
        fn_vSay("join " + std::to_string(e) + " reason=" + std::to_string(r.ulRefusalReason) +
                " players=" + std::to_string(NetLib_uwGetNumberOfPlayers()));
    } else if (c == "accept") {
        uint32_t ms;
        in >> ms;
        uint8_t a_ucData[255];
        tdstNetAcceptRequest r{ms, 255, a_ucData, 0};
        uint8_t e = NetLib_eAcceptPlayer(&r);
        fn_vSay("accept " + std::to_string(e) + " " + (e ? "" : fn_szNameOf(r.ucPlayer)));
    } else if (c == "waitjoinstate") {
        uint32_t s, ms;
        in >> s >> ms;
        bool b = fn_bPumpUntil(ms, [&] { return NetLib_ucGetJoinState() == s; });
        fn_vSay("joinstate " + std::string(b ? "" : "timeout ") + std::to_string(NetLib_ucGetJoinState()));
    } else if (c == "waitplayers") {
        uint32_t n, ms;
        in >> n >> ms;
        fn_bPumpUntil(ms, [&] { return NetLib_uwGetNumberOfPlayers() == n; });
        fn_vSay("players " + std::to_string(NetLib_uwGetNumberOfPlayers()));
    } else if (c == "waitsession") {
        uint32_t ms;
        in >> ms;
        std::string s = fn_szRest(in);
        fn_bPumpUntil(ms, [&] {
            uint8_t a[255], n = 255;
            return NetLib_eGetSessionData(&n, a) == 0 && fn_szData(a, n) == s;
        });
    } else if (c == "waitplayerdata") {
        uint32_t ms;
        in >> ms;
        std::string s = fn_szRest(in);
        fn_bPumpUntil(ms, [&] {
            for (uint16_t i = 0; i < NetLib_uwGetMaxPlayers(); ++i) {
                const tdstNetPlayer* p = NetLib_pGetPlayerSlot(i);
                if (p->ucId != 255 && fn_szData(p->p_ucData, p->ucDataSize) == s) return true;
            }
            return false;
        });
    } else if (c == "show") {
        uint8_t a[255], n = 255;
        NetLib_eGetSessionData(&n, a);
        fn_vSay("session " + fn_szData(a, n));
        std::vector<std::string> v;
        for (uint16_t i = 0; i < NetLib_uwGetMaxPlayers(); ++i) {
            const tdstNetPlayer* p = NetLib_pGetPlayerSlot(i);
            if (p->ucId != 255) v.push_back(fn_szData(p->p_ucData, p->ucDataSize));
        }
        std::sort(v.begin(), v.end());
        for (auto& s : v) fn_vSay("player " + s);
    } else if (c == "send") {
        std::string szTo, szMode, szText;
        in >> szTo >> szMode;
        szText = fn_szRest(in);
        fn_vSay("send " + std::to_string(fn_eSend(szTo, szMode, szText)));
    } else if (c == "sendmany") {
        // Numbered messages "<prefix>-<i>", each followed by 2 ms of pumping
        // as a game frame would (a burst beyond the receivers' queues would be
        // bounced); how many the library refused.
        std::string szTo, szMode, szPrefix;
        uint32_t n;
        in >> szTo >> szMode >> n >> szPrefix;
        uint32_t ulRefused = 0;
        for (uint32_t i = 0; i < n; ++i) {
            if (fn_eSend(szTo, szMode, szPrefix + "-" + std::to_string(i)) != 0) ++ulRefused;
            fn_bPumpUntil(2, [] { return false; });
        }
        fn_vSay("sendmany " + szPrefix + " refused=" + std::to_string(ulRefused));
    } else if (c == "giveup") {
        in >> g_lGiveUpTime;
    } else if (c == "recvall") {
        // Takes messages until every "<prefix>-<i>" below n came from that
        // player, then on until the named file appears (the sender has every
        // acknowledgement: a message is acknowledged when it is taken, so
        // copies resent meanwhile must be taken too); counts what came twice.
        std::string szFrom, szPrefix, szUntil;
        uint32_t n, ms;
        in >> szFrom >> szPrefix >> n >> ms >> szUntil;
        std::vector<uint32_t> a_ulSeen(n, 0);
        uint32_t ulGot = 0, ulDups = 0;
        fn_bPumpUntil(ms, [&] {
            char a[1024];
            for (;;) {
                tdstNetReceiveRequest r{254, sizeof a, 0, a, 0, 1};
                if (NetLib_eReceiveMessage(&r) != 0) break;
                std::string s(a, r.ulCapacity);
                if (fn_szNameOf(r.ucSender) != szFrom || s.compare(0, szPrefix.size() + 1, szPrefix + "-") != 0)
                    continue;
                uint32_t i = uint32_t(std::atoi(s.c_str() + szPrefix.size() + 1));
                if (i >= n) continue;
                if (a_ulSeen[i]++) ++ulDups;
                else ++ulGot;
            }
            return ulGot == n && fn_bFileExists(szUntil);
        });
        fn_vSay("recvall " + szPrefix + " got=" + std::to_string(ulGot) + "/" + std::to_string(n) +
                " dups=" + std::to_string(ulDups));
    } else if (c == "lost") {
        fn_vSay("lost " + std::to_string(fn_ulTestDatagramsLost()));
    } else if (c == "die") {
        // Killed: no shut-down, no goodbye; the system closes what it held.
        std::fflush(stdout);
        raise(SIGKILL);
    } else if (c == "recv") {
        // Takes messages until n different ones came: a reliable message
        // resent before its late acknowledgement came is received again, and
        // that copy is shown but not counted.
        uint32_t n, ms;
        in >> n >> ms;
        std::vector<std::string> v;
        std::set<std::string> stDifferent;
        fn_bPumpUntil(ms, [&] {
            std::string szText;
            if (const std::string szLine = fn_szTakeMessage(&szText); !szLine.empty()) {
                v.push_back(szLine);
                stDifferent.insert(szLine);
            }
            return stDifferent.size() >= n;
        });
        std::sort(v.begin(), v.end());
        for (auto& s : v) fn_vSay(s);
        if (stDifferent.size() < n) fn_vSay("recv-timeout");
    } else if (c == "recvuntil") {
        // A reliable message resent before its late acknowledgement came is
        // received again: take messages until the one named arrives.
        std::string szText;
        uint32_t ms;
        in >> szText >> ms;
        bool bSeen = false;
        fn_bPumpUntil(ms, [&] {
            std::string szGot;
            if (const std::string szLine = fn_szTakeMessage(&szGot); !szLine.empty()) {
                fn_vSay(szLine);
                bSeen = bSeen || szGot == szText;
            }
            return bSeen;
        });
        if (!bSeen) fn_vSay("recv-timeout");
    } else if (c == "waitacks") {
        uint32_t n, ms;
        in >> n >> ms;
        fn_bPumpUntil(ms, [&] { return g_ulAcks >= n; });
        fn_vSay("acks " + std::to_string(g_ulAcks) + " pending=" + std::to_string(NetLib_ulCountPending()));
    } else if (c == "loss") {
        in >> fn_stTestLink().ulLossPercent;
    } else if (c == "delay") {
        in >> fn_stTestLink().ulDelayMs >> fn_stTestLink().ulJitterMs;
    } else if (c == "cut") {
        uint16_t k;
        in >> k;
        fn_vCutTestLink(k);
    } else if (c == "measure") {
        uint32_t n, ms;
        in >> n >> ms;
        fn_vSay("measure " + std::to_string(NetLib_eMeasureLatency(uint16_t(n), ms)));
        for (uint16_t i = 0; i < NetLib_uwGetMaxPlayers(); ++i) {
            const tdstNetPlayer* p = NetLib_pGetPlayerSlot(i);
            if (p->ucId == 255 || i == NetLib_uwGetLocalIndex()) continue;
            uint16_t uwCount = 0;
            int32_t lDelay = NetLib_lGetPlayerLatency(p->ucId, &uwCount);
            int32_t lTheirs = NetLib_lLocalTimeToPlayer(p->ucId, 1000000);
            fn_vSay("latency " + fn_szNameOf(p->ucId) + " count=" + std::to_string(uwCount) +
                    " delay=" + std::to_string(lDelay) + " theirs=" + std::to_string(lTheirs - 1000000));
        }
    } else if (c == "routes") {
        // Where each player is reached, and whose broadcasts go to whom.
        std::string s = "routes";
        for (uint16_t i = 0; i < NetLib_uwGetMaxPlayers(); ++i) {
            const tdstNetPlayer* p = NetLib_pGetPlayerSlot(i);
            if (p->ucId == 255 || i == NetLib_uwGetLocalIndex()) continue;
            const tdstNetRoute* r = NetLib_pGetRoute(NetLib_iFindRoute(p->ucId));
            s += " " + fn_szNameOf(p->ucId) + "@" + (r ? std::to_string(r->wChannel) : "-");
        }
        for (uint16_t i = 0; i < NetLib_uwGetMaxPlayers(); ++i) {
            const tdstNetPlayer* p = NetLib_pGetPlayerSlot(i);
            if (p->ucId == 255) continue;
            const uint8_t* m;
            uint8_t n;
            NetLib_vGetGroup(p->ucId, &m, &n);
            s += " " + fn_szNameOf(p->ucId) + ":[";
            for (uint8_t k = 0; k < n; ++k) s += (k ? "," : "") + fn_szNameOf(m[k]);
            s += "]";
        }
        fn_vSay(s);
    } else if (c == "leave") {
        NetLib_vLeaveSession();
        fn_vSay("left players=" + std::to_string(NetLib_uwGetNumberOfPlayers()));
    } else {
        fn_vSay("unknown " + c);
    }
}
}  // namespace

int main(int argc, char** argv)
{
    uint16_t uwMe = 0;
    int iId = -1;
    uint32_t ulMemoryKb = 1024;
    std::vector<uint16_t> a_uwPeers;
    std::string szTransport = "test", szPort, szMaster;
    int i = 1;
    for (; i < argc; ++i) {
        std::string a = argv[i];
        if (a == "--") {
            ++i;
            break;
        }
        const char* v = i + 1 < argc ? argv[++i] : "";
        if (a == "--dir") g_szDir = v;
        else if (a == "--me") uwMe = uint16_t(std::atoi(v));
        else if (a == "--id") iId = std::atoi(v);
        else if (a == "--skew") g_lSkew = std::atoi(v);
        else if (a == "--memory") ulMemoryKb = uint32_t(std::atoi(v));
        else if (a == "--transport") szTransport = v;
        else if (a == "--port") szPort = v;
        else if (a == "--master") szMaster = v;
        else if (a == "--peers") {
            std::istringstream in(v);
            std::string p;
            while (std::getline(in, p, ',')) a_uwPeers.push_back(uint16_t(std::atoi(p.c_str())));
        }
    }
    if (NetLib_eInitializeGlobalData(ulMemoryKb * 1024, 0, 0, 0) != 0) return 2;
    g_ulRandomState = 7919u * uwMe + 1;
    NetLib_vSetRandomCallback(fn_ulRandom);
    NetLib_vSetClockCallback(fn_ulClock, 1000);
    if (iId >= 0) {
        NetLib_vSetSessionId(uint8_t(iId));
        NetLib_vSetLocalId(uint8_t(iId));
    }
    NetLib_eSetMaxPlayers(8);
    NetLib_vSetJoinTimeOut(15000);
    NetLib_vSetAutoAcceptPlayers(1);
    if (szTransport == "test") {
        if (!fn_bOpenTestTransport(g_szDir, uwMe, a_uwPeers, 12345u + uwMe)) return 3;
    } else {
        std::string szError = fn_szOpenTransport(szTransport, szPort, szMaster);
        if (!szError.empty()) {
            fn_vSay("transport " + szError);
            return 3;
        }
    }
    for (; i < argc; ++i) {
        if (!fn_bTransportCommand(argv[i], fn_vSay)) fn_vRun(argv[i]);
    }
    fn_vSay("done");
    NetLib_vDesInitializeGlobalData();
    if (szTransport == "test") fn_vCloseTestTransport();
    else fn_vCloseTransport();
    return 0;
}
