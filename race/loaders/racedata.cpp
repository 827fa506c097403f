// race/loaders/racedata.cpp — event definitions, beacons, curved road, grid
// and track sound files.
#include "racedata.h"
#include "eventnodes.h"
#include "loaders_internal.h"

#include "beacons.h"
#include "byteio.h"
#include "dataconst.h"
#include "fatal.h"
#include "grid.h"
#include "object3d.h"
#include "racesndtables.h"
#include "sector.h"

#include <bit>
#include <cstdio>
#include <cstring>
#include <vector>

// Loads the track's event definitions, beacons, curved road, start grid and sound tables from data
// files opened by kind number. Apart from the event definitions, which are stored action by action
// while the file is open, records are gathered in byte vectors and the file is closed before the
// game's tables are filled. The readers with a table to empty do so before opening the file, so a
// missing file leaves nothing of the previous track. Curved patches are tied to the sectors'
// quadrilaterals by number, so the track geometry has to be loaded before them.
tdstCurvedPatch* g_a_stCurvedPatches = nullptr;
int32_t g_lNbCurvedPatches = 0;

namespace {

// Closes the file and says no.
bool fn_bRefuse(const char* szWhy)
{
    // Closing comes first because callers return straight after this, with no clean-up of their
    // own. Paths that fail after the file is closed write a trace instead of coming here.
    fn_vCloseDataFile();
    return fn_bRefuseDataFile(szWhy, "the race goes on without what it holds");
}

// Reads lCount records of lSize bytes into a_uc, growing only as the bytes
// arrive, so a damaged count cannot ask for more memory than the file holds.
bool fn_bReadRecords(std::vector<uint8_t>& a_uc, uint64_t ulCount, size_t ulSize)
{
    a_uc.clear();
    for (uint64_t i = 0; i < ulCount; ++i) {
        const size_t ulAt = a_uc.size();
        // Grows by one record per read. With a size of 0 nothing is added and nothing is read, so
        // an action without parameters passes through with its count alone. After a failure the
        // vector still ends with the record that did not arrive, so callers must drop it.
        a_uc.resize(ulAt + ulSize);
        if (ulSize > 0 && !fn_bReadDataFile(a_uc.data() + ulAt, long(ulSize))) return false;
    }
    return true;
}

// Takes three signed 32-bit values at bytes 0, 4 and 8; the caller must have 12 readable bytes at
// the pointer.
tdstVector3D fn_stVectorAt(const uint8_t* p_uc)
{
    return {fn_lGetS32(p_uc, 0), fn_lGetS32(p_uc, 4), fn_lGetS32(p_uc, 8)};
}

} // namespace

// The file holds a count, then for each action its name, a set count and the parameter sets. An
// action is updated as soon as its entry is read, so a refusal part-way keeps what was stored for
// the actions before it.
bool fn_bReadEvBin(bool bReversed)
{
    const long lKind = bReversed ? k_lEventsReversedKind : k_lEventsKind;
    if (!fn_bOpenDataFile(lKind, fn_ulDataKindKey(lKind))) return false;
    uint32_t ulCount;
    if (!fn_bReadFieldU32(ulCount)) return fn_bRefuse("Ev.Bin: cut short");
    for (uint32_t d = 0; d < ulCount; ++d) {
        char szName[257];
        if (!fn_bReadDataString(szName, 256)) return fn_bRefuse("Ev.Bin: name cut short");
        tdstEventAction* p_stAction = nullptr;
        // Names as registered, exactly: a spelling the game does not use is
        // a file to be made again.
        for (int32_t a = 0; a < g_lNbEventActions && !p_stAction; ++a)
            if (g_a_stEventActions[a].szName && std::strcmp(g_a_stEventActions[a].szName, szName) == 0)
                p_stAction = &g_a_stEventActions[a];
        if (!p_stAction) {
            char szText[400];
            std::snprintf(szText, sizeof szText, "Evenement %s non-trouve dans le code.\nRebinariser le ficher!!", szName);
            fn_vShowGameBox(szText, "Error", E_BOX_ERROR);
            return fn_bRefuse("BIN> Invalid bin event file");
        }
        int32_t lSets;
        if (!fn_bReadFieldS32(lSets)) return fn_bRefuse("Ev.Bin: set count cut short");
        // Set numbers are 16-bit wherever the game keeps them.
        if (lSets < 0 || lSets > 0xFFFF) return fn_bRefuse("Ev.Bin: set count out of range");
        // The set size comes from the registered action and not from the file. Changing it in the
        // code shifts the reading of the entries that follow, so the file must then be made again.
        const size_t ulSize = size_t(p_stAction->lParameterSize);
        std::vector<uint8_t> a_ucSets;
        if (!fn_bReadRecords(a_ucSets, uint64_t(lSets), ulSize)) return fn_bRefuse("Ev.Bin: parameter sets cut short");
        // Both fields are set before the size test, so an action with no parameter bytes keeps its
        // set count with a null pointer. Code using the sets has to test the size or the pointer,
        // not the count.
        p_stAction->p_ucParameters = nullptr;
        p_stAction->lNbParameterSets = lSets;
        if (ulSize == 0) continue;
        // One set more than the file holds, and the block must arrive zeroed. For 3 sets of 8
        // bytes this asks for 32 bytes: the file's data fills bytes 8 to 31, and set n starts at n
        // * 8.
        uint8_t* p_uc = fn_p_AllocRecords<uint8_t>((uint64_t(lSets) + 1) * ulSize);
        if (!p_uc) {
            // The count goes back to 0 so that it never promises sets the null pointer cannot
            // give.
            p_stAction->lNbParameterSets = 0;
            return fn_bRefuse("Ev.Bin: out of memory");
        }
        // Set 0 stays zero: the file's sets are 1 to n.
        if (!a_ucSets.empty()) std::memcpy(p_uc + ulSize, a_ucSets.data(), a_ucSets.size());
        p_stAction->p_ucParameters = p_uc;
    }
    fn_vCloseDataFile();
    return true;
}

// Reads the event list, the beacons and the checkpoints in file order, and builds beacons only
// once the whole file has been read. A file cut short therefore leaves the beacon set as the reset
// made it.
bool fn_bReadBalBin(bool bReversed)
{
    fn_vResetBeacons();
    const long lKind = bReversed ? k_lBeaconsReversedKind : k_lBeaconsKind;
    if (!fn_bOpenDataFile(lKind, fn_ulDataKindKey(lKind))) return false;
    tdstEventNodeList stList;
    if (!fn_vReadEventNodeList(&stList)) return fn_bRefuse("Bal.Bin: event list cut short");

    // Geometry first, then two 4-byte event list indices, read below at bytes 60 and 64. The five
    // vectors of 12 bytes fill the 60 bytes before them.
    constexpr size_t k_ulBeaconRecord = k_ulBeaconGeometrySize + 8;
    uint32_t ulBeacons;
    std::vector<uint8_t> a_ucBeacons;
    // The count is later passed on as int32_t, hence the upper limit; it is tested before the
    // records are read.
    if (!fn_bReadFieldU32(ulBeacons) || ulBeacons > INT32_MAX || !fn_bReadRecords(a_ucBeacons, ulBeacons, k_ulBeaconRecord))
        return fn_bRefuse("Bal.Bin: beacons cut short");
    // 31 packed bytes: beacon index at 0, flag letter at 4, two triples at 5 and 17, a 16-bit
    // value at 29. Most fields are unaligned, so they are fetched with the byte helpers and not
    // through a struct.
    constexpr size_t k_ulInterRecord = 4 + 1 + 12 + 12 + 2;
    uint32_t ulInters;
    if (!fn_bReadFieldU32(ulInters)) return fn_bRefuse("Bal.Bin: checkpoint count cut short");
    if (ulInters > uint32_t(NB_MAX_INTER_PAR_TOUR)) {
        // The fatal error does not go through fn_bRefuse, so the file has to be closed here.
        fn_vCloseDataFile();
        fn_vLocalizedFatalError("MEMORY", "STATIC", "NB_MAX_INTER_PAR_TOUR");
    }
    std::vector<uint8_t> a_ucInters;
    if (!fn_bReadRecords(a_ucInters, ulInters, k_ulInterRecord)) return fn_bRefuse("Bal.Bin: checkpoints cut short");
    fn_vCloseDataFile();

    // No beacons is a valid file: nothing is allocated, and checkpoints that follow find no
    // beacon.
    tdstBalise* p_stBeacons = ulBeacons > 0 ? fn_p_stAllocBeacons(int32_t(ulBeacons)) : nullptr;
    if (ulBeacons > 0 && !p_stBeacons) {
        fn_p_vDebugTrace("Bal.Bin: out of memory");
        return false;
    }
    for (uint32_t b = 0; b < ulBeacons; ++b) {
        const uint8_t* p_uc = &a_ucBeacons[size_t(b) * k_ulBeaconRecord];
        tdstBalise& st = p_stBeacons[b];
        st.stA = fn_stVectorAt(p_uc);
        st.stB = fn_stVectorAt(p_uc + 12);
        st.stE = fn_stVectorAt(p_uc + 24);
        st.stF = fn_stVectorAt(p_uc + 36);
        st.stN = fn_stVectorAt(p_uc + 48);
        // An index outside the list, or a dropped node, is no chain.
        st.p_stPositive = fn_p_stGetEventNode(&stList, fn_lGetS32(p_uc, 60));
        st.p_stNegative = fn_p_stGetEventNode(&stList, fn_lGetS32(p_uc, 64));
    }
    std::vector<tdstInter> a_stInters(ulInters);
    for (uint32_t q = 0; q < ulInters; ++q) {
        const uint8_t* p_uc = &a_ucInters[size_t(q) * k_ulInterRecord];
        tdstInter& st = a_stInters[q];
        const int32_t lBeacon = fn_lGetS32(p_uc, 0);
        // With 5 beacons, indices 0 to 4 are accepted; 5 or -1 gives null. The checkpoint is kept
        // all the same, so the numbering of the others does not move, and its users must allow for
        // a null beacon.
        st.p_stBalise = lBeacon >= 0 && uint32_t(lBeacon) < ulBeacons ? &p_stBeacons[lBeacon] : nullptr;
        if (!st.p_stBalise) fn_p_vDebugTrace("Bal.Bin: checkpoint of no beacon");
        // Any letter other than a capital P counts as 0.
        st.wFlag = p_uc[4] == 'P' ? 1 : 0;
        for (int i = 0; i < 3; ++i) {
            st.a_lFirst[i] = fn_lGetS32(p_uc, 5 + 4 * i);
            st.a_lSecond[i] = fn_lGetS32(p_uc, 17 + 4 * i);
        }
        // Read unsigned, then taken as signed: 0xFFFF becomes -1.
        st.wValue = int16_t(fn_uwGetU16(p_uc, 29));
    }
    // The node array goes along with the beacons because their chains were looked up in it.
    fn_vSetBeaconSet(int32_t(ulBeacons), a_stInters.data(), int32_t(ulInters), {stList.p_stNodes, uint16_t(stList.lNbNodes)});
    return true;
}

namespace {

// Words and table are dropped together: a word left from an earlier read would otherwise pick an
// unrelated patch from the next table.
void fn_vClearQuadWords()
{
    for (int32_t s = 0; s < g_lNbSectors; ++s) {
        tdstObject3D* p_stObject = g_a_stSectors[s].p_stObject;
        if (!p_stObject || !p_stObject->p_stQuads) continue;
        for (int32_t q = 0; q < p_stObject->wNbQuads; ++q) p_stObject->p_stQuads[q].lGameWord = 0;
    }
    g_a_stCurvedPatches = nullptr;
    g_lNbCurvedPatches = 0;
}

} // namespace

// Works in two steps: usable patches and their sector and quadrilateral are collected first, and
// the shared table and the words are written only after the whole file was read. A file cut short
// thus leaves every quadrilateral without a patch.
bool fn_bReadBezBin()
{
    fn_vClearQuadWords();
    if (!fn_bOpenDataFile(k_lCurvedRoadKind, fn_ulDataKindKey(k_lCurvedRoadKind))) return false;
    struct Attached { int32_t lSector, lQuad; };
    std::vector<Attached> a_stAttached;
    std::vector<tdstCurvedPatch> a_stPatches;
    // The file names no sectors: it has one count per loaded sector, in sector order. The geometry
    // read before must match it, or the counts are taken from the wrong place.
    for (int32_t s = 0; s < g_lNbSectors; ++s) {
        int32_t lCount;
        if (!fn_bReadFieldS32(lCount)) return fn_bRefuse("bez.bin: cut short");
        // A zero or negative count has no indices or patches behind it; the next value is already
        // the next sector's count.
        if (lCount <= 0) continue;
        std::vector<uint8_t> a_ucIndices, a_ucPatches;
        // All the sector's indices come first, then all its patches. Both blocks are read even
        // when the sector has no quadrilaterals, to keep the next count in step.
        if (!fn_bReadRecords(a_ucIndices, uint32_t(lCount), 4) ||
            !fn_bReadRecords(a_ucPatches, uint32_t(lCount), size_t(k_lCurvedPatchSize)))
            return fn_bRefuse("bez.bin: patches cut short");
        const tdstObject3D* p_stObject = g_a_stSectors[s].p_stObject;
        const int32_t lQuads = p_stObject && p_stObject->p_stQuads ? p_stObject->wNbQuads : 0;
        for (int32_t i = 0; i < lCount; ++i) {
            const int32_t lQuad = fn_lGetS32(a_ucIndices.data(), size_t(i) * 4);
            if (lQuad < 0 || lQuad >= lQuads) continue;   // beyond the sector's quadrilaterals: ignored
            tdstCurvedPatch st;
            // 21 values of 4 bytes make up the 84 bytes of a patch; the bits are taken over as
            // they are, without conversion.
            for (int c = 0; c < 21; ++c)
                st.a_fC[c] = std::bit_cast<float>(fn_ulGetU32(a_ucPatches.data(), size_t(i) * k_lCurvedPatchSize + size_t(c) * 4));
            a_stPatches.push_back(st);
            a_stAttached.push_back({s, lQuad});
        }
    }
    fn_vCloseDataFile();
    if (a_stPatches.empty()) return true;
    g_a_stCurvedPatches = fn_p_AllocRecords<tdstCurvedPatch>(a_stPatches.size());
    if (!g_a_stCurvedPatches) {
        fn_p_vDebugTrace("bez.bin: out of memory");
        return false;
    }
    std::memcpy(g_a_stCurvedPatches, a_stPatches.data(), a_stPatches.size() * sizeof(tdstCurvedPatch));
    g_lNbCurvedPatches = int32_t(a_stPatches.size());
    // The first patch in the table gets word 1, since 0 means none. If the file names a
    // quadrilateral twice, the later patch wins and the earlier one stays in the table unused.
    for (size_t i = 0; i < a_stAttached.size(); ++i)
        g_a_stSectors[a_stAttached[i].lSector].p_stObject->p_stQuads[a_stAttached[i].lQuad].lGameWord = int32_t(i + 1);
    return true;
}

const tdstCurvedPatch* fn_p_stGetQuadPatch(const tdstQuadrilatere* p_stQuad)
{
    // Valid words run from 1 to the patch count: with 10 patches, word 3 gives entry 2, while 0
    // and 11 give null.
    if (!p_stQuad || p_stQuad->lGameWord <= 0 || p_stQuad->lGameWord > g_lNbCurvedPatches) return nullptr;
    return &g_a_stCurvedPatches[p_stQuad->lGameWord - 1];
}

// Curved patches are not dropped here; fn_bReadBezBin clears them itself before it opens its file.
void fn_vForgetTrackRaceData()
{
    fn_vResetBeacons();
    fn_vSetStartPositions(nullptr, 0);
}

void fn_vReadGridBin(bool bReversed)
{
    fn_vSetStartPositions(nullptr, 0);
    const long lKind = bReversed ? k_lGridReversedKind : k_lGridKind;
    if (!fn_bOpenDataFile(lKind, fn_ulDataKindKey(lKind))) return;
    uint32_t ulCount;
    std::vector<uint8_t> a_uc;
    // The limit is tested before the records are read and also keeps the loop below within its
    // fixed array. A record is 24 bytes: position, then direction.
    if (!fn_bReadFieldU32(ulCount) || ulCount > uint32_t(k_lMaxStartPositions) || !fn_bReadRecords(a_uc, ulCount, 24)) {
        fn_bRefuse("Gri.Bin: damaged");
        return;
    }
    fn_vCloseDataFile();
    tdstStartPosition a_stPositions[k_lMaxStartPositions] = {};
    for (uint32_t i = 0; i < ulCount; ++i) {
        a_stPositions[i].stPosition = fn_stVectorAt(&a_uc[size_t(i) * 24]);
        a_stPositions[i].stDirection = fn_stVectorAt(&a_uc[size_t(i) * 24 + 12]);
    }
    fn_vSetStartPositions(a_stPositions, int32_t(ulCount));
}

// The table is emptied first and set again only when both blocks were obtained, so names and
// points always have the same count. A file with no records is a success with an empty table.
bool fn_bReadTrackSoundPoints()
{
    fn_vSetTrackSoundPoints(nullptr, nullptr, 0);
    if (!fn_bOpenDataFile(k_lTrackSoundPointsKind, fn_ulDataKindKey(k_lTrackSoundPointsKind))) return false;
    uint32_t ulCount;
    std::vector<uint8_t> a_uc;
    if (!fn_bReadFieldU32(ulCount) || ulCount > INT32_MAX ||
        !fn_bReadRecords(a_uc, ulCount, size_t(k_lTrackSoundPointSize)))
        return fn_bRefuse("hp.bin: cut short");
    fn_vCloseDataFile();
    if (ulCount == 0) return true;
    auto* a_szNames = fn_p_AllocRecords<char[k_lTrackSoundNameSize]>(ulCount);
    auto* a_stPoints = fn_p_AllocRecords<tdstTrackSoundPoint>(ulCount);
    if (!a_szNames || !a_stPoints) {
        fn_p_vDebugTrace("hp.bin: out of memory");
        return false;
    }
    for (uint32_t i = 0; i < ulCount; ++i) {
        const uint8_t* p_uc = &a_uc[size_t(i) * k_lTrackSoundPointSize];
        // The last byte is reserved for the terminator, so a name that fills its field in the file
        // still ends within the array.
        std::memcpy(a_szNames[i], p_uc, k_lTrackSoundNameSize - 1);
        a_szNames[i][k_lTrackSoundNameSize - 1] = '\0';
        // Seven 4-byte values from byte 52 end exactly at the record's 80 bytes.
        for (int v = 0; v < 7; ++v) a_stPoints[i].a_lValues[v] = fn_lGetS32(p_uc, 52 + 4 * size_t(v));
    }
    fn_vSetTrackSoundPoints(a_szNames, a_stPoints, int32_t(ulCount));
    return true;
}

// The file starts with a fixed number of slot pairs, without a count, followed by a counted list
// of values. Neither part is installed unless both were read.
void fn_vReadTrackSoundEvents()
{
    fn_vClearTrackSoundEvents();
    if (!fn_bOpenDataFile(k_lTrackSoundEventsKind, fn_ulDataKindKey(k_lTrackSoundEventsKind))) return;
    std::vector<uint8_t> a_ucPairs, a_ucList;
    uint32_t ulCount = 0;
    if (!fn_bReadRecords(a_ucPairs, k_lTrackSoundEventSlots, 8) || !fn_bReadFieldU32(ulCount) ||
        ulCount > INT32_MAX || !fn_bReadRecords(a_ucList, ulCount, 4)) {
        fn_bRefuse("sndev.bin: cut short");
        return;
    }
    fn_vCloseDataFile();
    // An empty list is valid and passes a null pointer with count 0; the slots are still set.
    int32_t* a_l = ulCount ? fn_p_AllocRecords<int32_t>(ulCount) : nullptr;
    if (ulCount && !a_l) {
        fn_p_vDebugTrace("sndev.bin: out of memory");
        return;
    }
    int32_t a_a_lSlots[k_lTrackSoundEventSlots][2];
    for (int32_t s = 0; s < k_lTrackSoundEventSlots; ++s) {
        a_a_lSlots[s][0] = fn_lGetS32(a_ucPairs.data(), size_t(s) * 8);
        a_a_lSlots[s][1] = fn_lGetS32(a_ucPairs.data(), size_t(s) * 8 + 4);
    }
    for (uint32_t i = 0; i < ulCount; ++i) a_l[i] = fn_lGetS32(a_ucList.data(), size_t(i) * 4);
    fn_vSetTrackSoundEvents(a_a_lSlots, a_l, int32_t(ulCount));
}
