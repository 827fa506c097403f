// tests/world/renderer_tree.h — a temporary install tree holding test
// renderer libraries under "tessel*.dll" names; while it lives it is the
// install folder, and the current folder is another one, as the data layer
// leaves it by the time the renderer is chosen.
#pragma once
#include "world.h"
#include "datafile_writer.h"
#include "datapath.h"
#include "fixture_tree.h"
#include "enginedll.h"
#include "ini_writer.h"
#include "options.h"
#include "renderchoice.h"
#include "tempdir.h"
#include "win32_module.h"

#include <filesystem>
#include <string>
#include <vector>

class RendererTree {
public:
    RendererTree() : m_stDir("dm-renderers"), m_install(m_stDir / "game")
    {
        std::filesystem::create_directories(m_install);
        std::filesystem::create_directories(m_stDir / "elsewhere");
        m_previous = std::filesystem::current_path();
        std::filesystem::current_path(m_stDir / "elsewhere");
        std::snprintf(g_szInstallDir, sizeof g_szInstallDir, "%s", fn_szDataDirectoryOf(m_install).c_str());
    }
    ~RendererTree()
    {
        fn_vCloseWorld();
        DM_ShutdownModules();
        std::filesystem::current_path(m_previous);
        std::snprintf(g_szInstallDir, sizeof g_szInstallDir, ".\\");
    }

    // Copies test library szLibrary ("wtr_alpha") into the tree as szName.
    void add(const std::string& szLibrary, const std::string& szName) const
    {
        std::filesystem::copy_file(std::filesystem::path(DM_TEST_RENDERER_DIR) / (szLibrary + ".so"),
                                   m_install / szName);
    }
    // Copies a library of the staged install tree into this one (over a
    // test library of that name).
    void addStaged(const std::string& szName) const
    {
        std::filesystem::copy_file(fn_GetStagedGameDir() / szName, m_install / szName,
                                   std::filesystem::copy_options::overwrite_existing);
    }
    void addAbove(const std::string& szLibrary, const std::string& szName) const
    {
        std::filesystem::copy_file(std::filesystem::path(DM_TEST_RENDERER_DIR) / (szLibrary + ".so"),
                                   m_stDir.path() / szName);
    }
    void ini(const std::vector<std::pair<std::string, std::string>>& a_stValues) const
    {
        fn_vWriteIniFixture(m_install / "DMR.ini", {{"GRAPHICS", a_stValues}});
    }
    // A library of the tree as the game names it: install folder + name.
    std::string path(const std::string& szName) const { return std::string(g_szInstallDir) + szName; }
    std::string iniText() const { return fn_szReadWholeFile(m_install / "DMR.ini"); }
    const std::filesystem::path& install() const { return m_install; }

private:
    TempDir m_stDir;
    std::filesystem::path m_install;
    std::filesystem::path m_previous;
};
