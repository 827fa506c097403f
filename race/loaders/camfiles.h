// race/loaders/camfiles.h — the camera data files: a track's trackside
// cameras and camera sets (Cam.Bin, CamRev.Bin) and the camera mode table
// (modecam.bin).
#pragma once

// Reads the track's cameras from the current data directory into the
// trackside camera tables. False when the file is missing or damaged; the
// tables are then empty (no camera).
bool fn_bReadCamBin(bool bReversed);
// Reads the mode table from Databin\Scripts\ and lowers the current mode
// index by one (to -1 at least). Without a usable file the table holds one
// in-car mode and the index is 0.
bool fn_bReadModeCamBin();
