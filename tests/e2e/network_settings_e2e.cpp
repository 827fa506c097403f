// tests/e2e/network_settings_e2e.cpp — two games meet from the network page
// as players do: the joiner types the host's address in the address box,
// finds and joins the session (it starts once the host's game is on the
// network, as a player is told where to find it) and says hello on the
// chat line; the host,
// once the line has come, chooses the race (the oval, at night), answers on
// the chat line and, once the joiner is ready, marks ready too: both race
// the host's choice. The host then ends the race from its pause menu, which
// brings both games back to the lobby, and both quit.
//
// The oval's textures are tinted purple in both install trees, so a race
// picture shows at once that it is the oval; its sky shows the weather:
// the night's dark blue on both, not a weather the ready mark drew. The games run
// on the real clock (the host away while it waits for the joiner): the race
// is seen a few seconds, not raced.
#include "menu_race_run.h"
#include "net_release_run.h"
#include "netns.h"
#include "picture_areas.h"

#include "dataconst.h"
#include "datafile_writer.h"
#include "track_generator.h"
#include "world_writer.h"

#include <gtest/gtest.h>

#include <chrono>
#include <cstdlib>
#include <fstream>
#include <future>
#include <string>
#include <vector>

namespace network_settings_e2e {

// Presented frames, each game counting its own: the pages, the chat and the
// lobby take some hundreds; captures from then on, until the host leaves.
// Eight, so that a joiner that reaches the race late on a busy machine
// still has some in it before the host's leaving ends it. The menus present
// frames while they wait for the other game, and the host waits for the
// joiner's start and its way through the pages: the host is away (it
// presents none) from an early frame until the joiner's first capture, so
// its own captures and its leaving fall in the race however long that took.
constexpr int32_t k_lFirstShot = 700, k_lShotEvery = 50, k_lShots = 8;
constexpr int32_t k_lHostLeaves = k_lFirstShot + k_lShotEvery * k_lShots;
constexpr int32_t k_lHostAway = 10, k_lHostAwayMostMs = 600000;

constexpr uint8_t k_a_ucTint[3] = {200, 40, 200};

// The oval's day and night texture projects, every page pixel purple: loose
// files in the tree's own oval folder, in place of the staged ones.
void fn_vTintTheOval(const FixtureTree& stTree)
{
    const tdstGeneratedTrack stOval = fn_stGenerateTrack(fn_stOvalTrack());
    for (int32_t lNight = 0; lNight < 2; ++lNight) {
        tdstTextureProjectSpec stProject = stOval.a_stProjects[lNight];
        for (tdstPageSpec& stPage : stProject.a_stPages) {
            stPage.a_ucPixels.resize(k_ulTexturePageBytes);
            for (size_t i = 0; i < stPage.a_ucPixels.size(); ++i) stPage.a_ucPixels[i] = k_a_ucTint[i % 3];
        }
        const long lKind = 34 + lNight;   // chpday.bin, chpnight.bin
        ASSERT_TRUE(fn_bWriteDataFileFixture(stTree.root() / "Databin" / "Tracks" / "Oval", lKind, fn_ulDataKindKey(lKind),
                                             fn_a_ucTextureProject(stProject)));
    }
}

// The host: LAN, HOST, CREATE SESSION; once the joiner's chat line has come
// (100107), RACE SETTINGS: the second track (the oval), the weather two
// steps on (2, which the settings block and the race take for night), each
// step let through the session before the next; CHAT: a line back; once the joiner's ready mark has come
// (100222), READY.
std::string fn_szHost()
{
    return "set lChosenTrack 0\n" + fn_szToNetworkPage("Hosty") +
           "key enter\nawait 100100\nkey down\nkey enter\nawait 100101\nkey down\nkey enter\nawait 100101\n"
           "await 100107\n"
           "key down\nkey down\nkey down\nkey down\nkey down\nkey down\nkey down\nkey enter\nwait 1\n"
           "key down\nkey right\nwait 20\nkey down\nkey right\nwait 20\nkey right\nwait 20\nkey escape\nwait 1\n"
           "key up\nkey up\nkey enter\nwait 1\nkey enter\nwait 1\ntext HI JOINY\nkey enter\nwait 1\nkey escape\nwait 1\n"
           "await 100222\nkey down\nkey down\nkey down\nkey down\nkey down\nkey enter\n" +
           k_szRaceThenQuit;
}

// The joiner: ADDRESS, the host's typed in the box; LAN, FIND BY ADDRESS,
// JOIN; CHAT: hello; once a line has come back (the host's, or the lobby's
// note of its changed settings, both after the host's choice), READY.
std::string fn_szJoiner()
{
    return fn_szToNetworkPage("Joiny") +
           "key up\nkey up\nkey up\nkey up\nkey enter\nwait 1\ntext 127.0.0.1\nkey enter\nwait 1\n"
           "key down\nkey down\nkey down\nkey down\nkey enter\nawait 100100\n"
           "key down\nkey down\nkey down\nkey enter\nawait 100101\nkey down\nkey enter\nawait 100101\nwait 60\n"
           "key down\nkey down\nkey down\nkey down\nkey down\nkey down\nkey enter\nwait 1\n"
           "key enter\nwait 1\ntext HELLO HOST\nkey enter\nwait 1\nkey escape\nwait 1\n"
           "await 100107\nwait 60\nkey down\nkey down\nkey down\nkey down\nkey down\nkey enter\n" +
           k_szRaceThenQuit;
}

std::string fn_szKeys(bool bHost)
{
    KeySchedule stKeys;
    for (int32_t k = 0; k < k_lShots; ++k) stKeys.Shot(k_lFirstShot + k * k_lShotEvery, 3);
    return stKeys.Text() + (bHost ? fn_szLeaveRaceAt(k_lHostLeaves) : std::string());
}

// The host's game has opened its network port (its LAN step; HOST and
// CREATE SESSION follow at its next menu frames): the joiner's FIND BY
// ADDRESS looks once, for a few seconds of the real clock, and missed a
// host still starting on a busy machine. Only the games' sockets are in the
// test's own namespace, and the joiner's is on 127.0.0.2.
bool fn_bHostPortOpen()
{
    std::ifstream stIn("/proc/net/udp");
    for (std::string szLine; std::getline(stIn, szLine);)
        if (szLine.find(" 0100007F:") != std::string::npos) return true;
    return false;
}

// The joiner's first capture: it is racing, and so is the host.
bool fn_bJoinerCaptured(const FixtureTree& stJoiner)
{
    std::error_code ec;
    return std::filesystem::exists(stJoiner.root() / "DMSHOT00.TGA", ec);
}

// The race's HUD in white, top left.
bool fn_bRacing(const tdstTgaPicture& st)
{
    return fn_lCount(st, {0.0, 0.0, 0.12, 0.22}, [](const tdstRgb& c) { return c.r > 200 && c.g > 200 && c.b > 200; }) > 30;
}

// The tinted road and verges below the horizon, however the weather darkens them.
int32_t fn_lPurple(const tdstTgaPicture& st)
{
    return fn_lCount(st, {0.0, 0.5, 1.0, 0.95}, [](const tdstRgb& c) { return c.r > c.g + 30 && c.b > c.g + 30; });
}

// The sky's mean colour above the track, where the weather shows.
tdstRgb fn_stSky(const tdstTgaPicture& st)
{
    const tdstArea a{0.3, 0.02, 0.7, 0.1};
    const int32_t n = fn_lPixels(st, a);
    return {fn_lCount(st, a, [](const tdstRgb& c) { return c.r; }) / n, fn_lCount(st, a, [](const tdstRgb& c) { return c.g; }) / n,
            fn_lCount(st, a, [](const tdstRgb& c) { return c.b; }) / n};
}

} // namespace network_settings_e2e

TEST(NetworkRaceEndToEnd, AJoinerTypesTheAddressBothChatAndRaceTheHostsTrackAndWeather)
{
    namespace nse = network_settings_e2e;
    DM_REQUIRE_NET_NAMESPACE();
    FixtureTree stHostTree, stJoinerTree;
    for (const FixtureTree* p : {&stHostTree, &stJoinerTree}) {
        fn_vPrepareNetTree(*p);
        nse::fn_vTintTheOval(*p);
    }
    const SpellWord stJoinerRaces(stHostTree.root() / "back_from_spell", [&] { return nse::fn_bJoinerCaptured(stJoinerTree); });
    std::map<std::string, std::string> mHostEnv{{"DASHMOOR_KEYS_AT_FRAME", nse::fn_szKeys(true)}},
        mJoinerEnv{{"DASHMOOR_KEYS_AT_FRAME", nse::fn_szKeys(false)}};
    mHostEnv["DASHMOOR_UNFOCUSED_AT_FRAME"] = stJoinerRaces.AwayUntil(nse::k_lHostAway, nse::k_lHostAwayMostMs);
    constexpr int iLimitMs = 600000;   // a hang's limit: under load the two games took over four minutes
    auto stHost = std::async(std::launch::async, [&] {
        return fn_stRunNetGame(stHostTree, nse::fn_szHost(), "-name Hosty", "127.0.0.1", mHostEnv, iLimitMs);
    });
    while (!nse::fn_bHostPortOpen() && stHost.wait_for(std::chrono::milliseconds(100)) != std::future_status::ready) {
    }
    const tdstRunResult stJoiner = fn_stRunNetGame(stJoinerTree, nse::fn_szJoiner(), "-name Joiny", "127.0.0.2", mJoinerEnv, iLimitMs);
    const tdstRunResult stHostResult = stHost.get();
    const char* const a_szWho[2] = {"host", "joiner"};
    const FixtureTree* a_p_stTrees[2] = {&stHostTree, &stJoinerTree};
    const tdstRunResult* a_p_stResults[2] = {&stHostResult, &stJoiner};
    tdstRgb a_stSky[2] = {};
    for (int32_t i = 0; i < 2; ++i) {
        SCOPED_TRACE(a_szWho[i]);
        fn_vExpectQuitCleanly(*a_p_stResults[i]);
        const std::vector<std::filesystem::path> a_Shots = fn_a_ShotsBelow(a_p_stTrees[i]->root());
        fn_vKeepShots(a_Shots, std::string("network-settings-") + a_szWho[i]);
        int32_t lRacing = 0, lOval = 0;
        for (const std::filesystem::path& path : a_Shots) {
            const tdstTgaPicture st = fn_stReadTga(path);
            if (!st.bOk || !nse::fn_bRacing(st)) continue;
            ++lRacing;
            lOval += nse::fn_lPurple(st) > 2000;
            a_stSky[i] = nse::fn_stSky(st);
        }
        EXPECT_GE(lRacing, 2) << "captures in the race";
        EXPECT_EQ(lOval, lRacing) << "every race capture shows the oval";
        // The host's choice came through, night, and the ready mark kept it.
        EXPECT_TRUE(fn_bNightSky(a_stSky[i])) << "sky " << a_stSky[i].r << "," << a_stSky[i].g << "," << a_stSky[i].b;
    }
    // One weather on both machines.
    EXPECT_LT(std::abs(a_stSky[0].r - a_stSky[1].r) + std::abs(a_stSky[0].g - a_stSky[1].g) + std::abs(a_stSky[0].b - a_stSky[1].b), 30);
}
