#include "paths.h"

#include <algorithm>
#include <cerrno>
#include <climits>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <dirent.h>
#include <filesystem>
#include <fcntl.h>
#include <ftw.h>
#include <mutex>
#include <strings.h>
#include <sys/stat.h>
#include <unistd.h>
#include <vector>

namespace w32 {

namespace {

std::mutex g_oFolderMutex;
std::string g_szScratch;     // the private folder of a run with nowhere to keep files
bool g_bScratchSaid = false;

// mkdir -p; the last component gets iMode, the parents the usual mode.
void fn_vMakeFolders(const std::string& szDir, mode_t iMode)
{
    for (size_t i = 1; i <= szDir.size(); ++i) {
        if (i == szDir.size() || szDir[i] == '/') mkdir(szDir.substr(0, i).c_str(), i == szDir.size() ? iMode : 0777);
    }
}

int fn_iRemoveEntry(const char* szPath, const struct stat*, int, struct FTW*)
{
    ::remove(szPath);
    return 0;
}

void fn_vRemoveScratch()
{
    if (!g_szScratch.empty()) nftw(g_szScratch.c_str(), fn_iRemoveEntry, 16, FTW_DEPTH | FTW_PHYS);
}

// Without a usable folder the player's files have no place to stay: the run
// gets a private folder (mode 0700, never one every user shares), removed at
// exit. For want of a home the player is told once here.
std::string fn_szScratchFolder(const char* szKind, bool bForWantOfAHome = true)
{
    std::lock_guard lock(g_oFolderMutex);
    if (g_szScratch.empty()) {
        const char* szTmp = std::getenv("TMPDIR");
        std::string szTemplate = std::string(szTmp && *szTmp ? szTmp : "/tmp") + "/dashmoor-XXXXXX";
        if (mkdtemp(szTemplate.data())) {
            g_szScratch = szTemplate;
            std::atexit(fn_vRemoveScratch);
        }
    }
    if (bForWantOfAHome && !g_bScratchSaid) {
        g_bScratchSaid = true;
        std::fprintf(stderr,
                     "Dashmoor cannot keep your settings, records and screenshots: HOME is not set (nor "
                     "DASHMOOR_USER_DIR, XDG_DATA_HOME, DASHMOOR_WINDOWS_DIR or XDG_CONFIG_HOME). The game runs "
                     "without saving them.\n");
    }
    if (g_szScratch.empty()) return {};
    const std::string szDir = g_szScratch + "/" + szKind;
    mkdir(szDir.c_str(), 0700);
    return szDir;
}

// The variable's folder, else the XDG one, else the one under the home;
// "" when none of them is set.
std::string fn_szFolderFromEnvironment(const char* szOwn, const char* szXdg, const char* szUnderHome)
{
    std::string szDir;
    if (const char* sz = std::getenv(szOwn); sz && *sz) {
        szDir = sz;
    } else if (const char* szX = std::getenv(szXdg); szX && *szX) {
        szDir = std::string(szX) + "/dashmoor";
    } else if (const char* szHome = std::getenv("HOME"); szHome && *szHome) {
        szDir = std::string(szHome) + szUnderHome;
    } else {
        return {};
    }
    while (szDir.size() > 1 && szDir.back() == '/') szDir.pop_back();
    return szDir;
}

// A folder setting as the start found it: the variable's value, and the
// folder it stands for, made absolute against the folder the game was
// started in, so a later change of the current folder cannot move it.
struct tdstPinnedFolder {
    bool bPinned = false;
    std::string szSetting;
    std::string szFolder;
};
tdstPinnedFolder g_stUserPin, g_stMachinePin;

std::string fn_szAbsolute(const std::string& szDir)
{
    if (szDir.empty() || szDir[0] == '/') return szDir;
    char szCurrent[PATH_MAX];
    if (!getcwd(szCurrent, sizeof szCurrent)) return szDir;
    std::string sz = (std::filesystem::path(szCurrent) / szDir).lexically_normal().string();
    while (sz.size() > 1 && sz.back() == '/') sz.pop_back();
    return sz;
}

// The pinned folder of a setting, when the setting is still the one pinned.
bool fn_bPinned(const tdstPinnedFolder& stPin, const std::string& szSetting, std::string& szFolder)
{
    std::lock_guard lock(g_oFolderMutex);
    if (!stPin.bPinned || stPin.szSetting != szSetting) return false;
    szFolder = stPin.szFolder;
    return true;
}

// Why the player's folder cannot hold the player's files, or "": made when
// missing, then a folder the player can enter and write, which no other
// user can write into unless it is the player's own.
std::string fn_szWhyUnusable(const std::string& szDir)
{
    struct stat st;
    if (lstat(szDir.c_str(), &st) != 0 && errno == ENOENT) {
        fn_vMakeFolders(szDir, 0700);
        if (stat(szDir.c_str(), &st) != 0) {
            const int iError = mkdir(szDir.c_str(), 0700) == 0 ? 0 : errno;
            if (iError) return std::string("it cannot be made (") + std::strerror(iError) + ")";
        }
    }
    if (stat(szDir.c_str(), &st) != 0) return std::string("it cannot be reached (") + std::strerror(errno) + ")";
    if (!S_ISDIR(st.st_mode)) return "it is not a folder";
    if (access(szDir.c_str(), R_OK | W_OK | X_OK) != 0)
        return std::string("you cannot enter and write it (") + std::strerror(errno) + ")";
    if ((st.st_mode & S_IWOTH) && st.st_uid != geteuid())
        return "every user of the machine may write into it, and it is not yours";
    return {};
}

bool fn_bExists(const std::string& szPath)
{
    struct stat st;
    return lstat(szPath.c_str(), &st) == 0;
}

// A folder the mapping could not look into for another reason than its
// absence (too many open files, no right to list it): the name it gives
// might not be the file's, so the mapping fails rather than guess.
thread_local int t_iLookError = 0;

// The entry of a folder that matches a name without regard to case, or "".
std::string fn_szFindNoCase(const std::string& szDir, const std::string& szName)
{
    DIR* p_stDir = opendir(szDir.empty() ? "." : szDir.c_str());
    if (!p_stDir) {
        if (errno != ENOENT && errno != ENOTDIR && !t_iLookError) t_iLookError = errno;
        return {};
    }
    std::vector<std::string> a_szMatches;
    while (dirent* p_stEntry = readdir(p_stDir)) {
        if (strcasecmp(p_stEntry->d_name, szName.c_str()) == 0) a_szMatches.emplace_back(p_stEntry->d_name);
    }
    closedir(p_stDir);
    if (a_szMatches.empty()) return {};
    return *std::min_element(a_szMatches.begin(), a_szMatches.end());
}

struct tdstWindowsPath {
    bool bAbsolute = false;
    bool bFolder = false;                 // a trailing separator
    std::vector<std::string> a_szParts;
};

bool fn_bSplit(const char* szWindowsPath, tdstWindowsPath& st)
{
    if (!szWindowsPath) return false;
    std::string szPath(szWindowsPath);
    std::replace(szPath.begin(), szPath.end(), '\\', '/');
    if (szPath.size() >= 2 && szPath[1] == ':') return false;                      // drive letter
    if (szPath.size() >= 2 && szPath[0] == '/' && szPath[1] == '/') return false;  // \\server
    st.bAbsolute = !szPath.empty() && szPath[0] == '/';
    size_t i = 0;
    while (i <= szPath.size()) {
        size_t j = szPath.find('/', i);
        if (j == std::string::npos) j = szPath.size();
        if (j > i) st.a_szParts.push_back(szPath.substr(i, j - i));
        i = j + 1;
    }
    st.bFolder = !szPath.empty() && szPath.back() == '/' && !st.a_szParts.empty();
    return true;
}

// The parts below szBase matched without regard to case against what
// exists; the parts past the first missing one are kept as given.
std::string fn_szResolve(std::string szResult, const tdstWindowsPath& st)
{
    bool bResolving = true;
    for (size_t k = 0; k < st.a_szParts.size(); ++k) {
        const std::string& szPart = st.a_szParts[k];
        std::string szNext = szResult + szPart;
        if (bResolving && szPart != "." && szPart != ".." && !fn_bExists(szNext)) {
            if (std::string szFound = fn_szFindNoCase(szResult, szPart); !szFound.empty()) {
                szNext = szResult + szFound;
            } else {
                bResolving = false;
            }
        }
        szResult = szNext;
        if (k + 1 < st.a_szParts.size()) szResult += '/';
    }
    if (st.bFolder) szResult += '/';
    return szResult;
}

std::string fn_szInstallPath(const tdstWindowsPath& st)
{
    std::string sz = fn_szResolve(st.bAbsolute ? "/" : "", st);
    return sz.empty() ? (st.bAbsolute ? "/" : ".") : sz;
}

std::string fn_szRealFolder(const std::string& szPath)
{
    char szReal[PATH_MAX];
    return realpath(szPath.empty() ? "." : szPath.c_str(), szReal) ? std::string(szReal) : std::string();
}

// The parts of a path below the install folder (the current folder), with
// "." and ".." settled; false for a path outside it, for the install
// folder itself, and when the player's folder is the install folder.
bool fn_bBelowInstall(const tdstWindowsPath& st, const std::string& szUser, tdstWindowsPath& stBelow)
{
    const std::string szInstall = fn_szRealFolder(".");
    if (szInstall.empty() || szUser.empty()) return false;
    const std::string szUserReal = fn_szRealFolder(szUser);
    if (szUserReal == szInstall) return false;
    std::vector<std::string> a_szParts;
    if (st.bAbsolute) {
        // A path into the player's folder is already there.
        const std::string szWhole = "/" + [&] {
            std::string sz;
            for (const std::string& s : st.a_szParts) sz += (sz.empty() ? "" : "/") + s;
            return sz;
        }();
        for (const std::string& szRoot : {szUser, szUserReal}) {
            if (!szRoot.empty() && (szWhole == szRoot || szWhole.compare(0, szRoot.size() + 1, szRoot + "/") == 0))
                return false;
        }
        tdstWindowsPath stInstall;
        fn_bSplit(szInstall.c_str(), stInstall);
        if (st.a_szParts.size() <= stInstall.a_szParts.size() ||
            !std::equal(stInstall.a_szParts.begin(), stInstall.a_szParts.end(), st.a_szParts.begin()))
            return false;
        a_szParts.assign(st.a_szParts.begin() + long(stInstall.a_szParts.size()), st.a_szParts.end());
    } else {
        a_szParts = st.a_szParts;
    }
    stBelow = {};
    for (const std::string& szPart : a_szParts) {
        if (szPart == ".") continue;
        if (szPart == "..") {
            if (stBelow.a_szParts.empty()) return false;  // climbs out of the install folder
            stBelow.a_szParts.pop_back();
            continue;
        }
        stBelow.a_szParts.push_back(szPart);
    }
    stBelow.bFolder = st.bFolder;
    return !stBelow.a_szParts.empty();
}

// The place of a path below the install folder in the player's folder: the
// install tree's spelling for the parts it has, then matched without regard
// to case against what the player's folder holds.
std::string fn_szInUserFolder(const std::string& szUser, const tdstWindowsPath& stBelow)
{
    tdstWindowsPath stSpelled;
    fn_bSplit(fn_szResolve("", stBelow).c_str(), stSpelled);
    stSpelled.bFolder = stBelow.bFolder;
    return fn_szResolve(szUser + "/", stSpelled);
}

} // namespace

std::string fn_szGetMachineFolder()
{
    const std::string szSetting =
        fn_szFolderFromEnvironment("DASHMOOR_WINDOWS_DIR", "XDG_CONFIG_HOME", "/.config/dashmoor");
    if (szSetting.empty()) return fn_szScratchFolder("windows");
    std::string szDir;
    if (!fn_bPinned(g_stMachinePin, szSetting, szDir)) szDir = fn_szAbsolute(szSetting);
    // The folder may be new on a fresh machine.
    fn_vMakeFolders(szDir, 0755);
    return szDir;
}

std::string fn_szGetUserFolder()
{
    const std::string szSetting =
        fn_szFolderFromEnvironment("DASHMOOR_USER_DIR", "XDG_DATA_HOME", "/.local/share/dashmoor");
    if (szSetting.empty()) return fn_szScratchFolder("player");
    std::string szDir;
    if (!fn_bPinned(g_stUserPin, szSetting, szDir)) szDir = fn_szAbsolute(szSetting);
    return szDir;
}

void fn_vFixPlayerFolders()
{
    const std::string szMachine =
        fn_szFolderFromEnvironment("DASHMOOR_WINDOWS_DIR", "XDG_CONFIG_HOME", "/.config/dashmoor");
    const std::string szUser = fn_szFolderFromEnvironment("DASHMOOR_USER_DIR", "XDG_DATA_HOME", "/.local/share/dashmoor");
    std::string szUserFolder = fn_szAbsolute(szUser);
    if (!szUser.empty()) {
        if (const std::string szWhy = fn_szWhyUnusable(szUserFolder); !szWhy.empty()) {
            std::fprintf(stderr,
                         "Dashmoor cannot keep your settings, records and screenshots in %s: %s. The game runs "
                         "without saving them (DASHMOOR_USER_DIR names the folder to keep them in).\n",
                         szUserFolder.c_str(), szWhy.c_str());
            std::fflush(stderr);
            szUserFolder = fn_szScratchFolder("player", false);
        }
    }
    std::lock_guard lock(g_oFolderMutex);
    g_stMachinePin = {!szMachine.empty(), szMachine, fn_szAbsolute(szMachine)};
    g_stUserPin = {!szUser.empty(), szUser, szUserFolder};
}

void fn_vUnfixPlayerFolders()
{
    std::lock_guard lock(g_oFolderMutex);
    g_stMachinePin = {};
    g_stUserPin = {};
}

namespace {

bool fn_bLookedEverywhere(std::string& szHostPath)
{
    if (!t_iLookError) return true;
    errno = t_iLookError;
    szHostPath.clear();
    return false;
}

} // namespace

namespace {

// Below the install folder a path reads the player's copy when there is one
// and writes the player's copy always; elsewhere it is the install tree's.
bool fn_bMapHostPath(const char* szWindowsPath, std::string& szHostPath, bool bWrite)
{
    szHostPath.clear();
    t_iLookError = 0;
    tdstWindowsPath st, stBelow;
    if (!fn_bSplit(szWindowsPath, st)) return false;
    const std::string szUser = fn_szGetUserFolder();
    if (!fn_bBelowInstall(st, szUser, stBelow)) {
        szHostPath = fn_szInstallPath(st);
        return fn_bLookedEverywhere(szHostPath);
    }
    if (!bWrite) {
        szHostPath = fn_szInUserFolder(szUser, stBelow);
        if (!fn_bExists(szHostPath)) szHostPath = fn_szInstallPath(st);
        return fn_bLookedEverywhere(szHostPath);
    }
    // The player's folder is the player's alone.
    if (!fn_bExists(szUser)) fn_vMakeFolders(szUser, 0700);
    szHostPath = fn_szInUserFolder(szUser, stBelow);
    // A folder the install tree has is the player's too: made on the way.
    // One that neither has stays missing, as a write there fails on Windows.
    std::string szParent = szHostPath;
    while (szParent.size() > 1 && szParent.back() == '/') szParent.pop_back();
    szParent = szParent.substr(0, szParent.rfind('/'));
    if (!fn_bExists(szParent)) {
        tdstWindowsPath stParent = stBelow;
        stParent.a_szParts.pop_back();
        stParent.bFolder = false;
        struct stat st;
        if (stParent.a_szParts.empty() || (stat(fn_szResolve("", stParent).c_str(), &st) == 0 && S_ISDIR(st.st_mode)))
            fn_vMakeFolders(szParent, 0777);
    }
    return fn_bLookedEverywhere(szHostPath);
}

} // namespace

bool fn_bMapPath(const char* szWindowsPath, std::string& szHostPath)
{
    return fn_bMapHostPath(szWindowsPath, szHostPath, false);
}

bool fn_bMapWritePath(const char* szWindowsPath, std::string& szHostPath)
{
    return fn_bMapHostPath(szWindowsPath, szHostPath, true);
}

bool fn_bMapPlayerPath(const char* szWindowsPath, std::string& szHostPath)
{
    szHostPath.clear();
    t_iLookError = 0;
    tdstWindowsPath st, stBelow;
    if (!fn_bSplit(szWindowsPath, st)) return false;
    const std::string szUser = fn_szGetUserFolder();
    if (fn_bBelowInstall(st, szUser, stBelow)) {
        szHostPath = fn_szInUserFolder(szUser, stBelow);
        return fn_bLookedEverywhere(szHostPath);
    }
    // The install folder itself, named relatively: the top of the player's
    // folder, unless that is the install folder too.
    const bool bInstallFolder =
        !st.bAbsolute && std::all_of(st.a_szParts.begin(), st.a_szParts.end(), [](const std::string& sz) { return sz == "."; });
    if (!bInstallFolder || szUser.empty() || fn_szRealFolder(szUser) == fn_szRealFolder(".")) return false;
    szHostPath = szUser;
    return true;
}

bool fn_bMapInstallPath(const char* szWindowsPath, std::string& szHostPath)
{
    szHostPath.clear();
    tdstWindowsPath st;
    t_iLookError = 0;
    if (!fn_bSplit(szWindowsPath, st)) return false;
    szHostPath = fn_szInstallPath(st);
    return fn_bLookedEverywhere(szHostPath);
}

std::string fn_szToWindowsPath(const std::string& szHostPath)
{
    std::string sz = szHostPath;
    std::replace(sz.begin(), sz.end(), '/', '\\');
    return sz;
}

} // namespace w32
