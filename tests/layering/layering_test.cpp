// tests/layering/layering_test.cpp — every folder includes and links only its
// own layer and those below. Reads the tree's sources and CMake files against
// the one table of layers and names each upward include or link by file and
// line.
#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <functional>
#include <map>
#include <regex>
#include <set>
#include <sstream>
#include <string>
#include <vector>

namespace fs = std::filesystem;

namespace {

struct Layer { const char* szFolder; int iLayer; };

// Lowest first; the longest folder prefix decides. The little-endian helpers
// are headers of their own with nothing below them, so the platform layer may
// use them too.
constexpr Layer k_a_stLayers[] = {
    {"platform", 1},
    {"base", 2},
    {"render", 3}, {"snd/src", 3}, {"netlib", 3},
    {"world", 4},
    {"gamebase", 5}, {"core", 5}, {"race", 5}, {"ui", 5}, {"multiplayer", 5},
    {"tools", 6}, {"bench", 6}, {"tests", 6},
};

const fs::path k_pathRoot = DM_SOURCE_DIR;

int fn_iLayerOf(const std::string& szRelative)
{
    int iLayer = -1;
    size_t ulBest = 0;
    for (const Layer& stLayer : k_a_stLayers) {
        const std::string szFolder = stLayer.szFolder;
        const bool bInside = szRelative == szFolder || szRelative.rfind(szFolder + "/", 0) == 0;
        if (bInside && szFolder.size() > ulBest) {
            ulBest = szFolder.size();
            iLayer = stLayer.iLayer;
        }
    }
    return iLayer;
}

bool fn_bSkipped(const fs::path& stPath)
{
    const std::string szFirst = stPath.begin()->string();
    return szFirst == "build" || szFirst.rfind('.', 0) == 0 || szFirst == "cmake";
}

struct Tree {
    std::vector<std::string> a_szSources;        // relative paths of .h/.cpp
    std::vector<std::string> a_szCMakeLists;     // relative paths
    std::map<std::string, std::string> mapHeaderFolder;   // header name -> folder
    std::map<std::string, std::string> mapTargetFolder;   // target -> folder
};

std::string fn_szFolderOf(const std::string& szRelative)
{
    return fs::path(szRelative).parent_path().generic_string();
}

const Tree& fn_stTree()
{
    static const Tree stTree = [] {
        Tree t;
        for (auto it = fs::recursive_directory_iterator(k_pathRoot); it != fs::recursive_directory_iterator(); ++it) {
            const fs::path stRelative = fs::relative(it->path(), k_pathRoot);
            if (fn_bSkipped(stRelative)) {
                if (it->is_directory()) it.disable_recursion_pending();
                continue;
            }
            if (!it->is_regular_file()) continue;
            const std::string szRelative = stRelative.generic_string();
            const std::string szExt = stRelative.extension().string();
            if (szExt == ".h" || szExt == ".cpp" || szExt == ".c") t.a_szSources.push_back(szRelative);
            if (szExt == ".h") t.mapHeaderFolder[stRelative.filename().string()] = fn_szFolderOf(szRelative);
            if (stRelative.filename() == "CMakeLists.txt") t.a_szCMakeLists.push_back(szRelative);
        }
        std::sort(t.a_szSources.begin(), t.a_szSources.end());
        std::sort(t.a_szCMakeLists.begin(), t.a_szCMakeLists.end());
        static const std::regex k_reTarget(R"(\badd_(?:library|executable)\(\s*([A-Za-z0-9_${}]+))");
        for (const std::string& szList : t.a_szCMakeLists) {
            std::ifstream stFile(k_pathRoot / szList);
            std::stringstream stText;
            stText << stFile.rdbuf();
            const std::string szText = stText.str();
            for (std::sregex_iterator m(szText.begin(), szText.end(), k_reTarget), e; m != e; ++m)
                t.mapTargetFolder[(*m)[1]] = fn_szFolderOf(szList);
        }
        return t;
    }();
    return stTree;
}

// One upward dependency, as "file:line what -> folder".
std::string fn_szUpward(const std::string& szFile, int iLine, const std::string& szWhat, const std::string& szTarget)
{
    return szFile + ":" + std::to_string(iLine) + " " + szWhat + " -> " + szTarget;
}

std::vector<std::string> fn_a_szUpwardIncludes()
{
    const Tree& t = fn_stTree();
    static const std::regex k_reInclude(R"(^\s*#\s*include\s*["<]([^">]+)[">])");
    std::vector<std::string> a_szFound;
    for (const std::string& szSource : t.a_szSources) {
        const int iFrom = fn_iLayerOf(szSource);
        std::ifstream stFile(k_pathRoot / szSource);
        std::string szLine;
        for (int iLine = 1; std::getline(stFile, szLine); ++iLine) {
            std::smatch m;
            if (!std::regex_search(szLine, m, k_reInclude)) continue;
            const std::string szName = fs::path(m[1].str()).filename().string();
            auto it = t.mapHeaderFolder.find(szName);
            if (it == t.mapHeaderFolder.end()) continue;   // system or library header
            if (fn_iLayerOf(it->second) > iFrom) a_szFound.push_back(fn_szUpward(szSource, iLine, szName, it->second));
        }
    }
    return a_szFound;
}

std::vector<std::string> fn_a_szUpwardLinks()
{
    const Tree& t = fn_stTree();
    static const std::regex k_reCall(R"(\btarget_(link_libraries|include_directories)\s*\(([^)]*)\))");
    static const std::regex k_reWord(R"([^\s]+)");
    std::vector<std::string> a_szFound;
    for (const std::string& szList : t.a_szCMakeLists) {
        const int iFrom = fn_iLayerOf(fn_szFolderOf(szList));
        std::ifstream stFile(k_pathRoot / szList);
        std::stringstream stText;
        stText << stFile.rdbuf();
        const std::string szText = stText.str();
        for (std::sregex_iterator m(szText.begin(), szText.end(), k_reCall), e; m != e; ++m) {
            const int iLine = 1 + int(std::count(szText.begin(), szText.begin() + m->position(0), '\n'));
            const std::string szArgs = (*m)[2];
            for (std::sregex_iterator w(szArgs.begin(), szArgs.end(), k_reWord); w != e; ++w) {
                std::string szWord = w->str();
                std::string szFolder;
                const std::string szPrefix = "${PROJECT_SOURCE_DIR}/";
                if (szWord.rfind(szPrefix, 0) == 0) {
                    szFolder = szWord.substr(szPrefix.size());
                } else if (auto it = t.mapTargetFolder.find(szWord); it != t.mapTargetFolder.end()) {
                    szFolder = it->second;
                } else {
                    continue;
                }
                if (fn_iLayerOf(szFolder) > iFrom) a_szFound.push_back(fn_szUpward(szList, iLine, szWord, szFolder));
            }
        }
    }
    return a_szFound;
}

// Each library's links to the tree's other libraries, from its CMake file.
std::map<std::string, std::set<std::string>> fn_mapLinks()
{
    const Tree& t = fn_stTree();
    static const std::regex k_reLink(R"(\btarget_link_libraries\s*\(([^)]*)\))");
    static const std::regex k_reWord(R"([^\s]+)");
    std::map<std::string, std::set<std::string>> mapLinks;
    for (const std::string& szList : t.a_szCMakeLists) {
        std::ifstream stFile(k_pathRoot / szList);
        std::stringstream stText;
        stText << stFile.rdbuf();
        const std::string szText = stText.str();
        for (std::sregex_iterator m(szText.begin(), szText.end(), k_reLink), e; m != e; ++m) {
            const std::string szArgs = (*m)[1];
            std::string szFrom;
            for (std::sregex_iterator w(szArgs.begin(), szArgs.end(), k_reWord); w != e; ++w) {
                if (szFrom.empty()) {
                    szFrom = w->str();
                    continue;
                }
                if (t.mapTargetFolder.count(w->str())) mapLinks[szFrom].insert(w->str());
            }
        }
    }
    return mapLinks;
}

// Every cycle of links, each as "a -> b -> ... -> a", found once from its first library met.
std::vector<std::string> fn_a_szLinkCycles()
{
    const std::map<std::string, std::set<std::string>> mapLinks = fn_mapLinks();
    std::map<std::string, int> mapState;   // 1 on the path, 2 done
    std::vector<std::string> a_szPath, a_szFound;
    std::function<void(const std::string&)> fn_vVisit = [&](const std::string& szTarget) {
        mapState[szTarget] = 1;
        a_szPath.push_back(szTarget);
        if (auto it = mapLinks.find(szTarget); it != mapLinks.end())
            for (const std::string& szNext : it->second) {
                if (mapState[szNext] == 1) {
                    std::string szCycle;
                    for (auto p = std::find(a_szPath.begin(), a_szPath.end(), szNext); p != a_szPath.end(); ++p)
                        szCycle += *p + " -> ";
                    a_szFound.push_back(szCycle + szNext);
                } else if (mapState[szNext] == 0) {
                    fn_vVisit(szNext);
                }
            }
        a_szPath.pop_back();
        mapState[szTarget] = 2;
    };
    for (const auto& [szTarget, a_szLinks] : mapLinks)
        if (mapState[szTarget] == 0) fn_vVisit(szTarget);
    return a_szFound;
}

std::string fn_szJoined(const std::vector<std::string>& a_szLines)
{
    std::string szText;
    for (const std::string& szLine : a_szLines) szText += "  " + szLine + "\n";
    return szText;
}

} // namespace

TEST(Layering, EverySourceFolderHasALayer)
{
    std::set<std::string> a_szWithout;
    for (const std::string& szSource : fn_stTree().a_szSources)
        if (fn_iLayerOf(szSource) < 0) a_szWithout.insert(fn_szFolderOf(szSource));
    EXPECT_TRUE(a_szWithout.empty()) << "folders missing from the table of layers:\n"
                                     << fn_szJoined({a_szWithout.begin(), a_szWithout.end()});
}

TEST(Layering, NoIncludeRunsBackUp)
{
    const std::vector<std::string> a_szFound = fn_a_szUpwardIncludes();
    EXPECT_TRUE(a_szFound.empty()) << "includes of a higher layer:\n" << fn_szJoined(a_szFound);
}

TEST(Layering, NoLinkRunsBackUp)
{
    const std::vector<std::string> a_szFound = fn_a_szUpwardLinks();
    EXPECT_TRUE(a_szFound.empty()) << "links or include folders of a higher layer:\n" << fn_szJoined(a_szFound);
}

// Libraries of one layer may link each other, but never round in a circle:
// a cycle hides which one stands below.
TEST(Layering, NoLibrariesLinkInACircle)
{
    const std::vector<std::string> a_szFound = fn_a_szLinkCycles();
    EXPECT_TRUE(a_szFound.empty()) << "libraries linking in a circle:\n" << fn_szJoined(a_szFound);
}

TEST(Layering, TheCheckSeesTheTree)
{
    // A check that found nothing to read would pass for the wrong reason.
    const Tree& t = fn_stTree();
    EXPECT_GT(t.a_szSources.size(), 100u);
    EXPECT_EQ(t.mapHeaderFolder.count("byteio.h"), 1u);
    EXPECT_EQ(t.mapTargetFolder.at("base_data"), "base/data");
    EXPECT_EQ(fn_mapLinks().at("core").count("core_loaders"), 1u);
    EXPECT_EQ(fn_iLayerOf("platform/byteio/byteio.h"), fn_iLayerOf("platform/win32"));
    EXPECT_LT(fn_iLayerOf("platform/win32"), fn_iLayerOf("base/data"));
    EXPECT_LT(fn_iLayerOf("world/enginedll.cpp"), fn_iLayerOf("core/startup.cpp"));
}
