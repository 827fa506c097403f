#include "layering_check.h"

#include "run_program.h"

#include <algorithm>
#include <array>
#include <cctype>
#include <cstring>
#include <cstdlib>
#include <cxxabi.h>
#include <fstream>
#include <functional>
#include <map>
#include <queue>
#include <set>
#include <sstream>
#include <unordered_map>

namespace fs = std::filesystem;

namespace {

constexpr const char* k_a_szKindNames[] = {
    "includes", "include folders", "links", "symbols",
    "link circles", "include circles", "symbol circles", "libraries across rooms", "folders out of order",
    "past a door",
};
static_assert(std::size(k_a_szKindNames) == size_t(eLayeringKind::Count));

// Whether a path relative to the source root lies in a folder (or is it).
bool fn_bInFolder(const std::string& szFolder, const std::string& szRelative)
{
    return szRelative == szFolder || szRelative.rfind(szFolder + "/", 0) == 0;
}

std::string fn_szFolderOf(const std::string& szRelative)
{
    return fs::path(szRelative).parent_path().generic_string();
}

std::string fn_szRoom(int iRoom)
{
    return "room " + std::to_string(iRoom);
}

std::string fn_szReadable(const std::string& szSymbol)
{
    int iStatus = 0;
    char* szPlain = abi::__cxa_demangle(szSymbol.c_str(), nullptr, nullptr, &iStatus);
    const std::string sz = iStatus == 0 && szPlain ? szPlain : szSymbol;
    std::free(szPlain);
    return sz;
}

enum class eIncludeLine { None, Written, Unread };

// One "#include" line: the name and whether it was quoted, or Unread for
// one whose name only the preprocessor knows (a macro). Written by hand: a
// regular expression over every line of the tree is slow in a sanitised build.
eIncludeLine fn_eIncludeLine(const std::string& szLine, std::string& szName, bool& bQuoted)
{
    size_t i = szLine.find_first_not_of(" \t");
    if (i == std::string::npos || szLine[i] != '#') return eIncludeLine::None;
    i = szLine.find_first_not_of(" \t", i + 1);
    if (i == std::string::npos || szLine.compare(i, 7, "include") != 0) return eIncludeLine::None;
    if (i + 7 < szLine.size() && szLine[i + 7] != ' ' && szLine[i + 7] != '\t' && szLine[i + 7] != '"' && szLine[i + 7] != '<')
        return eIncludeLine::None;   // #include_next, #includes...
    i = szLine.find_first_not_of(" \t", i + 7);
    if (i == std::string::npos) return eIncludeLine::None;
    if (szLine[i] != '"' && szLine[i] != '<') return eIncludeLine::Unread;
    bQuoted = szLine[i] == '"';
    const size_t ulEnd = szLine.find(bQuoted ? '"' : '>', i + 1);
    if (ulEnd == std::string::npos) return eIncludeLine::None;
    szName = szLine.substr(i + 1, ulEnd - i - 1);
    return eIncludeLine::Written;
}

bool fn_bCompiledExtension(const std::string& szExt)
{
    return szExt == ".cpp" || szExt == ".c" || szExt == ".cc" || szExt == ".cxx";
}

// Headers and their inline parts (.inl and the like) as well as sources.
bool fn_bSourceExtension(const std::string& szExt)
{
    static const std::set<std::string> k_setHeaders = {".h", ".hh", ".hpp", ".hxx", ".inl", ".ipp", ".tcc"};
    return fn_bCompiledExtension(szExt) || k_setHeaders.count(szExt) != 0;
}

// A path inside the source tree that the check reads, relative; "" for one
// outside it, in a build folder or in the project's CMake helpers.
std::string fn_szInTreeOf(const fs::path& path, const fs::path& sourceDir, const fs::path& buildDir)
{
    const fs::path stNormal = path.lexically_normal();
    const fs::path stInBuild = stNormal.lexically_relative(buildDir);
    if (!stInBuild.empty() && *stInBuild.begin() != "..") return "";
    const fs::path stRelative = stNormal.lexically_relative(sourceDir);
    if (stRelative.empty() || *stRelative.begin() == "..") return "";
    if (stRelative == ".") return ".";
    const std::string szFirst = stRelative.begin()->string();
    if (szFirst == "build" || szFirst.rfind('.', 0) == 0 || szFirst == "cmake") return "";
    return stRelative.generic_string();
}

// Libraries and what ties one to another, with the first evidence of each tie.
using tdstGraph = std::map<int, std::map<int, std::string>>;

class Checker {
public:
    Checker(const tdstCMakeModel& stModel, const tdstLayerTable& a_a_szRooms, const tdstLayerTable& a_a_szFolderOrder,
            const std::vector<tdstLayeringDoor>& a_stDoors)
        : m_stModel(stModel), m_a_a_szRooms(a_a_szRooms), m_a_a_szFolderOrder(a_a_szFolderOrder), m_a_stDoors(a_stDoors)
    {
    }

    tdstLayeringResult fn_stRun(const fs::path& builtDir, const tdstLayeringTools& stTools)
    {
        fn_vReadTree();
        fn_vPlaceTargets();
        fn_vCheckLinks();
        fn_vCheckIncludeFolders();
        fn_vCheckIncludes();
        fn_vCheckCompiledIncludes(builtDir, stTools.ninja);
        fn_vCheckSymbols(builtDir, stTools.nm);
        fn_vReportCircles(m_mapLinkGraph, eLayeringKind::LinkCircle, "links");
        fn_vReportCircles(m_mapIncludeGraph, eLayeringKind::IncludeCircle, "includes");
        fn_vReportCircles(m_mapSymbolGraph, eLayeringKind::SymbolCircle, "symbols");
        return std::move(m_stResult);
    }

private:
    const tdstCMakeModel& m_stModel;
    const tdstLayerTable& m_a_a_szRooms;
    const tdstLayerTable& m_a_a_szFolderOrder;
    const std::vector<tdstLayeringDoor>& m_a_stDoors;
    tdstLayeringResult m_stResult;
    std::set<std::string> m_setTreeFiles;                        // every file, relative
    std::vector<std::string> m_a_szSources;                      // headers, .inl and the like, sources
    std::map<std::string, std::string> m_mapHeaderByName;        // a header name found once in the tree
    std::set<std::pair<std::string, int>> m_setCompiled;         // (file, target compiling it)
    std::map<std::string, std::set<std::string>> m_mapIncludes;  // file -> the tree headers its written includes name
    std::map<std::string, int> m_mapUnreadLine;                  // file -> its first include only the preprocessor reads
    std::set<std::string> m_setReported;                         // include violations already given, by text
    std::vector<int> m_a_iTargetRoom;
    std::map<std::string, std::vector<int>> m_mapSourceOwners;   // file -> targets compiling it
    std::map<std::string, std::vector<int>> m_mapFolderOwners;   // folder -> targets with a source there
    std::map<std::string, std::vector<int>> m_mapFolderReaders;  // folder -> targets with it on their include path
    tdstGraph m_mapLinkGraph, m_mapIncludeGraph, m_mapSymbolGraph;
    // Each compiled object (as the build's record names it, relative to the
    // built folder), its target and the sources in it.
    struct tdstObject {
        std::string szPath;
        int iTarget;
        std::vector<std::string> a_szRoots;
    };
    std::vector<tdstObject> m_a_stObjects;
    mutable std::unordered_map<std::string, std::string> m_mapFolderInTree;   // include folder -> relative, "" outside
    mutable std::unordered_map<std::string, bool> m_mapOutsideFound;          // header outside the tree -> exists

    const tdstModelTarget& fn_stTarget(int i) const { return m_stModel.a_stTargets[size_t(i)]; }
    int fn_iRoom(const std::string& szRelative) const { return fn_iRoomOf(m_a_a_szRooms, szRelative); }
    int fn_iRank(const std::string& szRelative) const { return fn_iRoomOf(m_a_a_szFolderOrder, szRelative); }

    void fn_vAdd(eLayeringKind eKind, int iRoom, std::string szText)
    {
        m_stResult.a_stViolations.push_back({eKind, iRoom, std::move(szText)});
    }

    // The folder of a rank that holds a file.
    std::string fn_szRankedFolder(int iRank, const std::string& szRelative) const
    {
        for (const std::string& szFolder : m_a_a_szFolderOrder[size_t(iRank)])
            if (fn_bInFolder(szFolder, szRelative)) return szFolder;
        return "";
    }

    // A file of a ranked folder reaching a folder ranked after it.
    void fn_vCheckFolderOrder(const std::string& szFrom, const std::string& szTo, const std::string& szText)
    {
        const int iFrom = fn_iRank(szFrom), iTo = fn_iRank(szTo);
        if (iFrom < 0 || iTo <= iFrom) return;
        std::string szAll = szText + " (" + fn_szRankedFolder(iFrom, szFrom) + " reaches " + fn_szRankedFolder(iTo, szTo) + ")";
        if (m_setReported.insert(szAll).second) fn_vAdd(eLayeringKind::FolderOrder, fn_iRoom(szFrom), std::move(szAll));
    }

    // The door that szTo stands behind for szFrom, of room iFrom; null when
    // szFrom may reach it (its own room or one below, the face, a trusted folder).
    const tdstLayeringDoor* fn_pstDoorCrossed(int iFrom, const std::string& szFrom, const std::string& szTo) const
    {
        for (const tdstLayeringDoor& stDoor : m_a_stDoors) {
            if (!fn_bInFolder(stDoor.szRoom, szTo) || fn_bInFolder(stDoor.szFace, szTo)) continue;
            if (fn_bInFolder(stDoor.szRoom, szFrom) || iFrom <= fn_iRoom(stDoor.szRoom)) continue;
            if (std::any_of(stDoor.a_szTrusted.begin(), stDoor.a_szTrusted.end(),
                            [&](const std::string& szTrusted) { return fn_bInFolder(szTrusted, szFrom); }))
                continue;
            return &stDoor;
        }
        return nullptr;
    }

    void fn_vCheckDoor(int iFrom, const std::string& szFrom, const std::string& szTo, const std::string& szText)
    {
        const tdstLayeringDoor* pstDoor = fn_pstDoorCrossed(iFrom, szFrom, szTo);
        if (!pstDoor) return;
        std::string szAll = szText + " (past the door of " + pstDoor->szRoom + ", whose face is " + pstDoor->szFace + ")";
        if (m_setReported.insert(szAll).second) fn_vAdd(eLayeringKind::Door, iFrom, std::move(szAll));
    }

    std::string fn_szInTree(const fs::path& path) const
    {
        return fn_szInTreeOf(path, m_stModel.sourceDir, m_stModel.buildDir);
    }

    void fn_vReadTree()
    {
        for (const std::string& szRelative : fn_a_szTreeFiles(m_stModel.sourceDir, m_stModel.buildDir)) {
            m_setTreeFiles.insert(szRelative);
            const fs::path path = szRelative;
            const std::string szExt = path.extension().string();
            if (fn_bSourceExtension(szExt)) m_a_szSources.push_back(szRelative);
            if (fn_bSourceExtension(szExt) && !fn_bCompiledExtension(szExt)) {
                // A name met twice cannot say which header it means.
                auto [itName, bNew] = m_mapHeaderByName.emplace(path.filename().string(), szRelative);
                if (!bNew) itName->second.clear();
            }
        }
    }

    void fn_vPlaceTargets()
    {
        for (size_t i = 0; i < m_stModel.a_stTargets.size(); ++i) {
            const tdstModelTarget& stTarget = m_stModel.a_stTargets[i];
            std::map<int, std::string> mapRooms;   // room -> a folder of it
            for (const tdstModelSource& stSource : stTarget.a_stSources) {
                const std::string szFolder = fn_szFolderOf(stSource.szPath);
                m_mapSourceOwners[stSource.szPath].push_back(int(i));
                if (stSource.iGroup >= 0) m_setCompiled.emplace(stSource.szPath, int(i));
                std::vector<int>& a_iOwners = m_mapFolderOwners[szFolder];
                if (a_iOwners.empty() || a_iOwners.back() != int(i)) a_iOwners.push_back(int(i));
                if (const int iRoom = fn_iRoom(szFolder); iRoom >= 0) mapRooms.emplace(iRoom, szFolder);
            }
            std::set<std::string> setRead;
            for (const auto& a_stGroup : stTarget.a_a_stIncludeGroups)
                for (const tdstModelInclude& stInclude : a_stGroup)
                    if (const std::string szFolder = fn_szInTree(stInclude.folder); !szFolder.empty() && setRead.insert(szFolder).second)
                        m_mapFolderReaders[szFolder].push_back(int(i));
            // A target without sources of its own stands where its CMakeLists.txt does.
            m_a_iTargetRoom.push_back(mapRooms.empty() ? fn_iRoom(stTarget.szFolder) : mapRooms.rbegin()->first);
            // A test program may build a source of the layer it tests; a library is one room.
            if (mapRooms.size() > 1 && stTarget.fn_bIsLibrary()) {
                std::string szText = stTarget.szName + " builds folders of several rooms:";
                for (const auto& [iRoom, szFolder] : mapRooms) szText += " " + szFolder + " (" + fn_szRoom(iRoom) + ")";
                fn_vAdd(eLayeringKind::SplitLibrary, mapRooms.begin()->first, szText);
            }
        }
    }

    std::string fn_szTargetInRoom(int iTarget) const
    {
        return fn_stTarget(iTarget).szName + " (" + fn_szRoom(m_a_iTargetRoom[size_t(iTarget)]) + ")";
    }

    void fn_vCheckLinks()
    {
        for (size_t i = 0; i < m_stModel.a_stTargets.size(); ++i) {
            const tdstModelTarget& stTarget = m_stModel.a_stTargets[i];
            for (const std::string& szLinked : stTarget.a_szLinks) {
                const int iLinked = int(m_stModel.fn_pFind(szLinked) - m_stModel.a_stTargets.data());
                auto itFrom = stTarget.mapDependencyFrom.find(szLinked);
                const std::string szFrom = itFrom == stTarget.mapDependencyFrom.end() ? "" : ", " + itFrom->second;
                if (stTarget.fn_bIsLibrary() && fn_stTarget(iLinked).fn_bIsLibrary())
                    m_mapLinkGraph[int(i)].emplace(iLinked, "links " + szLinked + szFrom);
                if (m_a_iTargetRoom[size_t(iLinked)] > m_a_iTargetRoom[i])
                    fn_vAdd(eLayeringKind::Link, m_a_iTargetRoom[i],
                            fn_szTargetInRoom(int(i)) + " links " + fn_szTargetInRoom(iLinked) + szFrom);
            }
        }
    }

    void fn_vCheckIncludeFolders()
    {
        for (size_t i = 0; i < m_stModel.a_stTargets.size(); ++i) {
            std::set<std::string> setSeen;
            for (const auto& a_stGroup : m_stModel.a_stTargets[i].a_a_stIncludeGroups)
                for (const tdstModelInclude& stInclude : a_stGroup) {
                    const std::string szFolder = fn_szInTree(stInclude.folder);
                    if (szFolder.empty() || !setSeen.insert(szFolder).second) continue;
                    fn_vCheckDoor(m_a_iTargetRoom[i], m_stModel.a_stTargets[i].szFolder, szFolder,
                                  fn_szTargetInRoom(int(i)) + " has include folder " + szFolder + ", " + stInclude.szFrom);
                    const int iRoom = fn_iRoom(szFolder);
                    if (iRoom >= 0 && iRoom <= m_a_iTargetRoom[i]) continue;
                    const std::string szWhere = iRoom < 0 ? "no room" : fn_szRoom(iRoom);
                    fn_vAdd(eLayeringKind::IncludeFolder, m_a_iTargetRoom[i],
                            fn_szTargetInRoom(int(i)) + " has include folder " + szFolder + " (" + szWhere + "), " + stInclude.szFrom);
                }
        }
    }

    // The tree header an include names, as the compiler would find it on
    // this include path; "" when it finds none there, or one outside the tree.
    std::string fn_szResolve(const std::string& szFile, const std::string& szName, bool bQuoted,
                             const std::vector<const tdstModelInclude*>& a_pstPath) const
    {
        if (bQuoted) {
            const std::string szFolder = fn_szFolderOf(szFile);
            if (const std::string sz = fn_szFind(szFolder.empty() ? "." : szFolder, m_stModel.sourceDir / szFolder, szName); sz != "-")
                return sz;
        }
        for (const tdstModelInclude* pstInclude : a_pstPath) {
            auto it = m_mapFolderInTree.find(pstInclude->folder.native());
            if (it == m_mapFolderInTree.end())
                it = m_mapFolderInTree.emplace(pstInclude->folder.native(), fn_szInTree(pstInclude->folder)).first;
            if (const std::string sz = fn_szFind(it->second, pstInclude->folder, szName); sz != "-") return sz;
        }
        return "";
    }

    // Looks for a header in one folder (szRelative "" when outside the tree):
    // the tree header, "" for one found outside the tree, "-" for none.
    std::string fn_szFind(const std::string& szRelative, const fs::path& folder, const std::string& szName) const
    {
        const bool bPlain = szName.find("..") == std::string::npos && szName.find("./") == std::string::npos;
        if (!szRelative.empty() && bPlain) {
            const std::string sz = szRelative == "." ? szName : szRelative + "/" + szName;
            return m_setTreeFiles.count(sz) ? sz : "-";
        }
        const fs::path candidate = folder / szName;
        const std::string szInTree = fn_szInTree(candidate);
        if (!szInTree.empty()) return m_setTreeFiles.count(szInTree) ? szInTree : "-";
        auto it = m_mapOutsideFound.find(candidate.native());
        if (it == m_mapOutsideFound.end()) {
            std::error_code ec;
            it = m_mapOutsideFound.emplace(candidate.native(), fs::is_regular_file(candidate, ec)).first;
        }
        return it->second ? "" : "-";
    }

    // Each include path the file is compiled with: its targets' for a
    // source, its folder's targets' for a header, else those of the targets
    // that read its folder.
    std::vector<std::vector<const tdstModelInclude*>> fn_a_a_pstPathsOf(const std::string& szFile) const
    {
        std::vector<std::vector<const tdstModelInclude*>> a_a_pstPaths;
        if (auto it = m_mapSourceOwners.find(szFile); it != m_mapSourceOwners.end()) {
            for (int iTarget : it->second) {
                const tdstModelTarget& stTarget = fn_stTarget(iTarget);
                for (const tdstModelSource& stSource : stTarget.a_stSources) {
                    if (stSource.szPath != szFile || stSource.iGroup < 0) continue;
                    std::vector<const tdstModelInclude*> a_pstPath;
                    for (const tdstModelInclude& stInclude : stTarget.a_a_stIncludeGroups[size_t(stSource.iGroup)])
                        a_pstPath.push_back(&stInclude);
                    a_a_pstPaths.push_back(std::move(a_pstPath));
                }
            }
            return a_a_pstPaths;
        }
        const std::string szFolder = fn_szFolderOf(szFile);
        const std::vector<int>* pa_iTargets = nullptr;
        if (auto it = m_mapFolderOwners.find(szFolder); it != m_mapFolderOwners.end()) {
            pa_iTargets = &it->second;
        } else if (auto itReaders = m_mapFolderReaders.find(szFolder); itReaders != m_mapFolderReaders.end()) {
            pa_iTargets = &itReaders->second;
        } else {
            return a_a_pstPaths;
        }
        for (int iTarget : *pa_iTargets) {
            std::vector<const tdstModelInclude*> a_pstPath;
            for (const auto& a_stGroup : fn_stTarget(iTarget).a_a_stIncludeGroups)
                for (const tdstModelInclude& stInclude : a_stGroup) a_pstPath.push_back(&stInclude);
            a_a_pstPaths.push_back(std::move(a_pstPath));
        }
        return a_a_pstPaths;
    }

    // The libraries a file belongs to: those compiling it, or for a header
    // those with sources in its folder.
    std::vector<int> fn_a_iLibrariesOf(const std::string& szFile, bool bHeader) const
    {
        std::vector<int> a_iLibraries;
        const auto& mapOwners = bHeader ? m_mapFolderOwners : m_mapSourceOwners;
        if (auto it = mapOwners.find(bHeader ? fn_szFolderOf(szFile) : szFile); it != mapOwners.end())
            for (int iTarget : it->second)
                if (fn_stTarget(iTarget).fn_bIsLibrary()) a_iLibraries.push_back(iTarget);
        return a_iLibraries;
    }

    // One include of szHeader by szFile (szWhere says where): a violation
    // when it reaches up from iFrom, a tie between their libraries.
    void fn_vInclude(const std::string& szFile, int iFrom, const std::string& szWhere, const std::string& szHeader,
                     const std::string& szHow)
    {
        const int iTo = fn_iRoom(szHeader);
        if (iTo > iFrom) {
            std::string szText = szWhere + " includes " + szHeader + szHow + " (" + fn_szRoom(iFrom) + " reaches " + fn_szRoom(iTo) + ")";
            if (m_setReported.insert(szText).second) fn_vAdd(eLayeringKind::Include, iFrom, std::move(szText));
        }
        fn_vCheckFolderOrder(szFile, szHeader, szWhere + " includes " + szHeader + szHow);
        fn_vCheckDoor(iFrom, szFile, szHeader, szWhere + " includes " + szHeader + szHow);
        const std::vector<int> a_iToLibraries = fn_a_iLibrariesOf(szHeader, true);
        for (int iFromLibrary : fn_a_iLibrariesOf(szFile, !m_mapSourceOwners.count(szFile))) {
            if (std::count(a_iToLibraries.begin(), a_iToLibraries.end(), iFromLibrary)) continue;
            for (int iToLibrary : a_iToLibraries)
                m_mapIncludeGraph[iFromLibrary].emplace(iToLibrary, szWhere + " includes " + szHeader + szHow);
        }
    }

    // The includes as written, each resolved over the include paths the
    // file is compiled with.
    void fn_vCheckIncludes()
    {
        for (const std::string& szFile : m_a_szSources) {
            ++m_stResult.iFilesScanned;
            const int iFrom = fn_iRoom(szFile);
            const auto a_a_pstPaths = fn_a_a_pstPathsOf(szFile);
            std::ifstream stFile(m_stModel.sourceDir / szFile);
            std::string szLine, szName;
            bool bQuoted = false;
            for (int iLine = 1; std::getline(stFile, szLine); ++iLine) {
                const eIncludeLine eLine = fn_eIncludeLine(szLine, szName, bQuoted);
                if (eLine == eIncludeLine::Unread) m_mapUnreadLine.emplace(szFile, iLine);
                if (eLine != eIncludeLine::Written) continue;
                std::set<std::string> setHeaders;
                for (const auto& a_pstPath : a_a_pstPaths)
                    if (std::string sz = fn_szResolve(szFile, szName, bQuoted, a_pstPath); !sz.empty()) setHeaders.insert(sz);
                // A file no target compiles or reads: the header of that name, if only one.
                if (a_a_pstPaths.empty()) {
                    if (std::string sz = fn_szResolve(szFile, szName, bQuoted, {}); !sz.empty()) {
                        setHeaders.insert(sz);
                    } else if (auto it = m_mapHeaderByName.find(fs::path(szName).filename().string());
                               it != m_mapHeaderByName.end() && !it->second.empty()) {
                        setHeaders.insert(it->second);
                    }
                }
                const std::string szWhere = szFile + ":" + std::to_string(iLine);
                for (const std::string& szHeader : setHeaders) {
                    m_mapIncludes[szFile].insert(szHeader);
                    fn_vInclude(szFile, iFrom, szWhere, szHeader, "");
                }
            }
        }
    }

    // What the compiler really read for each object, from the build's record
    // of its dependency output: a tree file none of the written includes
    // explains came through an include only the preprocessor could read (a
    // macro, a computed name), and is checked against the room of the file
    // that holds such an include, or of the object's sources.
    void fn_vCheckCompiledIncludes(const fs::path& builtDir, const fs::path& ninja)
    {
        if (ninja.empty()) {
            m_stResult.a_szUnread.push_back("(what the compiler read: only a Ninja build keeps a record of it)");
            return;
        }
        tdstRunOptions stOptions;
        stOptions.a_szArgs = {"-C", builtDir.string(), "-t", "deps"};
        stOptions.timeLimit = std::chrono::minutes(2);
        const tdstRunResult stRun = fn_stRunProgram(ninja, stOptions);
        if (stRun.iExitCode != 0) {
            m_stResult.a_szUnread.push_back("(" + ninja.string() + " -t deps failed: " + stRun.szStdout + stRun.szStderr + ")");
            return;
        }
        std::unordered_map<std::string, std::string> mapInTree;   // dependency as written -> relative, "" outside
        std::istringstream stLines(stRun.szStdout);
        int iTarget = -1;
        std::string szObject;
        std::vector<std::string> a_szRead;
        for (std::string szLine; std::getline(stLines, szLine);) {
            if (szLine.empty()) continue;
            if (szLine[0] != ' ') {
                // "object: #deps n, deps mtime t (VALID)"; CMake puts a target's objects in CMakeFiles/<target>.dir/.
                if (iTarget >= 0) fn_vCheckUnit(iTarget, a_szRead, szObject);
                iTarget = -1;
                a_szRead.clear();
                const size_t ulColon = szLine.find(": #deps");
                szObject = szLine.substr(0, ulColon);
                const size_t ulDir = szLine.rfind("CMakeFiles/", ulColon);
                const size_t ulEnd = ulDir == std::string::npos ? ulDir : szLine.find(".dir/", ulDir);
                if (ulColon == std::string::npos || ulEnd == std::string::npos) continue;
                if (const tdstModelTarget* pst = m_stModel.fn_pFind(szLine.substr(ulDir + 11, ulEnd - ulDir - 11)))
                    iTarget = int(pst - m_stModel.a_stTargets.data());
                continue;
            }
            if (iTarget < 0) continue;
            const std::string szDependency = szLine.substr(szLine.find_first_not_of(' '));
            auto it = mapInTree.find(szDependency);
            if (it == mapInTree.end()) {
                const fs::path path = fs::path(szDependency).is_absolute() ? fs::path(szDependency) : builtDir / szDependency;
                it = mapInTree.emplace(szDependency, fn_szInTree(path)).first;
            }
            if (!it->second.empty()) a_szRead.push_back(it->second);
        }
        if (iTarget >= 0) fn_vCheckUnit(iTarget, a_szRead, szObject);
    }

    void fn_vCheckUnit(int iTarget, const std::vector<std::string>& a_szRead, const std::string& szObject)
    {
        ++m_stResult.iUnitsRead;
        const std::set<std::string> setRead(a_szRead.begin(), a_szRead.end());
        std::vector<std::string> a_szRoots;   // the target's sources in the object (several in a unity build)
        int iRoom = -1;
        for (const std::string& szFile : setRead)
            if (m_setCompiled.count({szFile, iTarget})) {
                a_szRoots.push_back(szFile);
                const int iFileRoom = fn_iRoom(szFile);
                if (iFileRoom >= 0 && (iRoom < 0 || iFileRoom < iRoom)) iRoom = iFileRoom;
            }
        if (iRoom < 0) return;
        m_a_stObjects.push_back({szObject, iTarget, a_szRoots});
        // Past a door nothing is read, not even through the face's own includes.
        for (const std::string& szFile : setRead)
            for (const std::string& szRoot : a_szRoots)
                fn_vCheckDoor(fn_iRoom(szRoot), szRoot, szFile, "the object of " + szRoot + " reads " + szFile + " as the compiler read it");
        // What the written includes explain, from the sources on.
        std::set<std::string> setExplained;
        std::vector<std::string> a_szOpen = a_szRoots;
        while (!a_szOpen.empty()) {
            const std::string szFile = std::move(a_szOpen.back());
            a_szOpen.pop_back();
            if (!setExplained.insert(szFile).second) continue;
            if (auto it = m_mapIncludes.find(szFile); it != m_mapIncludes.end())
                for (const std::string& szHeader : it->second)
                    if (setRead.count(szHeader)) a_szOpen.push_back(szHeader);
        }
        std::vector<std::string> a_szUnexplained;
        for (const std::string& szFile : setRead)
            if (!setExplained.count(szFile)) a_szUnexplained.push_back(szFile);
        if (a_szUnexplained.empty()) return;
        // Only those no other unexplained file includes as written came in
        // through an unread include; the rest came with them.
        std::set<std::string> setCameWith;
        for (const std::string& szFile : a_szUnexplained)
            if (auto it = m_mapIncludes.find(szFile); it != m_mapIncludes.end())
                for (const std::string& szHeader : it->second)
                    if (szHeader != szFile) setCameWith.insert(szHeader);
        std::vector<std::string> a_szEntries;
        for (const std::string& szFile : a_szUnexplained)
            if (!setCameWith.count(szFile)) a_szEntries.push_back(szFile);
        if (a_szEntries.empty()) a_szEntries = a_szUnexplained;   // they include each other round
        std::vector<std::string> a_szUnreadIn;   // the files whose includes the scan could not read
        for (const std::string& szFile : setRead)
            if (m_mapUnreadLine.count(szFile)) a_szUnreadIn.push_back(szFile);
        // One such file is the one that included them; else the object answers for them.
        std::string szFrom = a_szRoots.front(), szWhere;
        int iFrom = iRoom;
        if (a_szUnreadIn.size() == 1) {
            szFrom = a_szUnreadIn.front();
            szWhere = szFrom + ":" + std::to_string(m_mapUnreadLine.at(szFrom));
            iFrom = fn_iRoom(szFrom);
        } else {
            for (const std::string& szRoot : a_szRoots) szWhere += (szWhere.empty() ? "" : " ") + szRoot;
            if (a_szRoots.size() > 1) szWhere = "the object of " + szWhere;
            for (size_t i = 0; i < a_szUnreadIn.size(); ++i)
                szWhere += (i ? ", " : " (through an include in ") + a_szUnreadIn[i] + (i + 1 == a_szUnreadIn.size() ? ")" : "");
        }
        for (const std::string& szHeader : a_szEntries) fn_vInclude(szFrom, iFrom, szWhere, szHeader, " as the compiler read it");
    }

    // Runs nm over the files (with its arguments before them) and hands on
    // each line's file, archive member ("" for none), symbol and type;
    // false when nm failed.
    bool fn_bReadSymbols(const fs::path& nm, std::vector<std::string> a_szArgs, const std::vector<std::string>& a_szFiles,
                         const std::function<void(const std::string&, const std::string&, const std::string&, char)>& fn_vSymbol)
    {
        if (a_szFiles.empty()) return true;
        tdstRunOptions stOptions;
        stOptions.a_szArgs = std::move(a_szArgs);
        stOptions.a_szArgs.insert(stOptions.a_szArgs.end(), a_szFiles.begin(), a_szFiles.end());
        stOptions.timeLimit = std::chrono::minutes(2);
        const tdstRunResult stRun = fn_stRunProgram(nm, stOptions);
        if (stRun.iExitCode != 0) {
            m_stResult.a_szUnread.push_back("(nm failed: " + stRun.szStderr + ")");
            return false;
        }
        std::istringstream stLines(stRun.szStdout);
        for (std::string szLine; std::getline(stLines, szLine);) {
            // "archive[member]: name type ..." or "library: name type ...".
            const size_t ulMember = szLine.find("]: ");
            const size_t ulColon = ulMember != std::string::npos ? ulMember + 1 : szLine.find(": ");
            if (ulColon == std::string::npos) continue;
            const size_t ulName = ulColon + 2;
            const size_t ulOpen = ulMember != std::string::npos ? szLine.rfind('[', ulMember) : std::string::npos;
            const std::string szFile = szLine.substr(0, ulOpen != std::string::npos ? ulOpen : ulColon);
            const std::string szMember = ulOpen != std::string::npos ? szLine.substr(ulOpen + 1, ulMember - ulOpen - 1) : "";
            std::istringstream stWords(szLine.substr(ulName));
            std::string szSymbol, szType;
            if (!(stWords >> szSymbol >> szType) || szType.size() != 1) continue;
            // A shared library's dynamic symbols carry their version.
            if (const size_t ulAt = szSymbol.find('@'); ulAt != std::string::npos) szSymbol.resize(ulAt);
            ++m_stResult.ulSymbolsRead;
            fn_vSymbol(szFile, szMember, szSymbol, szType[0]);
        }
        return true;
    }

    // Every library's undefined symbols against what the others define:
    // static libraries' external symbols, shared libraries' dynamic ones.
    // A weak reference (a call through a weak declaration) is a use too.
    void fn_vCheckSymbols(const fs::path& builtDir, const fs::path& nm)
    {
        std::map<int, std::set<std::string>> mapDefined, mapUndefined;
        std::map<std::string, int> mapLibraryOfFile;
        std::vector<std::string> a_szArchives, a_szShared;
        std::set<int> setShared;
        for (size_t i = 0; i < m_stModel.a_stTargets.size(); ++i) {
            const tdstModelTarget& stTarget = m_stModel.a_stTargets[i];
            for (const fs::path* pFile : {&stTarget.archive, &stTarget.sharedLibrary}) {
                if (pFile->empty()) continue;
                const fs::path file = builtDir / pFile->lexically_relative(m_stModel.buildDir);
                if (!fs::is_regular_file(file)) {
                    m_stResult.a_szUnread.push_back(file.string());
                    continue;
                }
                mapLibraryOfFile[file.string()] = int(i);
                (pFile == &stTarget.archive ? a_szArchives : a_szShared).push_back(file.string());
                if (pFile == &stTarget.sharedLibrary) setShared.insert(int(i));
            }
        }
        // An archive member is placed by the source of that name its library
        // builds (a name two of its sources share places neither).
        std::map<std::pair<int, std::string>, std::string> mapSourceOfMember;
        for (size_t i = 0; i < m_stModel.a_stTargets.size(); ++i)
            for (const tdstModelSource& stSource : m_stModel.a_stTargets[i].a_stSources) {
                if (fn_iRank(stSource.szPath) < 0) continue;
                const auto stKey = std::make_pair(int(i), fs::path(stSource.szPath).filename().string() + ".o");
                auto [it, bNew] = mapSourceOfMember.emplace(stKey, stSource.szPath);
                if (!bNew) it->second.clear();
            }
        std::map<std::string, std::string> mapRankedDefiner;                   // symbol -> ranked source
        std::map<std::string, std::set<std::string>> mapRankedUses;            // ranked source -> symbols
        auto fn_vSymbol = [&](const std::string& szFile, const std::string& szMember, const std::string& szSymbol, char cType) {
            auto itLibrary = mapLibraryOfFile.find(szFile);
            if (itLibrary == mapLibraryOfFile.end()) return;
            const bool bUse = cType == 'U' || cType == 'w' || cType == 'v';
            (bUse ? mapUndefined : mapDefined)[itLibrary->second].insert(szSymbol);
            auto itSource = mapSourceOfMember.find({itLibrary->second, szMember});
            if (itSource == mapSourceOfMember.end() || itSource->second.empty()) return;
            // A weak definition (an inline routine, a vtable) is every user's own copy.
            if (bUse) mapRankedUses[itSource->second].insert(szSymbol);
            else if (cType != 'W' && cType != 'V') mapRankedDefiner.emplace(szSymbol, itSource->second);
        };
        // External symbols, unsorted, each line named by its file; one run
        // for each kind: nm loads its plug-ins once.
        if (fn_bReadSymbols(nm, {"-g", "-P", "-p", "-A"}, a_szArchives, fn_vSymbol)) m_stResult.iArchivesRead = int(a_szArchives.size());
        if (fn_bReadSymbols(nm, {"-D", "-g", "-P", "-p", "-A"}, a_szShared, fn_vSymbol))
            m_stResult.iSharedLibrariesRead = int(a_szShared.size());
        // Each object's own symbols: an OBJECT library has no file of its
        // own to read, and the door is kept object by object.
        std::vector<std::set<std::string>> a_setObjectUses(m_a_stObjects.size()), a_setObjectDefines(m_a_stObjects.size());
        fn_vReadObjectSymbols(builtDir, nm, a_setObjectUses, a_setObjectDefines);
        for (size_t i = 0; i < m_a_stObjects.size(); ++i) {
            const int iTarget = m_a_stObjects[i].iTarget;
            if (fn_stTarget(iTarget).szType != "OBJECT_LIBRARY") continue;
            mapUndefined[iTarget].insert(a_setObjectUses[i].begin(), a_setObjectUses[i].end());
            mapDefined[iTarget].insert(a_setObjectDefines[i].begin(), a_setObjectDefines[i].end());
        }
        fn_vCheckDoorSymbols(a_setObjectUses, a_setObjectDefines);
        // A shared library that re-exports a static library it holds is not
        // where the symbol comes from: static definers first.
        std::map<std::string, std::vector<int>> mapDefiners, mapSharedDefiners;
        for (const auto& [iLibrary, setSymbols] : mapDefined)
            for (const std::string& szSymbol : setSymbols)
                (setShared.count(iLibrary) ? mapSharedDefiners : mapDefiners)[szSymbol].push_back(iLibrary);
        for (auto& [szSymbol, a_iLibraries] : mapSharedDefiners) mapDefiners.emplace(szSymbol, std::move(a_iLibraries));
        for (const auto& [szUser, setUses] : mapRankedUses)
            for (const std::string& szSymbol : setUses)
                if (auto it = mapRankedDefiner.find(szSymbol); it != mapRankedDefiner.end())
                    fn_vCheckFolderOrder(szUser, it->second, szUser + " uses " + fn_szReadable(szSymbol) + " of " + it->second);
        for (const auto& [iUser, setUndefined] : mapUndefined) {
            const std::set<std::string>& setOwn = mapDefined[iUser];
            for (const std::string& szSymbol : setUndefined) {
                auto it = mapDefiners.find(szSymbol);
                if (it == mapDefiners.end() || setOwn.count(szSymbol)) continue;
                int iLowest = it->second.front();
                for (int iDefiner : it->second) {
                    m_mapSymbolGraph[iUser].emplace(iDefiner, "uses " + fn_szReadable(szSymbol));
                    if (m_a_iTargetRoom[size_t(iDefiner)] < m_a_iTargetRoom[size_t(iLowest)]) iLowest = iDefiner;
                }
                if (m_a_iTargetRoom[size_t(iLowest)] > m_a_iTargetRoom[size_t(iUser)])
                    fn_vAdd(eLayeringKind::Symbol, m_a_iTargetRoom[size_t(iUser)],
                            fn_szTargetInRoom(iUser) + " uses " + fn_szReadable(szSymbol) + " of " + fn_szTargetInRoom(iLowest));
            }
        }
    }

    // The symbols each object uses (weak references too) and defines (weak
    // definitions, every user's own copy, left out), by nm over the objects
    // a few hundred at a time.
    void fn_vReadObjectSymbols(const fs::path& builtDir, const fs::path& nm, std::vector<std::set<std::string>>& a_setUses,
                               std::vector<std::set<std::string>>& a_setDefines)
    {
        std::unordered_map<std::string, size_t> mapIndex;
        std::vector<std::string> a_szFiles;
        for (size_t i = 0; i < m_a_stObjects.size(); ++i) {
            const fs::path path = (builtDir / m_a_stObjects[i].szPath).lexically_normal();
            std::error_code ec;
            if (!fs::is_regular_file(path, ec)) {
                m_stResult.a_szUnread.push_back(path.string());
                continue;
            }
            mapIndex.emplace(path.string(), i);
            a_szFiles.push_back(path.string());
        }
        auto fn_vSymbol = [&](const std::string& szFile, const std::string&, const std::string& szSymbol, char cType) {
            auto it = mapIndex.find(szFile);
            if (it == mapIndex.end()) return;
            if (cType == 'U' || cType == 'w' || cType == 'v') a_setUses[it->second].insert(szSymbol);
            else if (cType != 'W' && cType != 'V') a_setDefines[it->second].insert(szSymbol);
        };
        for (size_t i = 0; i < a_szFiles.size(); i += 400) {
            const std::vector<std::string> a_szSome(a_szFiles.begin() + long(i), a_szFiles.begin() + long(std::min(a_szFiles.size(), i + 400)));
            if (!fn_bReadSymbols(nm, {"-g", "-P", "-p", "-A"}, a_szSome, fn_vSymbol)) return;
        }
        m_stResult.iObjectsRead = int(a_szFiles.size());
    }

    // Past a door by a symbol: an object of a room above that uses a symbol
    // only objects of the doored room's private folders define, under a
    // name its face never names (a prototype written by hand, an extern).
    void fn_vCheckDoorSymbols(const std::vector<std::set<std::string>>& a_setUses,
                              const std::vector<std::set<std::string>>& a_setDefines)
    {
        for (const tdstLayeringDoor& stDoor : m_a_stDoors) {
            std::set<std::string> setFaceWords;
            for (const std::string& szFile : m_a_szSources)
                if (fn_bInFolder(stDoor.szFace, szFile)) fn_vAddWords(m_stModel.sourceDir / szFile, setFaceWords);
            // Symbol -> the objects that define it, and whether any of them
            // stands outside the room's private folders.
            std::unordered_map<std::string, std::vector<size_t>> mapPrivate;
            std::set<std::string> setElsewhere;
            for (size_t i = 0; i < m_a_stObjects.size(); ++i) {
                const std::string& szRoot = m_a_stObjects[i].a_szRoots.front();
                const bool bPrivate = fn_bInFolder(stDoor.szRoom, szRoot) && !fn_bInFolder(stDoor.szFace, szRoot);
                for (const std::string& szSymbol : a_setDefines[i]) {
                    if (bPrivate) mapPrivate[szSymbol].push_back(i);
                    else setElsewhere.insert(szSymbol);
                }
            }
            for (size_t i = 0; i < m_a_stObjects.size(); ++i) {
                const std::string& szFrom = m_a_stObjects[i].a_szRoots.front();
                const int iFrom = fn_iRoom(szFrom);
                for (const std::string& szSymbol : a_setUses[i]) {
                    auto it = mapPrivate.find(szSymbol);
                    if (it == mapPrivate.end() || setElsewhere.count(szSymbol)) continue;
                    const std::string& szTo = m_a_stObjects[it->second.front()].a_szRoots.front();
                    if (!fn_pstDoorCrossed(iFrom, szFrom, szTo)) continue;
                    const std::string szReadable = fn_szReadable(szSymbol);
                    if (setFaceWords.count(fn_szSymbolWord(szReadable))) continue;
                    std::string szWhere;
                    for (const std::string& szRoot : m_a_stObjects[i].a_szRoots) szWhere += (szWhere.empty() ? "" : " ") + szRoot;
                    fn_vCheckDoor(iFrom, szFrom, szTo,
                                  "the object of " + szWhere + " uses " + szReadable + " of " + szTo + ", which " + stDoor.szFace +
                                      " does not declare");
                }
            }
        }
    }

    // Every word (a name as the code spells it) of a file.
    static void fn_vAddWords(const fs::path& file, std::set<std::string>& setWords)
    {
        std::ifstream stFile(file);
        std::string szWord;
        for (char c; stFile.get(c);) {
            if (std::isalnum(static_cast<unsigned char>(c)) || c == '_') {
                szWord += c;
            } else if (!szWord.empty()) {
                setWords.insert(szWord);
                szWord.clear();
            }
        }
        if (!szWord.empty()) setWords.insert(szWord);
    }

    // The name a symbol's header would spell: the last part of its
    // qualified name, without parameters or template arguments ("vtable for
    // X" and the like give X).
    static std::string fn_szSymbolWord(std::string sz)
    {
        for (const char* szPrefix : {"vtable for ", "typeinfo for ", "typeinfo name for ", "VTT for ", "guard variable for "})
            if (sz.rfind(szPrefix, 0) == 0) sz.erase(0, std::strlen(szPrefix));
        int iDepth = 0;
        std::string szOut;
        for (char c : sz) {
            if (c == '<') ++iDepth;
            else if (c == '>') --iDepth;
            else if (c == '(' && iDepth == 0) break;
            else if (iDepth == 0) szOut += c;
        }
        const size_t ulLast = szOut.rfind("::");
        return ulLast == std::string::npos ? szOut : szOut.substr(ulLast + 2);
    }

    // Each group of libraries tied round in a circle, shown by one shortest
    // circle through its first library and the evidence of each tie.
    void fn_vReportCircles(const tdstGraph& mapGraph, eLayeringKind eKind, const char* szHow)
    {
        // Tarjan's strongly connected components.
        std::map<int, int> mapIndex, mapLow;
        std::vector<int> a_iStack;
        std::set<int> setOnStack;
        std::vector<std::vector<int>> a_a_iGroups;
        int iNext = 0;
        std::function<void(int)> fn_vVisit = [&](int iNode) {
            mapIndex[iNode] = mapLow[iNode] = iNext++;
            a_iStack.push_back(iNode);
            setOnStack.insert(iNode);
            if (auto it = mapGraph.find(iNode); it != mapGraph.end())
                for (const auto& [iTo, szWhy] : it->second) {
                    if (!mapIndex.count(iTo)) {
                        fn_vVisit(iTo);
                        mapLow[iNode] = std::min(mapLow[iNode], mapLow[iTo]);
                    } else if (setOnStack.count(iTo)) {
                        mapLow[iNode] = std::min(mapLow[iNode], mapIndex[iTo]);
                    }
                }
            if (mapLow[iNode] != mapIndex[iNode]) return;
            std::vector<int> a_iGroup;
            int iTop;
            do {
                iTop = a_iStack.back();
                a_iStack.pop_back();
                setOnStack.erase(iTop);
                a_iGroup.push_back(iTop);
            } while (iTop != iNode);
            if (a_iGroup.size() > 1) a_a_iGroups.push_back(a_iGroup);
        };
        for (const auto& [iNode, mapTo] : mapGraph)
            if (!mapIndex.count(iNode)) fn_vVisit(iNode);

        for (std::vector<int>& a_iGroup : a_a_iGroups) {
            std::sort(a_iGroup.begin(), a_iGroup.end());   // targets are sorted by name
            const std::set<int> setGroup(a_iGroup.begin(), a_iGroup.end());
            const int iStart = a_iGroup.front();
            std::map<int, int> mapCameFrom;
            std::queue<int> qOpen;
            qOpen.push(iStart);
            int iLast = -1;
            while (!qOpen.empty() && iLast < 0) {
                const int iNode = qOpen.front();
                qOpen.pop();
                for (const auto& [iTo, szWhy] : mapGraph.at(iNode)) {
                    if (!setGroup.count(iTo)) continue;
                    if (iTo == iStart) {
                        iLast = iNode;
                        break;
                    }
                    if (mapCameFrom.emplace(iTo, iNode).second) qOpen.push(iTo);
                }
            }
            std::vector<int> a_iCircle{iStart};
            for (int iNode = iLast; iNode != iStart; iNode = mapCameFrom.at(iNode)) a_iCircle.insert(a_iCircle.begin() + 1, iNode);
            a_iCircle.push_back(iStart);
            std::set<int> setRooms;
            std::string szText = "libraries tied round through " + std::string(szHow) + ":";
            for (int iMember : a_iGroup) {
                szText += " " + fn_szTargetInRoom(iMember);
                setRooms.insert(m_a_iTargetRoom[size_t(iMember)]);
            }
            for (size_t i = 0; i + 1 < a_iCircle.size(); ++i)
                szText += "\n      " + fn_stTarget(a_iCircle[i]).szName + " " + mapGraph.at(a_iCircle[i]).at(a_iCircle[i + 1]);
            fn_vAdd(eKind, *setRooms.begin(), szText);
            m_stResult.a_stViolations.back().bWithinOneRoom = setRooms.size() == 1;
        }
    }
};

} // namespace

std::vector<std::string> fn_a_szTreeFiles(const fs::path& sourceDir, const fs::path& buildDir)
{
    std::vector<std::string> a_szFiles;
    for (auto it = fs::recursive_directory_iterator(sourceDir); it != fs::recursive_directory_iterator(); ++it) {
        const std::string szRelative = fn_szInTreeOf(it->path(), sourceDir, buildDir);
        if (szRelative.empty()) {
            if (it->is_directory()) it.disable_recursion_pending();
            continue;
        }
        if (it->is_regular_file()) a_szFiles.push_back(szRelative);
    }
    std::sort(a_szFiles.begin(), a_szFiles.end());
    return a_szFiles;
}

int fn_iRoomOf(const tdstLayerTable& a_a_szRooms, const std::string& szRelative)
{
    int iRoom = -1;
    size_t ulBest = 0;
    for (size_t i = 0; i < a_a_szRooms.size(); ++i)
        for (const std::string& szFolder : a_a_szRooms[i]) {
            if (fn_bInFolder(szFolder, szRelative) && szFolder.size() > ulBest) {
                ulBest = szFolder.size();
                iRoom = int(i);
            }
        }
    return iRoom;
}

const char* fn_szKindName(eLayeringKind eKind)
{
    return k_a_szKindNames[size_t(eKind)];
}

tdstLayeringResult fn_stCheckLayering(const tdstCMakeModel& stModel, const tdstLayerTable& a_a_szRooms,
                                      const fs::path& builtDir, const tdstLayeringTools& stTools,
                                      const tdstLayerTable& a_a_szFolderOrder, const std::vector<tdstLayeringDoor>& a_stDoors)
{
    return Checker(stModel, a_a_szRooms, a_a_szFolderOrder, a_stDoors).fn_stRun(builtDir, stTools);
}

bool fn_bReportEveryViolation()
{
    const char* szValue = std::getenv("DM_LAYERING_REPORT");
    return szValue && *szValue && std::string(szValue) != "0";
}

std::string fn_szLayeringReport(const std::vector<tdstLayeringViolation>& a_stViolations, int iMostPerKind)
{
    std::array<std::vector<const tdstLayeringViolation*>, size_t(eLayeringKind::Count)> a_a_pstByKind;
    for (const tdstLayeringViolation& st : a_stViolations) a_a_pstByKind[size_t(st.eKind)].push_back(&st);
    std::string szReport;
    for (size_t i = 0; i < a_a_pstByKind.size(); ++i)
        szReport += std::string(i ? ", " : "") + fn_szKindName(eLayeringKind(i)) + " " + std::to_string(a_a_pstByKind[i].size());
    szReport += "\n";
    for (size_t i = 0; i < a_a_pstByKind.size(); ++i) {
        const auto& a_pst = a_a_pstByKind[i];
        if (a_pst.empty()) continue;
        szReport += std::string(fn_szKindName(eLayeringKind(i))) + ":\n";
        const size_t ulShown = iMostPerKind < 0 ? a_pst.size() : std::min(a_pst.size(), size_t(iMostPerKind));
        for (size_t j = 0; j < ulShown; ++j) szReport += "  " + a_pst[j]->szText + "\n";
        if (ulShown < a_pst.size()) szReport += "  ... and " + std::to_string(a_pst.size() - ulShown) + " more\n";
    }
    return szReport;
}
