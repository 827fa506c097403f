// tests/world/recorder_fixture.h — the world at its start with the
// recording renderer bound as the game's renderer: what the game asks of
// the renderer is read back from the log.
#pragma once
#include "datafile_writer.h"
#include "enginedll.h"
#include "recording_renderer.h"
#include "win32_module.h"
#include "world.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <string>
#include <vector>

// Loads the recording renderer in place of the real one for each test and fetches its four control
// functions by exported name. The game's calls then land in a log that tests read through Calls
// and Named.
class RecorderTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        fn_vInitWorld();
        const std::filesystem::path library(fn_szRecordingRendererPath());
        fn_vLoad3DEngineDll((fn_szDataDirectoryOf(library.parent_path()) + library.filename().string()).c_str());
        ASSERT_NE(g_h3DEngineDll, nullptr);
        m_pfnCalls = reinterpret_cast<tdfn_p_stRecorderCalls>(GetProcAddress(g_h3DEngineDll, DM_RECORDER_CALLS));
        m_pfnClear = reinterpret_cast<tdfn_vRecorderClear>(GetProcAddress(g_h3DEngineDll, DM_RECORDER_CLEAR));
        m_pfnTextures =
            reinterpret_cast<tdfn_vRecorderTextures>(GetProcAddress(g_h3DEngineDll, DM_RECORDER_TEXTURES));
        m_pfnCaps = reinterpret_cast<tdfn_vRecorderCaps>(GetProcAddress(g_h3DEngineDll, DM_RECORDER_CAPS));
        ASSERT_TRUE(m_pfnCalls && m_pfnClear && m_pfnTextures && m_pfnCaps);
        // Start-up may already have made calls; tests begin with an empty log.
        m_pfnClear();
    }
    // The world is closed while the renderer is still loaded, and the modules go last.
    void TearDown() override
    {
        fn_vCloseWorld();
        DM_ShutdownModules();
    }

    const std::vector<tdstRecordedCall>& Calls() const { return *m_pfnCalls(); }
    // The pointers lead into the log itself, so read them before ClearLog or further renderer
    // calls.
    std::vector<const tdstRecordedCall*> Named(const std::string& szName) const
    {
        return fn_a_p_stCallsNamed(Calls(), szName);
    }
    void ClearLog() const
    {
        // Keeps the texture table: only the log is emptied.
        const std::vector<tdstRecorderTexture> a_stRows = m_a_stTextures;
        // Clearing drops the renderer's texture rows too, so they are handed back from the copy
        // kept here.
        m_pfnClear();
        m_pfnTextures(a_stRows.data(), int32_t(a_stRows.size()));
    }
    void Textures(const std::vector<tdstRecorderTexture>& a_stRows)
    {
        // Remembered so that ClearLog can restore the table.
        m_a_stTextures = a_stRows;
        m_pfnTextures(a_stRows.data(), int32_t(a_stRows.size()));
    }
    void Caps(uint8_t ucFeatures) const { m_pfnCaps(ucFeatures); }

private:
    tdfn_p_stRecorderCalls m_pfnCalls = nullptr;
    tdfn_vRecorderClear m_pfnClear = nullptr;
    tdfn_vRecorderTextures m_pfnTextures = nullptr;
    tdfn_vRecorderCaps m_pfnCaps = nullptr;
    std::vector<tdstRecorderTexture> m_a_stTextures;
};
