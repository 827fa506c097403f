// tests/ui/hud_fixture.h — the HUD at its start with the recording renderer
// bound as the game's renderer, three small HUD fonts in memory (every
// printable character a glyph of 8 x 10, the picture glyphs wider) and the
// current folder a temporary one, so scripts and screenshots land there.
#pragma once
#include "datafile_writer.h"
#include "enginedll.h"
#include "hudfonts.h"
#include "recording_renderer.h"
#include "hudrace.h"
#include "tempdir.h"
#include "ui.h"
#include "win32_module.h"

#include <gtest/gtest.h>

#include <array>
#include <cstring>
#include <filesystem>
#include <map>
#include <string>
#include <vector>

// Calls the HUD made of the race, by operation: the tests install counting
// operations in place of the game core's.
struct tdstHudRaceCalls {
    int32_t lContinue, lRestart, lEndRace, lReplay;
    int32_t lStartIntro, lResultsPage, lWatchAhead, lWatchBehind, lGearbox, lDamageShown;
};
inline tdstHudRaceCalls g_stHudRaceCalls = {};

inline void fn_vInstallCountingHudRaceOps()
{
    g_stHudRaceCalls = {};
    g_stHudRaceOps = {
        [] { ++g_stHudRaceCalls.lContinue; },
        [] { ++g_stHudRaceCalls.lRestart; },
        [] { ++g_stHudRaceCalls.lEndRace; },
        [] { ++g_stHudRaceCalls.lReplay; },
        [] { ++g_stHudRaceCalls.lStartIntro; },
        [](int32_t) { ++g_stHudRaceCalls.lResultsPage; },
        [](int32_t lDirection) { ++(lDirection < 0 ? g_stHudRaceCalls.lWatchAhead : g_stHudRaceCalls.lWatchBehind); },
        [] { ++g_stHudRaceCalls.lGearbox; },
        [] { ++g_stHudRaceCalls.lDamageShown; },
    };
}

class HudTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        m_stOldDir = std::filesystem::current_path();
        std::filesystem::current_path(m_stDir.path());
        fn_vInitUi();
        fn_vInstallCountingHudRaceOps();
        const std::filesystem::path library(fn_szRecordingRendererPath());
        fn_vLoad3DEngineDll((fn_szDataDirectoryOf(library.parent_path()) + library.filename().string()).c_str());
        ASSERT_NE(g_h3DEngineDll, nullptr);
        m_pfnCalls = reinterpret_cast<tdfn_p_stRecorderCalls>(GetProcAddress(g_h3DEngineDll, DM_RECORDER_CALLS));
        m_pfnClear = reinterpret_cast<tdfn_vRecorderClear>(GetProcAddress(g_h3DEngineDll, DM_RECORDER_CLEAR));
        m_pfnTextures =
            reinterpret_cast<tdfn_vRecorderTextures>(GetProcAddress(g_h3DEngineDll, DM_RECORDER_TEXTURES));
        ASSERT_TRUE(m_pfnCalls && m_pfnClear && m_pfnTextures);
        m_pfnClear();
    }
    void TearDown() override
    {
        fn_vCloseUi();
        fn_vFree3DEngineDll();
        DM_ShutdownModules();
        std::filesystem::current_path(m_stOldDir);
    }

    const std::vector<tdstRecordedCall>& Calls() const { return *m_pfnCalls(); }
    std::vector<const tdstRecordedCall*> Named(const std::string& szName) const
    {
        return fn_a_p_stCallsNamed(Calls(), szName);
    }
    void ClearLog() const
    {
        const std::vector<tdstRecorderTexture> a_stRows = m_a_stTextures;
        m_pfnClear();
        m_pfnTextures(a_stRows.data(), int32_t(a_stRows.size()));
    }
    void Textures(const std::vector<tdstRecorderTexture>& a_stRows)
    {
        m_a_stTextures = a_stRows;
        m_pfnTextures(a_stRows.data(), int32_t(a_stRows.size()));
    }
    // The texts drawn, in order ("fn_vDisplayForGrndPolice" and the turned entry).
    std::vector<std::string> DrawnTexts() const
    {
        std::vector<std::string> a_sz;
        for (const tdstRecordedCall& st : Calls())
            if (st.szName == "fn_vDisplayForGrndPolice" || st.szName == "fn_vDisplayForGrndPoliceRot")
                a_sz.push_back(st.a_szTexts.empty() ? "" : st.a_szTexts[0]);
        return a_sz;
    }

    // Fonts "Typo010", "Typo014", "Typo018": characters 32 to 126, each a
    // glyph of 8 x 10 on slot 10 + font index, except the picture glyphs
    // of szWide (40 x 20 on slot 20 + font index) and those of szMissing.
    void InstallFonts(const char* szMissing = "", const char* szWide = "JKcrv")
    {
        const char* const a_szNames[3] = {"Typo010", "Typo014", "Typo018"};
        for (int32_t f = 0; f < 3; ++f) {
            std::vector<tdstDesSprite>& a_st = m_a_a_stGlyphs[f];
            std::vector<tdstDesSprite*>& a_p = m_a_a_p_stGlyphs[f];
            a_st.assign(95, tdstDesSprite{});
            a_p.assign(95, nullptr);
            for (int32_t c = 32; c < 127; ++c) {
                if (std::strchr(szMissing, c) && c != 0) continue;
                const bool bWide = std::strchr(szWide, c) != nullptr;
                tdstDesSprite& st = a_st[size_t(c - 32)];
                st = {0.25f, 0.5f, 0.75f, 1.0f, bWide ? 40 : 8, bWide ? 20 : 10, (bWide ? 20 : 10) + f};
                a_p[size_t(c - 32)] = &st;
            }
            g_a_stHudFonts[f] = {32, 126, a_p.data()};
            std::snprintf(g_a_szHudFontNames[f], k_lHudFontNameSize, "%s", a_szNames[f]);
        }
        g_lNbHudFonts = 3;
    }

    TempDir m_stDir{"hud"};

private:
    std::filesystem::path m_stOldDir;
    tdfn_p_stRecorderCalls m_pfnCalls = nullptr;
    tdfn_vRecorderClear m_pfnClear = nullptr;
    tdfn_vRecorderTextures m_pfnTextures = nullptr;
    std::vector<tdstRecorderTexture> m_a_stTextures;
    std::array<std::vector<tdstDesSprite>, 3> m_a_a_stGlyphs;
    std::array<std::vector<tdstDesSprite*>, 3> m_a_a_p_stGlyphs;
};
