// core/release_main.cpp — the program's entry: the command line as Windows
// hands it to WinMain (the words after the program name, blank-separated),
// and the program's export table: the menu engine's callback and what the
// sound drivers bind from the program.
#include "startup.h"
#include "hudfonts.h"
#include "menurequests.h"
#include "menustates.h"
#include "racehud.h"
#include "videos.h"
#include "sndexport_list.h"
#include "host_backend.h"
#include "win32_file.h"

#include <cstdio>
#include <set>
#include <string>

DM_EXPORTS_BEGIN
    DM_EXPORT("W?MnuQ7_ChangeInstanceObject$n(lll)v", MnuQ7_ChangeInstanceObject)
    SND_PROGRAM_EXPORTS(DM_EXPORT)
DM_EXPORTS_END
DM_DEFINE_MODULE_EXPORTS_NO_VERSION()

namespace {

constexpr const char* k_szVersion = "1.1";

constexpr const char* k_szUsage =
    "usage: dashmoor [words...]\n"
    "Dashmoor, an arcade car-racing game. It starts on its graphics options, then\n"
    "the menus; its settings, records and screenshots go to the player's folder\n"
    "(DASHMOOR_USER_DIR, by default ~/.local/share/dashmoor).\n"
    "\n"
    "  -h, --help              this text\n"
    "  --version               the version\n"
    "  -lodestar               started by the online service's client\n"
    "  -WONHOST, -WONJOIN ADDRESS\n"
    "                          a lobby launch: host, or join the host at ADDRESS\n"
    "  -name NAME              the player's name for a lobby launch\n"
    "  rdtsc, queryperformance, timegettime\n"
    "                          the clock the game measures time with\n"
    "  net                     a network start\n"
    "\n"
    "DASHMOOR_HOST=headless runs it without a window; see dashmoor(6) for the\n"
    "other settings.\n";

// The words the game reads from its command line: those it looks for where
// they stand, and those whose next word is their value.
bool fn_bKnownWord(const std::string& szWord, bool& bTakesValue)
{
    std::string sz;
    for (char c : szWord) sz += char(c >= 'A' && c <= 'Z' ? c - 'A' + 'a' : c);
    bTakesValue = sz == "-wonjoin" || sz == "-name";
    if (bTakesValue || sz == "-wonhost" || sz == "-lodestar") return true;
    for (const char* szPart : {"rdtsc", "queryperformance", "timegettime"})
        if (szWord.find(szPart) != std::string::npos) return true;
    return szWord.find("net") != std::string::npos;
}

} // namespace

int main(int argc, char** argv)
{
    // Asked about, the program answers and starts nothing.
    for (int i = 1; i < argc; ++i) {
        const std::string szArg = argv[i];
        if (szArg == "--help" || szArg == "-h") {
            std::fputs(k_szUsage, stdout);
            return 0;
        }
        if (szArg == "--version") {
            std::printf("dashmoor %s\n", k_szVersion);
            return 0;
        }
    }
    // A word the game does not read is ignored, as Windows did; it is named
    // once, so a mistyped one is not lost without a word.
    std::set<std::string> setSaid;
    for (int i = 1; i < argc; ++i) {
        bool bTakesValue = false;
        if (fn_bKnownWord(argv[i], bTakesValue)) {
            i += bTakesValue ? 1 : 0;
            continue;
        }
        if (setSaid.insert(argv[i]).second)
            std::fprintf(stderr, "dashmoor: \"%s\" is not a word the game reads: it is ignored (dashmoor --help lists them)\n",
                     argv[i]);
    }
    // Headless only for want of a display, the game would wait in menus
    // nobody sees: said in one line, and it stops. So with a display named
    // that cannot be opened.
    w32::fn_vRequireDisplay();
    if (w32::fn_bNoDisplayForHost()) {
        std::fputs("Dashmoor has no display: neither DISPLAY nor WAYLAND_DISPLAY is set. Start it on a desktop, "
                   "or set DASHMOOR_HOST=headless to run it without a window.\n",
                   stderr);
        return 1;
    }
    std::string szCommandLine;
    for (int i = 1; i < argc; ++i) {
        if (i > 1)
            szCommandLine += ' ';
        szCommandLine += argv[i];
    }
    // The file, window and module layers start as a process finds them and are left
    // the same way, so nothing the game opened outlives it.
    DM_InitFiles();
    DM_InitModules();
    DM_InitUser();
    const int iExit = WinMain(reinterpret_cast<HINSTANCE>(GetModuleHandleA(nullptr)), nullptr, szCommandLine.data(), SW_SHOWNORMAL);
    DM_ShutdownUser();
    DM_ShutdownModules();
    DM_ShutdownFiles();
    return iExit;
}
