// bench/staged_tree.h — a bench's own copy of the staged install tree (hard
// links where they can be made), so what a run writes never reaches the
// build's tree.
#pragma once
#include <filesystem>
#include <fstream>
#include <system_error>

#include "tree_links.h"

struct tdstStagedTree {
    std::filesystem::path root, machine, frames;
};

// The tree below base: the game in game/, the machine folder in windows/,
// the kept frames in frames/. The intro videos play on the wall clock:
// without their player the game goes straight to the menus. The software
// board at 640x480.
inline tdstStagedTree fn_stStageTree(const std::filesystem::path& base)
{
    namespace fs = std::filesystem;
    tdstStagedTree st{base / "game", base / "windows", base / "frames"};
    fs::create_directories(st.root);
    fs::create_directories(st.machine);
    fn_vLinkTree(fs::path(DM_GAME_DIR), st.root);
    std::error_code ec;
    fs::remove(st.root / "video" / "video.dll", ec);
    std::ofstream(st.root / "DMR.ini") << "[GRAPHICS]\r\nRenderer=0\r\nResolution=2\r\n";
    return st;
}
