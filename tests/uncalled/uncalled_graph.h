// tests/uncalled/uncalled_graph.h — which routines the programs can reach,
// read from the compiled objects: every reference the compiler and the
// assembler left (calls, addresses in tables, vtables, strings a module is
// looked up by) is an edge, names resolve as the linker resolves them, and
// inlined calls count through the objects' debug information. A routine the
// entries cannot reach is uncalled, whatever other routine shares its name.
#pragma once
#include <filesystem>
#include <map>
#include <set>
#include <string>
#include <vector>

struct tdstObjectFile {
    std::filesystem::path path;
    std::string szModule;      // the program or library it is built into
    std::string szSource;      // relative to the source root
    bool bTool = false;        // a tool's own code (the data-set writer, the lobby)
    // The programs and libraries it is linked into: a name resolves there
    // first. None: names resolve across all objects.
    std::vector<std::string> a_szUnits;
};

struct tdstEntryPoints {
    // Modules whose `main` is an entry of the product, and of the tools.
    std::vector<std::string> a_szProductMains;
    std::vector<std::string> a_szToolMains;
    // Modules whose whole export table is an entry of the product.
    std::vector<std::string> a_szEntryTables;
};

struct tdstRoutineReach {
    std::string szName;        // qualified, without parameters
    std::string szSource;      // a source whose object carries it
    bool bProduct = false;     // the product's entries reach it
    bool bTool = false;        // the tools' mains reach it
};

// Every routine the objects carry, emitted or inlined only, and which
// entries reach it. Unreadable objects go to a_szErrors. For each name of
// p_mapWhy the product reaches, its value becomes the chain of references
// from an entry to it. p_mapCallers gets, for each routine the product
// does not reach, the routines not reached either that call it.
std::vector<tdstRoutineReach> fn_a_stRoutineReach(const std::vector<tdstObjectFile>& a_stObjects,
                                                  const tdstEntryPoints& stEntries,
                                                  std::vector<std::string>& a_szErrors,
                                                  std::map<std::string, std::string>* p_mapWhy = nullptr,
                                                  std::map<std::string, std::set<std::string>>* p_mapCallers = nullptr);

// The product's and the tools' objects of a build folder, named after the
// sources they are compiled from; tests, benches and fuzz targets left out,
// as are objects whose source is gone.
std::vector<tdstObjectFile> fn_a_stProductObjects(const std::filesystem::path& binaryDir,
                                                  const std::filesystem::path& sourceDir);
