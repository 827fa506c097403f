// race/loaders/shopfile.cpp — the upgrade shop reader.
#include "shopfile.h"
#include "loaders_internal.h"

#include "byteio.h"
#include "dataconst.h"
#include "datapath.h"
#include "dictionary.h"
#include "fatal.h"
#include "object3d.h"
#include "objectfile.h"
#include "shop.h"
#include "texproject.h"

#include <cstdio>
#include <cstring>

namespace {

// Fills the upgrade shop from its data file, with names taken from the dictionary and 3D objects
// for some kinds. The shop is emptied first, an optional texture project is read, then the items
// are read one after another into the places their kind and level give them. An item that cannot
// be read fails the whole file and the shop is emptied again, so it is never left half filled.
constexpr long k_lPathKindScripts = 7;

// These kinds have an object record behind their item in the file. The list must match the file: a
// kind missing here would leave its object to be read as the next item.
bool fn_bHasShopObject(uint8_t ucKind)
{
    return ucKind == UPGRADE_WHEEL || ucKind == UPGRADE_PREPARATION || ucKind == UPGRADE_ASSISTANCE ||
           ucKind == UPGRADE_NITRO_BOTTLE;
}

// Reads the key, the fixed record and, for some kinds, an object. True also covers an item left
// out for having no place; false means the stream is no longer usable.
bool fn_bReadItem()
{
    char szKey[k_lUpgradeKeySize + 1];
    uint8_t a_uc[k_lUpgradeRecordSize];
    if (!fn_bReadDataString(szKey, k_lUpgradeKeySize - 1) || !fn_bReadDataFile(a_uc, sizeof a_uc)) return false;
    const uint8_t ucKind = a_uc[0], ucLevel = a_uc[21];
    const int32_t lPlace = fn_lUpgradePlace(ucKind, ucLevel);
    tdstObject3D* p_stObject = nullptr;
    if (fn_bHasShopObject(ucKind)) {
        // Read even for an item left out, so the next item stays in step.
        p_stObject = fn_p_AllocRecords<tdstObject3D>(1);
        if (!p_stObject || !fn_vReadObject3D(p_stObject, "3dobj")) return false;
    }
    if (lPlace < 0) {
        fn_p_vDebugTrace("upgrade of an unknown kind or a level its kind has no place for: left out");
        return true;
    }
    tdstUpgrade& st = g_a_stUpgrades[lPlace];
    // Starts from an empty entry; if two items share a kind and level, the later one replaces the
    // earlier.
    st = tdstUpgrade{};
    std::snprintf(st.szName, sizeof st.szName, "%s", fn_szGetDictionnaryText(&g_stGameDictionnary, "INV", szKey));
    st.ucKind = ucKind;
    st.lPrice = fn_lGetS32(a_uc, 4);
    st.ucAvailability = a_uc[8];
    std::memcpy(st.szDecoration, a_uc + 9, sizeof st.szDecoration);
    // The field is copied as raw bytes, so the end is forced in case it fills them all.
    st.szDecoration[sizeof st.szDecoration - 1] = '\0';
    st.ucLevel = ucLevel;
    // Other kinds get 0 whatever the file holds at byte 24.
    st.lValue = ucKind == UPGRADE_WHEEL || ucKind == UPGRADE_NITRO_BOTTLE ? fn_lGetS32(a_uc, 24) : 0;
    st.fGrip = fn_fGetF32(a_uc, 28);
    st.fAcceleration = fn_fGetF32(a_uc, 32);
    st.fSpeed = fn_fGetF32(a_uc, 36);
    st.fBrake = fn_fGetF32(a_uc, 40);
    st.p_stObject = p_stObject;
    return true;
}

bool fn_bReadItems()
{
    int32_t lCount = 0;
    if (!fn_bReadFieldS32(lCount)) return false;
    if (lCount < 0) {
        fn_p_vDebugTrace("upgrade file with a negative count");
        return false;
    }
    for (int32_t i = 0; i < lCount; ++i)
        if (!fn_bReadItem()) return false;
    return true;
}

} // namespace

bool fn_bReadUpgradeBin()
{
    fn_vClearUpgrades();
    char szFolder[512];
    fn_vBuildDataFilePath("", szFolder, sizeof szFolder, k_lPathKindScripts);
    // The data directory stays on this folder afterwards, so a later loader has to set its own
    // before opening a file.
    fn_vSetDataDirectory(szFolder);
    if (fn_bOpenDataFile(k_lKindUpgradeProject, fn_ulDataKindKey(k_lKindUpgradeProject))) {
        fn_vReadTextureProject(k_lPageKindWorld);
        fn_vCloseDataFile();
    }
    if (!fn_bOpenDataFile(k_lKindUpgrades, fn_ulDataKindKey(k_lKindUpgrades))) return false;
    const bool bRead = fn_bReadItems();
    fn_vCloseDataFile();
    if (!bRead) {
        fn_bRefuseDataFile("upgrades cut short or out of range", "the shop is empty");
        fn_vClearUpgrades();
    }
    return bRead;
}
