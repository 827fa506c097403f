// tests/layering/layering_check.h — the layering rules, checked over what
// CMake makes of a tree, over what the compiler read for each object (its
// dependency output) and over the symbols of its built libraries; the
// game's tree and the small planted fixtures go through the same check.
#pragma once
#include "cmake_model.h"

#include <filesystem>
#include <string>
#include <string_view>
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
    Include,          // a file includes a header of a higher room, as written or as the compiler read it
    IncludeFolder,    // a target's include path names a folder of a higher room
    Link,             // a target links a target of a higher room, by name or by its file
    Symbol,           // a library uses a symbol (weak ones too) only a higher room defines
    LinkCircle,
    IncludeCircle,
    SymbolCircle,
    SplitLibrary,     // a target builds folders of more than one room
    FolderOrder,      // inside a room, a file or an object of an ordered folder reaches a folder after it
    Door,             // a room above reaches a doored room's folders past its face
    Count
};
const char* fn_szKindName(eLayeringKind eKind);

// A room whose rooms above may reach only its face folder; the trusted
// folders (its tests, benches and tools) may reach everything of it.
struct tdstLayeringDoor {
    std::string szRoom;
    std::string szFace;
    std::vector<std::string> a_szTrusted;
};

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
    int iSharedLibrariesRead = 0;
    int iUnitsRead = 0;                               // objects whose dependency lists were read
    int iObjectsRead = 0;                             // objects whose symbols were read
    size_t ulSymbolsRead = 0;
    std::vector<std::string> a_szUnread;             // libraries not built, tools that failed
};

struct tdstLayeringTools {
    std::filesystem::path nm;
    std::filesystem::path ninja;                      // the build's, for its record of each object's dependencies;
                                                      // empty for a build by another generator
};

// Libraries are read at the model's artifact paths moved from the model's
// build folder to builtDir (where the tree was really built, with Ninja),
// and the compiler's dependency lists from that build's record.
// a_a_szFolderOrder ranks folders inside a room, lowest first, the same
// way: a file of one includes, and an object of one uses the symbols of,
// only its own rank and those before it; folders it leaves out are free.
// Past a door, a file of a room above includes, an object of it reads as
// compiled (through the face too) or uses as a symbol (one that only the
// doored room's private objects define and its face never names), and a
// target of it has on its include path, nothing of the doored room outside
// the face. The objects' symbols also count for their OBJECT libraries.
tdstLayeringResult fn_stCheckLayering(const tdstCMakeModel& stModel, const tdstLayerTable& a_a_szRooms,
                                      const std::filesystem::path& builtDir, const tdstLayeringTools& stTools,
                                      const tdstLayerTable& a_a_szFolderOrder = {},
                                      const std::vector<tdstLayeringDoor>& a_stDoors = {});

// The build's Ninja, or empty where the generator is another (whose make
// program must not be handed Ninja's tools).
inline std::filesystem::path fn_ninjaOf(std::string_view szGenerator, const char* szMakeProgram)
{
    return szGenerator.find("Ninja") != std::string_view::npos ? std::filesystem::path(szMakeProgram) : std::filesystem::path();
}

// Whether DM_LAYERING_REPORT asks for every violation to be printed.
bool fn_bReportEveryViolation();

// A count per kind, then the violations, at most iMostPerKind of each
// (every one when iMostPerKind < 0).
std::string fn_szLayeringReport(const std::vector<tdstLayeringViolation>& a_stViolations, int iMostPerKind);
