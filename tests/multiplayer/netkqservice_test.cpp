// tests/multiplayer/netkqservice_test.cpp — the online service for real: our
// lobby server on loopback, the staged client library bound through the
// registry, and a second player speaking the server's frames from the test.
#include <gtest/gtest.h>

#include <arpa/inet.h>
#include <chrono>
#include <filesystem>
#include <functional>
#include <fstream>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <thread>
#include <unistd.h>

#include "lodestar_folder.h"
#include "fixture_tree.h"
#include "ipv6_loopback.h"
#include "kqwire.h"
#include "lobby.h"
#include "machine_dir.h"
#include "netkq.h"
#include "netsetup.h"
#include "win32_file.h"

namespace fs = std::filesystem;
using namespace kqwire;

namespace {

// A player outside the game: raw frames to and from the server.
class RawPlayer {
public:
    explicit RawPlayer(uint16_t uwPort)
    {
        m_iSocket = socket(AF_INET, SOCK_STREAM, 0);
        sockaddr_in a{};
        a.sin_family = AF_INET;
        a.sin_port = htons(uwPort);
        a.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
        m_bConnected = connect(m_iSocket, reinterpret_cast<sockaddr*>(&a), sizeof a) == 0;
    }
    ~RawPlayer() { close(m_iSocket); }
    bool connected() const { return m_bConnected; }
    void send(uint8_t ucType, const std::vector<uint8_t>& a_ucBody)
    {
        const std::vector<uint8_t> a = fn_a_ucFrame(ucType, a_ucBody);
        ASSERT_EQ(::send(m_iSocket, a.data(), a.size(), MSG_NOSIGNAL), ssize_t(a.size()));
    }
    // Waits (pumping the game meanwhile) for a frame of that type.
    bool wait(uint8_t ucType, tdstFrame* p_stOut, int iMs = 3000)
    {
        const auto tEnd = std::chrono::steady_clock::now() + std::chrono::milliseconds(iMs);
        while (std::chrono::steady_clock::now() < tEnd) {
            for (size_t i = 0; i < m_a_stFrames.size(); ++i) {
                if (m_a_stFrames[i].ucType == ucType) {
                    if (p_stOut)
                        *p_stOut = m_a_stFrames[i];
                    m_a_stFrames.erase(m_a_stFrames.begin() + long(i));
                    return true;
                }
            }
            if (NetKQ_IsInitialised())
                NetKQ_Pump();
            pollfd st{m_iSocket, POLLIN, 0};
            if (poll(&st, 1, 10) > 0) {
                uint8_t a[4096];
                const ssize_t l = recv(m_iSocket, a, sizeof a, 0);
                if (l <= 0) {
                    m_bClosed = true;
                    return false;
                }
                m_a_ucBuffer.insert(m_a_ucBuffer.end(), a, a + l);
                fn_bTakeFrames(m_a_ucBuffer, m_a_stFrames);
            }
        }
        return false;
    }
    // True once the server has closed the connection.
    bool closedWithin(int iMs)
    {
        tdstFrame st;
        while (!m_bClosed && wait(0xEE, &st, iMs)) {
        }
        return m_bClosed;
    }

private:
    int m_iSocket = -1;
    bool m_bConnected = false;
    bool m_bClosed = false;
    std::vector<uint8_t> m_a_ucBuffer;
    std::vector<tdstFrame> m_a_stFrames;
};

class OnlineService : public ::testing::Test {
protected:
    void SetUp() override
    {
        tdstLobbyConfig st;
        st.szAddress = m_szServerAddress;
        if (st.szAddress.find(':') != std::string::npos && !fn_bHasIPv6Loopback())
            GTEST_SKIP() << "this machine has no IPv6 loopback (::1)";
        st.uwPort = 0;
        st.ucExpectedPlayers = 2;
        st.szDescription = "Harbour 0 1 0 dusk";
        ASSERT_TRUE(Lobby_Start(&m_stLobby, st));
        m_thread = std::thread([this] { Lobby_Run(&m_stLobby); });
        // The client library in a folder of its own, with its settings.
        fs::copy_file(fn_GetStagedGameDir() / "lodestar" / "KQGame.dll", m_dir / "KQGame.dll");
        std::ofstream(m_dir / "KQGame.ini") << "[SERVER]\nAddress=" << m_szClientAddress << "\nPort=" << m_stLobby.uwPort
                                           << "\n[PLAYER]\nName=Ann\n";
        std::string szFolder = m_dir.path().string() + "/";
        for (char& c : szFolder)
            if (c == '/')
                c = '\\';
        ASSERT_TRUE(fn_bSetLodestarFolder(szFolder));
        NetGame_ClearSession();
        NetSetup_ClearSetup();
        NetSetup_Create()->eKind = eNetSetupKind::OnlineService;
    }
    void TearDown() override
    {
        NetGame_ClearSession();
        NetSetup_ClearSetup();
        m_stLobby.bStop = true;
        if (m_thread.joinable())
            m_thread.join();
        Lobby_Close(&m_stLobby);
    }

    // The game joins the service's game; true once it knows its id and master.
    bool fn_bGameJoins()
    {
        g_eNetGameMode = eNetGameMode::OnlineService;
        if (NetGame_Open() != 1 || NetKQ_Connect() != 1)
            return false;
        g_bNetSessionActive = true;
        const auto tEnd = std::chrono::steady_clock::now() + std::chrono::seconds(3);
        while (std::chrono::steady_clock::now() < tEnd && !(NetKQ_GetMyId() != 0xFFFF && NetKQ_IsMasterKnown())) {
            NetKQ_Pump();
            std::this_thread::sleep_for(std::chrono::milliseconds(5));
        }
        return NetKQ_GetMyId() != 0xFFFF && NetKQ_IsMasterKnown();
    }
    bool fn_bPumpUntil(const std::function<bool()>& fn)
    {
        const auto tEnd = std::chrono::steady_clock::now() + std::chrono::seconds(3);
        while (std::chrono::steady_clock::now() < tEnd && !fn()) {
            NetKQ_Pump();
            std::this_thread::sleep_for(std::chrono::milliseconds(5));
        }
        return fn();
    }

    std::string m_szServerAddress = "127.0.0.1";   // the server's Address
    std::string m_szClientAddress = "127.0.0.1";   // KQGame.ini's
    MachineDir m_machine;
    TempDir m_dir{"kqclient"};
    tdstLobby m_stLobby;
    std::thread m_thread;
};

TEST_F(OnlineService, GameMeetsAnotherPlayerThroughTheServer)
{
    ASSERT_TRUE(fn_bGameJoins());
    EXPECT_STREQ(g_szKQPlayerName, "Ann");
    EXPECT_STREQ(g_szKQGameDescription, "Harbour 0 1 0 dusk");
    EXPECT_EQ(NetKQ_GetExpectedPlayers(), 2);
    EXPECT_TRUE(NetKQ_IsMaster());
    const uint16_t uwGame = NetKQ_GetMyId();

    RawPlayer bob(m_stLobby.uwPort);
    ASSERT_TRUE(bob.connected());
    bob.send(C_REGISTER, {'B', 'o', 'b'});
    tdstFrame f;
    ASSERT_TRUE(bob.wait(S_MY_ID, &f));
    const uint16_t uwBob = fn_uwGet16(f.a_ucBody.data());
    ASSERT_TRUE(bob.wait(S_NEW_PLAYER, &f));
    EXPECT_EQ(fn_uwGet16(f.a_ucBody.data()), uwGame);
    EXPECT_EQ(fn_szText(f.a_ucBody, 2, 32), "Ann");
    ASSERT_TRUE(bob.wait(S_NEW_MASTER, &f));
    EXPECT_EQ(fn_uwGet16(f.a_ucBody.data()), uwGame);

    // The game takes Bob in and greets him alone; the server names the
    // sender.
    ASSERT_TRUE(fn_bPumpUntil([] { return NetKQ_GetPlayerCount() == 2; }));
    EXPECT_NE(NetGame_PlayerIndex(uwBob), g_uwNetNoPlayer);
    ASSERT_TRUE(bob.wait(S_PERSONAL, &f));
    EXPECT_EQ(f.a_ucBody[0], NETMSG_ALIVE);
    EXPECT_EQ(fn_uwGet16(f.a_ucBody.data() + 1), uwGame);

    // A message id outside 0-63 breaks the protocol: Bob is dropped and the
    // game sees him leave.
    std::vector<uint8_t> a_ucBad{64, 0, 0, 0, 0, 1};
    bob.send(C_TO_ALL, a_ucBad);
    EXPECT_TRUE(bob.closedWithin(2000));
    EXPECT_TRUE(fn_bPumpUntil([] { return NetKQ_GetPlayerCount() == 1; }));
}

TEST_F(OnlineService, ServerTimeAndTheMastersSuccessor)
{
    RawPlayer bob(m_stLobby.uwPort);
    bob.send(C_REGISTER, {'B', 'o', 'b'});
    tdstFrame f;
    ASSERT_TRUE(bob.wait(S_MY_ID, &f));
    const uint16_t uwBob = fn_uwGet16(f.a_ucBody.data());
    ASSERT_TRUE(fn_bGameJoins());
    EXPECT_FALSE(NetKQ_IsMaster());

    uint32_t ulTime = 0, ulSecond = 0;
    EXPECT_EQ(NetKQ_GetServerTimeWithin(&ulTime, &ulSecond, 2000), k_iNetOk);
    EXPECT_GE(ulTime, 1000u);

    // The first player leaves: the game becomes master.
    bob.send(C_LEAVE, {});
    EXPECT_TRUE(fn_bPumpUntil([] { return NetKQ_IsMaster(); }));
    EXPECT_EQ(NetGame_PlayerIndex(uwBob), g_uwNetNoPlayer);
}

TEST_F(OnlineService, ServerAnswersAndRefusals)
{
    RawPlayer bob(m_stLobby.uwPort);
    bob.send(C_HELLO, {});
    tdstFrame f;
    ASSERT_TRUE(bob.wait(S_GAME, &f));
    EXPECT_EQ(f.a_ucBody[0], 2);
    EXPECT_EQ(fn_szText(f.a_ucBody, 1, 1024), "Harbour 0 1 0 dusk");
    // Before registering nothing but the game, the time and registration.
    bob.send(C_REGISTER, {'B', 'o', 'b'});
    ASSERT_TRUE(bob.wait(S_INFOS, &f));
    EXPECT_EQ(f.a_ucBody.size(), 2u + 399u);

    struct {
        std::vector<uint8_t> a_ucMessage;
        uint8_t ucAnswer;
        size_t ulSize;
        uint8_t ucFirst;   // first data byte after the sender
    } a_stCases[] = {
        {{18}, 102, 50, uint8_t(0)},
        {{19, 3, 0, 0, 0}, 101, 71, 3},
        {{5, 1, 0, 0, 0, 0, 0, 0, 0}, 104, 5, 5},
    };
    for (const auto& c : a_stCases) {
        bob.send(C_TO_SERVER, c.a_ucMessage);
        ASSERT_TRUE(bob.wait(S_PERSONAL, &f)) << int(c.a_ucMessage[0]);
        EXPECT_EQ(f.a_ucBody[0], c.ucAnswer);
        EXPECT_EQ(f.a_ucBody.size() - 3, c.ulSize);
        if (c.ucAnswer != 102) {
            EXPECT_EQ(f.a_ucBody[3], c.ucFirst);
        }
    }
    // Results are 489 bytes of a race the server saw start, or refused.
    std::vector<uint8_t> a_ucResults(490, 0);
    a_ucResults[0] = 11;
    bob.send(C_TO_SERVER, a_ucResults);
    ASSERT_TRUE(bob.wait(S_PERSONAL, &f));
    EXPECT_EQ(f.a_ucBody[0], 106);
    EXPECT_EQ(f.a_ucBody[3], 0) << "no race was started";
    bob.send(C_TO_ALL, {NETMSG_STARTRACE, 0, 0, 0, 0, NETMSG_STARTRACE, 0});
    bob.send(C_TO_SERVER, a_ucResults);
    ASSERT_TRUE(bob.wait(S_PERSONAL, &f));
    EXPECT_EQ(f.a_ucBody[0], 106);
    EXPECT_EQ(f.a_ucBody[3], 1);
    bob.send(C_TO_SERVER, {11, 1, 2, 3});
    ASSERT_TRUE(bob.wait(S_PERSONAL, &f));
    EXPECT_EQ(f.a_ucBody[3], 0);
    // A server message id outside 1-23 drops the client.
    bob.send(C_TO_SERVER, {24});
    EXPECT_TRUE(bob.closedWithin(2000));

    // So does a frame larger than any the protocol has.
    RawPlayer eve(m_stLobby.uwPort);
    std::vector<uint8_t> a_ucHuge(5000, 1);
    eve.send(C_REGISTER, a_ucHuge);
    EXPECT_TRUE(eve.closedWithin(2000));
}

// Every machine of a race sends the whole results table; each player's
// statistics grow by its own entry only, once per race.
TEST_F(OnlineService, RaceResultsCountOncePerPlayerFromItsOwnMachine)
{
    RawPlayer bob(m_stLobby.uwPort), cid(m_stLobby.uwPort);
    tdstFrame f;
    uint16_t a_uwIds[2] = {};
    RawPlayer* a_p[2] = {&bob, &cid};
    const char* a_szNames[2] = {"Bob", "Cid"};
    for (int i = 0; i < 2; ++i) {
        a_p[i]->send(C_REGISTER, std::vector<uint8_t>(a_szNames[i], a_szNames[i] + 3));
        ASSERT_TRUE(a_p[i]->wait(S_MY_ID, &f));
        a_uwIds[i] = fn_uwGet16(f.a_ucBody.data());
    }
    // Bob, the master, starts the race; Cid hears it.
    bob.send(C_TO_ALL, {NETMSG_STARTRACE, 0, 0, 0, 0, NETMSG_STARTRACE, 0});
    ASSERT_TRUE(cid.wait(S_PERSONAL, &f));
    // Bob first with 500, Cid second with 700: the shares (1 and 0.6) of
    // bonus totals of 500 and 1167.
    std::vector<uint8_t> a_ucResults(490, 0);
    a_ucResults[0] = 11;
    a_ucResults[1] = 2;
    const int32_t a_lPrizes[2] = {500, 700}, a_lBonuses[2] = {500, 1167};
    for (int i = 0; i < 2; ++i) {
        uint8_t* e = a_ucResults.data() + 2 + 61 * i;
        e[0] = uint8_t(a_uwIds[i]), e[1] = uint8_t(a_uwIds[i] >> 8);
        for (int k = 0; k < 4; ++k) {
            e[2 + k] = uint8_t(a_lPrizes[i] >> (8 * k));
            e[10 + k] = uint8_t(a_lBonuses[i] >> (8 * k));
        }
    }
    // Money and race count of each player: statistics 1 and 2 of its answer.
    auto fn_a_lStats = [&](RawPlayer& stWho) {
        tdstFrame stAnswer;
        stWho.send(C_TO_SERVER, {18});
        EXPECT_TRUE(stWho.wait(S_PERSONAL, &stAnswer));
        EXPECT_EQ(stAnswer.a_ucBody.size(), 3u + 50u);
        if (stAnswer.a_ucBody.size() < 3 + 50)
            return std::pair<int32_t, int32_t>{-1, -1};
        const uint8_t* p = stAnswer.a_ucBody.data() + 5;
        return std::pair{int32_t(fn_ulGet32(p + 4)), int32_t(fn_ulGet32(p + 8))};
    };
    bob.send(C_TO_SERVER, a_ucResults);
    ASSERT_TRUE(bob.wait(S_PERSONAL, &f));
    EXPECT_EQ(f.a_ucBody[3], 1) << "accepted";
    EXPECT_EQ(fn_a_lStats(bob), (std::pair<int32_t, int32_t>{500, 1}));
    EXPECT_EQ(fn_a_lStats(cid), (std::pair<int32_t, int32_t>{0, 0})) << "Bob's machine adds nothing to Cid";
    cid.send(C_TO_SERVER, a_ucResults);
    ASSERT_TRUE(cid.wait(S_PERSONAL, &f));
    EXPECT_EQ(fn_a_lStats(cid), (std::pair<int32_t, int32_t>{700, 1}));
    EXPECT_EQ(fn_a_lStats(bob), (std::pair<int32_t, int32_t>{500, 1})) << "the race counted once for Bob";
    // Wins and losses (statistics 4 and 5): the first entry won.
    auto fn_a_lWinsLosts = [&](RawPlayer& stWho) {
        tdstFrame stAnswer;
        stWho.send(C_TO_SERVER, {18});
        EXPECT_TRUE(stWho.wait(S_PERSONAL, &stAnswer));
        if (stAnswer.a_ucBody.size() < 3 + 50)
            return std::pair<int32_t, int32_t>{-1, -1};
        const uint8_t* p = stAnswer.a_ucBody.data() + 5;
        return std::pair{int32_t(fn_ulGet32(p + 16)), int32_t(fn_ulGet32(p + 20))};
    };
    EXPECT_EQ(fn_a_lWinsLosts(bob), (std::pair<int32_t, int32_t>{1, 0}));
    EXPECT_EQ(fn_a_lWinsLosts(cid), (std::pair<int32_t, int32_t>{0, 1}));
}

// KQGame.ini names the server by host name or IPv6 address (brackets
// allowed): the game finds it and joins its game.
struct tdstServerAddress {
    const char* szName;
    const char* szServer;
    const char* szClient;
};

class OnlineServiceAddress : public OnlineService, public ::testing::WithParamInterface<tdstServerAddress> {
protected:
    OnlineServiceAddress()
    {
        m_szServerAddress = GetParam().szServer;
        m_szClientAddress = GetParam().szClient;
    }
};

TEST_P(OnlineServiceAddress, TheGameJoinsTheServerItNames)
{
    ASSERT_TRUE(fn_bGameJoins());
    EXPECT_TRUE(NetKQ_IsMaster());
    EXPECT_EQ(m_stLobby.iRegistered, 1);
}

INSTANTIATE_TEST_SUITE_P(Names, OnlineServiceAddress,
                         ::testing::Values(tdstServerAddress{"HostName", "127.0.0.1", "localhost"},
                                           tdstServerAddress{"IPv6Loopback", "::1", "::1"},
                                           tdstServerAddress{"IPv6InBrackets", "[::1]", "[::1]"}),
                         [](const ::testing::TestParamInfo<tdstServerAddress>& st) { return std::string(st.param.szName); });

} // namespace
