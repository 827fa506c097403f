// tests/uncalled/uncalled_test.cpp — the scan on small planted trees, the
// list's own rules, and the product's tree against its list.
#include "uncalled_scan.h"
#include "tempdir.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdio>
#include <string>

namespace {

std::vector<std::string> fn_a_szNames(const std::vector<tdstUncalledRoutine>& a_st)
{
    std::vector<std::string> a_sz;
    for (const tdstUncalledRoutine& st : a_st) a_sz.push_back(st.szName);
    return a_sz;
}

// Each case: a product file that defines fn_target and mentions it once more
// in some way, and whether that mention makes it called.
struct Case { const char* szName; const char* szMention; bool bCalled; };
constexpr Case k_aCases[] = {
    {"PlainCall",            "void g() { fn_target(1); }",                                true},
    {"CallAfterReturn",      "int g() { return fn_target(1); }",                          true},
    {"QualifiedCall",        "void g() { ns::fn_target(1); }",                            true},
    {"MemberCall",           "void g(S& s) { s.fn_target(1); p->fn_target(2); }",          true},
    {"TableEntry",           "static const Entry k_a[] = {{1, fn_target}};",              true},
    {"AddressTaken",         "void g() { install(&fn_target); }",                          true},
    {"AssignedToPointer",    "void g() { pfn = fn_target; }",                              true},
    {"AfterLogicalAnd",      "bool g(bool s) { return s && fn_target(1); }",             true},
    {"AfterBitwiseAnd",      "int g(int s) { return s & fn_target(1); }",                 true},
    {"Multiplied",           "int g(int s) { int l = s * fn_target(1); return l; }",      true},
    {"MacroBody",            "#define CALL_IT(x) fn_target(x)\n",                          true},
    {"AfterADirective",      "void g() {\n#ifndef X\n    fn_target(1);\n#endif\n}",       true},
    {"DeclarationOnly",      "int fn_target(int lValue);",                                 false},
    {"PointerReturnDecl",    "const char* fn_target(int lValue);",                         false},
    {"ReferenceReturnDecl",  "struct S; static S& fn_target(int lValue);",                 false},
    {"InAComment",           "// fn_target(1) is called elsewhere\n/* fn_target */",       false},
    {"InAString",            "const char* k_sz = \"fn_target(1)\"; char k_c = 'f';",      false},
    {"InARawString",         "const char* k_sz = R\"x(fn_target(1))x\";",                 false},
};

class UncalledCase : public ::testing::TestWithParam<Case> {};

TEST_P(UncalledCase, AMentionCountsOnlyWhenItCallsOrPointsAtTheRoutine)
{
    const Case& c = GetParam();
    TempDir tree("uncalled");
    tree.write("lib/target.cpp", "int fn_target(int lValue)\n{\n    if (lValue > 0) return fn_target(lValue - 1);\n"
                                 "    return 0;\n}\n");
    tree.write("lib/other.cpp", std::string(c.szMention) + "\n");
    // Tests, benches and build folders are no callers.
    tree.write("tests/lib/target_test.cpp", "void t() { fn_target(3); }\n");
    tree.write("bench/b.cpp", "void b() { fn_target(3); }\n");
    tree.write("build/gen.cpp", "void b() { fn_target(3); }\n");
    const auto a_szFiles = fn_a_szProductFiles(tree.path());
    EXPECT_EQ(a_szFiles, (std::vector<std::string>{"lib/other.cpp", "lib/target.cpp"}));
    const auto a_szUncalled = fn_a_szNames(fn_a_stFindUncalled(tree.path(), a_szFiles));
    const bool bListed = std::count(a_szUncalled.begin(), a_szUncalled.end(), "fn_target") == 1;
    EXPECT_EQ(bListed, !c.bCalled) << c.szMention;
}

INSTANTIATE_TEST_SUITE_P(Mentions, UncalledCase, ::testing::ValuesIn(k_aCases),
                         [](const auto& info) { return std::string(info.param.szName); });

TEST(Uncalled, DefinitionsOfEveryShapeAreFoundAndDeclarationsAreNot)
{
    TempDir tree("uncalled");
    tree.write("a/a.h", "struct S { int fn_inline() const { return 1; } void fn_declared(); };\n"
                        "bool fn_onlyDeclared(int);\n");
    tree.write("a/a.cpp", "#include \"a.h\"\n"
                          "void S::fn_declared() {}\n"
                          "static int* fn_pointerResult(int& r) noexcept { return &r; }\n"
                          "auto fn_trailing(int x) -> int { return x; }\n"
                          "template <typename T> T fn_template(T x) { return x; }\n"
                          "S::S() : m_l(0), m_a{1} { }\n"
                          "int main() { return 0; }\n");
    const auto a_szUncalled = fn_a_szNames(fn_a_stFindUncalled(tree.path(), fn_a_szProductFiles(tree.path())));
    EXPECT_EQ(a_szUncalled, (std::vector<std::string>{"fn_declared", "fn_inline", "fn_pointerResult",
                                                       "fn_template", "fn_trailing"}));
}

TEST(Uncalled, ACallFromAToolKeepsOnlyTheToolsOwnRoutines)
{
    TempDir tree("uncalled");
    tree.write("race/timefmt.cpp", "void fn_vFormatTime(char* sz) { sz[0] = 0; }\n");
    tree.write("tools/dataset/writer.cpp", "static void fn_vWriteOne() {}\n"
                                           "void fn_vWriteAll() { char sz[4]; fn_vFormatTime(sz); fn_vWriteOne(); }\n");
    tree.write("tools/dataset/main.cpp", "int main() { fn_vWriteAll(); return 0; }\n");
    const auto a_szUncalled = fn_a_szNames(fn_a_stFindUncalled(tree.path(), fn_a_szProductFiles(tree.path())));
    EXPECT_EQ(a_szUncalled, (std::vector<std::string>{"fn_vFormatTime"}));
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
    ASSERT_EQ(a_szErrors.size(), 3u);
    EXPECT_NE(a_szErrors[0].find("kept.txt:4: fn_c"), std::string::npos) << a_szErrors[0];
    EXPECT_NE(a_szErrors[1].find("fn_d: says no why"), std::string::npos) << a_szErrors[1];
    EXPECT_NE(a_szErrors[2].find("fn_a: listed twice"), std::string::npos) << a_szErrors[2];

    EXPECT_EQ(mapKept.at("fn_f").szReason, "pending");
    const auto a_szProblems =
        fn_a_szCheckAgainstList({{"fn_a", "x.cpp"}, {"fn_b", "y.cpp"}, {"fn_f", "w.cpp"}, {"fn_new", "z.cpp"}}, mapKept);
    ASSERT_EQ(a_szProblems.size(), 2u);
    EXPECT_NE(a_szProblems[0].find("fn_new (z.cpp) has no caller"), std::string::npos) << a_szProblems[0];
    EXPECT_NE(a_szProblems[1].find("fn_e is listed as uncalled"), std::string::npos) << a_szProblems[1];
}

TEST(Uncalled, EveryRoutineOfTheProductIsCalledOrKeptWithItsReason)
{
    const std::filesystem::path root = DM_SOURCE_DIR;
    std::vector<std::string> a_szProblems;
    const auto mapKept = fn_mapReadKeptList(root / "tests/uncalled/kept_uncalled.txt", a_szProblems);
    const auto a_szFiles = fn_a_szProductFiles(root);
    ASSERT_GT(a_szFiles.size(), 100u);
    for (const std::string& sz : fn_a_szCheckAgainstList(fn_a_stFindUncalled(root, a_szFiles), mapKept))
        a_szProblems.push_back(sz);
    std::string szReport;
    for (const std::string& sz : a_szProblems) szReport += "  " + sz + "\n";
    EXPECT_TRUE(a_szProblems.empty()) << a_szProblems.size() << " problems:\n" << szReport;
    const auto lPending = std::count_if(mapKept.begin(), mapKept.end(), [](const auto& e) { return e.second.szReason == "pending"; });
    RecordProperty("pending", static_cast<int>(lPending));
    std::printf("%ld routines still wait for a caller or a judgement (reason pending)\n", static_cast<long>(lPending));
}

} // namespace
