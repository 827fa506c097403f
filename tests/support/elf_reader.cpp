/*
 * Loads the whole file into memory, checks its header and walks the section headers, picking out
 * the dynamic section and the dynamic symbol table. The names in both are offsets into a string
 * table, which the section's sh_link points to. Results are appended to stDynamic, which is not
 * emptied first and may be partly filled when the answer is false.
 */
#include "elf_reader.h"
#include "tempdir.h"

#include <cstring>
#include <cxxabi.h>
#include <cstdlib>
#include <elf.h>
#include <sstream>

namespace {

// The demangler allocates its result with malloc, hence the free; names it rejects come back
// unchanged. "_Z3foov" gives "foo()", while "main" stays "main".
std::string fn_szDemangled(const char* szName)
{
    int iStatus = 0;
    char* szPlain = abi::__cxa_demangle(szName, nullptr, nullptr, &iStatus);
    std::string sz = iStatus == 0 && szPlain ? szPlain : szName;
    std::free(szPlain);
    return sz;
}

} // namespace

bool fn_bReadElfDynamic(const std::filesystem::path& path, tdstElfDynamic& stDynamic)
{
    const std::string szFile = fn_szReadWholeFile(path);
    if (szFile.size() < sizeof(Elf64_Ehdr) || szFile.compare(0, 4, "\x7f" "ELF") != 0 || szFile[EI_CLASS] != ELFCLASS64)
        return false;
    // Subtracting instead of adding keeps huge values from wrapping round. In a file of 100 bytes,
    // offset 90 with size 20 fails, as 20 is more than the 10 left.
    auto fn_bFits = [&](uint64_t ulOffset, uint64_t ulSize) {
        return ulOffset <= szFile.size() && ulSize <= szFile.size() - ulOffset;
    };
    Elf64_Ehdr stHeader;
    std::memcpy(&stHeader, szFile.data(), sizeof stHeader);
    if (!fn_bFits(stHeader.e_shoff, uint64_t(stHeader.e_shnum) * sizeof(Elf64_Shdr)))
        return false;
    std::vector<Elf64_Shdr> a_stSections(stHeader.e_shnum);
    std::memcpy(a_stSections.data(), szFile.data() + stHeader.e_shoff, a_stSections.size() * sizeof(Elf64_Shdr));
    for (const Elf64_Shdr& stSection : a_stSections) {
        if ((stSection.sh_type != SHT_DYNAMIC && stSection.sh_type != SHT_DYNSYM) || stSection.sh_link >= a_stSections.size())
            continue;
        const Elf64_Shdr& stStrings = a_stSections[stSection.sh_link];
        if (!fn_bFits(stSection.sh_offset, stSection.sh_size) || !fn_bFits(stStrings.sh_offset, stStrings.sh_size))
            return false;
        auto fn_szString = [&](uint64_t ulIndex) {
            return ulIndex < stStrings.sh_size ? std::string(szFile.c_str() + stStrings.sh_offset + ulIndex) : std::string();
        };
        if (stSection.sh_type == SHT_DYNAMIC) {
            for (uint64_t i = 0; i + sizeof(Elf64_Dyn) <= stSection.sh_size; i += sizeof(Elf64_Dyn)) {
                Elf64_Dyn stEntry;
                std::memcpy(&stEntry, szFile.data() + stSection.sh_offset + i, sizeof stEntry);
                if (stEntry.d_tag != DT_RUNPATH && stEntry.d_tag != DT_RPATH)
                    continue;
                // "/a:/b" gives two entries; an empty string gives none.
                std::stringstream stPaths(fn_szString(stEntry.d_un.d_val));
                for (std::string szPath; std::getline(stPaths, szPath, ':');)
                    stDynamic.a_szSearchPaths.push_back(szPath);
            }
            continue;
        }
        // Starts at the second entry, as ELF reserves symbol 0 as an undefined one.
        for (uint64_t i = sizeof(Elf64_Sym); i + sizeof(Elf64_Sym) <= stSection.sh_size; i += sizeof(Elf64_Sym)) {
            Elf64_Sym stSymbol;
            std::memcpy(&stSymbol, szFile.data() + stSection.sh_offset + i, sizeof stSymbol);
            const unsigned char ucBind = ELF64_ST_BIND(stSymbol.st_info);
            // Undefined symbols are imports from other libraries, and local ones are not offered
            // to the loader.
            if (stSymbol.st_shndx == SHN_UNDEF || (ucBind != STB_GLOBAL && ucBind != STB_WEAK))
                continue;
            stDynamic.a_szExports.push_back(fn_szDemangled(fn_szString(stSymbol.st_name).c_str()));
        }
    }
    return true;
}
