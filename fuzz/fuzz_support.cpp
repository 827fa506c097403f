// fuzz/fuzz_support.cpp — the targets' folder and file writers.
#include "fuzz_support.h"

#include "datafile.h"
#include "fixmath.h"
#include "gamememory.h"
#include "menudll.h"
#include "win32_module.h"

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fcntl.h>
#include <net/if.h>
#include <sched.h>
#include <sys/ioctl.h>
#include <sys/socket.h>
#include <unistd.h>
#include <vector>

namespace fs = std::filesystem;

namespace {

// Gives the fuzz targets a temporary folder, files written into it, a network namespace and a
// started game memory. The folder's name doubles as the state: empty means not prepared, so
// fn_vFuzzPrepare must run before files are written and does nothing when repeated. The namespace
// is entered during static initialisation, and the game memory set-up prepares the folder itself.
std::string s_szFolder;

// "a\b.ini" becomes a/b.ini under the folder. A path with a leading slash or backslash would
// replace the folder altogether, so paths must be relative.
fs::path fn_HostPath(const std::string& szPath)
{
    std::string sz = szPath;
    for (char& c : sz)
        if (c == '\\') c = '/';
    return fs::path(s_szFolder) / sz;
}

bool fn_bWriteProc(const char* szPath, const std::string& s)
{
    const int fd = open(szPath, O_WRONLY | O_CLOEXEC);
    if (fd < 0) return false;
    // The kernel takes an id map in a single write, so a short write counts as failure.
    const bool b = write(fd, s.data(), s.size()) == ssize_t(s.size());
    close(fd);
    return b;
}

// Before main, while the process is one thread: a user and network
// namespace with our own ids mapped, its loopback interface up.
bool fn_bEnterOwnNetwork()
{
    // Read before unshare, because in the new namespace the ids show as the overflow id until they
    // are mapped.
    const uid_t uid = getuid();
    const gid_t gid = getgid();
    if (unshare(CLONE_NEWUSER | CLONE_NEWNET) != 0) return false;
    // Without this an unprivileged process may not write gid_map. Each map line then reads like
    // "1000 1000 1": inside id, outside id, one id long.
    fn_bWriteProc("/proc/self/setgroups", "deny");
    fn_bWriteProc("/proc/self/uid_map", std::to_string(uid) + " " + std::to_string(uid) + " 1");
    fn_bWriteProc("/proc/self/gid_map", std::to_string(gid) + " " + std::to_string(gid) + " 1");
    const int fd = socket(AF_INET, SOCK_DGRAM | SOCK_CLOEXEC, 0);
    if (fd < 0) return false;
    ifreq r{};
    std::strncpy(r.ifr_name, "lo", IFNAMSIZ - 1);
    // The flags are read first so that IFF_UP is added to those already set; the socket serves
    // only as a handle for the two calls.
    bool bUp = ioctl(fd, SIOCGIFFLAGS, &r) == 0;
    r.ifr_flags = short(r.ifr_flags | IFF_UP);
    bUp = bUp && ioctl(fd, SIOCSIFFLAGS, &r) == 0;
    close(fd);
    // The network library's idea of this machine and of its broadcast peers.
    setenv("DASHMOOR_NET_ADDRESS", "127.0.0.1", 1);
    setenv("DASHMOOR_NET_PEERS", "127.0.0.2", 1);
    return bUp;
}

const bool s_bOwnNetwork = fn_bEnterOwnNetwork();

} // namespace

bool fn_bFuzzOwnNetwork() { return s_bOwnNetwork; }

void fn_vFuzzPrepare()
{
    if (!s_szFolder.empty()) return;
    std::string szTemplate = (fs::temp_directory_path() / "dm-fuzz-XXXXXX").string();
    // mkdtemp replaces the XXXXXX in place, hence the writable string.
    if (!mkdtemp(szTemplate.data())) std::abort();
    s_szFolder = szTemplate;
    fs::current_path(s_szFolder);
    // Set before the data layer starts, so the folder is in place for anything it looks up.
    setenv("DASHMOOR_WINDOWS_DIR", s_szFolder.c_str(), 1);
    fn_vInitDataLayer();
}

const std::string& fn_szFuzzFolder() { return s_szFolder; }

void fn_vFuzzCleanUp()
{
    if (s_szFolder.empty()) return;
    // The data layer is closed and the current folder left before the removal. Errors go to ec, so
    // nothing throws, and the cleared name lets a later prepare make a new folder.
    fn_vCloseDataLayer();
    std::error_code ec;
    fs::current_path(fs::temp_directory_path(), ec);
    fs::remove_all(s_szFolder, ec);
    s_szFolder.clear();
}

void fn_vFuzzWriteFile(const std::string& szPath, const uint8_t* p_ucData, size_t ulSize)
{
    const fs::path file = fn_HostPath(szPath);
    std::error_code ec;
    fs::create_directories(file.parent_path(), ec);
    FILE* p_st = std::fopen(file.c_str(), "wb");
    if (!p_st) std::abort();
    // Empty input still leaves an empty file, and its pointer is not used.
    if (ulSize) std::fwrite(p_ucData, 1, ulSize, p_st);
    std::fclose(p_st);
}

void fn_vFuzzWriteDataFile(const std::string& szPath, uint32_t ulKey, const uint8_t* p_ucData, size_t ulSize)
{
    // Written plainly, not through the game's safe replace: a flush to disk
    // per input would leave the fuzzer nothing else to do.
    std::vector<uint8_t> a_uc(p_ucData, p_ucData + ulSize);
    fn_vPrepareScrambleTable(ulKey);
    // Scrambled one buffer at a time, the last taking the rest: two full buffers and 5 bytes make
    // three calls, the third with length 5.
    for (size_t i = 0; i < a_uc.size(); i += size_t(k_lDataBufferSize))
        fn_vScrambleDataBuffer(a_uc.data() + i, long(std::min<size_t>(a_uc.size() - i, size_t(k_lDataBufferSize))), ulKey);
    fn_vFuzzWriteFile(szPath, a_uc.data(), a_uc.size());
}

void fn_vFuzzPrepareGameMemory()
{
    static bool s_bDone = false;
    if (s_bDone) return;
    s_bDone = true;
    fn_vFuzzPrepare();
    fn_vBuildFixedTables();
    HMODULE hMenu = LoadLibraryA(DM_FUZZ_GAME_DIR "/kvx/dll/menu.dll");
    // A failed load and a missing entry point both give null, so one test covers both.
    auto pfnInit = hMenu ? reinterpret_cast<void (*)()>(GetProcAddress(hMenu, "MenuDll_Init")) : nullptr;
    if (!pfnInit) {
        std::fprintf(stderr, "the staged menu engine does not load from %s\n", DM_FUZZ_GAME_DIR);
        std::abort();
    }
    pfnInit();
    fn_vInitMenuDll();
    fn_vBindMenuEngine(hMenu);
    fn_vInitMemoryManager(nullptr);
    // The race block is set up before it is selected, and both need the memory manager started
    // above.
    fn_vInitGameMemoryBlock(k_ucGameMemoryRace, 0);
    fn_vSelectGameMemoryMode(k_ucGameMemoryRace);
}

// Acts on the block fn_vFuzzPrepareGameMemory set up, so that must have run first.
void fn_vFuzzEmptyRaceBlock() { fn_vFreeGameMemoryBlock(k_ucGameMemoryRace); }
