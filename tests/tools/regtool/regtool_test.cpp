// The registration tool on a temporary machine folder: each case sets up the
// service's launch entry (and maybe old values in the game's key), then runs
// the tool's routines in this process or the staged program, and reads back
// the registry.
#include "fixture_tree.h"
#include "machine_dir.h"
#include "registry_internal.h"
#include "regtool.h"
#include "run_program.h"
#include "win32.h"

#include <cstring>
#include <gtest/gtest.h>
#include <optional>
#include <ostream>
#include <string>
#include <tuple>

namespace {

enum class eEntry {
    NoKey,           // no "Lodestar Games\Dashmoor" key at all
    KeyWithoutExec,  // the key with another value only
    Text,            // "Exec" as REG_SZ with its terminating zero
    Binary,          // "Exec" as REG_BINARY, the bytes as given, no zero added
};

struct tdstCase {
    const char* szName;
    eEntry eKind;
    std::string szValue;
    bool bOldGameValues;          // the game's key already holds values
    std::optional<std::string> szExec;  // what is written; none: exit 0, the registry untouched
};

void PrintTo(const tdstCase& stCase, std::ostream* p_os)
{
    *p_os << stCase.szName;
}

const std::string k_szLong(114, 'a');  // "D:\" + 114 + " -Lodestar" = 127 characters

const tdstCase k_a_stCases[] = {
    {"NoRegistryAtAll", eEntry::NoKey, "", false, std::nullopt},
    {"NoServiceKey", eEntry::NoKey, "", true, std::nullopt},
    {"NoExecValue", eEntry::KeyWithoutExec, "", true, std::nullopt},
    {"PathAndSwitch", eEntry::Text, "D:\\Games\\Dashmoor\\release -Lodestar", false,
     "D:\\Games\\Dashmoor\\release.exe"},
    {"OldValuesOverwritten", eEntry::Text, "D:\\Games\\Dashmoor\\release -Lodestar", true,
     "D:\\Games\\Dashmoor\\release.exe"},
    {"PathWithoutSwitch", eEntry::Text, "D:\\release", false, "D:\\release.exe"},
    // A path with a blank is cut at the blank, as the service's entry is read.
    {"PathWithBlankIsCut", eEntry::Text, "E:\\Program Files\\release -Lodestar", false, "E:\\Program.exe"},
    {"Value127Characters", eEntry::Text, "D:\\" + k_szLong + " -Lodestar", false, "D:\\" + k_szLong + ".exe"},
    {"Value128Characters", eEntry::Text, "D:\\" + k_szLong + "a -Lodestar", true, std::nullopt},
    {"Value200Characters", eEntry::Text, std::string(200, 'x'), false, std::nullopt},
    {"EmptyValue", eEntry::Text, "", true, std::nullopt},
    {"BlanksOnly", eEntry::Text, "   \t  ", false, std::nullopt},
    // 128 bytes without a zero: the scan must stop at the buffer's end.
    {"Binary128BytesOneWord", eEntry::Binary, "D:\\" + std::string(125, 'b'), false,
     "D:\\" + std::string(125, 'b') + ".exe"},
    {"Binary128BytesPathAndSwitch", eEntry::Binary,
     ("D:\\bin\\release -Lodestar" + std::string(128, 'x')).substr(0, 128), false, "D:\\bin\\release.exe"},
};

HKEY fn_hCreate(const char* szPath)
{
    HKEY hKey = nullptr;
    EXPECT_EQ(RegCreateKeyExA(HKEY_LOCAL_MACHINE, szPath, 0, nullptr, REG_OPTION_NON_VOLATILE, KEY_ALL_ACCESS,
                              nullptr, &hKey, nullptr),
              ERROR_SUCCESS);
    return hKey;
}

void fn_vSet(HKEY hKey, const char* szName, DWORD ulType, const std::string& szBytes)
{
    EXPECT_EQ(RegSetValueExA(hKey, szName, 0, ulType, reinterpret_cast<const BYTE*>(szBytes.data()),
                             DWORD(szBytes.size())),
              ERROR_SUCCESS);
}

void fn_vSetText(HKEY hKey, const char* szName, const std::string& szText)
{
    fn_vSet(hKey, szName, REG_SZ, std::string(szText.c_str(), szText.size() + 1));
}

void fn_vSetUp(const tdstCase& stCase)
{
    if (stCase.bOldGameValues) {
        HKEY hGame = fn_hCreate("SOFTWARE\\Quenby\\Dashmoor");
        fn_vSetText(hGame, "Exec", "C:\\Old\\release.exe");
        fn_vSetText(hGame, "Version", "1.0");
        fn_vSetText(hGame, "Path", "C:\\Old");
        RegCloseKey(hGame);
    }
    if (stCase.eKind == eEntry::NoKey) {
        // The service's vendor key without the game's.
        if (stCase.bOldGameValues) RegCloseKey(fn_hCreate("SOFTWARE\\Quenby\\Lodestar Games\\Other"));
        return;
    }
    HKEY hService = fn_hCreate("SOFTWARE\\Quenby\\Lodestar Games\\Dashmoor");
    if (stCase.eKind == eEntry::KeyWithoutExec) fn_vSetText(hService, "Path", "D:\\Games\\Dashmoor");
    if (stCase.eKind == eEntry::Text) fn_vSetText(hService, "Exec", stCase.szValue);
    if (stCase.eKind == eEntry::Binary) fn_vSet(hService, "Exec", REG_BINARY, stCase.szValue);
    RegCloseKey(hService);
}

// A value of the game's key as stored: its type and bytes (none when missing).
std::optional<std::pair<DWORD, std::string>> fn_oGameValue(const char* szName)
{
    HKEY hKey = nullptr;
    if (RegOpenKeyExA(HKEY_LOCAL_MACHINE, "SOFTWARE\\Quenby\\Dashmoor", 0, KEY_READ, &hKey) != ERROR_SUCCESS) {
        return std::nullopt;
    }
    char a_c[600];
    DWORD ulType = 0, ulSize = sizeof a_c;
    const LONG lResult = RegQueryValueExA(hKey, szName, nullptr, &ulType, reinterpret_cast<BYTE*>(a_c), &ulSize);
    RegCloseKey(hKey);
    if (lResult != ERROR_SUCCESS) return std::nullopt;
    return std::make_pair(ulType, std::string(a_c, ulSize));
}

std::pair<DWORD, std::string> fn_stText(const std::string& sz)
{
    return {REG_SZ, std::string(sz.c_str(), sz.size() + 1)};
}

bool fn_bGameKeyExists()
{
    HKEY hKey = nullptr;
    if (RegOpenKeyExA(HKEY_LOCAL_MACHINE, "SOFTWARE\\Quenby\\Dashmoor", 0, KEY_READ, &hKey) != ERROR_SUCCESS) {
        return false;
    }
    RegCloseKey(hKey);
    return true;
}

std::string fn_szRegistryFile()
{
    return std::filesystem::exists(w32::fn_szGetRegistryPath()) ? fn_szReadWholeFile(w32::fn_szGetRegistryPath())
                                                                  : std::string();
}

enum class eRun { Functions, Program };

void PrintTo(eRun eHow, std::ostream* p_os)
{
    *p_os << (eHow == eRun::Program ? "the staged program" : "the routines");
}

class RegTool : public testing::TestWithParam<std::tuple<tdstCase, eRun>> {
protected:
    // Runs the tool once; answers its exit code.
    int fn_iRun()
    {
        const auto& [stCase, eHow] = GetParam();
        if (eHow == eRun::Program) {
            tdstRunOptions stOptions;
            stOptions.mEnvSet["DASHMOOR_WINDOWS_DIR"] = m_machine.path();
            const tdstRunResult stResult = fn_stRunProgram(fn_GetStagedGameDir() / "regtool", stOptions);
            EXPECT_EQ(stResult.iSignal, 0);
            EXPECT_EQ(stResult.szStdout, "");  // silent, whatever happens
            EXPECT_EQ(stResult.szStderr, "");
            return stResult.iExitCode;
        }
        char a_cExec[500];
        std::memset(a_cExec, '#', sizeof a_cExec);
        const int bRead = fn_bReadLodestarExec(a_cExec);
        EXPECT_EQ(bRead, stCase.szExec ? 1 : 0);
        if (bRead && stCase.szExec) {
            EXPECT_EQ(std::string(a_cExec), *stCase.szExec);
        }
        return fn_iRegisterGame();
    }

    MachineDir m_machine;
};

TEST_P(RegTool, CopiesTheServiceEntryOrLeavesTheRegistryUntouched)
{
    const tdstCase& stCase = std::get<0>(GetParam());
    fn_vSetUp(stCase);
    const std::string szBefore = fn_szRegistryFile();

    // A second run gives the same: the values are overwritten, not added.
    for (int iRun = 1; iRun <= 2; ++iRun) {
        SCOPED_TRACE("run " + std::to_string(iRun));
        if (!stCase.szExec) {
            EXPECT_EQ(fn_iRun(), 0);
            EXPECT_EQ(fn_szRegistryFile(), szBefore);
            continue;
        }
        EXPECT_EQ(fn_iRun(), 1);
        EXPECT_EQ(fn_oGameValue("Exec"), fn_stText(*stCase.szExec));
        EXPECT_EQ(fn_oGameValue("Version"), fn_stText("1.1"));
        if (stCase.bOldGameValues) {
            EXPECT_EQ(fn_oGameValue("Path"), fn_stText("C:\\Old"));
        }
    }
}

INSTANTIATE_TEST_SUITE_P(Cases, RegTool,
                         testing::Combine(testing::ValuesIn(k_a_stCases),
                                          testing::Values(eRun::Functions, eRun::Program)),
                         [](const testing::TestParamInfo<RegTool::ParamType>& info) {
                             return std::string(std::get<0>(info.param).szName) +
                                    (std::get<1>(info.param) == eRun::Program ? "_Program" : "_Functions");
                         });

// A registry that stops taking changes part-way: each write so far stays,
// nothing after it is tried, and the tool answers 0.
TEST(RegToolWriteFault, WhatWasWrittenBeforeTheFaultStays)
{
    struct tdstFault {
        int iWritesBeforeFault;  // creating the game's key, "Exec", "Version"
        int iExit;
        bool bGameKey;
        bool bExec;
        bool bVersion;
    };
    const tdstFault k_a_stFaults[] = {
        {0, 0, false, false, false},
        {1, 0, true, false, false},
        {2, 0, true, true, false},
        {3, 1, true, true, true},
    };
    for (const tdstFault& stFault : k_a_stFaults) {
        SCOPED_TRACE("writes before the fault: " + std::to_string(stFault.iWritesBeforeFault));
        MachineDir machine;
        fn_vSetUp({"", eEntry::Text, "D:\\Games\\Dashmoor\\release -Lodestar", false, std::nullopt});
        w32::fn_vFailRegistryWritesAfter(stFault.iWritesBeforeFault);
        EXPECT_EQ(fn_iRegisterGame(), stFault.iExit);
        w32::fn_vFailRegistryWritesAfter(-1);
        EXPECT_EQ(fn_bGameKeyExists(), stFault.bGameKey);
        EXPECT_EQ(fn_oGameValue("Exec").has_value(), stFault.bExec);
        if (stFault.bExec) {
            EXPECT_EQ(fn_oGameValue("Exec"), fn_stText("D:\\Games\\Dashmoor\\release.exe"));
        }
        EXPECT_EQ(fn_oGameValue("Version").has_value(), stFault.bVersion);
    }
}

} // namespace

// --help says what the tool reads and writes and what its exit codes mean,
// and touches nothing, even where a run would write.
TEST(RegToolHelp, HelpExplainsTheKeysAndExitCodesAndWritesNothing)
{
    MachineDir machine;
    fn_vSetUp({"", eEntry::Text, "D:\\Games\\Dashmoor\\release -Lodestar", false, std::nullopt});
    const std::string szBefore = fn_szRegistryFile();
    tdstRunOptions stOptions;
    stOptions.mEnvSet["DASHMOOR_WINDOWS_DIR"] = machine.path();
    stOptions.a_szArgs = {"--help"};
    const tdstRunResult stResult = fn_stRunProgram(fn_GetStagedGameDir() / "regtool", stOptions);
    EXPECT_EQ(stResult.iExitCode, 0);
    for (const char* szPart : {"Lodestar Games\\Dashmoor", "\"Exec\"", "\"Version\"", "registry.txt",
                               "DASHMOOR_WINDOWS_DIR", "Exit status: 1"})
        EXPECT_NE(stResult.szStdout.find(szPart), std::string::npos) << szPart;
    EXPECT_EQ(fn_szRegistryFile(), szBefore);
    EXPECT_FALSE(fn_bGameKeyExists());
}

// Any other option is refused with the usage and exit 2 before anything is
// written; plain words stay ignored, as the tool ignores its command line.
TEST(RegToolHelp, OptionsOtherThanHelpAreRefusedAndWriteNothing)
{
    struct tdstArgs {
        std::vector<std::string> a_szArgs;
        int iExit;
    };
    const tdstArgs a_stCases[] = {
        {{"-h"}, 0},
        {{"--version"}, 2},
        {{"-v"}, 2},
        {{"word", "--bogus"}, 2},
    };
    for (const tdstArgs& stCase : a_stCases) {
        SCOPED_TRACE(stCase.a_szArgs.back());
        MachineDir machine;
        fn_vSetUp({"", eEntry::Text, "D:\\Games\\Dashmoor\\release -Lodestar", false, std::nullopt});
        const std::string szBefore = fn_szRegistryFile();
        tdstRunOptions stOptions;
        stOptions.mEnvSet["DASHMOOR_WINDOWS_DIR"] = machine.path();
        stOptions.a_szArgs = stCase.a_szArgs;
        const tdstRunResult stResult = fn_stRunProgram(fn_GetStagedGameDir() / "regtool", stOptions);
        EXPECT_EQ(stResult.iExitCode, stCase.iExit) << stResult.szStderr;
        EXPECT_NE((stResult.szStdout + stResult.szStderr).find("usage: regtool"), std::string::npos);
        EXPECT_EQ(fn_szRegistryFile(), szBefore);
        EXPECT_FALSE(fn_bGameKeyExists());
    }
    // A plain word is ignored: the tool does its work.
    MachineDir machine;
    fn_vSetUp({"", eEntry::Text, "D:\\Games\\Dashmoor\\release -Lodestar", false, std::nullopt});
    tdstRunOptions stOptions;
    stOptions.mEnvSet["DASHMOOR_WINDOWS_DIR"] = machine.path();
    stOptions.a_szArgs = {"word"};
    EXPECT_EQ(fn_stRunProgram(fn_GetStagedGameDir() / "regtool", stOptions).iExitCode, 1);
    EXPECT_TRUE(fn_bGameKeyExists());
}
