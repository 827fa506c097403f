// tools/dataset/track_generator.h — a track's 3D data made from a short
// description: centre line, widths, heights and sector length give the road,
// verge and wall sectors; ground and sky sectors close the set; decor,
// trackside cameras, lighting, emitters and halos follow from the same
// description. Deterministic: integer and correctly rounded arithmetic only.
#pragma once
#include "world_writer.h"

#include <filesystem>
#include <string>
#include <vector>

struct tdstCentrePoint {
    int32_t x = 0, y = 0, z = 0;     // metres
    bool bTunnel = false;            // the segment from this point has a roof
    bool bBridge = false;            // ... and runs over a lower ground sector
};

struct tdstTrackDescription {
    std::string szName;              // the folder under Databin\Tracks
    std::vector<tdstCentrePoint> a_stCentre;   // a closed loop
    int32_t lRoadHalfWidth = 6;      // metres
    int32_t lVergeWidth = 3;
    int32_t lWallHeight = 2;
    int32_t lSectorLength = 40;      // at most this many metres per sector
    bool bPacked = false;            // kind-addressed sets in the folder's Data.Bin
    bool bTurningSign = false;       // a sign sector beside the start, after the sky
    int32_t lCornerRadius = 0;       // metres; corners become arcs of this radius (0: sharp)
};

// A point of the road's centre line as built, 16.16 metres; the flags of the
// segment that starts there.
struct tdstCentreSample {
    int64_t x = 0, y = 0, z = 0;
    bool bTunnel = false, bBridge = false;
};
// The description's loop with every corner rounded to an arc of the corner
// radius (tightened where two corners share a short segment), sampled every
// dozen degrees or less; square roots only, so every build writes the same
// track.
std::vector<tdstCentreSample> fn_a_stCentreLine(const tdstTrackDescription& stTrack);
// The start line lies halfway along the centre line's longest segment (the
// first of equals), the same place both ways: that segment's index.
size_t fn_ulStartSegment(const std::vector<tdstCentreSample>& a_stCentre);

struct tdstGeneratedTrack {
    std::vector<tdstObjectSpec> a_stSectors;   // road sectors, then ground and sky
    int32_t lRoadSectors = 0;
    int32_t lSignSector = -1;                   // the turning sign's sector, -1 none
    int32_t lBridgeSector = -1;                 // the first road sector over the river, -1 none
    int32_t lStartSector = 0;                   // the road sector the start line crosses
    // The road's cross-section along the start line, 16.16, as the sectors'
    // own: left wall top, left verge edge, left road edge, right road edge,
    // right verge edge, right wall top (left of the forward way).
    std::array<std::array<int32_t, 3>, 6> a_a_lStartLine{};
    std::vector<tdstZoneSpec> a_stZones;
    std::vector<tdstGroundKindSpec> a_stGroundKinds;
    tdstTextureProjectSpec a_stProjects[2];    // day, night
    tdstDecorSpec a_stDecor[2];                // forward, reversed
    std::vector<tdstTrackCameraSpec> a_stCameras[2];
    std::vector<tdstCameraListSpec> a_stCameraLists[2];
    std::vector<std::vector<std::array<uint8_t, 8>>> a_a_stLights[2];
    std::vector<tdstEmitterBlockSpec> a_stEmitters[2];
    std::vector<tdstHaloBlockSpec> a_stHalos[2];
};

// A box of lHalf either side of its axis, lHeight tall, every face showing
// szText.
tdstObjectSpec fn_stBox(const char* szName, const char* szText, uint32_t ulShade, int32_t lHalf, int32_t lHeight);

tdstGeneratedTrack fn_stGenerateTrack(const tdstTrackDescription& stTrack);

// The track's files in root\Databin\Tracks\<name>\, memstats.bin last with
// the sizes as written.
bool fn_bWriteTrack(const std::filesystem::path& root, const tdstTrackDescription& stTrack);

// The camera modes, root\Databin\Scripts\modecam.bin.
std::vector<std::array<uint8_t, 28>> fn_a_a_ucDefaultCameraModes();

// The default data set's two tracks.
tdstTrackDescription fn_stOvalTrack();
tdstTrackDescription fn_stHillsTrack();
