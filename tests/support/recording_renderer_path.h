// tests/support/recording_renderer_path.h — where the build put the
// recording renderer, for LoadLibraryA.
#pragma once

const char* fn_szRecordingRendererPath();
