// multiplayer/netsettings.cpp — the session data, the players' infos and
// the race settings with their sequence numbers, and the car set-ups.
#include <cstdio>
#include <cstring>

#include "byteio.h"
#include "racenet.h"
#include "racetables.h"
#include "folders.h"
#include "multiplayer_internal.h"
#include "netconn.h"
#include "netgame.h"
#include "netmenu.h"
#include "netmenulobby.h"
#include "netplayer.h"
#include "netcar.h"
#include "netevent.h"
#include "netstartsync.h"
#include "netlobbyready.h"
#include "netlobbydata.h"
#include "options.h"

// Keeps the session description, the local player's info and the race settings, and moves them
// between the structs, their byte forms and the game's own globals. Settings go out from
// NetGame_SendRaceSettings, which fills them from the game and stamps a sequence number. They come
// in through NetGame_OnRaceSettings, which hands each record to NetGame_ApplyRaceSettings, where
// the highest number seen decides whether it counts. Both directions share the sequence counters
// in g_a_lNetTiming and the message buffer g_stNetSendMessage. Encoder and decoder of a pair must
// keep the same offsets.
tdstNetGameSessionData g_stNetSessionData;
tdstNetGamePlayerInfo g_stNetLocalInfo;
tdstNetGameRaceSettings g_stNetRaceSettings;
// The last settings received with a kind other than 0. A kind 0 message carries a copy of this
// record behind the new one.
tdstNetGameRaceSettings g_stNetRaceSettingsConfirmed;

namespace {
// Size in bytes of one set-up record. Senders and receivers copy exactly this much, so a record
// passed to NetGame_ApplyCarTuning must hold at least 72 bytes.
constexpr int k_iCarTuningSize = 72;
uint8_t s_a_ucCarSetups[k_iNetMaxPlayers][k_iCarTuningSize];
bool s_a_bCarSetupSet[k_iNetMaxPlayers];
bool s_bCopyFirstTuning = false;

// Writes a text field of fixed size: zeros first, then at most ulSize - 1 characters, so a zero
// always ends it. With a field of 20 bytes a name of 25 characters is cut to 19. ulSize must be at
// least 1, as the subtraction would wrap at 0.
void fn_vPutText(uint8_t* p, size_t ulSize, const char* sz)
{
    std::memset(p, 0, ulSize);
    std::memcpy(p, sz, strnlen(sz, ulSize - 1));
}

// Copies the whole field and forces the last byte to zero, because bytes from another machine need
// not contain a terminator. sz must have room for ulSize bytes, not just for the text.
void fn_vGetText(char* sz, const uint8_t* p, size_t ulSize)
{
    std::memcpy(sz, p, ulSize);
    sz[ulSize - 1] = 0;
}
}  // namespace

// Puts the settings back to their default values, car set-ups included. The sequence counters in
// g_a_lNetTiming are not touched here.
void NetGame_ClearSettings()
{
    g_stNetSessionData = tdstNetGameSessionData{};
    g_stNetLocalInfo = tdstNetGamePlayerInfo{};
    g_stNetRaceSettings = tdstNetGameRaceSettings{};
    g_stNetRaceSettingsConfirmed = tdstNetGameRaceSettings{};
    NetGame_ClearCarSetups();
}

// ---------------------------------------------------------------- wire forms

void NetGame_EncodePlayerInfo(const tdstNetGamePlayerInfo* s, uint8_t* p)
{
    fn_vPutU8(p, 0, s->ucFlag);
    fn_vPutU8(p, 1, s->ucTwoPlayers);
    fn_vPutText(p + 2, k_iNetNameSize, s->szName);
    fn_vPutText(p + 34, k_iNetNameSize, s->szSecondName);
}

// Reads the layout NetGame_EncodePlayerInfo writes: two flag bytes, the first name at offset 2 and
// the second at 34. No length is passed, so the caller must have checked that both fields are
// present.
void NetGame_DecodePlayerInfo(tdstNetGamePlayerInfo* s, const uint8_t* p)
{
    s->ucFlag = p[0];
    s->ucTwoPlayers = p[1];
    fn_vGetText(s->szName, p + 2, k_iNetNameSize);
    fn_vGetText(s->szSecondName, p + 34, k_iNetNameSize);
}

void NetGame_EncodeSessionData(const tdstNetGameSessionData* s, uint8_t* p)
{
    // Cleared first because the fields leave gaps: bytes 45 to 47, between the game mode and the
    // aligned race value at 48, would otherwise go out with whatever the buffer held.
    std::memset(p, 0, k_iNetSessionDataSize);
    fn_vPutText(p, k_iNetSessionKeySize, s->szKey);
    fn_vPutU16(p, 18, s->uwMasterId);
    fn_vPutText(p + 20, k_iNetSessionNameSize, s->szName);
    fn_vPutU8(p, 40, s->ucOpen);
    fn_vPutU8(p, 41, s->ucMaxPlayers);
    fn_vPutU8(p, 42, s->ucPlayers);
    fn_vPutU8(p, 43, s->ucOpponents);
    fn_vPutU8(p, 44, s->ucGameMode);
    fn_vPutS32(p, 48, s->lRaceValue);
    fn_vPutU8(p, 52, s->ucTrackId);
}

// Trusts the caller for the length, since it reads up to offset 52 without a check;
// NetGame_ReadSessionData compares the size before calling it.
void NetGame_DecodeSessionData(tdstNetGameSessionData* s, const uint8_t* p)
{
    fn_vGetText(s->szKey, p, k_iNetSessionKeySize);
    s->uwMasterId = fn_uwGetU16(p, 18);
    fn_vGetText(s->szName, p + 20, k_iNetSessionNameSize);
    s->ucOpen = p[40];
    s->ucMaxPlayers = p[41];
    s->ucPlayers = p[42];
    s->ucOpponents = p[43];
    s->ucGameMode = p[44];
    s->lRaceValue = fn_lGetS32(p, 48);
    s->ucTrackId = p[52];
}

void NetGame_EncodeRaceSettings(const tdstNetGameRaceSettings* s, uint8_t* p)
{
    fn_vPutS32(p, 0, s->lSequence);
    fn_vPutS32(p, 4, s->lRaceValue);
    // The order of this list is the wire order from offset 8 on, and NetGame_DecodeRaceSettings
    // reads the same positions. ucOption5 comes before ucOption4 on both sides. With the two
    // 32-bit values ahead of it the record takes 20 bytes.
    const uint8_t a[] = {s->ucGameMode, s->ucTrackId, s->ucWeather, s->ucReversed, s->ucMirrored, s->ucMaxPlayers,
                         s->ucOpponents, s->ucDamage,  s->ucOption5, s->ucOption4,  s->ucKind,     s->ucReserved};
    std::memcpy(p + 8, a, sizeof a);
}

void NetGame_DecodeRaceSettings(tdstNetGameRaceSettings* s, const uint8_t* p)
{
    s->lSequence = fn_lGetS32(p, 0);
    s->lRaceValue = fn_lGetS32(p, 4);
    s->ucGameMode = p[8];
    s->ucTrackId = p[9];
    s->ucWeather = p[10];
    s->ucReversed = p[11];
    s->ucMirrored = p[12];
    s->ucMaxPlayers = p[13];
    s->ucOpponents = p[14];
    s->ucDamage = p[15];
    s->ucOption5 = p[16];
    s->ucOption4 = p[17];
    s->ucKind = p[18];
    s->ucReserved = p[19];
}

// ---------------------------------------------------------------- session data and infos

void NetGame_PublishSessionData()
{
    // Without a session there is nothing to describe, and the stored data stays as it was.
    if (!g_bNetSessionActive)
        return;
    // Only the fields that follow the game's state are refreshed here; name, key and track keep
    // the values they already have in the record.
    g_stNetSessionData.ucPlayers = Table_Joueurs.ucHumans;
    g_stNetSessionData.ucMaxPlayers = g_stRaceValues.ucMaxPlayers;
    g_stNetSessionData.uwMasterId = g_uwNetMasterId;
    g_stNetGameTransport.pfnPublishSession();
}

bool NetGame_ReadSessionData()
{
    uint8_t a[255];
    // Passed in as the room in the buffer and read back as the size received. Anything shorter
    // than a full record is refused before decoding, so a failed read leaves g_stNetSessionData
    // unchanged.
    uint8_t ucSize = sizeof a;
    if (NetLib_eGetSessionData(&ucSize, a) != NETLIB_OK || ucSize < k_iNetSessionDataSize)
        return false;
    NetGame_DecodeSessionData(&g_stNetSessionData, a);
    return true;
}

// Returns how many names the machine with this id has: 0 when its info can't be had, 1 for a
// single player, 2 for two. Either output may be null, but a null szSecond makes a machine with
// two players return 1. Non-null buffers need k_iNetNameSize bytes.
int NetGame_GetPlayerNames(uint16_t uwId, char* szFirst, char* szSecond)
{
    tdstNetGamePlayerInfo st;
    if (!g_stNetGameTransport.pfnGetPlayerInfo(uwId, &st))
        return 0;
    if (szFirst)
        std::snprintf(szFirst, k_iNetNameSize, "%s", st.szName);
    if (st.ucTwoPlayers && szSecond) {
        std::snprintf(szSecond, k_iNetNameSize, "%s", st.szSecondName);
        return 2;
    }
    return 1;
}

// Compares with case, so "Max" and "max" do not clash. The second local name counts only while two
// players share this machine.
bool NetGame_NameClashes(const char* szName)
{
    if (std::strcmp(szName, g_stNetLocalInfo.szName) == 0)
        return true;
    if (g_stNetLocalInfo.ucTwoPlayers && std::strcmp(szName, g_stNetLocalInfo.szSecondName) == 0)
        return true;
    // The count is capped at 7 whatever lNbRemote says, and only the first racer of each remote
    // machine is compared. A slot with no racer or pilot bound yet is skipped.
    for (int i = 0; i < g_stNetParticipants.lNbRemote && i < 7; ++i) {
        const tdstRacer* r = g_stNetParticipants.a_stRemote[i].a_p_stRacers[0];
        if (r && r->p_stPilot && std::strcmp(szName, r->p_stPilot->szName) == 0)
            return true;
    }
    return false;
}

const tdstNetPlayer* NetGame_SessionMasterRecord(int iSession)
{
    // The session count is checked together with the size of the table, so a count larger than the
    // table can't lead past its end.
    if (iSession < 0 || iSession >= g_uwNetSessionCount || iSession >= k_iNetMaxSessions)
        return nullptr;
    const tdstNetFoundSession& s = g_a_stNetSessions[iSession];
    for (int i = 0; i < k_iNetMaxPlayers; ++i)
        if (s.a_stPlayers[i].ucId != NETLIB_NO_PLAYER && s.a_stPlayers[i].ucId == s.stData.uwMasterId)
            return &s.a_stPlayers[i];
    return nullptr;
}

// A machine whose info is not available counts as one player, so the result is 1 or 2 and never 0.
int NetGame_LocalPlayerCount(uint16_t uwId)
{
    tdstNetGamePlayerInfo st;
    if (!g_stNetGameTransport.pfnGetPlayerInfo(uwId, &st))
        return 1;
    return st.ucTwoPlayers ? 2 : 1;
}

uint16_t NetGame_FindIdByName(const char* szName) { return NetGame_FindPlayerByName(szName); }

// ---------------------------------------------------------------- race settings

namespace {
// Fills everything but lSequence and ucKind, which the sender sets afterwards according to the
// kind of message.
void fn_vFillFromGame(tdstNetGameRaceSettings* s)
{
    const tdstRaceValues& v = g_stRaceValues;
    const tdstGameMode& m = g_stGameMode;
    s->lRaceValue = v.lRaceValue;
    s->ucGameMode = uint8_t(m.eGameMode & 7);
    // The wire carries a track id rather than the local table index, and the receiver looks the id
    // up in its own table. 255 stands for no track on both sides and is passed through without a
    // lookup.
    s->ucTrackId = v.ucTrackIndex == 255 ? 255 : fn_ucNetTrackIdOfIndex(v.ucTrackIndex);
    s->ucWeather = v.ucWeather;
    s->ucReversed = m.bReverse;
    s->ucMirrored = m.bMirror;
    s->ucMaxPlayers = v.ucMaxPlayers;
    s->ucOpponents = Table_Joueurs.ucComputers;
    s->ucDamage = v.ucDamageMode;
    s->ucOption5 = m.bNoObjectCollisions;
    s->ucOption4 = m.bNoCarCollisions;
    s->ucReserved = 0;
}

// The reverse of fn_vFillFromGame, except for the track: NetGame_ApplyRaceSettings handles that,
// since the id must first be turned into a local index.
void fn_vApplyToGame(const tdstNetGameRaceSettings* s)
{
    tdstRaceValues& v = g_stRaceValues;
    tdstGameMode& m = g_stGameMode;
    // Counts from a peer stay within the racer table and the session.
    const uint8_t ucOpponents = s->ucOpponents < k_lMaxRacers - 1 ? s->ucOpponents : uint8_t(k_lMaxRacers - 1);
    Table_Joueurs.ucComputers = ucOpponents;
    v.ucMaxPlayers = s->ucMaxPlayers <= k_iNetMaxPlayers ? s->ucMaxPlayers : uint8_t(k_iNetMaxPlayers);
    m.eGameMode = int8_t(s->ucGameMode & 7);
    v.ucDamageMode = s->ucDamage;
    v.lRaceValue = s->lRaceValue;
    v.ucWeather = s->ucWeather;
    m.bReverse = s->ucReversed != 0;
    m.bMirror = s->ucMirrored != 0;
    m.bNoObjectCollisions = s->ucOption5 != 0;
    m.bNoCarCollisions = s->ucOption4 != 0;
}
}  // namespace

void NetGame_BuildRaceSettings() { fn_vFillFromGame(&g_stNetRaceSettings); }

// Sends the game's current settings to all, with ucKind deciding the sequence numbers, the
// priority and the acknowledge callback. Returns the send's result; the session data of a non-zero
// kind is published even if that send failed.
int NetGame_SendRaceSettings(uint8_t ucKind)
{
    fn_vFillFromGame(&g_stNetRaceSettings);
    g_stNetRaceSettings.ucKind = ucKind;
    NetMsg_Clear(&g_stNetSendMessage);
    uint8_t a[k_iNetRaceSettingsSize];
    int iResult;
    if (ucKind == 0) {
        // Kind 0 takes two numbers. With the counter at 10, the new record gets 11, the confirmed
        // one behind it gets 10, and the counter moves to 12. The receiver applies the second
        // record first, so both pass its rising-number test.
        g_stNetRaceSettings.lSequence = g_a_lNetTiming[NETTIME_NEXT_SEQUENCE] + 1;
        NetGame_EncodeRaceSettings(&g_stNetRaceSettings, a);
        NetMsg_Build(&g_stNetSendMessage, NETMSG_RACESETTINGS, a, sizeof a, -1);
        // Stamped in a copy, so the stored confirmed record keeps the sequence it arrived with.
        tdstNetGameRaceSettings stLast = g_stNetRaceSettingsConfirmed;
        stLast.lSequence = g_a_lNetTiming[NETTIME_NEXT_SEQUENCE];
        NetGame_EncodeRaceSettings(&stLast, a);
        NetMsg_Append(&g_stNetSendMessage, a, sizeof a);
        g_a_lNetTiming[NETTIME_NEXT_SEQUENCE] += 2;
        iResult = NetMsg_SendReliableToAll(&g_stNetSendMessage, NetGame_DefaultPriority(), 10000, 3333,
                                           NetMsg_AckResend, 0);
    } else {
        // Other kinds send one record and take one number: with the counter at 12 the record gets
        // 12 and the counter becomes 13.
        g_stNetRaceSettings.lSequence = g_a_lNetTiming[NETTIME_NEXT_SEQUENCE]++;
        NetGame_EncodeRaceSettings(&g_stNetRaceSettings, a);
        NetMsg_Build(&g_stNetSendMessage, NETMSG_RACESETTINGS, a, sizeof a, -1);
        // Kinds 2 and 3 have callbacks of their own for the acknowledgement; the rest use the same
        // one as kind 0.
        const tdfnNetAckCallback pfn = ucKind == 2 ? NetGame_AckMark : ucKind == 3 ? NetGame_AckMarkSettings
                                                                                   : NetMsg_AckResend;
        iResult = NetMsg_SendReliableToAll(&g_stNetSendMessage, NetGame_SixthPriority(), 10000, 3333, pfn, 0);
    }
    if (iResult == k_iNetOk)
        g_stNetGameTransport.pfnPump();
    // Kind 0 leaves the published session description alone; the other kinds bring it in line with
    // the settings just sent.
    if (ucKind != 0) {
        g_stNetSessionData.ucMaxPlayers = g_stNetRaceSettings.ucMaxPlayers;
        g_stNetSessionData.ucOpponents = g_stNetRaceSettings.ucOpponents;
        g_stNetSessionData.ucGameMode = g_stNetRaceSettings.ucGameMode;
        g_stNetSessionData.lRaceValue = g_stNetRaceSettings.lRaceValue;
        g_stNetSessionData.ucTrackId = g_stNetRaceSettings.ucTrackId;
        g_stNetGameTransport.pfnPublishSession();
    }
    return iResult;
}

void NetGame_OnRaceSettings(tdstNetGameMessage* p_stMsg, int32_t)
{
    // Once a kind 3 record has locked the race, messages are dropped here before they are decoded.
    // A payload shorter than one record is dropped too.
    if (g_bNetRaceLocked || p_stMsg->uwLength < k_iNetRaceSettingsSize)
        return;
    if (!NetGame_IsFromMaster(p_stMsg, "race settings"))
        return;
    tdstNetGameRaceSettings stFirst, stSecond;
    NetGame_DecodeRaceSettings(&stFirst, p_stMsg->a_ucPayload);
    // The confirmed record at the back has the lower sequence number and must be applied first.
    // The other way round, the newer number would already be the highest and the confirmed
    // settings would be thrown away as old.
    if (p_stMsg->uwLength >= 2 * k_iNetRaceSettingsSize) {
        NetGame_DecodeRaceSettings(&stSecond, p_stMsg->a_ucPayload + k_iNetRaceSettingsSize);
        NetGame_ApplyRaceSettings(&stSecond);
    }
    NetGame_ApplyRaceSettings(&stFirst);
}

void NetGame_ApplyRaceSettings(const tdstNetGameRaceSettings* p_stRecord)
{
    // Repeats and late arrivals stop here: with 11 as the highest number seen, records 10 and 11
    // are ignored and 12 is taken.
    if (p_stRecord->lSequence <= g_a_lNetTiming[NETTIME_HIGHEST_SEQUENCE])
        return;
    g_a_lNetTiming[NETTIME_HIGHEST_SEQUENCE] = p_stRecord->lSequence;
    g_stNetRaceSettings = *p_stRecord;
    fn_vApplyToGame(p_stRecord);
    if (p_stRecord->ucKind != 0)
        g_stNetRaceSettingsConfirmed = *p_stRecord;
    // Assigned rather than only set, so an accepted record of another kind lifts the lock again.
    g_bNetRaceLocked = p_stRecord->ucKind == 3;
    // 255 means no track was chosen, and the current track stays.
    if (p_stRecord->ucTrackId != 255) {
        const uint8_t ucIndex = NetMenu_FindTrack(p_stRecord->ucTrackId);
        g_stRaceValues.ucTrackIndex = ucIndex;
        // The folders change only for an index inside the track table; the index itself has been
        // stored either way.
        if (ucIndex < g_a_stTracks.ucCount)
            fn_vSetTrackFolders(g_a_stTracks.a_stTracks[ucIndex].szFolderName);
    }
    NetMenu_OnRaceSettingsReceived(p_stRecord->ucKind);
}

// Looks at the track, the damage mode and the number of opponents only. Changes to weather,
// direction, mirroring or collisions do not make it return true.
bool NetGame_RaceSettingsDiffer()
{
    const tdstRaceValues& v = g_stRaceValues;
    const uint8_t ucTrack = v.ucTrackIndex == 255 ? 255 : fn_ucNetTrackIdOfIndex(v.ucTrackIndex);
    return ucTrack != g_stNetRaceSettings.ucTrackId || v.ucDamageMode != g_stNetRaceSettings.ucDamage ||
           Table_Joueurs.ucComputers != g_stNetRaceSettings.ucOpponents;
}

// ---------------------------------------------------------------- car set-ups (never exchanged)

int NetGame_SendCarTuning(int iCar)
{
    if (iCar < 0 || iCar >= k_iNetMaxPlayers)
        return k_iNetBadArgument;
    NetMsg_Clear(&g_stNetSendMessage);
    NetMsg_Build(&g_stNetSendMessage, NETMSG_CARTUNING, s_a_ucCarSetups[iCar], k_iCarTuningSize, -1);
    return g_stNetGameTransport.pfnSendToAll(&g_stNetSendMessage, NetGame_DefaultPriority(), 0);
}

// Stores a record for NetGame_ApplyCarSetups and marks its slot as filled. A slot out of range or
// a null record is ignored.
void NetGame_ApplyCarTuning(int iSlot, const uint8_t* p_ucRecord)
{
    if (iSlot < 0 || iSlot >= k_iNetMaxPlayers || !p_ucRecord)
        return;
    std::memcpy(s_a_ucCarSetups[iSlot], p_ucRecord, k_iCarTuningSize);
    s_a_bCarSetupSet[iSlot] = true;
}

void NetGame_ApplyCarSetups()
{
    // The records stay empty and the copy switch off: every car keeps its set-up.
    for (int i = 0; i < k_iNetMaxPlayers; ++i)
        if (s_a_bCarSetupSet[i] && s_bCopyFirstTuning)
            std::memcpy(s_a_ucCarSetups[i], s_a_ucCarSetups[0], k_iCarTuningSize);
}

void NetGame_ClearCarSetups()
{
    std::memset(s_a_ucCarSetups, 0, sizeof s_a_ucCarSetups);
    for (bool& b : s_a_bCarSetupSet)
        b = false;
    s_bCopyFirstTuning = false;
}
