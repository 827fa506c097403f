// tests/multiplayer/netmenuconn_test.cpp — typed addresses and the modem's
// call-state codes as the network menus get them.
#include <gtest/gtest.h>

#include <string>

#include "multiplayer_internal.h"
#include "netmenuconn.h"
#include "championship.h"
#include "drivers.h"
#include "options.h"
#include "startintro.h"

namespace {

// Runs tables through the address check and the modem state handler: the first expects a yes or no
// for each text, the second reads the request and the text last posted to the menus.
TEST(NetMenuConn, AddressValidity)
{
    struct {
        const char* szText;
        bool bValid;
    } a_stCases[] = {
        {"192.168.0.1", true},       {"1.2.3.4", true},           {"255.255.255.255", true},
        {"192.168.0", false},        {"1.2.3.256", false},        {"1..2.3", false},
        {"1.2.3.4.", false},         {".1.2.3", false},           {"1.2.3.4.5", false},
        {"1234567890123456", false}, {"1.2.3.a", false},          {"1.2.3", false},
        {"", false},                 {"1.2.3.-4", false},         {"001.002.003.004", true},
    };
    for (const auto& c : a_stCases)
        EXPECT_EQ(NetMenu_IsValidAddress(c.szText), c.bValid) << c.szText;
    EXPECT_FALSE(NetMenu_IsValidAddress(nullptr));
    EXPECT_TRUE(NetMenu_HasText("x"));
    EXPECT_FALSE(NetMenu_HasText(""));
    EXPECT_FALSE(NetMenu_HasText(nullptr));
}

TEST(NetMenuConn, ModemCallStateCodes)
{
    // The detail changes the text within state 9: 0 gives 200, 6 gives 255, 12 gives 310 and 13
    // gives 110. States 10 and 200 post 0 under the general request.
    struct {
        uint8_t ucState, ucDetail;
        int32_t lRequest;
        const char* szValue;
    } a_stCases[] = {
        {0, 0, 100118, "5"},    {4, 0, 100118, "50"},   {5, 0, 100118, "10"},  {7, 0, 100118, "80"},
        {8, 0, 100116, "0"},    {9, 0, 100117, "200"},  {9, 6, 100117, "255"}, {9, 12, 100117, "310"},
        {9, 13, 100117, "110"}, {10, 0, 100118, "0"},   {200, 3, 100118, "0"},
    };
    for (const auto& c : a_stCases) {
        NetMenu_OnModemCallState(c.ucState, c.ucDetail);
        EXPECT_EQ(g_lNetMenuLastRequest, c.lRequest) << int(c.ucState) << "/" << int(c.ucDetail);
        EXPECT_EQ(std::string(g_szNetMenuLastText), c.szValue) << int(c.ucState) << "/" << int(c.ucDetail);
    }
}

} // namespace
