// tests/multiplayer/netmenusettings_test.cpp — the network menus' fields of
// the block shared with the menus: the address book kept most recent first,
// the six lobby entries' ready marks, the player name's copy and a lobby
// launch's defaults.
#include <gtest/gtest.h>

#include <cstring>
#include <memory>
#include <string>

#include "multiplayer_internal.h"
#include "adrbook.h"
#include "datapath.h"
#include "menudll.h"
#include "menusettings.h"
#include "netgame.h"
#include "netlaunch.h"
#include "netmenu.h"
#include "netmenusettings.h"
#include "championship.h"
#include "drivers.h"
#include "options.h"
#include "startintro.h"
#include "tempdir.h"

namespace {

// Checks how the menu commands read and change the shared settings block, without opening a
// connection. Each test gets a zeroed block behind g_p_stMenuSettings and a temporary install
// directory, so the address book is read and written there. The tests fill fields, call a command,
// then look at the block, the globals or the written file. The old pointer and directory are put
// back afterwards.
class NetMenuSettings : public ::testing::Test {
protected:
    void SetUp() override
    {
        NetGame_ClearSession();
        m_p_stOld = g_p_stMenuSettings;
        m_p_stSettings = std::make_unique<tdstMenuSettings>();
        std::memset(m_p_stSettings.get(), 0, sizeof(tdstMenuSettings));
        g_p_stMenuSettings = m_p_stSettings.get();
        std::memcpy(m_szOldInstall, g_szInstallDir, sizeof m_szOldInstall);
        // The trailing slash matters, since the test's adrbook.ini is expected directly inside
        // this directory.
        std::snprintf(g_szInstallDir, sizeof g_szInstallDir, "%s/", m_dir.path().c_str());
    }
    void TearDown() override
    {
        g_p_stMenuSettings = m_p_stOld;
        std::memcpy(g_szInstallDir, m_szOldInstall, sizeof m_szOldInstall);
        NetGame_ClearSession();
    }
    tdstMenuSettings& s() { return *m_p_stSettings; }

    TempDir m_dir{"netmenus"};
    std::unique_ptr<tdstMenuSettings> m_p_stSettings;
    tdstMenuSettings* m_p_stOld = nullptr;
    char m_szOldInstall[sizeof g_szInstallDir];
};

TEST_F(NetMenuSettings, AddressBookMostRecentFirst)
{
    // Reading stops at the YENAPAS entry: three addresses are counted, and the fifth is not picked
    // up although it is valid.
    m_dir.write("adrbook.ini", "[IPADDRESSES]\nENTRY01=1.1.1.1\nENTRY02=2.2.2.2\nENTRY03=3.3.3.3\nENTRY04=YENAPAS\n"
                               "ENTRY05=5.5.5.5\n");
    NetMenu_ReadAddressBook(k_lAdrBookAddresses);
    ASSERT_EQ(s().ucNbHostAddresses, 3);
    // The connection kind decides which list is saved: 3 stores the host address, 4 the phone
    // number.
    s().ucConnectionKind = 3;
    // Already third in the list, so saving moves it to the front instead of adding it: the count
    // stays 3 and the other two shift down.
    std::snprintf(s().szHostAddress, sizeof s().szHostAddress, "3.3.3.3");
    g_lNetMenuLastRequest = 0;
    NetMenu_SaveAddressBook();
    EXPECT_EQ(g_lNetMenuLastRequest, k_lNetMenuListChanged);
    EXPECT_EQ(s().ucNbHostAddresses, 3);
    // Read back from the file: the typed one first, the rest in order.
    std::memset(s().a_szHostAddresses, 0, sizeof s().a_szHostAddresses);
    NetMenu_ReadAddressBook(k_lAdrBookAddresses);
    ASSERT_EQ(s().ucNbHostAddresses, 3);
    EXPECT_STREQ(s().a_szHostAddresses[0], "3.3.3.3");
    EXPECT_STREQ(s().a_szHostAddresses[1], "1.1.1.1");
    EXPECT_STREQ(s().a_szHostAddresses[2], "2.2.2.2");
    // Saving writes the list as it was read, so the entry behind the gap is gone from the file.
    EXPECT_EQ(fn_szReadWholeFile(m_dir / "adrbook.ini").find("5.5.5.5"), std::string::npos);
}

TEST_F(NetMenuSettings, TelephoneNumbersAreStoredWithoutControlCharacters)
{
    s().ucConnectionKind = 4;
    // Sixteen bytes are the fifteen characters plus the terminator. Were the line break kept,
    // [PNET] would start a line of its own and read as a section header.
    std::memcpy(s().szPhoneNumber, "0123\r\n[PNET]\t45", 16);
    NetMenu_SaveAddressBook();
    const std::string szFile = fn_szReadWholeFile(m_dir / "adrbook.ini");
    EXPECT_NE(szFile.find("ENTRY01=0123[PNET]45"), std::string::npos) << szFile;
    // Slots up to the tenth are written even though only one number is stored.
    EXPECT_NE(szFile.find("ENTRY10="), std::string::npos) << szFile;
    EXPECT_EQ(s().ucNbPhoneNumbers, 1);
}

TEST_F(NetMenuSettings, ReadyMarksOfTheSixEntriesOnly)
{
    // From 0x13 the mark must come back as 0x10: the low bits go and the 0x10 bit stays.
    for (tdstMenuLobbyPlayer& e : s().a_stLobbyPlayers)
        e.ucReady = 0x13;
    s().uwKickPlayerId = 0xFFFF;
    NetMenu_ClearLobbyReady();
    for (const tdstMenuLobbyPlayer& e : s().a_stLobbyPlayers)
        EXPECT_EQ(e.ucReady, 0x10);
    EXPECT_EQ(s().uwKickPlayerId, 0xFFFF) << "the kick id after the list is left alone";

    // With two entries in use, id 7 at index 1 is found, while id 9 at index 3 gives 255, the
    // not-found result.
    s().stSession.ucLobbyPlayers = 2;
    s().a_stLobbyPlayers[1].lPlayerId = 7;
    s().a_stLobbyPlayers[3].lPlayerId = 9;
    EXPECT_EQ(NetMenu_FindLobbyEntry(7), 1);
    EXPECT_EQ(NetMenu_FindLobbyEntry(9), 255) << "beyond the entries in use";
}

TEST_F(NetMenuSettings, NameCopyErrorAndServiceKind)
{
    std::snprintf(s().szPlayerName, sizeof s().szPlayerName, "Ann");
    NetMenu_SaveNameCopy();
    // Overwrites the field after the copy was taken, so getting Ann back proves the copy was used.
    std::snprintf(s().szPlayerName, sizeof s().szPlayerName, "ServiceName");
    NetMenu_RestorePlayerName();
    EXPECT_STREQ(s().szPlayerName, "Ann");
    EXPECT_STREQ(g_szNetPlayerName, "Ann");
    NetMenu_SetError(12);
    EXPECT_EQ(s().lNetErrorText, 12);
    // The kind is still 0 from the zeroed block; only setting it to 5 turns the answer true.
    EXPECT_FALSE(NetMenu_IsKQ());
    s().ucConnectionKind = 5;
    EXPECT_TRUE(NetMenu_IsKQ());
}

TEST_F(NetMenuSettings, JoiningLaunchFillsTheHostAddress)
{
    NetMenu_OnWONStart(false);
    // The fields are read only after the window requests have run, so keep this call after each
    // start.
    NetMenu_RunWindowRequests();
    EXPECT_EQ(s().ucJoiner, 1);
    EXPECT_STREQ(s().szHostAddress, "127.0.0.1");
    NetMenu_OnWONStart(true);
    NetMenu_RunWindowRequests();
    // The second start has to overwrite the joiner mark left at 1 by the first.
    EXPECT_EQ(s().ucJoiner, 0);
}

} // namespace
