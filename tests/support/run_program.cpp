#include "run_program.h"

#include <algorithm>
#include <cerrno>
#include <csignal>
#include <cstring>
#include <fcntl.h>
#include <poll.h>
#include <sys/prctl.h>
#include <stdexcept>
#include <sys/wait.h>
#include <unistd.h>

extern char** environ;

namespace {

void fn_vClosePair(int a_iFd[2])
{
    for (int i = 0; i < 2; ++i)
        if (a_iFd[i] >= 0) close(a_iFd[i]);
}

} // namespace

tdstRunResult fn_stRunProgram(const std::filesystem::path& program, const tdstRunOptions& options)
{
    // Everything the child needs is built before fork: after it, only
    // async-signal-safe calls are allowed.
    std::vector<std::string> a_szArgv{program.string()};
    a_szArgv.insert(a_szArgv.end(), options.a_szArgs.begin(), options.a_szArgs.end());
    std::vector<char*> argv;
    for (auto& s : a_szArgv) argv.push_back(s.data());
    argv.push_back(nullptr);

    std::map<std::string, std::string> mEnv;
    for (char** e = environ; *e; ++e) {
        const char* eq = std::strchr(*e, '=');
        if (eq) mEnv[std::string(*e, size_t(eq - *e))] = eq + 1;
    }
    // Programs run headless on a desktop too, unless the test asks otherwise.
    mEnv["DASHMOOR_HOST"] = "headless";
    // A game's menus wait for the player; under test they give up after
    // 30 seconds, so a run that goes wrong still ends.
    mEnv.emplace("DASHMOOR_MENU_TIME_LIMIT", "30000");
    // The player's folder is the folder the program runs in, unless the test
    // names one: its files stay in the tree the test made.
    mEnv.emplace("DASHMOOR_USER_DIR", ".");
    for (auto& k : options.a_szEnvUnset) mEnv.erase(k);
    for (auto& [k, v] : options.mEnvSet) mEnv[k] = v;
    std::vector<std::string> a_szEnv;
    for (auto& [k, v] : mEnv) a_szEnv.push_back(k + "=" + v);
    std::vector<char*> envp;
    for (auto& s : a_szEnv) envp.push_back(s.data());
    envp.push_back(nullptr);
    std::string szDir = options.workingDir.string();

    int a_iOut[2] = {-1, -1}, a_iErr[2] = {-1, -1}, a_iIn[2] = {-1, -1};
    if (pipe2(a_iOut, O_CLOEXEC) || pipe2(a_iErr, O_CLOEXEC) || pipe2(a_iIn, O_CLOEXEC)) {
        fn_vClosePair(a_iOut);
        fn_vClosePair(a_iErr);
        fn_vClosePair(a_iIn);
        throw std::runtime_error("pipe failed");
    }

    // The child dies with the thread that started it, however the test
    // program ends (killed by ctest's time-out, a stopped run, a crash); this
    // thread waits for it, so that is the test's end. Its own process group
    // is killed whole at its time limit.
    const pid_t pidParent = getpid();
    pid_t pid = fork();
    if (pid < 0) throw std::runtime_error("fork failed");
    if (pid == 0) {
        setpgid(0, 0);
        prctl(PR_SET_PDEATHSIG, SIGKILL);
        if (getppid() != pidParent) _exit(125);   // the parent went before the request

        dup2(a_iIn[0], 0);
        dup2(a_iOut[1], 1);
        dup2(a_iErr[1], 2);
        // Nothing else of the test program's: a pipe someone waits on for
        // its end (a death test's) must not stay open in the child.
        close_range(3, ~0u, 0);
        if (!szDir.empty() && chdir(szDir.c_str()) != 0) _exit(126);
        execve(argv[0], argv.data(), envp.data());
        _exit(127);
    }
    setpgid(pid, pid);
    close(a_iIn[0]);
    close(a_iOut[1]);
    close(a_iErr[1]);

    // Feed standard input up front; a child that reads none gets EPIPE, ignored.
    struct sigaction saOld {}, saIgnore {};
    saIgnore.sa_handler = SIG_IGN;
    sigaction(SIGPIPE, &saIgnore, &saOld);
    const char* pIn = options.szStdin.data();
    size_t nIn = options.szStdin.size();
    while (nIn > 0) {
        ssize_t n = write(a_iIn[1], pIn, nIn);
        if (n <= 0) break;
        pIn += n;
        nIn -= size_t(n);
    }
    close(a_iIn[1]);
    sigaction(SIGPIPE, &saOld, nullptr);

    tdstRunResult stResult;
    auto deadline = std::chrono::steady_clock::now() + options.timeLimit;
    pollfd a_stFds[2] = {{a_iOut[0], POLLIN, 0}, {a_iErr[0], POLLIN, 0}};
    std::string* a_pszSink[2] = {&stResult.szStdout, &stResult.szStderr};
    int iOpen = 2;
    while (iOpen > 0) {
        auto left = std::chrono::duration_cast<std::chrono::milliseconds>(deadline - std::chrono::steady_clock::now());
        if (left.count() <= 0) {
            stResult.bTimedOut = true;
            kill(-pid, SIGKILL);
            break;
        }
        int r = poll(a_stFds, 2, int(std::min<long long>(left.count(), options.fnStopWhen ? 100 : 1000)));
        if (r < 0 && errno != EINTR) break;
        if (options.fnStopWhen && options.fnStopWhen()) {
            stResult.bStopped = true;
            kill(-pid, SIGKILL);
            break;
        }
        for (int i = 0; i < 2; ++i) {
            if (a_stFds[i].fd < 0 || !(a_stFds[i].revents & (POLLIN | POLLHUP | POLLERR))) continue;
            char buf[4096];
            ssize_t n = read(a_stFds[i].fd, buf, sizeof buf);
            if (n > 0) {
                a_pszSink[i]->append(buf, size_t(n));
            } else if (n == 0 || errno != EINTR) {
                close(a_stFds[i].fd);
                a_stFds[i].fd = -1;
                --iOpen;
            }
        }
    }
    for (auto& fd : a_stFds)
        if (fd.fd >= 0) close(fd.fd);

    int iStatus = 0;
    // Output closed but the child may still run (it closed its pipes or handed
    // them to a grandchild): keep honouring the deadline.
    for (;;) {
        pid_t w = waitpid(pid, &iStatus, stResult.bTimedOut || stResult.bStopped ? 0 : WNOHANG);
        if (w == pid) break;
        if (w < 0 && errno != EINTR) break;
        if (std::chrono::steady_clock::now() >= deadline) {
            stResult.bTimedOut = true;
            kill(-pid, SIGKILL);
            continue;
        }
        usleep(2000);
    }
    if (WIFEXITED(iStatus)) {
        stResult.iExitCode = WEXITSTATUS(iStatus);
    } else if (WIFSIGNALED(iStatus)) {
        stResult.iSignal = WTERMSIG(iStatus);
        stResult.iExitCode = -1;
    }
    return stResult;
}
