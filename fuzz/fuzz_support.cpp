// fuzz/fuzz_support.cpp — the targets' folder and file writers.
#include "fuzz_support.h"

#include "datafile.h"

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <unistd.h>
#include <vector>

namespace fs = std::filesystem;

namespace {

std::string s_szFolder;

fs::path fn_HostPath(const std::string& szPath)
{
    std::string sz = szPath;
    for (char& c : sz)
        if (c == '\\') c = '/';
    return fs::path(s_szFolder) / sz;
}

} // namespace

void fn_vFuzzPrepare()
{
    if (!s_szFolder.empty()) return;
    std::string szTemplate = (fs::temp_directory_path() / "dm-fuzz-XXXXXX").string();
    if (!mkdtemp(szTemplate.data())) std::abort();
    s_szFolder = szTemplate;
    fs::current_path(s_szFolder);
    setenv("DASHMOOR_WINDOWS_DIR", s_szFolder.c_str(), 1);
    fn_vInitDataLayer();
}

const std::string& fn_szFuzzFolder() { return s_szFolder; }

void fn_vFuzzCleanUp()
{
    if (s_szFolder.empty()) return;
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
    if (ulSize) std::fwrite(p_ucData, 1, ulSize, p_st);
    std::fclose(p_st);
}

void fn_vFuzzWriteDataFile(const std::string& szPath, uint32_t ulKey, const uint8_t* p_ucData, size_t ulSize)
{
    // Written plainly, not through the game's safe replace: a flush to disk
    // per input would leave the fuzzer nothing else to do.
    std::vector<uint8_t> a_uc(p_ucData, p_ucData + ulSize);
    fn_vPrepareScrambleTable(ulKey);
    for (size_t i = 0; i < a_uc.size(); i += size_t(k_lDataBufferSize))
        fn_vScrambleDataBuffer(a_uc.data() + i, long(std::min<size_t>(a_uc.size() - i, size_t(k_lDataBufferSize))), ulKey);
    fn_vFuzzWriteFile(szPath, a_uc.data(), a_uc.size());
}
