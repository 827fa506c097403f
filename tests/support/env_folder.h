// tests/support/env_folder.h — points a folder setting of the game (an
// environment variable) at a temporary folder for one test and puts the old
// setting back afterwards.
#pragma once
#include "tempdir.h"

#include <cstdlib>
#include <optional>
#include <string>

class EnvFolder {
public:
    EnvFolder(const char* szVariable, const std::string& szTag) : m_szVariable(szVariable), m_dir(szTag)
    {
        if (const char* sz = std::getenv(szVariable)) m_szOld = sz;
        setenv(szVariable, m_dir.path().c_str(), 1);
    }
    ~EnvFolder()
    {
        if (m_szOld) setenv(m_szVariable.c_str(), m_szOld->c_str(), 1);
        else unsetenv(m_szVariable.c_str());
    }
    EnvFolder(const EnvFolder&) = delete;
    EnvFolder& operator=(const EnvFolder&) = delete;

    const TempDir& dir() const { return m_dir; }
    std::string path() const { return m_dir.path().string(); }

private:
    std::string m_szVariable;
    TempDir m_dir;
    std::optional<std::string> m_szOld;
};

// The player's folder (DASHMOOR_USER_DIR) in a temporary folder.
class UserDir : public EnvFolder {
public:
    UserDir() : EnvFolder("DASHMOOR_USER_DIR", "dmuser") {}
};
