// race/loaders/hudfiles.cpp — the sprite sets of the HUD dressing, the menu
// track map and the menu sound events.
#include "hudfiles.h"
#include "loaders_internal.h"

#include "dataconst.h"
#include "datapath.h"
#include "dictionary.h"
#include "enginedll.h"
#include "fatal.h"
#include "folders.h"
#include "menusndevents.h"
#include "object3d.h"
#include "objectfile.h"
#include "renderchoice.h"
#include "texproject.h"
#include "texset.h"
#include "racetables.h"

#include <algorithm>
#include <climits>
#include <cstdio>
#include <strings.h>
#include <vector>

namespace {

// Reads sprite sets, the track map object and the menu sound events. A sprite set is read from a
// data file that is already open, while the map and the events choose their directory, open their
// own file and close it again. Results are handed over only at the end, so a failed read leaves an
// empty set, a null object or a cleared event table. The sprite set reader returns nothing, so its
// outcome is kept in a flag to be asked for afterwards.
constexpr long k_lNameSize = 255;
constexpr uint32_t k_ulTextureHoldsSlot = 1u << 30;   // bit 6 of the descriptor's flag byte

// True before the first read, then overwritten by each one, so it speaks only for the latest set.
bool g_bSpriteSetComplete = true;

bool fn_bFail(const char* szWhy)
{
    fn_p_vDebugTrace(szWhy);
    return false;
}

// One sprite: the descriptor the renderer builds it on, the texture's
// rectangle; null when no loaded set holds the texture.
tdstDesSprite* fn_p_stMakeSprite(const char* szSetName, const char* szTextureName)
{
    // Stays at -1 unless the lookup sets it. The test below needs that, since the page becomes an
    // index into a_stPage.
    int32_t lPage = -1;
    tdstTextureDescriptor* p_D = fn_p_stFindTexture(szSetName, szTextureName, &lPage);
    if (!p_D || lPage < 0) {
        fn_p_vDebugTrace("HUD sprite of a texture no set holds: left out");
        return nullptr;
    }
    // A texture without a slot of its own is drawn from its page's.
    tdstTextureDescriptor* p_stBase =
        (p_D->ulFlags & k_ulTextureHoldsSlot) ? p_D : &g_stTextureProjectDirectory.a_stPage[lPage].p_stDescriptors[0];
    tdstDesSprite* p_stSprite = fn_p_AllocRecords<tdstDesSprite>(1);
    if (!p_stSprite) return nullptr;
    // The rectangle is the texture's own even when the base is the first descriptor of its page.
    fn_xCall3DEngine(g_st3DEngineDll.InitDesSpriteDll, p_stSprite, p_stBase, p_D->lLeft, p_D->lTop, p_D->lRight,
                     p_D->lBottom);
    return p_stSprite;
}

// With a null p_stSet the record is still read to its end, which leaves the file position after
// it, but no sprite is built.
bool fn_bReadSpriteSetRecord(tdstPolice* p_stSet, char* szName)
{
    if (p_stSet) *p_stSet = tdstPolice{};
    char szSetName[k_lNameSize + 1] = {}, szTextureSet[k_lNameSize + 1] = {};
    int32_t lCount = 0;
    const bool bHead = fn_bReadDataString(szSetName, k_lNameSize) && fn_bReadDataString(szTextureSet, k_lNameSize) &&
                       fn_bReadFieldS32(lCount);
    // Copied before the header is judged, so the caller has a terminated string even when the read
    // fails. szName needs room for 256 characters.
    if (szName) std::snprintf(szName, k_lNameSize + 1, "%s", szSetName);
    if (!bHead) return false;
    if (lCount < 0) return fn_bFail("sprite set with a negative sprite count");
    struct tdstEntry {
        uint8_t ucId;
        tdstDesSprite* p_stSprite;
    };
    // The entries are gathered first because the table can be sized only when the lowest and
    // highest ids are known.
    std::vector<tdstEntry> a_stEntries;
    for (int32_t i = 0; i < lCount; ++i) {
        uint8_t ucId = 0;
        char szTexture[k_lNameSize + 1];
        if (!fn_bReadFieldU8(ucId) || !fn_bReadDataString(szTexture, k_lNameSize)) return false;
        a_stEntries.push_back({ucId, p_stSet ? fn_p_stMakeSprite(szTextureSet, szTexture) : nullptr});
    }
    if (!p_stSet || a_stEntries.empty()) return true;
    // The reversed range lets the first entry set both ends. Ids 40, 33 and 90 give 33 to 90, a
    // table of 58 pointers with id 33 in slot 0. Ids in between that have no sprite stay null, as
    // the table is allocated zeroed.
    uint8_t ucLow = 255, ucHigh = 0;
    for (const tdstEntry& st : a_stEntries) ucLow = std::min(ucLow, st.ucId), ucHigh = std::max(ucHigh, st.ucId);
    tdstDesSprite** a_p_stTable = fn_p_AllocRecords<tdstDesSprite*>(uint64_t(ucHigh - ucLow) + 1);
    if (!a_p_stTable) return fn_bFail("Out of memory: HUD sprite table");
    // A later sprite of an id takes its place.
    for (const tdstEntry& st : a_stEntries)
        if (st.p_stSprite) a_p_stTable[st.ucId - ucLow] = st.p_stSprite;
    *p_stSet = {ucLow, ucHigh, a_p_stTable};
    return true;
}

} // namespace

void fn_vReadSpriteSet(tdstPolice* p_stSet, char* szName)
{
    g_bSpriteSetComplete = fn_bReadSpriteSetRecord(p_stSet, szName);
}

bool fn_bSpriteSetComplete()
{
    return g_bSpriteSetComplete;
}

void fn_vReadMap3DBin(const tdstTrack* p_stTrack, tdstObject3D** p_p_stObject)
{
    if (!p_p_stObject) return;
    *p_p_stObject = nullptr;
    if (!p_stTrack) return;
    char szFolder[256];
    // The precision stops the copy at the end of the field, so a folder name that fills it needs
    // no terminator.
    const int iLength = std::snprintf(szFolder, sizeof szFolder, "Databin\\Tracks\\%.*s\\",
                                      int(sizeof p_stTrack->szFolderName), p_stTrack->szFolderName);
    // A path that did not fit is given up rather than used cut short.
    if (iLength < 0 || size_t(iLength) >= sizeof szFolder) return;
    fn_vSetDataDirectory(szFolder);
    if (!fn_bOpenDataFile(k_lKindMap3D, fn_ulDataKindKey(k_lKindMap3D))) return;
    // The texture project stands before the object in the file, so the object can be read only
    // after the project came through whole.
    fn_vReadTextureProject(k_lPageKindWorld);
    tdstObject3D* p_stObject = nullptr;
    if (fn_bTextureProjectComplete()) {
        p_stObject = fn_p_AllocRecords<tdstObject3D>(1);
        if (p_stObject && !fn_vReadObject3D(p_stObject, "map3d")) p_stObject = nullptr;
    }
    fn_vCloseDataFile();
    if (!p_stObject) fn_bRefuseDataFile("track map cut short or out of range", "the HUD shows no track map");
    *p_p_stObject = p_stObject;
}

bool fn_bReadMenuEvtBin()
{
    constexpr long k_lKindMenuEvents = 61;
    // Cleared before the open, so a missing file does not leave the events of an earlier read.
    fn_vClearMenuSoundEvents();
    fn_vSetDataDirectory("Databin\\Resson\\");
    if (!fn_bOpenDataFile(k_lKindMenuEvents, fn_ulDataKindKey(k_lKindMenuEvents))) return false;
    int32_t lCount = 0;
    bool bOk = fn_bReadFieldS32(lCount) && lCount >= 0 && lCount <= k_lMaxMenuSoundEvents;
    // A refused count gives an empty vector, so a negative number is never turned into a huge
    // size, and the loop below does not run.
    std::vector<tdstMenuSoundEvent> a_stEvents(bOk ? size_t(lCount) : 0);
    for (int32_t i = 0; bOk && i < lCount; ++i) {
        uint32_t ulId = 0;
        bOk = fn_bReadFieldU32(ulId);
        // 0x00030012 becomes bank 3, event 18.
        a_stEvents[size_t(i)] = {uint16_t(ulId >> 16), uint16_t(ulId & 0xFFFFu)};
    }
    fn_vCloseDataFile();
    if (!bOk) {
        // A damaged or cut-short file gives no menu sound rather than half.
        fn_vClearMenuSoundEvents();
        return fn_bRefuseDataFile("menu sound events cut short or out of range", "the menus play no sound events");
    }
    // A count of 0 also arrives here and succeeds with no events.
    fn_vSetMenuSoundEvents(a_stEvents.data(), lCount);
    return true;
}
