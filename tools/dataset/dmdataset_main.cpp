// tools/dataset/dmdataset_main.cpp — writes the default data set into the
// install tree given as the only argument.
#include "dataset.h"
#include "datafile.h"

#include <cstdio>
#include <cstdlib>
#include <cstring>

namespace {

constexpr const char* k_szUsage =
    "usage: dmdataset [--] <install tree>\n"
    "Writes the game's default data set into the install tree (created when it\n"
    "is not there), as the build does into build/game.\n"
    "\n"
    "  -h, --help   this text\n"
    "  --           what follows is the folder, even when it starts with '-'\n"
    "Exit status: 0 written, 1 cannot write, 2 bad arguments.\n";

} // namespace

int main(int argc, char** argv)
{
    // An option is never taken for the folder: a mistyped one would have a
    // 12 MB data set written into a folder of its name.
    const char* szTree = nullptr;
    int iFolders = 0;
    bool bOptions = true;
    for (int i = 1; i < argc; ++i) {
        const char* szArg = argv[i];
        if (bOptions && std::strcmp(szArg, "--") == 0) {
            bOptions = false;
        } else if (bOptions && (std::strcmp(szArg, "--help") == 0 || std::strcmp(szArg, "-h") == 0)) {
            std::fputs(k_szUsage, stdout);
            return 0;
        } else if (bOptions && szArg[0] == '-' && szArg[1] != '\0') {
            std::fprintf(stderr, "dmdataset: unknown option %s\n%s", szArg, k_szUsage);
            return 2;
        } else {
            szTree = szArg;
            ++iFolders;
        }
    }
    if (iFolders != 1) {
        std::fputs(k_szUsage, stderr);
        return 2;
    }
    // The tool writes the folder it is given as it is, whatever its working
    // folder: the game's mapping of its install folder to the player's
    // folder is off when the player's folder is the working folder itself.
    setenv("DASHMOOR_USER_DIR", ".", 1);
    fn_vInitDataLayer();
    const bool bWritten = fn_bWriteDefaultDataSet(szTree);
    fn_vCloseDataLayer();
    if (!bWritten) {
        std::fprintf(stderr, "dmdataset: cannot write the data set into %s\n", szTree);
        return 1;
    }
    return 0;
}
