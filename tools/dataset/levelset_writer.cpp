// tools/dataset/levelset_writer.cpp — the animated texture project sets.
#include "levelset_writer.h"

namespace {
// Appends two entries, kinds 37 and 38, to the caller's list, each with its own copy of the same
// four zero bytes; entries already there stay.
constexpr long k_lKindProjectSet = 37;
constexpr long k_lKindProjectSetReversed = 38;
} // namespace

void fn_vAppendLevelSetFiles(std::vector<std::pair<long, std::vector<uint8_t>>>& a_stFiles)
{
    const std::vector<uint8_t> a_ucNoProjects = {0, 0, 0, 0};
    a_stFiles.emplace_back(k_lKindProjectSet, a_ucNoProjects);
    a_stFiles.emplace_back(k_lKindProjectSetReversed, a_ucNoProjects);
}
