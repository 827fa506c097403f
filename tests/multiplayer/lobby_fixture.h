// tests/multiplayer/lobby_fixture.h — a three-player session (10 the master)
// sitting in the network lobby, with menu settings of the test's own.
#pragma once
#include <gtest/gtest.h>

#include <cstring>
#include <memory>

#include "menudll.h"
#include "menusettings.h"
#include "mpfixture.h"
#include "netlobbyready.h"
#include "championship.h"
#include "drivers.h"
#include "options.h"
#include "startintro.h"

class LobbyTest : public MpTest {
protected:
    void SetUp() override
    {
        MpTest::SetUp();
        ASSERT_EQ(NetMenu_RegisterHandlers(), k_iNetOk);
        m_p_stOld = g_p_stMenuSettings;
        m_p_stSettings = std::make_unique<tdstMenuSettings>();
        std::memset(m_p_stSettings.get(), 0, sizeof(tdstMenuSettings));
        g_p_stMenuSettings = m_p_stSettings.get();
        g_bNetSessionActive = true;
        g_ucNetGameState = 3;
        if (m_uwMe) FakeNet::uwMe = m_uwMe;
        fn_vSession({10, 20, 30}, 10);
    }
    void TearDown() override
    {
        g_p_stMenuSettings = m_p_stOld;
        g_ucNetGameState = 0;
        MpTest::TearDown();
    }
    tdstMenuSettings& s() { return *m_p_stSettings; }

    uint16_t m_uwMe = 0;   // this machine's player, when not the fixture's
    std::unique_ptr<tdstMenuSettings> m_p_stSettings;
    tdstMenuSettings* m_p_stOld = nullptr;
};
