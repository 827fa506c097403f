// tests/uncalled/uncalled_check_main.cpp — the product's build against the
// list of routines kept uncalled: `uncalled_check <source dir> <build dir>`
// prints each problem and fails on any. A program of its own, built without
// the sanitizers: it reads every object of the build, and the sanitizers'
// allocator would make seconds of that minutes.
#include "uncalled_scan.h"

#include <chrono>
#include <cstdio>

int main(int argc, char** argv)
{
    if (argc != 3) {
        std::fprintf(stderr, "usage: uncalled_check <source dir> <build dir>\n");
        return 2;
    }
    const auto start = std::chrono::steady_clock::now();
    long lPending = 0;
    const auto a_szProblems = fn_a_szCheckProduct(argv[1], argv[2], lPending);
    for (const std::string& sz : a_szProblems) std::printf("  %s\n", sz.c_str());
    std::printf("%zu problems; %ld routines still wait for a caller or a judgement (reason pending); %.1f s\n",
                a_szProblems.size(), lPending,
                std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count());
    return a_szProblems.empty() ? 0 : 1;
}
