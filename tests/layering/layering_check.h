// tests/layering/layering_check.h — the layering rules, checked over what
// CMake makes of a tree and over the symbols of its built libraries; the
// game's tree and the small planted fixtures go through the same check.
#pragma once
#include "cmake_model.h"

#include <filesystem>
#include <string>
#include <vector>

// Rooms lowest first, each the folders (relative to the source root) that
// stand on one rank; the longest folder prefix places a file.
using tdstLayerTable = std::vector<std::vector<std::string>>;

// Every file of the tree the check reads, relative to sourceDir, sorted:
// build folders, hidden folders and the CMake helpers left out.
std::vector<std::string> fn_a_szTreeFiles(const std::filesystem::path& sourceDir, const std::filesystem::path& buildDir);

// The room of a path relative to the source root, -1 when no folder holds it.
int fn_iRoomOf(const tdstLayerTable& a_a_szRooms, const std::string& szRelative);

enum class eLayeringKind {
    Include,          // a file includes a header of a higher room
    IncludeFolder,    // a target's include path names a folder of a higher room
    Link,             // a target links a target of a higher room
    Symbol,           // a static library uses a symbol only a higher room defines
    LinkCircle,
    IncludeCircle,
    SymbolCircle,
    SplitLibrary,     // a target builds folders of more than one room
    Count
};
const char* fn_szKindName(eLayeringKind eKind);

struct tdstLayeringViolation {
    eLayeringKind eKind;
    int iRoom;                     // the room that reaches up; a circle's lowest
    std::string szText;
    bool bWithinOneRoom = false;   // a circle whose libraries all share one room
};

struct tdstLayeringResult {
    std::vector<tdstLayeringViolation> a_stViolations;
    int iFilesScanned = 0;
    int iArchivesRead = 0;
    size_t ulSymbolsRead = 0;
    std::vector<std::string> a_szMissingArchives;    // static libraries not built
};

// Static libraries are read at the model's artifact paths moved from the
// model's build folder to archiveRoot (where the tree was really built).
tdstLayeringResult fn_stCheckLayering(const tdstCMakeModel& stModel, const tdstLayerTable& a_a_szRooms,
                                      const std::filesystem::path& archiveRoot, const std::filesystem::path& nm);

// Whether DM_LAYERING_REPORT asks for every violation to be printed.
bool fn_bReportEveryViolation();

// A count per kind, then the violations, at most iMostPerKind of each
// (every one when iMostPerKind < 0).
std::string fn_szLayeringReport(const std::vector<tdstLayeringViolation>& a_stViolations, int iMostPerKind);
