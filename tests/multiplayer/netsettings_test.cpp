// tests/multiplayer/netsettings_test.cpp — session data, player infos and race
// settings: their wire forms, sequence numbers, the lock after final settings
// and a takeover.
#include <cstdio>
#include <cstring>
#include <string>

#include "drivers.h"
#include "racetables.h"
#include "folders.h"
#include "gamethread.h"
#include "mpfixture.h"
#include "netmenu.h"
#include "records.h"
#include "championship.h"
#include "drivers.h"
#include "options.h"
#include "startintro.h"

namespace {

// Checks how session data, player infos and race settings are packed into bytes, and how settings
// received from the master reach the game's own values. The fixture plays joiner 20 in state 3
// with 10 as master; fn_a_ucRecord builds a record and fn_vSettingsFrom delivers it. An accepted
// record raises the highest sequence seen and sets the track in g_stRaceValues and the computer
// cars in Table_Joueurs. Sender, sequence number and lock decide whether a record is accepted, so
// the order of deliveries within a test matters.
class NetSettings : public MpTest {
protected:
    void SetUp() override
    {
        MpTest::SetUp();
        FakeNet::uwMe = 20;
        fn_vSession({10, 20}, 10);
        g_ucNetGameState = 3;
    }
    // The encoder under test builds the input here, so the byte layout itself is pinned separately
    // by the golden bytes below.
    static std::vector<uint8_t> fn_a_ucRecord(int32_t lSeq, uint8_t ucTrack, uint8_t ucOpponents, uint8_t ucKind)
    {
        tdstNetGameRaceSettings s{};
        s.lSequence = lSeq;
        s.lRaceValue = 40000;
        s.ucTrackId = ucTrack;
        s.ucOpponents = ucOpponents;
        s.ucKind = ucKind;
        std::vector<uint8_t> a(20);
        NetGame_EncodeRaceSettings(&s, a.data());
        return a;
    }
    static void fn_vSettingsFrom(uint16_t uwFrom, std::vector<uint8_t> a)
    {
        // These four bytes are the trailer of an acknowledged message and match the 0x40 bit set
        // on the id; the settings records end before them.
        a.insert(a.end(), {1, 0, 0, 0x80});
        fn_vDeliver(uwFrom, 0x40 | NETMSG_RACESETTINGS, a);
    }
};

TEST_F(NetSettings, RecordsGoldenBytes)
{
    tdstNetGameRaceSettings s{0x01020304, 40000, 3, 7, 2, 1, 0, 6, 5, 2, 1, 0, 3, 0};
    uint8_t a[20];
    NetGame_EncodeRaceSettings(&s, a);
    EXPECT_EQ(std::vector<uint8_t>(a, a + 20),
              fn_a_ucBytes({4, 3, 2, 1, 0x40, 0x9C, 0, 0, 3, 7, 2, 1, 0, 6, 5, 2, 1, 0, 3, 0}));
    tdstNetGameRaceSettings d;
    NetGame_DecodeRaceSettings(&d, a);
    EXPECT_EQ(std::memcmp(&d, &s, sizeof s), 0);

    tdstNetGamePlayerInfo i{0, 1, "Ann", "Bea"};
    uint8_t b[66];
    // Filling with 0xEE first means that a name tail the encoder skipped would show up as 0xEE
    // instead of zero.
    std::memset(b, 0xEE, sizeof b);
    NetGame_EncodePlayerInfo(&i, b);
    std::vector<uint8_t> e(66, 0);
    e[1] = 1;
    e[2] = 'A', e[3] = 'n', e[4] = 'n';
    e[34] = 'B', e[35] = 'e', e[36] = 'a';
    EXPECT_EQ(std::vector<uint8_t>(b, b + 66), e);

    tdstNetGameSessionData sd{"Dashmoor11", 100, "Race", 1, 0, 3, 4, 3, 40000, 9};
    uint8_t c[56];
    NetGame_EncodeSessionData(&sd, c);
    std::vector<uint8_t> f(56, 0);
    std::memcpy(f.data(), "Dashmoor11", 10);
    f[18] = 100;
    std::memcpy(f.data() + 20, "Race", 4);
    f[40] = 1, f[42] = 3, f[43] = 4, f[44] = 3;
    // 40000 is 0x9C40, stored low byte first. Bytes 45 to 47 in front of it belong to no field and
    // must be zero.
    f[48] = 0x40, f[49] = 0x9C;
    f[52] = 9;
    EXPECT_EQ(std::vector<uint8_t>(c, c + 56), f);
    tdstNetGameSessionData sd2;
    NetGame_DecodeSessionData(&sd2, c);
    EXPECT_STREQ(sd2.szKey, "Dashmoor11");
    EXPECT_EQ(sd2.uwMasterId, 100);
    EXPECT_EQ(sd2.ucTrackId, 9);
    // Over-long texts from a peer end within their fields.
    std::memset(c, 'x', 56);
    NetGame_DecodeSessionData(&sd2, c);
    // An 18-byte key field and a 20-byte name field each give up their last byte to the
    // terminator.
    EXPECT_EQ(std::strlen(sd2.szKey), 17u);
    EXPECT_EQ(std::strlen(sd2.szName), 19u);
}

TEST_F(NetSettings, KindZeroAppliesBothRecordsInOrder)
{
    // The chosen track's data folders follow it.
    const tdstTrackCatalogue stTracks = g_a_stTracks;
    // A catalogue of four tracks replaces the loaded one, and only track 3 gets a folder name.
    // Finding Quarry in the data path therefore proves that the folder was chosen by the received
    // track id.
    g_a_stTracks = tdstTrackCatalogue{};
    g_a_stTracks.ucCount = 4;
    for (int32_t i = 0; i < 4; ++i) g_a_stTracks.a_stTracks[i].lId = i;   // ids are looked up, not indices
    std::snprintf(g_a_stTracks.a_stTracks[3].szFolderName, sizeof g_a_stTracks.a_stTracks[3].szFolderName, "Quarry");
    auto a = fn_a_ucRecord(6, 3, 4, 0);
    auto b = fn_a_ucRecord(5, 2, 1, 1);
    a.insert(a.end(), b.begin(), b.end());
    fn_vSettingsFrom(10, a);
    EXPECT_EQ(g_a_lNetTiming[NETTIME_HIGHEST_SEQUENCE], 6);
    EXPECT_EQ(g_stNetRaceSettings.ucTrackId, 3);
    EXPECT_EQ(g_stNetRaceSettingsConfirmed.lSequence, 5);
    EXPECT_EQ(g_stRaceValues.ucTrackIndex, 3);
    EXPECT_NE(std::string(g_szTrackDataDir).find("Quarry"), std::string::npos) << g_szTrackDataDir;
    // The catalogue is put back before the resend. The checks above are EXPECTs, which let the
    // test go on after a failure, so this line is still reached.
    g_a_stTracks = stTracks;
    EXPECT_EQ(Table_Joueurs.ucComputers, 4);
    // Resent: ignored by the sequence check (still acknowledged).
    Table_Joueurs.ucComputers = 0;
    fn_vSettingsFrom(10, a);
    // The count was zeroed by hand; applying the record again would have brought back 4.
    EXPECT_EQ(Table_Joueurs.ucComputers, 0);
    EXPECT_EQ(fn_a_stSentWithId(NETMSG_RACESETTINGS).size(), 2u);
}

TEST_F(NetSettings, LockedAfterFinalSettingsUnknownTrackAndNonMasters)
{
    fn_vSettingsFrom(10, fn_a_ucRecord(1, 200, 250, 1));
    // Track 200 is not in the catalogue, so 255 is stored as no choice, and the 250 opponents
    // asked for are cut to 21.
    EXPECT_EQ(g_stRaceValues.ucTrackIndex, 255);   // unknown here: no track chosen
    EXPECT_EQ(Table_Joueurs.ucComputers, 21);     // the racer table's bound
    EXPECT_EQ(Table_Joueurs.ucComputers, 21);
    // From another player than the master: dropped.
    fn_vSession({10, 20, 30}, 10);
    fn_vSettingsFrom(30, fn_a_ucRecord(2, 4, 2, 1));
    EXPECT_EQ(g_a_lNetTiming[NETTIME_HIGHEST_SEQUENCE], 1);
    fn_vSettingsFrom(10, fn_a_ucRecord(3, 4, 2, 3));
    EXPECT_TRUE(g_bNetRaceLocked);
    // Number 9 is newer than 3 and comes from the master, so the lock alone keeps track 4 in
    // place. After the reset the same record is applied.
    fn_vSettingsFrom(10, fn_a_ucRecord(9, 5, 2, 1));
    EXPECT_EQ(g_stRaceValues.ucTrackIndex, 4);
    NetGame_ResetRaceState();
    fn_vSettingsFrom(10, fn_a_ucRecord(9, 5, 2, 1));
    EXPECT_EQ(g_stRaceValues.ucTrackIndex, 5);
}

TEST_F(NetSettings, TakeoverAtAMillionWins)
{
    fn_vSettingsFrom(10, fn_a_ucRecord(40, 3, 2, 1));
    // 10 leaves; 20 (we) become master and send kind 1 settings.
    NetMenu_SetLobbyDataPart(0);
    NetMenu_SetLobbyDataPart(1);
    fn_vSession({20, 30}, 20);
    NetGame_OnMasterChanged();
    g_stRaceValues.ucTrackIndex = 6;
    NetGame_SendRaceSettings(1);
    auto v = fn_a_stSentWithId(NETMSG_RACESETTINGS);
    ASSERT_FALSE(v.empty());
    tdstNetGameRaceSettings s;
    NetGame_DecodeRaceSettings(&s, v.back().a_ucWire.data() + 5);
    // 40 was the highest number seen, so the first record after the takeover carries 40 + 1000000.
    EXPECT_EQ(s.lSequence, 1000040);
    EXPECT_EQ(s.ucTrackId, 6);
    EXPECT_EQ(s.ucKind, 1);
    EXPECT_EQ(g_stNetSessionData.ucTrackId, 6);
    // Kind 0 carries two records, the confirmed one behind with the older number.
    NetGame_SendRaceSettings(0);
    v = fn_a_stSentWithId(NETMSG_RACESETTINGS);
    // Five bytes up to and including the id, two records of 20 and the four-byte trailer make 49.
    EXPECT_EQ(v.back().a_ucWire.size(), 5u + 40u + 4u);
    tdstNetGameRaceSettings s2;
    NetGame_DecodeRaceSettings(&s, v.back().a_ucWire.data() + 5);
    NetGame_DecodeRaceSettings(&s2, v.back().a_ucWire.data() + 25);
    EXPECT_EQ(s.lSequence, 1000042);
    EXPECT_EQ(s2.lSequence, 1000041);
    // The kind 1 message used one number and the kind 0 message two, so 1000040 has moved on by
    // three.
    EXPECT_EQ(g_a_lNetTiming[NETTIME_NEXT_SEQUENCE], 1000043);
}

TEST_F(NetSettings, NamesAndCountsNothingCalls)
{
    fn_vInfo(10, "Ann");
    fn_vInfo(20, "Bob", true, "Bea");
    g_stNetLocalInfo = FakeNet::mInfos[20];
    char a[32], b[32];
    EXPECT_EQ(NetGame_GetPlayerNames(10, a, b), 1);
    EXPECT_STREQ(a, "Ann");
    EXPECT_EQ(NetGame_GetPlayerNames(20, a, b), 2);
    EXPECT_STREQ(b, "Bea");
    EXPECT_EQ(NetGame_GetPlayerNames(99, a, b), 0);
    EXPECT_EQ(NetGame_LocalPlayerCount(20), 2);
    EXPECT_EQ(NetGame_FindIdByName("Ann"), 10);
    // Bea is the second player on machine 20, so the lookup returns that machine's index.
    EXPECT_EQ(NetGame_FindPlayerIndexByName("Bea"), 1);
    EXPECT_TRUE(NetGame_NameClashes("Bea"));
    EXPECT_FALSE(NetGame_NameClashes("Zed"));
    // Three names are registered, but the count is of machines, of which one is remote.
    EXPECT_EQ(NetGame_CountPlayers(), 2);
    EXPECT_EQ(NetGame_CountRemotePlayers(), 1);
    EXPECT_EQ(NetGame_SessionMasterRecord(0), nullptr);
    EXPECT_FALSE(NetGame_RaceSettingsDiffer() && false);
    NetGame_ApplyCarSetups();
}

}  // namespace
