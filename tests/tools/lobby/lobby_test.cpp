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
#include <fcntl.h>
#include <functional>
#include <memory>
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
// time, each answer within a second, while the slow one piles up answers;
// it is dropped as a lost player and the others are told.
TEST(LobbyService, AClientThatNeverReadsDelaysNobodyAndIsDroppedAsLost)
{
    tdstLobbyConfig stConfig;
    stConfig.ulStallLimitMs = 3000;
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
    // The control: Ann's time asked before anyone floods. An answer held up
    // behind the slow client comes only once the server gives up on it, after
    // its stall limit; a loaded machine slows the control as well.
    Clock::time_point t = Clock::now();
    ASSERT_TRUE(stAnn.sendFrame(C_TIME));
    ASSERT_TRUE(stAnn.await(S_TIME, 10000));
    const int64_t llBound = std::max<int64_t>(1000, 20 * fn_llMsSince(t));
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

    t = Clock::now();
    WireClient stBob(stServer.port());
    const std::optional<uint16_t> uwBob = stBob.join("Bob");
    ASSERT_TRUE(uwBob);
    EXPECT_LT(fn_llMsSince(t), llBound) << "Bob's registration";
    // For two seconds and more: the master's messages and the clock, each
    // answered within a second.
    for (int iRound = 0; iRound < 8; ++iRound) {
        SCOPED_TRACE(iRound);
        t = Clock::now();
        ASSERT_TRUE(stAnn.sendToAll(iRound == 7 ? 12 : 3));
        ASSERT_TRUE(stBob.await(S_PERSONAL, int(llBound), [&](const tdstFrame& f) { return fn_uwGet16(f.a_ucBody.data() + 1) == *uwAnn; }))
            << "Ann's message to Bob";
        EXPECT_LT(fn_llMsSince(t), llBound);
        for (WireClient* p : {&stAnn, &stBob}) {
            t = Clock::now();
            ASSERT_TRUE(p->sendFrame(C_TIME));
            EXPECT_TRUE(p->await(S_TIME, int(llBound))) << "the time";
            EXPECT_LT(fn_llMsSince(t), llBound);
        }
        std::this_thread::sleep_for(std::chrono::milliseconds(250));
    }
    EXPECT_GT(lAsked, 10000) << "the slow client asked a lot";
    // Its answers pile up past the limit, or it takes none for three seconds.
    EXPECT_TRUE(stAnn.awaitId(S_PLAYER_LEFT, uwSlow, 15000)) << "Ann is told the slow one left";
    EXPECT_TRUE(stBob.awaitId(S_PLAYER_LEFT, uwSlow, 10000)) << "Bob is told the slow one left";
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
    stConfig.ulRegisterLimitMs = 300;
    LobbyServer stServer(stConfig);
    ASSERT_TRUE(stServer.serving());
    WireClient stAnn(stServer.port());
    ASSERT_TRUE(stAnn.join("Ann"));
    WireClient stIdle(stServer.port());
    ASSERT_TRUE(stIdle.sendFrame(C_HELLO) && stIdle.await(S_GAME, k_iReplyMs));
    const Clock::time_point t = Clock::now();
    EXPECT_TRUE(stIdle.closedWithin(5000));
    EXPECT_GE(fn_llMsSince(t), 200);
    EXPECT_TRUE(stAnn.sendFrame(C_TIME) && stAnn.await(S_TIME, k_iReplyMs)) << "the player stays";
    stServer.stop();
    EXPECT_NE(stServer.log().find("closed: not in the game after 300 ms"), std::string::npos) << stServer.log();
}

// Records are kept per name up to the limit: a new name makes the server
// forget the one unused the longest, never one of a player in the game.
TEST(LobbyService, RecordsPerNameStayWithinTheLimitForgettingTheLongestUnused)
{
    tdstLobbyConfig stConfig;
    stConfig.ulMaxRecords = 2;
    LobbyServer stServer(stConfig);
    ASSERT_TRUE(stServer.serving());
    auto fn_vVisit = [&](const char* szName) {
        WireClient c(stServer.port());
        ASSERT_TRUE(c.join(szName));
        ASSERT_TRUE(c.await(S_INFOS, k_iReplyMs));
        c.sendFrame(C_LEAVE);
        ASSERT_TRUE(c.closedWithin(2000));
    };
    fn_vVisit("Ann");
    fn_vVisit("Bob");
    fn_vVisit("Ann");
    fn_vVisit("Cid");   // Bob was unused the longest
    {
        WireClient stAnn(stServer.port()), stDee(stServer.port()), stEve(stServer.port());
        ASSERT_TRUE(stAnn.join("Ann") && stDee.join("Dee") && stEve.join("Eve"));
        ASSERT_TRUE(stEve.await(S_INFOS, k_iReplyMs));
        stServer.stop();
        // Cid goes for Dee; then nobody can go for Eve but those playing.
        std::vector<std::string> a_szNames;
        for (const auto& [szName, stRecord] : stServer.lobby().mapRecords)
            a_szNames.push_back(szName);
        EXPECT_EQ(a_szNames, (std::vector<std::string>{"Ann", "Dee", "Eve"}));
    }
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

// The race results a game sends at a championship race's end: one entry,
// the sender's, with its prize; iCount entries said.
std::vector<uint8_t> fn_a_ucResults(uint16_t uwId, int32_t lPrize, uint8_t ucCount = 1)
{
    std::vector<uint8_t> a{11, ucCount};
    fn_vPut16(a, uwId);
    fn_vPut32(a, uint32_t(lPrize));
    a.resize(1 + 489, 0);
    return a;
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

// 64 idle connections from one host: beyond the few one address may have
// they are refused, with one log line, and a player from another host
// joins at once; once the idle ones time out, one from that host does too.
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
    WireClient stOther(stServer.port(), 0, "127.0.0.1", "127.0.0.2");
    ASSERT_TRUE(stOther.connected());
    EXPECT_TRUE(stOther.join("Other")) << "a player from another host";
    // The idle ones still open are closed in time; then the first host's
    // player gets in.
    for (auto& p : a_stIdle)
        EXPECT_TRUE(p->closedWithin(10000));
    WireClient stSame(stServer.port());
    EXPECT_TRUE(stSame.join("Same")) << "a player from the first host";
    stServer.stop();
    const std::string szLog = stServer.log();
    size_t ulRefusalLines = 0;
    for (size_t ulAt = szLog.find("refused a connection from 127.0.0.1:"); ulAt != std::string::npos;
         ulAt = szLog.find("refused a connection from 127.0.0.1:", ulAt + 1))
        ++ulRefusalLines;
    EXPECT_EQ(ulRefusalLines, 1u) << szLog;
    EXPECT_NE(szLog.find(": 4 connections from 127.0.0.1 already; its next refusals within a minute go unlogged"),
              std::string::npos)
        << szLog;
    EXPECT_NE(szLog.find("closed: not in the game after 1000 ms"), std::string::npos) << szLog;
}

// Prizes the client chooses: sums stop at the most a record holds, a
// negative prize or a table of more than eight is refused with its reason,
// and the money stays what it was.
TEST(LobbyService, MoneyAndCountsStopAtTheirMostAndBadResultsAreRefused)
{
    LobbyServer stServer;
    ASSERT_TRUE(stServer.serving());
    WireClient stAnn(stServer.port());
    const std::optional<uint16_t> uwAnn = stAnn.join("Ann");
    ASSERT_TRUE(uwAnn);
    const struct {
        int32_t lPrize;
        uint8_t ucCount;
        uint8_t ucAnswer;
        int32_t lMoneyAfter, lRacesAfter;
    } a_stSteps[] = {
        {INT32_MAX, 1, 1, INT32_MAX, 1},
        {INT32_MAX, 1, 1, INT32_MAX, 2},
        {-5, 1, 0, INT32_MAX, 2},
        {100, 9, 0, INT32_MAX, 2},
    };
    for (const auto& st : a_stSteps) {
        SCOPED_TRACE(st.lPrize);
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

// A state file that is not whole is refused, the server does not start,
// and the file is left as it was for the host to look at.
TEST(LobbyService, ADamagedStateFileIsRefusedAndKept)
{
    const std::string szGood = "dmlobby-records 1\n416e6e 0 5000 1 0 1 0 0 0 0 0 0 0 0 1 " + std::string(700, '0') + "\nend 1\n";
    const struct {
        const char* szName;
        std::string szFile;
        const char* szWhy;
    } a_stCases[] = {
        {"cut short", szGood.substr(0, szGood.size() - 6), "damaged at line 2: cut short, no end line"},
        {"another file", "[LOBBY]\n", "damaged at line 1: not a dmlobby records file"},
        {"a count too few", szGood.substr(0, szGood.find("416e6e")) + "416e6e 0 5000\nend 1\n", "damaged at line 2: not a record"},
        {"a wrong count", szGood.substr(0, szGood.size() - 2) + "2\n", "damaged at line 3: the count at the end"},
        {"empty", "", "damaged: empty"},
    };
    TempDir stDir("dmlobby-state");
    for (const auto& st : a_stCases) {
        SCOPED_TRACE(st.szName);
        const std::filesystem::path path = stDir.write("dmlobby.state", st.szFile);
        tdstLobbyConfig stConfig;
        stConfig.szStatePath = path.string();
        stConfig.uwPort = 0;
        tdstLobby stLobby;
        stLobby.p_stLog = nullptr;
        EXPECT_FALSE(Lobby_Start(&stLobby, stConfig));
        EXPECT_EQ(stLobby.iStartFailure, 2);
        EXPECT_NE(stLobby.szError.find(path.string() + ": " + st.szWhy), std::string::npos) << stLobby.szError;
        EXPECT_NE(stLobby.szError.find("the file is kept as it is"), std::string::npos) << stLobby.szError;
        Lobby_Close(&stLobby);
        EXPECT_EQ(fn_szReadWholeFile(path), st.szFile);
    }
    stDir.write("dmlobby.state", szGood);
    tdstLobbyConfig stConfig;
    stConfig.szStatePath = (stDir / "dmlobby.state").string();
    stConfig.uwPort = 0;
    tdstLobby stLobby;
    stLobby.p_stLog = nullptr;
    ASSERT_TRUE(Lobby_Start(&stLobby, stConfig)) << stLobby.szError;
    ASSERT_EQ(stLobby.mapRecords.count("Ann"), 1u);
    EXPECT_EQ(stLobby.mapRecords["Ann"].a_lStats[1], 5000);
    Lobby_Close(&stLobby);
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
