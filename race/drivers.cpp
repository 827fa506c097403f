// race/drivers.cpp — who takes part: the racer table, the driver records,
// the drivers' links to their cars and the network participants.
#include "drivers.h"


// Holds the race's driver records, the racer table and the network participants, with the
// functions that reset, fill and search them. Racer slots and the three counts in Table_Joueurs
// change together: fn_vResetRacerTable empties the table, then fn_bAddRacer and fn_bRemoveRacer
// move a slot and its counts in step. The low kind bits decide whether a slot is free and which
// count it belongs to. The searches walk their arrays in order, up to a stored count clamped to
// the array size, and return null when nothing matches.
tdstPilotTable g_a_stPilots = {};
tdstPilot* g_p_stLocalPilot = nullptr;

void fn_vSetLocalPilot(tdstPilot* p_stPilot) { g_p_stLocalPilot = p_stPilot; }

void fn_vSetLocalPilotMoney(int32_t lMoney)
{
    if (g_p_stLocalPilot) g_p_stLocalPilot->lMoney = lMoney;
}
tdstNetParticipantTable g_stNetParticipants = {};
eNetGameMode g_eNetGameMode = eNetGameMode::None;
int32_t g_lNetGameWord = 0;

std::vector<int32_t> fn_a_lLoadedRoutePicks()
{
    std::vector<int32_t> a_l;
    const int32_t lCount = g_a_stPilots.ucCount < k_lMaxPilots ? g_a_stPilots.ucCount : k_lMaxPilots;
    for (int32_t i = 0; i < lCount; ++i) a_l.push_back(g_a_stPilots.a_stPilots[i].lRoutePickA);
    return a_l;
}

tdstRacerTable Table_Joueurs = {};
int32_t g_lExtraParticipantSlots = 0;

void fn_vSetExtraParticipantSlots(int32_t lSlots) { g_lExtraParticipantSlots = lSlots; }

// The current racer pointer refers into the table itself, so it is set again after the wipe and
// starts at slot 0.
void fn_vResetRacerTable()
{
    Table_Joueurs = {};
    Table_Joueurs.p_stCurrentRacer = &Table_Joueurs.a_stRacer[0];
}

bool fn_bRemoveRacer(int32_t lSlot)
{
    if (lSlot < 0 || lSlot >= k_lMaxRacers) return false;
    tdstRacer& stRacer = Table_Joueurs.a_stRacer[lSlot];
    --Table_Joueurs.ucTotal;
    // The kind must be read before the slot is zeroed below. Whatever is not an opponent, a ghost
    // included, is counted with the humans, the same split as in fn_bAddRacer.
    if ((stRacer.ucKind & k_ucRacerKindMask) == RACER_AI)
        --Table_Joueurs.ucComputers;
    else
        --Table_Joueurs.ucHumans;
    stRacer = tdstRacer{};
    return true;
}

bool fn_bAddRacer(uint8_t ucKind, tdstPilot* p_stPilot)
{
    const uint8_t ucLow = ucKind & k_ucRacerKindMask;
    int32_t lSlot = -1;
    // Kind 0 in the low bits marks a free slot, so a racer needs a nonzero kind to hold its place.
    for (int32_t i = 0; i < k_lMaxRacers && lSlot < 0; ++i)
        if ((Table_Joueurs.a_stRacer[i].ucKind & k_ucRacerKindMask) == 0) lSlot = i;
    if (lSlot < 0 && ucLow != RACER_AI) {
        for (int32_t i = 0; i < k_lMaxRacers && lSlot < 0; ++i)
            if ((Table_Joueurs.a_stRacer[i].ucKind & k_ucRacerKindMask) == RACER_AI) lSlot = i;
        // Going through fn_bRemoveRacer keeps the counts right: the total drops by one and rises
        // again below, while one opponent becomes one human.
        if (lSlot >= 0) fn_bRemoveRacer(lSlot);
    }
    if (lSlot < 0) return false;   // no room: nothing to evict
    tdstRacer& stRacer = Table_Joueurs.a_stRacer[lSlot];
    stRacer.p_stPilot = p_stPilot;
    // Only the kind bits come from the argument; its higher bits are dropped and the slot keeps
    // its own.
    stRacer.ucKind = uint8_t((stRacer.ucKind & ~k_ucRacerKindMask) | ucLow);
    ++Table_Joueurs.ucTotal;
    if (ucLow == RACER_AI)
        ++Table_Joueurs.ucComputers;
    else
        ++Table_Joueurs.ucHumans;
    return true;
}

void fn_vResetNetParticipant(tdstNetParticipant* p_stEntry)
{
    if (!p_stEntry) return;
    p_stEntry->uwPlayerId = 255;
    p_stEntry->a_p_stRacers[0] = p_stEntry->a_p_stRacers[1] = nullptr;
    // Clears the two lowest flag bits and keeps the rest, so 7 becomes 4.
    p_stEntry->ucFlags &= uint8_t(~3u);
}

void fn_vResetNetParticipants()
{
    g_eNetGameMode = eNetGameMode::None;
    g_lNetGameWord = 0;
    fn_vResetNetParticipant(&g_stNetParticipants.stLocal);
    for (tdstNetParticipant& st : g_stNetParticipants.a_stRemote) fn_vResetNetParticipant(&st);
    g_stNetParticipants.a_lAfterLocal[0] = g_stNetParticipants.a_lAfterLocal[1] = -1;
    g_stNetParticipants.lNbRemote = 0;
}

tdstNetParticipant* fn_p_stFindNetPlayer(uint16_t uwId)
{
    if (g_stNetParticipants.stLocal.uwPlayerId == uwId) return &g_stNetParticipants.stLocal;
    int32_t lCount = g_stNetParticipants.lNbRemote;
    if (lCount > k_lMaxRemoteParticipants) lCount = k_lMaxRemoteParticipants;
    for (int32_t i = 0; i < lCount; ++i)
        if (g_stNetParticipants.a_stRemote[i].uwPlayerId == uwId) return &g_stNetParticipants.a_stRemote[i];
    return nullptr;
}

tdstPilot* fn_p_stFindPilotById(int32_t lId)
{
    const int32_t lCount = g_a_stPilots.ucCount < k_lMaxPilots ? g_a_stPilots.ucCount : k_lMaxPilots;
    for (int32_t i = 0; i < lCount; ++i)
        if (g_a_stPilots.a_stPilots[i].lId == lId) return &g_a_stPilots.a_stPilots[i];
    return nullptr;
}

// Player 0 gets slot 14, player 1 slot 15 and so on; a number out of range gives 0.
uint8_t fn_ucNetPlayerPilotSlot(int32_t lPlayer)
{
    return lPlayer >= 0 && lPlayer < k_lMaxNetRacers ? uint8_t(lPlayer + 14) : 0;
}
