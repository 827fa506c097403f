// tests/support/private_home.cpp — every test program has a home folder of
// its own, below its temporary root (so it goes with the root): the game
// keeps the machine folder (registry) and, unless told otherwise, the
// player's files under the home folder, and tests that ran beside each
// other (or a player's own game) would otherwise read and write the same
// files there.
#include "tempdir.h"

#include <cstdlib>
#include <filesystem>

namespace private_home {

const bool s_bMade = [] {
    const std::filesystem::path home = fn_TestTempRoot() / "home";
    std::error_code ec;
    std::filesystem::create_directories(home, ec);
    setenv("HOME", home.c_str(), 1);
    // The folders the home would give; a test run's own choice of folder
    // (the runner names the player's) stands.
    unsetenv("XDG_DATA_HOME");
    unsetenv("XDG_CONFIG_HOME");
    return true;
}();

} // namespace private_home
