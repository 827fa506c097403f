// tests/platform/win32/save_link_test.cpp — saves and new files never write
// through a symbolic link standing at the file's own name.
#include "tempdir.h"
#include "win32.h"
#include "win32_file.h"

#include <cerrno>
#include <filesystem>
#include <gtest/gtest.h>
#include <string>

namespace fs = std::filesystem;

namespace {

// A link at the name of the player's settings file, pointing at another of
// the player's files (or at none): a save is refused, said once, and the
// file the link points at is left as it was.
TEST(SaveLinks, ASaveRefusesALinkAtTheFilesOwnNameAndSaysSoOnce)
{
    TempDir tree{"dmlinks"};
    const fs::path victim = tree.write("records.bin", "the player's records");
    for (const fs::path& pointed : {victim, tree.path() / "nothing-yet"}) {
        SCOPED_TRACE(pointed);
        const fs::path target = tree.path() / ("DMR-" + pointed.filename().string() + ".ini");
        fs::create_symlink(pointed, target);
        testing::internal::CaptureStderr();
        for (int i = 0; i < 2; ++i) {
            errno = 0;
            EXPECT_FALSE(w32::fn_bReplaceFileContent(target.string(), "[GRAPHICS]\r\n"));
            EXPECT_EQ(errno, ELOOP);
        }
        EXPECT_FALSE(WritePrivateProfileStringA("GRAPHICS", "Renderer", "1", w32::fn_szToWindowsPath(target.string()).c_str()));
        const std::string szSaid = testing::internal::GetCapturedStderr();
        EXPECT_EQ(szSaid, target.string() + ": is a symbolic link: the game does not save through it, and leaves it as it is\n");
        EXPECT_TRUE(fs::is_symlink(target));
    }
    EXPECT_EQ(fn_szReadWholeFile(victim), "the player's records");
    EXPECT_FALSE(fs::exists(tree.path() / "nothing-yet"));
}

// A new file is named only where nothing stands: not over a file, not
// through a link (dangling or not), and nothing is left beside it.
TEST(SaveLinks, ANewFileNeverTakesANameSomethingHas)
{
    TempDir tree{"dmnew"};
    const fs::path victim = tree.write("records.bin", "the player's records");
    const fs::path old = tree.write("DMSHOT00.TGA", "an earlier picture");
    fs::create_symlink(victim, tree.path() / "DMSHOT01.TGA");
    fs::create_symlink(tree.path() / "nothing-yet", tree.path() / "DMSHOT02.TGA");
    for (const char* szName : {"DMSHOT00.TGA", "DMSHOT01.TGA", "DMSHOT02.TGA"}) {
        SCOPED_TRACE(szName);
        errno = 0;
        EXPECT_FALSE(w32::fn_bCreateFileContent((tree.path() / szName).string(), "picture"));
        EXPECT_EQ(errno, EEXIST);
    }
    ASSERT_TRUE(w32::fn_bCreateFileContent((tree.path() / "DMSHOT03.TGA").string(), "picture"));
    EXPECT_EQ(fn_szReadWholeFile(tree.path() / "DMSHOT03.TGA"), "picture");
    EXPECT_EQ(fn_szReadWholeFile(old), "an earlier picture");
    EXPECT_EQ(fn_szReadWholeFile(victim), "the player's records");
    EXPECT_FALSE(fs::exists(tree.path() / "nothing-yet"));
    EXPECT_EQ(std::distance(fs::directory_iterator(tree.path()), fs::directory_iterator()), 5);
}

} // namespace
