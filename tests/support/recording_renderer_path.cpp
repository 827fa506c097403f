// tests/support/recording_renderer_path.cpp — the path is known to this
// file alone, so the other test files' compiles do not depend on where the
// build lies.
#include "recording_renderer_path.h"

const char* fn_szRecordingRendererPath()
{
    return DM_RECORDING_RENDERER_PATH;
}
