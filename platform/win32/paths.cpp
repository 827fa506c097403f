#include "paths.h"

#include <algorithm>
#include <cstdlib>
#include <dirent.h>
#include <strings.h>
#include <sys/stat.h>
#include <vector>

namespace w32 {

std::string fn_szGetMachineFolder()
{
    std::string szDir;
    if (const char* sz = std::getenv("DASHMOOR_WINDOWS_DIR"); sz && *sz) {
        szDir = sz;
    } else if (const char* szXdg = std::getenv("XDG_CONFIG_HOME"); szXdg && *szXdg) {
        szDir = std::string(szXdg) + "/dashmoor";
    } else {
        const char* szHome = std::getenv("HOME");
        szDir = std::string(szHome && *szHome ? szHome : "/tmp") + "/.config/dashmoor";
    }
    while (szDir.size() > 1 && szDir.back() == '/') szDir.pop_back();
    // mkdir -p: the folder may be new on a fresh machine.
    for (size_t i = 1; i <= szDir.size(); ++i) {
        if (i == szDir.size() || szDir[i] == '/') mkdir(szDir.substr(0, i).c_str(), 0755);
    }
    return szDir;
}

namespace {

bool fn_bExists(const std::string& szPath)
{
    struct stat st;
    return lstat(szPath.c_str(), &st) == 0;
}

// The entry of a folder that matches a name without regard to case, or "".
std::string fn_szFindNoCase(const std::string& szDir, const std::string& szName)
{
    DIR* p_stDir = opendir(szDir.empty() ? "." : szDir.c_str());
    if (!p_stDir) return {};
    std::vector<std::string> a_szMatches;
    while (dirent* p_stEntry = readdir(p_stDir)) {
        if (strcasecmp(p_stEntry->d_name, szName.c_str()) == 0) a_szMatches.emplace_back(p_stEntry->d_name);
    }
    closedir(p_stDir);
    if (a_szMatches.empty()) return {};
    return *std::min_element(a_szMatches.begin(), a_szMatches.end());
}

} // namespace

bool fn_bMapPath(const char* szWindowsPath, std::string& szHostPath)
{
    szHostPath.clear();
    if (!szWindowsPath) return false;
    std::string szPath(szWindowsPath);
    std::replace(szPath.begin(), szPath.end(), '\\', '/');
    if (szPath.size() >= 2 && szPath[1] == ':') return false;        // drive letter
    if (szPath.size() >= 2 && szPath[0] == '/' && szPath[1] == '/') return false;  // \\server

    bool bAbsolute = !szPath.empty() && szPath[0] == '/';
    std::vector<std::string> a_szParts;
    size_t i = 0;
    while (i <= szPath.size()) {
        size_t j = szPath.find('/', i);
        if (j == std::string::npos) j = szPath.size();
        if (j > i) a_szParts.push_back(szPath.substr(i, j - i));
        i = j + 1;
    }

    std::string szResult = bAbsolute ? "/" : "";
    bool bResolving = true;
    for (size_t k = 0; k < a_szParts.size(); ++k) {
        const std::string& szPart = a_szParts[k];
        std::string szNext = szResult + szPart;
        if (bResolving && szPart != "." && szPart != ".." && !fn_bExists(szNext)) {
            if (std::string szFound = fn_szFindNoCase(szResult, szPart); !szFound.empty()) {
                szNext = szResult + szFound;
            } else {
                bResolving = false;
            }
        }
        szResult = szNext;
        if (k + 1 < a_szParts.size()) szResult += '/';
    }
    // A trailing separator names a folder; keep it.
    if (!szPath.empty() && szPath.back() == '/' && !a_szParts.empty()) szResult += '/';
    if (szResult.empty()) szResult = bAbsolute ? "/" : ".";
    szHostPath = szResult;
    return true;
}

std::string fn_szToWindowsPath(const std::string& szHostPath)
{
    std::string sz = szHostPath;
    std::replace(sz.begin(), sz.end(), '/', '\\');
    return sz;
}

} // namespace w32
