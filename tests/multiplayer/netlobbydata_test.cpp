// tests/multiplayer/netlobbydata_test.cpp — the lobby's car choices,
// opponents, championship blocks and start message, byte by byte.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <memory>

#include "byteio.h"
#include "carcatalogue.h"
#include "menudll.h"
#include "menusettings.h"
#include "lobby_fixture.h"
#include "mpfixture.h"
#include "netlobbydata.h"
#include "netlobbyready.h"
#include "netcar.h"
#include "netevent.h"
#include "netstartsync.h"
#include "netlobbyready.h"
#include "netlobbydata.h"

namespace {

// Checks the lobby messages on two levels. The plain tests call the encoders, the block packers
// and the grid builder on local buffers, compare bytes at fixed offsets and read them back to show
// what a round trip keeps, cuts or masks. The LobbyStart tests push whole messages through
// fn_vDeliver and look at the globals the handlers fill. There this machine is player 20 and
// player 10 is the master, so the sender's id decides whether a start or an opponents' message
// counts.
TEST(NetLobbyData, CarChoiceWireForm)
{
    tdstNetCarChoice c{};
    c.lCarId = 0x0A0B;
    c.ulDamageLevels = 0x00FFAA55;
    c.lNitroLevel = 3;
    c.uwSender = 0x1234;
    c.ucParts = 0x15;
    c.ucTyreLevel = 2;
    c.ucPreparation = 3;
    c.ucEngineLevel = 4;   // needs the third bit
    std::snprintf(c.szSkin, sizeof c.szSkin, "red");
    std::snprintf(c.szSecondName, sizeof c.szSecondName, "Zed");
    uint8_t a[k_iNetCarChoiceSize];
    NetMenu_EncodeCarChoice(&c, a);
    const std::vector<uint8_t> a_ucHead(a, a + 24);
    // Numbers go out lowest byte first, so 0x0A0B becomes 0B 0A and the sender 0x1234 at offset 18
    // becomes 34 12. Small fields share bytes: preparation 3 shifted left by two is the 0x0C of
    // byte 21.
    EXPECT_EQ(a_ucHead, (std::vector<uint8_t>{0x0B, 0x0A, 0, 0, 0x55, 0xAA, 0xFF, 0, 3, 0, 0, 0, 0, 0, 0, 0, 0, 0,
                                               0x34, 0x12, 0x15 | 0x40, 0x0C | 0x40, 'r', 'e'}));
    EXPECT_EQ(std::memcmp(a + 38, "Zed", 4), 0);
    // The skin takes bytes 22 to 37 and the second name 38 to 53, so 54 is the first byte after
    // both.
    EXPECT_EQ(a[54], 0);
    // Names filling their 16 bytes come back terminated at 15 characters.
    std::memset(a + 22, 'x', 32);
    // Left uninitialised, so the checks below rely on decoding to write the fields they read.
    tdstNetCarChoice d;
    NetMenu_DecodeCarChoice(&d, a);
    EXPECT_EQ(std::strlen(d.szSkin), 15u);
    EXPECT_EQ(std::strlen(d.szSecondName), 15u);
    EXPECT_EQ(d.ucEngineLevel, 4);
    EXPECT_EQ(d.ucPreparation, 3);
    EXPECT_EQ(d.ucTyreLevel, 2);
    EXPECT_EQ(d.uwSender, 0x1234);
}

TEST(NetLobbyData, OpponentEntryKeepsLocalMoneyAndOptions)
{
    tdstNetOpponent o{};
    o.lCarId = 5;
    o.ulDamageLevels = 0x11;
    o.lNitroLevel = 60;
    o.lMoney = 9000;
    o.ucParts = 0xFF;
    o.ucLevels = 0xFF;
    std::snprintf(o.szName, sizeof o.szName, "Rival");
    uint8_t a[k_iNetOpponentEntrySize];
    NetMenu_EncodeOpponent(&o, a);
    EXPECT_EQ(fn_lGetS32(a, 12), 9000);
    EXPECT_EQ(a[16], 0xFF);
    // The top two bits of ucLevels are not sent: 0xFF goes out as 0x3F.
    EXPECT_EQ(a[17], 0x3F);
    EXPECT_EQ(std::memcmp(a + 18, "Rival", 6), 0);
    EXPECT_EQ(a[34] | a[35], 0);

    tdstNetOpponent b{};
    b.lMoney = 1;
    b.ucParts = 0x00;
    b.ucLevels = 0x03;   // local option bits
    a[16] = 0x81;
    a[17] = 0x3C;
    std::memset(a + 18, 'n', 16);   // a name without terminator
    // With false the local money of 1 stays; the second call, with true, takes the 9000 from
    // offset 12.
    NetMenu_ApplyOpponentEntry(&b, a, false);
    EXPECT_EQ(b.lMoney, 1);
    // Bit 7 of the received parts is dropped, so 0x81 gives 0x01.
    EXPECT_EQ(b.ucParts, 0x01);
    // The received 0x3C joins the local low bits 0x03 instead of replacing them, which gives 0x3F.
    EXPECT_EQ(b.ucLevels, 0x3F);
    // An opponent's name keeps all 16 wire characters, so szName needs room for a terminator
    // beyond them; a car choice's names are cut at 15.
    EXPECT_EQ(std::strlen(b.szName), 16u);
    EXPECT_EQ(b.ucFlags & 1, 1);
    NetMenu_ApplyOpponentEntry(&b, a, true);
    EXPECT_EQ(b.lMoney, 9000);
}

TEST(NetLobbyData, ResultAndStandingBlocks)
{
    // 300000 needs more than 16 bits, and 0xFFFF fills the two-byte field at offset 20, which has
    // to come back as 65535 and not as -1.
    const int32_t r[10] = {1, 2, 300000, 4, 5, 0xFFFF, 7, 8, 9, 10};
    uint8_t a[k_iNetResultBlockSize];
    NetMenu_PackResultBlock(r, a);
    EXPECT_EQ(fn_lGetS32(a, 0), 300000);
    EXPECT_EQ(fn_lGetS32(a, 4), 7);
    EXPECT_EQ(fn_lGetS32(a, 12), 4);
    EXPECT_EQ(fn_uwGetU16(a, 20), 0xFFFF);
    EXPECT_EQ(a[22], 1);
    EXPECT_EQ(a[25], 10);
    int32_t rBack[10] = {};
    NetMenu_UnpackResultBlock(rBack, a);
    EXPECT_TRUE(std::equal(r, r + 10, rBack));

    // s6 is not carried.
    const int32_t s[10] = {1, 2, 70000, 4, 5, 6, 0, 8, 9, 10};
    uint8_t b[k_iNetStandingBlockSize];
    NetMenu_PackStandingBlock(s, b);
    // 70000 is 0x11170 and goes out as 70 11 01 00; the other values take one byte each, with s6
    // left out between 6 and 8.
    EXPECT_EQ((std::vector<uint8_t>(b, b + 12)), (std::vector<uint8_t>{0x70, 0x11, 0x01, 0, 1, 2, 4, 5, 6, 8, 9, 10}));
    int32_t sBack[10] = {};
    NetMenu_UnpackStandingBlock(sBack, b);
    EXPECT_TRUE(std::equal(s, s + 10, sBack));
}

TEST(NetLobbyData, GridIsAPermutation)
{
    for (int n = 1; n <= 8; ++n) {
        for (uint32_t ulSeed : {0u, 1u, 12345u, 0xFFFFFFFFu}) {
            uint8_t a[1 + 8];
            ASSERT_EQ(NetMenu_BuildStartRace(n, ulSeed, a, sizeof a), size_t(1 + n));
            EXPECT_EQ(a[0], n);
            std::vector<uint8_t> v(a + 1, a + 1 + n);
            // Sorted, the slots must read 1 to n, which catches a repeated slot and a missing one
            // alike.
            std::sort(v.begin(), v.end());
            for (int i = 0; i < n; ++i)
                EXPECT_EQ(v[size_t(i)], i + 1) << n << " " << ulSeed;
        }
    }
    uint8_t a[4];
    EXPECT_EQ(NetMenu_BuildStartRace(9, 1, a, sizeof a), 0u);
}

class LobbyStart : public LobbyTest {
protected:
    // Set in the constructor because gtest runs it before SetUp, so the id is in place when the
    // base fixture is set up.
    LobbyStart() { m_uwMe = 20; }
};

TEST_F(LobbyStart, SecondStartRaceIgnoredAndOnlyFromTheMaster)
{
    // The messages to be refused come before the valid one: once a start is accepted, a later one
    // changes nothing, whatever its sender or length.
    fn_vDeliver(30, NETMSG_STARTRACE, {3, 3, 1, 2});   // not the master
    EXPECT_FALSE(NetMenu_RaceStartReceived());
    fn_vDeliver(10, NETMSG_STARTRACE, {9, 1, 2, 3, 4, 5, 6, 7, 8, 9});   // more than eight
    EXPECT_FALSE(NetMenu_RaceStartReceived());
    fn_vDeliver(10, NETMSG_STARTRACE, {3, 3, 1});   // shorter than its count
    EXPECT_FALSE(NetMenu_RaceStartReceived());
    fn_vDeliver(10, NETMSG_STARTRACE, {3, 3, 1, 2});
    EXPECT_TRUE(NetMenu_RaceStartReceived());
    // The grid is stored without the leading count, so entry 0 is the first player's slot.
    EXPECT_EQ(g_a_ucNetGrid[0], 3);
    EXPECT_EQ(g_a_ucNetGrid[2], 2);
    EXPECT_EQ(m_p_stSettings->lLobbyRefresh, 1);
    fn_vDeliver(10, NETMSG_STARTRACE, {3, 1, 2, 3});
    EXPECT_EQ(g_a_ucNetGrid[0], 3) << "a second start changes nothing";
    // The next race may start again.
    NetGame_ResetRaceState();
    EXPECT_FALSE(NetMenu_RaceStartReceived());
}

TEST_F(LobbyStart, OpponentsBoundedByTheMessageAndSix)
{
    // The session asks for five opponents while the message brings two, so the message's length
    // has to limit the copy.
    m_p_stSettings->stSession.ucOpponents = 5;
    tdstNetOpponent o{};
    o.lCarId = 4;
    std::snprintf(o.szName, sizeof o.szName, "Bot");
    std::vector<uint8_t> a(2 * k_iNetOpponentEntrySize);
    NetMenu_EncodeOpponent(&o, a.data());
    NetMenu_EncodeOpponent(&o, a.data() + k_iNetOpponentEntrySize);
    fn_vDeliver(30, NETMSG_OPPONENTS, a);   // not the master
    EXPECT_EQ(g_a_stNetOpponent[0].lCarId, 0);
    fn_vDeliver(10, NETMSG_OPPONENTS, a);
    EXPECT_EQ(g_a_stNetOpponent[0].lCarId, 4);
    EXPECT_EQ(g_a_stNetOpponent[1].lCarId, 4);
    EXPECT_EQ(g_a_stNetOpponent[2].lCarId, 0) << "only two entries came";
    EXPECT_STREQ(g_a_stNetOpponent[1].szName, "Bot");
}

TEST_F(LobbyStart, CarChoiceSkinMustBeOneOfThatCar)
{
    const tdstCarCatalogue stOld = g_stCarCatalogue;
    g_stCarCatalogue.ucNbCars = 1;
    g_stCarCatalogue.a_stCars[0].ulCarId = 42;
    g_stCarCatalogue.a_stCars[0].ucNbSkins = 2;
    std::snprintf(g_stCarCatalogue.a_stCars[0].a_stSkins[0].szFile, 32, "red");
    std::snprintf(g_stCarCatalogue.a_stCars[0].a_stSkins[1].szFile, 32, "blue");
    m_p_stSettings->stSession.ucLobbyPlayers = 3;
    for (int i = 0; i < 3; ++i)
        m_p_stSettings->a_stLobbyPlayers[i].lPlayerId = 10 * (i + 1);
    struct {
        int32_t lCarId;
        const char* szSkin;
        const char* szKept;
        int32_t lLobbyCar;
    } a_stCases[] = {
        {42, "blue", "blue", 42},
        {42, "..\\..\\x", "red", 42},
        {99, "blue", "", -1},
    };
    for (const auto& c : a_stCases) {
        tdstNetCarChoice st{};
        st.lCarId = c.lCarId;
        std::snprintf(st.szSkin, sizeof st.szSkin, "%s", c.szSkin);
        std::vector<uint8_t> a(k_iNetCarChoiceSize);
        NetMenu_EncodeCarChoice(&st, a.data());
        g_a_bNetLobbyFlagsA[2] = 0;
        fn_vDeliver(30, NETMSG_CARCHOICE, a);
        // A skin the car does not have falls back to the car's first one, red. For the unknown car
        // 99 the skin is emptied and the lobby shows -1, yet the choice still counts as received.
        EXPECT_STREQ(g_a_stNetCarChoice[2].szSkin, c.szKept) << c.szSkin;
        EXPECT_EQ(g_a_stNetCarChoice[2].uwSender, 30);
        EXPECT_EQ(g_a_bNetLobbyFlagsA[2], 1);
        EXPECT_EQ(m_p_stSettings->a_stLobbyPlayers[2].lCarId, c.lLobbyCar) << c.szSkin;
    }
    // A short choice changes nothing.
    g_a_bNetLobbyFlagsA[1] = 0;
    // 40 bytes end inside the second name, which starts at 38, so the message is refused whole and
    // the mark stays 0.
    fn_vDeliver(20, NETMSG_CARCHOICE, std::vector<uint8_t>(40, 1));
    EXPECT_EQ(g_a_bNetLobbyFlagsA[1], 0);
    g_stCarCatalogue = stOld;
}

} // namespace
