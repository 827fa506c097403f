#include "tempdir.h"

#include <cstdlib>
#include <fstream>
#include <sstream>
#include <stdexcept>
#include <unistd.h>
#include <vector>

namespace fs = std::filesystem;

namespace {

constexpr const char* k_szRootVariable = "DM_TEST_TEMP_ROOT";

fs::path fn_MakeUniqueFolder(const fs::path& parent, const std::string& szTag)
{
    std::string szTemplate = (parent / (szTag + "-XXXXXX")).string();
    std::vector<char> buf(szTemplate.begin(), szTemplate.end());
    buf.push_back('\0');
    if (!mkdtemp(buf.data())) throw std::runtime_error("mkdtemp failed for " + szTemplate);
    return buf.data();
}

// Every folder of a test process lies below one root. A death test's child
// ends through ExitProcess, past every destructor, so its folders would
// stay behind: the child (forked, or started again with the parent's
// environment) finds the parent's root and makes its folders there, and the
// process that made the root removes it, whatever its children left in it.
struct tdstTempRoot {
    fs::path root;
    pid_t iOwner = 0;
    tdstTempRoot()
    {
        const char* szInherited = std::getenv(k_szRootVariable);
        std::error_code ec;
        if (szInherited && *szInherited && fs::is_directory(szInherited, ec)) {
            root = szInherited;
            return;
        }
        root = fn_MakeUniqueFolder(fs::temp_directory_path(), "dmt");
        iOwner = getpid();
        setenv(k_szRootVariable, root.c_str(), 1);
    }
    ~tdstTempRoot()
    {
        // A forked child that ends normally is not the owner.
        if (iOwner != 0 && iOwner == getpid()) {
            std::error_code ec;
            fs::remove_all(root, ec);
        }
    }
};

// Made as the program starts, before any death test runs its child.
const tdstTempRoot& fn_stTempRoot()
{
    static const tdstTempRoot s_stRoot;
    return s_stRoot;
}
const bool s_bRootMade = (fn_stTempRoot(), true);

} // namespace

const fs::path& fn_TestTempRoot() { return fn_stTempRoot().root; }

TempDir::TempDir(const std::string& szTag) : m_path(fn_MakeUniqueFolder(fn_stTempRoot().root, szTag)) {}

TempDir::~TempDir()
{
    std::error_code ec;
    fs::remove_all(m_path, ec);
}

TempWorkDir::TempWorkDir(const std::string& szTag) : TempDir(szTag), m_previous(fs::current_path())
{
    fs::current_path(path());
}

TempWorkDir::~TempWorkDir()
{
    // Back before the base removes the folder.
    std::error_code ec;
    fs::current_path(m_previous, ec);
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
