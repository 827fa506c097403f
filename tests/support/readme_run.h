// tests/support/readme_run.h — runs a README walk-through as printed: its
// lines in a temporary folder that holds this build's install tree
// where the README expects it (build/game); header-only.
#pragma once
#include "fixture_tree.h"
#include "readme_block.h"
#include "run_program.h"
#include "tempdir.h"
#include "tree_links.h"

#include <filesystem>
#include <string>

// The walk-through's lines (fn_szReadmeBlock) run by bash -e in stDir, with
// the options' environment and time limit.
inline tdstRunResult fn_stRunWalkThrough(const std::string& szScript, const TempDir& stDir, tdstRunOptions st)
{
    std::filesystem::create_directories(stDir / "build/game");
    fn_vLinkTree(fn_GetStagedGameDir(), stDir / "build/game");
    stDir.write("walk-through.sh", szScript);
    st.a_szArgs = {"-e", "walk-through.sh"};
    st.workingDir = stDir.path();
    return fn_stRunProgram("/bin/bash", st);
}
