// race/loaders/trackfx.cpp — vertex lighting, emitters, halos and the race
// memory estimate.
#include "trackfx.h"
#include "anim3d.h"
#include "loaders_internal.h"

#include "dataconst.h"
#include "enginedll.h"
#include "fatal.h"
#include "folders.h"
#include "lighting.h"
#include "memstats.h"
#include "object3d.h"
#include "particles.h"
#include "sector.h"
#include "trackgeom.h"

#include <algorithm>
#include <cstdio>
#include <cstring>

namespace {

// Reads the track's day or night files for vertex lighting, particle emitters and halos, and
// attaches their contents to sector objects and, for emitters, to animation models. Each reader
// first clears what the sectors hold, opens its variant, collects records in vectors and copies
// them into race memory. Sectors must be loaded before any of this, and animation models before
// the emitters. Lighting is taken whole or not at all, while emitters and halos keep what was read
// before a file ended. A separate function adds up recorded file sizes into a memory estimate.
constexpr long k_lKindLightDay = 17, k_lKindLightNight = 18, k_lKindHaloDay = 28, k_lKindHaloNight = 29,
               k_lKindParticleDay = 30, k_lKindParticleNight = 31;
constexpr long k_lNameSize = 256;
constexpr int32_t k_lOwnerSector = 1;
constexpr int32_t k_lOwnerAnimation = 2;
// 28 words of 4 bytes, then a texture name of 32 bytes.
constexpr size_t k_ulPointBytes = 144;
constexpr size_t k_ulHaloBytes = 44;

// Opens the day or night file of a pair from the track's folder, whichever
// folder a reader before left current; false for any other lighting.
bool fn_bOpenVariant(int32_t lLighting, long lDayKind, long lNightKind)
{
    // Tested before the folder is changed, so a refused lighting value leaves the current folder
    // alone.
    if (lLighting != 0 && lLighting != 1) return false;
    fn_vSetDataDirectory(g_szTrackDataDir);
    const long lKind = lLighting == 0 ? lDayKind : lNightKind;
    return fn_bOpenDataFile(lKind, fn_ulDataKindKey(lKind));
}

bool fn_bRefuse(const char* szWhy)
{
    return fn_bRefuseDataFile(szWhy, "the race goes on without what it holds");
}

// The sector's object, or null for an index outside the sectors or a sector
// without one.
tdstObject3D* fn_p_stSectorObject(int32_t lSector)
{
    // Names that were not found and indices read from a file both come through here, so the range
    // is checked on each call.
    if (!g_a_stSectors || lSector < 0 || lSector >= g_lNbSectors) return nullptr;
    return g_a_stSectors[lSector].p_stObject;
}

// The records read, copied into the race's memory; false when memory runs
// out. None read give a null array.
template <typename T>
bool fn_bPlaceRecords(const std::vector<T>& a_st, T*& p_stArray)
{
    // Cleared first, so a failed allocation leaves a null array and not the one from before.
    p_stArray = nullptr;
    if (a_st.empty()) return true;
    p_stArray = fn_p_AllocRecords<T>(a_st.size());
    if (!p_stArray) return fn_bRefuse("Out of memory: track effects");
    std::copy(a_st.begin(), a_st.end(), p_stArray);
    return true;
}

// Takes what a reader attaches off every sector object; the memory stays
// with the race block it came from.
template <typename fn_tClear>
void fn_vForEachSectorObject(fn_tClear fnClear)
{
    for (int32_t s = 0; s < g_lNbSectors; ++s)
        if (tdstObject3D* p_stObject = fn_p_stSectorObject(s)) fnClear(*p_stObject);
}

// The 28 words of a point go to the record's words as the format places them.
void fn_vPlaceEmissionPoint(const uint8_t* p_uc, bool bAnimation, tdstEmissionPoint& stPoint)
{
    // Words that the file does not supply, such as 0 to 2, 9 and 11, stay 0. The record is built
    // as plain words and copied over in one go at the end.
    uint32_t a_ulWords[sizeof(tdstEmissionPoint) / 4] = {};
    auto fn_ulWord = [&](int i) { return fn_ulGetU32(p_uc, size_t(i) * 4); };
    for (int i = 0; i <= 5; ++i) a_ulWords[3 + i] = fn_ulWord(i);
    a_ulWords[10] = fn_ulWord(6);
    for (int i = 7; i <= 17; ++i) a_ulWords[5 + i] = fn_ulWord(i);
    // Bit 0x80 is set whatever the file holds; the texture and owner tests below change further
    // bits of this same word.
    a_ulWords[26] = fn_ulWord(18) | 0x80u;
    a_ulWords[28] = fn_ulWord(19);
    a_ulWords[29] = fn_ulWord(20);
    for (int i = 21; i <= 26; ++i) a_ulWords[9 + i] = fn_ulWord(i);
    a_ulWords[36] = fn_ulWord(27);
    char szTexture[33] = {};
    // The name may fill all 32 bytes, so the buffer's zeroed 33rd byte ends it.
    std::memcpy(szTexture, p_uc + 112, 32);
    const int32_t lSlot = fn_xCall3DEngine(g_st3DEngineDll.Material2IdTextureDll, fn_szLightingName(), szTexture);
    a_ulWords[25] = uint32_t(lSlot);
    // A point whose texture is unknown is kept, with -1 as its slot and bit 0 set.
    if (lSlot == -1) a_ulWords[26] |= 1u;
    // Bit 10 tells animation owners from sectors. It is cleared as well as set, because the file's
    // own word may carry it.
    if (bAnimation)
        a_ulWords[26] |= 1u << 10;
    else
        a_ulWords[26] &= ~(1u << 10);
    std::memcpy(&stPoint, a_ulWords, sizeof stPoint);
}

// One emitter (null: read through). Points past 16 are dropped.
bool fn_bReadEmitter(int32_t lOwnerKind, tdstParticleEmitter* p_stEmitter)
{
    tdstEmitterFrameTable* p_stTable = nullptr;
    // Only emitters of animation models begin with a frame table. Reading it for a sector, or
    // missing it for a model, would put every later field out of step.
    if (lOwnerKind == k_lOwnerAnimation) {
        int32_t lTable = 0;
        if (!fn_bReadFieldS32(lTable) || lTable < 0) return false;
        if (!p_stEmitter) {
            if (!fn_bSkipFileBytes(uint64_t(lTable) * 4)) return false;
        } else {
            p_stTable = fn_p_stNewEmitterFrameTable(lTable);
            for (int32_t f = 0; f < lTable; ++f) {
                int32_t lOn = 0;
                if (!fn_bReadFieldS32(lOn)) return false;
                p_stTable->a_ucEmitting[size_t(f)] = lOn != 0;
            }
        }
    }
    // In file order: point count, on time, off time, start timer and whether the emitter starts
    // off.
    int32_t a_lHeader[5];
    for (int32_t& l : a_lHeader)
        if (!fn_bReadFieldS32(l)) return false;
    const int32_t lPoints = a_lHeader[0];
    if (lPoints < 0) return false;
    if (lPoints > k_lMaxEmissionPoints) fn_p_vDebugTrace("emitter with more than 16 emission points: the rest dropped");
    if (p_stEmitter) {
        *p_stEmitter = tdstParticleEmitter{};
        p_stEmitter->lPointCount = lPoints < k_lMaxEmissionPoints ? lPoints : k_lMaxEmissionPoints;
        p_stEmitter->lOnDuration = a_lHeader[1];
        p_stEmitter->lOffDuration = a_lHeader[2];
        p_stEmitter->lStartTimer = a_lHeader[3];
        // The running timer begins at the start value, which is also kept by itself.
        p_stEmitter->lTimer = a_lHeader[3];
        p_stEmitter->lStartOff = a_lHeader[4];
        // The file says "start off", the record says "emitting", so the sense is turned round.
        p_stEmitter->lEmitting = a_lHeader[4] == 0 ? 1 : 0;
        p_stEmitter->p_stFrameTable = p_stTable;
    }
    // Runs over the count in the file, not the capped one: of 20 points 16 are stored and 4 are
    // read and dropped, which leaves the file at the next emitter.
    for (int32_t q = 0; q < lPoints; ++q) {
        uint8_t a_uc[k_ulPointBytes];
        if (!fn_bReadDataFile(a_uc, long(sizeof a_uc))) return false;
        if (p_stEmitter && q < k_lMaxEmissionPoints)
            fn_vPlaceEmissionPoint(a_uc, lOwnerKind == k_lOwnerAnimation, p_stEmitter->a_stPoint[q]);
    }
    return true;
}

bool fn_bReadEmitterBlocks()
{
    // Counts emitters, not blocks: with 5 announced, a block of 2 and a block of 3 end the loop.
    int32_t lLeft = 0;
    if (!fn_bReadFieldS32(lLeft)) return false;
    while (lLeft > 0) {
        int32_t lOwnerKind = 0;
        char szOwner[k_lNameSize + 1], szObject[k_lNameSize + 1];
        if (!fn_bReadFieldS32(lOwnerKind) || !fn_bReadDataString(szOwner, k_lNameSize) ||
            !fn_bReadDataString(szObject, k_lNameSize)) {
            fn_p_vDebugTrace("particle file ends before its emitters are accounted for");
            return false;
        }
        // An animation model's object is named by model and object; the
        // models are read before the emitters.
        tdstObject3D* p_stOwner = lOwnerKind == k_lOwnerSector ? fn_p_stSectorObject(fn_lFindSectorByName(szOwner))
                                  : lOwnerKind == k_lOwnerAnimation ? fn_p_stFindAnimModelObject(szOwner, szObject)
                                                                    : nullptr;
        if (!p_stOwner) {
            // The block is still read in the layout of its owner kind, and its emitters come off
            // the total. Zero ends the file as a success and a negative result as a failure, as
            // for a block with an owner.
            const int32_t lDropped = fn_vSkipParticleBlock(lOwnerKind);
            if (lDropped <= 0) return lDropped == 0;
            lLeft -= lDropped;
            continue;
        }
        int32_t lCount = 0;
        if (!fn_bReadFieldS32(lCount) || lCount < 0) return false;
        // An empty block would never bring the total down, so it is taken as the end of the file.
        if (lCount == 0) {
            fn_p_vDebugTrace("particle block of no emitters ends the file");
            return true;
        }
        // The emitters read, not the count announced, size the owner's array;
        // a second block for the owner gets an array of its own.
        std::vector<tdstParticleEmitter> a_stEmitters;
        bool bRead = true;
        for (int32_t e = 0; bRead && e < lCount; ++e) {
            a_stEmitters.emplace_back();
            bRead = fn_bReadEmitter(lOwnerKind, &a_stEmitters.back());
            // The emitter that was cut short is removed; those before it are complete and stay.
            if (!bRead) a_stEmitters.pop_back();
            else --lLeft;
        }
        // Done even after a failed read, so that the owner gets its complete emitters before the
        // function reports the failure.
        if (!fn_bPlaceRecords(a_stEmitters, p_stOwner->p_stEmitters)) return false;
        p_stOwner->lNbEmitters = int32_t(a_stEmitters.size());
        if (!bRead) return false;
    }
    return true;
}

bool fn_bReadHaloBlocks()
{
    int32_t lLeft = 0;
    if (!fn_bReadFieldS32(lLeft)) return false;
    while (lLeft > 0) {
        int32_t lSector = 0, lCount = 0;
        if (!fn_bReadFieldS32(lSector) || !fn_bReadFieldS32(lCount)) {
            fn_p_vDebugTrace("halo file ends before its halos are accounted for");
            return false;
        }
        if (lCount <= 0) {
            fn_p_vDebugTrace("halo block of no halos ends the file");
            // Zero is an early but proper end, a negative count a damaged file.
            return lCount == 0;
        }
        lLeft -= lCount;
        // A block with a negative sector has no halo records after its count, yet that count has
        // already come off the total.
        if (lSector < 0) continue;
        tdstObject3D* p_stOwner = fn_p_stSectorObject(lSector);
        if (!p_stOwner) fn_p_vDebugTrace("halo block for a sector the track lacks: dropped");
        std::vector<tdstVector3D> a_stPositions;
        std::vector<tdstSprite3D> a_stSprites;
        // The halos read, not the count announced, size the sector's arrays.
        auto fn_bPlace = [&] {
            if (!p_stOwner) return true;
            // The count stays 0 until both arrays are in place, so halos are never counted without
            // their positions and sprites.
            p_stOwner->lNbHalos = 0;
            if (!fn_bPlaceRecords(a_stPositions, p_stOwner->p_stHaloPositions) ||
                !fn_bPlaceRecords(a_stSprites, p_stOwner->p_stHaloSprites))
                return false;
            p_stOwner->lNbHalos = int32_t(a_stSprites.size());
            return true;
        };
        for (int32_t h = 0; h < lCount; ++h) {
            char szSet[k_lNameSize + 1], szTexture[k_lNameSize + 1];
            uint8_t a_uc[k_ulHaloBytes];
            if (!fn_bReadDataString(szSet, k_lNameSize) || !fn_bReadDataString(szTexture, k_lNameSize) ||
                !fn_bReadDataFile(a_uc, long(sizeof a_uc))) {
                // Keeps the halos read so far. Its result does not matter, as the read has failed
                // anyway.
                fn_bPlace();
                return false;
            }
            // The record had to be read even without an owner, to reach the next block.
            if (!p_stOwner) continue;
            uint32_t a_ulSprite[sizeof(tdstSprite3D) / 4] = {};
            // Two values fill four words: words 0 and 2 share one, words 1 and 3 the other.
            a_ulSprite[0] = a_ulSprite[2] = fn_ulGetU32(a_uc, 12);
            a_ulSprite[1] = a_ulSprite[3] = fn_ulGetU32(a_uc, 16);
            for (int i = 0; i < 3; ++i) a_ulSprite[27 + i] = fn_ulGetU32(a_uc, 20 + size_t(i) * 4);
            a_ulSprite[26] = fn_ulGetU32(a_uc, 32) | 0x80u;
            a_ulSprite[25] = uint32_t(fn_xCall3DEngine(g_st3DEngineDll.Material2IdTextureDll, szSet, szTexture));
            tdstSprite3D stSprite;
            std::memcpy(&stSprite, a_ulSprite, sizeof stSprite);
            float* a_p_fColour[4] = {stSprite.a_fRed, stSprite.a_fGreen, stSprite.a_fBlue, stSprite.a_fAlpha};
            for (int c = 0; c < 4; ++c) {
                // Each colour channel has two bytes. Byte 36 + c fills the first four entries and
                // byte 40 + c the fifth: for green, c is 1, so bytes 37 and 41 are used.
                for (int k = 0; k < 4; ++k) a_p_fColour[c][k] = float(a_uc[36 + c]);
                a_p_fColour[c][4] = float(a_uc[40 + c]);
            }
            // Both vectors grow together, so position i belongs to sprite i.
            a_stPositions.push_back({fn_lGetS32(a_uc, 0), fn_lGetS32(a_uc, 4), fn_lGetS32(a_uc, 8)});
            a_stSprites.push_back(stSprite);
        }
        if (!fn_bPlace()) return false;
    }
    return true;
}

} // namespace

bool fn_bReadVertexLighting()
{
    // Done before the file is opened, so a missing or refused file leaves the sectors without
    // vertex lights and not with those of an earlier track.
    fn_vForEachSectorObject([](tdstObject3D& st) { st.p_stVertexLights = nullptr; });
    if (!fn_bOpenVariant(g_lVertexLightSet, k_lKindLightDay, k_lKindLightNight)) return false;
    int32_t a_lDirection[3] = {}, lSectors = 0;
    bool bRead = fn_bReadFieldS32(a_lDirection[0]) && fn_bReadFieldS32(a_lDirection[1]) &&
                 fn_bReadFieldS32(a_lDirection[2]) && fn_bReadFieldS32(lSectors);
    // The file gives no vertex counts. Its values are shared out by the loaded geometry, so the
    // sector count is the one thing that can show a mismatch.
    if (bRead && lSectors != g_lNbSectors) bRead = fn_bRefuse("vertex lighting made for another track: refused");
    // Read whole before any sector takes its values, so a file cut short
    // lights nothing.
    std::vector<std::vector<tdstVertexLight>> a_a_stLights;
    for (int32_t s = 0; bRead && s < g_lNbSectors; ++s) {
        const tdstObject3D* p_stObject = fn_p_stSectorObject(s);
        // One entry of 8 bytes per vertex: an object with 100 vertices takes 800 bytes. A sector
        // without an object takes none.
        std::vector<tdstVertexLight> a_stLights(size_t(p_stObject ? std::max<int32_t>(p_stObject->wNbVertices, 0) : 0));
        for (tdstVertexLight& st : a_stLights) {
            uint8_t a_uc[8];
            if (!fn_bReadDataFile(a_uc, 8)) {
                bRead = false;
                break;
            }
            st = {fn_wGetS16(a_uc, 0), fn_wGetS16(a_uc, 2), fn_wGetS16(a_uc, 4), fn_wGetS16(a_uc, 6)};
        }
        // Empty lists are pushed too, which keeps list s matched to sector s.
        a_a_stLights.push_back(std::move(a_stLights));
    }
    fn_vCloseDataFile();
    if (!bRead) return false;
    // All arrays are allocated before any is attached, so running out of memory halfway leaves
    // every sector unlit.
    std::vector<tdstVertexLight*> a_p_stPlaced(a_a_stLights.size(), nullptr);
    for (size_t s = 0; s < a_a_stLights.size(); ++s) {
        if (a_a_stLights[s].empty()) continue;
        a_p_stPlaced[s] = fn_p_AllocRecords<tdstVertexLight>(a_a_stLights[s].size());
        if (!a_p_stPlaced[s]) return fn_bRefuse("Out of memory: fn_bReadVertexLighting");
        std::copy(a_a_stLights[s].begin(), a_a_stLights[s].end(), a_p_stPlaced[s]);
    }
    for (size_t s = 0; s < a_p_stPlaced.size(); ++s)
        if (tdstObject3D* p_stObject = fn_p_stSectorObject(int32_t(s))) p_stObject->p_stVertexLights = a_p_stPlaced[s];
    // The direction was read first but is applied last, so a failed read does not change it.
    fn_vSetLightDirection({a_lDirection[0], a_lDirection[1], a_lDirection[2]});
    return true;
}

// Passing a null emitter makes the same reader walk the records without storing them, so both
// paths agree on the layout. Returns the number of emitters passed over, or -1 when the block
// cannot be read.
int32_t fn_vSkipParticleBlock(int32_t lOwnerKind)
{
    int32_t lCount = 0;
    if (!fn_bReadFieldS32(lCount) || lCount < 0) return -1;
    for (int32_t e = 0; e < lCount; ++e)
        if (!fn_bReadEmitter(lOwnerKind, nullptr)) return -1;
    return lCount;
}

bool fn_bReadParticleEmitters()
{
    // Only sector objects are reset here; animation model objects are not touched.
    fn_vForEachSectorObject([](tdstObject3D& st) {
        st.lNbEmitters = 0;
        st.p_stEmitters = nullptr;
    });
    if (!fn_bOpenVariant(g_lNightSwitch, k_lKindParticleDay, k_lKindParticleNight)) return false;
    const bool bRead = fn_bReadEmitterBlocks();
    // Closed on both outcomes, as the block reader returns from many places without closing.
    fn_vCloseDataFile();
    return bRead;
}

bool fn_bReadHalos()
{
    fn_vForEachSectorObject([](tdstObject3D& st) {
        st.lNbHalos = 0;
        st.p_stHaloPositions = nullptr;
        st.p_stHaloSprites = nullptr;
    });
    if (!fn_bOpenVariant(g_lNightSwitch, k_lKindHaloDay, k_lKindHaloNight)) return false;
    const bool bRead = fn_bReadHaloBlocks();
    fn_vCloseDataFile();
    return bRead;
}

// Adds up the sizes recorded for the files a race would load, without opening those files. Sizes
// are looked up by name in the table of the current folder, so the table is read and freed once
// for the track and again for each racer.
int32_t fn_lEstimateRaceMemory(bool bReversed, int32_t lLighting, int32_t lVariant,
                               const std::vector<tdstRacerCar>& a_stRacers)
{
    int64_t llTotal = 0;
    fn_vSetDataDirectory(g_szTrackDataDir);
    fn_vReadMemStats();
    const char* const a_szForward[] = {"animodel.bin", "animpos.bin", "Traj.bin", "env.bin", "envtexprj.bin",
                                       "anitexprj.bin"};
    const char* const a_szReversed[] = {"animoder.bin", "animposr.bin", "RevTraj.bin", "envrev.bin",
                                        "envtexprjrev.bin", "anitexprjrev.bin"};
    const char* const a_szDay[] = {"SprDay.bin", "PtcDay.bin", "chpday.bin"};
    const char* const a_szNight[] = {"SprNight.bin", "PtcNight.bin", "chpnight.bin"};
    llTotal += fn_lGetMemStat("RTE.Bin");
    // The choice between the two arrays compiles in a range loop only while both have the same
    // length, so a name added to one needs a partner in the other. The same holds for the day and
    // night lists.
    for (const char* sz : bReversed ? a_szReversed : a_szForward) llTotal += fn_lGetMemStat(sz);
    for (const char* sz : lLighting == 0 ? a_szDay : a_szNight) llTotal += fn_lGetMemStat(sz);
    if (lVariant == 0 || lVariant == 2 || lVariant == 3) llTotal += fn_lGetMemStat("anitexprja.bin");
    fn_vFreeMemStats();
    // Racers are counted one by one, so two with the same car and skin count twice. The car
    // folders are left set to the last racer's car.
    for (const tdstRacerCar& stRacer : a_stRacers) {
        fn_vSetCarFolders(stRacer.szCar.c_str());
        fn_vSetDataDirectory(g_szCarDataDir);
        fn_vReadMemStats();
        char szSkin[k_lNameSize];
        std::snprintf(szSkin, sizeof szSkin, "%s.skn", stRacer.szSkin.c_str());
        llTotal += fn_lGetMemStat("Graphic.Bin");
        llTotal += fn_lGetMemStat(szSkin);
        fn_vFreeMemStats();
    }
    // Summed in 64 bits and capped, so a total too large for the result gives INT32_MAX and not a
    // negative number.
    return int32_t(std::clamp<int64_t>(llTotal, 0, INT32_MAX));
}
