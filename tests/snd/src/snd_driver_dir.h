// tests/snd/src/snd_driver_dir.h — a driver directory of its own for a test:
// SND_KVX.INI and copies of the driver libraries, set as the soft directory.
#pragma once
#include "snd_box_recorder.h"
#include "snd_test_paths.h"

#include "fixture_tree.h"
#include "tempdir.h"
#include "win32.h"

#include <filesystem>
#include <string>

class SndDriverDir {
public:
    SndDriverDir()
    {
        namespace fs = std::filesystem;
        const fs::path stModules = SND_TEST_MODULE_ROOT;
        const fs::path stNull = fn_GetStagedGameDir() / "kvx" / "dll" / "Nullbvr.dll";
        fs::copy_file(stNull, m_stTemp / "Nullbvr.dll");
        fs::copy_file(stNull, m_stTemp / "Otherbvr.dll");
        fs::copy_file(stModules / "Probebvr.dll", m_stTemp / "Probebvr.dll");
        fs::copy_file(stModules / "Halfbvr.dll", m_stTemp / "Halfbvr.dll");
        SND_fn_vSetSoftDirectory(windowsPath().c_str());
    }
    ~SndDriverDir() { SND_fn_vFreeDriverLibraries(); }

    std::string windowsPath() const { return fn_szWindowsPath(m_stTemp.path()); }
    const TempDir& temp() const { return m_stTemp; }
    void writeIni(const std::string& szText) const { m_stTemp.write("SND_KVX.INI", szText); }

    // Starts the drivers as the game's start-up does, with this program as
    // the game's module.
    static void fn_vInitDrivers()
    {
        tdstSndInitParams stParams{reinterpret_cast<HINSTANCE>(GetModuleHandleA(nullptr)), nullptr};
        SND_fn_vInitDrivers(&stParams);
    }

    // The file name a loaded module was loaded from, "" for none.
    static std::string fn_szModuleName(HMODULE hModule)
    {
        if (!hModule) return "";
        char szName[512] = "";
        GetModuleFileNameA(hModule, szName, sizeof szName);
        std::string sz = szName;
        return sz.substr(sz.find_last_of('\\') + 1);
    }

private:
    TempDir m_stTemp{"snddrv"};
};
