// The Direct3D renderer on a software DirectDraw machine, loaded from the
// install tree with LoadLibraryA and bound by decorated name, as the game
// does; the machine folder is a temporary one (DMR.INI, Korrin.INI).
#pragma once
#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <functional>
#include <string>
#include <vector>

#include "fixture_tree.h"
#include "machine_dir.h"
#include "render_interface.h"
#include "swddraw.h"
#include "swddraw_session.h"
#include "win32.h"

// Loads the renderer DLL on the software DirectDraw machine and hands each test a table of its
// exports. DM_RENDERER_EXPORTS is expanded once for the fields and once for GetProcAddress, so
// both come from the same list. SetUp resets the machine before the load; TearDown shuts the
// engine down and frees the library before the live object check. The helpers open the engine,
// build a viewport and read single 16-bit pixels.
struct tdstPrismExports {
#define DM_SLOT(lSlot, name, szDecorated, tdResult, params) tdfn_##name name = nullptr;
    DM_RENDERER_EXPORTS(DM_SLOT)
#undef DM_SLOT
};

class PrismTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        fn_vBeginSwDDrawTest(m_a_szBoxes);
        // No reminder: the player said so long ago.
        WriteMachineIni("Korrin.INI", "[GRAPHICS]\r\nD3DReminder=1\r\n");
        m_hModule = LoadLibraryA((fn_GetStagedGameDir() / "TesselPrism.dll").string().c_str());
        ASSERT_NE(m_hModule, nullptr);
// A name the DLL lacks leaves nullptr here without failing SetUp; ExportsEveryEntryTheGameBinds
// reports it.
#define DM_BIND(lSlot, name, szDecorated, tdResult, params) \
    m_st.name = reinterpret_cast<tdfn_##name>(reinterpret_cast<void*>(GetProcAddress(m_hModule, szDecorated)));
        DM_RENDERER_EXPORTS(DM_BIND)
#undef DM_BIND
    }
    void TearDown() override
    {
        // TearDown also runs after a failed load, when the table is still null.
        if (m_st.ShutDown3DEngine) m_st.ShutDown3DEngine();
        if (m_hModule) FreeLibrary(m_hModule);
        fn_vEndSwDDrawTest();
    }

    void WriteMachineIni(const std::string& szName, const std::string& szText) { m_stMachine.dir().write(szName, szText); }

    tdst3DEngineCaps* Open(int32_t lAdapter = 0, HWND hWindow = nullptr)
    {
        return m_st.Init3DEngine(hWindow, &m_stDirectory, &m_stSets, nullptr, nullptr, lAdapter);
    }
    static tdstViewport View(int32_t w, int32_t h, uint32_t ulFlags = 0)
    {
        tdstViewport st{};
        st.ulFlags = ulFlags;
        st.lFieldOfView = 65536;
        st.lWidth = w, st.lHeight = h;
        // Right and bottom are inclusive: a width of 640 ends at 639.
        st.lRight = w - 1, st.lBottom = h - 1;
        st.lNear = 65536, st.lFar = 1000 * 65536;
        st.lMaskTexture = -1;
        return st;
    }
    static uint16_t Target(int32_t x, int32_t y)
    {
        const tdstSwDDrawPicture st = fn_stSwDDrawTarget();
        return st.a_uwPixels.at(size_t(y) * size_t(st.lWidth) + size_t(x));
    }
    static uint16_t Front(int32_t x, int32_t y)
    {
        const tdstSwDDrawPicture st = fn_stSwDDrawFront();
        return st.a_uwPixels.at(size_t(y) * size_t(st.lWidth) + size_t(x));
    }

    MachineDir m_stMachine;
    HMODULE m_hModule = nullptr;
    tdstPrismExports m_st;
    tdstTextureProjectDirectory m_stDirectory{};
    tdstTextureSetList m_stSets{};
    // The message box hook holds a reference to this vector until TearDown removes it.
    std::vector<std::string> m_a_szBoxes;
};
