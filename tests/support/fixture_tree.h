// tests/support/fixture_tree.h — a fixture install tree: a temporary folder
// holding the staged programs and libraries, into which a test writes data
// and INI files, with a machine folder of its own standing for the Windows
// directory.
#pragma once
#include "run_program.h"
#include "tempdir.h"

#include <filesystem>
#include <string>

// The staged install tree of this build.
std::filesystem::path fn_GetStagedGameDir();

class FixtureTree {
public:
    // bWithIntroVideos keeps the video player library, so `release` plays
    // its intro videos before the menus; staged is the install tree linked
    // in (another build's, to run its game).
    explicit FixtureTree(bool bWithIntroVideos = false,
                         const std::filesystem::path& staged = fn_GetStagedGameDir());

    const std::filesystem::path& root() const { return m_root; }
    const std::filesystem::path& machineDir() const { return m_machine; }

    // Writes a file below the install tree (folders made as needed).
    std::filesystem::path write(const std::string& szRel, const std::string& szContent) const;
    // Writes a file below the machine folder (the Windows directory).
    std::filesystem::path writeMachine(const std::string& szRel, const std::string& szContent) const;
    // Removes a staged file, to show what the game does without it.
    void remove(const std::string& szRel) const;
    // Chooses the first software board at the lowest level and makes
    // frames/ for what it presents: options that dump the frames there, with
    // a fixed processor clock.
    tdstRunOptions presentingOnSoftwareBoard() const;

    // Runs a program of the tree from the tree's root, with the machine
    // folder set; the options' own environment entries win.
    tdstRunResult run(const std::string& szProgramRel, tdstRunOptions options = {}) const;

private:
    TempDir m_temp;
    std::filesystem::path m_root;
    std::filesystem::path m_machine;
};
