// tests/uncalled/uncalled_graph.cpp — reachability over the compiled objects.
// An object's allocated sections are cut at its symbols (and, where no
// symbol covers them, at the places relocations point to: string literals,
// the compiler's own tables); each piece is a node, each relocation an edge.
// Calls the assembler resolved itself (within one section, to a file-local
// routine) carry no relocation, so the code is searched for them; calls the
// compiler inlined show in the debug information as inlined routines.
#include "uncalled_graph.h"

#include <cxxabi.h>
#include <elf.h>
#include <fcntl.h>
#include <sys/mman.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cctype>
#include <tuple>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <map>
#include <set>
#include <sstream>
#include <string_view>
#include <unordered_map>
#include <unordered_set>

namespace fs = std::filesystem;

namespace {

// The relocations are filled by fn_bLoad for allocated sections and .debug_info and stay empty for
// the rest, so a loop over them simply finds nothing in a section nobody asked about. They are
// kept in ascending offset order, which the export table reader relies on.
struct Section {
    std::string szName;
    Elf64_Shdr stHeader{};
    std::vector<Elf64_Rela> a_stRelocations;
};

// The position in Object::a_stSymbols is the ELF symbol index, which relocations use to name their
// target. The null symbol at index 0 is therefore stored as well; leaving out an entry would shift
// every later lookup.
struct Symbol {
    std::string szName;
    Elf64_Sym stSym{};
};

// An object file mapped into memory, read in place.
struct Mapping {
    // MAP_FAILED stands for "nothing mapped" and is what the destructor tests, since mmap reports
    // failure with it and not with null. Copying is deleted so that two owners can't unmap the
    // same range.
    void* p_v = MAP_FAILED;
    size_t ulSize = 0;
    Mapping() = default;
    Mapping(const Mapping&) = delete;
    Mapping& operator=(const Mapping&) = delete;
    ~Mapping() { if (p_v != MAP_FAILED) munmap(p_v, ulSize); }
};

// Because the mapping can't be copied, an Object can't move either: the vector holding them is
// created at its full size and never grown. p_stFile borrows from the caller's list, szBytes looks
// into stMapping, and graph nodes later point into a_stSymbols, so the symbols must stay put once
// loading is over.
struct Object {
    const tdstObjectFile* p_stFile = nullptr;
    Mapping stMapping;
    std::string_view szBytes;
    std::vector<Section> a_stSections;
    std::vector<Symbol> a_stSymbols;
    // Per allocated section: the offsets its pieces start at, and the node
    // of each piece.
    std::vector<std::vector<uint64_t>> a_a_ulPieceStarts;
    // Runs parallel to a_a_ulPieceStarts: entry k of both describes the same piece. The starts
    // ascend, as they are copied from an ordered set, which lets fn_ulNodeAt search them by
    // halves.
    std::vector<std::vector<size_t>> a_a_ulPieceNodes;
};

// Copies a T out of the file bytes, wherever it lies; memcpy is used because the offset need not
// be aligned for T. On failure the value is left as it was, which is why callers set their
// variables to zero beforehand.
template <typename T>
bool fn_bRead(std::string_view szBytes, uint64_t ulOffset, T& value)
{
    // Subtracting instead of adding sizeof(T) to the offset keeps a huge offset from wrapping
    // round. With 100 bytes, offset 98 and a 4-byte T, 100 - 98 = 2 is less than 4 and the read is
    // refused.
    if (ulOffset > szBytes.size() || szBytes.size() - ulOffset < sizeof(T)) return false;
    std::memcpy(&value, szBytes.data() + ulOffset, sizeof(T));
    return true;
}

// Reads up to the next zero byte, or up to the end of the bytes where none follows. An offset past
// the end gives an empty string, which callers treat as "no name".
std::string fn_szCString(std::string_view szBytes, uint64_t ulOffset)
{
    if (ulOffset >= szBytes.size()) return {};
    const size_t ulEnd = szBytes.find('\0', ulOffset);
    return std::string(szBytes.substr(ulOffset, (ulEnd == std::string::npos ? szBytes.size() : ulEnd) - ulOffset));
}

// Maps the file, then reads section headers, section names, symbols and relocations, in that
// order: names need the header of the name table, and relocations are filed under the section they
// apply to, which must already have its flags and name for the filter below.
bool fn_bLoad(Object& o, std::string& szError)
{
    const int iFd = open(o.p_stFile->path.c_str(), O_RDONLY | O_CLOEXEC);
    struct stat stStat {};
    // An empty file is not mapped, as mmap refuses a length of zero; p_v then keeps its MAP_FAILED
    // and the test below reports the file as unreadable, the same way as a failed open.
    if (iFd >= 0 && fstat(iFd, &stStat) == 0 && stStat.st_size > 0) {
        o.stMapping.ulSize = static_cast<size_t>(stStat.st_size);
        o.stMapping.p_v = mmap(nullptr, o.stMapping.ulSize, PROT_READ, MAP_PRIVATE, iFd, 0);
    }
    // The mapping outlives the descriptor, so it can be closed at once, and a build with many
    // objects doesn't hold them all open.
    if (iFd >= 0) close(iFd);
    if (o.stMapping.p_v == MAP_FAILED) {
        szError = o.p_stFile->path.string() + ": cannot be read";
        return false;
    }
    o.szBytes = std::string_view(static_cast<const char*>(o.stMapping.p_v), o.stMapping.ulSize);
    const std::string_view b = o.szBytes;
    Elf64_Ehdr stHeader;
    // The rest of the code reads plain arrays of 64-bit headers, so the entry size has to match
    // the structure. Relocatable type matters too: in such objects symbol values and relocation
    // offsets count from the start of their section, which all the arithmetic on pieces assumes.
    if (!fn_bRead(b, 0, stHeader) || std::memcmp(stHeader.e_ident, ELFMAG, SELFMAG) != 0 ||
        stHeader.e_ident[EI_CLASS] != ELFCLASS64 || stHeader.e_type != ET_REL || stHeader.e_shentsize != sizeof(Elf64_Shdr)) {
        szError = o.p_stFile->path.string() + ": not a 64-bit relocatable object";
        return false;
    }
    o.a_stSections.resize(stHeader.e_shnum);
    for (size_t i = 0; i < stHeader.e_shnum; ++i)
        if (!fn_bRead(b, stHeader.e_shoff + i * sizeof(Elf64_Shdr), o.a_stSections[i].stHeader)) {
            szError = o.p_stFile->path.string() + ": section table cut short";
            return false;
        }
    if (stHeader.e_shstrndx >= o.a_stSections.size()) return false;
    const uint64_t ulNames = o.a_stSections[stHeader.e_shstrndx].stHeader.sh_offset;
    for (Section& s : o.a_stSections) s.szName = fn_szCString(b, ulNames + s.stHeader.sh_name);
    for (const Section& s : o.a_stSections) {
        if (s.stHeader.sh_type == SHT_SYMTAB) {
            // For a symbol table, sh_link is the index of the string section its names are in;
            // st_name is an offset within that section.
            const uint64_t ulStrings = o.a_stSections.at(s.stHeader.sh_link).stHeader.sh_offset;
            for (uint64_t k = 0; k < s.stHeader.sh_size / sizeof(Elf64_Sym); ++k) {
                Symbol sym;
                if (!fn_bRead(b, s.stHeader.sh_offset + k * sizeof(Elf64_Sym), sym.stSym)) break;
                sym.szName = fn_szCString(b, ulStrings + sym.stSym.st_name);
                o.a_stSymbols.push_back(std::move(sym));
            }
        }
    }
    for (const Section& s : o.a_stSections) {
        // In a relocation section sh_info is the index of the section being patched. The entries
        // are stored with that target section, so later code can ask what a piece of code or data
        // refers to without looking up its .rela partner.
        if (s.stHeader.sh_type != SHT_RELA || s.stHeader.sh_info >= o.a_stSections.size()) continue;
        Section& target = o.a_stSections[s.stHeader.sh_info];
        // Only the code and data, and the debug entries: not the line
        // tables, ranges and the rest of the debug information.
        if (!(target.stHeader.sh_flags & SHF_ALLOC) && target.szName != ".debug_info") continue;
        target.a_stRelocations.reserve(s.stHeader.sh_size / sizeof(Elf64_Rela));
        for (uint64_t k = 0; k < s.stHeader.sh_size / sizeof(Elf64_Rela); ++k) {
            Elf64_Rela r;
            if (!fn_bRead(b, s.stHeader.sh_offset + k * sizeof(Elf64_Rela), r)) break;
            target.a_stRelocations.push_back(r);
        }
        // The order is needed by the export tables further on: the name field of a pair has to
        // come up before its routine field, and the file need not list them that way.
        std::sort(target.a_stRelocations.begin(), target.a_stRelocations.end(),
                  [](const Elf64_Rela& a, const Elf64_Rela& c) { return a.r_offset < c.r_offset; });
    }
    return true;
}

// Decides which sections are cut into nodes: those that occupy memory at run time, less the
// unwinding tables. The rfind(..., 0) == 0 form is a prefix test, so .gcc_except_table with a
// routine's name appended is left out too. Were these tables kept, one of them would link to
// routines nobody calls.
bool fn_bPieceSection(const Section& s)
{
    if (!(s.stHeader.sh_flags & SHF_ALLOC)) return false;
    // Unwinding tables name every routine and call none.
    return s.szName != ".eh_frame" && s.szName.rfind(".gcc_except_table", 0) != 0 && s.szName != ".note.GNU-stack";
}

// Sanitizer constructors (priority 99) register every global; the program's
// own static initialisers run with the module.
bool fn_bSanitizerInit(const std::string& szSection)
{
    return szSection.find(".00099") != std::string::npos;
}

// Sections holding pointers to routines run at start-up (or, for .ctors, its older form). Compared
// by prefix, because a priority may follow the name, as in .init_array.00100.
bool fn_bInitSection(const std::string& szSection)
{
    return szSection.rfind(".init_array", 0) == 0 || szSection.rfind(".ctors", 0) == 0 ||
           szSection.rfind(".preinit_array", 0) == 0;
}

// Tells whether a relocation counts from the place it patches. The processor counts from the end
// of the 4-byte field, so the addend carries -4 when the field ends its instruction, and callers
// add 4 back: a reference to offset 0x20 of a section has addend 0x1c, and 0x1c + 4 = 0x20.
// Absolute relocations already hold the plain offset.
bool fn_bPcRelative(uint32_t ulType)
{
    return ulType == R_X86_64_PC32 || ulType == R_X86_64_PLT32 || ulType == R_X86_64_GOTPCREL ||
           ulType == R_X86_64_GOTPCRELX || ulType == R_X86_64_REX_GOTPCRELX || ulType == R_X86_64_PC64;
}

// A name that doesn't demangle, such as main or a C routine, comes back unchanged. The buffer is
// allocated by __cxa_demangle with malloc, so it is copied and released with free.
std::string fn_szDemangle(const std::string& szMangled)
{
    int iStatus = 0;
    char* p = abi::__cxa_demangle(szMangled.c_str(), nullptr, nullptr, &iStatus);
    if (!p) return szMangled;
    std::string sz = p;
    std::free(p);
    return sz;
}

// "int ns::C::fn<int>(int) const" -> "ns::C::fn": no return type, template
// arguments or parameters; an anonymous namespace is dropped.
std::string fn_szRoutineName(const std::string& szDemangled)
{
    std::string sz = szDemangled;
    // This has to go first: the text holds parentheses of its own, which the search for the
    // parameter list would take for a group. Its length is the 23 erased here.
    for (size_t p; (p = sz.find("(anonymous namespace)::")) != std::string::npos;) sz.erase(p, 23);
    // Parameters: the last top-level parenthesis group (a return type may
    // hold parentheses of its own: "__vector(8)").
    const size_t ulClose = sz.rfind(')');
    // Walks back from the last closing parenthesis to the one that opens its group and cuts there,
    // which also drops a trailing const: "int ns::C::fn<int>(int) const" becomes "int
    // ns::C::fn<int>". Counting depth steps over parentheses inside the parameters, such as those
    // of a function pointer.
    if (ulClose != std::string::npos && sz.compare(0, 8, "operator") != 0) {
        int iDepth = 0;
        for (size_t i = ulClose + 1; i-- > 0;) {
            if (sz[i] == ')') ++iDepth;
            else if (sz[i] == '(' && --iDepth == 0) {
                // In "C::operator()" given without parameters, the last group is part of the name
                // itself and has to stay. In "C::operator()(int)" the last group is "(int)",
                // preceded by ")" and not by the word, so it is cut as usual.
                if (!(i >= 8 && sz.compare(i - 8, 8, "operator") == 0)) sz.resize(i);
                break;
            }
        }
    }
    // Compilers add tags like [abi:cxx11] to some names; without removing them, the same routine
    // would not match its plain spelling in the list.
    for (size_t p; (p = sz.find("[abi:")) != std::string::npos;) sz.erase(p, sz.find(']', p) - p + 1);
    std::string szOut;
    // Copies what lies outside angle brackets and parentheses. The opening parenthesis is counted
    // before the copy and the closing one after it, so neither is copied. "int ns::C::fn<int>"
    // gives "int ns::C::fn", and "fn(int)::Local::run" gives "fn::Local::run". A '>' without an
    // open '<' is kept as an ordinary character.
    int iAngle = 0, iRound = 0;
    for (char c : sz) {
        if (c == '<') { ++iAngle; continue; }
        if (c == '>' && iAngle > 0) { --iAngle; continue; }
        if (iAngle == 0 && c == '(') ++iRound;
        if (iAngle == 0 && iRound == 0) szOut += c;
        if (iAngle == 0 && c == ')' && iRound > 0) --iRound;
    }
    // What stands before the last space is the return type: "int ns::C::fn" ends as "ns::C::fn".
    // Names with an operator are exempt, because "operator bool" has a space inside the name.
    const size_t ulSpace = szOut.rfind(' ');
    if (ulSpace != std::string::npos && szOut.find("operator") == std::string::npos) szOut.erase(0, ulSpace + 1);
    return szOut;
}

// The routine name of a symbol, each symbol worked out once.
const std::string& fn_rNameOf(const std::string& szMangled)
{
    // An unordered_map doesn't move its elements when it grows, so the reference handed out stays
    // valid while further names are added, for as long as the thread lives. Callers keep such
    // references and pointers across more calls.
    static thread_local std::unordered_map<std::string, std::string> s_mapNames;
    auto it = s_mapNames.find(szMangled);
    if (it == s_mapNames.end()) it = s_mapNames.emplace(szMangled, fn_szRoutineName(fn_szDemangle(szMangled))).first;
    return it->second;
}

// Routines of our own, as the list names them: not what the compiler makes
// (static initialisers, lambdas' bodies, cold parts, thunks, the sanitizers'
// constructors) nor constructors, destructors and operators.
bool fn_bReportable(const std::string& szMangled, const std::string& szName)
{
    if (szMangled.find('.') != std::string::npos) return false;     // fn.cold, fn.part.0, C.1
    if (szMangled.rfind("_sub_", 0) == 0 || szMangled.rfind("_GLOBAL_", 0) == 0) return false;
    // The prefixes of the Itanium C++ ABI for non-virtual, virtual and covariant thunks, the small
    // adjusters a compiler puts in front of virtual routines.
    if (szMangled.rfind("_ZTh", 0) == 0 || szMangled.rfind("_ZTv", 0) == 0 || szMangled.rfind("_ZTc", 0) == 0) return false;
    if (szName.find("{lambda") != std::string::npos || szName.find("operator") != std::string::npos) return false;
    if (szName.find("__static_initialization") != std::string::npos || szName == "main") return false;
    // The library's templates and inline routines, instantiated here.
    if (szName.rfind("std::", 0) == 0 || szName.rfind("__", 0) == 0) return false;
    const size_t ulLast = szName.rfind("::");
    const std::string szLast = ulLast == std::string::npos ? szName : szName.substr(ulLast + 2);
    // A leading underscore followed by another or by a capital is reserved for the implementation,
    // so a name like that comes from the library or the compiler, even inside a namespace that
    // isn't std.
    if (szLast.size() > 1 && szLast[0] == '_' && (szLast[1] == '_' || std::isupper(static_cast<unsigned char>(szLast[1])))) return false;
    const size_t ulColons = szName.rfind("::");
    // A constructor repeats the name of its class: "ns::C::C" splits into last part "C" and scope
    // "ns::C", whose own last part is again "C". The destructor is the same with a tilde.
    if (ulColons != std::string::npos) {
        const std::string szLast = szName.substr(ulColons + 2);
        std::string szClass = szName.substr(0, ulColons);
        const size_t ulPrev = szClass.rfind("::");
        if (ulPrev != std::string::npos) szClass.erase(0, ulPrev + 2);
        if (szLast == szClass || szLast == "~" + szClass) return false;
    }
    return !szName.empty();
}

// The DWARF numbers read here.
enum : uint64_t {
    DW_UT_compile = 0x01,
    DW_TAG_inlined_subroutine = 0x1d, DW_TAG_subprogram = 0x2e,
    DW_AT_name = 0x03, DW_AT_low_pc = 0x11, DW_AT_inline = 0x20, DW_AT_abstract_origin = 0x31, DW_AT_specification = 0x47,
    // The second is a vendor attribute that compilers used before DWARF had a standard one; both
    // hold the mangled name and are read alike.
    DW_AT_linkage_name = 0x6e, DW_AT_MIPS_linkage_name = 0x2007,
    // Debug entries give no length for their attribute values, so a value can be stepped over only
    // by knowing its form. That is why forms appear here whose values are never used.
    DW_FORM_addr = 0x01, DW_FORM_block2 = 0x03, DW_FORM_block4 = 0x04, DW_FORM_data2 = 0x05, DW_FORM_data4 = 0x06,
    DW_FORM_data8 = 0x07, DW_FORM_string = 0x08, DW_FORM_block = 0x09, DW_FORM_block1 = 0x0a, DW_FORM_data1 = 0x0b,
    DW_FORM_flag = 0x0c, DW_FORM_sdata = 0x0d, DW_FORM_strp = 0x0e, DW_FORM_udata = 0x0f, DW_FORM_ref_addr = 0x10,
    DW_FORM_ref1 = 0x11, DW_FORM_ref2 = 0x12, DW_FORM_ref4 = 0x13, DW_FORM_ref8 = 0x14, DW_FORM_ref_udata = 0x15,
    DW_FORM_indirect = 0x16, DW_FORM_sec_offset = 0x17, DW_FORM_exprloc = 0x18, DW_FORM_flag_present = 0x19,
    DW_FORM_strx = 0x1a, DW_FORM_addrx = 0x1b, DW_FORM_ref_sup4 = 0x1c, DW_FORM_strp_sup = 0x1d, DW_FORM_data16 = 0x1e,
    DW_FORM_line_strp = 0x1f, DW_FORM_ref_sig8 = 0x20, DW_FORM_implicit_const = 0x21, DW_FORM_loclistx = 0x22,
    DW_FORM_rnglistx = 0x23, DW_FORM_ref_sup8 = 0x24, DW_FORM_strx1 = 0x25, DW_FORM_strx2 = 0x26, DW_FORM_strx3 = 0x27,
    DW_FORM_strx4 = 0x28, DW_FORM_addrx1 = 0x29, DW_FORM_addrx2 = 0x2a, DW_FORM_addrx3 = 0x2b, DW_FORM_addrx4 = 0x2c,
};

// The debug information: which routines each emitted routine carries
// inlined. Only what that needs is read.
struct DwarfInlines {
    // (section, offset) of a routine's code -> the inlined routines' keys.
    std::map<std::pair<size_t, uint64_t>, std::set<std::string>> mapInlined;
    // Inlined routines seen, key -> demangled-or-plain name.
    std::map<std::string, std::string> mapRoutines;
    // Routines the object says it inlined but whose every inlined copy left
    // no code of its own to point at (folded into its caller's).
    std::set<std::string> setTraceless;
};

// Reads an unsigned LEB128 number and moves p past it: seven bits a byte, lowest first, the top
// bit saying that more follow. Bytes AC 02 give 0x2C + (2 << 7) = 44 + 256 = 300. Bits beyond 64
// are dropped while their bytes are still consumed. At the end of the data it yields 0, which the
// loops over abbreviations take as their end mark.
uint64_t fn_ulUleb(std::string_view b, uint64_t& p)
{
    uint64_t ul = 0;
    int iShift = 0;
    while (p < b.size()) {
        const unsigned char c = static_cast<unsigned char>(b[p++]);
        if (iShift < 64) ul |= static_cast<uint64_t>(c & 0x7f) << iShift;
        iShift += 7;
        if (!(c & 0x80)) break;
    }
    return ul;
}

// The signed form of the same encoding: bit 0x40 of the last byte is the sign and is spread over
// the bits above those read. The single byte 7E gives 126, its sign bit is set, and filling from
// bit 7 upwards makes it -2.
int64_t fn_lSleb(std::string_view b, uint64_t& p)
{
    int64_t l = 0;
    int iShift = 0;
    unsigned char c = 0;
    while (p < b.size()) {
        c = static_cast<unsigned char>(b[p++]);
        if (iShift < 64) l |= static_cast<int64_t>(c & 0x7f) << iShift;
        iShift += 7;
        if (!(c & 0x80)) break;
    }
    if (iShift < 64 && (c & 0x40)) l |= -(int64_t(1) << iShift);
    return l;
}

// An entry in the debug information carries nothing but an abbreviation code and bare values; the
// tag, the attribute names and their forms are here. The attributes must keep their order, as it
// is the order of the values. An implicit constant has no value in the entry, so it is kept with
// the abbreviation.
struct Abbrev {
    uint64_t ulTag = 0;
    bool bChildren = false;
    std::vector<std::tuple<uint64_t, uint64_t, int64_t>> a_stAttributes;   // name, form, implicit const
};

// What is kept of one debug entry. ulOrigin and ulSpecification are offsets from the start of the
// unit, and 0 means none, which no real entry can have because the unit's header lies there.
// bHasLow marks a routine with code of its own, starting at ulLowOffset in section ulLowSection.
struct Die {
    uint64_t ulTag = 0;
    std::string szName, szLinkage;
    uint64_t ulOrigin = 0, ulSpecification = 0;
    bool bHasLow = false;
    bool bInlined = false;
    size_t ulLowSection = 0;
    uint64_t ulLowOffset = 0;
};

// Goes unit by unit: header, abbreviations, then one pass over the entries, and after that the
// inlined routines are turned into keys. Returns false with szError set when something can't be
// stepped over; what earlier units put into stOut stays there, though the caller then ignores it.
bool fn_bReadDwarf(const Object& o, DwarfInlines& stOut, std::string& szError)
{
    const Section* p_stInfo = nullptr;
    const Section* p_stAbbrev = nullptr;
    const Section* p_stStr = nullptr;
    const Section* p_stLineStr = nullptr;
    for (const Section& s : o.a_stSections) {
        if (s.szName == ".debug_info") p_stInfo = &s;
        else if (s.szName == ".debug_abbrev") p_stAbbrev = &s;
        else if (s.szName == ".debug_str") p_stStr = &s;
        else if (s.szName == ".debug_line_str") p_stLineStr = &s;
    }
    if (!p_stInfo || !p_stAbbrev) return true;   // built without: nothing inlined to tell
    const std::string_view b = o.szBytes;
    const uint64_t ulBase = p_stInfo->stHeader.sh_offset;
    const uint64_t ulEnd = ulBase + p_stInfo->stHeader.sh_size;
    // The relocations of the debug information, by offset within it.
    std::unordered_map<uint64_t, const Elf64_Rela*> mapRel;
    // In an object not yet linked, addresses and offsets into other debug sections are
    // placeholders; the real values are in the relocations. Hence the lookup by field offset.
    for (const Elf64_Rela& r : p_stInfo->a_stRelocations) mapRel[r.r_offset] = &r;
    // ulAt is a file offset, so the section's start is taken off before the lookup. The result is
    // symbol value plus addend: a routine 0x40 bytes into .text, given against the section symbol
    // with value 0 and addend 0x40, yields 0x40 and the index of .text. A field without a
    // relocation already holds its value.
    auto fn_ulRelocated = [&](uint64_t ulAt, uint64_t ulRaw, size_t* p_ulSection) -> uint64_t {
        auto it = mapRel.find(ulAt - ulBase);
        if (it == mapRel.end()) return ulRaw;
        const Elf64_Rela& r = *it->second;
        const size_t ulSym = ELF64_R_SYM(r.r_info);
        if (ulSym >= o.a_stSymbols.size()) return ulRaw;
        const Elf64_Sym& sym = o.a_stSymbols[ulSym].stSym;
        if (p_ulSection) *p_ulSection = sym.st_shndx;
        return sym.st_value + r.r_addend;
    };
    auto fn_szString = [&](const Section* p_s, uint64_t ulOffset) {
        return p_s ? fn_szCString(b, p_s->stHeader.sh_offset + ulOffset) : std::string();
    };
    uint64_t p = ulBase;
    // 11 bytes is the shortest unit header handled below: 4 for the length, 2 for the version, 4
    // for the abbreviation offset and 1 for the address size. Fewer left over can't be a unit.
    while (p + 11 < ulEnd) {
        const uint64_t ulUnit = p;
        uint32_t ulLength = 0;
        uint16_t uVersion = 0;
        fn_bRead(b, p, ulLength);
        // This length is the mark of the 64-bit format, whose offsets take 8 bytes. The code below
        // reads them as 4, so the object is refused instead of misread.
        if (ulLength == 0xffffffff) { szError = "64-bit DWARF is not read"; return false; }
        // The length doesn't count its own 4 bytes. All later jumps to the next unit go through
        // this value, so a unit that is skipped or ends in padding doesn't disturb the following
        // one.
        const uint64_t ulUnitEnd = p + 4 + ulLength;
        p += 4;
        fn_bRead(b, p, uVersion);
        p += 2;
        uint32_t ulAbbrevOffset = 0;
        uint8_t ucAddressSize = 8;
        // Version 5 added a unit type and put the address size before the abbreviation offset, so
        // the two layouts are 6 and 5 bytes long after the version and have their fields in a
        // different order.
        if (uVersion >= 5) {
            uint8_t ucType = 0;
            fn_bRead(b, p, ucType);
            fn_bRead(b, p + 1, ucAddressSize);
            uint32_t ulRaw = 0;
            fn_bRead(b, p + 2, ulRaw);
            ulAbbrevOffset = static_cast<uint32_t>(fn_ulRelocated(p + 2, ulRaw, nullptr));
            p += 6;
            // Other kinds of unit, such as type units, can have more header fields, which would be
            // taken for entries here.
            if (ucType != DW_UT_compile) { p = ulUnitEnd; continue; }
        } else {
            uint32_t ulRaw = 0;
            fn_bRead(b, p, ulRaw);
            ulAbbrevOffset = static_cast<uint32_t>(fn_ulRelocated(p, ulRaw, nullptr));
            fn_bRead(b, p + 4, ucAddressSize);
            p += 5;
        }
        // The unit's abbreviations.
        std::unordered_map<uint64_t, Abbrev> mapAbbrev;
        // Codes are numbered afresh in each abbreviation table, so the map is rebuilt for the unit
        // from the offset its header gives; code 0 closes the table.
        uint64_t a = p_stAbbrev->stHeader.sh_offset + ulAbbrevOffset;
        const uint64_t aEnd = p_stAbbrev->stHeader.sh_offset + p_stAbbrev->stHeader.sh_size;
        while (a < aEnd) {
            const uint64_t ulCode = fn_ulUleb(b, a);
            if (ulCode == 0) break;
            Abbrev& ab = mapAbbrev[ulCode];
            ab.ulTag = fn_ulUleb(b, a);
            ab.bChildren = a < b.size() && b[a++] != 0;
            for (;;) {
                const uint64_t ulName = fn_ulUleb(b, a);
                const uint64_t ulForm = fn_ulUleb(b, a);
                int64_t lConst = 0;
                // The constant follows directly after the form, so it must be consumed before the
                // next name and form are read. The pair 0, 0 ends the list of attributes.
                if (ulForm == DW_FORM_implicit_const) lConst = fn_lSleb(b, a);
                if (ulName == 0 && ulForm == 0) break;
                ab.a_stAttributes.emplace_back(ulName, ulForm, lConst);
            }
        }
        // The entries: subprograms kept by their unit offset; inlined
        // routines noted against the emitted routine they stand in.
        std::unordered_map<uint64_t, Die> mapDies;
        // Noted here and resolved after the whole unit is read, as an origin may refer to an entry
        // that comes later.
        std::vector<std::pair<uint64_t, uint64_t>> a_stInlined;   // (emitted die, origin)
        std::vector<uint64_t> a_ulStack;   // the emitted routine's die per depth, or 0
        while (p < ulUnitEnd) {
            // The distance from the unit's start is what unit-local references contain, so it
            // serves as the key of mapDies.
            const uint64_t ulDie = p - ulUnit;
            const uint64_t ulCode = fn_ulUleb(b, p);
            // A zero code closes the children of the innermost open entry. Its push was made at
            // the end of this loop, for entries whose abbreviation says they have children.
            if (ulCode == 0) {
                if (!a_ulStack.empty()) a_ulStack.pop_back();
                continue;
            }
            auto itAbbrev = mapAbbrev.find(ulCode);
            if (itAbbrev == mapAbbrev.end()) { szError = "unknown abbreviation"; return false; }
            const Abbrev& ab = itAbbrev->second;
            Die d;
            d.ulTag = ab.ulTag;
            for (const auto& [ulName, ulFormIn, lConst] : ab.a_stAttributes) {
                uint64_t ulForm = ulFormIn;
                // With the indirect form the true form is written in front of the value, in the
                // entry itself.
                if (ulForm == DW_FORM_indirect) ulForm = fn_ulUleb(b, p);
                uint64_t ulValue = 0;
                std::string szValue;
                bool bString = false;
                size_t ulSection = 0;
                // Each case has to move p by exactly the size of its value. There is nothing to
                // resynchronise on within a unit, so one wrong step would garble the entries after
                // it.
                switch (ulForm) {
                case DW_FORM_addr: {
                    uint64_t ulRaw = 0;
                    if (ucAddressSize == 8) fn_bRead(b, p, ulRaw);
                    else { uint32_t u = 0; fn_bRead(b, p, u); ulRaw = u; }
                    // The relocation is looked up by the start of the field, so this comes before
                    // p moves on.
                    ulValue = fn_ulRelocated(p, ulRaw, &ulSection);
                    p += ucAddressSize;
                    if (ulName == DW_AT_low_pc) { d.bHasLow = true; d.ulLowSection = ulSection; d.ulLowOffset = ulValue; }
                    break;
                }
                case DW_FORM_data1:
                    // The lowest bit says whether the compiler did inline the routine: 1 is
                    // inlined, 3 is declared inline and inlined, while 0 and 2 mean that it was
                    // not.
                    if (ulName == DW_AT_inline && p < b.size()) d.bInlined = (b[p] & 1) != 0;
                    p += 1;
                    break;
                case DW_FORM_ref1: case DW_FORM_flag: case DW_FORM_strx1: case DW_FORM_addrx1: p += 1; break;
                case DW_FORM_data2: case DW_FORM_ref2: case DW_FORM_strx2: case DW_FORM_addrx2: p += 2; break;
                case DW_FORM_strx3: case DW_FORM_addrx3: p += 3; break;
                case DW_FORM_data4: case DW_FORM_strx4: case DW_FORM_addrx4: case DW_FORM_ref_sup4: p += 4; break;
                // The value counts from the start of the unit and so can be looked up in mapDies
                // as it is.
                case DW_FORM_ref4: { uint32_t u = 0; fn_bRead(b, p, u); ulValue = u; p += 4; break; }
                case DW_FORM_data8: case DW_FORM_ref8: case DW_FORM_ref_sig8: case DW_FORM_ref_sup8: p += 8; break;
                case DW_FORM_data16: p += 16; break;
                case DW_FORM_ref_udata: ulValue = fn_ulUleb(b, p); break;
                case DW_FORM_udata: case DW_FORM_strx: case DW_FORM_addrx: case DW_FORM_loclistx: case DW_FORM_rnglistx:
                    fn_ulUleb(b, p); break;
                case DW_FORM_sdata: fn_lSleb(b, p); break;
                case DW_FORM_string: szValue = fn_szCString(b, p); p += szValue.size() + 1; bString = true; break;
                case DW_FORM_strp: case DW_FORM_line_strp: case DW_FORM_sec_offset: case DW_FORM_ref_addr: case DW_FORM_strp_sup: {
                    uint32_t u = 0;
                    fn_bRead(b, p, u);
                    // The string offsets are relocated as well: the field itself may be zero in an
                    // object file, and reading it raw would give many entries the first string of
                    // the section.
                    const uint64_t ulOffset = fn_ulRelocated(p, u, nullptr);
                    if (ulForm == DW_FORM_strp) { szValue = fn_szString(p_stStr, ulOffset); bString = true; }
                    else if (ulForm == DW_FORM_line_strp) { szValue = fn_szString(p_stLineStr, ulOffset); bString = true; }
                    p += 4;
                    break;
                }
                // Blocks begin with their own length, in 1, 2 or 4 bytes; both the length and the
                // contents are passed over.
                case DW_FORM_block1: { uint8_t u = 0; fn_bRead(b, p, u); p += 1 + u; break; }
                case DW_FORM_block2: { uint16_t u = 0; fn_bRead(b, p, u); p += 2 + u; break; }
                case DW_FORM_block4: { uint32_t u = 0; fn_bRead(b, p, u); p += 4 + u; break; }
                case DW_FORM_block: case DW_FORM_exprloc: { const uint64_t u = fn_ulUleb(b, p); p += u; break; }
                // Nothing is read from the entry, so p stays where it is; the value comes from the
                // abbreviation.
                case DW_FORM_implicit_const:
                    if (ulName == DW_AT_inline) d.bInlined = (lConst & 1) != 0;
                    break;
                case DW_FORM_flag_present: break;
                // Without the size of the value the rest of the unit can't be found, so reading
                // stops with an error.
                default: szError = "unknown DWARF form " + std::to_string(ulForm); return false;
                }
                if (ulName == DW_AT_name && bString) d.szName = szValue;
                else if ((ulName == DW_AT_linkage_name || ulName == DW_AT_MIPS_linkage_name) && bString) d.szLinkage = szValue;
                else if (ulName == DW_AT_abstract_origin) d.ulOrigin = ulValue;
                else if (ulName == DW_AT_specification) d.ulSpecification = ulValue;
            }
            // The enclosing routine with code is handed down through lexical blocks and inlined
            // routines. With a routine at 0x80 that has code, a block inside it and there an
            // inlined entry of origin 0x40, the block inherits 0x80 and the pair (0x80, 0x40) is
            // noted. An inlined routine nested in another is also charged to 0x80.
            uint64_t ulEmitted = a_ulStack.empty() ? 0 : a_ulStack.back();
            if (d.ulTag == DW_TAG_subprogram && d.bHasLow) ulEmitted = ulDie;
            if (d.ulTag == DW_TAG_inlined_subroutine && ulEmitted && d.ulOrigin) a_stInlined.emplace_back(ulEmitted, d.ulOrigin);
            if (d.ulTag == DW_TAG_subprogram || d.ulTag == DW_TAG_inlined_subroutine) mapDies.emplace(ulDie, d);
            if (ab.bChildren) a_ulStack.push_back(ulEmitted);
        }
        p = ulUnitEnd;
        // A routine's key: its linkage name, else its plain name within the object.
        auto fn_szKey = [&](uint64_t ulDie, std::string& szShown) -> std::string {
            std::string szName;
            for (int iHop = 0; iHop < 8; ++iHop) {
                auto it = mapDies.find(ulDie);
                if (it == mapDies.end()) break;
                if (!it->second.szLinkage.empty()) {
                    szShown = fn_rNameOf(it->second.szLinkage);
                    return "G:" + it->second.szLinkage;
                }
                if (szName.empty()) szName = it->second.szName;
                ulDie = it->second.ulOrigin ? it->second.ulOrigin : it->second.ulSpecification;
                if (!ulDie) break;
            }
            szShown = fn_szRoutineName(szName);
            return szShown.empty() ? std::string() : "L:" + o.p_stFile->path.string() + ":" + szShown;
        };
        // Origins that do have a noted inlined copy. Routines marked as inlined but missing from
        // this set are the traceless ones: the compiler says it inlined them, yet no entry tells
        // where.
        std::set<uint64_t> setOrigins;
        for (const auto& [ulEmitted, ulOrigin] : a_stInlined) setOrigins.insert(ulOrigin);
        for (const auto& [ulDie, d] : mapDies) {
            if (!d.bInlined || setOrigins.count(ulDie)) continue;
            std::string szShown;
            const std::string szKey = fn_szKey(ulDie, szShown);
            if (szKey.empty()) continue;
            stOut.setTraceless.insert(szKey);
            stOut.mapRoutines.emplace(szKey, szShown);
        }
        for (const auto& [ulEmitted, ulOrigin] : a_stInlined) {
            // Can't fail: ulEmitted is set only to the offset of a subprogram with code, and
            // subprograms are stored in mapDies by the same pass.
            const Die& e = mapDies.at(ulEmitted);
            std::string szShown;
            const std::string szKey = fn_szKey(ulOrigin, szShown);
            if (szKey.empty()) continue;
            stOut.mapInlined[{e.ulLowSection, e.ulLowOffset}].insert(szKey);
            stOut.mapRoutines.emplace(szKey, szShown);
        }
    }
    return true;
}

} // namespace

// Loads the objects, cuts them into nodes, turns relocations, direct calls and inlined copies into
// edges or keys, then walks once from the product's entries and once from the tools'. Problems
// with an object are added to a_szErrors and the others are still worked on. The order of the
// stages matters: names of all objects must be known before init sections look them up, and keys
// must be complete before they are narrowed to a program.
std::vector<tdstRoutineReach> fn_a_stRoutineReach(const std::vector<tdstObjectFile>& a_stObjects,
                                                       const tdstEntryPoints& stEntries,
                                                       std::vector<std::string>& a_szErrors,
                                                       std::map<std::string, std::string>* p_mapWhy,
                                                       std::map<std::string, std::set<std::string>>* p_mapCallers)
{
    std::vector<Object> a_stObj(a_stObjects.size());
    for (size_t i = 0; i < a_stObjects.size(); ++i) {
        a_stObj[i].p_stFile = &a_stObjects[i];
        std::string szError;
        if (!fn_bLoad(a_stObj[i], szError)) a_szErrors.push_back(szError);
    }

    // Nodes: pieces of sections; keys: routines by name (global) or by
    // object and name (file-local), which inlined calls and lookups reach.
    struct Node {
        // A piece runs from ulStart to the start of the next piece in its section. Nodes point
        // into the loaded symbols, so they are of use only as long as a_stObj lives.
        size_t ulObject;
        size_t ulSection;
        uint64_t ulStart;
        const Symbol* p_stSymbol;   // the symbol the piece starts at, if any
    };
    std::vector<Node> a_stNodes;
    // Together with a_a_szNodeKeys this is indexed by node number, so the three grow at the same
    // time. An edge is a target known to be one piece; a key is a target known by name, which can
    // stand for several pieces or for none.
    std::vector<std::vector<size_t>> a_a_ulEdges;
    // The prefix of a key tells its kind: "G:" a linkage name, "L:" an object's path and a
    // file-local name, "N:" a text found in the data, "O:" an object's traceless inlined routines.
    // They share maps, so the prefix keeps a text "run" apart from a routine "run".
    std::unordered_map<std::string, std::vector<size_t>> mapKeyNodes;   // key -> nodes it names
    std::vector<std::vector<std::string>> a_a_szNodeKeys;                // node -> keys it reaches
    std::unordered_map<std::string, std::vector<std::string>> mapKeyKeys;   // key -> keys it reaches

    // A file-local routine: its debug entry holds only its last name.
    auto fn_szLocalKey = [&](size_t ulObject, const std::string& szName) {
        // The qualifiers are dropped to match the keys fn_bReadDwarf makes: "ns::fn_a" in a.o
        // becomes "L:a.o:fn_a". File-local routines of one object with the same last name
        // therefore share a key and are reached together.
        const size_t ulColons = szName.rfind("::");
        return "L:" + a_stObjects[ulObject].path.string() + ":" +
               (ulColons == std::string::npos ? szName : szName.substr(ulColons + 2));
    };

    for (size_t ulO = 0; ulO < a_stObj.size(); ++ulO) {
        Object& o = a_stObj[ulO];
        o.a_a_ulPieceStarts.resize(o.a_stSections.size());
        o.a_a_ulPieceNodes.resize(o.a_stSections.size());
        // Covered ranges per section, to tell where uncovered pieces start.
        std::vector<std::vector<std::pair<uint64_t, uint64_t>>> a_a_stCovered(o.a_stSections.size());
        std::vector<std::map<uint64_t, const Symbol*>> a_mapStarts(o.a_stSections.size());
        for (const Symbol& s : o.a_stSymbols) {
            const auto ucType = ELF64_ST_TYPE(s.stSym.st_info);
            // The upper bound also turns away the reserved indexes for absolute and common
            // symbols, which lie far above the usual section numbers and belong to no section.
            if (s.stSym.st_shndx == SHN_UNDEF || s.stSym.st_shndx >= o.a_stSections.size()) continue;
            if (ucType != STT_FUNC && ucType != STT_OBJECT && ucType != STT_NOTYPE && ucType != STT_TLS) continue;
            if (s.szName.empty() || s.szName[0] == '.' ) continue;
            if (!fn_bPieceSection(o.a_stSections[s.stSym.st_shndx])) continue;
            auto& mapStart = a_mapStarts[s.stSym.st_shndx];
            // Of several symbols at one place, a routine's names first.
            auto it = mapStart.find(s.stSym.st_value);
            // The result later lists the nodes whose symbol is a routine, so a data or untyped
            // label at the same address must not take the routine's place.
            if (it == mapStart.end() || (ucType == STT_FUNC && ELF64_ST_TYPE(it->second->stSym.st_info) != STT_FUNC))
                mapStart[s.stSym.st_value] = &s;
            if (s.stSym.st_size) a_a_stCovered[s.stSym.st_shndx].emplace_back(s.stSym.st_value, s.stSym.st_value + s.stSym.st_size);
        }
        for (auto& a_stCov : a_a_stCovered) std::sort(a_stCov.begin(), a_stCov.end());
        // Uncovered places relocations point to start pieces of their own.
        std::vector<std::set<uint64_t>> a_setStarts(o.a_stSections.size());
        for (size_t ulS = 0; ulS < o.a_stSections.size(); ++ulS) {
            // Offset 0 always begins a piece, so a place before the first symbol still belongs to
            // some node.
            a_setStarts[ulS].insert(0);
            for (const auto& [ul, p] : a_mapStarts[ulS]) a_setStarts[ulS].insert(ul);
        }
        for (const Section& s : o.a_stSections)
            for (const Elf64_Rela& r : s.a_stRelocations) {
                const size_t ulSym = ELF64_R_SYM(r.r_info);
                if (ulSym >= o.a_stSymbols.size()) continue;
                const Elf64_Sym& sym = o.a_stSymbols[ulSym].stSym;
                // Global symbols need no cut of their own here, because they have already started
                // a piece. What matters is a reference to a section plus an offset, or to a local
                // label, which can land in bytes that no symbol names.
                if (sym.st_shndx >= o.a_stSections.size() ||
                    (ELF64_ST_TYPE(sym.st_info) != STT_SECTION && ELF64_ST_BIND(sym.st_info) != STB_LOCAL))
                    continue;
                if (!fn_bPieceSection(o.a_stSections[sym.st_shndx])) continue;
                uint64_t ulAt = sym.st_value + r.r_addend + (fn_bPcRelative(ELF64_R_TYPE(r.r_info)) ? 4 : 0);
                // Covered: inside a symbol's extent (ranges sorted by start;
                // symbols do not nest, so the last that starts before counts).
                const auto& a_stCov = a_a_stCovered[sym.st_shndx];
                // Pairing the place with the largest number makes the search stop after ranges
                // that start exactly there. With ranges 0-16 and 32-48, place 40 finds 32-48 and
                // is covered; place 20 finds 0-16, lies beyond its end and starts a piece of its
                // own.
                auto itCov = std::upper_bound(a_stCov.begin(), a_stCov.end(), std::make_pair(ulAt, UINT64_MAX));
                const bool bCovered = itCov != a_stCov.begin() && ulAt < std::prev(itCov)->second;
                if (!bCovered) a_setStarts[sym.st_shndx].insert(ulAt);
            }
        for (size_t ulS = 0; ulS < o.a_stSections.size(); ++ulS) {
            if (!fn_bPieceSection(o.a_stSections[ulS])) continue;
            for (uint64_t ulStart : a_setStarts[ulS]) {
                auto it = a_mapStarts[ulS].find(ulStart);
                o.a_a_ulPieceStarts[ulS].push_back(ulStart);
                // The number is taken before the node is appended, so it is the index the node is
                // about to get.
                o.a_a_ulPieceNodes[ulS].push_back(a_stNodes.size());
                a_stNodes.push_back({ulO, ulS, ulStart, it == a_mapStarts[ulS].end() ? nullptr : it->second});
                a_a_ulEdges.emplace_back();
                a_a_szNodeKeys.emplace_back();
            }
        }
    }
    // The last piece that starts at or before the place: with starts 0, 16 and 32, place 20 gives
    // the piece at 16. SIZE_MAX means the section was not cut into pieces, and callers must test
    // for it before indexing.
    auto fn_ulNodeAt = [&](size_t ulO, size_t ulS, uint64_t ulAt) -> size_t {
        const auto& a_ul = a_stObj[ulO].a_a_ulPieceStarts[ulS];
        if (a_ul.empty()) return SIZE_MAX;
        auto it = std::upper_bound(a_ul.begin(), a_ul.end(), ulAt);
        if (it == a_ul.begin()) return SIZE_MAX;
        return a_stObj[ulO].a_a_ulPieceNodes[ulS][static_cast<size_t>(it - a_ul.begin()) - 1];
    };

    // Where names are defined: every symbol, aliases too (a constructor's
    // complete and base object names share one body).
    for (size_t ulO = 0; ulO < a_stObj.size(); ++ulO) {
        const Object& o = a_stObj[ulO];
        for (const Symbol& sym : o.a_stSymbols) {
            const auto ucType = ELF64_ST_TYPE(sym.stSym.st_info);
            if (sym.stSym.st_shndx == SHN_UNDEF || sym.stSym.st_shndx >= o.a_stSections.size() || sym.szName.empty() ||
                sym.szName[0] == '.' || (ucType != STT_FUNC && ucType != STT_OBJECT && ucType != STT_NOTYPE && ucType != STT_TLS))
                continue;
            const size_t n = fn_ulNodeAt(ulO, sym.stSym.st_shndx, sym.stSym.st_value);
            if (n == SIZE_MAX || a_stNodes[n].ulStart != sym.stSym.st_value) continue;
            // Weak symbols count as global. An inline routine compiled into several objects thus
            // collects one node per object under a single key.
            const bool bGlobal = ELF64_ST_BIND(sym.stSym.st_info) != STB_LOCAL;
            mapKeyNodes[bGlobal ? "G:" + sym.szName : fn_szLocalKey(ulO, fn_rNameOf(sym.szName))].push_back(n);
        }
    }

    std::vector<size_t> a_ulProductRoots, a_ulToolRoots;
    // Keys that count as entered from outside: the routines in the export tables of the modules
    // named in stEntries.a_szEntryTables.
    std::vector<std::string> a_szProductRootKeys;
    auto fn_bIn = [](const std::vector<std::string>& a_sz, const std::string& sz) {
        return std::find(a_sz.begin(), a_sz.end(), sz) != a_sz.end();
    };

    for (size_t ulO = 0; ulO < a_stObj.size(); ++ulO) {
        const Object& o = a_stObj[ulO];
        const tdstObjectFile& f = a_stObjects[ulO];
        for (size_t ulS = 0; ulS < o.a_stSections.size(); ++ulS) {
            const Section& s = o.a_stSections[ulS];
            // Nothing in the code calls start-up routines; the loader does. So their targets
            // become roots and not edges.
            const bool bInit = fn_bInitSection(s.szName);
            if (!fn_bPieceSection(s) && !bInit) continue;
            if (bInit && fn_bSanitizerInit(s.szName)) continue;
            // An export table: {name, routine} pairs; the routine is reached
            // by its name, or, for a module whose table is its entry, always.
            uint64_t ulTableEnd = 0;
            std::string szPendingName;
            for (const Elf64_Rela& r : s.a_stRelocations) {
                const size_t ulSym = ELF64_R_SYM(r.r_info);
                if (ulSym >= o.a_stSymbols.size()) continue;
                const Symbol& sym = o.a_stSymbols[ulSym];
                // The node that contains the patched place is the one that refers to the target.
                // Init sections need none, since they only supply roots.
                const size_t ulFrom = bInit ? SIZE_MAX : fn_ulNodeAt(ulO, ulS, r.r_offset);
                if (!bInit && ulFrom == SIZE_MAX) continue;
                const Symbol* p_stFromSym = bInit ? nullptr : a_stNodes[ulFrom].p_stSymbol;
                const bool bTable = p_stFromSym && ELF64_ST_TYPE(p_stFromSym->stSym.st_info) == STT_OBJECT &&
                                    p_stFromSym->szName.find("Exports") != std::string::npos &&
                                    p_stFromSym->szName.find("DM_ModuleExports") == std::string::npos;
                if (bTable) {
                    ulTableEnd = p_stFromSym->stSym.st_value + p_stFromSym->stSym.st_size;
                }
                // The targets: a node of this object, or a name.
                std::vector<size_t> a_ulTo;
                std::string szKey, szString;
                const auto ucType = ELF64_ST_TYPE(sym.stSym.st_info);
                if (sym.stSym.st_shndx == SHN_UNDEF) {
                    // Defined in some other object or in a system library. It stays a name for now
                    // and is resolved after all objects have been read.
                    if (!sym.szName.empty()) szKey = "G:" + sym.szName;
                } else if (ucType == STT_SECTION || ELF64_ST_BIND(sym.stSym.st_info) == STB_LOCAL) {
                    // A place in this object: a section and offset, or a
                    // file-local symbol (".LC0", a static routine).
                    if (sym.stSym.st_shndx >= o.a_stSections.size()) continue;
                    const Section& t = o.a_stSections[sym.stSym.st_shndx];
                    uint64_t ulAt = sym.stSym.st_value + r.r_addend + (fn_bPcRelative(ELF64_R_TYPE(r.r_info)) ? 4 : 0);
                    // An offset from a local symbol can leave its piece, such as the address just
                    // past the end of an array. The reference is still meant for the symbol, so it
                    // is put back there and doesn't count as a use of the neighbour.
                    if (ucType != STT_SECTION && ulAt != sym.stSym.st_value && fn_ulNodeAt(ulO, sym.stSym.st_shndx, ulAt) !=
                                                                               fn_ulNodeAt(ulO, sym.stSym.st_shndx, sym.stSym.st_value))
                        ulAt = sym.stSym.st_value;
                    // A text: in a string section, or (the sanitizers move
                    // literals out of those) any printable run up to a zero.
                    if (t.stHeader.sh_type == SHT_PROGBITS && !(t.stHeader.sh_flags & SHF_EXECINSTR) && ulAt < t.stHeader.sh_size) {
                        szString = fn_szCString(o.szBytes, t.stHeader.sh_offset + ulAt);
                        // Dropped when no zero byte ends it within the section, or when a
                        // character is not printable. The space is left out as well, so "Start"
                        // can be a routine's name and "Start now" can't.
                        if (szString.size() >= t.stHeader.sh_size - ulAt ||
                            !std::all_of(szString.begin(), szString.end(), [](char c) { return c > 0x20 && c < 0x7f; }))
                            szString.clear();
                    }
                    const size_t ulTo = fn_ulNodeAt(ulO, sym.stSym.st_shndx, ulAt);
                    if (ulTo != SIZE_MAX) a_ulTo.push_back(ulTo);
                } else {
                    szKey = "G:" + sym.szName;
                }
                if (bTable && r.r_offset < ulTableEnd) {
                    // A pair is two 8-byte pointers. For a table at 0x40, the relocation at 0x40
                    // has field 0 and its text is remembered; the one at 0x48 has field 8 and is
                    // the routine for that name. The continue statements keep both from becoming
                    // edges: otherwise touching the table would reach whatever it exports, and not
                    // just the names asked for.
                    const uint64_t ulField = (r.r_offset - p_stFromSym->stSym.st_value) % 16;
                    if (ulField == 0) { szPendingName = szString; continue; }
                    if (!szPendingName.empty()) {
                        const std::string szName = "N:" + szPendingName;
                        szPendingName.clear();
                        // The node number makes a key for this one export. With "N:Start" alone,
                        // two modules exporting the same name could not be told apart, and making
                        // one module's table an entry would reach the other's routine too.
                        for (size_t ulTo : a_ulTo) mapKeyNodes[szName + "@" + std::to_string(ulTo)].push_back(ulTo);
                        std::vector<std::string> a_szTargets = a_ulTo.empty() ? std::vector<std::string>{szKey}
                                                                              : std::vector<std::string>{};
                        for (size_t ulTo : a_ulTo) a_szTargets.push_back(szName + "@" + std::to_string(ulTo));
                        for (const std::string& szT : a_szTargets) {
                            if (szT.empty()) continue;
                            // A text "Start" found anywhere leads from here to the exports of that
                            // name in whichever tables have one.
                            mapKeyKeys[szName].push_back(szT);
                            if (fn_bIn(stEntries.a_szEntryTables, f.szModule)) a_szProductRootKeys.push_back(szT);
                        }
                        continue;
                    }
                }
                if (bInit) {
                    // Start-up code of the tools must not make routines count as called by the
                    // product.
                    auto& a_ulRoots = f.bTool ? a_ulToolRoots : a_ulProductRoots;
                    for (size_t ulTo : a_ulTo) a_ulRoots.push_back(ulTo);
                    if (!szKey.empty()) {
                        // Works because the loop that files the names of all objects has already
                        // finished.
                        auto it = mapKeyNodes.find(szKey);
                        if (it != mapKeyNodes.end()) a_ulRoots.insert(a_ulRoots.end(), it->second.begin(), it->second.end());
                    }
                    continue;
                }
                for (size_t ulTo : a_ulTo)
                    if (ulTo != ulFrom) a_a_ulEdges[ulFrom].push_back(ulTo);
                // Kept as a name here; whether it becomes an edge to one particular definition is
                // settled once the programs of each object are known.
                if (!szKey.empty()) a_a_szNodeKeys[ulFrom].push_back(szKey);
                if (!szString.empty()) a_a_szNodeKeys[ulFrom].push_back("N:" + szString);
            }
        }
        // Calls and addresses within one section to a file-local routine:
        // the assembler settles those without a relocation. A 32-bit
        // displacement after a call, a jump or an address-relative operand
        // that lands on such a routine's first byte is taken as one.
        for (size_t ulS = 0; ulS < o.a_stSections.size(); ++ulS) {
            const Section& s = o.a_stSections[ulS];
            if (!(s.stHeader.sh_flags & SHF_EXECINSTR) || s.stHeader.sh_type != SHT_PROGBITS) continue;
            const uint64_t ulSize = s.stHeader.sh_size;
            // One element more than the section has bytes, because a target equal to the size
            // passes the range test below.
            std::vector<char> a_bLocalStart(ulSize + 1, 0);
            bool bAny = false;
            for (const Symbol& sym : o.a_stSymbols)
                if (sym.stSym.st_shndx == ulS && ELF64_ST_TYPE(sym.stSym.st_info) == STT_FUNC &&
                    ELF64_ST_BIND(sym.stSym.st_info) == STB_LOCAL && sym.stSym.st_value <= ulSize)
                    a_bLocalStart[sym.stSym.st_value] = bAny = true;
            if (!bAny) continue;
            // Marks the 4 bytes of each relocated field. Their contents are placeholders until
            // linking, so reading them as a displacement would give a target that means nothing.
            std::vector<char> a_bRelocated(ulSize + 4, 0);
            for (const Elf64_Rela& r : s.a_stRelocations)
                for (uint64_t k = 0; k < 4 && r.r_offset + k < a_bRelocated.size(); ++k) a_bRelocated[r.r_offset + k] = 1;
            const uint64_t ulBase = s.stHeader.sh_offset;
            if (ulBase + ulSize > o.szBytes.size()) continue;
            const unsigned char* p_ucCode = reinterpret_cast<const unsigned char*>(o.szBytes.data() + ulBase);
            for (uint64_t i = 1; i + 4 <= ulSize; ++i) {
                const unsigned char ucOp = p_ucCode[i - 1];
                // E8 is a near call, E9 a near jump. The mask picks an operand byte whose mode is
                // 00 and whose base is 101, which is address-relative: 0D & C7 = 05 matches,
                // whatever register the middle bits name.
                if (ucOp != 0xE8 && ucOp != 0xE9 && (ucOp & 0xC7) != 0x05) continue;
                if (a_bRelocated[i]) continue;
                int32_t lDisp = 0;
                std::memcpy(&lDisp, p_ucCode + i, 4);
                // The displacement counts from its own end. A call at 0x10 has it at i = 0x11;
                // with 0x2B in it the target is 0x11 + 4 + 0x2B = 0x40. As instructions are not
                // decoded, bytes that match by chance can add an edge but never remove one, so the
                // scan leans towards "reached".
                const int64_t lTarget = static_cast<int64_t>(i) + 4 + lDisp;
                if (lTarget < 0 || static_cast<uint64_t>(lTarget) > ulSize || !a_bLocalStart[static_cast<uint64_t>(lTarget)]) continue;
                const size_t ulFrom = fn_ulNodeAt(ulO, ulS, i);
                const size_t ulTo = fn_ulNodeAt(ulO, ulS, static_cast<uint64_t>(lTarget));
                if (ulFrom != SIZE_MAX && ulTo != SIZE_MAX && ulFrom != ulTo) a_a_ulEdges[ulFrom].push_back(ulTo);
            }
        }
        // Entries: a program's main.
        for (size_t ulS = 0; ulS < o.a_stSections.size(); ++ulS)
            for (size_t ulN : o.a_a_ulPieceNodes[ulS]) {
                const Symbol* p = a_stNodes[ulN].p_stSymbol;
                if (!p || ELF64_ST_BIND(p->stSym.st_info) == STB_LOCAL) continue;
                // A renderer library's visible routines are its entries too.
                if (fn_bIn(stEntries.a_szEntryTables, f.szModule) && ELF64_ST_TYPE(p->stSym.st_info) == STT_FUNC &&
                    ELF64_ST_VISIBILITY(p->stSym.st_other) == STV_DEFAULT)
                    a_ulProductRoots.push_back(ulN);
                // The module's name decides whose main it is. A program in neither list adds no
                // root, so what it alone calls doesn't count as called.
                if (p->szName != "main") continue;
                if (fn_bIn(stEntries.a_szProductMains, f.szModule)) a_ulProductRoots.push_back(ulN);
                if (fn_bIn(stEntries.a_szToolMains, f.szModule)) a_ulToolRoots.push_back(ulN);
            }
    }

    // Inlined routines: the emitted routine reaches each by its key.
    std::map<std::string, std::string> mapInlinedNames;
    for (size_t ulO = 0; ulO < a_stObj.size(); ++ulO) {
        DwarfInlines st;
        std::string szError;
        if (!fn_bReadDwarf(a_stObj[ulO], st, szError)) {
            a_szErrors.push_back(a_stObjects[ulO].path.string() + ": " + szError);
            continue;
        }
        for (const auto& [stAt, setKeys] : st.mapInlined) {
            // The debug information gives the start of the emitted routine as section and offset,
            // the same terms the pieces are cut in, so the routine's node is found directly.
            const size_t ulFrom = fn_ulNodeAt(ulO, stAt.first, stAt.second);
            if (ulFrom == SIZE_MAX) continue;
            for (const std::string& szKey : setKeys) a_a_szNodeKeys[ulFrom].push_back(szKey);
        }
        // The object's number keeps one entry per object, as the source shown for the routine
        // comes from it; it is taken off again when the result is put together.
        for (const auto& [szKey, szName] : st.mapRoutines) mapInlinedNames.emplace(szKey + "#" + std::to_string(ulO), szName);
        // Which routine of the object inlined a traceless one is not told:
        // any of them reaches it.
        if (!st.setTraceless.empty()) {
            // One key standing for the whole set, so that a long list need not be copied to each
            // routine of the object.
            const std::string szObjectKey = "O:" + a_stObjects[ulO].path.string();
            mapKeyKeys[szObjectKey].assign(st.setTraceless.begin(), st.setTraceless.end());
            for (size_t ulS = 0; ulS < a_stObj[ulO].a_a_ulPieceNodes.size(); ++ulS)
                for (size_t n : a_stObj[ulO].a_a_ulPieceNodes[ulS])
                    if (a_stNodes[n].p_stSymbol && ELF64_ST_TYPE(a_stNodes[n].p_stSymbol->stSym.st_info) == STT_FUNC)
                        a_a_szNodeKeys[n].push_back(szObjectKey);
        }
    }

    // A name found by a string: an export of that name, or a visible symbol
    // (dlsym) of that name.
    for (size_t n = 0; n < a_stNodes.size(); ++n) {
        // Only symbols of default visibility can be found by name at run time, so a text that
        // equals a hidden or local routine's name reaches nothing through this.
        const Symbol* p = a_stNodes[n].p_stSymbol;
        if (!p || ELF64_ST_BIND(p->stSym.st_info) == STB_LOCAL || ELF64_ST_VISIBILITY(p->stSym.st_other) != STV_DEFAULT) continue;
        mapKeyKeys["N:" + p->szName].push_back("G:" + p->szName);
    }

    // Names resolve as the linker resolves them: to a definition linked into
    // the same program or library where there is one, else to any library's.
    std::unordered_map<std::string, size_t> mapUnit;
    // Numbers stand for the program and library names: a new name gets the map's present size as
    // its number, a known one gives back the number it has.
    std::vector<std::vector<size_t>> a_a_ulUnits(a_stObjects.size());
    for (size_t ulO = 0; ulO < a_stObjects.size(); ++ulO)
        for (const std::string& sz : a_stObjects[ulO].a_szUnits)
            a_a_ulUnits[ulO].push_back(mapUnit.emplace(sz, mapUnit.size()).first->second);
    auto fn_bShareUnit = [&](size_t ulA, size_t ulB) {
        for (size_t u : a_a_ulUnits[ulA])
            if (std::find(a_a_ulUnits[ulB].begin(), a_a_ulUnits[ulB].end(), u) != a_a_ulUnits[ulB].end()) return true;
        return false;
    };
    // If two libraries each define a global routine fn_vInit, a caller linked into the first
    // should reach that one and not both. So a "G:" key with definitions in a shared unit becomes
    // edges to those, and the key is dropped. Keys with no such definition stay and later reach
    // every definition of the name.
    for (size_t n = 0; n < a_stNodes.size(); ++n) {
        // For an object in no known unit there is nothing to choose by; its names keep matching
        // definitions everywhere.
        if (a_a_ulUnits[a_stNodes[n].ulObject].empty()) continue;
        std::vector<std::string> a_szKeep;
        for (const std::string& szKey : a_a_szNodeKeys[n]) {
            auto it = szKey.rfind("G:", 0) == 0 ? mapKeyNodes.find(szKey) : mapKeyNodes.end();
            bool bLocal = false;
            if (it != mapKeyNodes.end())
                for (size_t m : it->second)
                    if (fn_bShareUnit(a_stNodes[n].ulObject, a_stNodes[m].ulObject)) {
                        a_a_ulEdges[n].push_back(m);
                        bLocal = true;
                    }
            if (!bLocal) a_szKeep.push_back(szKey);
        }
        a_a_szNodeKeys[n] = std::move(a_szKeep);
    }

    // The walk: from a set of roots, over nodes and keys; what reached each
    // is noted, to say why a routine counts as called.
    std::unordered_map<std::string, std::string> mapParent;
    // Two stacks take turns: nodes are worked off first, and when none is left the next key is
    // expanded into the nodes it names and the keys it leads to. Things may be queued twice, so
    // the marks are checked again on taking them off. a_bNode and setKeys are the result and must
    // come in empty.
    auto fn_vWalk = [&](const std::vector<size_t>& a_ulRoots, const std::vector<std::string>& a_szRootKeys,
                        std::vector<char>& a_bNode, std::unordered_set<std::string>& setKeys, bool bNote) {
        std::vector<std::pair<size_t, size_t>> a_ulWork;   // node, parent node + 1 (0: none)
        std::vector<std::pair<std::string, std::string>> a_szWork;
        for (size_t n : a_ulRoots) a_ulWork.emplace_back(n, 0);
        for (const std::string& sz : a_szRootKeys) a_szWork.emplace_back(sz, "");
        auto fn_vNote = [&](const std::string& szChild, const std::string& szParent) {
            // emplace keeps the first parent noted, so later ways to the same place don't change
            // the path shown.
            if (bNote && !szParent.empty()) mapParent.emplace(szChild, szParent);
        };
        for (;;) {
            if (!a_ulWork.empty()) {
                const auto [n, ulParent] = a_ulWork.back();
                a_ulWork.pop_back();
                if (a_bNode[n]) continue;
                a_bNode[n] = 1;
                if (ulParent) fn_vNote("#" + std::to_string(n), "#" + std::to_string(ulParent - 1));
                for (size_t m : a_a_ulEdges[n]) if (!a_bNode[m]) a_ulWork.emplace_back(m, n + 1);
                for (const std::string& sz : a_a_szNodeKeys[n]) if (!setKeys.count(sz)) a_szWork.emplace_back(sz, "#" + std::to_string(n));
                continue;
            }
            if (a_szWork.empty()) break;
            const auto [sz, szParent] = a_szWork.back();
            a_szWork.pop_back();
            if (!setKeys.insert(sz).second) continue;
            fn_vNote(sz, szParent);
            auto itN = mapKeyNodes.find(sz);
            // Nodes reached by a key get the key as parent here and are queued with 0, so the path
            // shown goes through the name that was looked up.
            if (itN != mapKeyNodes.end())
                for (size_t m : itN->second)
                    if (!a_bNode[m]) { a_bNode[m] = 1; fn_vNote("#" + std::to_string(m), sz); a_ulWork.emplace_back(m, 0); a_bNode[m] = 0; }
            auto itK = mapKeyKeys.find(sz);
            if (itK != mapKeyKeys.end()) for (const std::string& s2 : itK->second) if (!setKeys.count(s2)) a_szWork.emplace_back(s2, sz);
        }
    };
    // The walks have separate marks because a routine may be reached by both, by one or by
    // neither. Parents are noted for the product alone, as mapParent has no way to tell the two
    // walks apart.
    std::vector<char> a_bProduct(a_stNodes.size(), 0), a_bTool(a_stNodes.size(), 0);
    std::unordered_set<std::string> setProductKeys, setToolKeys;
    fn_vWalk(a_ulProductRoots, a_szProductRootKeys, a_bProduct, setProductKeys, true);
    fn_vWalk(a_ulToolRoots, {}, a_bTool, setToolKeys, false);

    // How the product reaches a routine, entry first.
    if (p_mapWhy) {
        // Turns a label of the walk into text. "#12" is node 12, shown by its routine or, without
        // a symbol, as section and offset like .rodata+32, with the source behind it. "N:Start@17"
        // is shown as "Start" in quotes, without the node number.
        auto fn_szShow = [&](const std::string& szLabel) -> std::string {
            if (szLabel.empty() || szLabel[0] != '#') {
                const std::string szRest = szLabel.size() > 2 ? szLabel.substr(2) : szLabel;
                if (szLabel.rfind("G:", 0) == 0) return fn_rNameOf(szRest);
                if (szLabel.rfind("N:", 0) == 0) return "\"" + szRest.substr(0, szRest.find('@')) + "\"";
                return szLabel.substr(szLabel.rfind(':') + 1);
            }
            const Node& nd = a_stNodes[std::stoul(szLabel.substr(1))];
            const Object& o = a_stObj[nd.ulObject];
            const std::string szWhere = " (" + a_stObjects[nd.ulObject].szSource + ")";
            if (nd.p_stSymbol) return fn_rNameOf(nd.p_stSymbol->szName) + szWhere;
            return o.a_stSections[nd.ulSection].szName + "+" + std::to_string(nd.ulStart) + szWhere;
        };
        auto fn_szChain = [&](std::string szLabel) {
            std::vector<std::string> a_sz;
            std::string szLast;
            // Goes from the routine up to its entry, so the parts are joined in reverse
            // afterwards. Equal texts in a row are shown once, and 64 steps bound the length of
            // the chain.
            for (int i = 0; i < 64 && !szLabel.empty(); ++i) {
                const std::string szShown = fn_szShow(szLabel);
                if (szShown != szLast) a_sz.push_back(szShown);
                szLast = szShown;
                auto it = mapParent.find(szLabel);
                szLabel = it == mapParent.end() ? std::string() : it->second;
            }
            std::string szOut;
            for (auto it = a_sz.rbegin(); it != a_sz.rend(); ++it) szOut += (szOut.empty() ? "" : " -> ") + *it;
            return szOut;
        };
        for (size_t n = 0; n < a_stNodes.size(); ++n) {
            const Symbol* p = a_stNodes[n].p_stSymbol;
            if (!p || !a_bProduct[n] || ELF64_ST_TYPE(p->stSym.st_info) != STT_FUNC) continue;
            const std::string& szName = fn_rNameOf(p->szName);
            // The caller asks by putting names into the map with empty texts. Others are not
            // added, and the first path found for a name is kept, even when several overloads
            // share it.
            auto it = p_mapWhy->find(szName);
            if (it != p_mapWhy->end() && it->second.empty()) it->second = fn_szChain("#" + std::to_string(n));
        }
        // Routines that exist only as inlined copies have no node, so they are looked for among
        // the keys.
        for (const std::string& szKey : setProductKeys) {
            if (szKey.rfind("G:", 0) != 0) continue;
            auto it = p_mapWhy->find(fn_rNameOf(szKey.substr(2)));
            if (it != p_mapWhy->end() && it->second.empty()) it->second = fn_szChain(szKey);
        }
    }

    // Which routines the product does not reach name each other: what calls
    // an uncalled routine, when all that calls it is uncalled too.
    if (p_mapCallers) {
        // The pointer leads into the cache of fn_rNameOf, whose entries don't move, so it can be
        // held while other names are worked out. Null means the piece is not a routine.
        auto fn_pName = [&](size_t n) -> const std::string* {
            const Symbol* p = a_stNodes[n].p_stSymbol;
            if (!p || ELF64_ST_TYPE(p->stSym.st_info) != STT_FUNC) return nullptr;
            return &fn_rNameOf(p->szName);
        };
        for (size_t n = 0; n < a_stNodes.size(); ++n) {
            if (a_bProduct[n]) continue;
            const std::string* p_szFrom = fn_pName(n);
            if (!p_szFrom) continue;
            // Calls between routines shown under the same name, such as overloads, are left out;
            // otherwise a routine would be listed as its own caller.
            auto fn_vTo = [&](const std::string& szTo) { if (szTo != *p_szFrom) (*p_mapCallers)[szTo].insert(*p_szFrom); };
            for (size_t m : a_a_ulEdges[n]) if (const std::string* p_sz = fn_pName(m)) fn_vTo(*p_sz);
            for (const std::string& szKey : a_a_szNodeKeys[n]) {
                // A key without nodes may still be a routine that was inlined everywhere, so its
                // name is taken from the key itself. Texts and object keys name no routine
                // directly and add nothing.
                auto it = mapKeyNodes.find(szKey);
                if (it != mapKeyNodes.end()) { for (size_t m : it->second) if (const std::string* p_sz = fn_pName(m)) fn_vTo(*p_sz); }
                else if (szKey.rfind("G:", 0) == 0) fn_vTo(fn_rNameOf(szKey.substr(2)));
                else if (szKey.rfind("L:", 0) == 0) fn_vTo(szKey.substr(szKey.rfind(':') + 1));
            }
        }
    }

    // Every routine, emitted or inlined only: one global routine however
    // many objects carry it, a file-local one per object.
    std::map<std::string, tdstRoutineReach> mapOut;
    auto fn_vAdd = [&](const std::string& szKey, const std::string& szName, const std::string& szSource, bool bProduct, bool bTool) {
        // The name and source of the first entry stay, while the marks are joined: an inline
        // routine compiled into three objects and reached in one of them counts as reached.
        auto [it, bNew] = mapOut.emplace(szKey, tdstRoutineReach{szName, szSource, bProduct, bTool});
        if (!bNew) {
            it->second.bProduct = it->second.bProduct || bProduct;
            it->second.bTool = it->second.bTool || bTool;
        }
    };
    for (size_t n = 0; n < a_stNodes.size(); ++n) {
        const Symbol* p = a_stNodes[n].p_stSymbol;
        if (!p || ELF64_ST_TYPE(p->stSym.st_info) != STT_FUNC) continue;
        const bool bGlobal = ELF64_ST_BIND(p->stSym.st_info) != STB_LOCAL;
        const std::string& szName = fn_rNameOf(p->szName);
        const std::string szKey = bGlobal ? "G:" + p->szName : fn_szLocalKey(a_stNodes[n].ulObject, szName);
        // Constructors and the like: compiled, so their names were seen, but
        // not routines the list names.
        const bool bReport = fn_bReportable(p->szName, szName);
        fn_vAdd(szKey, szName, a_stObjects[a_stNodes[n].ulObject].szSource,
                !bReport || a_bProduct[n] || setProductKeys.count(szKey), a_bTool[n] || setToolKeys.count(szKey));
    }
    for (const auto& [szKeyObj, szName] : mapInlinedNames) {
        // Searched from the end, because the key in front can contain a path and the number is
        // what was added last.
        const size_t ulHash = szKeyObj.rfind('#');
        const std::string szKey = szKeyObj.substr(0, ulHash);
        const size_t ulO = std::stoul(szKeyObj.substr(ulHash + 1));
        const std::string szMangled = szKey.rfind("G:", 0) == 0 ? szKey.substr(2) : szName;
        const bool bReport = fn_bReportable(szMangled, szName);
        // Where the routine was also emitted, this is the same key as its node's and the marks are
        // joined; where it was not, the entry is made here.
        fn_vAdd(szKey, szName, a_stObjects[ulO].szSource, !bReport || setProductKeys.count(szKey) > 0, setToolKeys.count(szKey) > 0);
    }
    std::vector<tdstRoutineReach> a_stOut;
    for (auto& [szKey, st] : mapOut) a_stOut.push_back(st);
    // Sorting by name and then source keeps the copies of a name side by side and the order the
    // same from run to run.
    std::sort(a_stOut.begin(), a_stOut.end(), [](const tdstRoutineReach& a, const tdstRoutineReach& b) {
        return std::tie(a.szName, a.szSource) < std::tie(b.szName, b.szSource);
    });
    return a_stOut;
}

// Finds the object files under the build folder, works out target and source from each path, and
// then reads build.ninja to see which programs and libraries an object ends up in. The result is
// what fn_a_stRoutineReach takes as its first argument.
std::vector<tdstObjectFile> fn_a_stProductObjects(const fs::path& binaryDir, const fs::path& sourceDir)
{
    std::vector<tdstObjectFile> a_stOut;
    std::error_code ec;
    for (auto it = fs::recursive_directory_iterator(binaryDir, ec); it != fs::recursive_directory_iterator(); it.increment(ec)) {
        if (ec) break;
        const fs::path rel = fs::relative(it->path(), binaryDir);
        const std::string szRel = rel.generic_string();
        if (it->is_directory()) {
            // Only folders directly under the build folder are passed over; one of the same name
            // deeper down is still searched.
            if (it.depth() == 0 && (szRel == "tests" || szRel == "bench" || szRel == "fuzz" || szRel == "game" || szRel == "Testing"))
                it.disable_recursion_pending();
            continue;
        }
        if (it->path().extension() != ".o") continue;
        // <dir>/CMakeFiles/<target>.dir/<source>.o
        const size_t ulCm = szRel.find("CMakeFiles/");
        if (ulCm == std::string::npos) continue;
        const std::string szDir = szRel.substr(0, ulCm);
        const size_t ulDot = szRel.find(".dir/", ulCm);
        if (ulDot == std::string::npos) continue;
        // The text between "CMakeFiles/", 11 characters, and ".dir/", 5 characters. For
        // lib/CMakeFiles/core.dir/a/b.cpp.o this gives target "core", source "a/b.cpp" once ".o"
        // is dropped, and with the folder in front the path lib/a/b.cpp.
        const std::string szTarget = szRel.substr(ulCm + 11, ulDot - ulCm - 11);
        std::string szSource = szRel.substr(ulDot + 5);
        szSource.resize(szSource.size() - 2);
        // CMake writes a source outside the folder with "__" for "..".
        std::string szPath = szDir + szSource;
        // "lib/__/shared/x.cpp" becomes "lib/../shared/x.cpp", which lexically_normal below
        // shortens to "shared/x.cpp". The loop ends because the replacement never contains the
        // text searched for.
        for (size_t p; (p = szPath.find("__/")) != std::string::npos;) szPath.replace(p, 3, "../");
        // A source the build generates lies in the build folder.
        fs::path source = (sourceDir / szPath).lexically_normal();
        std::string szSourceRel;
        // The source folder is tried before the build folder. An object whose source is in
        // neither, such as one left behind after its source was deleted, is skipped, so old code
        // can't count as part of the product.
        if (fs::exists(source)) szSourceRel = fs::relative(source, sourceDir).generic_string();
        else if (fs::exists(binaryDir / szPath)) szSourceRel = fs::path(szPath).lexically_normal().generic_string();
        else continue;
        const bool bTool = szSourceRel.rfind("tools/dataset/", 0) == 0 || szSourceRel.rfind("tools/lobby/", 0) == 0;
        a_stOut.push_back({it->path(), szTarget, szSourceRel, bTool, {}});
    }
    // The programs and libraries each object is linked into, from the build's
    // own link steps: its objects and the static libraries it names.
    std::ifstream in(binaryDir / "build.ninja");
    // Static libraries are kept apart because they are not units themselves: their objects belong
    // to whatever links the library. If build.ninja can't be opened, no line is read, the units
    // stay empty and names resolve across all objects.
    std::unordered_map<std::string, std::vector<std::string>> mapArchive;
    std::vector<std::pair<std::string, std::vector<std::string>>> a_stLinks;   // unit, inputs
    for (std::string szLine; std::getline(in, szLine);) {
        if (szLine.rfind("build ", 0) != 0) continue;
        const size_t ulColon = szLine.find(": ");
        if (ulColon == std::string::npos) continue;
        std::istringstream ls(szLine.substr(ulColon + 2));
        std::string szRule;
        ls >> szRule;
        // Only link steps matter here. In "build libx.a: CXX_STATIC_LIBRARY_LINKER__x a.o b.o ||
        // dep" the output is "libx.a", after the 6 characters of "build ", and the inputs are a.o
        // and b.o.
        if (szRule.find("_LINKER__") == std::string::npos) continue;
        const std::string szOut = szLine.substr(6, ulColon - 6);
        std::vector<std::string> a_szIn;
        for (std::string sz; ls >> sz;) {
            // What follows the double bar merely has to be built earlier and isn't linked in. The
            // single bar is just skipped, as the inputs behind it can include the libraries.
            if (sz == "||") break;
            if (sz != "|") a_szIn.push_back(sz);
        }
        if (szRule.find("STATIC_LIBRARY") != std::string::npos) mapArchive[szOut] = a_szIn;
        else a_stLinks.emplace_back(szOut, a_szIn);
    }
    std::unordered_map<std::string, std::vector<std::string>> mapUnits;   // object -> units
    // Done after the whole file is read, since a program's line may come before that of a library
    // it uses. An object linked into several programs collects all of them.
    for (const auto& [szUnit, a_szIn] : a_stLinks)
        for (const std::string& sz : a_szIn) {
            auto it = mapArchive.find(sz);
            if (it == mapArchive.end()) mapUnits[sz].push_back(szUnit);
            else for (const std::string& szO : it->second) mapUnits[szO].push_back(szUnit);
        }
    for (tdstObjectFile& st : a_stOut) {
        // build.ninja names objects relative to the build folder, so the path is brought to that
        // form for the lookup.
        auto it = mapUnits.find(fs::relative(st.path, binaryDir).generic_string());
        if (it != mapUnits.end()) st.a_szUnits = it->second;
    }
    // The order in which a folder is listed is unspecified; sorting makes node numbers, and with
    // them the paths shown, the same on each run over the same build.
    std::sort(a_stOut.begin(), a_stOut.end(), [](const tdstObjectFile& a, const tdstObjectFile& b) { return a.path < b.path; });
    return a_stOut;
}
