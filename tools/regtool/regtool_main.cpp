// tools/regtool/regtool_main.cpp — the registration tool: no arguments, no
// output, no window; its result is two registry values and its exit code.
// Words on its command line are ignored; --help is the one option, for a
// user trying it by hand, and any other option is refused before anything
// is written.
#include "regtool.h"

#include <cstdio>
#include <cstring>

namespace {

constexpr const char* k_szHelp =
    "usage: regtool [--help]\n"
    "\n"
    "Records the game for the online service, as the service's installation\n"
    "runs it. It reads the value \"Exec\" of the key\n"
    "  HKEY_LOCAL_MACHINE\\SOFTWARE\\Quenby\\Lodestar Games\\Dashmoor\n"
    "(the game's path without its extension, then \" -Lodestar\"), and writes\n"
    "\"Exec\" (the path's first word with \".exe\") and \"Version\" (\"1.1\") under\n"
    "  HKEY_LOCAL_MACHINE\\SOFTWARE\\Quenby\\Dashmoor\n"
    "The registry is the file registry.txt in DASHMOOR_WINDOWS_DIR (default\n"
    "~/.config/dashmoor). It prints nothing.\n"
    "\n"
    "Exit status: 1 when it wrote both values; 0 when the entry is missing or\n"
    "empty, or a write failed (the service's installer reads 1 as success).\n"
    "With --help it prints this and writes nothing (exit status 0); any other\n"
    "option is refused, writing nothing (exit status 2).\n";

} // namespace

int main(int argc, char** argv)
{
    for (int i = 1; i < argc; ++i) {
        const char* szArg = argv[i];
        if (std::strcmp(szArg, "--") == 0)
            break;
        if (std::strcmp(szArg, "--help") == 0 || std::strcmp(szArg, "-h") == 0) {
            std::fputs(k_szHelp, stdout);
            return 0;
        }
        if (szArg[0] == '-' && szArg[1] != '\0') {
            std::fprintf(stderr, "regtool: unknown option %s\n%s", szArg, k_szHelp);
            return 2;
        }
    }
    return fn_iRegisterGame();
}
