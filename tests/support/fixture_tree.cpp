/*
 * Builds a game folder and a machine folder side by side under one temporary folder, links the
 * staged install into the first, and runs programs from there. The write methods go through the
 * same temporary folder, so their relative paths must match the folder names the constructor
 * chose. Files have to be written or removed before run starts the program that reads them.
 */
#include "fixture_tree.h"
#include "tree_links.h"

#include <cstdlib>
#include <system_error>

namespace fs = std::filesystem;

#ifndef DM_STAGED_GAME_DIR
#error "DM_STAGED_GAME_DIR must name the staged install tree"
#endif

fs::path fn_GetStagedGameDir()
{
    return fs::path(DM_STAGED_GAME_DIR);
}

FixtureTree::FixtureTree(bool bWithIntroVideos, const fs::path& staged) : m_temp("dm-fixture")
{
    m_root = m_temp.path() / "game";
    m_machine = m_temp.path() / "windows";
    fs::create_directories(m_root);
    fs::create_directories(m_machine);
    // Without a staged tree both folders exist but stay empty.
    if (!fs::exists(staged)) return;
    fn_vLinkTree(staged, m_root);
    // Without the video player the game skips its intro videos, so the
    // frames a run presents are the menus' and the race's alone.
    if (!bWithIntroVideos) {
        // The error code keeps a staged tree without this library from throwing.
        std::error_code ec;
        fs::remove(m_root / "video" / "video.dll", ec);
    }
}

fs::path FixtureTree::write(const std::string& szRel, const std::string& szContent) const
{
    return m_temp.write("game/" + szRel, szContent);
}

fs::path FixtureTree::writeMachine(const std::string& szRel, const std::string& szContent) const
{
    return m_temp.write("windows/" + szRel, szContent);
}

void FixtureTree::remove(const std::string& szRel) const
{
    fs::remove(m_root / szRel);
}

tdstRunOptions FixtureTree::presentingOnSoftwareBoard() const
{
    write("DMR.ini", "[GRAPHICS]\r\nRenderer=0\r\nResolution=0\r\nVisualLevel=Low\r\n");
    fs::create_directories(m_root / "frames");
    tdstRunOptions options;
    options.mEnvSet = {{"DASHMOOR_CPU_CLOCK_HZ", "1000000000"}, {"DASHMOOR_SWGLIDE_DUMP", (m_root / "frames").string()}};
    return options;
}

tdstRunResult FixtureTree::run(const std::string& szProgramRel, tdstRunOptions options) const
{
    if (options.workingDir.empty()) options.workingDir = m_root;
    // emplace leaves an entry that is already there alone, so a test can name another machine
    // folder.
    options.mEnvSet.emplace("DASHMOOR_WINDOWS_DIR", m_machine.string());
    return fn_stRunProgram(m_root / szProgramRel, options);
}
