// tests/e2e/menu_race_run.h — what the end-to-end runs of `release` share:
// the menu pages' keys into a single race and out of the game, the race's
// key schedule (presses at presented frames), the captures a run left and
// the check that it ended cleanly.
#pragma once
#include "fixture_tree.h"
#include "tga_reader.h"

#include <gtest/gtest.h>

#include <array>
#include <cstdint>
#include <cstdlib>
#include <filesystem>
#include <map>
#include <string>
#include <vector>

// The single race page's choices. The menus start with five opponents.
struct tdstSingleRaceChoice {
    bool bSecondTrack = false, bReversed = false, bNight = false;
    int32_t lOpponents = 3;
};

// Menu pages (keys only), from the main page the game starts on: single
// race; the track page and its track; the opponents, the direction and the
// light on the race page; up to TRACK, then to START (the last entry) and
// GO. After the race: the race page, the main page, its quit page, QUIT
// GAME. Only the waits take frames: every script of this shape reaches the
// race at the same frame.
inline std::string fn_szSingleRaceMenuScript(const tdstSingleRaceChoice& st)
{
    std::string sz = "key down\nkey enter\nwait 2\nkey enter\nwait 2\n";
    if (st.bSecondTrack) sz += "key right\n";
    sz += "key down\nkey enter\nwait 2\n";                      // OK: the race page again
    sz += "key down\nkey down\n";                              // OPPONENTS
    for (int32_t i = st.lOpponents; i < 5; ++i) sz += "key left\n";
    sz += "key down\nkey down\n";                              // REVERSED
    if (st.bReversed) sz += "key right\n";
    sz += "key down\nkey down\n";                              // WEATHER: 2 is the night
    if (st.bNight) sz += "key right\nkey right\n";
    sz += "key up\nkey up\nkey up\nkey up\nkey up\nkey up\n";  // TRACK
    sz += "key up\nkey enter\nwait 2\nkey enter\n";
    return sz + "wait 5\nkey escape\nwait 1\nkey escape\nwait 1\nkey enter\n";
}

// From the main page the game starts on, the options page with the music
// off and the ENGINES and EFFECTS lines at 105 each, the levels these runs'
// sound checks are made for: a new player starts at 90, 105 and 120, so
// MUSIC goes down six steps of 15 and EFFECTS one. An Escape then goes back
// to the main page.
inline std::string fn_szRaiseVolumesMenuScript()
{
    std::string sz = "key down\nkey down\nkey down\nkey down\nkey down\nkey enter\n";
    for (int32_t i = 0; i < 6; ++i) sz += "key left\n";
    sz += "key down\nkey down\nkey left\n";
    return sz;
}

// The frames presented before the first race frame of a single race chosen
// by the script above: the loading picture, the menu frames and the race's
// loading; TesselPrism (DMR.ini's renderer 2) presents one more on the way.
inline int32_t fn_lFirstRaceFrame(int32_t lRenderer)
{
    return lRenderer == 2 ? 28 : 27;
}

// Scan codes.
inline constexpr const char* k_szShot = "1D 57";   // Ctrl+F11
inline constexpr const char* k_szShotUp = "-1D -57";
inline constexpr std::array<const char*, 8> k_a_szDemoCode = {"1E", "16", "14", "18", "19", "26", "1E", "15"};   // AUTOPLAY

// DASHMOOR_KEYS_AT_FRAME built press by press, frames counted from lFirst.
class KeySchedule {
public:
    explicit KeySchedule(int32_t lFirst = 0) : m_lFirst(lFirst) {}
    // Down just after frame lFrame is presented, up lHeld frames later.
    // Keys the game reads in its frames are held over three frames: the
    // window's thread takes them in while the game thread draws.
    void Press(int32_t lFrame, int32_t lHeld, const std::string& szDown, const std::string& szUp)
    {
        m_sz += std::to_string(m_lFirst + lFrame) + " " + szDown + "; " + std::to_string(m_lFirst + lFrame + lHeld) + " " + szUp +
                "; ";
    }
    void Shot(int32_t lFrame, int32_t lHeld = 2) { Press(lFrame, lHeld, k_szShot, k_szShotUp); }
    // The demo key's code typed from lFrame on, each key a message of its
    // own, taken in as it comes; F12 at lF12 hands the car to the computer.
    void DemoKey(int32_t lFrame, int32_t lF12)
    {
        for (size_t i = 0; i < k_a_szDemoCode.size(); ++i)
            Press(lFrame + 2 * int32_t(i), 1, k_a_szDemoCode[i], std::string("-") + k_a_szDemoCode[i]);
        Press(lF12, 3, "58", "-58");
    }
    // Escape, then the pause menu's third entry ("END RACE", or in a
    // championship the next race): the menus come back.
    void EndRace(int32_t lFrame)
    {
        Press(lFrame, 3, "01", "-01");
        Press(lFrame + 6, 3, "D0", "-D0");
        Press(lFrame + 12, 3, "D0", "-D0");
        Press(lFrame + 18, 3, "1C", "-1C");
    }
    const std::string& Text() const { return m_sz; }

private:
    int32_t m_lFirst;
    std::string m_sz;
};

// The captures below the tree, in number order.
inline std::vector<std::filesystem::path> fn_a_ShotsBelow(const std::filesystem::path& root)
{
    std::map<uint32_t, std::filesystem::path> mShots;
    for (const auto& stEntry : std::filesystem::recursive_directory_iterator(root)) {
        const std::string szName = stEntry.path().filename().string();
        if (szName.rfind("DMSHOT", 0) == 0) mShots[uint32_t(std::strtoul(szName.c_str() + 6, nullptr, 10))] = stEntry.path();
    }
    std::vector<std::filesystem::path> a;
    for (const auto& [ulNumber, path] : mShots) a.push_back(path);
    return a;
}

// Keeps the captures where DASHMOOR_KEEP_RACE_PICTURES names, to look at
// when a check fails.
inline void fn_vKeepShots(const std::vector<std::filesystem::path>& a_Shots, const std::string& szPrefix)
{
    const char* szKeep = std::getenv("DASHMOOR_KEEP_RACE_PICTURES");
    if (!szKeep) return;
    for (size_t i = 0; i < a_Shots.size(); ++i) {
        std::error_code ec;
        std::filesystem::copy_file(a_Shots[i], std::filesystem::path(szKeep) / (szPrefix + "-" + std::to_string(i) + ".tga"),
                                   std::filesystem::copy_options::overwrite_existing, ec);
    }
}

// The game ended by its quit page: exit 0 in its time, nothing reported.
inline void fn_vExpectQuitCleanly(const tdstRunResult& st)
{
    EXPECT_FALSE(st.bTimedOut) << st.szStderr;
    EXPECT_EQ(st.iExitCode, 0) << st.szStderr;
    for (const char* szReport : {"AddressSanitizer", "runtime error", "LeakSanitizer", "Fatal", "FILEIO"})
        EXPECT_EQ(st.szStderr.find(szReport), std::string::npos) << st.szStderr;
}
