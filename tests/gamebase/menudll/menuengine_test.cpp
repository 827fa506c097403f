// The menu engine start record.
#include "menudll_fixture.h"
#include "menuengine.h"
#include "paths.h"
#include "tempdir.h"

#include <cstring>
#include <string>

namespace {

// Writes the driver's label into the caller's buffer, four bytes with the terminator. The label
// then appears in the menu-sound paths both as a folder and as the end of a file name.
void fn_vDriverLabelDsd(char* szLabel)
{
    std::strcpy(szLabel, "DSD");
}

class MenuEngineTest : public MenuDllTest {
protected:
    void SetUp() override
    {
        // The base SetUp has to run first: its init resets the engine's sources, so sources set
        // before it would be lost.
        MenuDllTest::SetUp();
        fn_vInitMemoryManager(nullptr);
        m_szInstall = w32::fn_szToWindowsPath((m_stInstall.path()).string()) + "\\";
        m_szDisc = w32::fn_szToWindowsPath((m_stDisc.path()).string()) + "\\";
        m_szSound = m_szInstall + "Databin\\Bellkit\\";
        // The sources hold pointers into these strings, which is why the strings are members: they
        // must stay unchanged while the engine uses them.
        g_stMenuEngineSources = tdstMenuEngineSources{m_szInstall.c_str(), m_szDisc.c_str(), "English",
                                                      m_szSound.c_str(), fn_vDriverLabelDsd, nullptr, nullptr};
    }

    TempDir m_stInstall{"install"};
    TempDir m_stDisc{"disc"};
    std::string m_szInstall, m_szDisc, m_szSound;
};

TEST_F(MenuEngineTest, RecordCarriesTheFixedValuesAndTheMasterFile)
{
    // The file's case on disk differs from the path expected below: the search ignores case, and
    // the record keeps the spelling it searched with.
    m_stInstall.write("Databin/Menus/MASTER.MRC", "m");
    fn_vInitMenuEngine();
    const tdstMenuEngineInit& stInit = g_stMenuEngineInit;
    EXPECT_EQ(stInit.ulValue0, 1100000u);
    EXPECT_EQ(stInit.ulValue1, 100000u);
    EXPECT_EQ(stInit.ulValue2, 500000u);
    EXPECT_EQ(stInit.ulValue3, 0x96100u);
    EXPECT_EQ(stInit.ulValue4, 9200000u);
    EXPECT_EQ(stInit.ulValue5, 100000u);
    EXPECT_EQ(stInit.ulValue10, 1u);
    EXPECT_NE(stInit.ucMemoryChannel, g_ucQ7rChannel) << "a channel of its own";
    ASSERT_NE(stInit.szMasterFile, nullptr);
    EXPECT_EQ(std::string(stInit.szMasterFile), m_szInstall + "DATABIN\\MENUS\\master.mrc");
    EXPECT_EQ(stInit.szUnused, nullptr);
    // Both menu-sound files missing: no menu sounds, and the engine starts.
    EXPECT_EQ(stInit.szMenuSoundFile, nullptr);
    EXPECT_EQ(stInit.szMenuSoundResourceFile, nullptr);

    fn_vCloseMenuEngine();
    EXPECT_EQ(g_stMenuEngineInit.szMasterFile, nullptr);
}

// Neither folder holds the file here, so the disc path is handed over without the file having to
// exist.
TEST_F(MenuEngineTest, MissingMasterFileGivesThePathOnTheDisc)
{
    fn_vInitMenuEngine();
    ASSERT_NE(g_stMenuEngineInit.szMasterFile, nullptr);
    EXPECT_EQ(std::string(g_stMenuEngineInit.szMasterFile), m_szDisc + "Databin\\Menus\\master.mrc");
}

TEST_F(MenuEngineTest, MenuSoundFilesAreNamedByTheDriverAndLanguage)
{
    m_stInstall.write("Databin/Bellkit/DSD/BELLKITDSD.MRC", "k");
    m_stInstall.write("Databin/Bellkit/DSD/English/BELLRESDSD.MRC", "r");
    fn_vInitMenuEngine();
    ASSERT_NE(g_stMenuEngineInit.szMenuSoundFile, nullptr);
    ASSERT_NE(g_stMenuEngineInit.szMenuSoundResourceFile, nullptr);
    // The label DSD is used twice, as folder and as suffix. The resource file lies one folder
    // deeper, under the language.
    EXPECT_EQ(std::string(g_stMenuEngineInit.szMenuSoundFile), m_szSound + "DSD\\BELLKITDSD.MRC");
    EXPECT_EQ(std::string(g_stMenuEngineInit.szMenuSoundResourceFile), m_szSound + "DSD\\English\\BELLRESDSD.MRC");
}

} // namespace
