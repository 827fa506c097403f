/*
 * Checks the helpers that other tests stand on: temporary folders, the child-process runner, the
 * staged game tree and the PPM reader. Most runner cases hand a short script to /bin/sh and
 * compare exit code, signal and captured text with what the script must give. The two death tests
 * end a process abruptly, so that what it leaves behind can be looked at afterwards. One case
 * starts this same executable again with a filter, so it depends on the exact name of the death
 * test it selects.
 */
#include "fixture_tree.h"
#include "ppm_reader.h"
#include "run_program.h"
#include "tempdir.h"

#include <csignal>
#include <fstream>
#include <thread>
#include <unistd.h>
#include <vector>
#include <gtest/gtest.h>

namespace fs = std::filesystem;

TEST(TempDir, RemovesItselfWithEverythingBelow)
{
    fs::path kept;
    {
        TempDir dir("dm-test");
        kept = dir.path();
        dir.write("a/b/c.txt", "hello");
        EXPECT_EQ(fn_szReadWholeFile(dir / "a/b/c.txt"), "hello");
    }
    EXPECT_FALSE(fs::exists(kept));
}

TEST(TempWorkDir, WorksInItsFolderAndGoesBackBeforeRemovingIt)
{
    const fs::path start = fs::current_path();
    fs::path kept;
    {
        TempWorkDir dir("dm-work");
        kept = dir.path();
        // The system reports the resolved folder, so the expected path is resolved too; a
        // temporary root behind a symbolic link would differ otherwise.
        EXPECT_EQ(fs::current_path(), fs::canonical(kept));
        std::ofstream("relative.txt") << "x";
        EXPECT_TRUE(fs::exists(kept / "relative.txt"));
    }
    EXPECT_EQ(fs::current_path(), start);
    EXPECT_FALSE(fs::exists(kept));
}

// A child that ends past its destructors, as ExitProcess ends a death
// test's child.
TEST(TempDirDeathTest, ChildEndingWithoutDestructors)
{
    // In this style the child is the executable started again, so it finds the parent's root
    // through DM_TEST_TEMP_ROOT in its environment.
    GTEST_FLAG_SET(death_test_style, "threadsafe");
    EXPECT_EXIT(
        {
            TempDir dir("dm-child");
            dir.write("left.txt", "x");
            _exit(3);
        },
        ::testing::ExitedWithCode(3), "");
}

TEST(TempDir, FoldersOfADeathTestsChildGoWithTheParent)
{
    TempDir tmp("dm-tmpdir");
    tdstRunOptions o;
    o.mEnvSet["TMPDIR"] = tmp.path().string();
    // With the variable inherited, the started program would put its folders below this process's
    // root; tmp would stay empty and the last check would prove nothing.
    o.a_szEnvUnset = {"DM_TEST_TEMP_ROOT"};
    o.a_szArgs = {"--gtest_filter=TempDirDeathTest.ChildEndingWithoutDestructors"};
    const tdstRunResult r = fn_stRunProgram(fs::read_symlink("/proc/self/exe"), o);
    EXPECT_EQ(r.iExitCode, 0) << r.szStdout << r.szStderr;
    // A filter that matches no test can also end with 0, so the count shows that the death test
    // really ran.
    EXPECT_NE(r.szStdout.find("[  PASSED  ] 1 test"), std::string::npos) << r.szStdout;
    std::vector<std::string> a_szLeft;
    for (const auto& entry : fs::directory_iterator(tmp.path()))
        a_szLeft.push_back(entry.path().filename().string());
    // The streamed message is evaluated only when the check fails, so front() is not called on an
    // empty vector.
    EXPECT_TRUE(a_szLeft.empty()) << a_szLeft.front();
}

TEST(RunProgram, CollectsExitCodeAndBothStreams)
{
    tdstRunOptions o;
    // cat ends only because the runner closes standard input after feeding it; it adds no newline,
    // hence "out\nfed".
    o.a_szArgs = {"-c", "echo out; echo err >&2; cat; exit 3"};
    o.szStdin = "fed";
    tdstRunResult r = fn_stRunProgram("/bin/sh", o);
    EXPECT_EQ(r.iExitCode, 3);
    EXPECT_FALSE(r.bTimedOut);
    EXPECT_EQ(r.szStdout, "out\nfed");
    EXPECT_EQ(r.szStderr, "err\n");
}

TEST(RunProgram, KillsAChildThatOutlivesItsLimit)
{
    tdstRunOptions o;
    o.a_szArgs = {"-c", "echo started; exec sleep 30"};
    o.timeLimit = std::chrono::milliseconds(300);
    auto t0 = std::chrono::steady_clock::now();
    tdstRunResult r = fn_stRunProgram("/bin/sh", o);
    EXPECT_TRUE(r.bTimedOut);
    EXPECT_EQ(r.iSignal, SIGKILL);
    EXPECT_EQ(r.szStdout, "started\n");
    // Well below the 30 seconds of the sleep, so the kill ended the run, with room for a slow
    // machine.
    EXPECT_LT(std::chrono::steady_clock::now() - t0, std::chrono::seconds(10));
}

// A test's own word ends a run early: here once the child has made its
// file; the group goes whole, the grandchild's sleep with it.
TEST(RunProgram, KillsAChildWhenTheTestSaysSo)
{
    TempDir tmp;
    const fs::path mark = tmp.path() / "mark";
    tdstRunOptions o;
    o.a_szArgs = {"-c", "sleep 0.3; touch " + mark.string() + "; sleep 30 & wait"};
    // Shorter than the grandchild's sleep: if the stop condition went unheeded, the run would end
    // with bTimedOut set instead.
    o.timeLimit = std::chrono::seconds(20);
    o.fnStopWhen = [&] { return fs::exists(mark); };
    auto t0 = std::chrono::steady_clock::now();
    tdstRunResult r = fn_stRunProgram("/bin/sh", o);
    EXPECT_TRUE(r.bStopped);
    EXPECT_FALSE(r.bTimedOut);
    EXPECT_EQ(r.iSignal, SIGKILL);
    EXPECT_LT(std::chrono::steady_clock::now() - t0, std::chrono::seconds(10));
}

TEST(RunProgram, KillsAChildThatClosedItsOutputButKeepsRunning)
{
    tdstRunOptions o;
    // The redirection closes the last write ends of both pipes, so the runner's reading loop ends
    // early and the limit has to be kept by its waiting loop.
    o.a_szArgs = {"-c", "exec >/dev/null 2>&1; sleep 30"};
    o.timeLimit = std::chrono::milliseconds(300);
    tdstRunResult r = fn_stRunProgram("/bin/sh", o);
    EXPECT_TRUE(r.bTimedOut);
}

// A test program killed while its child runs (ctest's time-out, a stopped
// run) takes the child with it: the child notes its process id and sleeps,
// the death test's child that started it is killed.
TEST(RunProgramDeathTest, AChildDiesWithTheTestProgramThatStartedIt)
{
    // A plain fork keeps this test's tmp and pidFile. The threadsafe style would run the body
    // again in the child, with another folder, and the parent would look for the wrong file.
    GTEST_FLAG_SET(death_test_style, "fast");
    TempDir tmp("dm-orphan");
    const fs::path pidFile = tmp.path() / "pid";
    EXPECT_EXIT(
        {
            std::thread([&] {
                // The runner returns only when its child ends, so it gets its own thread while the
                // main one waits for the file and then raises the signal.
                tdstRunOptions o;
                // The id is written under another name and then moved, so pidFile never exists
                // half written. exec keeps the process id, so $$ is also the id of the sleep.
                o.a_szArgs = {"-c", "echo $$ > '" + pidFile.string() + ".new' && mv '" + pidFile.string() +
                                        ".new' '" + pidFile.string() + "' && exec sleep 60"};
                o.timeLimit = std::chrono::seconds(60);
                fn_stRunProgram("/bin/sh", o);
            }).detach();
            for (int i = 0; i < 2000 && !fs::exists(pidFile); ++i) usleep(5000);
            raise(SIGKILL);
        },
        ::testing::KilledBySignal(SIGKILL), "");
    ASSERT_TRUE(fs::exists(pidFile)) << "the child never started";
    const std::string szPid = fn_szReadWholeFile(pidFile);
    const fs::path proc = fs::path("/proc") / szPid.substr(0, szPid.find('\n'));
    // Gone, or a zombie nobody has reaped yet.
    auto fn_bAlive = [&] {
        std::ifstream in(proc / "stat");
        std::string szStat;
        if (!std::getline(in, szStat)) return false;
        // The program name stands in parentheses and may itself hold one, so the last is searched.
        // In "4711 (sleep) Z 1" it is at index 11 and the state letter at 13.
        const size_t ulEnd = szStat.rfind(')');
        return ulEnd != std::string::npos && ulEnd + 2 < szStat.size() && szStat[ulEnd + 2] != 'Z';
    };
    // The kill reaches the child shortly after its parent's end; this allows up to about 5
    // seconds.
    for (int i = 0; i < 500 && fn_bAlive(); ++i) usleep(10000);
    EXPECT_FALSE(fn_bAlive()) << "the child " << proc << " outlived the test program";
}

TEST(RunProgram, SetsEnvironmentAndWorkingFolder)
{
    TempDir dir;
    tdstRunOptions o;
    o.a_szArgs = {"-c", "pwd; echo \"$DM_PROBE\"; echo \"${HOME:-unset}\""};
    o.workingDir = dir.path();
    o.mEnvSet["DM_PROBE"] = "42";
    o.a_szEnvUnset = {"HOME"};
    tdstRunResult r = fn_stRunProgram("/bin/sh", o);
    EXPECT_EQ(r.szStdout, fs::canonical(dir.path()).string() + "\n42\nunset\n");
}

// Programs run headless on a desktop too, unless the test asks for a host.
TEST(RunProgram, RunsProgramsHeadlessUnlessTheTestAsks)
{
    setenv("DASHMOOR_HOST", "sdl", 1);   // as a desktop session might have it
    tdstRunOptions o;
    o.a_szArgs = {"-c", "echo \"${DASHMOOR_HOST:-unset}\""};
    EXPECT_EQ(fn_stRunProgram("/bin/sh", o).szStdout, "headless\n");
    o.mEnvSet["DASHMOOR_HOST"] = "sdl";
    EXPECT_EQ(fn_stRunProgram("/bin/sh", o).szStdout, "sdl\n");
    // The runner applies mEnvSet after a_szEnvUnset, so an entry left here would bring the
    // variable back.
    o.mEnvSet.clear();
    o.a_szEnvUnset = {"DASHMOOR_HOST"};
    EXPECT_EQ(fn_stRunProgram("/bin/sh", o).szStdout, "unset\n");
    setenv("DASHMOOR_HOST", "headless", 1);
}

TEST(RunProgram, MissingProgramExitsWith127)
{
    // The fork succeeds and only execve fails, in the child, so the failure arrives as an exit
    // code and not as an exception.
    tdstRunResult r = fn_stRunProgram("/nonexistent/program", {});
    EXPECT_EQ(r.iExitCode, 127);
}

TEST(FixtureTree, HoldsStagedFilesAndRunsFromItsRootWithItsMachineFolder)
{
    // Without the video player unless asked for, so runs skip the intro videos.
    EXPECT_TRUE(fs::exists(fn_GetStagedGameDir() / "video/video.dll"));
    // The staged tree was just shown to hold the library, so its absence here is the default
    // tree's doing.
    EXPECT_FALSE(fs::exists(FixtureTree().root() / "video/video.dll"));
    FixtureTree tree(true);
    for (auto& e : fs::recursive_directory_iterator(fn_GetStagedGameDir())) {
        if (!e.is_regular_file()) continue;
        fs::path rel = fs::relative(e.path(), fn_GetStagedGameDir());
        EXPECT_TRUE(fs::exists(tree.root() / rel)) << rel;
    }
    tree.write("Data/probe.ini", "[A]\nb=1\n");
    tree.writeMachine("Quenby/Quenby.ini", "[DASHMOOR]\n");
    EXPECT_TRUE(fs::exists(tree.root() / "Data/probe.ini"));
    EXPECT_TRUE(fs::exists(tree.machineDir() / "Quenby/Quenby.ini"));

    // A shell inside the tree stands in for a game program: it prints its folder, the machine
    // folder it was given and a file found by relative path.
    fs::copy_file("/bin/sh", tree.root() / "sh");
    tdstRunOptions o;
    o.a_szArgs = {"-c", "pwd; echo \"$DASHMOOR_WINDOWS_DIR\"; cat Data/probe.ini"};
    tdstRunResult r = tree.run("sh", o);
    EXPECT_EQ(r.iExitCode, 0);
    EXPECT_EQ(r.szStdout, fs::canonical(tree.root()).string() + "\n" + tree.machineDir().string() + "\n[A]\nb=1\n");
}

TEST(PpmReader, ReadsWholePicturesAndRefusesOthers)
{
    TempDir dir("dm-ppm");
    const std::string szPixels = std::string("\x10\x20\x30\x40\x50\x60", 6);
    const auto whole = dir.write("whole.ppm", "P6\n2 1\n255\n" + szPixels);
    const tdstPpmPicture st = fn_stReadPpm(whole);
    ASSERT_TRUE(st.bOk) << st.szError;
    EXPECT_EQ(st.lWidth, 2);
    EXPECT_EQ(st.Pixel(0, 0), 0x102030u);
    EXPECT_EQ(st.Pixel(1, 0), 0x405060u);
    // x equal to the width is already outside, and outside reads as 0.
    EXPECT_EQ(st.Pixel(2, 0), 0u);
    // One defect each: 5 pixel bytes where 2 x 1 x 3 = 6 are needed, the text format, two-byte
    // samples with a matching 12 bytes, and no header.
    const struct {
        const char* szName;
        std::string szContent;
    } a_stBad[] = {
        {"short.ppm", "P6\n2 1\n255\n" + szPixels.substr(0, 5)},
        {"ascii.ppm", "P3\n2 1\n255\n1 2 3 4 5 6\n"},
        {"deep.ppm", "P6\n2 1\n65535\n" + szPixels + szPixels},
        {"empty.ppm", ""},
    };
    for (const auto& stBad : a_stBad) {
        SCOPED_TRACE(stBad.szName);
        const tdstPpmPicture stRead = fn_stReadPpm(dir.write(stBad.szName, stBad.szContent));
        EXPECT_FALSE(stRead.bOk);
        EXPECT_FALSE(stRead.szError.empty());
    }
    EXPECT_FALSE(fn_stReadPpm(dir.path() / "missing.ppm").bOk);
}
