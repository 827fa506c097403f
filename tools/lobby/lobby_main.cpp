// tools/lobby/lobby_main.cpp — dmlobby [config file]: serves the online
// service's game on the configured port until interrupted.
#include "lobby.h"

#include <csignal>
#include <cstdio>

namespace {
tdstLobby* s_p_stLobby = nullptr;
void fn_vStop(int) { s_p_stLobby->bStop = true; }
} // namespace

int main(int argc, char** argv)
{
    tdstLobbyConfig stConfig;
    const char* szPath = argc > 1 ? argv[1] : "dmlobby.ini";
    if (!Lobby_ReadConfig(szPath, &stConfig))
        std::fprintf(stderr, "dmlobby: %s not found, using the defaults\n", szPath);
    static tdstLobby s_stLobby;
    s_p_stLobby = &s_stLobby;
    if (!Lobby_Start(&s_stLobby, stConfig)) {
        std::fprintf(stderr, "dmlobby: cannot listen on port %u\n", unsigned(stConfig.uwPort));
        return 1;
    }
    std::signal(SIGINT, fn_vStop);
    std::signal(SIGTERM, fn_vStop);
    std::printf("dmlobby: serving \"%s\" for %u players on port %u\n", stConfig.szDescription.c_str(),
                unsigned(stConfig.ucExpectedPlayers), unsigned(s_stLobby.uwPort));
    std::fflush(stdout);
    Lobby_Run(&s_stLobby);
    Lobby_Close(&s_stLobby);
    return 0;
}
