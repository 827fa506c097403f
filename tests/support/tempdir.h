// tests/support/tempdir.h — a temporary folder that removes itself.
#pragma once
#include <filesystem>
#include <string>

class TempDir {
public:
    explicit TempDir(const std::string& szTag = "dm");
    ~TempDir();
    TempDir(const TempDir&) = delete;
    TempDir& operator=(const TempDir&) = delete;

    const std::filesystem::path& path() const { return m_path; }
    std::filesystem::path operator/(const std::string& szRel) const { return m_path / szRel; }
    // Writes a file below the folder, making its parent folders.
    std::filesystem::path write(const std::string& szRel, const std::string& szContent) const;

private:
    std::filesystem::path m_path;
};

// A temporary folder that is the process's current folder while it lives:
// what the code under test writes by a relative path stays inside it.
class TempWorkDir : public TempDir {
public:
    explicit TempWorkDir(const std::string& szTag = "dm");
    ~TempWorkDir();

private:
    std::filesystem::path m_previous;
};

std::string fn_szReadWholeFile(const std::filesystem::path& path);

// The folder every temporary folder of this test program lies below: made
// as the program starts, shared with a death test's child, removed whole
// at the end by the process that made it.
const std::filesystem::path& fn_TestTempRoot();
