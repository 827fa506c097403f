// race/loaders/cargraphic.cpp — car models and car sound events.
#include "cargraphic.h"
#include "loaders_internal.h"
#include "objectfile.h"

#include "car3d.h"
#include "dataconst.h"
#include "fatal.h"
#include "folders.h"

#include <cstring>

namespace {

// Loads a car's 3D model and the identifiers of its sound events. For the model,
// fn_vReadCarGraphicBin opens the file and runs the structure, data block and object readers in
// that order, each going on where the one before stopped. They fill a local record that reaches
// the caller only when all three succeed; otherwise this function closes the file and reports the
// refusal. The sounds come from two files, the common one first, into one shared array.
bool fn_bRefuseModel(const char* szWhy)
{
    fn_vCloseDataFile();
    return fn_bRefuseDataFile(szWhy, "the car goes without its model");
}

} // namespace

bool fn_vReadCarStructure(tdst3DCar* p_stCar, const char* szSetName)
{
    int32_t lParts;
    if (!fn_bReadFieldS32(lParts)) return false;
    // The count is checked before it sizes the two allocations below.
    if (lParts <= 0 || lParts > k_lMaxCarParts) return fn_p_vDebugTrace("Graphic.Bin: part count out of range"), false;
    auto** pp_st = fn_p_AllocRecords<tdstObject3D*>(uint64_t(lParts));
    tdstObject3D* a_st = fn_p_AllocRecords<tdstObject3D>(uint64_t(lParts));
    if (!pp_st || !a_st) fn_vLocalizedFatalError("MEMORY", "ALLOCIN", "Objet", "(BIN)p_st3DCar->pp_stStructure");
    for (int32_t i = 0; i < lParts; ++i) {
        // The parts lie together in one block, and the pointer table only gives access to them:
        // entry i points at record i.
        pp_st[i] = &a_st[i];
        if (!fn_vReadObject3D(pp_st[i], szSetName)) return false;
        // Set after the object is read, so these values replace whatever the reader left in the
        // fields.
        a_st[i].lKind = k_lObjectCarPart;
        a_st[i].lHitPoints = k_lCarPartHitPoints;
        a_st[i].p_stEventChain = nullptr;
    }
    p_stCar->lNbParts = lParts;
    p_stCar->pp_stStructure = pp_st;
    return true;
}

bool fn_vReadCarBlock(tdst3DCar* p_stCar)
{
    if (!fn_bReadFieldS32(p_stCar->lDataValue)) return false;
    uint8_t* p_uc = fn_p_AllocRecords<uint8_t>(k_lCarDataBlockSize);
    if (!p_uc) fn_vLocalizedFatalError("MEMORY", "ALLOCIN", "Objet", "(BIN)p_st3DCar->pp_stStructure");
    if (!fn_bReadDataFile(p_uc, k_lCarDataBlockSize)) return false;
    p_stCar->p_ucData = p_uc;
    return true;
}

bool fn_vReadCarObjects(tdst3DCar* p_stCar)
{
    if (!fn_bReadFieldS32(p_stCar->lFrameValue)) return false;
    tdstFrame3D* a_stFrames = fn_p_AllocRecords<tdstFrame3D>(2);
    if (!a_stFrames) fn_vLocalizedFatalError("MEMORY", "ALLOCIN", "Object", "fn_vReadCarObjects");
    for (int f = 0; f < 2; ++f) {
        int32_t a_l[12];
        for (int32_t& l : a_l)
            if (!fn_bReadFieldS32(l)) return false;
        a_stFrames[f].stPosition = {a_l[0], a_l[1], a_l[2]};
        // The twelve values are a position and then three rows of three: row 1, column 2 comes
        // from a_l[8].
        for (int r = 0; r < 3; ++r)
            for (int c = 0; c < 3; ++c) a_stFrames[f].stOrientation.at(r, c) = a_l[3 + r * 3 + c];
    }
    for (int32_t& l : p_stCar->a_lValues)
        if (!fn_bReadFieldS32(l)) return false;
    if (!fn_bReadFieldU8(p_stCar->ucByte)) return false;
    for (int32_t& l : p_stCar->a_lMoreValues)
        if (!fn_bReadFieldS32(l)) return false;
    // Both frames belong to the one block allocated above, and they are attached only after
    // everything has been read.
    p_stCar->a_p_stFrames[0] = &a_stFrames[0];
    p_stCar->a_p_stFrames[1] = &a_stFrames[1];
    return true;
}

bool fn_vReadCarGraphicBin(const char* szCar, tdst3DCar** pp_stCar, const char* szSetName)
{
    if (!pp_stCar) return false;
    fn_vSetCarFolders(szCar);
    fn_vSetDataDirectory(g_szCarDataDir);
    if (!fn_bOpenDataFile(k_lCarGraphicKind, fn_ulDataKindKey(k_lCarGraphicKind))) {
        fn_p_vDebugTrace("Graphic.Bin: no car model");
        return false;
    }
    tdst3DCar stCar{};
    if (!fn_vReadCarStructure(&stCar, szSetName) || !fn_vReadCarBlock(&stCar) || !fn_vReadCarObjects(&stCar))
        return fn_bRefuseModel("Graphic.Bin: car model refused");
    fn_vCloseDataFile();
    // A record the caller already owns is filled again in place, so pointers to it stay good; a
    // new one is made only for a null pointer.
    if (!*pp_stCar) *pp_stCar = fn_p_AllocRecords<tdst3DCar>(1);
    if (!*pp_stCar) fn_vLocalizedFatalError("MEMORY", "ALLOCIN", "Objet", "(BIN)p_st3DCar->pp_stStructure");
    **pp_stCar = stCar;
    return true;
}

namespace {

// A bank number and lCount events into a_lIds as identifiers.
int32_t fn_lReadSoundEvents(long lKind, int32_t* a_lIds, int32_t lCount)
{
    // Cleared first, so both failure returns below leave zeros rather than old identifiers.
    for (int32_t i = 0; i < lCount; ++i) a_lIds[i] = 0;
    if (!fn_bOpenDataFile(lKind, fn_ulDataKindKey(lKind))) return -1;
    // The buffer has room for k_lOwnCarSounds events, so lCount must not be larger.
    int32_t lBank, a_lEvents[k_lOwnCarSounds];
    bool bOk = fn_bReadFieldS32(lBank);
    for (int32_t i = 0; bOk && i < lCount; ++i) bOk = fn_bReadFieldS32(a_lEvents[i]);
    fn_vCloseDataFile();
    if (!bOk) return -1;
    for (int32_t i = 0; i < lCount; ++i) a_lIds[i] = fn_lCarSoundId(lBank, a_lEvents[i]);
    return lBank;
}

} // namespace

int32_t fn_vReadCarSoundBanks(int32_t* a_lIds, const char* szCar)
{
    fn_vSetDataDirectory("Databin\\Resson\\");
    // The common file's bank number is ignored. The car's own identifiers go right behind the
    // common ones, so a_lIds must hold both groups.
    fn_lReadSoundEvents(k_lCommonCarSoundKind, a_lIds, k_lCommonCarSounds);
    fn_vSetCarFolders(szCar);
    fn_vSetDataDirectory(g_szCarDataDir);
    return fn_lReadSoundEvents(k_lCarSoundKind, a_lIds + k_lCommonCarSounds, k_lOwnCarSounds);
}
