/*
 * Runs the Win32 file calls, the wildcard matcher, w32_fopen and the save routine
 * fn_bReplaceFileContent against real files in a temporary folder. Paths are mostly asked for in
 * another case than the one on disk, so nearly every check also goes through the path mapping. The
 * open and openat defined here stand in front of the C library's and pass each call on, after
 * giving fn_vPlantBeforeOpen a chance to put a link at the name about to be created. That hook
 * stays idle until a test fills g_stPlant, and must be emptied again before other tests run.
 */
#include "fd_limit.h"
#include "machine_dir.h"
#include "win32.h"

#include <algorithm>
#include <cerrno>
#include <cstdarg>
#include <cstring>
#include <dlfcn.h>
#include <fcntl.h>
#include <filesystem>
#include <gtest/gtest.h>
#include <string>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>
#include <vector>

namespace fs = std::filesystem;

namespace {

// Handles are closed here through the handle table, as CloseHandle does.
void fn_vClose(HANDLE h)
{
    EXPECT_TRUE(w32::fn_bRemoveObject(h));
}

// Built anew for each test, so files left by one test are not seen by the next. The process's
// current folder is not part of it: a test that changes that must put it back.
class Files : public ::testing::Test {
protected:
    MachineDir machine;
    TempDir tree{"dmtree"};
    std::string szRoot;  // Windows form of the tree's folder

    void SetUp() override { szRoot = w32::fn_szToWindowsPath(tree.path().string()); }
    // szRel goes in exactly as given, so a name in the wrong case reaches the layer unchanged.
    std::string win(const char* szRel) const { return szRoot + "\\" + szRel; }
};

// Gives the names in the order the search reports them. A search that cannot start gives an empty
// list, whether the folder is missing or just holds no match, so tests that care ask for the error
// themselves.
std::vector<std::string> fn_a_szFind(const std::string& szPattern)
{
    std::vector<std::string> a_sz;
    WIN32_FIND_DATAA stData;
    HANDLE h = FindFirstFileA(szPattern.c_str(), &stData);
    if (h == INVALID_HANDLE_VALUE) return a_sz;
    do {
        a_sz.push_back(stData.cFileName);
        // The slash lets one comparison cover both name and kind: "Alpha/" is a folder,
        // "readme.txt" a file.
        if (stData.dwFileAttributes & FILE_ATTRIBUTE_DIRECTORY) a_sz.back() += "/";
    } while (FindNextFileA(h, &stData));
    // Must be read before FindClose, which may set an error of its own.
    EXPECT_EQ(GetLastError(), DWORD(ERROR_NO_MORE_FILES));
    EXPECT_TRUE(FindClose(h));
    return a_sz;
}

// A link planted once, by the open hook below, at the very name a call
// creates in folder: what a save opens for its new file, whatever the name.
struct tdstPlant {
    // An empty folder switches the hook off. An empty plantedAt means no link has been made yet;
    // once set, it holds the name and stops a second planting.
    fs::path folder, victim, plantedAt;
};
tdstPlant g_stPlant;

// Runs ahead of the real open, so that open meets the link. It acts on the first creating open of
// a free name directly inside folder and lets everything else through untouched.
void fn_vPlantBeforeOpen(int iDirFd, const char* szPath, int iFlags)
{
    if (g_stPlant.folder.empty() || !g_stPlant.plantedAt.empty() || !(iFlags & O_CREAT) || !szPath) return;
    fs::path path = szPath;
    // A relative name counts from iDirFd, or from the current folder for AT_FDCWD. The
    // descriptor's folder is read from /proc: "x" opened under a descriptor for /tmp/t becomes
    // /tmp/t/x.
    if (path.is_relative()) {
        std::error_code ec;
        const fs::path base = iDirFd == AT_FDCWD ? fs::current_path(ec)
                                                 : fs::read_symlink("/proc/self/fd/" + std::to_string(iDirFd), ec);
        if (ec) return;
        path = base / path;
    }
    // The comparison with folder is by text, so "." and ".." parts must go first; the test
    // normalises folder in the same way.
    path = path.lexically_normal();
    struct stat st;
    // lstat does not follow links, so even a link leading nowhere counts as a name already taken.
    // Existing files, such as the save's target, are never covered by a link.
    if (path.parent_path() != g_stPlant.folder || lstat(path.c_str(), &st) == 0) return;
    if (symlink(g_stPlant.victim.c_str(), path.c_str()) == 0) g_stPlant.plantedAt = path;
}

} // namespace

// The library's opens come here first: this program's names, seen by
// the shared libraries too, win over the C library's.
extern "C" [[gnu::visibility("default")]] int open(const char* szPath, int iFlags, ...)
{
    // RTLD_NEXT finds the definition after this one in the search order. Calling open by name
    // would come straight back here and never end.
    static const auto s_pfnOpen = reinterpret_cast<int (*)(const char*, int, ...)>(dlsym(RTLD_NEXT, "open"));
    va_list stArgs;
    va_start(stArgs, iFlags);
    // Callers pass a mode only when a file may be made, and reading an absent argument is
    // undefined. O_TMPFILE is several bits, one of them shared with O_DIRECTORY, so the whole mask
    // is compared; otherwise a plain folder open would seem to carry a mode.
    const mode_t uMode = (iFlags & O_CREAT) || (iFlags & O_TMPFILE) == O_TMPFILE ? mode_t(va_arg(stArgs, int)) : 0;
    va_end(stArgs);
    fn_vPlantBeforeOpen(AT_FDCWD, szPath, iFlags);
    return s_pfnOpen(szPath, iFlags, uMode);
}

extern "C" [[gnu::visibility("default")]] int openat(int iDirFd, const char* szPath, int iFlags, ...)
{
    static const auto s_pfnOpenAt = reinterpret_cast<int (*)(int, const char*, int, ...)>(dlsym(RTLD_NEXT, "openat"));
    va_list stArgs;
    va_start(stArgs, iFlags);
    const mode_t uMode = (iFlags & O_CREAT) || (iFlags & O_TMPFILE) == O_TMPFILE ? mode_t(va_arg(stArgs, int)) : 0;
    va_end(stArgs);
    // iDirFd goes along, since a save may name its new file relative to an opened folder.
    fn_vPlantBeforeOpen(iDirFd, szPath, iFlags);
    return s_pfnOpenAt(iDirFd, szPath, iFlags, uMode);
}

TEST_F(Files, CreationDispositionsFollowWindows)
{
    tree.write("Data/Old.bin", "12345");
    struct Case {
        const char* szPath;
        DWORD ulDisposition;
        bool bOpens;
        DWORD ulError;        // GetLastError after the call
        const char* szAfter;  // content afterwards (null: no such file)
    };
    // The error counts on success too: OPEN_ALWAYS and CREATE_ALWAYS over an existing file succeed
    // with ERROR_ALREADY_EXISTS. CREATE_ALWAYS also empties it, so "12345" becomes "". A missing
    // file and a missing folder give different errors, and a folder cannot be opened as a file.
    const Case a_stCases[] = {
        {"DATA\\old.BIN", CREATE_NEW, false, ERROR_FILE_EXISTS, "12345"},
        {"data\\OLD.bin", OPEN_EXISTING, true, NO_ERROR, "12345"},
        {"data\\OLD.bin", OPEN_ALWAYS, true, ERROR_ALREADY_EXISTS, "12345"},
        {"data\\OLD.bin", CREATE_ALWAYS, true, ERROR_ALREADY_EXISTS, ""},
        {"data\\new.bin", OPEN_EXISTING, false, ERROR_FILE_NOT_FOUND, nullptr},
        {"data\\new.bin", TRUNCATE_EXISTING, false, ERROR_FILE_NOT_FOUND, nullptr},
        {"nofolder\\new.bin", CREATE_ALWAYS, false, ERROR_PATH_NOT_FOUND, nullptr},
        {"data\\new.bin", CREATE_NEW, true, NO_ERROR, ""},
        {"data", OPEN_EXISTING, false, ERROR_ACCESS_DENIED, nullptr},
    };
    for (const Case& c : a_stCases) {
        // Each case starts from the same two facts, Old.bin full and new.bin absent, because
        // earlier cases empty the one and create the other.
        tree.write("Data/Old.bin", "12345");
        fs::remove(tree / "Data/new.bin");
        HANDLE h = CreateFileA(win(c.szPath).c_str(), GENERIC_READ | GENERIC_WRITE, 0, nullptr, c.ulDisposition,
                               FILE_ATTRIBUTE_NORMAL, nullptr);
        EXPECT_EQ(h != INVALID_HANDLE_VALUE, c.bOpens) << c.szPath << " " << c.ulDisposition;
        // Read before the handle is closed, as closing may change the last error.
        EXPECT_EQ(GetLastError(), c.ulError) << c.szPath << " " << c.ulDisposition;
        if (h != INVALID_HANDLE_VALUE) fn_vClose(h);
        if (c.szAfter) {
            std::string szHost;
            // The mapping is asked with the case's own spelling, so DATA\old.BIN has to lead to
            // Data/Old.bin.
            ASSERT_TRUE(w32::fn_bMapPath(win(c.szPath).c_str(), szHost));
            EXPECT_EQ(fn_szReadWholeFile(szHost), c.szAfter) << c.szPath << " " << c.ulDisposition;
        }
    }
}

TEST_F(Files, ReadWriteSeekAndSize)
{
    HANDLE h = CreateFileA(win("Replay.DAT").c_str(), GENERIC_READ | GENERIC_WRITE, 0, nullptr, CREATE_ALWAYS,
                           FILE_FLAG_RANDOM_ACCESS, nullptr);
    ASSERT_NE(h, INVALID_HANDLE_VALUE);
    DWORD ul = 0;
    EXPECT_TRUE(WriteFile(h, "abcdefghij", 10, &ul, nullptr));
    EXPECT_EQ(ul, 10u);
    EXPECT_EQ(GetFileSize(h, nullptr), 10u);

    struct Seek {
        LONG lMove;
        DWORD ulMethod;
        DWORD ulWant;
    };
    // The steps build on each other over 10 bytes: 2 from the start, 2 + 3 = 5, 10 - 4 = 6 from
    // the end, then 6 - 1 = 5. The read of 3 bytes from there gives "fgh" and leaves the position
    // at 8.
    const Seek a_stSeeks[] = {{2, FILE_BEGIN, 2}, {3, FILE_CURRENT, 5}, {-4, FILE_END, 6}, {-1, FILE_CURRENT, 5}};
    for (const Seek& s : a_stSeeks) EXPECT_EQ(SetFilePointer(h, s.lMove, nullptr, s.ulMethod), s.ulWant);
    char a_c[16] = {};
    EXPECT_TRUE(ReadFile(h, a_c, 3, &ul, nullptr));
    EXPECT_EQ(std::string(a_c, ul), "fgh");

    // Before the start: refused, the position kept.
    EXPECT_EQ(SetFilePointer(h, -100, nullptr, FILE_CURRENT), INVALID_SET_FILE_POINTER);
    EXPECT_EQ(GetLastError(), DWORD(ERROR_NEGATIVE_SEEK));
    // A move of 0 from the current position only asks where it is.
    EXPECT_EQ(SetFilePointer(h, 0, nullptr, FILE_CURRENT), 8u);

    // Reading past the end succeeds with what there is, then with nothing.
    EXPECT_TRUE(ReadFile(h, a_c, sizeof a_c, &ul, nullptr));
    // From position 8 only "ij" is left of the 10 bytes.
    EXPECT_EQ(ul, 2u);
    // At the end of the file the call still returns TRUE; a count of 0 is the only sign of the
    // end.
    EXPECT_TRUE(ReadFile(h, a_c, sizeof a_c, &ul, nullptr));
    EXPECT_EQ(ul, 0u);
    fn_vClose(h);

    // A closed or unknown handle is refused.
    EXPECT_FALSE(ReadFile(h, a_c, 1, &ul, nullptr));
    EXPECT_EQ(GetLastError(), DWORD(ERROR_INVALID_HANDLE));
    EXPECT_EQ(GetFileSize(h, nullptr), INVALID_FILE_SIZE);
}

TEST_F(Files, AnUnsharedFileCannotBeOpenedTwiceNorTruncatedByTheRefusedOpen)
{
    tree.write("Log.txt", "kept");
    const std::string szLog = win("LOG.TXT");
    HANDLE h = CreateFileA(szLog.c_str(), GENERIC_READ, 0, nullptr, OPEN_EXISTING, 0, nullptr);
    ASSERT_NE(h, INVALID_HANDLE_VALUE);
    // This open shares everything, so the refusal comes from the first handle's share mode of 0.
    // The sharing check has to come before CREATE_ALWAYS empties the file, or "kept" would be lost
    // by a call that failed.
    EXPECT_EQ(CreateFileA(szLog.c_str(), GENERIC_WRITE, FILE_SHARE_READ | FILE_SHARE_WRITE, nullptr, CREATE_ALWAYS,
                          0, nullptr),
              INVALID_HANDLE_VALUE);
    EXPECT_EQ(GetLastError(), DWORD(ERROR_SHARING_VIOLATION));
    EXPECT_EQ(fn_szReadWholeFile(tree / "Log.txt"), "kept");
    fn_vClose(h);

    // Closing released the file; readers that share reading may meet.
    HANDLE a = CreateFileA(szLog.c_str(), GENERIC_READ, FILE_SHARE_READ, nullptr, OPEN_EXISTING, 0, nullptr);
    HANDLE b = CreateFileA(szLog.c_str(), GENERIC_READ, FILE_SHARE_READ, nullptr, OPEN_EXISTING, 0, nullptr);
    EXPECT_NE(a, INVALID_HANDLE_VALUE);
    EXPECT_NE(b, INVALID_HANDLE_VALUE);
    // The writer allows other readers, but both open handles share reading only, so its write
    // access is what clashes.
    EXPECT_EQ(CreateFileA(szLog.c_str(), GENERIC_WRITE, FILE_SHARE_READ, nullptr, OPEN_EXISTING, 0, nullptr),
              INVALID_HANDLE_VALUE);
    fn_vClose(a);
    fn_vClose(b);
}

TEST_F(Files, FoldersAttributesAndDeletion)
{
    tree.write("Databin/Ghosts/lap.GST", "g");
    EXPECT_TRUE(CreateDirectoryA(win("Log").c_str(), nullptr));
    EXPECT_FALSE(CreateDirectoryA(win("LOG").c_str(), nullptr));  // the same folder, case aside
    EXPECT_EQ(GetLastError(), DWORD(ERROR_ALREADY_EXISTS));
    // One call makes one level: the parent "No" has to be there already.
    EXPECT_FALSE(CreateDirectoryA(win("No\\Such").c_str(), nullptr));
    EXPECT_EQ(GetLastError(), DWORD(ERROR_PATH_NOT_FOUND));

    EXPECT_EQ(GetFileAttributesA(win("log").c_str()), FILE_ATTRIBUTE_DIRECTORY);
    EXPECT_EQ(GetFileAttributesA(win("DATABIN\\ghosts\\LAP.gst").c_str()), FILE_ATTRIBUTE_NORMAL);
    // The folder exists and only the last part is missing, hence "file not found" and not "path
    // not found".
    EXPECT_EQ(GetFileAttributesA(win("databin\\missing.gst").c_str()), INVALID_FILE_ATTRIBUTES);
    EXPECT_EQ(GetLastError(), DWORD(ERROR_FILE_NOT_FOUND));

    EXPECT_FALSE(DeleteFileA(win("Log").c_str()));  // a folder is not a file
    EXPECT_EQ(GetLastError(), DWORD(ERROR_ACCESS_DENIED));
    EXPECT_TRUE(DeleteFileA(win("databin\\GHOSTS\\lap.gst").c_str()));
    EXPECT_FALSE(fs::exists(tree / "Databin/Ghosts/lap.GST"));
    EXPECT_FALSE(DeleteFileA(win("databin\\GHOSTS\\lap.gst").c_str()));
    EXPECT_EQ(GetLastError(), DWORD(ERROR_FILE_NOT_FOUND));
}

TEST_F(Files, CurrentAndWindowsDirectoriesAreGivenInWindowsForm)
{
    tree.write("Game/DMR.ini", "x");
    // The current folder belongs to the whole process. It is put back before the fixture removes
    // the tree, so that later tests do not start in a deleted folder.
    fs::path old = fs::current_path();
    EXPECT_TRUE(SetCurrentDirectoryA(win("GAME").c_str()));
    char a_c[MAX_PATH];
    DWORD ul = GetCurrentDirectoryA(sizeof a_c, a_c);
    // Asked for as GAME, reported as Game: the answer carries the name on disk.
    EXPECT_EQ(std::string(a_c), szRoot + "\\Game");
    EXPECT_EQ(ul, std::strlen(a_c));
    // Too small: the size needed, NUL included.
    EXPECT_EQ(GetCurrentDirectoryA(3, a_c), ul + 1);
    // What it gave is a path the layer takes back.
    EXPECT_NE(GetFileAttributesA((std::string(a_c) + "\\dmr.INI").c_str()), INVALID_FILE_ATTRIBUTES);
    EXPECT_FALSE(SetCurrentDirectoryA(win("Game\\DMR.ini").c_str()));
    fs::current_path(old);

    ul = GetWindowsDirectoryA(a_c, sizeof a_c);
    EXPECT_EQ(std::string(a_c), w32::fn_szToWindowsPath(machine.path()));
    EXPECT_EQ(ul, std::strlen(a_c));
    EXPECT_EQ(GetSystemDirectoryA(a_c, sizeof a_c), ul);
    // A null buffer of size 0 is a way to ask for the size: the length plus one for the NUL.
    EXPECT_EQ(GetWindowsDirectoryA(nullptr, 0), ul + 1);
}

TEST(Wildcards, MatchAsWindowsDoesWithoutRegardToCase)
{
    struct Case {
        const char* szPattern;
        const char* szName;
        bool bMatch;
    };
    // A trailing ".*" also fits a name without any extension, so "*.*" takes "noext" and "car.*"
    // takes "CAR". A "?" needs exactly one character: in "bk_17.bnm" it would use up the k, and
    // the pattern's own k would then meet "_". The pattern must cover the whole name, so the last
    // d in "aXXbYYbcd" fails "a*b*c".
    const Case a_stCases[] = {
        {"*.bnm", "Bnk_17.BNM", true},      {"*.bnm", "bnk.bnmx", false},
        {"tessel*.dll", "TesselPrism.DLL", true}, {"tessel*.dll", "xtessel.dll", false},
        {"DMSHOT*.TGA", "dmshot007.tga", true}, {"b?k_1?.bnm", "BNK_17.bnm", true},
        {"b?k_1?.bnm", "bk_17.bnm", false}, {"*", ".", true},
        {"*.*", "noext", true},             {"car.*", "CAR", true},
        {"a*b*c", "aXXbYYbc", true},        {"a*b*c", "aXXbYYbcd", false},
        {"*.saved car", "My Car.SAVED CAR", true}, {"?", "", false},
    };
    for (const Case& c : a_stCases) {
        EXPECT_EQ(w32::fn_bMatchWildcard(c.szPattern, c.szName), c.bMatch) << c.szPattern << " " << c.szName;
    }
}

TEST_F(Files, SearchesListMatchesSortedWithoutRegardToCase)
{
    for (const char* sz : {"Databin/Cars/viper/Viper.skn", "Databin/Cars/Alpha/a.SKN", "Databin/Cars/zeta/z.txt",
                           "Databin/Cars/readme.txt", "Sound/bnk_22.bnm", "Sound/Bnk_17.BNM", "Sound/x.bnmx",
                           "DMSHOT02.tga", "dmshot01.TGA", "TesselB.DLL", "tessel_a.dll", "other.dll"}) {
        tree.write(sz, "x");
    }
    struct Case {
        const char* szPattern;
        std::vector<std::string> a_szWant;
    };
    // Names are ordered as if in lower case, after "." and "..". "tessel_a.dll" precedes
    // "TesselB.DLL" because "_" sorts before "b"; by raw bytes, or in upper case, the order would
    // be the other way round.
    const Case a_stCases[] = {
        {"databin\\CARS\\*", {"./", "../", "Alpha/", "readme.txt", "viper/", "zeta/"}},
        {"Databin\\Cars\\VIPER\\*.skn", {"Viper.skn"}},
        {"SOUND\\*.bnm", {"Bnk_17.BNM", "bnk_22.bnm"}},
        {"sound\\BNK_22.BNM", {"bnk_22.bnm"}},
        {"tessel*.dll", {"tessel_a.dll", "TesselB.DLL"}},
        {"DMSHOT*.TGA", {"dmshot01.TGA", "DMSHOT02.tga"}},
        {"sound\\*.wav", {}},
        {"nofolder\\*", {}},
    };
    fs::path old = fs::current_path();
    // Most patterns are relative, so the search must start from the process's current folder.
    fs::current_path(tree.path());
    for (const Case& c : a_stCases) EXPECT_EQ(fn_a_szFind(c.szPattern), c.a_szWant) << c.szPattern;

    WIN32_FIND_DATAA stData;
    // fn_a_szFind gave an empty list for both of these; the last error tells an empty result from
    // a missing folder.
    EXPECT_EQ(FindFirstFileA("sound\\*.wav", &stData), INVALID_HANDLE_VALUE);
    EXPECT_EQ(GetLastError(), DWORD(ERROR_FILE_NOT_FOUND));
    EXPECT_EQ(FindFirstFileA("nofolder\\*", &stData), INVALID_HANDLE_VALUE);
    EXPECT_EQ(GetLastError(), DWORD(ERROR_PATH_NOT_FOUND));
    fs::current_path(old);

    // The search also takes a whole Windows path; sizes are reported.
    HANDLE h = FindFirstFileA(win("SOUND\\bnk_17.bnm").c_str(), &stData);
    ASSERT_NE(h, INVALID_HANDLE_VALUE);
    EXPECT_EQ(stData.nFileSizeLow, 1u);
    // A made-up handle is refused, and the real search still closes after it.
    EXPECT_FALSE(FindClose(reinterpret_cast<HANDLE>(0x7654)));
    EXPECT_TRUE(FindClose(h));
}

TEST_F(Files, FopenTakesWindowsPathsAndReadsWindowsTextAsText)
{
    // Holds two CR LF line ends and one lone CR. Text mode turns each pair into LF but must keep
    // the CR before "last", as no LF follows it.
    tree.write("Data/Scores.RST", "1.5 20\r\nname\r\n\rlast");
    const std::string szRst = win("data\\scores.rst");
    for (const char* szMode : {"r", "rt"}) {
        FILE* p = w32_fopen(szRst.c_str(), szMode);
        ASSERT_NE(p, nullptr) << szMode;
        char a_c[64];
        std::vector<std::string> a_szLines;
        while (std::fgets(a_c, sizeof a_c, p)) a_szLines.emplace_back(a_c);
        EXPECT_EQ(a_szLines, (std::vector<std::string>{"1.5 20\n", "name\n", "\rlast"})) << szMode;
        // The stream has been read to its end, so this also shows that a text stream can go back.
        // Offset 4 is the "2" of "1.5 20", ahead of the first CR LF, where raw and translated
        // positions agree.
        EXPECT_EQ(std::fseek(p, 4, SEEK_SET), 0);
        EXPECT_EQ(std::fgetc(p), '2');
        std::fclose(p);
    }
    // Binary reads see the bytes as they are.
    FILE* p = w32_fopen(szRst.c_str(), "rb");
    ASSERT_NE(p, nullptr);
    char a_c[8] = {};
    EXPECT_EQ(std::fread(a_c, 1, 8, p), 8u);
    EXPECT_EQ(std::string(a_c, 8), "1.5 20\r\n");
    std::fclose(p);

    // Writing creates the file in the folder the mapping found.
    p = w32_fopen(win("DATA\\map.tga").c_str(), "wb");
    ASSERT_NE(p, nullptr);
    std::fputs("TGA", p);
    std::fclose(p);
    // The file lies in the existing Data; no second folder named DATA was made for it.
    EXPECT_EQ(fn_szReadWholeFile(tree / "Data/map.tga"), "TGA");
    EXPECT_EQ(w32_fopen(win("data\\missing.rst").c_str(), "r"), nullptr);
    EXPECT_EQ(w32_fopen("C:\\data\\scores.rst", "r"), nullptr);
}

TEST_F(Files, ASaveNeverWritesThroughALinkPlantedAtItsTemporaryName)
{
    const fs::path target = tree.write("DMR.ini", "old");
    const fs::path victim = tree.write("records.bin", "the player's records");
    // Whatever name the save takes for its new file, a link to the victim
    // stands there when it opens it.
    g_stPlant = {tree.path().lexically_normal(), victim, {}};
    const bool bSaved = w32::fn_bReplaceFileContent(target.string(), "new");
    const fs::path planted = g_stPlant.plantedAt;
    // Switched off before the first assertion: a failed ASSERT leaves the test at once, and later
    // tests would then have links planted in their way.
    g_stPlant = {};
    // Without a planted link, the checks below would pass without testing anything.
    ASSERT_FALSE(planted.empty()) << "the save opened no new file beside its target";
    EXPECT_NE(planted.filename(), target.filename());
    // The link must not make the save fail. As it also still stands at the end, the save has to
    // have gone on under another name.
    ASSERT_TRUE(bSaved);
    EXPECT_EQ(fn_szReadWholeFile(target), "new");
    EXPECT_FALSE(fs::is_symlink(target));
    EXPECT_EQ(fn_szReadWholeFile(victim), "the player's records");
    EXPECT_TRUE(fs::is_symlink(planted)) << "the save replaced the link it met";
}

TEST_F(Files, ANameThatFitsTheFileSystemCanBeSaved)
{
    // Linux file systems commonly allow 255 bytes in a name. A temporary name built by lengthening
    // this one, say with ".new12345", would come to 259 and could not be created.
    const std::string szName(250, 'n');
    ASSERT_TRUE(w32::fn_bReplaceFileContent((tree / szName).string(), "long"));
    EXPECT_EQ(fn_szReadWholeFile(tree / szName), "long");
    // The first save made the file, this one replaces it; both ways need a temporary name that
    // fits.
    ASSERT_TRUE(w32::fn_bReplaceFileContent((tree / szName).string(), "longer"));
    EXPECT_EQ(fn_szReadWholeFile(tree / szName), "longer");
    // One entry in the folder means neither save left anything beside its target.
    EXPECT_EQ(std::distance(fs::directory_iterator(tree.path()), fs::directory_iterator()), 1);
}

TEST_F(Files, WhatAKilledSaveLeftIsRemovedByTheNextSave)
{
    // A process that has ended: its pid names files no save is writing.
    const pid_t iGone = fork();
    // _exit skips the destructors and exit handlers, which would otherwise run on the child's copy
    // of the fixture.
    if (iGone == 0) _exit(0);
    ASSERT_GT(iGone, 0);
    // Until it is waited for, an ended child still holds its pid and would look alive.
    waitpid(iGone, nullptr, 0);
    const std::string szGone = std::to_string(iGone), szAlive = std::to_string(getppid());
    const fs::path target = tree.write("DMR.ini", "old");
    // Leftovers come in two forms, ".dmsave-<pid>-<letters>" and "<target>.new<pid>". Either may
    // go only if its pid names no running process; "DMR.ini.newest" begins like the second form
    // but has no pid, so it stays.
    tree.write(".dmsave-" + szGone + "-k3j9x0aa", "half a save");
    tree.write("DMR.ini.new" + szGone, "half an older save");
    tree.write(".dmsave-" + szAlive + "-abcdefgh", "a save under way");
    tree.write("DMR.ini.newest", "not a save's");
    ASSERT_TRUE(w32::fn_bReplaceFileContent(target.string(), "new"));
    std::vector<std::string> a_szLeft;
    for (const auto& e : fs::directory_iterator(tree.path())) a_szLeft.push_back(e.path().filename().string());
    // A folder is listed in no fixed order.
    std::sort(a_szLeft.begin(), a_szLeft.end());
    EXPECT_EQ(a_szLeft, (std::vector<std::string>{".dmsave-" + szAlive + "-abcdefgh", "DMR.ini", "DMR.ini.newest"}));
}

TEST_F(Files, AFileThatIsThereButCannotBeReadIsNotReplaced)
{
    const fs::path target = tree.write("DMR.ini", "[GRAPHICS]\r\nRenderer=1\r\n");
    {
        // The limit ends with this block, since reading the file back below needs a descriptor.
        FdLimit stNoMoreFiles;
        EXPECT_FALSE(w32::fn_bReplaceFileContent(target.string(), "cut"));
    }
    EXPECT_EQ(fn_szReadWholeFile(target), "[GRAPHICS]\r\nRenderer=1\r\n");
    // A name that cannot be opened (a link to itself) is not a missing file.
    const fs::path loop = tree / "loop.ini";
    fs::create_symlink(loop, loop);
    EXPECT_FALSE(w32::fn_bReplaceFileContent(loop.string(), "x"));
    EXPECT_TRUE(fs::is_symlink(loop));
    // Root may read a file whatever its mode, so the refusal could not be seen there.
    if (geteuid() != 0) {
        const fs::path locked = tree.write("locked.ini", "kept");
        // Write-only. Renaming a new file over it would still work, as that needs rights on the
        // folder alone, so the save itself has to stop when it cannot read the old content.
        chmod(locked.c_str(), 0200);
        EXPECT_FALSE(w32::fn_bReplaceFileContent(locked.string(), "x"));
        chmod(locked.c_str(), 0600);
        EXPECT_EQ(fn_szReadWholeFile(locked), "kept");
    }
    std::string szContent;
    // The result is an errno value, so a caller can tell a file that is missing from one that is
    // there but cannot be opened.
    EXPECT_EQ(w32::fn_iReadWholeFile(loop.string(), szContent), ELOOP);
    EXPECT_EQ(w32::fn_iReadWholeFile((tree / "none").string(), szContent), ENOENT);
}
