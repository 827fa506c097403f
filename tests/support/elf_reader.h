// tests/support/elf_reader.h — what a 64-bit ELF file says to the dynamic
// loader: the library search paths it names and the symbols it exports.
#pragma once
#include <filesystem>
#include <string>
#include <vector>

struct tdstElfDynamic {
    std::vector<std::string> a_szSearchPaths;   // DT_RUNPATH and DT_RPATH, split at ':'
    std::vector<std::string> a_szExports;       // defined global and weak symbols, demangled
};

// False when the file is no 64-bit ELF file (or a damaged one).
bool fn_bReadElfDynamic(const std::filesystem::path& path, tdstElfDynamic& stDynamic);
