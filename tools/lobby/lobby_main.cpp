// tools/lobby/lobby_main.cpp — dmlobby [config file]: serves the online
// service's game on the configured port until SIGINT or SIGTERM.
#include "lobby.h"

#include <cerrno>
#include <csignal>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <string>

namespace {

constexpr const char* k_szVersion = "1.1";
constexpr const char* k_szDefaultConfig = "dmlobby.ini";

tdstLobby s_stLobby;
volatile std::sig_atomic_t s_iSignal = 0;

void fn_vStop(int iSignal)
{
    s_iSignal = iSignal;
    s_stLobby.bStop = true;
}

void fn_vUsage(FILE* p_stOut)
{
    std::fprintf(p_stOut,
                 "Usage: dmlobby [CONFIG]\n"
                 "The lobby server of Dashmoor's online service: the games of its players meet\n"
                 "in the one game it serves and race from there. It logs to standard output and\n"
                 "runs until interrupted (SIGINT or SIGTERM).\n"
                 "\n"
                 "CONFIG defaults to %s in the current folder; without that file the\n"
                 "defaults are served. The file:\n"
                 "  [LOBBY]\n"
                 "  Address=127.0.0.1          interface to listen on (default: every one)\n"
                 "  Port=4711                  1 to 65535\n"
                 "  [GAME]\n"
                 "  Description=Oval 0 1 0 daylight\n"
                 "                             track mirrored kind reversed weather: a track\n"
                 "                             folder of the data set, 0 or 1, 1 a single race\n"
                 "                             (another number a championship), 0 or 1, and\n"
                 "                             daylight, cloudy, night, dusk or rain/snow\n"
                 "  Players=2                  players the lobby waits for, 1 to %d\n"
                 "\n"
                 "  --help      this text\n"
                 "  --version   the version\n"
                 "Exit status: 0 stopped by a signal, 1 cannot listen, 2 bad config or arguments.\n",
                 k_szDefaultConfig, k_iLobbyMaxPlayers);
}

// The install tree the program lies in, which holds the data set.
std::string fn_szGameFolder()
{
    std::error_code ec;
    const std::filesystem::path self = std::filesystem::read_symlink("/proc/self/exe", ec);
    return ec ? std::string(".") : self.parent_path().string();
}

} // namespace

int main(int argc, char** argv)
{
    const char* szPath = nullptr;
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
        if ((szArg.size() > 1 && szArg[0] == '-') || szPath) {
            std::fprintf(stderr, "dmlobby: unexpected argument %s\n", argv[i]);
            fn_vUsage(stderr);
            return 2;
        }
        szPath = argv[i];
    }
    tdstLobbyConfig stConfig;
    std::string szError;
    const std::string szGameFolder = fn_szGameFolder();
    if (!szPath && !std::filesystem::exists(k_szDefaultConfig)) {
        Lobby_Log(&s_stLobby, "no %s here: serving the defaults", k_szDefaultConfig);
        if (!Lobby_CheckConfig(stConfig, szGameFolder, &szError)) {
            std::fprintf(stderr, "dmlobby: the defaults: %s\n", szError.c_str());
            return 2;
        }
    } else if (!Lobby_ReadConfig(szPath ? szPath : k_szDefaultConfig, szGameFolder, &stConfig, &szError)) {
        std::fprintf(stderr, "dmlobby: %s\n", szError.c_str());
        return 2;
    }
    // Without SA_RESTART the server's wait ends at once on the signal.
    struct sigaction stAction {};
    stAction.sa_handler = fn_vStop;
    sigemptyset(&stAction.sa_mask);
    sigaction(SIGINT, &stAction, nullptr);
    sigaction(SIGTERM, &stAction, nullptr);
    if (!Lobby_Start(&s_stLobby, stConfig)) {
        std::fprintf(stderr, "dmlobby: cannot listen on %s:%u: %s\n",
                     stConfig.szAddress.empty() ? "0.0.0.0" : stConfig.szAddress.c_str(), unsigned(stConfig.uwPort),
                     std::strerror(errno));
        return 1;
    }
    Lobby_Run(&s_stLobby);
    Lobby_Log(&s_stLobby, "stopped by %s with %d players in the game and %u connections: all closed",
              s_iSignal == SIGINT ? "SIGINT" : "SIGTERM", s_stLobby.iRegistered.load(),
              unsigned(s_stLobby.a_stClients.size()));
    Lobby_Close(&s_stLobby);
    return 0;
}
