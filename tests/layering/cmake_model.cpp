/*
 * Runs CMake on a source tree and turns what it wrote into a list of targets sorted by name.
 * fn_stConfigureModel places the file-API query in the build folder, seeds the cache if asked,
 * runs the configure and passes the results to fn_stReadModel. That reads the index, the codemodel
 * and one reply per target, and works out the links last, because they are resolved against the
 * finished, sorted list. Keys missing from a reply read as a null value, so optional ones need no
 * check of their own. A missing reply or a failed configure throws std::runtime_error.
 */
#include "cmake_model.h"

#include "json_reader.h"
#include "run_program.h"
#include "tempdir.h"

#include <algorithm>
#include <cctype>
#include <fstream>
#include <functional>
#include <regex>
#include <set>
#include <stdexcept>

namespace fs = std::filesystem;

namespace {

tdstJson fn_stReadJson(const fs::path& path)
{
    if (!fs::is_regular_file(path)) throw std::runtime_error("missing " + path.string());
    return fn_stParseJson(fn_szReadWholeFile(path));
}

// "file:line" of a backtrace node, the file relative to the source root.
std::string fn_szBacktrace(const tdstJson& stGraph, const tdstJson& stIndex)
{
    // An item without a backtrace gives the null value here, and so an empty text.
    if (stIndex.eKind != tdstJson::Kind::Number) return "";
    const tdstJson& stNode = stGraph["nodes"][size_t(stIndex.num())];
    std::string sz = stGraph["files"][size_t(stNode["file"].num())].str();
    // A node may name a file without a line; the result is then the file alone.
    if (stNode.has("line")) sz += ":" + std::to_string(stNode["line"].num());
    return sz;
}

// Works on the text of the paths only, so the file need not exist and links are not followed. With
// the root /src, /src/a/../b.cpp gives b.cpp, while /usr/x.h gives an empty string, which callers
// take as outside the tree.
std::string fn_szRelativeInside(const fs::path& root, const std::string& szPath)
{
    const fs::path path = fs::path(szPath).is_absolute() ? fs::path(szPath) : root / szPath;
    const fs::path rel = path.lexically_normal().lexically_relative(root);
    // Compares the whole first component, so a folder whose name merely begins with two dots still
    // counts as inside.
    if (rel.empty() || *rel.begin() == "..") return "";
    return rel.generic_string();
}

// The graph `cmake --graphviz` writes: each node's label and its edges.
std::map<std::string, std::set<std::string>> fn_mapReadLinkGraph(const fs::path& dotFile)
{
    // The first group is the node's id, the second its label up to the closing quote: "node3" [
    // label = "core" gives node3 and core.
    static const std::regex k_reNode(R"re(^\s*"(node\d+)"\s*\[\s*label\s*=\s*"([^"]*)")re");
    static const std::regex k_reEdge(R"re(^\s*"(node\d+)"\s*->\s*"(node\d+)")re");
    std::map<std::string, std::string> mapLabel;
    std::vector<std::pair<std::string, std::string>> a_stEdges;
    std::ifstream stFile(dotFile);
    if (!stFile) throw std::runtime_error("missing " + dotFile.string());
    for (std::string szLine; std::getline(stFile, szLine);) {
        std::smatch m;
        if (std::regex_search(szLine, m, k_reEdge)) {
            a_stEdges.emplace_back(m[1], m[2]);
        } else if (std::regex_search(szLine, m, k_reNode)) {
            mapLabel[m[1]] = m[2];
        }
    }
    std::map<std::string, std::set<std::string>> mapLinks;
    // Ids are turned into labels only after the whole file is read, so an edge may come before the
    // lines that describe its nodes. The sets drop repeated edges.
    for (const auto& [szFrom, szTo] : a_stEdges) mapLinks[mapLabel[szFrom]].insert(mapLabel[szTo]);
    return mapLinks;
}

// Fills one target from its own reply file. stModel must already hold the source and build
// folders, which the paths are resolved against, and mapNameOfId the names of all targets in the
// configuration.
void fn_vReadTarget(const fs::path& replyDir, const tdstJson& stEntry, const tdstCMakeModel& stModel,
                    const std::map<std::string, std::string>& mapNameOfId, tdstModelTarget& stTarget)
{
    const tdstJson stJson = fn_stReadJson(replyDir / stEntry["jsonFile"].str());
    const tdstJson& stGraph = stJson["backtraceGraph"];
    stTarget.szName = stJson["name"].str();
    stTarget.szType = stJson["type"].str();
    stTarget.szFolder = stJson["paths"]["source"].str();
    // CMake writes the top folder as a dot; the model uses an empty string for it.
    if (stTarget.szFolder == ".") stTarget.szFolder.clear();
    for (const tdstJson& stSource : stJson["sources"].a_stItems) {
        if (stSource["isGenerated"].bValue) continue;
        const std::string szPath = fn_szRelativeInside(stModel.sourceDir, stSource["path"].str());
        if (szPath.empty()) continue;
        const tdstJson& stGroup = stSource["compileGroupIndex"];
        // A source that is not compiled, such as a header, has no group and gets -1.
        stTarget.a_stSources.push_back({szPath, stGroup.eKind == tdstJson::Kind::Number ? int(stGroup.num()) : -1});
    }
    // Groups are added in the reply's order, even those without includes, because each source's
    // iGroup is an index into this list.
    for (const tdstJson& stGroup : stJson["compileGroups"].a_stItems) {
        std::vector<tdstModelInclude> a_stIncludes;
        for (const tdstJson& stInclude : stGroup["includes"].a_stItems)
            a_stIncludes.push_back({fs::path(stInclude["path"].str()).lexically_normal(),
                                    fn_szBacktrace(stGraph, stInclude["backtrace"])});
        stTarget.a_a_stIncludeGroups.push_back(std::move(a_stIncludes));
    }
    for (const tdstJson& stDependency : stJson["dependencies"].a_stItems) {
        auto it = mapNameOfId.find(stDependency["id"].str());
        // The names come from all targets of the configuration, so this map can also hold utility
        // targets, which the model itself leaves out.
        if (it != mapNameOfId.end()) stTarget.mapDependencyFrom[it->second] = fn_szBacktrace(stGraph, stDependency["backtrace"]);
    }
    // Object libraries pass this test too but match neither type below, so both of their file
    // paths stay empty.
    if (stTarget.fn_bIsLibrary() && stJson["artifacts"].size() > 0) {
        const fs::path artifact = stJson["artifacts"][0]["path"].str();
        // A relative artifact path is relative to the build folder. Normalizing it lets
        // fn_a_szTargetsOfFile compare whole paths.
        const fs::path absolute = (artifact.is_absolute() ? artifact : stModel.buildDir / artifact).lexically_normal();
        if (stTarget.szType == "STATIC_LIBRARY") stTarget.archive = absolute;
        if (stTarget.szType == "SHARED_LIBRARY" || stTarget.szType == "MODULE_LIBRARY") stTarget.sharedLibrary = absolute;
    }
}

// The targets a library named by file stands for: a path to a target's
// file, or an -l flag naming one (-lname, -l:file). None for an outside
// library.
std::vector<std::string> fn_a_szTargetsOfFile(const tdstCMakeModel& stModel, const std::string& szLabel)
{
    std::vector<std::string> a_szFound;
    std::set<std::string> setNames;
    fs::path path;
    // Has to be tested before the plain -l, which would match this prefix as well.
    if (szLabel.rfind("-l:", 0) == 0) {
        setNames.insert(szLabel.substr(3));
    } else if (szLabel.rfind("-l", 0) == 0) {
        // The flag does not say which kind of library is meant, so -lcore looks for both libcore.a
        // and libcore.so.
        setNames = {"lib" + szLabel.substr(2) + ".a", "lib" + szLabel.substr(2) + ".so"};
    } else if (fs::path(szLabel).is_absolute()) {
        path = fs::path(szLabel).lexically_normal();
    } else {
        // A bare name that is neither a flag nor an absolute path cannot be matched to a target's
        // file.
        return a_szFound;
    }
    for (const tdstModelTarget& stTarget : stModel.a_stTargets)
        for (const fs::path* pFile : {&stTarget.archive, &stTarget.sharedLibrary}) {
            if (pFile->empty()) continue;
            // A flag is matched by file name in whatever folder the target builds to, an absolute
            // path only by the full path.
            if (path.empty() ? setNames.count(pFile->filename().string()) != 0 : *pFile == path) a_szFound.push_back(stTarget.szName);
        }
    return a_szFound;
}

tdstCMakeModel fn_stReadModel(const fs::path& buildDir, const fs::path& dotFile)
{
    tdstCMakeModel stModel;
    const fs::path replyDir = buildDir / ".cmake/api/v1/reply";
    std::vector<fs::path> a_indexes;
    if (fs::is_directory(replyDir))
        for (const fs::directory_entry& stEntry : fs::directory_iterator(replyDir))
            if (stEntry.path().filename().string().rfind("index-", 0) == 0) a_indexes.push_back(stEntry.path());
    // Reached also when the reply folder does not exist, since the search above is skipped then.
    if (a_indexes.empty()) throw std::runtime_error("CMake wrote no file-API reply in " + replyDir.string());
    // The newest index names the current reply.
    const tdstJson stIndex = fn_stReadJson(*std::max_element(a_indexes.begin(), a_indexes.end()));
    const tdstJson stCodemodel = fn_stReadJson(replyDir / stIndex["reply"]["codemodel-v2"]["jsonFile"].str());
    // The roots as CMake spelled them, so the paths it wrote compare as text.
    stModel.sourceDir = fs::path(stCodemodel["paths"]["source"].str()).lexically_normal();
    stModel.buildDir = fs::path(stCodemodel["paths"]["build"].str()).lexically_normal();
    // Only the first configuration is read, so with a multi-configuration generator the others do
    // not appear in the model.
    const tdstJson& stConfig = stCodemodel["configurations"][0];
    std::map<std::string, std::string> mapNameOfId;
    // A pass of its own, because a target's dependencies may name targets that come later in the
    // list.
    for (const tdstJson& stEntry : stConfig["targets"].a_stItems) mapNameOfId[stEntry["id"].str()] = stEntry["name"].str();
    for (const tdstJson& stEntry : stConfig["targets"].a_stItems) {
        tdstModelTarget stTarget;
        fn_vReadTarget(replyDir, stEntry, stModel, mapNameOfId, stTarget);
        if (stTarget.szType != "UTILITY") stModel.a_stTargets.push_back(std::move(stTarget));
    }
    // fn_pFind searches by halves and relies on this order, so the sort must come before the link
    // walk below.
    std::sort(stModel.a_stTargets.begin(), stModel.a_stTargets.end(),
              [](const tdstModelTarget& a, const tdstModelTarget& b) { return a.szName < b.szName; });

    // The link graph names interface libraries and outside libraries too: a
    // link through an interface library is a link of the target itself, and
    // a library linked by its file or an -l flag is the target that makes it.
    const std::map<std::string, std::set<std::string>> mapGraph = fn_mapReadLinkGraph(dotFile);
    for (tdstModelTarget& stTarget : stModel.a_stTargets) {
        // The seen set belongs to one target's walk. It ends cycles in the graph and keeps a
        // shared interface library from being followed twice.
        std::set<std::string> a_szSeen, a_szLinks;
        std::function<void(const std::string&)> fn_vFollow = [&](const std::string& szFrom) {
            auto it = mapGraph.find(szFrom);
            if (it == mapGraph.end()) return;
            for (const std::string& szTo : it->second) {
                if (!a_szSeen.insert(szTo).second) continue;
                // A target of the model ends the walk along this branch, so only direct links are
                // kept. If app links iface, which is not in the model, iface links core and core
                // links base, then app gets core but not base.
                if (stModel.fn_pFind(szTo)) {
                    a_szLinks.insert(szTo);
                    continue;
                }
                for (const std::string& szByFile : fn_a_szTargetsOfFile(stModel, szTo)) {
                    a_szLinks.insert(szByFile);
                    // emplace leaves an existing entry alone, so a command's file and line from
                    // the reply wins over this note.
                    stTarget.mapDependencyFrom.emplace(szByFile, "by file " + szTo);
                }
                fn_vFollow(szTo);
            }
        };
        fn_vFollow(stTarget.szName);
        // The walk can lead back to its start through an interface library; a target is not listed
        // as its own link.
        a_szLinks.erase(stTarget.szName);
        stTarget.a_szLinks.assign(a_szLinks.begin(), a_szLinks.end());
    }
    return stModel;
}

// The seed's cache with its own folder replaced by buildDir, and its
// compiler checks beside it.
void fn_vSeedFrom(const fs::path& seedDir, const fs::path& buildDir)
{
    std::string szCache = fn_szReadWholeFile(seedDir / "CMakeCache.txt");
    const std::string szKey = "CMAKE_CACHEFILE_DIR:INTERNAL=";
    // The cache records the folder it was made in. That text, not seedDir as the caller spelled
    // it, is what has to be replaced in the entries.
    const size_t ulKey = szCache.find(szKey);
    if (ulKey == std::string::npos) throw std::runtime_error("no CMake cache in " + seedDir.string());
    const size_t ulValue = ulKey + szKey.size();
    const std::string szSeedDir = szCache.substr(ulValue, szCache.find('\n', ulValue) - ulValue);
    // The search goes on behind the inserted text. If the new folder contains the old one, as
    // /b/sub contains /b, searching from the same place would find it again without end.
    for (size_t ul = szCache.find(szSeedDir); ul != std::string::npos; ul = szCache.find(szSeedDir, ul + buildDir.native().size()))
        szCache.replace(ul, szSeedDir.size(), buildDir.native());
    std::ofstream(buildDir / "CMakeCache.txt", std::ios::binary) << szCache;
    for (const fs::directory_entry& stVersion : fs::directory_iterator(seedDir / "CMakeFiles")) {
        const std::string szName = stVersion.path().filename().string();
        // CMake keeps its compiler checks in a folder named after its version, so only folders
        // that begin with a digit are copied.
        if (!stVersion.is_directory() || szName.empty() || !std::isdigit((unsigned char)szName[0])) continue;
        fs::create_directories(buildDir / "CMakeFiles" / szName);
        for (const fs::directory_entry& stFile : fs::directory_iterator(stVersion.path()))
            if (stFile.is_regular_file()) fs::copy_file(stFile.path(), buildDir / "CMakeFiles" / szName / stFile.path().filename());
    }
}

} // namespace

bool tdstModelTarget::fn_bIsLibrary() const
{
    return szType == "STATIC_LIBRARY" || szType == "SHARED_LIBRARY" || szType == "MODULE_LIBRARY" || szType == "OBJECT_LIBRARY";
}

// Needs a_stTargets sorted by name. The pointer leads into that vector and is good only until the
// vector changes; an unknown name gives nullptr.
const tdstModelTarget* tdstCMakeModel::fn_pFind(const std::string& szName) const
{
    auto it = std::lower_bound(a_stTargets.begin(), a_stTargets.end(), szName,
                               [](const tdstModelTarget& st, const std::string& sz) { return st.szName < sz; });
    // lower_bound gives the first name not less than the one asked for, which may be a different
    // one, hence the comparison.
    return it != a_stTargets.end() && it->szName == szName ? &*it : nullptr;
}

tdstCMakeModel fn_stConfigureModel(const fs::path& sourceDir, const fs::path& buildDir, const tdstConfigureTools& stTools)
{
    // Also creates buildDir itself, which the seeding and the files below write into.
    fs::create_directories(buildDir / ".cmake/api/v1/query");
    if (!stTools.seedBuildDir.empty()) fn_vSeedFrom(stTools.seedBuildDir, buildDir);
    // The query is an empty file whose name is the request. It has to be there before CMake runs,
    // or no reply is written.
    std::ofstream(buildDir / ".cmake/api/v1/query/codemodel-v2").flush();
    // One graph file only: the per-target files get names too long for the
    // file system on a tree this size.
    std::ofstream(buildDir / "CMakeGraphVizOptions.cmake") << "set(GRAPHVIZ_GENERATE_PER_TARGET FALSE)\n"
                                                           << "set(GRAPHVIZ_GENERATE_DEPENDERS FALSE)\n";
    const fs::path dotFile = buildDir / "links.dot";
    tdstRunOptions stOptions;
    stOptions.a_szArgs = {"-S", sourceDir.string(), "-B", buildDir.string(), "--graphviz=" + dotFile.string()};
    // The caller's arguments come after the fixed ones.
    stOptions.a_szArgs.insert(stOptions.a_szArgs.end(), stTools.a_szArgs.begin(), stTools.a_szArgs.end());
    stOptions.timeLimit = std::chrono::minutes(3);
    const tdstRunResult stRun = fn_stRunProgram(stTools.cmake, stOptions);
    if (stRun.iExitCode != 0)
        throw std::runtime_error("configuring " + sourceDir.string() + " failed:\n" + stRun.szStdout + stRun.szStderr);
    return fn_stReadModel(buildDir, dotFile);
}
