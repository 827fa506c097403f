// tests/uncalled/uncalled_scan.h — finds the routines the product defines
// and never names again: no call, no table entry, no address taken. Tests
// do not count as callers; the tree's list of routines kept uncalled on
// purpose, each with its reason, is checked against what is found.
#pragma once
#include <filesystem>
#include <map>
#include <string>
#include <vector>

struct tdstUncalledRoutine {
    std::string szName;
    std::string szFile;        // relative to the source root, the first definition
};

// Product files of a tree: C and C++ sources and headers, leaving out the
// tests, benches, fuzz targets, build folders and hidden folders.
std::vector<std::string> fn_a_szProductFiles(const std::filesystem::path& sourceRoot);

// The routines defined in the files (by name) that no file names outside
// their own definitions, sorted by name; `main` is never one.
std::vector<tdstUncalledRoutine> fn_a_stFindUncalled(const std::filesystem::path& sourceRoot,
                                                      const std::vector<std::string>& a_szFiles);

struct tdstKeptEntry {
    // `no-caller` (nothing in the game calls it, by design), `by-name` (found
    // by its name from outside), `observe` (a stand-in's inspection, read by
    // tests), `drive` (a stand-in's handle by which tests play the user, the
    // clock, the network or the hardware), `fixture` (a data-set writer's
    // piece that tests build their files with), or `pending` (a caller still
    // to be given, or
    // a routine still to be judged): counted, so the list can only shrink.
    std::string szReason;
    std::string szWhy;
    int iLine = 0;
};

// Reads the kept list: `name reason why...` per line, `#` comments. Lines
// it cannot take go to a_szErrors with their line number.
std::map<std::string, tdstKeptEntry> fn_mapReadKeptList(const std::filesystem::path& listFile,
                                                        std::vector<std::string>& a_szErrors);

// The problems of a tree against its list: routines found but not kept,
// kept ones that now have a caller or no definition, entries without a why.
std::vector<std::string> fn_a_szCheckAgainstList(const std::vector<tdstUncalledRoutine>& a_stFound,
                                                 const std::map<std::string, tdstKeptEntry>& mapKept);
