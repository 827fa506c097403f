// tests/support/planted_library.cpp — a library someone else left in a
// folder: loading it runs its constructor, which leaves a mark in the file
// DM_PLANTED_MARK names. A test plants it under the names of the game's own
// libraries and checks that no mark appears.
#include <cstdio>
#include <cstdlib>

namespace {

__attribute__((constructor)) void fn_vLeaveMark()
{
    const char* szMark = std::getenv("DM_PLANTED_MARK");
    if (!szMark || !*szMark) return;
    if (std::FILE* p = std::fopen(szMark, "a")) {
        std::fputs("the planted library ran\n", p);
        std::fclose(p);
    }
}

} // namespace
