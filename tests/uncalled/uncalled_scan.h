// tests/uncalled/uncalled_scan.h — the routines of the product's sources
// its programs cannot reach (uncalled_graph.h reads that from the compiled
// objects). Tests do not count as callers; the tree's list of routines kept
// uncalled on purpose, each with its reason, is checked against what is
// found.
#pragma once
#include "uncalled_graph.h"

#include <filesystem>
#include <map>
#include <set>
#include <string>
#include <vector>

struct tdstUncalledRoutine {
    std::string szName;
    std::string szFile;        // relative to the source root, the first definition
};

// Product files of a tree: C and C++ sources and headers, leaving out the
// tests, benches, fuzz targets, build folders and hidden folders.
std::vector<std::string> fn_a_szProductFiles(const std::filesystem::path& sourceRoot);

// The routines the files define, by their last name, with the files that
// define one of that name.
std::map<std::string, std::set<std::string>> fn_mapDefinedNames(const std::filesystem::path& sourceRoot,
                                                                const std::vector<std::string>& a_szFiles);

// By reachability (uncalled_graph.h): the routines of our sources the
// product's entries do not reach (a tool's own, also not its tool's main),
// by qualified name; and the inline routines of headers no compiled code
// uses, by their last name.
std::vector<tdstUncalledRoutine> fn_a_stUncalled(const std::vector<tdstRoutineReach>& a_stReach,
                                                 const std::map<std::string, std::set<std::string>>& mapDefined);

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
// kept ones the product reaches now (with the chain that reaches them, from
// mapWhy) or that no source defines, entries without a why. A kept routine
// this build leaves out (a backend not configured) is no problem.
std::vector<std::string> fn_a_szCheckAgainstList(const std::vector<tdstUncalledRoutine>& a_stFound,
                                                 const std::map<std::string, tdstKeptEntry>& mapKept,
                                                 const std::map<std::string, std::set<std::string>>& mapDefined,
                                                 const std::map<std::string, std::string>& mapWhy);

// The product's build against the tree's list: every problem found, and
// how many entries still wait (reason pending).
std::vector<std::string> fn_a_szCheckProduct(const std::filesystem::path& sourceRoot, const std::filesystem::path& binaryDir,
                                             long& lPending);
