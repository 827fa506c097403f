// tests/support/private_home.cpp — every test program has a home folder of
// its own, made fresh and removed at its end: the game keeps the machine
// folder (registry) and, unless told otherwise, the player's files under
// the home folder, and tests that ran beside each other (or a player's own
// game) would otherwise read and write the same files there.
#include <cstdlib>
#include <filesystem>
#include <string>

#include <unistd.h>

namespace private_home {

constexpr const char* k_szHomeVariable = "DM_TEST_HOME";

std::string s_szHome;
pid_t s_lOwner = 0;

const bool s_bMade = [] {
    // A death test's child, or a test program a test starts, ends past its
    // exit handlers: it takes its parent's home instead of making one.
    const char* szInherited = std::getenv(k_szHomeVariable);
    std::error_code ec;
    if (szInherited && *szInherited && std::filesystem::is_directory(szInherited, ec)) {
        s_szHome = szInherited;
    } else {
        const char* szTmp = std::getenv("TMPDIR");
        std::string szTemplate = std::string(szTmp && *szTmp ? szTmp : "/tmp") + "/dm-home-XXXXXX";
        if (!mkdtemp(szTemplate.data())) return false;
        s_szHome = szTemplate;
        s_lOwner = getpid();
        setenv(k_szHomeVariable, s_szHome.c_str(), 1);
        std::atexit([] {
            // A forked child that exits leaves the folder to its parent.
            if (getpid() != s_lOwner) return;
            std::error_code ec;
            std::filesystem::remove_all(s_szHome, ec);
        });
    }
    setenv("HOME", s_szHome.c_str(), 1);
    // The folders the home would give; a test run's own choice of folder
    // (the runner names the player's) stands.
    unsetenv("XDG_DATA_HOME");
    unsetenv("XDG_CONFIG_HOME");
    return true;
}();

} // namespace private_home
