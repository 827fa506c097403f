// tests/layering/layering_fixture_test.cpp — the layering check over a tiny
// project: four clean libraries, and beside them one small library for each
// way of reaching up, planted in the bottom room (one reaches up between
// ranked folders inside itself), and a doored library of the bottom room
// that libraries planted in the top room reach past its face (by includes,
// include folders and symbols). The project
// is configured and built once; the check must name each planted culprit
// and nothing else.
// DM_LAYERING_REPORT=1 prints what the check says.
#include "layering_check.h"

#include "run_program.h"
#include "tempdir.h"

#include <gtest/gtest.h>

#include <iostream>
#include <map>
#include <memory>
#include <ostream>

namespace fs = std::filesystem;

namespace {

// low and side share the bottom room; high uses both, top stands alone above.
const std::map<std::string, std::string> k_mapProject = {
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
// Kept apart from the upper rooms because it is only the start of room 0: fn_stPlantedProject
// copies it and appends each planted folder that no room holds yet. The copy grows, this constant
// does not.
const std::vector<std::string> k_a_szBottomRoom = {"low", "side"};
// A room's number is its index once the bottom room is put in front of this table, so high becomes
// room 1 and top room 2. The expected texts spell these numbers out, as in "tprop (room 0) has
// include folder top (room 2)", so putting a room in between means changing those texts too.
const tdstLayerTable k_a_a_szUpperRooms = {{"high"}, {"top"}};
// Folders ranked inside one library of the bottom room.
const tdstLayerTable k_a_a_szFolderOrder = {{"ranked/under"}, {"ranked/over"}};
// A library of the bottom room that the rooms above reach only through its
// face; the top room's trusted folder may reach all of it.
const std::vector<tdstLayeringDoor> k_a_stDoors = {{"doored", "doored/face", {"top/trusted"}}};

// One violation the check must report, given as a kind and pieces of its text. Pieces rather than
// the whole text keep the table free of whatever else the message holds, such as the temporary
// folder in front of "/top/libtop.a".
struct Expected {
    eLayeringKind eKind;
    // Each entry is a plain, case-sensitive substring, not a pattern, and their order does not
    // matter. An empty list would match every violation of the kind, so each row gives at least
    // one piece long enough to tell its culprit from the others.
    std::vector<std::string> a_szWords;   // one violation of the kind names them all
};

// One row of the table and one test case. The files of all rows go into a single project, so
// target names, paths and function names must not clash between rows, and a row may lean on
// another: PastTheDoorByASymbol links the doored library that PastTheDoorOfARoom plants.
struct Planted {
    // Also the last part of the test's name, so it must be unique in the table and hold only
    // letters, digits and underscores, as GoogleTest demands of parameter names.
    const char* szName;
    // Pairs of a path relative to the source root and the file's text. A folder reaches the build
    // only through its CMakeLists.txt, so a folder without one, such as ranked/over, must have its
    // sources named by a parent's.
    std::vector<std::pair<std::string, std::string>> a_stFiles;   // its own folders' files, each with a CMakeLists.txt
    // An empty list turns the case into the check of totals and of unplanned violations. Every
    // violation a plant causes must be listed, side effects too: linking top in linkvar also
    // brings in top's public include folder, so that row expects both a Link and an IncludeFolder.
    std::vector<Expected> a_stExpected;
};

// The first row plants nothing: it checks the check read the whole project
// and found nothing the table did not plant.
const Planted k_a_stPlanted[] = {
    {"NothingElse", {}, {}},
    {"IncludeFolderThroughTargetProperty",
     {{"tprop/CMakeLists.txt", "add_library(tprop STATIC tprop.cpp)\n"
                               "target_include_directories(tprop PRIVATE $<TARGET_PROPERTY:top,INTERFACE_INCLUDE_DIRECTORIES>)\n"},
      {"tprop/tprop.cpp", "int fn_iTprop() { return 4; }\n"}},
     {{eLayeringKind::IncludeFolder, {"tprop (room 0) has include folder top (room 2)", "tprop/CMakeLists.txt:2"}}}},
    {"IncludeFolderThroughSourceDir",
     {{"srcdir/CMakeLists.txt", "add_library(srcdir STATIC srcdir.cpp)\n"
                                "target_include_directories(srcdir PRIVATE ${CMAKE_SOURCE_DIR}/top)\n"},
      {"srcdir/srcdir.cpp", "#include \"top.h\"\n"
                            "int fn_iSrcdir() { return 5; }\n"}},
     {{eLayeringKind::IncludeFolder, {"srcdir (room 0) has include folder top (room 2)", "srcdir/CMakeLists.txt:2"}},
      {eLayeringKind::Include, {"srcdir/srcdir.cpp:1 includes top/top.h (room 0 reaches room 2)"}}}},
    {"IncludeThroughAMacro",
     {{"incmacro/CMakeLists.txt", "add_library(incmacro STATIC incmacro.cpp)\n"},
      {"incmacro/incmacro.cpp", "#define DM_UP \"../top/top.h\"\n"
                                "#include DM_UP\n"
                                "int fn_iIncMacro() { return 6; }\n"}},
     {{eLayeringKind::Include, {"incmacro/incmacro.cpp:2 includes top/top.h as the compiler read it (room 0 reaches room 2)"}}}},
    {"IncludeInsideAnInl",
     {{"incinl/CMakeLists.txt", "add_library(incinl STATIC incinl.cpp)\n"},
      {"incinl/incinl.cpp", "#include \"incinl.inl\"\n"
                            "int fn_iIncInl() { return 7; }\n"},
      {"incinl/incinl.inl", "#include \"../top/top.h\"\n"}},
     {{eLayeringKind::Include, {"incinl/incinl.inl:1 includes top/top.h (room 0 reaches room 2)"}}}},
    {"IncludeThroughAMacroInsideAnInlFromAFlag",
     {{"incflag/CMakeLists.txt", "add_library(incflag STATIC incflag.cpp)\n"
                                 "target_compile_options(incflag PRIVATE -I${CMAKE_SOURCE_DIR}/top)\n"},
      {"incflag/incflag.cpp", "#include \"incflag.inl\"\n"
                              "int fn_iIncFlag() { return 8; }\n"},
      {"incflag/incflag.inl", "#define DM_UP <top.h>\n"
                              "#include DM_UP\n"}},
     {{eLayeringKind::Include, {"incflag/incflag.inl:2 includes top/top.h as the compiler read it"}}}},
    {"LinkThroughVariable",
     {{"linkvar/CMakeLists.txt", "add_library(linkvar STATIC linkvar.cpp)\n"
                                 "set(linkvar_extra top)\n"
                                 "target_link_libraries(linkvar PRIVATE ${linkvar_extra})\n"},
      {"linkvar/linkvar.cpp", "int fn_iLinkVar() { return 9; }\n"}},
     {{eLayeringKind::Link, {"linkvar (room 0) links top (room 2)", "linkvar/CMakeLists.txt:3"}},
      {eLayeringKind::IncludeFolder, {"linkvar (room 0) has include folder top (room 2)", "linkvar/CMakeLists.txt:3"}}}},
    {"LinkThroughForeachList",
     {{"linkloop/CMakeLists.txt", "add_library(linkloop STATIC linkloop.cpp)\n"
                                  "set(linkloop_list top)\n"
                                  "foreach(lib IN LISTS linkloop_list)\n"
                                  "  target_link_libraries(linkloop PRIVATE ${lib})\n"
                                  "endforeach()\n"},
      {"linkloop/linkloop.cpp", "int fn_iLinkLoop() { return 10; }\n"}},
     {{eLayeringKind::Link, {"linkloop (room 0) links top (room 2)", "linkloop/CMakeLists.txt:4"}},
      {eLayeringKind::IncludeFolder, {"linkloop (room 0) has include folder top (room 2)"}}}},
    {"LinkByTargetFile",
     {{"linkfile/CMakeLists.txt", "add_library(linkfile STATIC linkfile.cpp)\n"
                                  "target_link_libraries(linkfile PRIVATE $<TARGET_FILE:top>)\n"},
      {"linkfile/linkfile.cpp", "int fn_iLinkFile() { return 11; }\n"}},
     {{eLayeringKind::Link, {"linkfile (room 0) links top (room 2), by file", "/top/libtop.a"}}}},
    {"LinkByFlag",
     {{"linkflag/CMakeLists.txt", "add_library(linkflag STATIC linkflag.cpp)\n"
                                  "target_link_libraries(linkflag PRIVATE -ltop)\n"},
      {"linkflag/linkflag.cpp", "int fn_iLinkFlag() { return 12; }\n"}},
     {{eLayeringKind::Link, {"linkflag (room 0) links top (room 2), by file -ltop"}}}},
    {"LinkByPathFromASharedLibrary",
     {{"linkshared/CMakeLists.txt", "add_library(linkshared SHARED linkshared.cpp)\n"
                                    "target_link_libraries(linkshared PRIVATE ${CMAKE_BINARY_DIR}/top/libtop.a)\n"},
      {"linkshared/linkshared.cpp", "int fn_iLinkShared() { return 13; }\n"}},
     {{eLayeringKind::Link, {"linkshared (room 0) links top (room 2), by file", "/top/libtop.a"}}}},
    {"CallThroughALocalDeclaration",
     {{"callstatic/CMakeLists.txt", "add_library(callstatic STATIC callstatic.cpp)\n"},
      {"callstatic/callstatic.cpp", "int fn_iTop();\n"
                                    "int fn_iCallStatic() { return fn_iTop(); }\n"}},
     {{eLayeringKind::Symbol, {"callstatic (room 0) uses fn_iTop() of top (room 2)"}}}},
    // As the platform's loadable libraries are built: shared, hiding its own symbols.
    {"CallThroughALocalDeclarationFromASharedLibrary",
     {{"callshared/CMakeLists.txt", "add_library(callshared SHARED callshared.cpp)\n"
                                    "set_target_properties(callshared PROPERTIES CXX_VISIBILITY_PRESET hidden)\n"},
      {"callshared/callshared.cpp", "int fn_iTop();\n"
                                    "int fn_iCallShared() { return fn_iTop(); }\n"}},
     {{eLayeringKind::Symbol, {"callshared (room 0) uses fn_iTop() of top (room 2)"}}}},
    {"CallFromAnObjectLibrary",
     {{"callobject/CMakeLists.txt", "add_library(callobject OBJECT callobject.cpp)\n"},
      {"callobject/callobject.cpp", "int fn_iTop();\n"
                                    "int fn_iCallObject() { return fn_iTop(); }\n"}},
     {{eLayeringKind::Symbol, {"callobject (room 0) uses fn_iTop() of top (room 2)"}}}},
    {"CallThroughAWeakDeclaration",
     {{"callweak/CMakeLists.txt", "add_library(callweak STATIC callweak.cpp)\n"},
      {"callweak/callweak.cpp", "[[gnu::weak]] int fn_iTop();\n"
                                "int fn_iCallWeak() { return fn_iTop ? fn_iTop() : 0; }\n"}},
     {{eLayeringKind::Symbol, {"callweak (room 0) uses fn_iTop() of top (room 2)"}}}},
    // Inside one library: the folder ranked under calls up, by a local
    // declaration and through a header; the call down is free.
    {"FolderOrderInsideALibrary",
     {{"ranked/CMakeLists.txt", "add_library(ranked STATIC under/under.cpp over/over.cpp)\n"},
      {"ranked/over/over.h", "int fn_iOver();\n"},
      {"ranked/over/over.cpp", "int fn_iUnder();\n"
                               "int fn_iOver() { return fn_iUnder() + 1; }\n"},
      {"ranked/under/under.cpp", "#include \"../over/over.h\"\n"
                                 "int fn_iUnder() { return 14; }\n"
                                 "int fn_iUnderCallsUp() { return fn_iOver(); }\n"}},
     {{eLayeringKind::FolderOrder,
       {"ranked/under/under.cpp uses fn_iOver() of ranked/over/over.cpp (ranked/under reaches ranked/over)"}},
      {eLayeringKind::FolderOrder, {"ranked/under/under.cpp:1 includes ranked/over/over.h (ranked/under reaches ranked/over)"}}}},
    // Past a door: a written include of a private header, a face header that
    // brings one in, a private folder on the include path; the trusted
    // folder and the face's own users are free.
    {"PastTheDoorOfARoom",
     {{"doored/CMakeLists.txt", "add_library(doored STATIC inner/inner.cpp)\n"
                                "target_include_directories(doored PUBLIC ${CMAKE_CURRENT_SOURCE_DIR}/face\n"
                                "                           PRIVATE ${CMAKE_CURRENT_SOURCE_DIR}/inner)\n"
                                "add_library(doored_internals INTERFACE)\n"
                                "target_include_directories(doored_internals INTERFACE ${CMAKE_CURRENT_SOURCE_DIR}/inner)\n"},
      {"doored/face/doored.h", "int fn_iDoored();\n"},
      {"doored/face/leaky.h", "#include \"../inner/inner.h\"\n"},
      {"doored/inner/inner.h", "int fn_iInner();\n"},
      {"doored/inner/inner.cpp", "#include \"inner.h\"\n"
                                 "#include \"doored.h\"\n"
                                 "int fn_iInner() { return 15; }\n"
                                 "int fn_iDoored() { return fn_iInner(); }\n"},
      {"top/peek/CMakeLists.txt", "add_library(peek STATIC peek.cpp)\n"
                                  "target_link_libraries(peek PRIVATE doored)\n"},
      {"top/peek/peek.cpp", "#include \"doored.h\"\n"
                            "#include \"../../doored/inner/inner.h\"\n"
                            "int fn_iPeek() { return fn_iDoored() + fn_iInner(); }\n"},
      {"top/leak/CMakeLists.txt", "add_library(leak STATIC leak.cpp)\n"
                                  "target_link_libraries(leak PRIVATE doored)\n"},
      {"top/leak/leak.cpp", "#include \"leaky.h\"\n"
                            "int fn_iLeak() { return fn_iInner(); }\n"},
      {"top/wide/CMakeLists.txt", "add_library(wide STATIC wide.cpp)\n"
                                  "target_link_libraries(wide PRIVATE doored_internals)\n"},
      {"top/wide/wide.cpp", "int fn_iWide() { return 16; }\n"},
      {"top/trusted/CMakeLists.txt", "add_library(trusted STATIC trusted.cpp)\n"
                                     "target_link_libraries(trusted PRIVATE doored doored_internals)\n"},
      {"top/trusted/trusted.cpp", "#include \"inner.h\"\n"
                                  "int fn_iTrusted() { return fn_iInner(); }\n"}},
     {{eLayeringKind::Door, {"top/peek/peek.cpp:2 includes doored/inner/inner.h (past the door of doored, whose face is doored/face)"}},
      {eLayeringKind::Door, {"the object of top/peek/peek.cpp uses fn_iInner() of doored/inner/inner.cpp, which doored/face does not declare"}},
      {eLayeringKind::Door, {"the object of top/leak/leak.cpp uses fn_iInner() of doored/inner/inner.cpp"}},
      {eLayeringKind::Door, {"the object of top/peek/peek.cpp reads doored/inner/inner.h"}},
      {eLayeringKind::Door, {"the object of top/leak/leak.cpp reads doored/inner/inner.h as the compiler read it"}},
      {eLayeringKind::Door, {"wide (room 2) has include folder doored/inner", "top/wide/CMakeLists.txt:2"}}}},
    // Past a door by a prototype written by hand: no include says it, the
    // symbol does, from a static, a shared and an OBJECT library; the face's
    // own routine and the trusted folder are free.
    {"PastTheDoorByASymbol",
     {{"top/proto/CMakeLists.txt", "add_library(proto STATIC proto.cpp)\n"
                                   "target_link_libraries(proto PRIVATE doored)\n"},
      {"top/proto/proto.cpp", "int fn_iInner();\n"
                              "int fn_iDoored();\n"
                              "int fn_iProto() { return fn_iInner() + fn_iDoored(); }\n"},
      {"top/protoshared/CMakeLists.txt", "add_library(protoshared SHARED protoshared.cpp)\n"
                                         "target_link_libraries(protoshared PRIVATE doored)\n"},
      {"top/protoshared/protoshared.cpp", "int fn_iInner();\n"
                                          "int fn_iProtoShared() { return fn_iInner(); }\n"},
      {"top/protoobject/CMakeLists.txt", "add_library(protoobject OBJECT protoobject.cpp)\n"},
      {"top/protoobject/protoobject.cpp", "extern \"C++\" int fn_iInner();\n"
                                          "int fn_iProtoObject() { return fn_iInner(); }\n"}},
     {{eLayeringKind::Door, {"the object of top/proto/proto.cpp uses fn_iInner() of doored/inner/inner.cpp"}},
      {eLayeringKind::Door, {"the object of top/protoshared/protoshared.cpp uses fn_iInner() of doored/inner/inner.cpp"}},
      {eLayeringKind::Door, {"the object of top/protoobject/protoobject.cpp uses fn_iInner() of doored/inner/inner.cpp"}}}},
    {"IncludeOnlyCircle",
     {{"circa/CMakeLists.txt", "add_library(circa STATIC circa.cpp)\n"
                               "target_include_directories(circa PRIVATE ${CMAKE_SOURCE_DIR}/circb)\n"},
      {"circa/circa.h", "struct tdstCircA { int i; };\n"},
      {"circa/circa.cpp", "#include \"circa.h\"\n"
                          "#include \"circb.h\"\n"
                          "int fn_iCircA() { return int(sizeof(tdstCircB)); }\n"},
      {"circb/CMakeLists.txt", "add_library(circb STATIC circb.cpp)\n"
                               "target_include_directories(circb PRIVATE ${CMAKE_SOURCE_DIR}/circa)\n"},
      {"circb/circb.h", "struct tdstCircB { int i; };\n"},
      {"circb/circb.cpp", "#include \"circb.h\"\n"
                          "#include \"circa.h\"\n"
                          "int fn_iCircB() { return int(sizeof(tdstCircA)); }\n"}},
     {{eLayeringKind::IncludeCircle,
       {"circa (room 0) circb (room 0)", "circa circa/circa.cpp:2 includes circb/circb.h", "circb circb/circb.cpp:2 includes circa/circa.h"}}}},
};

// Names a case in the test list by its name, not its bytes.
void PrintTo(const Planted& stCase, std::ostream* pOut)
{
    *pOut << stCase.szName;
}

// Matches one reported violation against one expectation. The test uses it both ways round: to
// find a violation for each expectation, and to find an expectation that accounts for each
// violation.
bool fn_bNames(const tdstLayeringViolation& st, const Expected& stExpected)
{
    // The kind is compared first because texts of different kinds can share words: both the Link
    // and the IncludeFolder text of linkvar name "linkvar (room 0)" and
    // "linkvar/CMakeLists.txt:3".
    if (st.eKind != stExpected.eKind) return false;
    // All pieces must stand in the same text. For tprop, a text that names the include folder but
    // points at another line of tprop/CMakeLists.txt does not match.
    for (const std::string& szWord : stExpected.a_szWords)
        if (st.szText.find(szWord) == std::string::npos) return false;
    return true;
}

// What the cases share: the project on disk, the totals expected from its files, and what the
// check returned. The totals are counted from the file map, not taken from the check, so the two
// can be held against each other.
struct PlantedProject {
    // Holds the project's src and build folders. As a member it lives as long as the results do.
    TempDir stTemp{"layering-fixture"};
    // Counts the .cpp files, each of which belongs to exactly one target. A .cpp that no target
    // compiles, or that two targets compile, would break the comparison with the units and objects
    // read.
    int iSources = 0;
    // Counts CMakeLists.txt files, not add_library calls. The doored folder declares two targets
    // but still counts once, which fits because doored_internals is an INTERFACE library and
    // builds no file.
    int iLibraries = 0;   // one to a folder
    int iObjectLibraries = 0;   // of those, OBJECT libraries (no file of their own)
    tdstLayeringResult stResult;
    std::string szReport;
};

// Every plant in one project, configured, built and checked once.
const PlantedProject& fn_stPlantedProject()
{
    // A function-local static, so the first case that asks pays for the configure and build and
    // later ones in the same process reuse the result. If the lambda throws, the static stays
    // uninitialised and the next call runs it all again. The pointer lets the result be handed out
    // without copying or moving the TempDir inside.
    static const std::unique_ptr<PlantedProject> s_pstProject = [] {
        auto pst = std::make_unique<PlantedProject>();
        std::map<std::string, std::string> mapFiles = k_mapProject;
        // Texts are appended, so a plant naming a path already in the map would extend that file
        // after the text it has; a new path starts from an empty string. At present every planted
        // path is new.
        for (const Planted& stCase : k_a_stPlanted)
            for (const auto& [szFile, szText] : stCase.a_stFiles) mapFiles[szFile] += szText;
        tdstLayerTable a_a_szRooms = {k_a_szBottomRoom};
        // The upper rooms go in before any folder is placed, because the loop below asks
        // fn_iRoomOf which folders still lack a room. Without them top/peek would be taken for a
        // new bottom-room folder.
        a_a_szRooms.insert(a_a_szRooms.end(), k_a_a_szUpperRooms.begin(), k_a_a_szUpperRooms.end());
        std::string szFolders;
        // Runs over the map before the root CMakeLists.txt is added, so that file counts neither
        // as a library nor as a folder. The map is sorted by path, which makes the order of the
        // subdirectories the same on every run.
        for (const auto& [szFile, szText] : mapFiles) {
            const fs::path path = szFile;
            // Headers and .inl files are left out because they are not compiled on their own and
            // so give no object.
            if (path.extension() == ".cpp") ++pst->iSources;
            if (path.filename() != "CMakeLists.txt") continue;
            // The path of the folder decides its room: "top/peek/CMakeLists.txt" gives "top/peek",
            // which the top folder holds, so it stays in room 2, while "tprop/CMakeLists.txt"
            // gives "tprop", which no room holds, so it joins room 0.
            const std::string szFolder = path.parent_path().string();
            ++pst->iLibraries;
            // Looks for the keyword with a space on each side, as in "add_library(callobject
            // OBJECT callobject.cpp)". A new OBJECT library must be written the same way on one
            // line, or the sum of libraries in the test no longer adds up.
            if (szText.find(" OBJECT ") != std::string::npos) ++pst->iObjectLibraries;
            // The space in front of each folder separates it from the one before and the first
            // from the loop variable, giving "foreach(folder callobject callshared ...".
            szFolders += " " + szFolder;
            // A plant of its own folder stands in the bottom room.
            if (fn_iRoomOf(a_a_szRooms, szFolder) < 0) a_a_szRooms.front().push_back(szFolder);
        }
        // The root file adds every folder itself, nested ones like top/peek included, since no
        // planted CMakeLists.txt calls add_subdirectory. Position-independent code is on for all
        // because static libraries are linked into shared ones here: linkshared takes in libtop.a
        // and protoshared links doored, which linkers on common platforms may refuse otherwise.
        mapFiles["CMakeLists.txt"] = "cmake_minimum_required(VERSION 3.25)\n"
                                     "project(fixture LANGUAGES CXX)\n"
                                     "set(CMAKE_POSITION_INDEPENDENT_CODE ON)\n"
                                     "foreach(folder" + szFolders + ")\n"
                                     "  add_subdirectory(${folder})\n"
                                     "endforeach()\n";
        // The sources go under src, beside the build folder rather than around it, so nothing the
        // build generates lands in the source tree.
        for (const auto& [szFile, szText] : mapFiles) pst->stTemp.write("src/" + szFile, szText);

        tdstConfigureTools stTools;
        stTools.cmake = DM_CMAKE_COMMAND;
        // The DM_ macros here must be string literals, as the compiler joins them to the text
        // before them. Generator, make program and compiler are passed explicitly, so the fixture
        // does not depend on what CMake would pick by itself.
        stTools.a_szArgs = {"-G", DM_CMAKE_GENERATOR, "-DCMAKE_MAKE_PROGRAM=" DM_MAKE_PROGRAM, "-DCMAKE_CXX_COMPILER=" DM_CXX_COMPILER};
        // Must come before the build, which needs the build folder that configuring creates.
        const tdstCMakeModel stModel = fn_stConfigureModel(pst->stTemp / "src", pst->stTemp / "build", stTools);
        tdstRunOptions stBuild;
        // Builds the folder just configured with at most two jobs at a time.
        stBuild.a_szArgs = {"--build", (pst->stTemp / "build").string(), "--parallel", "2"};
        stBuild.timeLimit = std::chrono::minutes(2);
        const tdstRunResult stRun = fn_stRunProgram(DM_CMAKE_COMMAND, stBuild);
        // The check reads built libraries, objects and the compiler's dependency lists, so a
        // failed build would only show up later as puzzling missing violations. Throwing stops
        // here, with the build's own output in the message.
        if (stRun.iExitCode != 0) throw std::runtime_error("the planted project does not build:\n" + stRun.szStdout + stRun.szStderr);
        // The model's own build folder is also where the tree was built, so the artifact paths are
        // used as they stand. fn_ninjaOf yields the make program only when the generator's name
        // contains "Ninja", and an empty path otherwise.
        pst->stResult = fn_stCheckLayering(stModel, a_a_szRooms, stModel.buildDir, {DM_NM, fn_ninjaOf(DM_CMAKE_GENERATOR, DM_MAKE_PROGRAM)},
                                           k_a_a_szFolderOrder, k_a_stDoors);
        // The negative limit keeps every violation in the report, so a failing case can show all
        // that was found.
        pst->szReport = fn_szLayeringReport(pst->stResult.a_stViolations, -1);
        if (fn_bReportEveryViolation()) std::cout << pst->szReport;
        return pst;
    }();
    return *s_pstProject;
}

// Carries only the parameter. GoogleTest makes a new fixture object for each case, so anything
// costly to build belongs in fn_stPlantedProject.
class LayeringFixture : public ::testing::TestWithParam<Planted> {};

} // namespace

// Every case checks that its own expectations were met. The row without expectations also checks
// that the whole project was read and that no violation lacks a plant to explain it.
TEST_P(LayeringFixture, CheckFindsWhatWasPlanted)
{
    const Planted& stCase = GetParam();
    const PlantedProject& stProject = fn_stPlantedProject();
    // Chosen by the empty list, not by the name NothingElse, so a second row without expectations
    // would repeat these checks.
    if (stCase.a_stExpected.empty()) {
        // Comes first because a library that could not be read would also explain wrong totals and
        // missing violations further down.
        EXPECT_TRUE(stProject.stResult.a_szUnread.empty()) << ::testing::PrintToString(stProject.stResult.a_szUnread);
        // The three are linkshared, callshared and protoshared. Planting another shared library
        // means raising this number by hand, unlike the totals below, which follow the table.
        EXPECT_EQ(stProject.stResult.iSharedLibrariesRead, 3);
        // Each folder's library must turn up exactly once, as an archive, a shared library or an
        // OBJECT library. With the present table that is 24 archives, 3 shared and 2 OBJECT
        // libraries for 29 folders.
        EXPECT_EQ(stProject.stResult.iArchivesRead + stProject.stResult.iSharedLibrariesRead + stProject.iObjectLibraries,
                  stProject.iLibraries);
        // One dependency list and, below, one set of symbols for each source. The present table
        // has 30 sources for 29 folders, because ranked compiles two.
        EXPECT_EQ(stProject.stResult.iUnitsRead, stProject.iSources);
        EXPECT_EQ(stProject.stResult.iObjectsRead, stProject.iSources);
        // Searches the expectations of all rows, since the violations of every plant stand in the
        // one result. Several violations may match the same expectation: this loop asks only that
        // each is accounted for, not how many there are.
        for (const tdstLayeringViolation& st : stProject.stResult.a_stViolations) {
            bool bPlanted = false;
            for (const Planted& stPlanted : k_a_stPlanted)
                for (const Expected& stExpected : stPlanted.a_stExpected) bPlanted |= fn_bNames(st, stExpected);
            EXPECT_TRUE(bPlanted) << "not planted: " << fn_szKindName(st.eKind) << ": " << st.szText;
        }
    }
    // Does nothing for the row without expectations. Each missing expectation is reported by
    // itself along with the full report, and since EXPECT_TRUE does not end the test, one run
    // shows all that are missing.
    for (const Expected& stExpected : stCase.a_stExpected) {
        bool bNamed = false;
        for (const tdstLayeringViolation& st : stProject.stResult.a_stViolations) bNamed |= fn_bNames(st, stExpected);
        EXPECT_TRUE(bNamed) << fn_szKindName(stExpected.eKind) << " naming " << ::testing::PrintToString(stExpected.a_szWords)
                            << " missing from:\n" << stProject.szReport;
    }
}

// Makes one test from each row, named like
// Planted/LayeringFixture.CheckFindsWhatWasPlanted/LinkByFlag, so a single plant can be picked
// with a filter. Even then the whole project is built, because the plants share it.
INSTANTIATE_TEST_SUITE_P(Planted, LayeringFixture, ::testing::ValuesIn(k_a_stPlanted),
                         [](const ::testing::TestParamInfo<Planted>& stInfo) { return std::string(stInfo.param.szName); });
