// tests/support/machine_dir.h — points the machine folder (the
// Windows directory and the registry) at a temporary folder for one test
// and puts the old setting back afterwards.
#pragma once
#include "tempdir.h"

#include <cstdlib>
#include <optional>
#include <string>

class MachineDir {
public:
    MachineDir() : m_dir("dmwin")
    {
        if (const char* sz = std::getenv("DASHMOOR_WINDOWS_DIR")) m_szOld = sz;
        setenv("DASHMOOR_WINDOWS_DIR", m_dir.path().c_str(), 1);
    }
    ~MachineDir()
    {
        if (m_szOld) setenv("DASHMOOR_WINDOWS_DIR", m_szOld->c_str(), 1);
        else unsetenv("DASHMOOR_WINDOWS_DIR");
    }
    MachineDir(const MachineDir&) = delete;
    MachineDir& operator=(const MachineDir&) = delete;

    const TempDir& dir() const { return m_dir; }
    std::string path() const { return m_dir.path().string(); }

private:
    TempDir m_dir;
    std::optional<std::string> m_szOld;
};
