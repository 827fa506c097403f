// tests/layering/layering_fixture_test.cpp — the layering check over a tiny
// project of four libraries, as it is (it passes) and with one way of
// reaching up planted at a time (the check fails and names the culprit).
// DM_LAYERING_REPORT=1 prints what the check says of each.
#include "layering_check.h"

#include "run_program.h"
#include "tempdir.h"

#include <gtest/gtest.h>

#include <iostream>
#include <map>
#include <ostream>
#include <set>

namespace fs = std::filesystem;

namespace {

// low and side share the bottom room; high uses both, top stands alone above.
const std::map<std::string, std::string> k_mapProject = {
    {"CMakeLists.txt", "cmake_minimum_required(VERSION 3.25)\n"
                       "project(fixture LANGUAGES CXX)\n"
                       "foreach(folder low side high top)\n"
                       "  add_subdirectory(${folder})\n"
                       "endforeach()\n"},
    {"low/CMakeLists.txt", "add_library(low STATIC low.cpp)\n"
                           "target_include_directories(low PUBLIC ${CMAKE_CURRENT_SOURCE_DIR})\n"},
    {"low/low.h", "int fn_iLow();\n"},
    {"low/low.cpp", "#include \"low.h\"\n"
                    "int fn_iLow() { return 1; }\n"},
    {"side/CMakeLists.txt", "add_library(side STATIC side.cpp)\n"
                            "target_include_directories(side PUBLIC ${CMAKE_CURRENT_SOURCE_DIR})\n"},
    {"side/side.h", "struct tdstSide { int i; };\n"},
    {"side/side.cpp", "#include \"side.h\"\n"
                      "int fn_iSide() { return int(sizeof(tdstSide)); }\n"},
    {"high/CMakeLists.txt", "add_library(high STATIC high.cpp)\n"
                            "target_include_directories(high PUBLIC ${CMAKE_CURRENT_SOURCE_DIR})\n"
                            "target_link_libraries(high PUBLIC low side)\n"},
    {"high/high.h", "int fn_iHigh();\n"},
    {"high/high.cpp", "#include \"high.h\"\n"
                      "#include \"low.h\"\n"
                      "#include \"side.h\"\n"
                      "int fn_iHigh() { return fn_iLow() + int(sizeof(tdstSide)); }\n"},
    {"top/CMakeLists.txt", "add_library(top STATIC top.cpp)\n"
                           "target_include_directories(top PUBLIC ${CMAKE_CURRENT_SOURCE_DIR})\n"},
    {"top/top.h", "int fn_iTop();\n"},
    {"top/top.cpp", "#include \"top.h\"\n"
                    "int fn_iTop() { return 3; }\n"},
};
const tdstLayerTable k_a_a_szRooms = {{"low", "side"}, {"high"}, {"top"}};

struct Expected {
    eLayeringKind eKind;
    std::vector<std::string> a_szWords;   // one violation of the kind names them all
};

struct Planted {
    const char* szName;
    std::vector<std::pair<std::string, std::string>> a_stAppended;   // file, lines added at its end
    std::vector<Expected> a_stExpected;                              // and no other kind
};

const Planted k_a_stPlanted[] = {
    {"Untouched", {}, {}},
    {"IncludeFolderThroughTargetProperty",
     {{"low/CMakeLists.txt", "target_include_directories(low PRIVATE $<TARGET_PROPERTY:top,INTERFACE_INCLUDE_DIRECTORIES>)\n"}},
     {{eLayeringKind::IncludeFolder, {"low (room 0) has include folder top (room 2)", "low/CMakeLists.txt:3"}}}},
    {"IncludeFolderThroughSourceDir",
     {{"low/CMakeLists.txt", "target_include_directories(low PRIVATE ${CMAKE_SOURCE_DIR}/top)\n"},
      {"low/low.cpp", "#include \"top.h\"\n"}},
     {{eLayeringKind::IncludeFolder, {"low (room 0) has include folder top (room 2)", "low/CMakeLists.txt:3"}},
      {eLayeringKind::Include, {"low/low.cpp:3 includes top/top.h"}}}},
    {"LinkThroughVariable",
     {{"low/CMakeLists.txt", "set(low_extra top)\n"
                             "target_link_libraries(low PRIVATE ${low_extra})\n"}},
     {{eLayeringKind::Link, {"low (room 0) links top (room 2)", "low/CMakeLists.txt:4"}},
      {eLayeringKind::IncludeFolder, {"low (room 0) has include folder top (room 2)", "low/CMakeLists.txt:4"}}}},
    {"LinkThroughForeachList",
     {{"low/CMakeLists.txt", "set(low_list top)\n"
                             "foreach(lib IN LISTS low_list)\n"
                             "  target_link_libraries(low PRIVATE ${lib})\n"
                             "endforeach()\n"}},
     {{eLayeringKind::Link, {"low (room 0) links top (room 2)", "low/CMakeLists.txt:5"}},
      {eLayeringKind::IncludeFolder, {"low (room 0) has include folder top (room 2)"}}}},
    {"CallThroughALocalDeclaration",
     {{"low/low.cpp", "int fn_iTop();\n"
                      "int fn_iLowAndTop() { return fn_iLow() + fn_iTop(); }\n"}},
     {{eLayeringKind::Symbol, {"low (room 0) uses fn_iTop() of top (room 2)"}}}},
    {"IncludeOnlyCircle",
     {{"low/CMakeLists.txt", "target_include_directories(low PRIVATE ${CMAKE_SOURCE_DIR}/side)\n"},
      {"low/low.cpp", "#include \"side.h\"\n"},
      {"side/CMakeLists.txt", "target_include_directories(side PRIVATE ${CMAKE_SOURCE_DIR}/low)\n"},
      {"side/side.cpp", "#include \"low.h\"\n"}},
     {{eLayeringKind::IncludeCircle,
       {"low (room 0) side (room 0)", "low low/low.cpp:3 includes side/side.h", "side side/side.cpp:3 includes low/low.h"}}}},
};

// Names a case in the test list by its name, not its bytes.
void PrintTo(const Planted& stCase, std::ostream* pOut)
{
    *pOut << stCase.szName;
}

class LayeringFixture : public ::testing::TestWithParam<Planted> {};

} // namespace

TEST_P(LayeringFixture, CheckFindsWhatWasPlanted)
{
    const Planted& stCase = GetParam();
    TempDir stTemp("layering-fixture");
    std::map<std::string, std::string> mapFiles = k_mapProject;
    for (const auto& [szFile, szLines] : stCase.a_stAppended) mapFiles.at(szFile) += szLines;
    for (const auto& [szFile, szText] : mapFiles) stTemp.write("src/" + szFile, szText);

    tdstConfigureTools stTools;
    stTools.cmake = DM_CMAKE_COMMAND;
    stTools.a_szArgs = {"-G", DM_CMAKE_GENERATOR, "-DCMAKE_MAKE_PROGRAM=" DM_MAKE_PROGRAM, "-DCMAKE_CXX_COMPILER=" DM_CXX_COMPILER};
    const tdstCMakeModel stModel = fn_stConfigureModel(stTemp / "src", stTemp / "build", stTools);
    tdstRunOptions stBuild;
    stBuild.a_szArgs = {"--build", (stTemp / "build").string(), "--parallel", "2"};
    stBuild.timeLimit = std::chrono::minutes(2);
    const tdstRunResult stRun = fn_stRunProgram(DM_CMAKE_COMMAND, stBuild);
    ASSERT_EQ(stRun.iExitCode, 0) << stRun.szStdout << stRun.szStderr;

    const tdstLayeringResult stResult = fn_stCheckLayering(stModel, k_a_a_szRooms, stModel.buildDir, DM_NM);
    EXPECT_EQ(stResult.iArchivesRead, 4);
    EXPECT_TRUE(stResult.a_szMissingArchives.empty());
    const std::string szReport = fn_szLayeringReport(stResult.a_stViolations, -1);
    if (fn_bReportEveryViolation()) std::cout << szReport;
    std::set<eLayeringKind> setExpected;
    for (const Expected& stExpected : stCase.a_stExpected) {
        setExpected.insert(stExpected.eKind);
        bool bNamed = false;
        for (const tdstLayeringViolation& st : stResult.a_stViolations) {
            if (st.eKind != stExpected.eKind) continue;
            bool bAll = true;
            for (const std::string& szWord : stExpected.a_szWords) bAll &= st.szText.find(szWord) != std::string::npos;
            bNamed |= bAll;
        }
        EXPECT_TRUE(bNamed) << fn_szKindName(stExpected.eKind) << " naming " << ::testing::PrintToString(stExpected.a_szWords)
                            << " missing from:\n" << szReport;
    }
    for (const tdstLayeringViolation& st : stResult.a_stViolations)
        EXPECT_TRUE(setExpected.count(st.eKind)) << "not planted: " << st.szText;
}

INSTANTIATE_TEST_SUITE_P(Planted, LayeringFixture, ::testing::ValuesIn(k_a_stPlanted),
                         [](const ::testing::TestParamInfo<Planted>& stInfo) { return std::string(stInfo.param.szName); });
