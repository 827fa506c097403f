// race/radars.cpp — radars, pre-radars and checkpoint time gates.
#include "cursors.h"
#include "radars.h"
#include "raceend.h"
#include "beacons.h"
#include "laps.h"
#include "drivers.h"
#include "routes.h"
#include "racetables.h"
#include "options.h"
#include "carcatalogue.h"
#include "carbhv.h"
#include "camera.h"
#include "hudhooks.h"
#include "racenetnews.h"
#include "racesound.h"

#include <cstring>

// Handles the beacon events that measure speed, warn of a radar ahead and refill the arcade clock
// at checkpoints. fn_vSetupRadars must run first, as it walks the beacons' event chains to size
// and fill the radar table and the pre-radar list that the handlers index. Each handler returns
// the next node of its chain whatever it decides, so an event that does not apply never stops the
// ones after it. Radars and pre-radars count in championship mode and checkpoint bonuses in arcade
// mode. Results go to the pilots, the lap records and, for the car the camera follows, to the
// display and sounds.
tdstRadarTable g_stRadars = {};
tdstPreRadarList g_stPreRadars = {};
int32_t g_lLastRadar = -1;
const void* g_p_vLastCheckpointBonus = nullptr;
tdstCheckpointBonus g_a_stCheckpointBonuses[k_lCheckpointBonuses] = {};
// The lap in which each racer was last credited at each checkpoint, -1 after setup.
int32_t g_a_lCheckpointTaken[k_lRadarRacers][k_lCheckpointBonuses] = {};
extern const tdstTrack* g_p_stCurrentTrack;

namespace {

constexpr int32_t k_lTrackWithoutRadars = 7;
constexpr int32_t k_lFlashRadar = 5;

bool fn_bRadarsCount()
{
    // A missing current track does not switch the radars off, only the one track id does.
    return g_stGameMode.eGameMode == GAMEMODE_CHAMPIONSHIP && !(g_p_stCurrentTrack && g_p_stCurrentTrack->lId == k_lTrackWithoutRadars);
}

int32_t fn_lLocalRadarRacer()
{
    // On the network the local player can sit in any slot. Elsewhere slot 0 is taken.
    if (g_stGameMode.bNetwork && Table_Joueurs.p_stCurrentRacer) return int32_t(Table_Joueurs.p_stCurrentRacer - Table_Joueurs.a_stRacer);
    return 0;
}

// Display texts and sounds go by the followed car, which need not be the local racer's.
int32_t fn_lWatchedRacer() { return g_a_stCameras[0].lFollowedCar; }

tdstPilot* fn_p_stPilotOf(int32_t lRacer) { return Table_Joueurs.a_stRacer[lRacer].p_stPilot; }

// The sort key of a pre-radar: the distance index of the main-trajectory
// point linked to the one nearest its gate.
int32_t fn_lPreRadarKey(const tdstBalise& stBeacon)
{
    tdstRouteCursor stCursor{};
    // Key 0 stands for a gate without a usable route point. It sorts behind larger distances, yet
    // differs from the -1 of an unfilled entry.
    if (!g_bRoutesLoaded || !fn_bFindNearestRoutePoint(stBeacon.stA, &stCursor, 0) || !stCursor.p_stPoint) return 0;
    const tdstRoute& stMain = g_a_stRoutes[0];
    const uint16_t uwLink = stCursor.p_stPoint->uwLink;
    // The link is checked against the main route's length before it is used as an index.
    return uwLink < stMain.lNbPoints ? stMain.p_stPoints[uwLink].uwDistance : 0;
}

// Called twice for each chain. Without bRecords it counts the radars and lists the pre-radars,
// with it the radar records are filled.
void fn_vCollectChain(const tdstBalise& stBeacon, const tdstEventNode* p_stNode, bool bRecords)
{
    // The step limit ends the walk even if a chain loops back on itself.
    for (int32_t lSteps = 0; p_stNode && lSteps < k_lMaxEventNodes; ++lSteps, p_stNode = p_stNode->p_stNext) {
        // Nodes carry no type, so the handler's address tells which event a node is.
        if (p_stNode->pfnHandler == fn_p_stEventRadar) {
            const tdstRadarParams* p = static_cast<const tdstRadarParams*>(p_stNode->p_vParameters);
            if (!bRecords) {
                if (g_stRadars.lCount < k_lMaxRadarRecords) ++g_stRadars.lCount;
            } else if (p && p->lNumber >= 0 && p->lNumber < g_stRadars.lCount) {
                tdstRadarRecord& R = g_stRadars.a_stRecords[p->lNumber];
                R.p_stParams = p;
                // Bytes of 0x8F give k_lRadarNeverPassed, a negative value that no real lap count
                // equals.
                std::memset(R.a_lLapMarker, 0x8F, sizeof R.a_lLapMarker);
                std::memset(R.a_lBest, 0, sizeof R.a_lBest);
                std::memset(R.a_lLast, 0, sizeof R.a_lLast);
            }
        } else if (!bRecords && p_stNode->pfnHandler == fn_p_stEventPreRadar) {
            tdstPreRadarList& L = g_stPreRadars;
            // A list whose last entry already has a key is full, and further pre-radars are
            // ignored.
            if (L.lCount >= k_lMaxPreRadars || L.a_stEntries[k_lMaxPreRadars - 1].lKey != -1) continue;
            L.a_stEntries[L.lCount++] = {&stBeacon, 0, fn_lPreRadarKey(stBeacon)};
            if (L.lCount == k_lMaxPreRadars)   // the order a lap meets them: largest key first
                for (int32_t i = 0; i < k_lMaxPreRadars - 1; ++i)
                    for (int32_t j = 0; j < k_lMaxPreRadars - 1 - i; ++j)
                        if (L.a_stEntries[j].lKey < L.a_stEntries[j + 1].lKey) std::swap(L.a_stEntries[j], L.a_stEntries[j + 1]);
        }
    }
}

} // namespace

int32_t fn_lRadarKmh(int32_t lSpeed)
{
    // The product needs 64 bits. At 50 m/s the speed is 3276800, the first shift leaves 11796500
    // and the second gives 180 km/h.
    int64_t ll = (int64_t(lSpeed) * 235930) >> 16;
    if (ll < 0) ll = -ll;
    return int32_t(ll >> 16);
}

void fn_vRearmPreRadars()
{
    // Entries without a beacon keep their -1, so only filled ones can be announced again.
    for (tdstPreRadar& st : g_stPreRadars.a_stEntries)
        st.lAnnounced = st.p_vBeacon ? 0 : st.lAnnounced;
}

void fn_vSetupRadars()
{
    g_stPreRadars.lCount = 0;
    // The -1 key has to be in place before collecting, because fn_vCollectChain reads it to tell
    // whether the list is full.
    for (tdstPreRadar& st : g_stPreRadars.a_stEntries) st = {nullptr, -1, -1};
    g_stRadars.lCount = 0;
    // Two passes are needed because a record is accepted only if its number lies below the count,
    // which is complete after the first pass.
    for (int32_t pass = 0; pass < 2; ++pass)
        for (int32_t b = 0; b < g_lNbBeacons && g_p_stBeacons; ++b) {
            fn_vCollectChain(g_p_stBeacons[b], g_p_stBeacons[b].p_stPositive, pass == 1);
            fn_vCollectChain(g_p_stBeacons[b], g_p_stBeacons[b].p_stNegative, pass == 1);
        }
    fn_vRearmPreRadars();
    fn_vShowRadarHudTexts(0, 0, 0, 0, 0);
    // All entries become -1, so a first pass in lap 0 is still credited.
    std::memset(g_a_lCheckpointTaken, 0xFF, sizeof g_a_lCheckpointTaken);
}

void fn_vResetCheckpointBonuses()
{
    // Clearing the flag is enough. The next car through a checkpoint reloads its values from the
    // event's parameters.
    for (tdstCheckpointBonus& st : g_a_stCheckpointBonuses) st.bInitialised = 0;
}

void fn_vEndRadars()
{
    g_stRadars.lCount = 0;
    g_lLastRadar = -1;
    g_p_vLastCheckpointBonus = nullptr;
    fn_vRearmPreRadars();
}

tdstEventNode* fn_p_stEventPreRadar(void*, tdstEventContext* p_stContext, tdstEventNode* p_stNode)
{
    tdstEventNode* p_stNext = p_stNode ? p_stNode->p_stNext : nullptr;
    const int32_t lRacer = fn_lEventOwnerRacer(p_stContext);
    if (lRacer < 0 || lRacer != fn_lLocalRadarRacer() || !fn_bRadarsCount()) return p_stNext;
    int32_t lEntry = -1;
    // Entries are met in list order. With entry 0 still silent, the beacon of entry 1 leaves at
    // the test below without a warning.
    for (int32_t i = 0; i < g_stPreRadars.lCount; ++i) {
        if (g_stPreRadars.a_stEntries[i].p_vBeacon == p_stContext->p_vSource) {
            lEntry = i;
            break;
        }
        if (g_stPreRadars.a_stEntries[i].lAnnounced != 1) return p_stNext;   // one before it not yet announced
    }
    // An announced entry stays quiet until fn_vRearmPreRadars sets it back to 0.
    if (lEntry < 0 || g_stPreRadars.a_stEntries[lEntry].lAnnounced != 0) return p_stNext;
    if (!(Table_Joueurs.a_stRacer[lRacer].ucOptionBits & 4)) return p_stNext;
    if (lRacer == fn_lWatchedRacer()) fn_bRequestTrackSound(TRACK_SOUND_PRE_RADAR);
    g_stPreRadars.a_stEntries[lEntry].lAnnounced = 1;
    // The place in the list serves as the radar number, so the first warning shows radar 0's limit
    // and the racer's best there.
    const tdstRadarRecord* R = lEntry < g_stRadars.lCount ? &g_stRadars.a_stRecords[lEntry] : nullptr;
    if (R && R->p_stParams) fn_vShowRadarHudTexts(0, R->p_stParams->lLimit, R->a_lBest[lRacer], 0, 1);
    return p_stNext;
}

tdstEventNode* fn_p_stEventRadar(void* p_vParameters, tdstEventContext* p_stContext, tdstEventNode* p_stNode)
{
    tdstEventNode* p_stNext = p_stNode ? p_stNode->p_stNext : nullptr;
    const int32_t lRacer = fn_lEventOwnerRacer(p_stContext);
    const tdstRadarParams* P = static_cast<const tdstRadarParams*>(p_vParameters);
    if (lRacer < 0 || !P || !fn_bRadarsCount()) return p_stNext;
    const tdstCar* p_stCar = static_cast<const tdstCar*>(p_stContext->p_vOwner);
    const int32_t lSpeed = fn_lRadarKmh(p_stCar->stDynamics.lSpeed);
    const int32_t lLaps = g_a_stRaceProgress[lRacer].lLaps;
    if (lLaps >= 3) return p_stNext;   // radars count in the first three laps
    // A remote racer's passes are measured on its own machine, which posts the result.
    if (g_stGameMode.bNetwork && (Table_Joueurs.a_stRacer[lRacer].ucKind & RACER_REMOTE)) return p_stNext;
    const int32_t n = P->lNumber;
    // Only three radars have room in the racers' records.
    if (n < 0 || n >= k_lMaxRadarNumbers || n >= g_stRadars.lCount) return p_stNext;
    // All radars with lower numbers must have been passed in this same lap. In lap 1, radar 2
    // counts only if the markers of radars 0 and 1 both hold 1.
    for (int32_t i = 0; i < n; ++i)
        if (g_stRadars.a_stRecords[i].a_lLapMarker[lRacer] != lLaps) return p_stNext;
    tdstRadarRecord& R = g_stRadars.a_stRecords[n];
    g_lLastRadar = n;
    R.a_lLapMarker[lRacer] = lLaps;
    R.a_lLast[lRacer] = lSpeed;
    tdstPilot* p_stPilot = fn_p_stPilotOf(lRacer);
    if (p_stPilot && lSpeed > p_stPilot->a_lBestRadarSpeeds[n]) p_stPilot->a_lBestRadarSpeeds[n] = lSpeed;
    // Counts every valid pass above the limit, not just a new best.
    if (p_stPilot && lSpeed > P->lLimit) ++p_stPilot->ucRadarPasses;
    const bool bNewBest = lSpeed > R.a_lBest[lRacer];
    if (bNewBest) {
        R.a_lBest[lRacer] = lSpeed;
        // The lap record keeps the raw 16.16 speed, while the radar table keeps whole km/h.
        g_a_stLapRecords[lRacer].a_lRadarSpeed[n] = p_stCar->stDynamics.lSpeed;
        if (lSpeed > P->lLimit) {
            // With a limit of 200, 10 per km/h and a base of 500, a pass at 230 earns 30 × 10 +
            // 500 = 800.
            const int32_t lBonus = (lSpeed - P->lLimit) * P->lBonusPerKmh + P->lBaseBonus;
            g_a_stLapRecords[lRacer].a_lRadarBonus[n] = lBonus;
            if (p_stPilot && lBonus > p_stPilot->a_lBestRadarBonuses[n]) p_stPilot->a_lBestRadarBonuses[n] = lBonus;
        }
    }
    const bool bLocal = Table_Joueurs.p_stCurrentRacer == &Table_Joueurs.a_stRacer[lRacer];
    // The local racer's last radar of the lap rearms the warnings for the next one.
    if (n + 1 >= g_stRadars.lCount && bLocal) fn_vRearmPreRadars();
    if (lRacer == fn_lWatchedRacer()) {
        const bool bFlash = lSpeed > P->lLimit && (Table_Joueurs.a_stRacer[lRacer].ucOptionBits & 4);
        fn_vShowRadarHudTexts(0, lSpeed, R.a_lBest[lRacer], bFlash ? k_lFlashRadar : 0, 0);
        fn_bRequestTrackSound(TRACK_SOUND_RADAR);
    }
    // The other machines keep every racer's best radar results too.
    if (bNewBest && g_stGameMode.bNetwork)
        fn_vPostNetRadarResult(lRacer, n, g_a_stLapRecords[lRacer].a_lRadarSpeed[n],
                                         g_a_stLapRecords[lRacer].a_lRadarBonus[n], lSpeed > P->lLimit);
    return p_stNext;
}

tdstEventNode* fn_p_stEventCheckpointBonus(void* p_vParameters, tdstEventContext* p_stContext, tdstEventNode* p_stNode)
{
    tdstEventNode* p_stNext = p_stNode ? p_stNode->p_stNext : nullptr;
    const int32_t lRacer = fn_lEventOwnerRacer(p_stContext);
    const tdstCheckpointParams* P = static_cast<const tdstCheckpointParams*>(p_vParameters);
    if (lRacer < 0 || !P) return p_stNext;
    const uint8_t ucKind = Table_Joueurs.a_stRacer[lRacer].ucKind;
    // In a network race each machine credits only its own human racers.
    if (g_stGameMode.bNetwork && ((ucKind & k_ucRacerKindMask) != RACER_HUMAN || (ucKind & RACER_REMOTE))) return p_stNext;
    if (g_stGameMode.eGameMode != GAMEMODE_ARCADE || fn_bRaceEndBegun() || g_a_stRaceProgress[lRacer].lState == k_lStateFinished)
        return p_stNext;
    const int32_t c = P->lNumber;
    if (c < 0 || c >= k_lCheckpointBonuses) return p_stNext;   // no record for it
    // Passing checkpoint 0 with no lap done yet makes no sound.
    if ((c != 0 || g_a_stRaceProgress[lRacer].lLaps != 0) && lRacer == fn_lWatchedRacer())
        fn_bRequestTrackSound(TRACK_SOUND_CHECKPOINT);
    tdstCheckpointBonus& B = g_a_stCheckpointBonuses[c];
    // The first racer through fixes the values for everyone, so that car's class picks the row for
    // all racers.
    if (!B.bInitialised) {
        const int32_t d = g_stGameMode.ucDifficulty >= 0 && g_stGameMode.ucDifficulty <= 2 ? g_stGameMode.ucDifficulty : 0;
        const tdstCar* p_stCar = static_cast<const tdstCar*>(p_stContext->p_vOwner);
        // Classes 0 to 3 use the first row, and everything from 4 up uses the second.
        int32_t k = p_stCar->p_stCatalogueEntry ? fn_ucCarClass(*p_stCar->p_stCatalogueEntry) / 4 : 0;
        if (k > 1) k = 1;
        if (k < 0) k = 0;
        // The first grant is one second above the stored value, so 30 starts at 31.
        B.lStart = P->a_lTriples[k][d][0] + 1;
        B.lMinimum = P->a_lTriples[k][d][1];
        B.lStep = P->a_lTriples[k][d][2];
        for (int32_t& l : B.a_lCurrent) l = B.lStart;
        B.bInitialised = 1;
    }
    tdstLapRecord& stLap = g_a_stLapRecords[lRacer];
    if (stLap.lCurrentLap <= g_a_lCheckpointTaken[lRacer][c]) return p_stNext;   // once a lap
    g_a_lCheckpointTaken[lRacer][c] = stLap.lCurrentLap;
    // Before the first pass there is no clock: nothing to credit.
    const int32_t t = stLap.lArcadeTime < 0 ? 0 : stLap.lArcadeTime;
    // The whole seconds left on the clock become nitro, so 12.5 seconds add 12.
    CAR_fn_vAddNitro(&g_a_stJoueurs[lRacer], t >> 16);
    if (tdstPilot* p_stPilot = fn_p_stPilotOf(lRacer)) p_stPilot->lCheckpointTime += t;
    g_p_vLastCheckpointBonus = P;
    // The new time replaces what was left and is not added to it.
    stLap.lArcadeTime = B.a_lCurrent[lRacer] << 16;
    // Each grant shrinks down to the minimum. With a start of 31, a step of 3 and a minimum of 20,
    // a racer gets 31, 28, 25, 22 and then 20 from there on.
    B.a_lCurrent[lRacer] -= B.lStep;
    if (B.a_lCurrent[lRacer] < B.lMinimum) B.a_lCurrent[lRacer] = B.lMinimum;
    return p_stNext;
}
