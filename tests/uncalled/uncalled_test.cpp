// tests/uncalled/uncalled_test.cpp — the reachability check on small
// planted trees it must catch, the list's own rules, and the product's
// build against its list.
#include "uncalled_scan.h"
#include "tempdir.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdio>
#include <map>
#include <set>
#include <string>

namespace {

// Builds small source trees in a temporary folder, compiles them with the configured compiler and
// checks that exactly the expected routines come out as uncalled. The planted trees are rows of a
// table run through one parameterised test, which covers the object reading and the source scan
// together. Two further tests need no compiler: one feeds the scan definitions of many shapes, the
// other reads a kept list with faulty lines and compares it with made-up findings.
std::vector<std::string> fn_a_szNames(const std::vector<tdstUncalledRoutine>& a_st)
{
    std::vector<std::string> a_sz;
    for (const tdstUncalledRoutine& st : a_st) a_sz.push_back(st.szName);
    return a_sz;
}

// A small tree compiled as the product is (optimised, so calls get
// inlined, with the debug information that records them): the sources by
// path, each object in the module named, then the reachability check.
struct PlantFile { const char* szPath; const char* szModule; const char* szText; };

// Takes the same path as the product's check, but with objects it compiles itself and without a
// kept list. The result is in name order, because fn_a_stUncalled sorts it.
std::vector<std::string> fn_a_szUncalledIn(const std::vector<PlantFile>& a_stFiles)
{
    TempDir tree("uncalled");
    std::vector<tdstObjectFile> a_stObjects;
    std::vector<std::string> a_szSources;
    for (const PlantFile& f : a_stFiles) {
        const auto source = tree.write(f.szPath, f.szText);
        // Headers are listed here too although they are not compiled, so that the scan sees the
        // definitions and macros in them.
        a_szSources.push_back(f.szPath);
        if (source.extension() != ".cpp") continue;
        // The suffix is added to the full name, so race/car.cpp becomes race/car.cpp.o next to its
        // source.
        const auto object = tree / (std::string(f.szPath) + ".o");
        // The quotes keep a temporary path with spaces in one piece for the shell. Symbols are
        // hidden by default, so a plant that wants an exported function has to mark it, as the
        // renderer's does.
        const std::string szCommand = std::string(DM_CXX_COMPILER) + " -std=c++20 -O1 -g1 -fPIC -fvisibility=hidden -c '" +
                                      source.string() + "' -o '" + object.string() + "'";
        // An ASSERT cannot be used in a function that returns a value, so a failed compile is
        // recorded with its command and the run goes on.
        EXPECT_EQ(std::system(szCommand.c_str()), 0) << szCommand;
        const std::string szPath = f.szPath;
        // The tool flag follows the same two folders as fn_bToolFile in the scan. Giving the
        // module as the only unit makes a name resolve inside its own program first; the tool
        // plant relies on a name its own module lacks being found in another's object.
        a_stObjects.push_back({object, f.szModule, szPath,
                               szPath.rfind("tools/dataset/", 0) == 0 || szPath.rfind("tools/lobby/", 0) == 0, {f.szModule}});
    }
    // Fixed for all plants: a module must be called release, dmdataset or renderer for its main or
    // its export table to count as an entry.
    tdstEntryPoints stEntries{{"release"}, {"dmdataset"}, {"renderer"}};
    std::vector<std::string> a_szErrors;
    const auto a_stReach = fn_a_stRoutineReach(a_stObjects, stEntries, a_szErrors);
    // The message is only evaluated when the expectation fails, so front() is not called on an
    // empty list.
    EXPECT_TRUE(a_szErrors.empty()) << a_szErrors.front();
    return fn_a_szNames(fn_a_stUncalled(a_stReach, fn_mapDefinedNames(tree.path(), a_szSources)));
}

// Each plant: a tree where fn_vPlanted has no caller the game's entries
// reach, though a text scan would find its name used; and the routines
// that must still count as called.
struct Plant {
    // Becomes part of the test's name, so it has to be unique and made of letters and digits only.
    const char* szName;
    std::vector<PlantFile> a_stFiles;
    // The full expected result in name order, not just the planted routine: anything extra or
    // missing fails the comparison.
    std::vector<std::string> a_szUncalled;
};

// fn_vRun is only declared here and defined in another file of the plant, so even the simplest
// tree needs a reference followed from one object to another.
const char* const k_szMain = "void fn_vRun();\nint main() { fn_vRun(); return 0; }\n";

// Where a plant depends on a call staying a real call, the callee is marked noinline; where it
// depends on inlining, the callee is static or inline and small. Plants also hold routines that
// must not be listed: fn_vUsedByMacro is called through an expanded macro, fn_vWriteOne by its own
// tool's main, and fn_vAsked through a table entry whose string main asks for.
// CalledOnlyFromAKeptRoutine expects two names, because a call from a routine that is itself
// unreached gives no reach.
const Plant k_aPlants[] = {
    {"AMemberNamedAsACalledFreeFunction",
     {{"core/main.cpp", "release", k_szMain},
      {"race/car.cpp", "release",
       "struct tdstCar { int l; void fn_vPlanted(); };\n"
       "void tdstCar::fn_vPlanted() { ++l; }\n"
       "int g_lTicks;\n"
       "namespace race { void fn_vPlanted() { ++g_lTicks; } }\n"
       "void fn_vRun() { race::fn_vPlanted(); }\n"}},
     {"tdstCar::fn_vPlanted"}},
    {"AFreeFunctionNamedAsACalledMember",
     {{"core/main.cpp", "release", k_szMain},
      {"race/car.cpp", "release",
       "struct tdstCar { int l; void fn_vPlanted(); };\n"
       "__attribute__((noinline)) void tdstCar::fn_vPlanted() { ++l; }\n"
       "void fn_vPlanted() {}\n"
       "tdstCar g_stCar;\n"
       "void fn_vRun() { g_stCar.fn_vPlanted(); }\n"}},
     {"fn_vPlanted"}},
    {"OnlyInAMacroNeverExpanded",
     {{"core/main.cpp", "release", k_szMain},
      {"race/macro.h", "release", "#define DM_PLANT() fn_vPlanted()\n#define DM_USED() fn_vUsedByMacro()\n"},
      {"race/macro.cpp", "release",
       "#include \"macro.h\"\n"
       "int g_lUses;\n"
       "void fn_vPlanted() { ++g_lUses; }\n"
       "void fn_vUsedByMacro() { g_lUses += 2; }\n"
       "void fn_vRun() { DM_USED(); }\n"}},
     {"fn_vPlanted"}},
    {"CalledOnlyFromATool",
     {{"core/main.cpp", "release", k_szMain},
      {"race/timefmt.cpp", "release",
       "void fn_vRun() {}\n"
       "void fn_vPlanted(char* sz) { sz[0] = 0; }\n"},
      {"tools/dataset/writer.cpp", "dmdataset",
       "void fn_vPlanted(char* sz);\n"
       "static void fn_vWriteOne(char* sz) { sz[1] = 0; }\n"
       "int main() { char sz[4]; fn_vPlanted(sz); fn_vWriteOne(sz); return sz[0]; }\n"}},
     {"fn_vPlanted"}},
    {"CalledOnlyFromAKeptRoutine",
     {{"core/main.cpp", "release", k_szMain},
      {"race/hud.cpp", "release",
       "__attribute__((noinline)) void fn_vPlanted(char* sz) { sz[0] = 0; }\n"
       "void fn_vKept() { char sz[2]; fn_vPlanted(sz); }\n"
       "void fn_vRun() {}\n"}},
     {"fn_vKept", "fn_vPlanted"}},
    {"ReachedOnlyThroughAnInlinedCall",
     {{"core/main.cpp", "release", k_szMain},
      {"race/inl.cpp", "release",
       "static int s_l;\n"
       "static void fn_vInlined() { ++s_l; }\n"
       "inline void fn_vInlineToo() { s_l += 2; }\n"
       "void fn_vRun() { fn_vInlined(); fn_vInlineToo(); }\n"
       "void fn_vPlanted() { fn_vInlineToo(); }\n"}},
     {"fn_vPlanted"}},
    {"AnExportFoundByItsNameAndOneNobodyAsksFor",
     {{"core/main.cpp", "release",
       "extern \"C\" void* fn_p_vFind(const char*);\n"
       "int main() { return fn_p_vFind(\"_Asked@0\") != nullptr; }\n"},
      {"platform/lib.cpp", "release",
       "struct tdstExportEntry { const char* szName; void* p_vAddress; };\n"
       "int g_lCalls;\n"
       "void fn_vAsked() { ++g_lCalls; }\n"
       "void fn_vPlanted() { --g_lCalls; }\n"
       "static const tdstExportEntry s_a_stDmExports[] = {{\"_Asked@0\", (void*)&fn_vAsked}, {\"_Planted@0\", (void*)&fn_vPlanted}};\n"
       "const tdstExportEntry* g_p_stExports = s_a_stDmExports;\n"},
      {"platform/find.cpp", "release",
       "#include <cstring>\n"
       "struct tdstExportEntry { const char* szName; void* p_vAddress; };\n"
       "extern const tdstExportEntry* g_p_stExports;\n"
       "extern \"C\" void* fn_p_vFind(const char* sz) {\n"
       "    for (int i = 0; i < 2; ++i) if (!std::strcmp(sz, g_p_stExports[i].szName)) return g_p_stExports[i].p_vAddress;\n"
       "    return nullptr;\n}\n"}},
     {"fn_vPlanted"}},
    {"ARendererEntryTableIsAnEntry",
     {{"core/main.cpp", "release", "int main() { return 0; }\n"},
      {"render/exports.cpp", "renderer",
       "struct tdstExportEntry { const char* szName; void* p_vAddress; };\n"
       "void fn_vDraw() {}\n"
       "static const tdstExportEntry s_a_stDmExports[] = {{\"_Draw@0\", (void*)&fn_vDraw}};\n"
       "__attribute__((visibility(\"default\"))) const void* DM_ModuleExports() { return s_a_stDmExports; }\n"
       "void fn_vPlanted() {}\n"}},
     {"fn_vPlanted"}},
};

class UncalledPlant : public ::testing::TestWithParam<Plant> {};

// Runs once for each plant and compares whole lists, so a routine wrongly reported fails just as
// one overlooked does.
TEST_P(UncalledPlant, ARoutineNoEntryReachesIsUncalled)
{
    const Plant& c = GetParam();
    EXPECT_EQ(fn_a_szUncalledIn(c.a_stFiles), c.a_szUncalled);
}

// Without the name generator the cases would be numbered, and a failure would not say which plant
// it came from.
INSTANTIATE_TEST_SUITE_P(Plants, UncalledPlant, ::testing::ValuesIn(k_aPlants),
                         [](const auto& info) { return std::string(info.param.szName); });

TEST(Uncalled, DefinitionsOfEveryShapeAreFoundAndDeclarationsAreNot)
{
    TempDir tree("uncalled");
    // fn_inline has a body after const and counts; fn_declared and fn_onlyDeclared end in a
    // semicolon and do not count from this file.
    tree.write("a/a.h", "struct S { int fn_inline() const { return 1; } void fn_declared(); };\n"
                        "bool fn_onlyDeclared(int);\n");
    // Each line takes another way through the scan: a qualified name, a pointer result with
    // noexcept, a trailing return type, a template, a constexpr routine and a constructor with
    // initialisers. The "if constexpr (...) {" must not yield a routine called constexpr. The
    // constructor S::S follows a closing brace with no type before it, so it is not taken as a
    // definition, and main is left out by name.
    tree.write("a/a.cpp", "#include \"a.h\"\n"
                          "void S::fn_declared() {}\n"
                          "static int* fn_pointerResult(int& r) noexcept { return &r; }\n"
                          "auto fn_trailing(int x) -> int { return x; }\n"
                          "template <typename T> T fn_template(T x) { if constexpr (sizeof(T) > 1) { return x; } return x; }\n"
                          "constexpr int fn_constant(int x) { return x; }\n"
                          "S::S() : m_l(0), m_a{1} { }\n"
                          "int main() { return 0; }\n");
    // Uses the real file walk, so the paths expected below are relative to the tree and have
    // forward slashes.
    const auto mapDefined = fn_mapDefinedNames(tree.path(), fn_a_szProductFiles(tree.path()));
    std::vector<std::string> a_szNames;
    for (const auto& [szName, setFiles] : mapDefined) a_szNames.push_back(szName);
    // The names come out of a map, so the expected list is alphabetical and not in source order.
    EXPECT_EQ(a_szNames, (std::vector<std::string>{"fn_constant", "fn_declared", "fn_inline", "fn_pointerResult",
                                                    "fn_template", "fn_trailing"}));
    // The prefix shows that the scan noticed the constexpr in front of the name; the plain
    // routines carry the bare path.
    EXPECT_EQ(mapDefined.at("fn_constant"), (std::set<std::string>{"constexpr:a/a.cpp"}));
    EXPECT_EQ(mapDefined.at("fn_inline"), (std::set<std::string>{"a/a.h"}));
}

TEST(Uncalled, TheListNeedsAKnownReasonAndAWhyAndIsKeptExact)
{
    TempDir dir("uncalled");
    const auto list = dir.write("kept.txt", "# routine reason why\n"
                                            "fn_a no-caller kept as the format describes it\n"
                                            "fn_b by-name the renderer's loader finds it by its decorated name\n"
                                            "fn_c maybe one day\n"
                                            "fn_f pending its caller comes with the race set-up\n"
                                            "fn_d no-caller\n"
                                            "fn_a no-caller twice\n"
                                            "fn_e no-caller called again since\n");
    std::vector<std::string> a_szErrors;
    const auto mapKept = fn_mapReadKeptList(list, a_szErrors);
    // Asserted, not merely expected, because the lines after it index into the list.
    ASSERT_EQ(a_szErrors.size(), 3u);
    EXPECT_NE(a_szErrors[0].find("kept.txt:4: fn_c"), std::string::npos) << a_szErrors[0];
    EXPECT_NE(a_szErrors[1].find("fn_d: says no why"), std::string::npos) << a_szErrors[1];
    EXPECT_NE(a_szErrors[2].find("fn_a: listed twice"), std::string::npos) << a_szErrors[2];

    EXPECT_EQ(mapKept.at("fn_f").szReason, "pending");
    // fn_e is reached now, fn_g defined nowhere, fn_h only left out of
    // this build: the first two are stale.
    const std::map<std::string, std::set<std::string>> mapDefined = {
        {"fn_a", {"x.cpp"}}, {"fn_b", {"y.cpp"}}, {"fn_e", {"v.cpp"}}, {"fn_f", {"w.cpp"}}, {"fn_h", {"sdl.cpp"}}, {"fn_new", {"z.cpp"}}};
    // Only fn_e has a chain. The empty strings of fn_g and fn_h stand for names that were asked
    // about but not reached.
    const std::map<std::string, std::string> mapWhy = {{"fn_e", "main -> fn_vRun -> fn_e"}, {"fn_g", ""}, {"fn_h", ""}};
    // A copy, so that entries with line numbers beyond the small file can be added without writing
    // them into it.
    auto mapKeptMore = mapKept;
    mapKeptMore.emplace("fn_g", tdstKeptEntry{"no-caller", "gone", 90});
    mapKeptMore.emplace("fn_h", tdstKeptEntry{"no-caller", "with the desktop backend", 91});
    // fn_a, fn_b and fn_f are both found and kept, so they cause no problem; fn_new is found but
    // not kept.
    const auto a_szProblems = fn_a_szCheckAgainstList(
        {{"fn_a", "x.cpp"}, {"fn_b", "y.cpp"}, {"fn_f", "w.cpp"}, {"fn_new", "z.cpp"}}, mapKeptMore, mapDefined, mapWhy);
    // The unlisted fn_new comes first because findings are checked before the list; fn_e and fn_g
    // follow in the list's name order. fn_h stays silent, as mapDefined still has a source for it.
    ASSERT_EQ(a_szProblems.size(), 3u);
    EXPECT_NE(a_szProblems[0].find("fn_new (z.cpp) is reached from no entry"), std::string::npos) << a_szProblems[0];
    EXPECT_NE(a_szProblems[1].find("fn_e is listed as uncalled (line 8) but is reached now: main -> fn_vRun -> fn_e"),
              std::string::npos) << a_szProblems[1];
    EXPECT_NE(a_szProblems[2].find("fn_g is listed as uncalled (line 90) but is defined nowhere"), std::string::npos)
        << a_szProblems[2];
}

} // namespace
