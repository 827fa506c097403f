// race/loaders/memstats.cpp — the memory statistics table.
#include "memstats.h"

#include "byteio.h"
#include "datafile.h"
#include "dataconst.h"

#include <strings.h>
#include <string>
#include <vector>

namespace {

// Keeps a table of file names and sizes in one shared vector, filled from a data file and searched
// from the front. Each read empties the table first, so it describes only the latest file.
constexpr long k_lMemStatsKind = 56;
constexpr long k_lNameSize = 256;

struct tdstMemStat {
    std::string szName;
    int32_t lSize;
};
std::vector<tdstMemStat> g_a_stMemStats;

} // namespace

void fn_vReadMemStats()
{
    fn_vFreeMemStats();
    if (!fn_bOpenDataFile(k_lMemStatsKind, fn_ulDataKindKey(k_lMemStatsKind))) return;
    uint8_t a_ucCount[4];
    if (fn_bReadDataFile(a_ucCount, 4)) {
        const uint32_t ulCount = fn_ulGetU32(a_ucCount, 0);
        // Records are read one by one, so a count larger than the file
        // costs no memory before the file runs out.
        for (uint32_t i = 0; i < ulCount; ++i) {
            char a_cRecord[k_lNameSize + 4];
            if (!fn_bReadDataFile(a_cRecord, sizeof a_cRecord)) {
                g_a_stMemStats.clear();
                break;
            }
            // The name may fill its field without a terminator, so its last byte is forced to
            // zero. The size starts right after it, at offset 256, and is untouched.
            a_cRecord[k_lNameSize - 1] = '\0';
            g_a_stMemStats.push_back({a_cRecord, fn_lGetS32(reinterpret_cast<uint8_t*>(a_cRecord), k_lNameSize)});
        }
    }
    fn_vCloseDataFile();
}

void fn_vFreeMemStats()
{
    g_a_stMemStats.clear();
    // Clearing alone would keep the vector's capacity.
    g_a_stMemStats.shrink_to_fit();
}

int32_t fn_lGetMemStat(const char* szFileName)
{
    if (!szFileName) return 0;
    // Of two entries with the same name, the first one wins.
    for (const tdstMemStat& st : g_a_stMemStats)
        if (strcasecmp(st.szName.c_str(), szFileName) == 0) return st.lSize;
    return 0;
}
