// tools/regtool/regtool.h — the registration tool run by the online
// service's installation: it copies the game's launch entry recorded by the
// service into the game's own registry key, with the game's version.
#pragma once

// Every routine answers 1 on success and 0 on failure, silently.

// Reads the service's "Exec" entry and leaves its first word with ".exe"
// appended in szExec, which holds at least 133 bytes (the program's buffer
// holds 500).
int fn_bReadLodestarExec(char* szExec);
// Store szText as the value "Exec" or "Version" of the game's key, created
// when missing.
int fn_bWriteGameExec(const char* szText);
int fn_bWriteGameVersion(const char* szText);

// The program's three steps; answers its exit code.
int fn_iRegisterGame();
