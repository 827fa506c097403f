// race/loaders/trackgeom.cpp — sectors, zones and ground kinds of a track.
#include "trackgeom.h"
#include "loaders_internal.h"
#include "objectfile.h"
#include "surfaces.h"

#include "dataconst.h"
#include "fatal.h"
#include "folders.h"
#include "geometry.h"
#include "lighting.h"
#include "loading.h"
#include "prisme.h"
#include "sector.h"
#include "halo.h"
#include "particles.h"
#include "skid.h"
#include "texproject.h"

#include <algorithm>
#include <cstring>
#include <strings.h>
#include <vector>

// Loads a track's sectors, their links and its ground kinds from four data files, and answers
// which ground kind a face has. fn_vReadTrackGeometry runs the readers in a fixed order: the
// texture project, the sectors whose faces take textures, the links that index those sectors, then
// this table. The results live in shared globals, the sector array and this table, which
// fn_vClearTrackGeometry empties again. A reader that meets bad data refuses through fn_bRefuse,
// and that refusal stops the load.
tdstGroundKind g_a_stGroundKinds[k_lNbGroundKinds] = {};

namespace {

// How far ReadBinRTE stretches a sector's box in height: 2 units down (131072) and 10 up (655360),
// in 16.16.
constexpr int32_t k_lBoxBelow = 2 * 65536;
constexpr int32_t k_lBoxAbove = 10 * 65536;

bool fn_bRefuse(const char* szWhy)
{
    return fn_bRefuseDataFile(szWhy, "the race goes on without what it holds");
}

// Adds in 64 bits and holds the sum within the 32-bit range, so a box edge near the limit stays
// there instead of wrapping to the other sign: INT32_MAX plus k_lBoxAbove gives INT32_MAX.
int32_t fn_lClampedAdd(int32_t lValue, int32_t lDelta)
{
    return int32_t(std::clamp<int64_t>(int64_t(lValue) + lDelta, INT32_MIN, INT32_MAX));
}

// Puts the kind back at bit 23, where a face's flags hold it, so the bump lookup shares the range
// rule of fn_stGroundKindOfFace.
int32_t fn_lGroundKindBump(int32_t lSurfaceKind)
{
    return fn_stGroundKindOfFace(uint32_t(lSurfaceKind) << 23).lBumpAmplitude;
}

// A list of sector indices from the file, each checked against the sectors.
bool fn_bReadSectorList(uint32_t ulCount, tdstSectorLink*& p_stList, int32_t& lCount)
{
    // The indices gather here first, so the sector's own list and count stay untouched until each
    // entry has passed its check. An empty list ends as null with a count of 0.
    std::vector<tdstSectorLink> a_st;
    for (uint32_t i = 0; i < ulCount; ++i) {
        int32_t lIndex;
        if (!fn_bReadFieldS32(lIndex)) return fn_bRefuse("ZON: list cut short");
        if (lIndex < 0 || lIndex >= g_lNbSectors) return fn_bRefuse("ZON: listed sector outside the sectors");
        a_st.push_back({&g_a_stSectors[lIndex], lIndex});
    }
    p_stList = nullptr;
    lCount = int32_t(a_st.size());
    if (a_st.empty()) return true;
    p_stList = fn_p_AllocRecords<tdstSectorLink>(a_st.size());
    if (!p_stList) return fn_bRefuse("Out of memory: ZON lists");
    std::copy(a_st.begin(), a_st.end(), p_stList);
    return true;
}

// Opens a kind of the track folder with its key; a missing file fails the set.
bool fn_bOpenTrackFile(long lKind)
{
    if (fn_bOpenDataFile(lKind, fn_ulDataKindKey(lKind))) return true;
    fn_p_vDebugTrace(g_a_szDataFileNames[lKind]);
    return fn_bRefuse("Track geometry: file missing");
}

} // namespace

const tdstGroundKind& fn_stGroundKindOfFace(uint32_t ulFaceFlags)
{
    // Flags 0x01800000 give kind 3; 0x06000000 give 12, past the ten records, and so read record
    // 0.
    const uint32_t ulKind = (ulFaceFlags >> 23) & 15u;
    return g_a_stGroundKinds[ulKind < uint32_t(k_lNbGroundKinds) ? ulKind : 0];
}

bool ReadBinRTE(const char* szSetName)
{
    // Drops the earlier sectors first: a refusal further down then leaves none, as the new array
    // is installed after its last sector is read.
    fn_vSetSectors(nullptr, 0);
    uint32_t ulCount;
    if (!fn_bReadFieldU32(ulCount)) return fn_bRefuse("RTE: sector count cut short");
    if (ulCount > uint32_t(INT32_MAX)) return fn_bRefuse("RTE: sector count out of range");
    tdstSector* a_stSectors = fn_p_AllocRecords<tdstSector>(ulCount);
    if (ulCount && !a_stSectors) return fn_bRefuse("Out of memory: ReadBinRTE");
    // Shares 32768 progress steps among the sectors, 327 each for 100 of them; the test keeps an
    // empty file from dividing by zero.
    const int32_t lStep = ulCount ? int32_t(32768 / ulCount) : 0;
    for (uint32_t s = 0; s < ulCount; ++s) {
        tdstSector& stSector = a_stSectors[s];
        tdstObject3D* p_stObject = fn_p_AllocRecords<tdstObject3D>(1);
        if (!p_stObject) return fn_bRefuse("Out of memory: ReadBinRTE");
        if (!fn_vReadObject3D(p_stObject, szSetName)) return fn_bRefuse("RTE: sector refused");
        stSector.p_stObject = p_stObject;
        std::memcpy(stSector.szName, p_stObject->szName, sizeof stSector.szName);
        // Set after the record is read, so these three values hold whatever the file gave.
        p_stObject->lKind = k_lObjectSector;
        p_stObject->p_stEventChain = nullptr;
        p_stObject->lHitPoints = 0;
        fn_vCreatePrisme(p_stObject);
        fn_vGetObjectBoundingBox(p_stObject, &stSector.stMin, &stSector.stMax);
        // Widened in height alone; x and y keep the object's bounds.
        stSector.stMin.z = fn_lClampedAdd(stSector.stMin.z, -k_lBoxBelow);
        stSector.stMax.z = fn_lClampedAdd(stSector.stMax.z, k_lBoxAbove);
        fn_vFlagSectorBorderFaces(&stSector);
        fn_vShowLoadingProgress(lStep);
    }
    fn_vSetSectors(a_stSectors, int32_t(ulCount));
    return true;
}

bool fn_vReadZoneRecord()
{
    int32_t lSector;
    uint32_t ulListFlag, ulFlags;
    if (!fn_bReadFieldS32(lSector) || !fn_bReadFieldU32(ulListFlag) || !fn_bReadFieldU32(ulFlags))
        return fn_bRefuse("ZON: record cut short");
    if (lSector < 0 || lSector >= g_lNbSectors) return fn_bRefuse("ZON: sector outside the sectors");
    tdstSector& stSector = g_a_stSectors[lSector];
    // The flags are replaced even when the record carries no lists; the sector's neighbours and
    // background then stay as they were.
    stSector.ulFlags = ulFlags;
    if (!ulListFlag) return true;
    uint32_t ulNeighbours, ulBackground;
    if (!fn_bReadFieldU32(ulNeighbours)) return fn_bRefuse("ZON: neighbour count cut short");
    // The scene walks at most this many neighbours of a sector.
    if (ulNeighbours > uint32_t(NB_MAX_SECTEURS_VISIBLES)) return fn_bRefuse("ZON: too many neighbours");
    if (!fn_bReadSectorList(ulNeighbours, stSector.p_stNeighbours, stSector.lNbNeighbours)) return false;
    if (!fn_bReadFieldU32(ulBackground)) return fn_bRefuse("ZON: background count cut short");
    return fn_bReadSectorList(ulBackground, stSector.p_stBackground, stSector.lNbBackground);
}

bool fn_bReadZonBin()
{
    uint32_t ulCount;
    if (!fn_bReadFieldU32(ulCount)) return fn_bRefuse("ZON: record count cut short");
    // The count needs no limit of its own: one too large for the file ends at the first record
    // that cannot be read.
    for (uint32_t i = 0; i < ulCount; ++i)
        if (!fn_vReadZoneRecord()) return false;
    return true;
}

bool fn_vReadTerrainBin(uint8_t* p_ucBuffer)
{
    return fn_bReadDataFile(p_ucBuffer, k_lGroundKindsFileSize) || fn_bRefuse("Terrain: file cut short");
}

// A record is four 32-bit values, the effect byte at 16, then from 20 six event values, a start
// and a stop in turn. Bytes 17 to 19 are not read.
void fn_vConvertGroundKinds(const uint8_t* p_ucBuffer, tdstGroundKind* p_stTable)
{
    for (int32_t k = 0; k < k_lNbGroundKinds; ++k) {
        const uint8_t* p = p_ucBuffer + size_t(k) * k_lGroundKindRecordSize;
        tdstGroundKind& st = p_stTable[k];
        st.lGrip = fn_lGetS32(p, 0);
        st.lRollingResistance = fn_lGetS32(p, 4);
        st.lBumpAmplitude = fn_lGetS32(p, 8);
        st.lColour = fn_lGetS32(p, 12);
        st.lEffectBits = fn_ucGetU8(p, 16);
        int32_t a_lSix[6];
        for (int i = 0; i < 6; ++i) a_lSix[i] = fn_lGetS32(p, 20 + 4 * size_t(i));
        // The even places hold the start events; a start value of 0 leaves its flag clear.
        st.bRollingEvents = a_lSix[0] != 0;
        st.bSquealEvents = a_lSix[2] != 0;
        st.bSpinEvents = a_lSix[4] != 0;
        for (int i = 0; i < 6; ++i) {
            // 0x00020005 splits into 2 and 5, 0xFFFF0003 into -1 and 3.
            st.a_a_lEvents[i][0] = int16_t(uint32_t(a_lSix[i]) >> 16);
            st.a_a_lEvents[i][1] = int32_t(uint32_t(a_lSix[i]) & 0xFFFFu);
        }
    }
}

bool fn_vReadTrackGeometry()
{
    fn_vSetDataDirectory(g_szTrackDataDir);
    const bool bNight = g_lNightSwitch == 1;
    const char* szSetName = bNight ? "night" : "day";

    if (!fn_bOpenTrackFile(bNight ? k_lNightProjectKind : k_lDayProjectKind)) return false;
    fn_vReadTextureProject(1);
    fn_vCloseDataFile();

    if (!fn_bOpenTrackFile(k_lSectorsKind)) return false;
    const bool bSectors = ReadBinRTE(szSetName);
    // Closed before the result is tested, so a refused file does not stay open; the next two files
    // are handled alike.
    fn_vCloseDataFile();
    if (!bSectors) return false;

    if (!fn_bOpenTrackFile(k_lZonesKind)) return false;
    const bool bZones = fn_bReadZonBin();
    fn_vCloseDataFile();
    if (!bZones) return false;

    if (!fn_bOpenTrackFile(k_lGroundKindsKind)) return false;
    uint8_t a_ucKinds[k_lGroundKindsFileSize];
    const bool bKinds = fn_vReadTerrainBin(a_ucKinds);
    fn_vCloseDataFile();
    if (!bKinds) return false;
    // Converted once the whole file has arrived, so a short one leaves the old table alone.
    fn_vConvertGroundKinds(a_ucKinds, g_a_stGroundKinds);
    fn_vSetBumpAmplitudeSource(fn_lGroundKindBump);
    fn_vSetSurfaceTable(g_a_stGroundKinds, k_lNbGroundKinds);
    return true;
}

int32_t fn_lFindSectorByName(const char* szName)
{
    // A null name fails the loop's test at once and gives -1.
    for (int32_t i = 0; szName && i < g_lNbSectors; ++i)
        if (strcasecmp(g_a_stSectors[i].szName, szName) == 0) return i;
    return -1;
}

void fn_vClearTrackGeometry()
{
    fn_vSetSectors(nullptr, 0);
    for (tdstGroundKind& st : g_a_stGroundKinds) st = tdstGroundKind{};
    // The table that fn_vReadTrackGeometry handed out is taken back as well.
    fn_vSetBumpAmplitudeSource(nullptr);
    fn_vSetSurfaceTable(nullptr, 0);
}
