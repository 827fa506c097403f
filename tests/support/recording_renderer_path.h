// tests/support/recording_renderer_path.h — where the build put the
// recording renderer, for LoadLibraryA.
#pragma once

const char* fn_szRecordingRendererPath();

// The planted library (planted_library.cpp): its constructor writes a line to
// the file DM_PLANTED_MARK names.
const char* fn_szPlantedLibraryPath();
