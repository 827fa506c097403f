// fuzz/regression_main.cpp — runs one target over every file of its seed
// corpus: `fuzz_regression <target> <folder>`. A crash or a sanitizer report
// fails the run; exit 0 when every input went through, 77 (skipped) for a
// network target without a network of its own.
#include "fuzz_support.h"
#include "fuzz_targets.h"

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <vector>

namespace fs = std::filesystem;

int main(int iArgs, char** a_szArgs)
{
    if (iArgs != 3) {
        std::fprintf(stderr, "usage: %s <target> <corpus folder>\n", a_szArgs[0]);
        return 2;
    }
    const auto* p_stEnd = g_a_stFuzzTargets + g_ulFuzzTargetCount;
    const auto* p_st = std::find_if(g_a_stFuzzTargets, p_stEnd,
                                    [&](const tdstFuzzTarget& st) { return std::strcmp(st.szName, a_szArgs[1]) == 0; });
    if (p_st == p_stEnd) {
        std::fprintf(stderr, "no target %s\n", a_szArgs[1]);
        return 2;
    }
    if (p_st->bOwnNetwork && !fn_bFuzzOwnNetwork()) {
        // Shown as skipped in ctest's summary; under CI a network reader
        // left untested fails the run.
        const char* szCi = std::getenv("CI");
        std::printf("%s: no private network namespace\n", p_st->szName);
        return szCi && std::strcmp(szCi, "true") == 0 ? 1 : 77;
    }
    std::vector<fs::path> a_stFiles;
    for (const auto& e : fs::directory_iterator(fs::absolute(a_szArgs[2])))
        if (e.is_regular_file()) a_stFiles.push_back(e.path());
    std::sort(a_stFiles.begin(), a_stFiles.end());
    if (a_stFiles.empty()) {
        std::fprintf(stderr, "no seed in %s\n", a_szArgs[2]);
        return 1;
    }
    for (const fs::path& file : a_stFiles) {
        std::ifstream stIn(file, std::ios::binary);
        const std::vector<uint8_t> a_uc((std::istreambuf_iterator<char>(stIn)), std::istreambuf_iterator<char>());
        std::printf("%s %s (%zu bytes)\n", p_st->szName, file.filename().c_str(), a_uc.size());
        std::fflush(stdout);
        p_st->pfnRun(a_uc.data(), a_uc.size());
    }
    fn_vFuzzCleanUp();
    std::printf("%zu inputs\n", a_stFiles.size());
    return 0;
}
