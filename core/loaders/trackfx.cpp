// core/loaders/trackfx.cpp — vertex lighting, emitters, halos and the race
// memory estimate.
#include "trackfx.h"
#include "loaders_internal.h"

#include "dataconst.h"
#include "enginedll.h"
#include "fatal.h"
#include "folders.h"
#include "halo.h"
#include "lighting.h"
#include "memstats.h"
#include "particles.h"

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <strings.h>

namespace {

// Loads a track's vertex lighting, particle emitters and halos from their day or night files into
// tables with one entry per sector, and separately estimates a race's memory from size statistics.
// Each loader empties its table, opens the chosen file, reads it and closes it again. Vertex
// lighting is published only if the whole file was good, while emitters and halos read before a
// failure stay in place. Lights are matched to sectors by order, emitters by sector name and halos
// by sector index.
constexpr long k_lKindLightDay = 17, k_lKindLightNight = 18, k_lKindHaloDay = 28, k_lKindHaloNight = 29,
               k_lKindParticleDay = 30, k_lKindParticleNight = 31;
constexpr long k_lNameSize = 256;
constexpr int32_t k_lOwnerSector = 1;
constexpr int32_t k_lOwnerAnimation = 2;
// 28 words and a 32-byte texture name: 112 + 32 = 144.
constexpr size_t k_ulPointBytes = 144;
// Three position words, two size words, three more words, a flag word and eight colour bytes: 12 +
// 8 + 12 + 4 + 8 = 44.
constexpr size_t k_ulHaloBytes = 44;

// Opens the day or night file of a pair; false for any other lighting.
bool fn_bOpenVariant(int32_t lLighting, long lDayKind, long lNightKind)
{
    // Fails before anything is opened, so callers return on false without closing a file.
    if (lLighting != 0 && lLighting != 1) return false;
    const long lKind = lLighting == 0 ? lDayKind : lNightKind;
    return fn_bOpenDataFile(lKind, fn_ulDataKindKey(lKind));
}

// Ignores case and answers the first match, so with duplicate names the later sector gets no
// emitters; -1 when none matches.
int32_t fn_lFindSector(const std::vector<tdstSectorFacts>& a_stSectors, const char* szName)
{
    for (size_t i = 0; i < a_stSectors.size(); ++i)
        if (strcasecmp(a_stSectors[i].szName.c_str(), szName) == 0) return int32_t(i);
    return -1;
}

// The 28 words of a point go to the record's words as the format places them.
void fn_vPlaceEmissionPoint(const uint8_t* p_uc, bool bAnimation, tdstEmissionPoint& stPoint)
{
    // Words not set below, such as 0 to 2, 9 and 11, reach the record as 0. The indices stand for
    // the memory layout of tdstEmissionPoint, so a change to that structure must be followed here.
    uint32_t a_ulWords[sizeof(tdstEmissionPoint) / 4] = {};
    auto fn_ulWord = [&](int i) { return fn_ulGetU32(p_uc, size_t(i) * 4); };
    // File words 0 to 5 land in record words 3 to 8; further down, words 7 to 17 land in 12 to 22.
    for (int i = 0; i <= 5; ++i) a_ulWords[3 + i] = fn_ulWord(i);
    a_ulWords[10] = fn_ulWord(6);
    for (int i = 7; i <= 17; ++i) a_ulWords[5 + i] = fn_ulWord(i);
    // Bit 7 is set whatever the file holds; the other flags come from the file until bits 0 and 10
    // are adjusted below.
    a_ulWords[26] = fn_ulWord(18) | 0x80u;
    a_ulWords[28] = fn_ulWord(19);
    a_ulWords[29] = fn_ulWord(20);
    for (int i = 21; i <= 26; ++i) a_ulWords[9 + i] = fn_ulWord(i);
    a_ulWords[36] = fn_ulWord(27);
    char szTexture[33] = {};
    // The name starts after the 28 words, at 28 * 4 = 112. The 33rd character stays 0, so a name
    // filling all 32 bytes is still terminated.
    std::memcpy(szTexture, p_uc + 112, 32);
    const int32_t lSlot = fn_xCall3DEngine(g_st3DEngineDll.Material2IdTextureDll, fn_szLightingName(), szTexture);
    a_ulWords[25] = uint32_t(lSlot);
    // Bit 0 marks a point whose texture wasn't found.
    if (lSlot == -1) a_ulWords[26] |= 1u;
    // Bit 10 follows the owner kind in both directions, so the file's own value for it doesn't
    // survive.
    if (bAnimation)
        a_ulWords[26] |= 1u << 10;
    else
        a_ulWords[26] &= ~(1u << 10);
    std::memcpy(&stPoint, a_ulWords, sizeof stPoint);
}

// One emitter (null: read through). Points past 16 are dropped.
bool fn_bReadEmitter(int32_t lOwnerKind, tdstParticleEmitter* p_stEmitter)
{
    // Only animation blocks have this counted table of words ahead of the header; it must be
    // passed over to reach the emitter.
    if (lOwnerKind == k_lOwnerAnimation) {
        int32_t lTable = 0;
        if (!fn_bReadFieldS32(lTable) || lTable < 0 || !fn_bSkipFileBytes(uint64_t(lTable) * 4)) return false;
    }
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
        p_stEmitter->lTimer = a_lHeader[3];
        p_stEmitter->lStartOff = a_lHeader[4];
        // The last header word is inverted: 0 means the emitter starts out emitting.
        p_stEmitter->lEmitting = a_lHeader[4] == 0 ? 1 : 0;
    }
    // Runs over the file's own point count, not the limited one, to leave the file at the next
    // emitter. With 20 points, 16 are stored and the other 4 * 144 = 576 bytes are read and
    // dropped.
    for (int32_t q = 0; q < lPoints; ++q) {
        uint8_t a_uc[k_ulPointBytes];
        if (!fn_bReadDataFile(a_uc, long(sizeof a_uc))) return false;
        if (p_stEmitter && q < k_lMaxEmissionPoints)
            fn_vPlaceEmissionPoint(a_uc, lOwnerKind == k_lOwnerAnimation, p_stEmitter->a_stPoint[q]);
    }
    return true;
}

// The file opens with its total number of emitters, and blocks are read until that many are
// accounted for, dropped ones included. A block is an owner kind, two names, a count and the
// emitters.
bool fn_bReadEmitterBlocks(const std::vector<tdstSectorFacts>& a_stSectors)
{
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
        // Animation models are not loaded with the track's emitters: their blocks are dropped.
        const int32_t lSector = lOwnerKind == k_lOwnerSector ? fn_lFindSector(a_stSectors, szOwner) : -1;
        if (lSector < 0) {
            const int32_t lDropped = fn_vSkipParticleBlock(lOwnerKind);
            // An empty block ends the read as a success, the same as for a known sector below; -1
            // is a failed read.
            if (lDropped <= 0) return lDropped == 0;
            lLeft -= lDropped;
            continue;
        }
        int32_t lCount = 0;
        if (!fn_bReadFieldS32(lCount) || lCount < 0) return false;
        if (lCount == 0) {
            fn_p_vDebugTrace("particle block of no emitters ends the file");
            return true;
        }
        // Stays valid while emitters are added, because only this inner list grows and not the
        // list of sectors.
        std::vector<tdstParticleEmitter>& a_stEmitters = g_a_a_stSectorEmitters[size_t(lSector)];
        for (int32_t e = 0; e < lCount; ++e) {
            a_stEmitters.emplace_back();
            if (!fn_bReadEmitter(lOwnerKind, &a_stEmitters.back())) {
                // Removes the half-read emitter; the complete ones before it are kept.
                a_stEmitters.pop_back();
                return false;
            }
            --lLeft;
        }
    }
    return true;
}

bool fn_bReadHaloBlocks(const std::vector<tdstSectorFacts>& a_stSectors)
{
    int32_t lLeft = 0;
    if (!fn_bReadFieldS32(lLeft)) return false;
    while (lLeft > 0) {
        int32_t lSector = 0, lCount = 0;
        if (!fn_bReadFieldS32(lSector) || !fn_bReadFieldS32(lCount)) {
            fn_p_vDebugTrace("halo file ends before its halos are accounted for");
            return false;
        }
        // Zero ends the file normally and a negative count is an error. Neither could bring lLeft
        // down to 0.
        if (lCount <= 0) {
            fn_p_vDebugTrace("halo block of no halos ends the file");
            return lCount == 0;
        }
        lLeft -= lCount;
        // A negative sector has its count deducted but no records read, so the next block is
        // expected right after this header.
        if (lSector < 0) continue;
        // Halos of an unknown sector are still read below, to keep the file position right, and
        // then dropped.
        const bool bKeep = size_t(lSector) < a_stSectors.size();
        if (!bKeep) fn_p_vDebugTrace("halo block for a sector the track lacks: dropped");
        for (int32_t h = 0; h < lCount; ++h) {
            char szSet[k_lNameSize + 1], szTexture[k_lNameSize + 1];
            uint8_t a_uc[k_ulHaloBytes];
            if (!fn_bReadDataString(szSet, k_lNameSize) || !fn_bReadDataString(szTexture, k_lNameSize) ||
                !fn_bReadDataFile(a_uc, long(sizeof a_uc)))
                return false;
            if (!bKeep) continue;
            uint32_t a_ulSprite[sizeof(tdstSprite3D) / 4] = {};
            // The two size words are each stored twice, in sprite words 0 and 2 and in words 1 and
            // 3.
            a_ulSprite[0] = a_ulSprite[2] = fn_ulGetU32(a_uc, 12);
            a_ulSprite[1] = a_ulSprite[3] = fn_ulGetU32(a_uc, 16);
            for (int i = 0; i < 3; ++i) a_ulSprite[27 + i] = fn_ulGetU32(a_uc, 20 + size_t(i) * 4);
            a_ulSprite[26] = fn_ulGetU32(a_uc, 32) | 0x80u;
            a_ulSprite[25] = uint32_t(fn_xCall3DEngine(g_st3DEngineDll.Material2IdTextureDll, szSet, szTexture));
            tdstSprite3D stSprite;
            std::memcpy(&stSprite, a_ulSprite, sizeof stSprite);
            float* a_p_fColour[4] = {stSprite.a_fRed, stSprite.a_fGreen, stSprite.a_fBlue, stSprite.a_fAlpha};
            for (int c = 0; c < 4; ++c) {
                // A colour channel has five entries: the first four share one byte and the fifth
                // has its own. Red takes byte 36 for entries 0 to 3 and byte 40 for entry 4.
                // Values stay in the range 0 to 255.
                for (int k = 0; k < 4; ++k) a_p_fColour[c][k] = float(a_uc[36 + c]);
                a_p_fColour[c][4] = float(a_uc[40 + c]);
            }
            tdstObjectHalos& stHalos = g_a_stSectorHalos[size_t(lSector)];
            // Position and sprite are added together, so the same index in both lists describes
            // one halo.
            stHalos.a_stPositions.push_back({fn_lGetS32(a_uc, 0), fn_lGetS32(a_uc, 4), fn_lGetS32(a_uc, 8)});
            stHalos.a_stSprites.push_back(stSprite);
        }
    }
    return true;
}

} // namespace

bool fn_bReadVertexLighting(const std::vector<tdstSectorFacts>& a_stSectors)
{
    g_a_a_stSectorVertexLights.clear();
    if (!fn_bOpenVariant(g_lVertexLightSet, k_lKindLightDay, k_lKindLightNight)) return false;
    int32_t a_lDirection[3] = {}, lSectors = 0;
    bool bRead = fn_bReadFieldS32(a_lDirection[0]) && fn_bReadFieldS32(a_lDirection[1]) &&
                 fn_bReadFieldS32(a_lDirection[2]) && fn_bReadFieldS32(lSectors);
    // The file has no sector names, so an equal sector count is the check that it fits this track.
    if (bRead && lSectors != int32_t(a_stSectors.size())) {
        fn_p_vDebugTrace("vertex lighting made for another track: refused");
        bRead = false;
    }
    // Filled aside and moved into the shared table at the end, so a file that breaks off leaves
    // that table empty and not partly filled.
    std::vector<std::vector<std::array<uint8_t, 8>>> a_a_stLights;
    for (size_t s = 0; bRead && s < a_stSectors.size(); ++s) {
        // Eight bytes per vertex; a negative vertex count is taken as 0.
        std::vector<std::array<uint8_t, 8>> a_stLights(size_t(std::max(a_stSectors[s].lVertexCount, 0)));
        for (std::array<uint8_t, 8>& a_uc : a_stLights)
            if (!fn_bReadDataFile(a_uc.data(), 8)) bRead = false;
        a_a_stLights.push_back(std::move(a_stLights));
    }
    fn_vCloseDataFile();
    if (!bRead) return false;
    g_stLightDirection = {a_lDirection[0], a_lDirection[1], a_lDirection[2]};
    g_a_a_stSectorVertexLights = std::move(a_a_stLights);
    return true;
}

// Expects the file just after the block's names. The emitters are parsed and not jumped over, as
// their length depends on their point counts and, for animations, on the extra table. Answers how
// many were passed, or -1.
int32_t fn_vSkipParticleBlock(int32_t lOwnerKind)
{
    int32_t lCount = 0;
    if (!fn_bReadFieldS32(lCount) || lCount < 0) return -1;
    for (int32_t e = 0; e < lCount; ++e)
        if (!fn_bReadEmitter(lOwnerKind, nullptr)) return -1;
    return lCount;
}

bool fn_bReadParticleEmitters(const std::vector<tdstSectorFacts>& a_stSectors)
{
    // Gives each sector an empty list before the file is opened, so the table can be indexed by
    // sector even when the read fails.
    g_a_a_stSectorEmitters.assign(a_stSectors.size(), {});
    if (!fn_bOpenVariant(g_lNightSwitch, k_lKindParticleDay, k_lKindParticleNight)) return false;
    const bool bRead = fn_bReadEmitterBlocks(a_stSectors);
    fn_vCloseDataFile();
    return bRead;
}

bool fn_bReadHalos(const std::vector<tdstSectorFacts>& a_stSectors)
{
    // Sized before the file is opened, as fn_bReadHaloBlocks indexes this table by sector number.
    g_a_stSectorHalos.assign(a_stSectors.size(), {});
    if (!fn_bOpenVariant(g_lNightSwitch, k_lKindHaloDay, k_lKindHaloNight)) return false;
    const bool bRead = fn_bReadHaloBlocks(a_stSectors);
    fn_vCloseDataFile();
    return bRead;
}

// Sums the listed sizes of the track's files for this direction and lighting, then those of each
// racer's car and skin. Two racers in the same car count twice. The data directory is changed on
// the way and not put back, so a caller must select its own again.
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
    for (const char* sz : bReversed ? a_szReversed : a_szForward) llTotal += fn_lGetMemStat(sz);
    // Any lighting other than 0 counts the night files, whereas fn_bOpenVariant accepts only 0 and
    // 1.
    for (const char* sz : lLighting == 0 ? a_szDay : a_szNight) llTotal += fn_lGetMemStat(sz);
    if (lVariant == 0 || lVariant == 2 || lVariant == 3) llTotal += fn_lGetMemStat("anitexprja.bin");
    fn_vFreeMemStats();
    for (const tdstRacerCar& stRacer : a_stRacers) {
        // The car's folder must be chosen before its statistics are read, and they are freed
        // before the next racer's.
        fn_vSetCarFolders(stRacer.szCar.c_str());
        fn_vSetDataDirectory(g_szCarDataDir);
        fn_vReadMemStats();
        char szSkin[k_lNameSize];
        std::snprintf(szSkin, sizeof szSkin, "%s.skn", stRacer.szSkin.c_str());
        llTotal += fn_lGetMemStat("Graphic.Bin");
        llTotal += fn_lGetMemStat(szSkin);
        fn_vFreeMemStats();
    }
    // The total is kept in 64 bits and limited here, so a huge sum gives INT32_MAX instead of a
    // negative size.
    return int32_t(std::clamp<int64_t>(llTotal, 0, INT32_MAX));
}
