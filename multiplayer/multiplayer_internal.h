// multiplayer/multiplayer_internal.h — probes for the library's own tests:
// the build word this machine announces (another build's peer is made by
// changing it).
#pragma once
#include <cstdint>

extern int32_t g_lNetOwnBuildWord;
