// tests/layering/cmake_model.h — what CMake itself makes of a source tree:
// its targets, their sources, include folders, direct links and archives,
// read from a configure of the tree with a file-API query and a link graph.
#pragma once
#include <filesystem>
#include <map>
#include <string>
#include <vector>

struct tdstModelInclude {
    std::filesystem::path folder;   // absolute
    std::string szFrom;             // "file:line" of the command that put it there
};

struct tdstModelSource {
    std::string szPath;             // relative to the source root
    int iGroup = -1;                // index into the target's include groups
};

struct tdstModelTarget {
    std::string szName;
    std::string szType;                                   // STATIC_LIBRARY, EXECUTABLE, ...
    std::string szFolder;                                 // of its CMakeLists.txt, relative ("" at the top)
    std::vector<tdstModelSource> a_stSources;             // those inside the source root
    std::vector<std::vector<tdstModelInclude>> a_a_stIncludeGroups;   // one include path per compile group
    std::vector<std::string> a_szLinks;                   // targets it links directly, through interface libraries,
                                                          // by name or by file (a path, an -l flag)
    std::map<std::string, std::string> mapDependencyFrom; // target -> "file:line" of the command that asked for it,
                                                          // or the file or flag it was linked by
    std::filesystem::path archive;                        // a static library's file, absolute
    std::filesystem::path sharedLibrary;                  // a shared or module library's file, absolute
    bool fn_bIsLibrary() const;
};

struct tdstCMakeModel {
    std::filesystem::path sourceDir;
    std::filesystem::path buildDir;
    std::vector<tdstModelTarget> a_stTargets;             // by name
    const tdstModelTarget* fn_pFind(const std::string& szName) const;
};

struct tdstConfigureTools {
    std::filesystem::path cmake;                          // the cmake program
    std::vector<std::string> a_szArgs;                    // generator, compilers, cache entries
    // A build folder of the same tree to start from: its cache and compiler
    // checks are copied, so the configure has the same options and finds
    // the same packages without probing again. Empty: a fresh configure.
    std::filesystem::path seedBuildDir;
};

// Configures sourceDir into the empty buildDir with the query and the link
// graph asked for, then reads both. Throws std::runtime_error with CMake's
// output when the configure fails.
tdstCMakeModel fn_stConfigureModel(const std::filesystem::path& sourceDir, const std::filesystem::path& buildDir,
                                   const tdstConfigureTools& stTools);
