// tests/tools/lobby/lobby_test.cpp — dmlobby's server on loopback, spoken to
// by plain sockets: a client that never reads delays nobody and is dropped;
// every way a player leaves is announced to the others and a master who
// left is replaced; the service's limits; the config checks.
#include "fixture_tree.h"
#include "ipv6_loopback.h"
#include "lobby.h"
#include "kqwire.h"
#include "tempdir.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <arpa/inet.h>
#include <atomic>
#include <chrono>
#include <cstring>
#include <ctime>
#include <fcntl.h>
#include <functional>
#include <memory>
#include <netdb.h>
#include <netinet/in.h>
#include <optional>
#include <poll.h>
#include <string>
#include <sys/socket.h>
#include <thread>
#include <unistd.h>
#include <vector>

using namespace kqwire;
using Clock = std::chrono::steady_clock;

namespace {

// How long a reply the server owes may take: only a hung server takes this
// long, a loaded machine seconds; an answer ends the wait at once.
constexpr int k_iReplyMs = 20000;

int64_t fn_llMsSince(Clock::time_point t)
{
    return std::chrono::duration_cast<std::chrono::milliseconds>(Clock::now() - t).count();
}

// A game's end of the wire, as bare as the protocol: frames out, frames in.
class WireClient {
public:
    // iReceiveBuffer > 0: a small window, so what the server sends piles up
    // soon. szHost: the server's numeric address; szFrom: the address it
    // comes from (another loopback one stands for another host).
    explicit WireClient(uint16_t uwPort, int iReceiveBuffer = 0, const char* szHost = "127.0.0.1", const char* szFrom = nullptr)
    {
        sockaddr_in6 a6{};
        sockaddr_in a{};
        const bool b6 = inet_pton(AF_INET6, szHost, &a6.sin6_addr) == 1;
        m_iSocket = socket(b6 ? AF_INET6 : AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
        if (iReceiveBuffer > 0)
            setsockopt(m_iSocket, SOL_SOCKET, SO_RCVBUF, &iReceiveBuffer, sizeof iReceiveBuffer);
        // A send never hangs a test: one second at most.
        timeval stLimit{1, 0};
        setsockopt(m_iSocket, SOL_SOCKET, SO_SNDTIMEO, &stLimit, sizeof stLimit);
        if (szFrom) {
            sockaddr_in stFrom{};
            stFrom.sin_family = AF_INET;
            inet_pton(AF_INET, szFrom, &stFrom.sin_addr);
            bind(m_iSocket, reinterpret_cast<sockaddr*>(&stFrom), sizeof stFrom);
        }
        a6.sin6_family = AF_INET6;
        a6.sin6_port = htons(uwPort);
        a.sin_family = AF_INET;
        a.sin_port = htons(uwPort);
        inet_pton(AF_INET, szHost, &a.sin_addr);
        m_bConnected = b6 ? connect(m_iSocket, reinterpret_cast<sockaddr*>(&a6), sizeof a6) == 0
                          : connect(m_iSocket, reinterpret_cast<sockaddr*>(&a), sizeof a) == 0;
    }
    ~WireClient()
    {
        if (m_iSocket >= 0)
            close(m_iSocket);
    }
    WireClient(const WireClient&) = delete;
    WireClient& operator=(const WireClient&) = delete;

    bool connected() const { return m_bConnected; }
    bool sendBytes(const std::vector<uint8_t>& a)
    {
        size_t ulDone = 0;
        while (ulDone < a.size()) {
            const ssize_t l = send(m_iSocket, a.data() + ulDone, a.size() - ulDone, MSG_NOSIGNAL);
            if (l <= 0)
                return false;
            ulDone += size_t(l);
        }
        return true;
    }
    bool sendFrame(uint8_t ucType, const std::vector<uint8_t>& a_ucBody = {}) { return sendBytes(fn_a_ucFrame(ucType, a_ucBody)); }
    bool registerAs(const std::string& szName) { return sendFrame(C_REGISTER, std::vector<uint8_t>(szName.begin(), szName.end())); }
    // A game message to everyone: its service id, then its wire form (time
    // stamp, id byte, payload).
    bool sendToAll(uint8_t ucId, const std::vector<uint8_t>& a_ucPayload = {0})
    {
        std::vector<uint8_t> a{ucId, 0, 0, 0, 0, ucId};
        a.insert(a.end(), a_ucPayload.begin(), a_ucPayload.end());
        return sendFrame(C_TO_ALL, a);
    }

    // The next frame of that type (others before it are passed over and
    // kept in the order they came); none within iMs.
    std::optional<tdstFrame> await(uint8_t ucType, int iMs, const std::function<bool(const tdstFrame&)>& fnMatch = {})
    {
        const Clock::time_point tStart = Clock::now();
        for (;;) {
            for (size_t i = 0; i < m_a_stFrames.size(); ++i)
                if (m_a_stFrames[i].ucType == ucType && (!fnMatch || fnMatch(m_a_stFrames[i]))) {
                    tdstFrame st = m_a_stFrames[i];
                    m_a_stFrames.erase(m_a_stFrames.begin() + long(i));
                    return st;
                }
            const int64_t llLeft = iMs - fn_llMsSince(tStart);
            if (llLeft <= 0 || !takeIn(int(llLeft)))
                return std::nullopt;
        }
    }
    std::optional<tdstFrame> awaitId(uint8_t ucType, uint16_t uwId, int iMs)
    {
        return await(ucType, iMs, [uwId](const tdstFrame& f) { return f.a_ucBody.size() >= 2 && fn_uwGet16(f.a_ucBody.data()) == uwId; });
    }
    // Registers and returns the id the server gave.
    std::optional<uint16_t> join(const std::string& szName)
    {
        if (!registerAs(szName))
            return std::nullopt;
        const std::optional<tdstFrame> st = await(S_MY_ID, k_iReplyMs);
        if (!st || st->a_ucBody.size() < 2)
            return std::nullopt;
        return fn_uwGet16(st->a_ucBody.data());
    }
    // True once the server has closed the connection, within iMs.
    bool closedWithin(int iMs)
    {
        const Clock::time_point tStart = Clock::now();
        while (!m_bClosed && fn_llMsSince(tStart) < iMs)
            takeIn(int(iMs - fn_llMsSince(tStart)));
        return m_bClosed;
    }
    // Gone at once, with a reset: what the server sends it next fails.
    void reset()
    {
        linger stLinger{1, 0};
        setsockopt(m_iSocket, SOL_SOCKET, SO_LINGER, &stLinger, sizeof stLinger);
        close(m_iSocket);
        m_iSocket = -1;
    }
    void hangUp()
    {
        close(m_iSocket);
        m_iSocket = -1;
    }
    int socketFd() const { return m_iSocket; }

private:
    // False once nothing more can come.
    bool takeIn(int iMs)
    {
        if (m_bClosed || m_iSocket < 0)
            return false;
        pollfd st{m_iSocket, POLLIN, 0};
        if (poll(&st, 1, std::max(iMs, 0)) <= 0)
            return true;
        uint8_t a_ucBuffer[8192];
        const ssize_t l = recv(m_iSocket, a_ucBuffer, sizeof a_ucBuffer, MSG_DONTWAIT);
        if (l <= 0) {
            if (l < 0 && (errno == EAGAIN || errno == EINTR))
                return true;
            m_bClosed = true;
            return false;
        }
        m_a_ucBuffer.insert(m_a_ucBuffer.end(), a_ucBuffer, a_ucBuffer + l);
        if (!fn_bTakeFrames(m_a_ucBuffer, m_a_stFrames))
            m_bClosed = true;
        return true;
    }

    int m_iSocket = -1;
    bool m_bConnected = false;
    bool m_bClosed = false;
    std::vector<uint8_t> m_a_ucBuffer;
    std::vector<tdstFrame> m_a_stFrames;
};

// The server on loopback, its log in the test's folder.
class LobbyServer {
public:
    explicit LobbyServer(tdstLobbyConfig st = {})
    {
        st.uwPort = 0;
        m_p_stLog = std::fopen((m_dir / "lobby.log").c_str(), "w");
        m_stLobby.p_stLog = m_p_stLog;
        m_bStarted = Lobby_Start(&m_stLobby, st);
    }
    ~LobbyServer()
    {
        stop();
        Lobby_Close(&m_stLobby);
        if (m_p_stLog)
            std::fclose(m_p_stLog);
    }
    bool started() const { return m_bStarted; }
    uint16_t port() const { return m_stLobby.uwPort; }
    tdstLobby& lobby() { return m_stLobby; }
    // Served by a thread of its own until stop().
    void runInBackground()
    {
        m_thread = std::thread([this] { Lobby_Run(&m_stLobby); });
    }
    // Started and served in the background; the failure says why not.
    ::testing::AssertionResult serving()
    {
        if (!m_bStarted) return ::testing::AssertionFailure() << "the server did not start: " << m_stLobby.szError;
        runInBackground();
        return ::testing::AssertionSuccess();
    }
    void stop()
    {
        if (!m_thread.joinable())
            return;
        m_stLobby.bStop = true;
        m_thread.join();
    }
    // Served by the test's own thread, round by round.
    void serve(int iMs)
    {
        const Clock::time_point tStart = Clock::now();
        while (fn_llMsSince(tStart) < iMs)
            Lobby_RunOnce(&m_stLobby, 5);
    }
    std::string log() const { return fn_szReadWholeFile(m_dir / "lobby.log"); }

private:
    TempDir m_dir{"dmlobby"};
    FILE* m_p_stLog = nullptr;
    tdstLobby m_stLobby;
    std::thread m_thread;
    bool m_bStarted = false;
};

} // namespace

// One client asks and asks and reads nothing, as a stalled game would: the
// two others still join, hear each other's start of the race and get the
// time while the slow one piles up answers; it is dropped as a lost player
// and the others are told. A server that waited on it would answer them
// only once it gave up on the slow one: every answer must come before the
// others hear it left. Its stall limit is a multiple of a control client's
// round trip in the same run, so a loaded machine leaves the rounds as much
// time as an idle one.
TEST(LobbyService, AClientThatNeverReadsDelaysNobodyAndIsDroppedAsLost)
{
    int64_t llControlMs = 0;
    {
        LobbyServer stControlServer;
        ASSERT_TRUE(stControlServer.serving());
        WireClient stControl(stControlServer.port());
        ASSERT_TRUE(stControl.join("Control"));
        for (int i = 0; i < 5; ++i) {
            const Clock::time_point t = Clock::now();
            ASSERT_TRUE(stControl.sendFrame(C_TIME));
            ASSERT_TRUE(stControl.await(S_TIME, k_iReplyMs));
            llControlMs = std::max(llControlMs, fn_llMsSince(t));
        }
    }
    tdstLobbyConfig stConfig;
    stConfig.ulStallLimitMs = uint32_t(std::clamp<int64_t>(200 * llControlMs, 6000, 30000));
    LobbyServer stServer(stConfig);
    ASSERT_TRUE(stServer.serving());

    WireClient stAnn(stServer.port());
    const std::optional<uint16_t> uwAnn = stAnn.join("Ann");
    ASSERT_TRUE(uwAnn);
    WireClient stSlow(stServer.port(), 4096);
    ASSERT_TRUE(stSlow.registerAs("Slow"));
    const std::optional<tdstFrame> stSlowSeen = stAnn.await(S_NEW_PLAYER, k_iReplyMs);
    ASSERT_TRUE(stSlowSeen);
    const uint16_t uwSlow = fn_uwGet16(stSlowSeen->a_ucBody.data());
    // Time requests, a thousand a send, for at most 20 s or until the server
    // closes on it.
    std::atomic<bool> bFlooding{true};
    std::atomic<long> lAsked{0};
    std::thread stFlood([&] {
        std::vector<uint8_t> a;
        for (int i = 0; i < 1000; ++i) {
            const std::vector<uint8_t> f = fn_a_ucFrame(C_TIME, {});
            a.insert(a.end(), f.begin(), f.end());
        }
        const Clock::time_point tStart = Clock::now();
        while (bFlooding && fn_llMsSince(tStart) < 20000 && stSlow.sendBytes(a))
            lAsked += 1000;
    });
    std::this_thread::sleep_for(std::chrono::milliseconds(300));

    WireClient stBob(stServer.port());
    const std::optional<uint16_t> uwBob = stBob.join("Bob");
    ASSERT_TRUE(uwBob);
    auto fn_bSlowStillIn = [&](WireClient& c) { return !c.awaitId(S_PLAYER_LEFT, uwSlow, 0); };
    EXPECT_TRUE(fn_bSlowStillIn(stBob)) << "Bob's registration waited for the slow one";
    // For two seconds and more: the master's messages and the clock, every
    // answer ahead of the slow one's departure.
    for (int iRound = 0; iRound < 8; ++iRound) {
        SCOPED_TRACE(iRound);
        ASSERT_TRUE(stAnn.sendToAll(iRound == 7 ? 12 : 3));
        ASSERT_TRUE(stBob.await(S_PERSONAL, k_iReplyMs, [&](const tdstFrame& f) { return fn_uwGet16(f.a_ucBody.data() + 1) == *uwAnn; }))
            << "Ann's message to Bob";
        EXPECT_TRUE(fn_bSlowStillIn(stBob)) << "Ann's message waited for the slow one";
        for (WireClient* p : {&stAnn, &stBob}) {
            ASSERT_TRUE(p->sendFrame(C_TIME));
            EXPECT_TRUE(p->await(S_TIME, k_iReplyMs)) << "the time";
            EXPECT_TRUE(fn_bSlowStillIn(*p)) << "the time waited for the slow one";
        }
        std::this_thread::sleep_for(std::chrono::milliseconds(250));
    }
    EXPECT_GT(lAsked, 10000) << "the slow client asked a lot";
    // It takes none of its answers for the stall limit.
    const int iLeftMs = int(stConfig.ulStallLimitMs) + k_iReplyMs;
    EXPECT_TRUE(stAnn.awaitId(S_PLAYER_LEFT, uwSlow, iLeftMs)) << "Ann is told the slow one left";
    EXPECT_TRUE(stBob.awaitId(S_PLAYER_LEFT, uwSlow, iLeftMs)) << "Bob is told the slow one left";
    bFlooding = false;
    stFlood.join();
    stServer.stop();
    EXPECT_EQ(stServer.lobby().iRegistered, 2);
    const std::string szLog = stServer.log();
    EXPECT_NE(szLog.find("player " + std::to_string(uwSlow) + " \"Slow\" left"), std::string::npos) << szLog;
    EXPECT_NE(szLog.find("race start: the master, player " + std::to_string(*uwAnn) + " \"Ann\""), std::string::npos) << szLog;
}

// The master's connection is reset; the next message the server passes on
// to it fails in the send: Bob is told the master left and becomes master.
// Bob connected first, so the server reads his message before it looks at
// the master's socket: the send, not the read, finds the master gone.
TEST(LobbyService, AMasterWhoseSendFailsIsAnnouncedAndTheOtherBecomesMaster)
{
    LobbyServer stServer;
    ASSERT_TRUE(stServer.started());
    WireClient stBob(stServer.port());
    stServer.serve(50);
    WireClient stAnn(stServer.port());
    stServer.serve(50);
    ASSERT_TRUE(stAnn.registerAs("Ann"));
    stServer.serve(50);
    ASSERT_TRUE(stBob.registerAs("Bob"));
    stServer.serve(50);
    const std::optional<tdstFrame> stAnnId = stAnn.await(S_MY_ID, k_iReplyMs);
    const std::optional<tdstFrame> stBobId = stBob.await(S_MY_ID, k_iReplyMs);
    ASSERT_TRUE(stAnnId && stBobId);
    const uint16_t uwAnn = fn_uwGet16(stAnnId->a_ucBody.data()), uwBob = fn_uwGet16(stBobId->a_ucBody.data());
    ASSERT_EQ(stServer.lobby().uwMaster, uwAnn);

    stAnn.reset();
    ASSERT_TRUE(stBob.sendToAll(3));
    std::this_thread::sleep_for(std::chrono::milliseconds(50));
    Lobby_RunOnce(&stServer.lobby(), 0);
    EXPECT_TRUE(stBob.awaitId(S_PLAYER_LEFT, uwAnn, k_iReplyMs));
    EXPECT_TRUE(stBob.awaitId(S_NEW_MASTER, uwBob, k_iReplyMs));
    EXPECT_EQ(stServer.lobby().uwMaster, uwBob);
    EXPECT_EQ(stServer.lobby().iRegistered, 1);
    const std::string szLog = stServer.log();
    EXPECT_NE(szLog.find("player " + std::to_string(uwAnn) + " \"Ann\" left (connection 2): send failed"), std::string::npos)
        << szLog;
    EXPECT_NE(szLog.find("master is now player " + std::to_string(uwBob) + " \"Bob\""), std::string::npos) << szLog;
}

namespace {

// A way for a player to leave the game, and what the log gives as the reason.
struct tdstLeaving {
    const char* szName;
    bool bMasterLeaves;   // else the master drops Bob
    std::function<void(WireClient& stLeaver, WireClient& stMaster, uint16_t uwLeaver)> fnLeave;
    const char* szReason;
};

void PrintTo(const tdstLeaving& st, std::ostream* p_os)
{
    *p_os << st.szName;
}

const tdstLeaving k_a_stLeavings[] = {
    {"HangsUp", true, [](WireClient& c, WireClient&, uint16_t) { c.hangUp(); }, "hung up"},
    {"SaysItLeaves", true, [](WireClient& c, WireClient&, uint16_t) { c.sendFrame(C_LEAVE); }, "left the game"},
    {"SendsAFrameTooLong", true, [](WireClient& c, WireClient&, uint16_t) { c.sendBytes({0xFF, 0xFF, 0, 0, C_TIME}); },
     "sent a broken frame"},
    {"SendsAnUnknownMessage", true, [](WireClient& c, WireClient&, uint16_t) { c.sendFrame(99, {1}); },
     "broke the protocol (message 99)"},
    {"RegistersTwice", true, [](WireClient& c, WireClient&, uint16_t) { c.registerAs("Again"); },
     "broke the protocol (message 2)"},
    {"IsDroppedByTheMaster", false,
     [](WireClient&, WireClient& stMaster, uint16_t uwLeaver) {
         std::vector<uint8_t> a{21};
         fn_vPut16(a, uwLeaver);
         stMaster.sendFrame(C_TO_SERVER, a);
     },
     "dropped by the master"},
};

class LobbyLeaving : public ::testing::TestWithParam<tdstLeaving> {};

} // namespace

// Ann (the master), Bob and Cid are in the game; one leaves. The ones still
// in are told, the count follows, and when the master left Bob, next in,
// is master.
TEST_P(LobbyLeaving, EveryoneLeftIsToldAndAMasterWhoLeftIsReplaced)
{
    const tdstLeaving& stCase = GetParam();
    LobbyServer stServer;
    ASSERT_TRUE(stServer.serving());
    WireClient stAnn(stServer.port()), stBob(stServer.port()), stCid(stServer.port());
    const std::optional<uint16_t> uwAnn = stAnn.join("Ann"), uwBob = stBob.join("Bob"), uwCid = stCid.join("Cid");
    ASSERT_TRUE(uwAnn && uwBob && uwCid);
    ASSERT_TRUE(stAnn.awaitId(S_NEW_PLAYER, *uwCid, k_iReplyMs));
    WireClient& stLeaver = stCase.bMasterLeaves ? stAnn : stBob;
    const uint16_t uwLeaver = stCase.bMasterLeaves ? *uwAnn : *uwBob;
    stCase.fnLeave(stLeaver, stAnn, uwLeaver);
    WireClient& stOther = stCase.bMasterLeaves ? stBob : stAnn;
    EXPECT_TRUE(stOther.awaitId(S_PLAYER_LEFT, uwLeaver, k_iReplyMs));
    EXPECT_TRUE(stCid.awaitId(S_PLAYER_LEFT, uwLeaver, k_iReplyMs));
    if (stCase.bMasterLeaves) {
        EXPECT_TRUE(stBob.awaitId(S_NEW_MASTER, *uwBob, k_iReplyMs));
        EXPECT_TRUE(stCid.awaitId(S_NEW_MASTER, *uwBob, k_iReplyMs));
    }
    if (stCase.szReason != std::string("hung up")) {
        EXPECT_TRUE(stLeaver.closedWithin(2000)) << "the server closes on the one who left";
    }
    stServer.stop();
    EXPECT_EQ(stServer.lobby().iRegistered, 2);
    EXPECT_EQ(stServer.lobby().uwMaster, stCase.bMasterLeaves ? *uwBob : *uwAnn);
    const std::string szLog = stServer.log();
    EXPECT_NE(szLog.find("left (connection " + std::to_string(stCase.bMasterLeaves ? 1 : 2) + "): " + stCase.szReason),
              std::string::npos)
        << szLog;
}

INSTANTIATE_TEST_SUITE_P(EveryWayOut, LobbyLeaving, ::testing::ValuesIn(k_a_stLeavings),
                         [](const ::testing::TestParamInfo<tdstLeaving>& st) { return std::string(st.param.szName); });

// Beyond the most connections a newcomer is told so and closed; those in
// are still served.
TEST(LobbyService, ANewcomerBeyondTheMostConnectionsIsRefused)
{
    tdstLobbyConfig stConfig;
    stConfig.ulMaxConnections = 2;
    LobbyServer stServer(stConfig);
    ASSERT_TRUE(stServer.serving());
    WireClient stFirst(stServer.port()), stSecond(stServer.port());
    ASSERT_TRUE(stFirst.sendFrame(C_HELLO) && stFirst.await(S_GAME, k_iReplyMs));
    ASSERT_TRUE(stSecond.sendFrame(C_HELLO) && stSecond.await(S_GAME, k_iReplyMs));
    WireClient stThird(stServer.port());
    EXPECT_TRUE(stThird.await(S_REFUSED, k_iReplyMs));
    EXPECT_TRUE(stThird.closedWithin(2000));
    EXPECT_TRUE(stFirst.sendFrame(C_TIME) && stFirst.await(S_TIME, k_iReplyMs)) << "still served";
    stServer.stop();
    EXPECT_NE(stServer.log().find("refused a connection from 127.0.0.1:"), std::string::npos) << stServer.log();
}

// A game holds at most eight players: a ninth registration is refused and
// closed, nobody in the game hears of it, and once one of the eight has
// left a newcomer is taken again.
TEST(LobbyService, ANinthPlayerIsRefusedAndTheEightStayServed)
{
    tdstLobbyConfig stConfig;
    stConfig.ulMaxPerAddress = 16;
    stConfig.ulNewNamesPerMinute = 16;
    LobbyServer stServer(stConfig);
    ASSERT_TRUE(stServer.serving());
    std::vector<std::unique_ptr<WireClient>> a_stIn;
    for (int i = 0; i < k_iLobbyMaxPlayers; ++i) {
        a_stIn.push_back(std::make_unique<WireClient>(stServer.port()));
        ASSERT_TRUE(a_stIn.back()->join("P" + std::to_string(i)));
    }
    WireClient stNinth(stServer.port());
    ASSERT_TRUE(stNinth.registerAs("Ninth"));
    EXPECT_TRUE(stNinth.await(S_REFUSED, k_iReplyMs));
    EXPECT_FALSE(stNinth.await(S_MY_ID, 0));
    EXPECT_TRUE(stNinth.closedWithin(2000));
    EXPECT_FALSE(a_stIn[0]->await(S_NEW_PLAYER, 300, [](const tdstFrame& f) {
        return fn_szText(f.a_ucBody, 2, k_iNameSize) == "Ninth";
    })) << "the eight never hear of the ninth";
    EXPECT_EQ(stServer.lobby().iRegistered, k_iLobbyMaxPlayers);
    EXPECT_TRUE(a_stIn[0]->sendFrame(C_TIME) && a_stIn[0]->await(S_TIME, k_iReplyMs)) << "still served";
    a_stIn.back()->hangUp();
    ASSERT_TRUE(a_stIn[0]->await(S_PLAYER_LEFT, k_iReplyMs));
    WireClient stLater(stServer.port());
    EXPECT_TRUE(stLater.join("Later")) << "a place freed is taken again";
    stServer.stop();
    EXPECT_NE(stServer.log().find("refused \"Ninth\" (connection 9): the game has 8 players already"), std::string::npos)
        << stServer.log();
}

// A connection that asks for the game and never joins it is closed after
// the time allowed; a player in the game is not, however quiet.
TEST(LobbyService, AConnectionThatNeverJoinsIsClosedInTime)
{
    tdstLobbyConfig stConfig;
    stConfig.ulRegisterLimitMs = 1000;
    LobbyServer stServer(stConfig);
    ASSERT_TRUE(stServer.serving());
    WireClient stAnn(stServer.port());
    ASSERT_TRUE(stAnn.join("Ann"));
    // The limit counts from the server's accept, which follows the connect.
    const Clock::time_point t = Clock::now();
    WireClient stIdle(stServer.port());
    ASSERT_TRUE(stIdle.sendFrame(C_HELLO) && stIdle.await(S_GAME, k_iReplyMs));
    EXPECT_TRUE(stIdle.closedWithin(k_iReplyMs));
    EXPECT_GE(fn_llMsSince(t), 1000);
    EXPECT_TRUE(stAnn.sendFrame(C_TIME) && stAnn.await(S_TIME, k_iReplyMs)) << "the player stays";
    stServer.stop();
    EXPECT_NE(stServer.log().find("closed: not in the game after 1000 ms"), std::string::npos) << stServer.log();
}

// ---- the config ---------------------------------------------------------

namespace {

struct tdstConfigCase {
    const char* szName;
    std::string szFile;
    const char* szError;   // null: good; else a part of the one message
};

void PrintTo(const tdstConfigCase& st, std::ostream* p_os)
{
    *p_os << st.szName;
}

std::string fn_szConfig(const std::string& szLobby, const std::string& szGame)
{
    return "[LOBBY]\n" + szLobby + "[GAME]\n" + szGame;
}

const std::string k_szGame = "Description=Oval 0 1 0 daylight\nPlayers=2\n";

const tdstConfigCase k_a_stConfigCases[] = {
    {"Good", fn_szConfig("Address=127.0.0.1\nPort=4711\n", "Description=Hills 1 3 1 rain/snow\nPlayers=8\n"), nullptr},
    {"EveryInterfaceAndATrackInAnotherCase", fn_szConfig("Address=\nPort=1\n", "Description=oval 0 1 0 dusk\nPlayers=1\n"),
     nullptr},
    {"PortTooLarge", fn_szConfig("Port=99999\n", k_szGame), "Port=99999 is not a port (1 to 65535)"},
    {"PortZero", fn_szConfig("Port=0\n", k_szGame), "Port=0 is not a port"},
    {"PortNotANumber", fn_szConfig("Port=47x1\n", k_szGame), "Port=47x1 is not a port"},
    {"PortNegative", fn_szConfig("Port=-4711\n", k_szGame), "Port=-4711 is not a port"},
    {"AddressAName", fn_szConfig("Address=localhost\n", k_szGame), nullptr},
    {"AddressIPv6", fn_szConfig("Address=::1\n", k_szGame), nullptr},
    {"AddressIPv6InBrackets", fn_szConfig("Address=[::]\n", k_szGame), nullptr},
    {"AddressUnknown", fn_szConfig("Address=bad_name!\n", k_szGame),
     "Address=bad_name! is not an address or a host name this machine knows"},
    {"AddressHalfBracketed", fn_szConfig("Address=[::1\n", k_szGame), "Address=[::1 is not an address"},
    {"MaxPerAddressZero", fn_szConfig("MaxPerAddress=0\n", k_szGame), "MaxPerAddress=0 is not 1 to 64"},
    {"MaxPerAddressPastTheMostConnections", fn_szConfig("MaxPerAddress=65\n", k_szGame), "MaxPerAddress=65 is not 1 to 64"},
    {"NoPlayers", fn_szConfig("", "Players=0\n"), "Players=0 is not 1 to 8"},
    {"MorePlayersThanAGameHolds", fn_szConfig("", "Players=9\n"), "Players=9 is not 1 to 8"},
    {"UnknownTrack", fn_szConfig("", "Description=Harbour 0 1 0 dusk\n"),
     "Description=Harbour 0 1 0 dusk: the data set has no track Harbour (its tracks: Hills, Oval)"},
    {"UnknownWeather", fn_szConfig("", "Description=Oval 0 1 0 foggy\n"), "weather is foggy, not daylight"},
    {"MirroredNotAFlag", fn_szConfig("", "Description=Oval 2 1 0 night\n"), "mirrored is 2, not 0 or 1"},
    {"ReversedNotAFlag", fn_szConfig("", "Description=Oval 0 1 x night\n"), "reversed is x, not 0 or 1"},
    {"RaceKindNotANumber", fn_szConfig("", "Description=Oval 0 one 0 night\n"), "race kind is one"},
    {"DescriptionShort", fn_szConfig("", "Description=Oval 0 1 0\n"),
     "Description=Oval 0 1 0 is not \"track mirrored kind reversed weather\""},
    {"UnknownKey", fn_szConfig("", "Player=2\n"), "unknown key Player in [GAME]"},
    {"KeyInTheWrongSection", fn_szConfig("Players=2\n", k_szGame), "unknown key Players in [LOBBY]"},
    {"EveryProblemInOneMessage", fn_szConfig("Port=99999\nColour=red\n", "Players=12\n"),
     "Port=99999 is not a port (1 to 65535); unknown key Colour in [LOBBY]; Players=12 is not 1 to 8"},
};

class LobbyConfig : public ::testing::TestWithParam<tdstConfigCase> {};

} // namespace

TEST_P(LobbyConfig, IsTakenOrRefusedWithOneMessageNamingWhatIsWrong)
{
    const tdstConfigCase& stCase = GetParam();
    TempDir stDir("dmlobby-config");
    const std::filesystem::path path = stDir.write("dmlobby.ini", stCase.szFile);
    tdstLobbyConfig stConfig;
    std::string szError = "untouched";
    const bool bGood = Lobby_ReadConfig(path.string(), fn_GetStagedGameDir().string(), &stConfig, &szError);
    if (!stCase.szError) {
        EXPECT_TRUE(bGood) << szError;
        EXPECT_EQ(szError, "");
        return;
    }
    EXPECT_FALSE(bGood);
    EXPECT_EQ(szError.rfind(path.string() + ": ", 0), 0u) << szError;
    EXPECT_NE(szError.find(stCase.szError), std::string::npos) << szError;
    EXPECT_EQ(szError.find('\n'), std::string::npos) << "one line";
    // A refused file changes nothing.
    EXPECT_EQ(stConfig.uwPort, tdstLobbyConfig{}.uwPort);
    EXPECT_EQ(stConfig.szDescription, tdstLobbyConfig{}.szDescription);
}

INSTANTIATE_TEST_SUITE_P(Files, LobbyConfig, ::testing::ValuesIn(k_a_stConfigCases),
                         [](const ::testing::TestParamInfo<tdstConfigCase>& st) { return std::string(st.param.szName); });

TEST(LobbyConfigFile, TheValuesReadAreTheOnesServed)
{
    TempDir stDir("dmlobby-config");
    const std::filesystem::path path =
        stDir.write("dmlobby.ini", fn_szConfig("Address=127.0.0.1\nPort=4712\nMaxPerAddress=2\nLog=logs/dmlobby.log\n",
                                               "Description=Hills 1 3 1 rain/snow\nPlayers=8\n"));
    tdstLobbyConfig stConfig;
    std::string szError;
    ASSERT_TRUE(Lobby_ReadConfig(path.string(), fn_GetStagedGameDir().string(), &stConfig, &szError)) << szError;
    EXPECT_EQ(stConfig.szAddress, "127.0.0.1");
    EXPECT_EQ(stConfig.ulMaxPerAddress, 2u);
    // Files named by the config are found from its folder; the records
    // stand beside it unless it says otherwise.
    EXPECT_EQ(stConfig.szLogPath, (stDir / "logs/dmlobby.log").string());
    EXPECT_EQ(stConfig.szStatePath, (stDir / "dmlobby.state").string());
    tdstLobbyConfig stElsewhere;
    const std::filesystem::path pathElsewhere = stDir.write("other.ini", "[LOBBY]\nState=/var/lib/dmlobby/records\n");
    ASSERT_TRUE(Lobby_ReadConfig(pathElsewhere.string(), fn_GetStagedGameDir().string(), &stElsewhere, &szError)) << szError;
    EXPECT_EQ(stElsewhere.szStatePath, "/var/lib/dmlobby/records");
    EXPECT_EQ(stElsewhere.szLogPath, "");
    EXPECT_EQ(stConfig.uwPort, 4712);
    EXPECT_EQ(stConfig.szDescription, "Hills 1 3 1 rain/snow");
    EXPECT_EQ(stConfig.ucExpectedPlayers, 8);
    EXPECT_FALSE(Lobby_ReadConfig((stDir / "missing.ini").string(), fn_GetStagedGameDir().string(), &stConfig, &szError));
    EXPECT_EQ(szError, (stDir / "missing.ini").string() + ": cannot be read");
}

// ---- a hostile player, and a host's needs --------------------------------

namespace {

// A race's results as a game sends them at a championship race's end: the
// places in finishing order, each player's prize the game's share of its
// bonus total for the place.
struct tdstPlace {
    uint16_t uwId;
    int32_t lBonus;
};

std::vector<uint8_t> fn_a_ucTable(const std::vector<tdstPlace>& a_stPlaces)
{
    static const float k_a_fShares[] = {1.0f, 0.6f, 0.4f, 0.2f};
    std::vector<uint8_t> a{11, uint8_t(a_stPlaces.size())};
    for (size_t i = 0; i < a_stPlaces.size(); ++i) {
        const size_t ulAt = a.size();
        fn_vPut16(a, a_stPlaces[i].uwId);
        fn_vPut32(a, uint32_t(int32_t(float(a_stPlaces[i].lBonus) * (i < 4 ? k_a_fShares[i] : 0.0f))));
        fn_vPut32(a, 3);                             // laps
        fn_vPut32(a, uint32_t(a_stPlaces[i].lBonus)); // the three bonus values
        fn_vPut32(a, 0);
        fn_vPut32(a, 0);
        a.resize(ulAt + 61, 0);
    }
    a.resize(1 + 489, 0);
    return a;
}

// One entry, the sender's, winning lPrize; ucCount entries said.
std::vector<uint8_t> fn_a_ucResults(uint16_t uwId, int32_t lPrize, uint8_t ucCount = 1)
{
    std::vector<uint8_t> a = fn_a_ucTable({{uwId, lPrize}});
    a[1] = ucCount;
    return a;
}

// The master starts a race; the others have heard it when this returns.
void fn_vStartRace(WireClient& stMaster, const std::vector<WireClient*>& a_p_stOthers = {})
{
    ASSERT_TRUE(stMaster.sendToAll(12));
    for (WireClient* p : a_p_stOthers)
        ASSERT_TRUE(p->await(S_PERSONAL, k_iReplyMs, [](const tdstFrame& f) { return f.a_ucBody[0] == 12; }));
}

// The server's answer to results: 1 taken, 0 refused, -1 none.
int fn_iResultsAnswer(WireClient& c, const std::vector<uint8_t>& a_ucResults)
{
    if (!c.sendFrame(C_TO_SERVER, a_ucResults))
        return -1;
    const std::optional<tdstFrame> st =
        c.await(S_PERSONAL, k_iReplyMs, [](const tdstFrame& f) { return !f.a_ucBody.empty() && f.a_ucBody[0] == 106; });
    return st ? st->a_ucBody.back() : -1;
}

// The twelve counts of a record as a 102 answer or the S_INFOS record carries them.
std::vector<int32_t> fn_a_lCounts(const std::vector<uint8_t>& a, size_t ulAt)
{
    std::vector<int32_t> a_l;
    for (size_t i = 0; i < 12 && ulAt + 4 * i + 4 <= a.size(); ++i)
        a_l.push_back(int32_t(fn_ulGet32(a.data() + ulAt + 4 * i)));
    return a_l;
}

} // namespace

// A player sends the largest game messages as fast as it can while another
// reads slowly and a third normally. The flooder is held back, then dropped
// and announced; the slow reader, whose queue held mostly the flood, stays
// in the game and is served, and so is the control.
TEST(LobbyService, AFlooderIsHeldBackAndDroppedNeverTheSlowReaderItFloods)
{
    tdstLobbyConfig stConfig;
    stConfig.ulSendRate = 64u << 10;
    stConfig.ulSendBurst = 128u << 10;
    stConfig.ulFloodLimitMs = 1500;
    // A reader is dropped once 32 KiB of ordinary traffic waits for it for
    // two seconds: the flood alone would pass that many times over.
    stConfig.ulOutputLimit = 32u << 10;
    stConfig.ulStallLimitMs = 2000;
    LobbyServer stServer(stConfig);
    ASSERT_TRUE(stServer.serving());

    WireClient stControl(stServer.port());
    WireClient stSlow(stServer.port(), 4096);
    WireClient stFlooder(stServer.port());
    const std::optional<uint16_t> uwControl = stControl.join("Control"), uwSlow = stSlow.join("Slow");
    const std::optional<uint16_t> uwFlooder = stFlooder.join("Flooder");
    ASSERT_TRUE(uwControl && uwSlow && uwFlooder);

    // The slow one takes a kilobyte every 50 ms, on a thread of its own,
    // less than the flooder's rate brings it.
    std::atomic<bool> bSlowReads{true};
    std::vector<uint8_t> a_ucSlowBytes;
    std::vector<tdstFrame> a_stSlowFrames;
    bool bSlowClosed = false;
    auto fn_vSlowTakes = [&] {
        uint8_t a_uc[1024];
        const ssize_t l = recv(stSlow.socketFd(), a_uc, sizeof a_uc, MSG_DONTWAIT);
        bSlowClosed = bSlowClosed || l == 0;
        if (l > 0)
            a_ucSlowBytes.insert(a_ucSlowBytes.end(), a_uc, a_uc + l);
        fn_bTakeFrames(a_ucSlowBytes, a_stSlowFrames);
    };
    std::thread stSlowReader([&] {
        while (bSlowReads && !bSlowClosed) {
            fn_vSlowTakes();
            std::this_thread::sleep_for(std::chrono::milliseconds(50));
        }
    });
    std::thread stFlood([&] {
        const std::vector<uint8_t> a_ucPayload(k_ulMaxPersonal - k_ulMinPersonal, 0x55);
        const Clock::time_point tStart = Clock::now();
        while (fn_llMsSince(tStart) < 20000 && stFlooder.sendToAll(3, a_ucPayload)) {
        }
    });
    EXPECT_TRUE(stControl.awaitId(S_PLAYER_LEFT, *uwFlooder, 15000)) << "the flooder is dropped";
    EXPECT_TRUE(stFlooder.closedWithin(5000));
    stFlood.join();
    bSlowReads = false;
    stSlowReader.join();
    // The slow reader, at its pace, takes what is left for it and the time
    // it asks for.
    ASSERT_TRUE(stSlow.sendFrame(C_TIME));
    auto fn_bSlowGot = [&](uint8_t ucType) {
        return std::any_of(a_stSlowFrames.begin(), a_stSlowFrames.end(), [&](const tdstFrame& f) { return f.ucType == ucType; });
    };
    const Clock::time_point tAsked = Clock::now();
    while (!fn_bSlowGot(S_TIME) && !bSlowClosed && fn_llMsSince(tAsked) < 15000) {
        fn_vSlowTakes();
        std::this_thread::sleep_for(std::chrono::milliseconds(20));
    }
    EXPECT_TRUE(fn_bSlowGot(S_TIME)) << "the slow reader is still served";
    EXPECT_FALSE(bSlowClosed);
    EXPECT_FALSE(stControl.awaitId(S_PLAYER_LEFT, *uwSlow, 200));
    EXPECT_TRUE(stControl.sendFrame(C_TIME) && stControl.await(S_TIME, k_iReplyMs)) << "the control is still served";
    stServer.stop();
    EXPECT_EQ(stServer.lobby().iRegistered, 2);
    const std::string szLog = stServer.log();
    EXPECT_NE(szLog.find("player " + std::to_string(*uwFlooder) + " \"Flooder\" is held back"), std::string::npos) << szLog;
    EXPECT_NE(szLog.find("player " + std::to_string(*uwFlooder) + " \"Flooder\" left (connection 3): flooded the game"),
              std::string::npos)
        << szLog;
    EXPECT_EQ(szLog.find("\"Slow\" left"), std::string::npos) << szLog;
}

// Names that would forge or hide log lines: each join is one line, the
// name's every control character, byte above 127, quote and backslash as
// \xNN.
TEST(LobbyService, PlayerNamesCannotForgeOrHideLogLines)
{
    const struct {
        std::string szName, szLogged;
    } a_stNames[] = {
        {"E\n12:00 dmlobby: \"Ann\" left", "E\\x0A12:00 dmlobby: \\x22Ann\\x22 left"},
        {"Mal\r\x1b[2Kserver stopped", "Mal\\x0D\\x1B[2Kserver stopped"},
        {"B\\ob\x7f\xff", "B\\x5Cob\\x7F\\xFF"},
    };
    tdstLobbyConfig stConfig;
    stConfig.ulMaxPerAddress = 8;
    LobbyServer stServer(stConfig);
    ASSERT_TRUE(stServer.serving());
    std::vector<std::unique_ptr<WireClient>> a_stIn;
    for (const auto& st : a_stNames) {
        a_stIn.push_back(std::make_unique<WireClient>(stServer.port()));
        ASSERT_TRUE(a_stIn.back()->join(st.szName));
    }
    a_stIn.clear();
    WireClient stLast(stServer.port());
    ASSERT_TRUE(stLast.join("Last"));
    stServer.stop();
    const std::string szLog = stServer.log();
    for (size_t i = 0; i < std::size(a_stNames); ++i)
        EXPECT_NE(szLog.find("player " + std::to_string(i + 1) + " \"" + a_stNames[i].szLogged + "\" joined the game"),
                  std::string::npos)
            << szLog;
    // Every line is an event of the server's own, and nothing but the line
    // ends is below a blank.
    size_t ulLines = 0;
    for (size_t ulAt = 0; ulAt < szLog.size(); ++ulLines) {
        const size_t ulEnd = szLog.find('\n', ulAt);
        ASSERT_NE(ulEnd, std::string::npos);
        const std::string szLine = szLog.substr(ulAt, ulEnd - ulAt);
        EXPECT_EQ(szLine.find(" dmlobby: "), 19u) << szLine;
        EXPECT_TRUE(std::none_of(szLine.begin(), szLine.end(), [](char ch) { return uint8_t(ch) < 0x20 || uint8_t(ch) >= 0x7F; }))
            << szLine;
        ulAt = ulEnd + 1;
    }
    EXPECT_EQ(ulLines, size_t(std::count(szLog.begin(), szLog.end(), '\n')));
}

// 64 idle connections from one network: beyond the few one network may
// have they are refused, with one log line, and a player from another
// network joins at once; once the idle ones time out, one from that
// network does too.
TEST(LobbyService, IdleSocketsFromOneAddressNeverLockPlayersOut)
{
    tdstLobbyConfig stConfig;
    stConfig.ulRegisterLimitMs = 1000;
    LobbyServer stServer(stConfig);
    ASSERT_TRUE(stServer.serving());
    std::vector<std::unique_ptr<WireClient>> a_stIdle;
    for (int i = 0; i < 64; ++i)
        a_stIdle.push_back(std::make_unique<WireClient>(stServer.port()));
    size_t ulRefused = 0;
    for (auto& p : a_stIdle)
        ulRefused += p->await(S_REFUSED, 3000).has_value();
    EXPECT_EQ(ulRefused, 64u - tdstLobbyConfig{}.ulMaxPerAddress) << "all but the few an address may have";
    WireClient stOther(stServer.port(), 0, "127.0.0.1", "127.0.1.2");
    ASSERT_TRUE(stOther.connected());
    EXPECT_TRUE(stOther.join("Other")) << "a player from another network";
    // The idle ones still open are closed in time; then the first host's
    // player gets in.
    for (auto& p : a_stIdle)
        EXPECT_TRUE(p->closedWithin(10000));
    WireClient stSame(stServer.port());
    EXPECT_TRUE(stSame.join("Same")) << "a player from the first network";
    stServer.stop();
    const std::string szLog = stServer.log();
    size_t ulRefusalLines = 0;
    for (size_t ulAt = szLog.find("refused a connection from 127.0.0.1:"); ulAt != std::string::npos;
         ulAt = szLog.find("refused a connection from 127.0.0.1:", ulAt + 1))
        ++ulRefusalLines;
    EXPECT_EQ(ulRefusalLines, 1u) << szLog;
    EXPECT_NE(szLog.find(": 4 connections from 127.0.0.0/24 already; its next refusals within a minute go unlogged"),
              std::string::npos)
        << szLog;
    EXPECT_NE(szLog.find("closed: not in the game after 1000 ms"), std::string::npos) << szLog;
}

// Prizes race after race: sums stop at the most a record holds, a negative
// prize or a table of more than eight is refused with its reason, and the
// money stays what it was.
TEST(LobbyService, MoneyAndCountsStopAtTheirMostAndBadResultsAreRefused)
{
    LobbyServer stServer;
    ASSERT_TRUE(stServer.serving());
    WireClient stAnn(stServer.port());
    const std::optional<uint16_t> uwAnn = stAnn.join("Ann");
    ASSERT_TRUE(uwAnn);
    // The largest prize a game's float sum gives.
    constexpr int32_t k_lMostPrize = 2147483520;
    const struct {
        int32_t lPrize;
        uint8_t ucCount;
        uint8_t ucAnswer;
        int32_t lMoneyAfter, lRacesAfter;
    } a_stSteps[] = {
        {k_lMostPrize, 1, 1, k_lMostPrize, 1},
        {k_lMostPrize, 1, 1, INT32_MAX, 2},
        {-5, 1, 0, INT32_MAX, 2},
        {100, 9, 0, INT32_MAX, 2},
    };
    for (const auto& st : a_stSteps) {
        SCOPED_TRACE(st.lPrize);
        fn_vStartRace(stAnn);
        ASSERT_TRUE(stAnn.sendFrame(C_TO_SERVER, fn_a_ucResults(*uwAnn, st.lPrize, st.ucCount)));
        const std::optional<tdstFrame> stAnswer =
            stAnn.await(S_PERSONAL, k_iReplyMs, [](const tdstFrame& f) { return !f.a_ucBody.empty() && f.a_ucBody[0] == 106; });
        ASSERT_TRUE(stAnswer);
        EXPECT_EQ(stAnswer->a_ucBody.back(), st.ucAnswer);
        ASSERT_TRUE(stAnn.sendFrame(C_TO_SERVER, {18}));
        const std::optional<tdstFrame> stStats =
            stAnn.await(S_PERSONAL, k_iReplyMs, [](const tdstFrame& f) { return !f.a_ucBody.empty() && f.a_ucBody[0] == 102; });
        ASSERT_TRUE(stStats);
        const std::vector<int32_t> a_l = fn_a_lCounts(stStats->a_ucBody, 5);
        ASSERT_EQ(a_l.size(), 12u);
        EXPECT_EQ(a_l[1], st.lMoneyAfter) << "money";
        EXPECT_EQ(a_l[2], st.lRacesAfter) << "races counted only when taken";
    }
    stServer.stop();
    const std::string szLog = stServer.log();
    for (const std::string& sz : {"the money of player " + std::to_string(*uwAnn) + " \"Ann\" stays at 2147483647",
                                 "race results of player " + std::to_string(*uwAnn) + " \"Ann\" refused: a prize of -5",
                                 std::string("refused: 9 entries, more than 8")})
        EXPECT_NE(szLog.find(sz), std::string::npos) << sz << "\n" << szLog;
}

// Ann wins a race for 5000; the server stops and starts again on the same
// state file, and her money and cups are still hers.
TEST(LobbyService, PlayerRecordsOutliveARestart)
{
    TempDir stDir("dmlobby-state");
    tdstLobbyConfig stConfig;
    stConfig.szStatePath = (stDir / "dmlobby.state").string();
    {
        LobbyServer stServer(stConfig);
        ASSERT_TRUE(stServer.serving());
        WireClient stAnn(stServer.port());
        const std::optional<uint16_t> uwAnn = stAnn.join("Ann");
        ASSERT_TRUE(uwAnn);
        fn_vStartRace(stAnn);
        ASSERT_TRUE(stAnn.sendFrame(C_TO_SERVER, fn_a_ucResults(*uwAnn, 5000)));
        ASSERT_TRUE(stAnn.await(S_PERSONAL, k_iReplyMs, [](const tdstFrame& f) { return f.a_ucBody[0] == 106; }));
    }
    LobbyServer stServer(stConfig);
    ASSERT_TRUE(stServer.serving());
    WireClient stAnn(stServer.port());
    ASSERT_TRUE(stAnn.join("Ann"));
    const std::optional<tdstFrame> stRecord = stAnn.await(S_INFOS, k_iReplyMs);
    ASSERT_TRUE(stRecord);
    const std::vector<int32_t> a_l = fn_a_lCounts(stRecord->a_ucBody, 2);
    ASSERT_EQ(a_l.size(), 12u);
    EXPECT_EQ(a_l[1], 5000) << "money";
    EXPECT_EQ(a_l[2], 1) << "races";
    EXPECT_EQ(a_l[4], 1) << "wins";
    stServer.stop();
    EXPECT_NE(stServer.log().find("1 player records read from " + stConfig.szStatePath), std::string::npos) << stServer.log();
}

// A state file that is not a records file is refused: the server does not
// start and the file is left as it is. Lines that are not records (no
// player can make one, a disk can) cost only themselves: the good ones are
// served, the file as it was is kept beside it as .bad, and the next write
// is whole again.
TEST(LobbyService, AStateFileThatIsNotRecordsIsRefusedAndItsBadLinesArePassedOver)
{
    const std::string szCars = " " + std::string(700, '0') + "\n";
    const std::string szAnn = "416e6e 0 5000 1 0 1 0 0 0 0 0 0 0 0 1" + szCars;
    const std::string szBob = "426f62 0 700 1 0 0 1 0 0 0 0 0 0 0 1" + szCars;
    TempDir stDir("dmlobby-state");
    const std::filesystem::path path = stDir / "dmlobby.state";
    auto fn_stConfig = [&] {
        tdstLobbyConfig st;
        st.szStatePath = path.string();
        st.uwPort = 0;
        return st;
    };
    const struct {
        const char* szName;
        std::string szFile;
        const char* szWhy;
    } a_stRefused[] = {
        {"another file", "[LOBBY]\n", "damaged at line 1: not a dmlobby records file"},
        {"empty", "", "damaged: empty"},
    };
    for (const auto& st : a_stRefused) {
        SCOPED_TRACE(st.szName);
        stDir.write("dmlobby.state", st.szFile);
        tdstLobby stLobby;
        stLobby.p_stLog = nullptr;
        EXPECT_FALSE(Lobby_Start(&stLobby, fn_stConfig()));
        EXPECT_EQ(stLobby.iStartFailure, 2);
        EXPECT_NE(stLobby.szError.find(path.string() + ": " + st.szWhy), std::string::npos) << stLobby.szError;
        EXPECT_NE(stLobby.szError.find("the file is kept as it is"), std::string::npos) << stLobby.szError;
        Lobby_Close(&stLobby);
        EXPECT_EQ(fn_szReadWholeFile(path), st.szFile);
    }
    const struct {
        const char* szName;
        std::string szFile;
        std::vector<std::string> a_szNames;
        const char* szFirstBad;
    } a_stPassedOver[] = {
        {"the first form cut short", "dmlobby-records 1\n" + szAnn + szBob, {"Ann", "Bob"}, "cut short, no end line"},
        {"the first form, a wrong count", "dmlobby-records 1\n" + szAnn + "end 2\n", {"Ann"}, "the count at the end"},
        {"a line of garbage", "dmlobby-records 2\n" + szAnn + "zz 1 2\n" + szBob, {"Ann", "Bob"}, "line 3: not a record"},
        {"a name too long", "dmlobby-records 2\n" + std::string(64, '4') + " 0 1 1 0 1 0 0 0 0 0 0 0 0 1" + szCars + szBob, {"Bob"},
         "line 2: not a record"},
        {"the last line cut short", "dmlobby-records 2\n" + szAnn + szBob.substr(0, 20), {"Ann"}, "line 3: cut short"},
    };
    for (const auto& st : a_stPassedOver) {
        SCOPED_TRACE(st.szName);
        stDir.write("dmlobby.state", st.szFile);
        std::filesystem::remove(stDir / "dmlobby.state.bad");
        FILE* p_stLog = std::tmpfile();
        tdstLobby stLobby;
        stLobby.p_stLog = p_stLog;
        ASSERT_TRUE(Lobby_Start(&stLobby, fn_stConfig())) << stLobby.szError;
        std::vector<std::string> a_szNames;
        for (const auto& [szName, stRecord] : stLobby.mapRecords)
            a_szNames.push_back(szName);
        EXPECT_EQ(a_szNames, st.a_szNames);
        if (stLobby.mapRecords.count("Ann")) {
            EXPECT_EQ(stLobby.mapRecords["Ann"].a_lStats[1], 5000);
        }
        EXPECT_TRUE(Lobby_Close(&stLobby));
        EXPECT_EQ(fn_szReadWholeFile(stDir / "dmlobby.state.bad"), st.szFile) << "the file as it was";
        std::rewind(p_stLog);
        std::string szLog;
        for (int ch; (ch = std::fgetc(p_stLog)) != EOF;)
            szLog += char(ch);
        std::fclose(p_stLog);
        EXPECT_NE(szLog.find("are not records (the first at "), std::string::npos) << szLog;
        EXPECT_NE(szLog.find(st.szFirstBad), std::string::npos) << szLog;
        EXPECT_NE(szLog.find("the file as it was is " + path.string() + ".bad"), std::string::npos) << szLog;
        // Written whole: it reads back without a bad line.
        EXPECT_EQ(fn_szReadWholeFile(path).rfind("dmlobby-records 2\n", 0), 0u);
        std::filesystem::remove(stDir / "dmlobby.state.bad");
        tdstLobby stAgain;
        stAgain.p_stLog = nullptr;
        ASSERT_TRUE(Lobby_Start(&stAgain, fn_stConfig())) << stAgain.szError;
        EXPECT_EQ(stAgain.mapRecords.size(), st.a_szNames.size());
        Lobby_Close(&stAgain);
        EXPECT_FALSE(std::filesystem::exists(stDir / "dmlobby.state.bad"));
    }
}

// The server listens on IPv6 loopback and a player joins over it.
TEST(LobbyService, APlayerJoinsOverIPv6Loopback)
{
    if (!fn_bHasIPv6Loopback())
        GTEST_SKIP() << "this machine has no IPv6 loopback (::1)";
    tdstLobbyConfig stConfig;
    stConfig.szAddress = "[::1]";
    LobbyServer stServer(stConfig);
    ASSERT_TRUE(stServer.serving());
    WireClient stAnn(stServer.port(), 0, "::1"), stBob(stServer.port(), 0, "::1");
    const std::optional<uint16_t> uwAnn = stAnn.join("Ann");
    ASSERT_TRUE(uwAnn && stBob.join("Bob"));
    ASSERT_TRUE(stAnn.sendToAll(3));
    EXPECT_TRUE(stBob.await(S_PERSONAL, k_iReplyMs)) << "Ann's message reaches Bob";
    stServer.stop();
    const std::string szLog = stServer.log();
    EXPECT_NE(szLog.find("listening on [::1]:" + std::to_string(stServer.port())), std::string::npos) << szLog;
    EXPECT_NE(szLog.find("connection 1 from [::1]:"), std::string::npos) << szLog;
    // Every IPv6 interface takes IPv4 players as well, whatever the
    // system's default; they are logged by their IPv4 address.
    stConfig.szAddress = "::";
    LobbyServer stEvery(stConfig);
    ASSERT_TRUE(stEvery.serving());
    WireClient stOverIPv4(stEvery.port()), stOverIPv6(stEvery.port(), 0, "::1");
    EXPECT_TRUE(stOverIPv4.join("Cid"));
    EXPECT_TRUE(stOverIPv6.join("Dee"));
    stEvery.stop();
    EXPECT_NE(stEvery.log().find("connection 1 from 127.0.0.1:"), std::string::npos) << stEvery.log();
}

// ---- what one stranger must not be able to do --------------------------

namespace {

// The twelve counts of a name's record as the server answers them (102).
std::vector<int32_t> fn_a_lStatsOf(WireClient& c)
{
    if (!c.sendFrame(C_TO_SERVER, {18}))
        return {};
    const std::optional<tdstFrame> st =
        c.await(S_PERSONAL, k_iReplyMs, [](const tdstFrame& f) { return !f.a_ucBody.empty() && f.a_ucBody[0] == 102; });
    return st ? fn_a_lCounts(st->a_ucBody, 5) : std::vector<int32_t>{};
}

// The bytes the server holds for its clients (queues and buffers, as
// allocated): what its memory grows by under load.
size_t fn_ulHeldBytes(const tdstLobby& st)
{
    size_t ul = 0;
    for (const tdstLobbyClient& c : st.a_stClients)
        ul += c.a_ucOutput.capacity() + c.a_stRuns.capacity() * sizeof(tdstLobbyRun) + c.a_ucReceived.capacity() +
              c.a_a_ucData[0].capacity() + c.a_a_ucData[1].capacity();
    return ul;
}

size_t fn_ulCount(const std::string& szText, const std::string& szPart)
{
    size_t ul = 0;
    for (size_t ulAt = szText.find(szPart); ulAt != std::string::npos; ulAt = szText.find(szPart, ulAt + 1))
        ++ul;
    return ul;
}

} // namespace

// "No player" (0xFFFF) and the ids of connections that have not joined are
// nobody: a stats request, a message to one player and the master's kick
// for it reach no connection and make no record, so the state file always
// reads back and the next start serves it.
TEST(LobbyService, TheNoPlayerIdReachesNobodyAndNothingAPlayerSendsStopsTheNextStart)
{
    TempDir stDir("dmlobby-ids");
    tdstLobbyConfig stConfig;
    stConfig.szStatePath = (stDir / "dmlobby.state").string();
    {
        LobbyServer stServer(stConfig);
        ASSERT_TRUE(stServer.serving());
        WireClient stAnn(stServer.port());
        ASSERT_TRUE(stAnn.join("Ann"));
        WireClient stUnjoined(stServer.port());
        ASSERT_TRUE(stUnjoined.sendFrame(C_HELLO) && stUnjoined.await(S_GAME, k_iReplyMs));
        for (const uint16_t uwId : {uint16_t(0xFFFF), uint16_t(0xFFFE), uint16_t(0)}) {
            SCOPED_TRACE(uwId);
            std::vector<uint8_t> a_ucStats{12}, a_ucKick{21}, a_ucToOne{3};
            fn_vPut16(a_ucStats, uwId);
            fn_vPut16(a_ucKick, uwId);
            fn_vPut16(a_ucToOne, uwId);
            a_ucToOne.insert(a_ucToOne.end(), {0, 0, 0, 0, 3, 0});
            ASSERT_TRUE(stAnn.sendFrame(C_TO_SERVER, a_ucStats));
            ASSERT_TRUE(stAnn.sendFrame(C_TO_ONE, a_ucToOne));
            ASSERT_TRUE(stAnn.sendFrame(C_TO_SERVER, a_ucKick));
        }
        // Ann's next answer comes after everything she sent was handled.
        ASSERT_TRUE(stAnn.sendFrame(C_TIME) && stAnn.await(S_TIME, k_iReplyMs));
        EXPECT_FALSE(stAnn.await(S_PERSONAL, 0, [](const tdstFrame& f) { return f.a_ucBody[0] == 102; }))
            << "stats of nobody";
        EXPECT_FALSE(stUnjoined.await(S_PERSONAL, 300)) << "a message to nobody reached a connection";
        EXPECT_TRUE(stUnjoined.sendFrame(C_TIME) && stUnjoined.await(S_TIME, k_iReplyMs)) << "not kicked";
        EXPECT_TRUE(stUnjoined.join("Bob")) << "and it can still join";
        stServer.stop();
        for (const auto& [szName, stRecord] : stServer.lobby().mapRecords)
            EXPECT_FALSE(szName.empty()) << "a record without a name";
    }
    LobbyServer stAgain(stConfig);
    EXPECT_TRUE(stAgain.started()) << stAgain.lobby().szError;
    EXPECT_FALSE(std::filesystem::exists(stDir / "dmlobby.state.bad"));
}

// A record is earned by a race the server saw start, and results are
// checked against it: who raced, their places once each, the prize each
// place pays of its bonus, one count per player and race, the same places
// from every machine. Refusals say why; only the two real results count.
TEST(LobbyService, RaceResultsCountOnlyAsTheRaceTheServerRelayedRan)
{
    tdstLobbyConfig stConfig;
    stConfig.ulMaxPerAddress = 8;
    LobbyServer stServer(stConfig);
    ASSERT_TRUE(stServer.serving());
    WireClient stAnn(stServer.port()), stBob(stServer.port());
    const std::optional<uint16_t> uwAnn = stAnn.join("Ann"), uwBob = stBob.join("Bob");
    ASSERT_TRUE(uwAnn && uwBob);
    const std::vector<uint8_t> a_ucRace = fn_a_ucTable({{*uwAnn, 1000}, {*uwBob, 500}});
    EXPECT_EQ(fn_iResultsAnswer(stAnn, a_ucRace), 0) << "no race started";
    EXPECT_EQ(fn_a_lStatsOf(stAnn), std::vector<int32_t>(12, 0));
    fn_vStartRace(stAnn, {&stBob});
    WireClient stCid(stServer.port());
    const std::optional<uint16_t> uwCid = stCid.join("Cid");
    ASSERT_TRUE(uwCid);
    std::vector<uint8_t> a_ucRichAnn = a_ucRace;
    a_ucRichAnn[2 + 4] = 0x10;   // a prize not the bonus's share
    const struct {
        const char* szName;
        WireClient* p_stSender;
        std::vector<uint8_t> a_ucResults;
        int iAnswer;
        std::string szRefusal;
    } a_stCases[] = {
        {"a player who joined after the start", &stCid, fn_a_ucTable({{*uwCid, 1000}}), 0,
         "\"Cid\" refused: not a player of the race"},
        {"a prize the place does not pay", &stAnn, a_ucRichAnn, 0, "is not the share of place 1 of a bonus of 1000"},
        {"a player not in the race", &stAnn, fn_a_ucTable({{*uwAnn, 1000}, {*uwCid, 500}}), 0,
         "entry 2: " + std::to_string(*uwCid) + " is not a player of the race"},
        {"a player twice", &stAnn, fn_a_ucTable({{*uwAnn, 1000}, {*uwAnn, 500}}), 0, "a second time"},
        {"Ann's result", &stAnn, a_ucRace, 1, ""},
        {"Ann's result again", &stAnn, a_ucRace, 0, "its result of this race counted already"},
        {"other places", &stBob, fn_a_ucTable({{*uwBob, 1000}, {*uwAnn, 500}}), 0, "the places differ"},
        {"Bob's result", &stBob, a_ucRace, 1, ""},
    };
    for (const auto& st : a_stCases) {
        SCOPED_TRACE(st.szName);
        EXPECT_EQ(fn_iResultsAnswer(*st.p_stSender, st.a_ucResults), st.iAnswer);
    }
    const std::vector<int32_t> a_lAnn = fn_a_lStatsOf(stAnn), a_lBob = fn_a_lStatsOf(stBob);
    ASSERT_EQ(a_lAnn.size(), 12u);
    ASSERT_EQ(a_lBob.size(), 12u);
    EXPECT_EQ(a_lAnn[1], 1000) << "money";
    EXPECT_EQ(a_lAnn[2], 1) << "races";
    EXPECT_EQ(a_lAnn[4], 1) << "wins";
    EXPECT_EQ(a_lBob[1], 300) << "the second place's share of 500";
    EXPECT_EQ(a_lBob[5], 1) << "losses";
    stServer.stop();
    EXPECT_EQ(stServer.lobby().mapRecords.size(), 2u) << "Cid raced no race: no record";
    const std::string szLog = stServer.log();
    EXPECT_NE(szLog.find("\"Ann\" refused: no race was started"), std::string::npos) << szLog;
    for (const auto& st : a_stCases)
        if (!st.szRefusal.empty()) {
            EXPECT_NE(szLog.find(st.szRefusal), std::string::npos) << st.szName << "\n" << szLog;
        }
}

// One network registers name after name: past the new names it may have a
// minute it is refused, nobody's record is pushed out by it, and another
// network's newcomer still joins.
TEST(LobbyService, ANewNameFloodEmptiesNoRecord)
{
    tdstLobbyConfig stConfig;
    stConfig.ulMaxRecords = 3;
    LobbyServer stServer(stConfig);
    ASSERT_TRUE(stServer.serving());
    WireClient stAnn(stServer.port());
    const std::optional<uint16_t> uwAnn = stAnn.join("Ann");
    ASSERT_TRUE(uwAnn);
    fn_vStartRace(stAnn);
    ASSERT_EQ(fn_iResultsAnswer(stAnn, fn_a_ucResults(*uwAnn, 123456)), 1);
    size_t ulJoined = 0, ulRefused = 0;
    for (int i = 0; i < 20; ++i) {
        WireClient c(stServer.port(), 0, "127.0.0.1", "127.0.2.1");
        ASSERT_TRUE(c.registerAs("New" + std::to_string(i)));
        const std::optional<tdstFrame> st = c.await(S_MY_ID, k_iReplyMs, {});
        if (st)
            ++ulJoined;
        else
            ulRefused += c.closedWithin(k_iReplyMs);
        c.sendFrame(C_LEAVE);
        c.closedWithin(k_iReplyMs);
    }
    EXPECT_EQ(ulJoined, size_t(stConfig.ulNewNamesPerMinute));
    EXPECT_EQ(ulRefused, 20 - size_t(stConfig.ulNewNamesPerMinute));
    WireClient stOther(stServer.port(), 0, "127.0.0.1", "127.0.3.1");
    EXPECT_TRUE(stOther.join("Other")) << "another network's newcomer";
    EXPECT_EQ(fn_a_lStatsOf(stAnn)[1], 123456) << "Ann's money";
    stServer.stop();
    EXPECT_EQ(stServer.lobby().mapRecords.size(), 1u);
    EXPECT_NE(stServer.log().find(": 4 new names from 127.0.2.0/24 this minute already"), std::string::npos) << stServer.log();
}

// The store full: the record raced least recently gives way to a new one,
// never one raced within the days kept.
TEST(LobbyService, ARecordGivesWayOnlyWhenRacedLeastRecentlyAndLongAgo)
{
    TempDir stDir("dmlobby-records");
    const std::string szCars = " " + std::string(700, '0') + "\n";
    const int64_t llNow = int64_t(std::time(nullptr));
    stDir.write("dmlobby.state", "dmlobby-records 2\n"
                                 "416e6e 0 100 1 0 1 0 0 0 0 0 0 0 0 " + std::to_string(llNow - 100 * 86400) + szCars +
                                 "426f62 0 200 1 0 1 0 0 0 0 0 0 0 0 " + std::to_string(llNow - 86400) + szCars);
    tdstLobbyConfig stConfig;
    stConfig.szStatePath = (stDir / "dmlobby.state").string();
    stConfig.ulMaxRecords = 2;
    LobbyServer stServer(stConfig);
    ASSERT_TRUE(stServer.serving());
    WireClient stCid(stServer.port()), stDee(stServer.port());
    const std::optional<uint16_t> uwCid = stCid.join("Cid"), uwDee = stDee.join("Dee");
    ASSERT_TRUE(uwCid && uwDee);
    fn_vStartRace(stCid, {&stDee});
    const std::vector<uint8_t> a_ucRace = fn_a_ucTable({{*uwCid, 1000}, {*uwDee, 1000}});
    EXPECT_EQ(fn_iResultsAnswer(stCid, a_ucRace), 1) << "Ann, raced 100 days ago, gives way";
    EXPECT_EQ(fn_iResultsAnswer(stDee, a_ucRace), 0) << "Bob and Cid raced within 30 days";
    stServer.stop();
    std::vector<std::string> a_szNames;
    for (const auto& [szName, stRecord] : stServer.lobby().mapRecords)
        a_szNames.push_back(szName);
    EXPECT_EQ(a_szNames, (std::vector<std::string>{"Bob", "Cid"}));
    const std::string szLog = stServer.log();
    EXPECT_NE(szLog.find("the record of \"Ann\", raced least recently, is forgotten for player"), std::string::npos) << szLog;
    EXPECT_NE(szLog.find("\"Dee\" refused: no record can be made: the 2 kept all raced within 30 days"), std::string::npos)
        << szLog;
}

// A name in the game is refused to a second connection; once its player
// has left it is free again.
TEST(LobbyService, ANameInTheGameIsRefusedToASecondConnection)
{
    LobbyServer stServer;
    ASSERT_TRUE(stServer.serving());
    std::optional<WireClient> stAnn(std::in_place, stServer.port());
    const std::optional<uint16_t> uwAnn = stAnn->join("Ann");
    ASSERT_TRUE(uwAnn);
    WireClient stSecond(stServer.port());
    ASSERT_TRUE(stSecond.registerAs("Ann"));
    EXPECT_TRUE(stSecond.await(S_REFUSED, k_iReplyMs));
    EXPECT_TRUE(stSecond.closedWithin(k_iReplyMs));
    EXPECT_TRUE(stAnn->sendFrame(C_TIME) && stAnn->await(S_TIME, k_iReplyMs)) << "Ann stays";
    stAnn.reset();
    WireClient stLater(stServer.port());
    EXPECT_TRUE(stLater.join("Ann"));
    stServer.stop();
    EXPECT_NE(stServer.log().find("refused \"Ann\" (connection 2): the name is in the game already"), std::string::npos)
        << stServer.log();
}

// A player who sends nothing is dropped after the idle limit; one whose
// game sends its keep-alive stays, and can hold the game no longer than
// it plays.
TEST(LobbyService, APlayerWhoSendsNothingIsDroppedOneWhoseGameKeepsAliveStays)
{
    tdstLobbyConfig stConfig;
    stConfig.ulIdleLimitMs = 1500;
    LobbyServer stServer(stConfig);
    ASSERT_TRUE(stServer.serving());
    WireClient stAlive(stServer.port()), stQuiet(stServer.port());
    const std::optional<uint16_t> uwAlive = stAlive.join("Alive"), uwQuiet = stQuiet.join("Quiet");
    ASSERT_TRUE(uwAlive && uwQuiet);
    std::optional<tdstFrame> stLeft;
    for (int i = 0; i < 200 && !stLeft; ++i) {
        ASSERT_TRUE(stAlive.sendToAll(1));   // the game's keep-alive
        stLeft = stAlive.awaitId(S_PLAYER_LEFT, *uwQuiet, 100);
    }
    EXPECT_TRUE(stLeft) << "the quiet one is dropped";
    EXPECT_TRUE(stQuiet.closedWithin(k_iReplyMs));
    EXPECT_TRUE(stAlive.sendFrame(C_TIME) && stAlive.await(S_TIME, k_iReplyMs)) << "the living one stays";
    stServer.stop();
    EXPECT_EQ(stServer.lobby().iRegistered, 1);
    EXPECT_NE(stServer.log().find("\"Quiet\" left (connection 2): sent nothing for 1500 ms"), std::string::npos) << stServer.log();
}

// A sender well under the rate sends one reader more than it takes: what
// waits for the reader from it stays within the sender's limit (the rest
// dropped), so the reader is never dropped for the sender's traffic, the
// sender is never held back, and a control player is served throughout.
TEST(LobbyService, ASenderUnderTheRateCannotFillOneReadersQueue)
{
    tdstLobbyConfig stConfig;
    stConfig.ulPerSenderLimit = 16u << 10;
    stConfig.ulOutputLimit = 48u << 10;
    stConfig.ulStallLimitMs = 3000;
    LobbyServer stServer(stConfig);
    ASSERT_TRUE(stServer.serving());
    WireClient stControl(stServer.port()), stReader(stServer.port(), 4096), stSender(stServer.port());
    const std::optional<uint16_t> uwControl = stControl.join("Control"), uwReader = stReader.join("Reader");
    const std::optional<uint16_t> uwSender = stSender.join("Sender");
    ASSERT_TRUE(uwControl && uwReader && uwSender);
    std::atomic<bool> bReading{true};
    std::thread stReading([&] {
        // 4 KiB every 100 ms: far below what comes.
        uint8_t a_uc[4096];
        while (bReading) {
            [[maybe_unused]] const ssize_t l = recv(stReader.socketFd(), a_uc, sizeof a_uc, MSG_DONTWAIT);
            std::this_thread::sleep_for(std::chrono::milliseconds(100));
        }
    });
    // About 100 KiB a second of the largest messages to the reader alone,
    // for 6 s: under the 256 KiB a second of the rate.
    std::vector<uint8_t> a_ucToOne{3};
    fn_vPut16(a_ucToOne, *uwReader);
    a_ucToOne.resize(3 + k_ulMaxPersonal, 0x55);
    const Clock::time_point tStart = Clock::now();
    for (int i = 0; fn_llMsSince(tStart) < 6000; ++i) {
        ASSERT_TRUE(stSender.sendFrame(C_TO_ONE, a_ucToOne));
        if (i % 20 == 19) {
            std::this_thread::sleep_for(std::chrono::milliseconds(100));
            EXPECT_TRUE(stControl.sendFrame(C_TIME) && stControl.await(S_TIME, k_iReplyMs)) << "the control";
        }
    }
    EXPECT_FALSE(stControl.awaitId(S_PLAYER_LEFT, *uwReader, 500)) << "the reader is still in\n" << stServer.log();
    bReading = false;
    stReading.join();
    stServer.stop();
    EXPECT_EQ(stServer.lobby().iRegistered, 3);
    for (const tdstLobbyClient& c : stServer.lobby().a_stClients)
        if (c.uwId == *uwReader) {
            const auto it = c.mapWaitingBy.find(3);
            EXPECT_LE(it == c.mapWaitingBy.end() ? 0 : it->second, stConfig.ulPerSenderLimit);
        }
    const std::string szLog = stServer.log();
    EXPECT_NE(szLog.find("\"Reader\" takes less than player " + std::to_string(*uwSender) + " \"Sender\" sends it"),
              std::string::npos)
        << szLog;
    EXPECT_EQ(szLog.find("held back"), std::string::npos) << szLog;
}

// Refused results paced under the rate and connections opened and closed
// from one network: past its lines a minute one line says the rest are
// withheld; a control player from another network is still logged.
TEST(LobbyService, TheLogHoldsSoManyLinesAMinuteAboutOneNetwork)
{
    tdstLobbyConfig stConfig;
    stConfig.ulLogLinesPerMinute = 10;
    LobbyServer stServer(stConfig);
    ASSERT_TRUE(stServer.serving());
    WireClient stMal(stServer.port(), 0, "127.0.0.1", "127.0.2.1");
    const std::optional<uint16_t> uwMal = stMal.join("Mal");
    ASSERT_TRUE(uwMal);
    for (int i = 0; i < 200; ++i)
        ASSERT_EQ(fn_iResultsAnswer(stMal, fn_a_ucResults(*uwMal, 100)), 0);
    for (int i = 0; i < 30; ++i) {
        WireClient c(stServer.port(), 0, "127.0.0.1", "127.0.2.2");
        ASSERT_TRUE(c.sendFrame(C_LEAVE));
        EXPECT_TRUE(c.closedWithin(k_iReplyMs));
    }
    WireClient stControl(stServer.port());
    ASSERT_TRUE(stControl.join("Control"));
    stServer.stop();
    const std::string szLog = stServer.log();
    EXPECT_LE(fn_ulCount(szLog, "\"Mal\" refused: no race was started"), 10u) << szLog;
    EXPECT_LE(fn_ulCount(szLog, "from 127.0.2.2:"), 10u) << szLog;
    EXPECT_EQ(fn_ulCount(szLog, "more than 10 lines about 127.0.2.0/24 this minute: the rest are withheld"), 1u) << szLog;
    EXPECT_NE(szLog.find("\"Control\" joined the game"), std::string::npos) << szLog;
}

// Sixteen connections ask the time without reading: what the server holds
// for them is their own limit each, not what they asked, and is handed
// back once they are gone. The server is served here, round by round, so
// what it holds is read between rounds.
TEST(LobbyService, AnswersNobodyReadsHoldTheirBytesWithinALimitAndAreGivenBack)
{
    tdstLobbyConfig stConfig;
    stConfig.ulMaxPerAddress = 16;
    stConfig.ulRegisterLimitMs = 60000;
    LobbyServer stServer(stConfig);
    ASSERT_TRUE(stServer.started());
    std::vector<std::unique_ptr<WireClient>> a_stAskers;
    for (int i = 0; i < 16; ++i)
        a_stAskers.push_back(std::make_unique<WireClient>(stServer.port(), 4096));
    std::vector<uint8_t> a_ucAsks;
    for (int i = 0; i < 2000; ++i) {
        const std::vector<uint8_t> f = fn_a_ucFrame(C_TIME, {});
        a_ucAsks.insert(a_ucAsks.end(), f.begin(), f.end());
    }
    size_t ulMostHeld = 0, ulMostWaiting = 0;
    long lAsked = 0;
    // Where each one is in its stream of asks, so no ask is cut in two.
    std::vector<size_t> a_ulAt(a_stAskers.size(), 0);
    for (int iRound = 0; iRound < 40; ++iRound) {
        for (size_t i = 0; i < a_stAskers.size(); ++i) {
            const ssize_t l = send(a_stAskers[i]->socketFd(), a_ucAsks.data() + a_ulAt[i], a_ucAsks.size() - a_ulAt[i],
                                   MSG_DONTWAIT | MSG_NOSIGNAL);
            if (l > 0) {
                lAsked += l / 5;
                a_ulAt[i] = (a_ulAt[i] + size_t(l)) % a_ucAsks.size();
            }
        }
        stServer.serve(25);
        size_t ulWaiting = 0;
        for (const tdstLobbyClient& c : stServer.lobby().a_stClients)
            ulWaiting += c.ulWaiting;
        ulMostWaiting = std::max(ulMostWaiting, ulWaiting);
        ulMostHeld = std::max(ulMostHeld, fn_ulHeldBytes(stServer.lobby()));
    }
    EXPECT_GT(lAsked, 16 * 10000) << "they asked for more than may wait";
    // What one read of 4096 bytes of asks is answered with may pass the limit.
    EXPECT_LE(ulMostWaiting, 16 * (stConfig.ulPerSenderLimit + 4096 / 5 * 9)) << "answers waiting";
    EXPECT_LE(ulMostHeld, 16 * 4 * stConfig.ulPerSenderLimit) << "memory held";
    a_stAskers.clear();
    stServer.serve(200);
    EXPECT_EQ(stServer.lobby().a_stClients.size(), 0u);
    EXPECT_EQ(fn_ulHeldBytes(stServer.lobby()), 0u);
}

// The server full of connections that do not join, from two networks: a
// newcomer from a third takes the place of one from the network holding
// the most, and joins.
TEST(LobbyService, AFullServerTakesANewcomerInPlaceOfTheNetworkHoldingTheMost)
{
    tdstLobbyConfig stConfig;
    stConfig.ulMaxConnections = 8;
    stConfig.ulMaxPerAddress = 4;
    LobbyServer stServer(stConfig);
    ASSERT_TRUE(stServer.serving());
    std::vector<std::unique_ptr<WireClient>> a_stIdle;
    for (const char* szFrom : {"127.0.1.1", "127.0.2.1"})
        for (int i = 0; i < 4; ++i) {
            a_stIdle.push_back(std::make_unique<WireClient>(stServer.port(), 0, "127.0.0.1", szFrom));
            ASSERT_TRUE(a_stIdle.back()->sendFrame(C_HELLO) && a_stIdle.back()->await(S_GAME, k_iReplyMs));
        }
    WireClient stPlayer(stServer.port(), 0, "127.0.0.1", "127.0.3.1");
    EXPECT_TRUE(stPlayer.join("Player")) << "a real player gets in";
    size_t ulClosed = 0;
    for (auto& p : a_stIdle)
        ulClosed += p->closedWithin(ulClosed ? 0 : 2000);
    EXPECT_EQ(ulClosed, 1u);
    stServer.stop();
    EXPECT_NE(stServer.log().find("its place taken by a newcomer: the server is full and 127.0."), std::string::npos)
        << stServer.log();
}

// Networks as the per-address limits count them.
TEST(LobbyService, AddressesCountByTheirSlash24OrSlash64)
{
    const struct {
        const char* szAddress;
        const char* szNetwork;
    } a_stCases[] = {
        {"192.0.2.77", "192.0.2.0/24"},
        {"::ffff:192.0.2.5", "192.0.2.0/24"},
        {"2001:db8:1:2:aaaa:bbbb:cccc:dddd", "2001:db8:1:2::/64"},
        {"::1", "::/64"},
    };
    for (const auto& st : a_stCases) {
        SCOPED_TRACE(st.szAddress);
        sockaddr_storage a{};
        if (inet_pton(AF_INET, st.szAddress, &reinterpret_cast<sockaddr_in&>(a).sin_addr) == 1) {
            a.ss_family = AF_INET;
        } else {
            ASSERT_EQ(inet_pton(AF_INET6, st.szAddress, &reinterpret_cast<sockaddr_in6&>(a).sin6_addr), 1);
            a.ss_family = AF_INET6;
        }
        EXPECT_EQ(Lobby_NetworkOf(a), st.szNetwork);
    }
}

// Records are appended line by line as races count and the file is
// written whole only past the lines allowed; what is read back is the
// last of each. A stop that cannot write says so and is false.
TEST(LobbyService, RecordsAreAppendedAndTheFileWrittenWholeOnlyNowAndThen)
{
    TempDir stDir("dmlobby-append");
    tdstLobbyConfig stConfig;
    stConfig.szStatePath = (stDir / "state/dmlobby.state").string();
    std::filesystem::create_directories(stDir / "state");
    for (const uint32_t ulCompactLines : {1000u, 3u}) {
        SCOPED_TRACE(ulCompactLines);
        std::filesystem::remove(stConfig.szStatePath);
        stConfig.ulCompactLines = ulCompactLines;
        {
            LobbyServer stServer(stConfig);
            ASSERT_TRUE(stServer.serving());
            WireClient stAnn(stServer.port()), stBob(stServer.port());
            const std::optional<uint16_t> uwAnn = stAnn.join("Ann"), uwBob = stBob.join("Bob");
            ASSERT_TRUE(uwAnn && uwBob);
            for (int iRace = 0; iRace < 5; ++iRace) {
                fn_vStartRace(stAnn, {&stBob});
                const std::vector<uint8_t> a_ucRace = fn_a_ucTable({{*uwAnn, 1000}, {*uwBob, 1000}});
                ASSERT_EQ(fn_iResultsAnswer(stAnn, a_ucRace), 1);
                ASSERT_EQ(fn_iResultsAnswer(stBob, a_ucRace), 1);
            }
        }
        const std::string szFile = fn_szReadWholeFile(stConfig.szStatePath);
        const size_t ulLines = fn_ulCount(szFile, "\n");
        if (ulCompactLines == 1000u)
            EXPECT_EQ(ulLines, 11u) << "the header and a line a change\n" << szFile;
        else
            EXPECT_LT(ulLines, 11u) << "written whole since\n" << szFile;
        LobbyServer stAgain(stConfig);
        ASSERT_TRUE(stAgain.started()) << stAgain.lobby().szError;
        EXPECT_EQ(stAgain.lobby().mapRecords["Ann"].a_lStats[1], 5000);
        EXPECT_EQ(stAgain.lobby().mapRecords["Bob"].a_lStats[1], 3000);
        EXPECT_EQ(stAgain.lobby().mapRecords["Bob"].a_lStats[2], 5);
    }
    // Its folder gone, the records cannot be written at the stop.
    LobbyServer stServer(stConfig);
    ASSERT_TRUE(stServer.serving());
    WireClient stAnn(stServer.port());
    const std::optional<uint16_t> uwAnn = stAnn.join("Ann");
    ASSERT_TRUE(uwAnn);
    fn_vStartRace(stAnn);
    std::filesystem::remove_all(stDir / "state");
    ASSERT_EQ(fn_iResultsAnswer(stAnn, fn_a_ucResults(*uwAnn, 1000)), 1);
    stServer.stop();
    EXPECT_FALSE(Lobby_SaveRecords(&stServer.lobby()));
    EXPECT_NE(stServer.log().find("cannot write the records to " + stConfig.szStatePath), std::string::npos) << stServer.log();
}

// A host name is listened on at every address it names, and a player
// joins over each.
TEST(LobbyService, AHostNameIsListenedOnAtEveryAddressItNames)
{
    tdstLobbyConfig stConfig;
    stConfig.szAddress = "localhost";
    LobbyServer stServer(stConfig);
    ASSERT_TRUE(stServer.serving());
    addrinfo stHints{};
    stHints.ai_socktype = SOCK_STREAM;
    stHints.ai_flags = AI_PASSIVE;
    addrinfo* p_stFound = nullptr;
    ASSERT_EQ(getaddrinfo("localhost", nullptr, &stHints, &p_stFound), 0);
    std::vector<std::string> a_szAddresses;
    for (const addrinfo* p = p_stFound; p; p = p->ai_next) {
        char sz[INET6_ADDRSTRLEN] = "";
        getnameinfo(p->ai_addr, p->ai_addrlen, sz, sizeof sz, nullptr, 0, NI_NUMERICHOST);
        if (std::find(a_szAddresses.begin(), a_szAddresses.end(), sz) == a_szAddresses.end())
            a_szAddresses.push_back(sz);
    }
    freeaddrinfo(p_stFound);
    std::vector<std::unique_ptr<WireClient>> a_stIn;
    for (const std::string& sz : a_szAddresses) {
        SCOPED_TRACE(sz);
        if (sz == "::1" && !fn_bHasIPv6Loopback())
            continue;
        a_stIn.push_back(std::make_unique<WireClient>(stServer.port(), 0, sz.c_str()));
        EXPECT_TRUE(a_stIn.back()->join("P" + std::to_string(a_stIn.size())));
    }
    EXPECT_EQ(stServer.lobby().a_iListen.size(), a_stIn.size());
}
