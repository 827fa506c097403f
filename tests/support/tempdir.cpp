#include "tempdir.h"

#include <cstdlib>
#include <fstream>
#include <sstream>
#include <stdexcept>
#include <vector>

namespace fs = std::filesystem;

TempDir::TempDir(const std::string& szTag)
{
    std::string szTemplate = (fs::temp_directory_path() / (szTag + "-XXXXXX")).string();
    std::vector<char> buf(szTemplate.begin(), szTemplate.end());
    buf.push_back('\0');
    if (!mkdtemp(buf.data())) throw std::runtime_error("mkdtemp failed for " + szTemplate);
    m_path = buf.data();
}

TempDir::~TempDir()
{
    std::error_code ec;
    fs::remove_all(m_path, ec);
}

fs::path TempDir::write(const std::string& szRel, const std::string& szContent) const
{
    fs::path p = m_path / szRel;
    fs::create_directories(p.parent_path());
    // A fixture tree links the staged files: replace the link, never write
    // through it into the staged install tree.
    std::error_code ec;
    fs::remove(p, ec);
    std::ofstream out(p, std::ios::binary | std::ios::trunc);
    out.write(szContent.data(), std::streamsize(szContent.size()));
    if (!out) throw std::runtime_error("cannot write " + p.string());
    return p;
}

std::string fn_szReadWholeFile(const fs::path& path)
{
    std::ifstream in(path, std::ios::binary);
    std::ostringstream ss;
    ss << in.rdbuf();
    return ss.str();
}
