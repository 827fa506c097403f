// tools/lobby/lobby_main.cpp — dmlobby [--config FILE]: serves the online
// service's game on the configured port until SIGINT or SIGTERM; SIGHUP
// reopens its log file.
#include "lobby.h"

#include <cerrno>
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <string>

namespace {

// Turns a command line into one running server and its end into an exit status. main settles the
// config first (a named file, else one found in the user's folder or beside the program, else the
// built-in defaults), then installs the signal handlers, starts the lobby and stays in Lobby_Run.
// The handlers share the one static lobby with main and merely set flags in it, which the serving
// loop acts on. After the loop the order is save, last log line, close, because that line reports
// both the save's result and the clients still connected.
constexpr const char* k_szVersion = "1.2";
constexpr const char* k_szConfigName = "dmlobby.conf";

// Static because a signal handler is given nothing but the signal number and has to reach bStop
// and bReopenLog.
tdstLobby s_stLobby;
// Kept for the last log line; if both stop signals arrive, the later one is named.
volatile std::sig_atomic_t s_iSignal = 0;

// Stores two flags and leaves the rest to the loop, since logging or closing sockets is not
// allowed inside a signal handler. The signal is recorded before bStop, so whoever sees the stop
// also finds its cause.
void fn_vStop(int iSignal)
{
    s_iSignal = iSignal;
    s_stLobby.bStop = true;
}

// Several hang-ups before the next round merge into one reopening, as the flag holds no count.
void fn_vHangUp(int)
{
    s_stLobby.bReopenLog = true;
}

void fn_vUsage(FILE* p_stOut)
{
    // The arguments at the end fill three %s and then the %d, in the order they stand in the text.
    std::fprintf(p_stOut,
                 "Usage: dmlobby [--config FILE]\n"
                 "The lobby server of Dashmoor's online service: the games of its players meet\n"
                 "in the one game it serves and race from there. It logs to standard output (or\n"
                 "the config's log file) and runs until interrupted (SIGINT or SIGTERM); SIGHUP\n"
                 "reopens the log file.\n"
                 "\n"
                 "The config is FILE, else $XDG_CONFIG_HOME/dashmoor/%s (by default\n"
                 "~/.config/dashmoor/%s), else %s beside the program; without any\n"
                 "the defaults are served. The file:\n"
                 "  [LOBBY]\n"
                 "  Address=127.0.0.1          interface to listen on: an IPv4 or IPv6 address or\n"
                 "                             a host name (default 127.0.0.1); empty: every one\n"
                 "  Port=4711                  1 to 65535\n"
                 "  MaxPerAddress=4            connections from one network (an IPv4 /24, an\n"
                 "                             IPv6 /64), 1 to 64\n"
                 "  Log=                       log file (default: standard output)\n"
                 "  State=dmlobby.state        the players' records across restarts (default\n"
                 "                             beside the config; relative paths are from there)\n"
                 "  [GAME]\n"
                 "  Description=Oval 0 1 0 daylight\n"
                 "                             track mirrored kind reversed weather: a track\n"
                 "                             folder of the data set, 0 or 1, 1 a single race\n"
                 "                             (another number a championship), 0 or 1, and\n"
                 "                             daylight, cloudy, night, dusk or rain/snow\n"
                 "  Players=2                  players the lobby waits for, 1 to %d\n"
                 "\n"
                 "  --config FILE   the config file\n"
                 "  --help          this text\n"
                 "  --version       the version\n"
                 "Exit status: 0 stopped by a signal, 1 cannot listen, 2 bad config, arguments,\n"
                 "log or state file, 3 stopped but the records could not be written.\n",
                 k_szConfigName, k_szConfigName, k_szConfigName, k_iLobbyMaxPlayers);
}

// The install tree the program lies in, which holds the data set.
std::string fn_szGameFolder()
{
    // With an error code the call does not throw; if the link cannot be read, the working
    // directory stands in for the install tree.
    std::error_code ec;
    const std::filesystem::path self = std::filesystem::read_symlink("/proc/self/exe", ec);
    return ec ? std::string(".") : self.parent_path().string();
}

// The config where none was named: the user's config folder, else beside
// the program. Empty when neither has one; *p_szLooked lists where it looked.
std::string fn_szFindConfig(const std::string& szGameFolder, std::string* p_szLooked)
{
    std::vector<std::filesystem::path> a_paths;
    const char* szXdg = std::getenv("XDG_CONFIG_HOME");
    const char* szHome = std::getenv("HOME");
    // A relative XDG_CONFIG_HOME counts as unset and HOME is tried instead. One user folder at
    // most is searched: with XDG_CONFIG_HOME=/x the list is /x/dashmoor/dmlobby.conf, then the
    // file beside the program.
    if (szXdg && *szXdg == '/')
        a_paths.push_back(std::filesystem::path(szXdg) / "dashmoor" / k_szConfigName);
    else if (szHome && *szHome)
        a_paths.push_back(std::filesystem::path(szHome) / ".config" / "dashmoor" / k_szConfigName);
    a_paths.push_back(std::filesystem::path(szGameFolder) / k_szConfigName);
    std::error_code ec;
    // The first hit wins and files are not merged.
    for (const std::filesystem::path& path : a_paths) {
        *p_szLooked += (p_szLooked->empty() ? "" : " and ") + path.string();
        // A file there that cannot be read is an error to be told, not a
        // missing one.
        if (std::filesystem::exists(path, ec) || ec)
            return path.string();
    }
    return "";
}

// The players still in the game when the server stops, as the last line names them.
std::string fn_szPlayersIn(const tdstLobby& st)
{
    // Brings its own leading blank, so the caller can put it straight after a word: two players
    // give ` (1 "Ann", 2 "Bob")`, none gives nothing. Connections that never registered still have
    // id 0xFFFF and are passed over.
    std::string sz;
    for (const tdstLobbyClient& c : st.a_stClients)
        if (c.iSocket >= 0 && c.uwId != 0xFFFF)
            sz += (sz.empty() ? " (" : ", ") + std::to_string(c.uwId) + " \"" + Lobby_LogText(c.szName) + "\"";
    return sz.empty() ? sz : sz + ")";
}

} // namespace

int main(int argc, char** argv)
{
    std::string szPath;
    for (int i = 1; i < argc; ++i) {
        const std::string szArg = argv[i];
        if (szArg == "--help" || szArg == "-h") {
            fn_vUsage(stdout);
            return 0;
        }
        if (szArg == "--version") {
            std::printf("dmlobby %s\n", k_szVersion);
            return 0;
        }
        // A second --config, or one with no file after it, fails this test and ends below as an
        // unexpected argument.
        if (szArg == "--config" && i + 1 < argc && szPath.empty()) {
            szPath = argv[++i];
            continue;
        }
        // 9 is the length of "--config=", so "--config=a.conf" yields "a.conf" and a bare
        // "--config=" is refused.
        if (szArg.rfind("--config=", 0) == 0 && szArg.size() > 9 && szPath.empty()) {
            szPath = szArg.substr(9);
            continue;
        }
        std::fprintf(stderr, "dmlobby: unexpected argument %s\n", argv[i]);
        fn_vUsage(stderr);
        return 2;
    }
    // A log reader that goes away costs a line, not the server.
    std::signal(SIGPIPE, SIG_IGN);
    tdstLobbyConfig stConfig;
    std::string szError, szLooked;
    const std::string szGameFolder = fn_szGameFolder();
    if (szPath.empty())
        szPath = fn_szFindConfig(szGameFolder, &szLooked);
    if (szPath.empty()) {
        // Lobby_Start has not run yet, so this goes to standard output, where p_stLog points from
        // the beginning.
        Lobby_Log(&s_stLobby, "no config in %s: serving the defaults, the records in memory only", szLooked.c_str());
        // Even the defaults can fail, because their track must exist in the data set found.
        if (!Lobby_CheckConfig(stConfig, szGameFolder, &szError)) {
            std::fprintf(stderr, "dmlobby: the defaults: %s\n", szError.c_str());
            return 2;
        }
    } else if (!Lobby_ReadConfig(szPath, szGameFolder, &stConfig, &szError)) {
        std::fprintf(stderr, "dmlobby: %s\n", szError.c_str());
        return 2;
    }
    // Without SA_RESTART the server's wait ends at once on the signal.
    struct sigaction stAction {};
    stAction.sa_handler = fn_vStop;
    sigemptyset(&stAction.sa_mask);
    sigaction(SIGINT, &stAction, nullptr);
    sigaction(SIGTERM, &stAction, nullptr);
    // The mask and flags set up above are reused; just the handler changes.
    stAction.sa_handler = fn_vHangUp;
    sigaction(SIGHUP, &stAction, nullptr);
    if (!Lobby_Start(&s_stLobby, stConfig)) {
        std::fprintf(stderr, "dmlobby: %s\n", s_stLobby.szError.c_str());
        // Failure 2, the state or log file, shares its status with a bad config; any other is
        // reported as 1, cannot listen.
        const int iExit = s_stLobby.iStartFailure == 2 ? 2 : 1;
        Lobby_Close(&s_stLobby);
        return iExit;
    }
    // Logged after the start so that it lands in the configured log file.
    if (!szPath.empty())
        Lobby_Log(&s_stLobby, "config %s", szPath.c_str());
    Lobby_Run(&s_stLobby);
    // The records first: a failure to write them is logged before the last line.
    const bool bSaved = Lobby_SaveRecords(&s_stLobby);
    // Must come before Lobby_Close, which ends the connections counted here and closes the log.
    // The second number takes in connections that have not registered.
    Lobby_Log(&s_stLobby, "stopped by %s with %d players in the game%s and %u connections: all closed%s",
              s_iSignal == SIGINT ? "SIGINT" : "SIGTERM", s_stLobby.iRegistered.load(), fn_szPlayersIn(s_stLobby).c_str(),
              unsigned(s_stLobby.a_stClients.size()), bSaved ? "" : "; the records could not be written (exit 3)");
    Lobby_Close(&s_stLobby);
    // Follows the save made before the last line, so the status agrees with what the log says.
    return bSaved ? 0 : 3;
}
