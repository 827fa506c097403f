// tests/e2e/mistakes_test.cpp — the common mistakes a new player makes with
// the install tree or the display, each said in one message: the staged
// game run with something missing or wrong, its message and exit status.
#include "fixture_tree.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <functional>
#include <map>
#include <string>
#include <vector>

namespace {

struct tdstMistake {
    const char* szName;
    std::function<void(const FixtureTree&)> fnBreak;
    std::map<std::string, std::string> mEnv;
    std::vector<std::string> a_szUnset;
    int iExitCode;
    std::vector<const char*> a_szSaid;   // in this order, in one message
    const char* szSaidOnce;              // a line said exactly once
};

size_t fn_ulCount(const std::string& sz, const std::string& szPart)
{
    size_t ulCount = 0;
    for (size_t ul = sz.find(szPart); ul != std::string::npos; ul = sz.find(szPart, ul + 1)) ++ulCount;
    return ulCount;
}

TEST(NewPlayerMistakes, EachIsSaidOnceWithItsExitStatus)
{
    namespace fs = std::filesystem;
    const tdstMistake a_stMistakes[] = {
        {"the data folder gone",
         [](const FixtureTree& t) { fs::remove_all(t.root() / "Databin" / "Scripts"); },
         {},
         {},
         255,
         {"Dashmoor cannot find its data folder", "Databin\\Scripts", "build its data set again"},
         "cannot find its data folder"},
        {"no renderer library",
         [](const FixtureTree& t) {
             for (const char* sz : {"TesselFalcon.dll", "TesselHeron.dll", "TesselPrism.dll"}) t.remove(sz);
         },
         {},
         {},
         255,
         {"has not detected any Direct3D or 3Dfx compatible graphic cards", "No renderer library (Tessel*.dll)"},
         "has not detected"},
        {"the Glide 3 board gone: its renderer is left out, the others run",
         [](const FixtureTree& t) { t.remove("glide3x.dll"); },
         {},
         {},
         0,
         {"renderer library left out: TesselFalcon.dll: "},
         "left out: TesselFalcon.dll"},
        {"a display that cannot be opened",
         [](const FixtureTree&) {},
         // The system's display libraries keep what they allocate for the
         // process's life: no leak of the game's to find there.
         {{"DISPLAY", ":987"}, {"LSAN_OPTIONS", "detect_leaks=0"}},
         {"DASHMOOR_HOST", "WAYLAND_DISPLAY", "SDL_VIDEODRIVER"},
#if DM_HAVE_SDL2
         // A game nobody sees would wait in its menus: it ends.
         1,
         {"Dashmoor has no display: SDL video did not start on DISPLAY=\":987\"", "DASHMOOR_HOST=headless"},
#else
         0,
         {"SDL video did not start on DISPLAY=\":987\"", "the game runs headless"},
#endif
         "SDL video did not start"},
        {"no display at all, and no word that headless is meant",
         [](const FixtureTree&) {},
         {},
         {"DASHMOOR_HOST", "DISPLAY", "WAYLAND_DISPLAY"},
         1,
         {"Dashmoor has no display", "DASHMOOR_HOST=headless"},
         "has no display"},
    };
    for (const tdstMistake& st : a_stMistakes) {
        SCOPED_TRACE(st.szName);
        FixtureTree stTree;
        stTree.write("DMR.ini", "[GRAPHICS]\r\nRenderer=0\r\nResolution=0\r\nVisualLevel=Low\r\n");
        st.fnBreak(stTree);
        tdstRunOptions stOptions;
        stOptions.mEnvSet = st.mEnv;
        stOptions.mEnvSet["DASHMOOR_FRAME_CLOCK"] = "10";
        stOptions.mEnvSet["DASHMOOR_CPU_CLOCK_HZ"] = "1000000000";
        stOptions.mEnvSet["DASHMOOR_MENU_TIME_LIMIT"] = "2000";
        stOptions.a_szEnvUnset = st.a_szUnset;
        const tdstRunResult r = stTree.run("release", stOptions);
        EXPECT_FALSE(r.bTimedOut);
        EXPECT_EQ(r.iExitCode, st.iExitCode) << r.szStderr;
        size_t ulFrom = 0;
        for (const char* szPart : st.a_szSaid) {
            const size_t ul = r.szStderr.find(szPart, ulFrom);
            EXPECT_NE(ul, std::string::npos) << szPart << "\n" << r.szStderr;
            if (ul != std::string::npos) ulFrom = ul;
        }
        EXPECT_EQ(fn_ulCount(r.szStderr, st.szSaidOnce), 1u) << r.szStderr;
        // No cascade: no sound library box, no second fatal box.
        EXPECT_EQ(r.szStderr.find("Sound Error"), std::string::npos) << r.szStderr;
        EXPECT_LE(fn_ulCount(r.szStderr, "Fatal error"), 1u) << r.szStderr;
    }
}

} // namespace
