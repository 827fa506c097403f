// multiplayer/netkqserver.cpp — the online service's server messages and car
// records: wire forms, the answers 101-107, setting changes and the chat
// commands.
#include "netkqserver.h"

#include "byteio.h"
#include "racecars.h"
#include "racetables.h"
#include "menucatalogue.h"
#include "menudata.h"
#include "dictionary.h"
#include "menurecords.h"
#include "menusettings.h"
#include "netmenu.h"
#include "netmenusettings.h"
#include "framestate.h"
#include "options.h"

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <string>
#include <vector>

// The local player's own record: statistics, flags and car slots. Messages 101, 102 and 107 update
// parts of it, NetKQServer_ApplyOwnRecord replaces it whole, and NetKQServer_SendRaceResults
// writes the raced car's new state back into it.
tdstKQServiceRecord g_stKQOwnRecord;
// The one setting change still waiting for message 104. A ucKind of 0 means nothing is pending,
// and a newer request replaces an older one.
tdstKQSettingChange g_stKQPendingRequest;

void NetKQServer_ClearServerState()
{
    g_stKQOwnRecord = tdstKQServiceRecord{};
    g_stKQPendingRequest = tdstKQSettingChange{};
}

namespace {
// Indexed by message number minus 101. The sizes follow from what the handlers read: 71 is a slot
// byte plus a 70-byte car, 50 is a 2-byte player id plus twelve 4-byte statistics, 5 is an int
// plus an answer byte, and 6 is a slot, a car id and an int.
constexpr uint32_t k_a_ulMinimum[7] = {71, 50, 1, 5, 6, 1, 1};   // messages 101-107
constexpr int32_t k_lMenuRefresh = 100013;
constexpr int32_t k_lMenuCarChoice = 100121;
constexpr int32_t k_lMenuSettingAnswer = 100226;
constexpr int32_t k_lMenuSettingSent = 100120;

// A missing or empty dictionary entry falls back to the key itself, so the chat shows something
// readable.
const char* fn_szText(const char* szKey)
{
    const char* s = fn_szGetDictionnaryText(&g_stGameDictionnary, "NETWORK", szKey);
    return s && *s ? s : szKey;
}

bool fn_bInMenus()
{
    const uint8_t uc = g_ucGameState;
    return uc == GAME_STATE_MENU || uc == GAME_STATE_EDITBOX;
}

void fn_vSystemChat(const char* szLine)
{
    // A longer line is cut to what a chat line holds.
    char sz[121];
    const size_t ulLength = strnlen(szLine, sizeof sz - 1);
    std::memcpy(sz, szLine, ulLength);
    sz[ulLength] = '\0';
    fn_vNetMenuChatLine(255, fn_szText("CHATSYS"), sz);
}

// iMessage must lie in 101-107, since it indexes the size table directly. Success guarantees just
// the fixed minimum length; slot numbers and item counts inside the payload remain for the caller
// to check.
const uint8_t* fn_p_ucData(const void* p_vData, uint32_t ulSize, int iMessage)
{
    if (!p_vData || ulSize < k_a_ulMinimum[iMessage - 101])
        return nullptr;
    return static_cast<const uint8_t*>(p_vData);
}

// The id fills the first two bytes and the other two stay zero.
void fn_vSendOwnId12()
{
    uint8_t a[4] = {};
    fn_vPutU16(a, 0, NetKQ_GetMyId());
    NetKQ_SendToServer(12, a, 4);
}

// The own record's statistics and flags, and one car record, into the
// settings block (defined below).
void fn_vApplyStatsAndFlags(tdstMenuSettings* s);
void fn_vApplyCarChoice(tdstMenuSettings* s, const tdstKQCarData& c);
void fn_vPutMenuCarRecord(const tdstKQCarData& c, uint8_t* p);
} // namespace

// ---- wire forms ------------------------------------------------------------------

void NetKQServer_UnpackCar(tdstKQCarData* c, const uint8_t* p)
{
    *c = tdstKQCarData{};
    // The wire form is packed without padding: id at 0, items at 1-4, three single bytes at 5-7,
    // wear at 8, damage words at 10-33, nitro at 34 and the skin name at 38-69, 70 bytes in total.
    // Offsets such as 1 are unaligned, so the fields are read one by one instead of copying the
    // struct.
    c->cCarId = p[0];
    c->lItems = fn_lGetS32(p, 1);
    c->cTires = p[5];
    c->cNitroRsv = p[6];
    c->cMecaLevel = p[7];
    c->TireWear = fn_uwGetU16(p, 8);
    for (int i = 0; i < 12; ++i)
        c->a_uwDamages[i] = fn_uwGetU16(p, size_t(10 + 2 * i));
    c->lNitroLevel = fn_lGetS32(p, 34);
    std::memcpy(c->skinName, p + 38, 32);
    // A name of 32 characters fills the wire field with no terminator, so the extra byte here ends
    // the string.
    c->skinName[32] = 0;
}

// Does no length check of its own; the caller must have made sure that p holds k_iKQRecordWireSize
// bytes, as NetKQServer_ApplyOwnRecord does.
void NetKQServer_UnpackRecord(tdstKQServiceRecord* r, const uint8_t* p)
{
    // Twelve ints take bytes 0-47, which puts the flags at 48 and the first car at 49.
    for (int i = 0; i < 12; ++i)
        r->stStats.a_lValues[i] = fn_lGetS32(p, size_t(4 * i));
    r->ucFlags = p[48];
    for (int i = 0; i < k_iKQCars; ++i)
        NetKQServer_UnpackCar(&r->a_stCars[i], p + 49 + k_iKQCarWireSize * i);
}

// Writes 31 bytes: the record index, the damage value at 1, twelve damage words at 3-26 and the
// nitro at 27.
void NetKQServer_PackCarState(const tdstKQCarState* s, uint8_t* p)
{
    p[0] = s->ucRecordIndex;
    fn_vPutU16(p, 1, s->uwDamage);
    for (int i = 0; i < 12; ++i)
        fn_vPutU16(p, size_t(3 + 2 * i), s->a_uwDamages[i]);
    fn_vPutS32(p, 27, s->lNitro);
}

// The fixed part takes 30 bytes and the 31-byte car state follows, so an entry covers 61 bytes.
void NetKQServer_PackResultEntry(const tdstKQResultEntry* e, uint8_t* p)
{
    fn_vPutU16(p, 0, e->uwPlayerId);
    fn_vPutS32(p, 2, e->lPrize);
    fn_vPutS32(p, 6, e->lLaps);
    for (int i = 0; i < 3; ++i)
        fn_vPutS32(p, size_t(10 + 4 * i), e->a_lLapRecord[i]);
    fn_vPutS32(p, 22, e->lRaceValue);
    fn_vPutS32(p, 26, e->lRaceCounter);
    NetKQServer_PackCarState(&e->stCar, p + 30);
}

void NetKQServer_PackResults(const tdstKQResultEntry* a_stEntries, const int* a_iPositions, int iCount,
                             uint8_t* p)
{
    // Entries are placed by finishing position, not in list order, so gaps can remain between
    // them; clearing first makes those gaps zeros.
    std::memset(p, 0, k_iKQResultsSize);
    const int iKept = std::clamp(iCount, 0, 8);
    // This is the number of entries considered, which also counts those skipped below for a
    // position out of range.
    p[0] = uint8_t(iKept);
    for (int i = 0; i < iKept; ++i) {
        // Positions from 8 on have no room in the message.
        if (a_iPositions[i] < 0 || a_iPositions[i] >= 8)
            continue;
        // With positions {1, 0}, the first entry goes to the second place in the message and the
        // second entry to the first. Two entries with the same position would share one place, and
        // the later one would stay.
        NetKQServer_PackResultEntry(&a_stEntries[i], p + 1 + k_iKQResultEntrySize * a_iPositions[i]);
    }
}

// ---- server messages --------------------------------------------------------------

void NetKQServer_RegisterCallbacks()
{
    static const struct { int iId; tdfnKQPersonal pfn; } a_stHandlers[] = {
        {101, NetKQServer_OnCarRecord},   {105, NetKQServer_OnCarValue},   {102, NetKQServer_OnPlayerStats},
        {103, NetKQServer_OnPriceList},   {104, NetKQServer_OnSettingAnswer}, {106, NetKQServer_OnResultsAnswer},
        {107, NetKQServer_OnRecordFlags},
    };
    // Stays null while the client library is unbound, in which case no handler is registered. The
    // library must therefore be bound before this call.
    auto pfnFix = reinterpret_cast<kq::FixPersonal>(g_a_pfnKQEntryPoints[KQ_FIXPERSONALCALLBACK]);
    if (!pfnFix)
        return;
    for (const auto& st : a_stHandlers)
        pfnFix(st.pfn, st.iId);
}

void NetKQServer_OnCarRecord(uint16_t, const void* p_vData, uint32_t ulSize)
{
    const uint8_t* p = fn_p_ucData(p_vData, ulSize, 101);
    // The slot byte comes from the message and indexes the car arrays below, so it is checked
    // first.
    if (!p || p[0] > 4)
        return;
    tdstKQCarData& c = g_stKQOwnRecord.a_stCars[p[0]];
    NetKQServer_UnpackCar(&c, p + 1);
    tdstMenuSettings* s = NetMenu_Settings();
    // The own record is already updated at this point; without a settings block just the menu
    // copies are left out.
    if (!s)
        return;
    fn_vPutMenuCarRecord(c, s->a_ucKQCarRecords[p[0]]);
    // The player's own car record is the car it races.
    if (p[0] != s->ucLocalCarRecord)
        return;
    fn_vApplyCarChoice(s, c);
    if (fn_bInMenus()) {
        fn_vNetMenuRequest(k_lMenuRefresh, "");
        fn_vNetMenuRequest(k_lMenuCarChoice, "");
    }
}

void NetKQServer_OnPlayerStats(uint16_t, const void* p_vData, uint32_t ulSize)
{
    const uint8_t* p = fn_p_ucData(p_vData, ulSize, 102);
    if (!p)
        return;
    const uint16_t uwId = fn_uwGetU16(p, 0);
    tdstKQPlayerStats st;
    for (int i = 0; i < 12; ++i)
        st.a_lValues[i] = fn_lGetS32(p, size_t(2 + 4 * i));
    // An unknown id yields g_uwNetNoPlayer instead of an index, so both that value and the upper
    // bound are tested before the table is written.
    const int iIndex = NetGame_PlayerIndex(uwId);
    if (uwId == g_uwNetNoPlayer || iIndex == g_uwNetNoPlayer || iIndex >= k_iNetMaxPlayers)
        return;
    g_a_stKQPlayerStats[iIndex] = st;
    // Other players' statistics stay in the table, where the chat commands read them. The local
    // player's also go to the own record and from there to the money shown in the menus.
    if (uwId == NetKQ_GetMyId()) {
        g_stKQOwnRecord.stStats = st;
        if (tdstMenuSettings* s = NetMenu_Settings())
            fn_vApplyStatsAndFlags(s);
        fn_vNetMenuRequest(k_lMenuRefresh, "");
    }
}

// Turns the server's kind and index into a slot of the menu tables. Kinds 4, 2 and 3 share the
// upgrade item table without overlap: indices 1-2 become slots 0-1, 1-3 become 2-4, and 1-4 become
// 5-8. On false, p_stOut is left untouched.
bool NetKQServer_PriceTarget(int32_t lKind, int32_t lIndex, int32_t lValue, tdstKQPriceTarget* p_stOut)
{
    // Bit number of the lowest set bit: a mask of 0x28 gives 3, and 0 gives -1, which the caller
    // rejects.
    auto fn_iLowestBit = [](int32_t lMask) {
        for (int i = 0; i < 32; ++i)
            if (lMask & (1 << i))
                return i;
        return -1;
    };
    int32_t lSlot = -1;
    switch (lKind) {
    // For cars the slot is a car id, not a table index; NetKQServer_ApplyPrice does the lookup.
    case 1: lSlot = lIndex; break;
    case 2: lSlot = lIndex >= 1 && lIndex <= 3 ? lIndex + 1 : -1; break;
    case 3: lSlot = lIndex >= 1 && lIndex <= 4 ? lIndex + 4 : -1; break;
    case 4: lSlot = lIndex >= 1 && lIndex <= 2 ? lIndex - 1 : -1; break;
    case 5:
    case 7: lSlot = fn_iLowestBit(lIndex); break;   // a mask without bits names nothing
    case 6: lSlot = lIndex == 1 || lIndex == 2 ? lIndex : -1; break;
    // This kind has no single target, so slot 0 merely gets it past the negative check below.
    case 13: lSlot = 0; break;
    default: break;
    }
    if (lSlot < 0)
        return false;
    *p_stOut = {lKind, lSlot, lValue};
    return true;
}

// Expects a target from NetKQServer_PriceTarget, which guarantees a slot of 0 or more. Upper
// bounds are checked here, because they depend on the menu tables, and a table that is not loaded
// is skipped.
void NetKQServer_ApplyPrice(tdstMenuSettings* s, const tdstKQPriceTarget& st)
{
    auto* a_stItems = static_cast<tdstMenuUpgradeItem*>(s->p_stUpgradeItems);
    switch (st.lKind) {
    case 1: {
        // The menus list the cars in the car table's order.
        const int32_t lCar = fn_lFindCarIndexById(uint32_t(st.lSlot));
        if (lCar >= 0 && lCar < s->lNbCars && s->p_stMenuCars)
            static_cast<tdstMenuCar*>(s->p_stMenuCars)[lCar].lPrice = st.lValue;
        break;
    }
    case 2:
    case 3:
    case 4:
        if (a_stItems && st.lSlot < k_lMenuUpgradeItems)
            a_stItems[st.lSlot].lPrice = st.lValue;
        break;
    case 5:
        // Kinds 5 and 7 use the same part type but different values of it: index 0 for car parts,
        // index 1 for the other upgrades.
        if (s->p_stCarParts && st.lSlot < k_lMenuCarParts)
            static_cast<tdstMenuPart*>(s->p_stCarParts)[st.lSlot].a_lValues[0] = st.lValue;
        break;
    case 6:
        (st.lSlot == 1 ? s->lNitroPrice : s->lRepairPrice) = st.lValue;
        break;
    case 7:
        if (s->p_stUpgradeOther && st.lSlot < k_lMenuUpgradeOthers)
            static_cast<tdstMenuPart*>(s->p_stUpgradeOther)[st.lSlot].a_lValues[1] = st.lValue;
        break;
    case 13: {
        // Every skin of every car; the counts are the car table's.
        auto* a_stCars = static_cast<tdstMenuCar*>(s->p_stMenuCars);
        // The loop reads the catalogue and the menu list side by side, so it stops at the shorter
        // of the two.
        const int32_t lCars = std::min<int32_t>(g_stCarCatalogue.ucNbCars, s->lNbCars);
        for (int32_t c = 0; a_stCars && c < lCars; ++c)
            for (int32_t k = 0; a_stCars[c].p_stSkins && k < g_stCarCatalogue.a_stCars[c].ucNbSkins; ++k)
                a_stCars[c].p_stSkins[k].lCleared = st.lValue;
        break;
    }
    default:
        break;
    }
}

void NetKQServer_OnPriceList(uint16_t, const void* p_vData, uint32_t ulSize)
{
    const uint8_t* p = fn_p_ucData(p_vData, ulSize, 103);
    // The first byte counts the items, and the full length is checked before any is applied: a
    // list that is cut short changes no price at all.
    if (!p || ulSize < 1u + uint32_t(k_iKQPriceItemSize) * p[0])
        return;
    tdstMenuSettings* s = NetMenu_Settings();
    for (int i = 0; i < p[0]; ++i) {
        const uint8_t* q = p + 1 + k_iKQPriceItemSize * i;
        tdstKQPriceTarget st;
        // An item whose kind or index names nothing is skipped, and the rest of the list still
        // counts.
        if (s && NetKQServer_PriceTarget(fn_lGetS32(q, 0), fn_lGetS32(q, 4), fn_lGetS32(q, 8), &st))
            NetKQServer_ApplyPrice(s, st);
    }
    fn_vNetMenuRequest(k_lMenuRefresh, "");
}

void NetKQServer_OnSettingAnswer(uint16_t, const void* p_vData, uint32_t ulSize)
{
    const uint8_t* p = fn_p_ucData(p_vData, ulSize, 104);
    // An answer counts just when its kind matches the pending request. Since the request is
    // cleared afterwards, a repeated answer finds kind 0 and is ignored.
    if (!p || g_stKQPendingRequest.ucKind == 0 || fn_lGetS32(p, 0) != g_stKQPendingRequest.ucKind)
        return;
    if (fn_bInMenus()) {
        char sz[32];
        std::snprintf(sz, sizeof sz, "%d %d", int(g_stKQPendingRequest.ucKind), int(p[4]));
        fn_vNetMenuRequest(k_lMenuSettingAnswer, sz);
        fn_vSystemChat(fn_szText(p[4] ? "KQTRSAC" : "KQTRSRF"));
    }
    // Cleared outside the menus too, where the answer is not shown, so that it cannot match a
    // later message.
    g_stKQPendingRequest = tdstKQSettingChange{};
}

void NetKQServer_OnCarValue(uint16_t, const void* p_vData, uint32_t ulSize)
{
    const uint8_t* p = fn_p_ucData(p_vData, ulSize, 105);
    tdstMenuSettings* s = NetMenu_Settings();
    if (!p || p[0] > 4 || !s)
        return;
    // The value belongs to the car the menus still keep in that slot only.
    if (s->a_ucKQCarRecords[p[0]][0] == p[1])
        s->a_lKQCarValues[p[0]] = fn_lGetS32(p, 2);
}

void NetKQServer_OnResultsAnswer(uint16_t, const void* p_vData, uint32_t ulSize)
{
    const uint8_t* p = fn_p_ucData(p_vData, ulSize, 106);
    if (!p)
        return;
    fn_vSystemChat(fn_szText(p[0] ? "KQRESAC" : "KQRESRF"));
    // After a refusal the own id is sent again in message 12.
    if (!p[0])
        fn_vSendOwnId12();
}

void NetKQServer_OnRecordFlags(uint16_t, const void* p_vData, uint32_t ulSize)
{
    const uint8_t* p = fn_p_ucData(p_vData, ulSize, 107);
    if (!p)
        return;
    g_stKQOwnRecord.ucFlags = p[0];
    if (tdstMenuSettings* s = NetMenu_Settings())
        fn_vApplyStatsAndFlags(s);
    fn_vNetMenuRequest(k_lMenuRefresh, "");
}

void NetKQServer_ApplyOwnRecord(const uint8_t* p_ucRecord, uint32_t ulSize)
{
    // Checked before unpacking, so a short record leaves the previous one intact.
    if (!p_ucRecord || ulSize < uint32_t(k_iKQRecordWireSize))
        return;
    NetKQServer_UnpackRecord(&g_stKQOwnRecord, p_ucRecord);
    const int iIndex = NetGame_PlayerIndex(NetKQ_GetMyId());
    if (iIndex != g_uwNetNoPlayer && iIndex < k_iNetMaxPlayers)
        g_a_stKQPlayerStats[iIndex] = g_stKQOwnRecord.stStats;
    tdstMenuSettings* s = NetMenu_Settings();
    if (!s)
        return;
    if (s->ucGameKind == 3)
        NetKQServer_ApplyCarRecords();
    NetKQServer_UpdateSessionCup(s);
}

void NetKQServer_UpdateSessionCup(tdstMenuSettings* s)
{
    // A car of a later cup than the player reached lets the session race that cup.
    s->lSessionHighestCup = s->lHighestCup;
    for (const tdstKQCarData& c : g_stKQOwnRecord.a_stCars) {
        // Id 0 marks an empty slot, which counts as cup 0 and so never raises the session's cup.
        const tdstCarCatalogueEntry* p_stCar = c.cCarId ? fn_p_stFindCarById(uint8_t(c.cCarId)) : nullptr;
        const int32_t lCup = p_stCar ? p_stCar->a_ucBytes[0] : 0;   // the cup in which it is sold
        // With a highest cup of 1, a car sold in cup 2 changes nothing, as 2 is not above 1 + 1; a
        // car sold in cup 4 sets the session's highest cup to 3.
        if (lCup > s->lHighestCup + 1)
            s->lSessionHighestCup = lCup - 1;
    }
}

void NetKQServer_RequestOwnCars()
{
    NetKQ_SendToServer(18, nullptr, 0);
    for (int32_t i = 0; i < k_iKQCars; ++i) {
        uint8_t a[4];
        fn_vPutS32(a, 0, i);
        NetKQ_SendToServer(19, a, 4);
    }
}

int NetKQServer_SendSettingChange(const tdstKQSettingChange* c, const char* szSkinName)
{
    // The buffer starts zeroed, so kinds 7 and 8, which fill in one int, still send 8 bytes with
    // the second int 0.
    uint8_t a[64] = {};
    uint32_t ulSize = 8;
    switch (c->ucKind) {
    case 1: case 2: case 3: case 4: case 5: case 6: case 22:
        fn_vPutS32(a, 0, c->lFirst);
        fn_vPutS32(a, 4, c->lSecond);
        break;
    case 7: case 8: fn_vPutS32(a, 0, c->lFirst); break;
    case 13: {
        // Leaves before anything is sent or made pending, so an earlier request keeps waiting for
        // its answer.
        if (!szSkinName)
            return 0;
        a[0] = uint8_t(c->lFirst);
        const size_t ulName = strnlen(szSkinName, 32);
        std::memcpy(a + 1, szSkinName, ulName);
        // The name travels without a terminator and the message length marks its end: a
        // 5-character name makes a 6-byte message.
        ulSize = uint32_t(1 + ulName);
        break;
    }
    default: return 0;
    }
    // The kind of the change doubles as the message number.
    const int iSent = NetKQ_SendToServer(c->ucKind, a, ulSize);
    // The follow-up messages go out just after a successful send: 10 with the low byte of the
    // first value, or 23 without data for kind 7, and then 12 with the own id.
    if (iSent == 1) {
        const uint8_t k = c->ucKind;
        if ((k >= 1 && k <= 6) || k == 8 || k == 13 || k == 22) {
            uint8_t b[8] = {uint8_t(c->lFirst)};
            NetKQ_SendToServer(10, b, 8);
        } else if (k == 7) {
            NetKQ_SendToServer(23, nullptr, 0);
        }
        uint8_t d[8] = {};
        fn_vPutU16(d, 0, NetKQ_GetMyId());
        NetKQ_SendToServer(12, d, 8);
    }
    fn_vNetMenuRequest(k_lMenuSettingSent, "1");
    // The client delivers answers from inside KQ_Engine, not during the send, so storing the
    // request here is still early enough for NetKQServer_OnSettingAnswer to match it.
    g_stKQPendingRequest = *c;
    return iSent == 1 ? 1 : 0;
}

// ---- chat commands ------------------------------------------------------------------

int NetKQServer_ChatAnswer(const char* szText, char* szOut, int iSize)
{
    if (iSize <= 0)
        return 0;
    // From here on szOut is a valid string on every path, including those that return 0.
    szOut[0] = 0;
    if (!szText || szText[0] != ':')
        return 0;
    // Needs an exact match, unlike ":stat" below, which is matched as a prefix.
    if (std::strcmp(szText, ":ranking") == 0) {
        struct tdstRank { std::string szName; int32_t lPoints; };
        std::vector<tdstRank> a;
        for (int i = 0; i < k_iNetMaxPlayers; ++i) {
            if (g_a_uwNetPlayerIds[i] == g_uwNetNoPlayer)
                continue;
            char szName[k_iNetNameSize] = {};
            NetGame_CopyPlayerNameByIndex(i, szName, sizeof szName);
            a.push_back({szName, g_a_stKQPlayerStats[i].a_lValues[0]});
        }
        // Highest points first; the stable sort keeps players with equal points in slot order.
        std::stable_sort(a.begin(), a.end(), [](const tdstRank& x, const tdstRank& y) { return x.lPoints > y.lPoints; });
        std::string sz = "Rankings\r\n";
        for (const tdstRank& r : a)
            sz += r.szName + ":" + std::to_string(r.lPoints) + "\r\n";
        std::snprintf(szOut, size_t(iSize), "%s", sz.c_str());
        return 1;
    }
    if (std::strncmp(szText, ":stat", 5) != 0)
        return 0;
    // The local player is the default, so ":stat", ":stat " and even ":stats" answer with the own
    // statistics.
    uint16_t uwId = NetKQ_GetMyId();
    char szWord[k_iNetNameSize] = {};
    if (std::strncmp(szText, ":stat ", 6) == 0 && szText[6]) {
        std::sscanf(szText + 6, "%31s", szWord);
        // The lookup uses the whole rest of the line, so a name with spaces can match, while
        // szWord holds just its first word. If "Foo Bar" is unknown, the answer is "Foo".
        uwId = NetGame_FindPlayerByName(szText + 6);
        if (uwId == g_uwNetNoPlayer) {
            std::snprintf(szOut, size_t(iSize), "%s", szWord);
            return 1;
        }
    }
    const int iIndex = NetGame_PlayerIndex(uwId);
    // The text was a command even though the player has no slot, so the result is 1 with an empty
    // answer.
    if (uwId == g_uwNetNoPlayer || iIndex == g_uwNetNoPlayer || iIndex >= k_iNetMaxPlayers)
        return 1;
    tdstNetGamePlayerInfo stInfo{};
    g_stNetGameTransport.pfnGetPlayerInfo(uwId, &stInfo);
    // Ends the name whatever the transport put in the buffer, before it is printed with %s.
    stInfo.szName[k_iNetNameSize - 1] = 0;
    const int32_t* l = g_a_stKQPlayerStats[iIndex].a_lValues;
    std::snprintf(szOut, size_t(iSize),
                  "Stat of %s\r\nPoints:%i\r\nMoney:%i\r\nRaces:%i\r\nPenalties:%i\r\nWins:%i\r\nLosts:%i\r\n",
                  stInfo.szName, int(l[0]), int(l[1]), int(l[2]), int(l[3]), int(l[4]), int(l[5]));
    return 1;
}

int NetKQServer_ChatCommand(const char* szText)
{
    char szAnswer[600];
    if (!NetKQServer_ChatAnswer(szText, szAnswer, sizeof szAnswer))
        return 0;
    fn_vSystemChat(szAnswer);
    return 1;
}

// ---- car records in the menus, setting requests, race results ---------------------

namespace {
// The skin name starts at byte 44 and takes up to 32 bytes, which gives 76.
constexpr int k_iMenuCarRecordSize = 76;

bool fn_bServiceMenus()
{
    const tdstMenuSettings* s = NetMenu_Settings();
    return s && s->ucConnectionKind == 5;
}

// A car record as the menus keep it (aligned: id, parts, tyres, engine,
// preparation, wear, 12 damage words, nitro, skin).
void fn_vPutMenuCarRecord(const tdstKQCarData& c, uint8_t* p)
{
    // Clears the alignment gaps at 1-3, 11 and 38-39 and the tail of the skin name, so nothing of
    // the slot's previous car remains. A 32-character name fills its field without a terminator.
    std::memset(p, 0, k_iMenuCarRecordSize);
    // Byte 0 is the car id, with 0 for an empty slot. NetKQServer_OnCarValue and the skin change
    // read it from here.
    p[0] = c.cCarId;
    fn_vPutS32(p, 4, c.lItems);
    p[8] = c.cTires;
    p[9] = c.cNitroRsv;
    p[10] = c.cMecaLevel;
    fn_vPutU16(p, 12, c.TireWear);
    for (int i = 0; i < 12; ++i)
        fn_vPutU16(p, size_t(14 + 2 * i), c.a_uwDamages[i]);
    fn_vPutS32(p, 40, c.lNitroLevel);
    std::memcpy(p + 44, c.skinName, strnlen(c.skinName, 32));
}

void fn_vApplyStatsAndFlags(tdstMenuSettings* s)
{
    const tdstKQServiceRecord& r = g_stKQOwnRecord;
    s->lMoney = r.stStats.a_lValues[1];
    // The bits do not follow the option numbers: bit 0 is option 0, bit 1 option 2, bit 2 the race
    // option and bit 3 option 1. Flags of 10 (binary 1010) thus set options 2 and 1.
    s->ucCarOption0 = r.ucFlags & 1;
    s->ucCarOption2 = (r.ucFlags >> 1) & 1;
    s->lCarOption1Race = (r.ucFlags >> 2) & 1;
    s->ucCarOption1 = (r.ucFlags >> 3) & 1;
}

// The local player's car record into the car choice.
void fn_vApplyCarChoice(tdstMenuSettings* s, const tdstKQCarData& c)
{
    // Id 0 or an unknown id gives -1, meaning no chosen car, and the skin then falls back to 0.
    const int32_t lCar = c.cCarId ? fn_lFindCarIndexById(c.cCarId) : -1;
    s->lChosenCar = lCar;
    const int32_t lSkin = lCar >= 0 ? fn_lFindSkinByName(lCar, c.skinName) : -1;
    s->lChosenSkin = lSkin < 0 ? 0 : lSkin;
    // The menus' car remembers the skin: a flagged variant as its first
    // choice, any other as its second.
    if (lCar >= 0 && lCar < s->lNbCars && s->p_stMenuCars) {
        tdstMenuCar& stCar = static_cast<tdstMenuCar*>(s->p_stMenuCars)[lCar];
        const bool bFlagged = stCar.p_stSkins && s->lChosenSkin < stCar.lNbSkins && stCar.p_stSkins[s->lChosenSkin].lFlag;
        (bFlagged ? stCar.lFirstSkinChoice : stCar.lSecondSkinChoice) = s->lChosenSkin;
    }
    // One bit for each fitted part: items of 0x13 (binary 10011) fit parts 0, 1 and 4.
    for (int k = 0; k < 5; ++k)
        s->a_ucFittedParts[k] = uint8_t((c.lItems >> k) & 1);
    // The record counts tyres from 1 and the menus from 0: 3 becomes 2, while 0 and 1 both become
    // 0.
    s->ucTyreLevel = uint8_t(c.cTires ? c.cTires - 1 : 0);
    // The names cross over here: the record's lNitroLevel is the reserve, and its cNitroRsv
    // becomes the nitro level and, plus 4, the engine value.
    s->lNitroReserve = c.lNitroLevel;
    const int32_t lEngine = int32_t(c.cNitroRsv) + 4;
    std::memcpy(s->a_ucUnused8152, &lEngine, 4);
    s->ucNitroLevel = c.cNitroRsv;
    s->ucPreparationLevel = c.cMecaLevel;
    // The settings keep this value with its whole part in the upper 16 bits, the reverse of the >>
    // 16 in fn_vCarStateOfRacer. Shifting as unsigned keeps large values from overflowing a signed
    // int.
    s->lDamageValue = int32_t(uint32_t(c.TireWear) << 16);
    for (int i = 0; i < 12; ++i) {
        // The top two bits of a damage word are the level, 0 to 3, and the mask extracts the
        // amount: 0x8005 has level 2.
        s->a_lDamageLevels[i] = c.a_uwDamages[i] >> 14;
        s->a_uwResistance[i] = uint16_t(c.a_uwDamages[i] & k_uwKQDamageAmountMask);
    }
}

// The 12 kept parts as damage slots: 8 body parts, then the 4 wheels.
constexpr int32_t k_a_lKQStoredPart[12] = {0, 1, 2, 3, 4, 5, 6, 7, 14, 15, 16, 17};

// The racer's car as the server keeps it: damage value, damage words (level
// and whole amount), nitro.
void fn_vCarStateOfRacer(int32_t lSlot, uint8_t ucRecord, tdstKQCarState* p_stState)
{
    *p_stState = tdstKQCarState{};
    p_stState->ucRecordIndex = ucRecord;
    // A slot out of range leaves a zeroed state that carries just the record index.
    if (lSlot < 0 || lSlot >= k_lMaxRacers)
        return;
    const tdstRacer& r = Table_Joueurs.a_stRacer[lSlot];
    // The damage value the settings block keeps for the next race (its tyres'
    // wear), and the parts as the race left them when the racer had a car,
    // else as stored.
    const bool bCar = lSlot < k_lMaxCars && g_a_stJoueurs[lSlot].p_stCar;
    const int32_t lDamage = bCar ? fn_lCarDamageValue(g_a_stJoueurs[lSlot]) : r.lTyreCondition;
    // Keeps the whole part, so 0x00123456 becomes 18, and clamps it to what the 16-bit wire field
    // can hold.
    p_stState->uwDamage = uint16_t(std::clamp(lDamage >> 16, 0, 0xFFFF));
    for (int i = 0; i < 12; ++i) {
        if (bCar) {
            const tdstDamagePart& P = g_a_stCarDamage[lSlot].a_stPart[k_a_lKQStoredPart[i]];
            p_stState->a_uwDamages[i] = NetKQServer_DamageWord(P.wLevel, P.lResistance >> 16);
        } else {
            // The stored form has a level but no amount, hence the 0.
            p_stState->a_uwDamages[i] = NetKQServer_DamageWord(r.a_ucStoredDamage[i], 0);
        }
    }
    p_stState->lNitro = r.lNitroAmount;
}
} // namespace

void NetKQServer_ApplyCarRecords()
{
    tdstMenuSettings* s = NetMenu_Settings();
    if (!s || s->ucConnectionKind != 5)
        return;
    fn_vApplyStatsAndFlags(s);
    for (int i = 0; i < k_iKQCars; ++i)
        fn_vPutMenuCarRecord(g_stKQOwnRecord.a_stCars[i], s->a_ucKQCarRecords[i]);
    if (s->ucLocalCarRecord < k_iKQCars) {
        fn_vApplyCarChoice(s, g_stKQOwnRecord.a_stCars[s->ucLocalCarRecord]);
        if (fn_bInMenus())
            fn_vNetMenuRequest(k_lMenuCarChoice, "");
    }
    // The menus now show the server's full record, so an answer to an earlier request no longer
    // matters.
    g_stKQPendingRequest = tdstKQSettingChange{};
}

void NetKQServer_IgnoreRequest() {}

int NetKQServer_SendSettingChange(const tdstMenuRequest* p_stRequest)
{
    if (!p_stRequest)
        return 0;
    // The request's ints sit at offsets 4, 8 and 12: the kind, cut to a byte, and then its two
    // values.
    const tdstKQSettingChange stChange{uint8_t(fn_lGetMenuRequestInt(*p_stRequest, 4)),
                                       fn_lGetMenuRequestInt(*p_stRequest, 8),
                                       fn_lGetMenuRequestInt(*p_stRequest, 12)};
    const char* szSkin = nullptr;
    if (stChange.ucKind == 13) {
        // The changed car record's car, and the skin the menus keep as its
        // first choice (second int set) or its second; nothing while no
        // record or no known car is chosen.
        const tdstMenuSettings* s = NetMenu_Settings();
        if (!s || s->lChangedCarRecord < 0 || s->lChangedCarRecord >= k_iKQCars || !s->p_stMenuCars)
            return 0;
        const uint8_t ucCarId = s->a_ucKQCarRecords[s->lChangedCarRecord][0];   // 0: an empty slot
        const int32_t lCar = ucCarId ? fn_lFindCarIndexById(ucCarId) : -1;
        // The same index is used in the menu list and in the car catalogue, so it must fit both.
        if (lCar < 0 || lCar >= s->lNbCars || lCar >= g_stCarCatalogue.ucNbCars)
            return 0;
        const tdstMenuCar& stCar = static_cast<const tdstMenuCar*>(s->p_stMenuCars)[lCar];
        const int32_t lSkin = stChange.lSecond ? stCar.lFirstSkinChoice : stCar.lSecondSkinChoice;
        const tdstCarCatalogueEntry& e = g_stCarCatalogue.a_stCars[lCar];
        if (lSkin < 0 || lSkin >= e.ucNbSkins)
            return 0;
        szSkin = e.a_stSkins[lSkin].szFile;
    }
    return NetKQServer_SendSettingChange(&stChange, szSkin);
}

void NetKQServer_SendRaceResults()
{
    tdstMenuSettings* s = NetMenu_Settings();
    // This also guarantees that s is not null for the rest of the function.
    if (!fn_bServiceMenus())
        return;
    const int iLocal = NetGame_PlayerIndex(NetKQ_GetMyId());
    const uint8_t ucRecord = s->ucLocalCarRecord < k_iKQCars ? s->ucLocalCarRecord : 0;
    // A finished race reports the human racers together in message 11. A race left early sends
    // just the local car state in message 17, sometimes followed by message 15.
    if (g_stRaceEnd.lRaceOver) {
        tdstKQResultEntry a_stEntries[8] = {};
        int a_iPositions[8] = {};
        int iCount = 0;
        const int iHumans = std::min<int>(Table_Joueurs.ucHumans, 8);
        for (int i = 0; i < iHumans; ++i) {
            const tdstChampionshipResult* p_stResult = fn_p_stCurrentResult(i);
            // Racers without a result or position are left out, and iCount advances for kept
            // entries alone, so the entries stay contiguous.
            if (!p_stResult || p_stResult->lPosition < 0)
                continue;
            tdstKQResultEntry& e = a_stEntries[iCount];
            e.uwPlayerId = g_a_uwNetPlayerIds[i];
            e.lPrize = p_stResult->lPrize;
            e.lLaps = g_a_stRaceProgress[i].lLaps;
            for (int k = 0; k < 3; ++k)
                e.a_lLapRecord[k] = g_a_stLapRecords[i].a_lLapEnd[k];
            e.lRaceValue = Table_Joueurs.a_stRacer[i].lRaceValue;
            e.lRaceCounter = g_stChampionship.ucNetworkRaces;
            fn_vCarStateOfRacer(i, ucRecord, &e.stCar);
            if (i == iLocal) {
                const tdstRacer& r = Table_Joueurs.a_stRacer[i];
                // The local racer's nitro is reported one higher unless it is full: 3 of 5 is sent
                // as 4, 5 of 5 as 5.
                e.stCar.lNitro = r.lNitroAmount + (r.lNitroCapacity > r.lNitroAmount ? 1 : 0);
            }
            a_iPositions[iCount++] = p_stResult->lPosition;
        }
        uint8_t a[k_iKQResultsSize];
        NetKQServer_PackResults(a_stEntries, a_iPositions, iCount, a);
        NetKQ_SendToServer(11, a, k_iKQResultsSize);
    } else {
        tdstKQCarState st;
        fn_vCarStateOfRacer(iLocal, ucRecord, &st);
        uint8_t a[k_iKQCarStateSize];
        NetKQServer_PackCarState(&st, a);
        NetKQ_SendToServer(17, a, k_iKQCarStateSize);
        if (iLocal >= 0 && iLocal < k_iNetMaxPlayers) {
            const tdstRaceProgress& p = g_a_stRaceProgress[iLocal];
            // Message 15 needs some progress, a checkpoint or a lap, and a last checkpoint other
            // than 3: lap 1 with checkpoint 2 sends it, while lap 0 with checkpoint 0 or lap 1
            // with checkpoint 3 does not.
            if ((p.lLastCheckpoint >= 1 || p.lLaps >= 1) && p.lLastCheckpoint != 3)
                NetKQ_SendToServer(15, nullptr, 0);
        }
    }
    // The local car record keeps the car's state for the next race.
    tdstKQCarState st;
    // Read afresh instead of reusing the sent entry, so the record keeps the plain nitro amount
    // without the extra unit added above.
    fn_vCarStateOfRacer(iLocal, ucRecord, &st);
    tdstKQCarData& c = g_stKQOwnRecord.a_stCars[ucRecord];
    c.TireWear = st.uwDamage;
    std::memcpy(c.a_uwDamages, st.a_uwDamages, sizeof c.a_uwDamages);
    c.lNitroLevel = st.lNitro;
    // The record must be updated before these two calls, because both copy from it: one into the
    // menus' slot, the other into the current car choice.
    fn_vPutMenuCarRecord(c, s->a_ucKQCarRecords[ucRecord]);
    fn_vApplyCarChoice(s, c);
}
