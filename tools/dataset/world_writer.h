// tools/dataset/world_writer.h — the 3D world's data files, field by field:
// object records, sectors, zones, ground kinds, texture projects, decor,
// trackside cameras and modes, vertex lighting, emitters, halos and memory
// sizes. Every writer gives the plain (unscrambled) bytes; the track
// writer files them with their kind's key.
#pragma once
#include <array>
#include <cstdint>
#include <string>
#include <vector>

class ByteWriter;

// Appends a string in the data files' stored form.
void fn_vPutDataString(ByteWriter& stOut, const std::string& szText);

struct tdstFaceSpec {
    std::string szText;          // texture name, colour in hex, or marker name
    int32_t lKind = 4;           // 3 triangle, 4 quadrilateral, other: marker
    std::array<int32_t, 4> a_lVertex{};
    std::array<std::array<int32_t, 2>, 4> a_a_lUV{};
    uint32_t ulFlags = 0;        // shading kind in bits 0-2, ground kind in 23-26
};

struct tdstObjectSpec {
    std::string szName;
    std::vector<std::array<int32_t, 3>> a_a_lVertices;  // 16.16
    std::vector<tdstFaceSpec> a_stFaces;
    uint32_t ulRadius = 0;
    uint16_t uwQuadSpare = 0;    // the high half of the quadrilateral count word
};

constexpr uint32_t k_ulShadeFlat = 1, k_ulShadeGouraud = 2, k_ulShadeTextured = 4;
constexpr uint32_t fn_ulGroundKindFlags(uint32_t ulKind) { return (ulKind & 15u) << 23; }

// One object record; triangles, quadrilaterals and markers counted from the
// faces (markers among the triangles).
void fn_vPutObject3D(ByteWriter& stOut, const tdstObjectSpec& stObject);
std::vector<uint8_t> fn_a_ucObject3D(const tdstObjectSpec& stObject);

// RTE.Bin: the sector objects in sector order.
std::vector<uint8_t> fn_a_ucSectorsFile(const std::vector<tdstObjectSpec>& a_stSectors);

struct tdstZoneSpec {
    int32_t lSector = 0;
    uint32_t ulListFlag = 1;
    uint32_t ulFlags = 0;
    std::vector<int32_t> a_lNeighbours, a_lBackground;
};
std::vector<uint8_t> fn_a_ucZonesFile(const std::vector<tdstZoneSpec>& a_stZones);

struct tdstGroundKindSpec {
    std::array<int32_t, 4> a_lValues{};  // the third is the bump amplitude (16.16)
    uint8_t ucByte = 0;
    std::array<int32_t, 6> a_lPairs{};   // each a high (signed) and low half
};
// Terrain.Bin: exactly ten records; missing ones are zero.
std::vector<uint8_t> fn_a_ucGroundKindsFile(const std::vector<tdstGroundKindSpec>& a_stKinds);

struct tdstTextureSpec {
    std::string szName, szSecondName;
    std::string szAnimationName;   // byte 64: the animated texture its faces play, empty for none
    int32_t x0 = 0, y0 = 0, x1 = 0, y1 = 0;
    int32_t lIndex = 0;          // byte 144
    int16_t wIndex16 = -1;       // byte 164
    uint32_t ulFlags = 0;        // byte 152: bits 0-1 the texture's class, 1 a colour texture
    uint32_t ulColorKey = 0;     // byte 148: 0x01FF00FF keys magenta out
};
struct tdstPageSpec {
    std::vector<tdstTextureSpec> a_stTextures;
    std::vector<uint8_t> a_ucPixels;   // 256 x 256 x 3; shorter is padded with 0
};
struct tdstAnimatedTextureSpec {
    std::string szName;
    bool bPresent = true;
    std::string szSetName = "day";
    uint8_t ucKind = 0;                // 0 scrolling, 1 frames
    std::vector<std::string> a_szFrames;
    std::vector<int32_t> a_lSequence;
    std::string szScrolled;
    int32_t lPeriodMs = 0, lDirection = 0, lSpeed = 1;
};
struct tdstTextureProjectSpec {
    std::string szName;
    int32_t lTotal = 1;
    std::vector<tdstPageSpec> a_stPages;
    std::vector<tdstAnimatedTextureSpec> a_stAnimated;
};
constexpr size_t k_ulTextureDescriptorSize = 166;
constexpr size_t k_ulTexturePageBytes = 256 * 256 * 3;
void fn_vPutTextureDescriptor(ByteWriter& stOut, const tdstTextureSpec& stTexture);
void fn_vPutAnimatedTexture(ByteWriter& stOut, const tdstAnimatedTextureSpec& stAnimated);
void fn_vPutTextureProject(ByteWriter& stOut, const tdstTextureProjectSpec& stProject);
std::vector<uint8_t> fn_a_ucTextureProject(const tdstTextureProjectSpec& stProject);
// <skin>.skn: two words and a byte skipped, a name, the project.
std::vector<uint8_t> fn_a_ucSkinFile(const std::string& szName, const tdstTextureProjectSpec& stProject);

struct tdstEventNodeSpec {
    int32_t lAction = 1, lParameterSet = 0, lNext = -1;
};
// A 16-bit node count, then the nodes.
void fn_vPutEventNodeList(ByteWriter& stOut, const std::vector<tdstEventNodeSpec>& a_stNodes);

struct tdstDecorModelSpec {
    std::string szSetName = "day";
    tdstObjectSpec stObject;
    bool bMovable = false;
    std::array<int32_t, 6> a_lMovable{};            // values 1, 3, 4, 5, hit points, value 2 (file order)
    std::vector<std::array<int32_t, 5>> a_a_lContacts;   // radius, x, y, z, mass share
};
struct tdstInstanceSpec {
    int32_t lModel = 0;
    std::vector<std::pair<int32_t, int32_t>> a_stLinks;  // event node index, value
    std::array<int32_t, 3> a_lPosition{};                // 16.16
    std::array<int32_t, 9> a_lOrientation{0x10000, 0, 0, 0, 0x10000, 0, 0, 0, 0x10000};
};
struct tdstDecorSpec {
    std::vector<tdstEventNodeSpec> a_stNodes;
    std::vector<tdstDecorModelSpec> a_stModels;
    std::vector<tdstInstanceSpec> a_stCollidables;
    std::vector<std::vector<tdstInstanceSpec>> a_a_stSectorObjects;   // one list per sector
};
std::vector<uint8_t> fn_a_ucDecorFile(const tdstDecorSpec& stDecor);

struct tdstCameraListSpec {
    int32_t lCamera = 0;
    std::array<std::vector<uint16_t>, 5> a_a_uwArrays;   // equal lengths
    int32_t lLimit = 0;
    struct Entry { int32_t lIndex, lFirst, lSecond; uint8_t ucByte; };
    std::vector<Entry> a_stEntries;                      // the terminating entry is added
};
struct tdstTrackCameraSpec {
    std::array<uint8_t, 60> a_ucPosition{};
    std::array<int32_t, 3> a_lAngles{};
};
std::vector<uint8_t> fn_a_ucTrackCamerasFile(const std::vector<tdstTrackCameraSpec>& a_stCameras,
                                             const std::vector<tdstCameraListSpec>& a_stLists);
// modecam.bin: 28-byte records, the kind at byte 16.
std::vector<uint8_t> fn_a_ucCameraModesFile(const std::vector<std::array<uint8_t, 28>>& a_a_ucModes);

// sh2Day.bin / sh2Night.bin: light direction, then per sector its
// vertices' 8-byte light entries.
std::vector<uint8_t> fn_a_ucVertexLightingFile(const std::array<int32_t, 3>& a_lDirection,
                                               const std::vector<std::vector<std::array<uint8_t, 8>>>& a_a_stLights);

struct tdstEmitterSpec {
    std::vector<int32_t> a_lTable;               // owner kind 2 only
    std::array<int32_t, 4> a_lValues{};
    struct Point { std::array<int32_t, 28> a_lWords{}; std::string szTexture; };
    std::vector<Point> a_stPoints;
};
struct tdstEmitterBlockSpec {
    int32_t lOwnerKind = 1;
    std::string szOwner, szObject;
    std::vector<tdstEmitterSpec> a_stEmitters;
};
// lTotal < 0: the sum of the blocks' emitters.
std::vector<uint8_t> fn_a_ucParticleFile(const std::vector<tdstEmitterBlockSpec>& a_stBlocks, int32_t lTotal = -1);

struct tdstHaloSpec {
    std::string szSetName = "day", szTexture;
    std::array<int32_t, 3> a_lPosition{};
    std::array<float, 2> a_fSize{};           // the sprite's sizes, floating point as it keeps them
    std::array<int32_t, 3> a_lWords27{};
    int32_t lWord26 = 0;
    std::array<uint8_t, 4> a_ucCorner{}, a_ucCentre{};
};
struct tdstHaloBlockSpec {
    int32_t lSector = 0;
    std::vector<tdstHaloSpec> a_stHalos;
};
std::vector<uint8_t> fn_a_ucHaloFile(const std::vector<tdstHaloBlockSpec>& a_stBlocks, int32_t lTotal = -1);

std::vector<uint8_t> fn_a_ucMemStatsFile(const std::vector<std::pair<std::string, uint32_t>>& a_stSizes);
