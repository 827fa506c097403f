// tests/support/recording_renderer_path.cpp — the paths of the libraries the
// tests build are known to this file alone, so the other test files' compiles do not depend on where the
// build lies.
#include "recording_renderer_path.h"

const char* fn_szRecordingRendererPath()
{
    return DM_RECORDING_RENDERER_PATH;
}

const char* fn_szPlantedLibraryPath()
{
    return DM_PLANTED_LIBRARY_PATH;
}
