// race/loaders/envfile.cpp — the decor reader.
#include "envfile.h"
#include "loaders_internal.h"
#include "objectfile.h"

#include "dataconst.h"
#include "fatal.h"
#include "folders.h"
#include "lighting.h"
#include "loading.h"
#include "movable.h"
#include "object3d.h"
#include "prisme.h"
#include "sector.h"
#include "halo.h"
#include "particles.h"
#include "skid.h"

#include <algorithm>
#include <cstring>
#include <strings.h>
#include <vector>

// Loads a track's decor: an event list, the models, the collidable objects, then the objects of
// each sector. This order is fixed, since placed objects name their model and events by index into
// what was read before. Each placed object starts as a copy of its model and then gets its own
// contacts, event links and placement. The sector table must already be loaded, because its count
// decides how many object lists are read. fn_bReadEnvBin clears everything before the read and
// again if it fails.
tdstEventNodeList g_stDecorEventList = {};
// Valid indices run from 0 to g_lNbDecorModels - 1; the pointer stays null when the track has no
// models.
tdstObject3D** Objets_Decor = nullptr;
int32_t g_lNbDecorModels = 0;

namespace {

// Gives back false every time, so a reader can trace the reason and fail in one statement.
bool fn_bRefuse(const char* szWhy)
{
    fn_p_vDebugTrace(szWhy);
    return false;
}

// A placed copy of a model: its own contacts, links and placement.
bool fn_bReadInstance(tdstObject3D& stPlace, tdstCollisionSummary* p_stSummary)
{
    int32_t lModel;
    uint32_t ulLinks;
    if (!fn_bReadFieldS32(lModel) || !fn_bReadFieldU32(ulLinks)) return fn_bRefuse("env: instance cut short");
    if (lModel < 0 || lModel >= g_lNbDecorModels) return fn_bRefuse("env: model index outside the models");
    const tdstObject3D& stModel = *Objets_Decor[lModel];
    // Copying the model would overwrite the contact pointer, so the place's own is saved and put
    // back. Contacts are then duplicated rather than shared, because each placed object records
    // its own sector in them further down.
    tdstMovableContact* p_stKept = stPlace.p_stContacts;
    stPlace = stModel;
    stPlace.p_stContacts = p_stKept;
    if (stModel.lNbContacts > 0) {
        stPlace.p_stContacts = fn_p_AllocRecords<tdstMovableContact>(uint64_t(stModel.lNbContacts));
        if (!stPlace.p_stContacts) fn_vLocalizedFatalError("MEMORY", "ALLOC", "O->Contacts");
        std::copy(stModel.p_stContacts, stModel.p_stContacts + stModel.lNbContacts, stPlace.p_stContacts);
    }
    stPlace.lModelIndex = lModel;

    tdstEventLink* p_stLast = nullptr;
    for (uint32_t e = 0; e < ulLinks; ++e) {
        int32_t lNode, lValue;
        if (!fn_bReadFieldS32(lNode) || !fn_bReadFieldS32(lValue)) return fn_bRefuse("env: link cut short");
        // An index of -1 passes the check and is handed on to fn_p_stGetEventNode like the others.
        if (lNode < -1 || lNode >= g_stDecorEventList.lNbNodes) return fn_bRefuse("env: event index outside the list");
        tdstEventLink* p_stLink = fn_p_AllocRecords<tdstEventLink>(1);
        if (!p_stLink) return fn_bRefuse("Out of memory: event links");
        p_stLink->lValue = lValue;
        p_stLink->p_stNode = fn_p_stGetEventNode(&g_stDecorEventList, lNode);
        p_stLink->p_stPrevious = p_stLast;
        if (p_stLast) p_stLast->p_stNext = p_stLink;
        // Links are chained both ways in file order. The model's first link was set to null when
        // it was read, so the first link made here becomes the head and later ones leave it alone.
        if (!stPlace.p_stFirstLink) stPlace.p_stFirstLink = p_stLink;
        p_stLast = p_stLink;
    }

    int32_t a_lPlacement[12];
    for (int32_t& l : a_lPlacement)
        if (!fn_bReadFieldS32(l)) return fn_bRefuse("env: placement cut short");
    stPlace.stPosition = {a_lPlacement[0], a_lPlacement[1], a_lPlacement[2]};
    // Values 0 to 2 are the position and the rest are the rows: row 1 takes values 6 to 8.
    for (int r = 0; r < 3; ++r)
        stPlace.stOrientation.a_stRow[r] = {a_lPlacement[3 + 3 * r], a_lPlacement[4 + 3 * r], a_lPlacement[5 + 3 * r]};
    if (stPlace.lNbContacts > 0) {
        tdstSector* p_stSector = fn_p_stFindSectorAtPoint(stPlace.stPosition);
        // A position outside all sectors falls back to the first one, so contacts are left without
        // a sector only when the track has none.
        if (!p_stSector && g_lNbSectors > 0) p_stSector = &g_a_stSectors[0];
        for (int32_t c = 0; c < stPlace.lNbContacts; ++c) stPlace.p_stContacts[c].p_stSector = p_stSector;
    }
    // The summary repeats the placement as read. Sector objects and dropped collidables pass null
    // and get none.
    if (p_stSummary) {
        p_stSummary->lModelIndex = lModel;
        p_stSummary->stPosition = stPlace.stPosition;
        p_stSummary->stOrientation = stPlace.stOrientation;
        p_stSummary->lHitPoints = stPlace.lHitPoints;
        p_stSummary->p_stFirstLink = stPlace.p_stFirstLink;
    }
    return true;
}

void fn_vAdvanceDecorProgress()
{
    // Called once after the collidables and once per sector. With 10 sectors each step is 819, the
    // division being a whole-number one; the test keeps a track without sectors from dividing by
    // zero.
    if (g_lNbSectors > 0) fn_vShowLoadingProgress(8192 / g_lNbSectors);
}

bool fn_bReadCollidables()
{
    uint32_t ulCount;
    if (!fn_bReadFieldU32(ulCount)) return fn_bRefuse("env: collidable count cut short");
    const int32_t lKept = int32_t(std::min<uint32_t>(ulCount, uint32_t(k_lMaxCollidables)));
    if (ulCount > uint32_t(k_lMaxCollidables)) fn_p_vDebugTrace("env: collidable objects beyond 64 dropped");
    // The block is longer than the kept objects: spare records follow them, each with contact
    // space prepared below. The count given to fn_vSetCollidables leaves the spares out.
    tdstObject3D* a_stPlaces = fn_p_AllocRecords<tdstObject3D>(uint64_t(lKept) + k_lSpareCollidables);
    tdstCollisionSummary* a_stSummaries = fn_p_AllocRecords<tdstCollisionSummary>(uint64_t(lKept));
    if (!a_stPlaces || (lKept && !a_stSummaries)) fn_vLocalizedFatalError("MEMORY", "ALLOC", "Objets_Collisionnables");
    for (int32_t k = lKept; k < lKept + k_lSpareCollidables; ++k) {
        a_stPlaces[k].p_stContacts = fn_p_AllocRecords<tdstMovableContact>(k_lSpareContacts);
        if (!a_stPlaces[k].p_stContacts)
            fn_vLocalizedFatalError("MEMORY", "ALLOC", "Objets_Collisionnables[k].Contact");
    }
    for (uint32_t i = 0; i < ulCount; ++i) {
        tdstObject3D stDropped{};
        // Objects over the limit are still read in full, into a record that is then discarded,
        // because the sector lists start behind them. With a limit of 64 and a count of 70, the
        // last six go this way.
        const bool bKept = i < uint32_t(lKept);
        if (!fn_bReadInstance(bKept ? a_stPlaces[i] : stDropped, bKept ? &a_stSummaries[i] : nullptr)) return false;
    }
    fn_vSetCollidables(a_stPlaces, a_stSummaries, lKept);
    fn_vAdvanceDecorProgress();
    return true;
}

bool fn_bReadSectorObjects(tdstSector& stSector)
{
    uint32_t ulCount;
    if (!fn_bReadFieldU32(ulCount)) return fn_bRefuse("env: sector object count cut short");
    // Read first, so a count the file does not hold costs no memory.
    std::vector<tdstObject3D> a_stObjects;
    for (uint32_t i = 0; i < ulCount; ++i) {
        a_stObjects.emplace_back();
        if (!fn_bReadInstance(a_stObjects.back(), nullptr)) return false;
    }
    if (!a_stObjects.empty()) {
        // For an empty list the pointer stays null, as fn_vClearDecor left it.
        stSector.p_stObjects = fn_p_AllocRecords<tdstObject3D>(a_stObjects.size());
        if (!stSector.p_stObjects) fn_vLocalizedFatalError("MEMORY", "ALLOC", "Liste_Objets");
        std::copy(a_stObjects.begin(), a_stObjects.end(), stSector.p_stObjects);
    }
    stSector.lNbObjects = int32_t(a_stObjects.size());
    fn_vAdvanceDecorProgress();
    return true;
}

bool fn_bReadDecorSet()
{
    if (!fn_vReadEventNodeList(&g_stDecorEventList)) return fn_bRefuse("env: event list cut short");
    uint32_t ulModels;
    if (!fn_bReadFieldU32(ulModels)) return fn_bRefuse("env: model count cut short");
    std::vector<tdstObject3D*> a_p_stModels;
    for (uint32_t m = 0; m < ulModels; ++m) {
        // Null asks for the lighting set derived from the name stored with the model.
        tdstObject3D* p_stModel = fn_p_stReadDecorObject(nullptr);
        if (!p_stModel) return false;
        a_p_stModels.push_back(p_stModel);
    }
    if (!a_p_stModels.empty()) {
        Objets_Decor = fn_p_AllocRecords<tdstObject3D*>(a_p_stModels.size());
        if (!Objets_Decor) fn_vLocalizedFatalError("MEMORY", "ALLOC", "Objets_Decor");
        std::copy(a_p_stModels.begin(), a_p_stModels.end(), Objets_Decor);
    }
    // The count is set before any object is placed, as fn_bReadInstance checks model indices
    // against it.
    g_lNbDecorModels = int32_t(a_p_stModels.size());
    if (!fn_bReadCollidables()) return false;
    // The lists carry no sector number: the first list belongs to sector 0, the next to sector 1,
    // and so on.
    for (int32_t s = 0; s < g_lNbSectors; ++s)
        if (!fn_bReadSectorObjects(g_a_stSectors[s])) return false;
    return true;
}

} // namespace

tdstObject3D* fn_p_stReadDecorObject(const char* szSetName)
{
    char szStored[32];
    if (!fn_bReadDataString(szStored, sizeof szStored - 1)) {
        fn_p_vDebugTrace("env: model set name cut short");
        return nullptr;
    }
    // A name given by the caller wins, but the stored one has to be read either way to move past
    // it in the file.
    if (!szSetName)
        szSetName = fn_szLightingSetName(szStored);
    tdstObject3D* p_stObject = fn_p_AllocRecords<tdstObject3D>(1);
    if (!p_stObject) {
        fn_p_vDebugTrace("Out of memory: decor model");
        return nullptr;
    }
    if (!fn_vReadObject3D(p_stObject, szSetName)) return nullptr;
    uint8_t ucMovable;
    if (!fn_bReadFieldU8(ucMovable)) {
        fn_p_vDebugTrace("env: movable flag cut short");
        return nullptr;
    }
    // Without this flag the file holds no further values for the model, and the next one follows
    // at once.
    if (ucMovable) {
        int32_t a_lValues[7];
        for (int32_t& l : a_lValues)
            if (!fn_bReadFieldS32(l)) {
                fn_p_vDebugTrace("env: movable values cut short");
                return nullptr;
            }
        // File order: mass, the three inertias, hit points, friction, contacts.
        p_stObject->a_lMovable[0] = a_lValues[0];
        // The fields are not in file order: file values 1 to 3 go to places 2 to 4, and place 1
        // takes file value 5.
        p_stObject->a_lMovable[2] = a_lValues[1];
        p_stObject->a_lMovable[3] = a_lValues[2];
        p_stObject->a_lMovable[4] = a_lValues[3];
        p_stObject->lHitPoints = a_lValues[4];
        p_stObject->a_lMovable[1] = a_lValues[5];
        if (a_lValues[6] < 0) {
            fn_p_vDebugTrace("env: negative contact count");
            return nullptr;
        }
        // The list grows as records arrive, so a count larger than the file fails at the file's
        // end instead of reserving memory for it first.
        std::vector<tdstMovableContact> a_stContacts;
        for (int32_t c = 0; c < a_lValues[6]; ++c) {
            uint8_t a_uc[k_lContactRecordSize];
            if (!fn_bReadDataFile(a_uc, sizeof a_uc)) {
                fn_p_vDebugTrace("env: contacts cut short");
                return nullptr;
            }
            // A record holds the radius at byte 0, the local position at 4, 8 and 12, and the mass
            // share at 16. The sector is filled in only when a copy is placed.
            tdstMovableContact st{};
            st.lRadius = fn_lGetS32(a_uc, 0);
            st.stLocal = {fn_lGetS32(a_uc, 4), fn_lGetS32(a_uc, 8), fn_lGetS32(a_uc, 12)};
            st.lMassShare = fn_lGetS32(a_uc, 16);
            a_stContacts.push_back(st);
        }
        if (!a_stContacts.empty()) {
            p_stObject->p_stContacts = fn_p_AllocRecords<tdstMovableContact>(a_stContacts.size());
            if (!p_stObject->p_stContacts) {
                fn_p_vDebugTrace("Out of memory: decor contacts");
                return nullptr;
            }
            std::copy(a_stContacts.begin(), a_stContacts.end(), p_stObject->p_stContacts);
        }
        p_stObject->lNbContacts = int32_t(a_stContacts.size());
    }
    p_stObject->stVelocity = p_stObject->stAngularVelocity = {0, 0, 0};
    p_stObject->stForceSum = p_stObject->stTorqueSum = {0, 0, 0};
    p_stObject->stGroundPoint = p_stObject->stHandedGroundNormal = {0, 0, 0};
    p_stObject->p_stGroundNormal = nullptr;
    p_stObject->p_stFirstLink = nullptr;
    p_stObject->lKind = k_lObjectDecor;
    // Has to wait until the contacts and their count are in the object.
    if (p_stObject->lNbContacts > 0) fn_vCentreObjectMass(p_stObject);
    fn_vCreatePrisme(p_stObject);
    return p_stObject;
}

int32_t fn_bReadEnvBin(bool bReversed)
{
    fn_vClearDecor();
    // Lives until the function returns, so every record allocated during the read falls under this
    // memory mode.
    GameMemoryModeScope stMode(k_ucGameMemoryRace);
    fn_vSetDataDirectory(g_szTrackDataDir);
    const long lKind = bReversed ? k_lDecorReversedKind : k_lDecorKind;
    if (!fn_bOpenDataFile(lKind, fn_ulDataKindKey(lKind))) return k_lDecorMissing;
    const bool bRead = fn_bReadDecorSet();
    fn_vCloseDataFile();
    if (bRead) return k_lDecorRead;
    // By now the models and some sectors may already be filled, so a refused file is cleared away
    // before it is reported.
    fn_vClearDecor();
    fn_bRefuseDataFile("decor refused", "the game does not race on this track and goes back to the menus");
    return k_lDecorRefused;
}

void fn_vClearDecor()
{
    g_stDecorEventList = tdstEventNodeList{};
    Objets_Decor = nullptr;
    g_lNbDecorModels = 0;
    fn_vInitCarObjects();
    // The null test lets this run before a sector table exists. The object lists are only detached
    // from their sectors, not freed here.
    for (int32_t s = 0; g_a_stSectors && s < g_lNbSectors; ++s) {
        g_a_stSectors[s].lNbObjects = 0;
        g_a_stSectors[s].p_stObjects = nullptr;
    }
}
