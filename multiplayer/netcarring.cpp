// multiplayer/netcarring.cpp — remote cars: each one's ring of received
// samples, the delayed lookup that interpolates (or briefly extrapolates)
// between them, the latency windows that adapt the delay, and the choice
// between sample driving and the simplified simulation.
#include <cmath>
#include <cstdlib>
#include <cstring>
#include <iterator>

#include "race.h"
#include "racecars.h"
#include "racenet.h"
#include "racetables.h"
#include "frametime.h"
#include "netcar.h"
#include "sector.h"
#include "netevent.h"
#include "netgame.h"
#include "multiplayer_internal.h"

// Keeps a ring of timed samples per remote car and turns them into the car's motion.
// NetCar_UpdateRemoteCars drives the frame: it refreshes the car's delay, lets
// NetCar_ChooseDriveMode pick sample driving or the simplified simulation, then either fills the
// car's sample record by interpolation or feeds the simulation. The physics step follows later
// through the callback that the chosen mode installed. Ring, mode and control arrays share one
// index, the participant number, and the race holds its own copy of the newest sample, told anew
// after changes. Resets must come before the first frame, since they set the starting delays and
// callbacks.
tdstNetCarRing g_a_stNetCarRing[k_iNetCars];
tdstNetCarMode g_a_stNetCarMode[k_iNetCars];
tdstNetCarControl g_a_stNetCarControl[k_iNetCars];
// Counts filled lag windows over the cars together, not per car; NetCar_ResetControls zeroes it.
int32_t g_lNetLatencyWindows = 0;

namespace {
// One slot stays empty, so that equal next and oldest indexes mean an empty ring and not a full
// one.
constexpr int k_iUsable = k_iNetRingSlots - 1;
// An age in 16.16 seconds, so 1000 is about 15 ms. It has to be above zero, because
// NetCar_UpdateRemoteCars only ages values that already are.
constexpr int32_t k_lInitialSampleAge = 1000;
constexpr int32_t k_lInitialDelay = 2;
constexpr int k_iCoherenceWindow = 5;

bool fn_bCarIndexOk(int i) { return i >= 0 && i < k_iNetCars; }

// Counts back from the newest sample, which is 0. The slot count is added before the subtraction
// so the remainder can't go negative when ucNext has wrapped to 0. The caller keeps iBack below
// NetCar_RingCount, or it gets a stale slot.
const tdstNetCarSample* fn_p_stAt(const tdstNetCarRing* r, int iBack)
{
    return &r->a_stSamples[(r->ucNext + k_iNetRingSlots - 1 - iBack) % k_iNetRingSlots];
}

// Does no range check of its own: the index must already be known to lie in the player table.
bool fn_bIsRemote(int i) { return (g_a_stJoueurs[i].ulFlags & k_ulParticipantRemote) != 0; }

// Sample driving: the interpolated sample becomes the car's sample record
// (the race rules' current sample), which the replay control puts the car
// on (position, speed, wheels, orientation) in its physics step.
void fn_vFillCarSample(int i, const tdstNetCarSample* s)
{
    tdstCarSample* p_stRecord = fn_p_stGetCarSample(i);
    if (!p_stRecord || i >= k_lMaxCars)
        return;
    tdstCarSample& r = *p_stRecord;
    // The old velocity has to be saved before the loop further down overwrites it with the
    // sample's.
    for (int k = 0; k < 3; ++k)
        r.a_lPreviousVelocity[k] = r.a_lVelocity[k];
    r.ulTime = uint32_t(s->lDisplayTime);
    r.a_lPosition[0] = s->lX;
    r.a_lPosition[1] = s->lY;
    r.a_lPosition[2] = s->lZ;
    r.a_lDirection[0] = s->a_lHeadingVector[0];
    r.a_lDirection[1] = s->a_lHeadingVector[1];
    r.a_lDirection[2] = 0;
    for (int k = 0; k < 3; ++k)
        r.a_lVelocity[k] = s->a_lVelocity[k];
    r.lHeading = s->lHeading;
    r.lPitch = s->lPitch;
    r.lRoll = s->lRoll;
    // Gear in the low four bits, nitro in the top one: gear 3 with nitro burning gives 0x83.
    r.ucFlags = uint8_t((s->ucGear & 0x0F) | (s->lNitro ? 0x80 : 0));
    r.ucFlags2 = 0;
    r.lSteering = s->lSteering;
    r.lDriftCosine = 0x10000;   // the sample's heading is the car's
    r.a_lAcceleration[0] = r.a_lAcceleration[1] = r.a_lAcceleration[2] = 0;
    // Worked out last because it is handed the record, which must already carry this sample's
    // values. Without a car it is 0.
    r.lEngineSpeed = g_a_stJoueurs[i].p_stCar ? fn_lSampleEngineSpeed(&g_a_stJoueurs[i], r) : 0;
}

// The physics step of a car in sample driving.
void fn_vDriveFromRingStep(tdstJoueur* p_stPlayer, int32_t lStep)
{
    // The index comes from pointer subtraction, so the player must be an element of g_a_stJoueurs
    // and not a copy.
    NetCar_DriveFromRing(int(p_stPlayer - g_a_stJoueurs), lStep);
}

// The newest received sample of a car as the simplified simulation reads it.
void fn_vSimuViewOf(const tdstNetCarSample* s, tdstCarSimuSample& o)
{
    o = tdstCarSimuSample{};
    o.lSendTime = s->lSenderTime;
    o.ulReceiveTime = uint32_t(s->lReceiveTime);
    o.stPosition = {s->lX, s->lY, s->lZ};
    // The flag supplies the sign: a speed of 500 with the flag set is handed on as -500.
    o.lSpeed = s->lSpeedNegative ? -s->lSpeed : s->lSpeed;
    o.stHeading = {s->a_lHeadingVector[0], s->a_lHeadingVector[1], 0};
    // Off a shortcut the cursor is on the car's own route; on one, the
    // main route's cursor places it.
    const tdstNetRouteCursor& stOwn = s->ucRouteNumber < k_lNetShortcutBase ? s->stRouteCursor : s->stMainCursor;
    o.lRouteBlock = stOwn.lSegment;
    o.lRoutePoint = stOwn.lNode;
    o.lShortcutRoute = s->ucRouteNumber;
    o.lShortcutBlock = s->stRouteCursor.lSegment;
    o.lShortcutPoint = s->stRouteCursor.lNode;
    o.ucFlags = uint8_t(s->lInputFlag ? 1 : 0);
}

// What the race's simplified simulation reads of a remote car: its newest
// sample, whether its drive record asks to go back to sample driving, and
// its display delay. Told again whenever the race may read it changed.
void fn_vTellRaceOfCar(int i)
{
    if (!fn_bCarIndexOk(i))
        return;
    // Without a sample the record still goes out, with bHasSample left as initialised, so the race
    // doesn't keep an outdated one.
    tdstRaceNetRemoteCar st{};
    if (const tdstNetCarSample* s = NetCar_GetLatestSample(i)) {
        st.bHasSample = true;
        fn_vSimuViewOf(s, st.stLatest);
    }
    st.bPlaquedTransition = (g_a_stNetCarMode[i].ucFlags & k_ucModeWantSamples) != 0;
    st.lLatency = g_a_stNetCarControl[i].lDisplayDelay;
    fn_vSetRaceNetRemoteCar(int32_t(i), st);
}

void fn_vTellRaceOfCars()
{
    for (int i = 0; i < k_iNetCars; ++i)
        fn_vTellRaceOfCar(i);
}



// The drive mode sits in bits 1 and 2 of the flag byte, among unrelated flags.
int32_t fn_lModeBits(int i) { return (g_a_stNetCarMode[i].ucFlags >> 1) & 3; }

void fn_vSetModeBits(int i, uint8_t ucMode)
{
    // Clears just the two mode bits before writing them, so the automatic, sticky and other flags
    // survive. Mode 2 is stored as 4.
    g_a_stNetCarMode[i].ucFlags = uint8_t((g_a_stNetCarMode[i].ucFlags & ~6u) | ((ucMode & 3) << 1));
}

// The race clock is 16.16 seconds: 0x18000 gives 1500 ms. The product needs 64 bits, since 32
// would overflow after about 32 seconds of race.
int32_t fn_lRaceTimeMs() { return int32_t((int64_t(g_lRaceClock) * 1000) >> 16); }
}  // namespace

// ---------------------------------------------------------------- ring

void NetCar_RingReset(tdstNetCarRing* p_stRing)
{
    // Both indexes at zero make the ring empty; old samples are wiped along with them.
    std::memset(p_stRing, 0, sizeof *p_stRing);
    p_stRing->ucMarker = 255;
}

// Stores a copy and does not compare times. NetCar_RingFind relies on display times rising from
// the oldest sample to the newest, so the caller must push in that order.
void NetCar_RingPush(tdstNetCarRing* p_stRing, const tdstNetCarSample* p_stSample)
{
    p_stRing->a_stSamples[p_stRing->ucNext] = *p_stSample;
    p_stRing->ucNext = uint8_t((p_stRing->ucNext + 1) % k_iNetRingSlots);
    // When the write index catches up with the oldest sample, that one is dropped. Without this
    // step a full ring would read as empty.
    if (p_stRing->ucNext == p_stRing->ucOldest)
        p_stRing->ucOldest = uint8_t((p_stRing->ucOldest + 1) % k_iNetRingSlots);
    ++p_stRing->lPushCount;
}

int NetCar_RingCount(const tdstNetCarRing* p_stRing)
{
    // Adding the slot count handles a wrapped write index: with N slots, next 1 and oldest N - 2,
    // the count is 3.
    return (p_stRing->ucNext + k_iNetRingSlots - p_stRing->ucOldest) % k_iNetRingSlots;
}

// A missing sample is given as null: both with an empty ring, the previous one alone with a single
// sample.
void NetCar_GetLatestSamples(const tdstNetCarRing* p_stRing, const tdstNetCarSample** p_p_stPrevious,
                             const tdstNetCarSample** p_p_stNewest)
{
    const int n = NetCar_RingCount(p_stRing);
    *p_p_stNewest = n >= 1 ? fn_p_stAt(p_stRing, 0) : nullptr;
    *p_p_stPrevious = n >= 2 ? fn_p_stAt(p_stRing, 1) : nullptr;
}

const tdstNetCarSample* NetCar_GetLatestSample(int iParticipant)
{
    if (!fn_bCarIndexOk(iParticipant))
        return nullptr;
    const tdstNetCarSample *p_stPrev, *p_stNewest;
    NetCar_GetLatestSamples(&g_a_stNetCarRing[iParticipant], &p_stPrev, &p_stNewest);
    return p_stNewest;
}

// Gives -1 for a bad index or an empty ring; the caller has to test for that before comparing
// times.
int32_t NetCar_OldestSampleTime(int iParticipant)
{
    if (!fn_bCarIndexOk(iParticipant))
        return -1;
    const tdstNetCarRing& r = g_a_stNetCarRing[iParticipant];
    return NetCar_RingCount(&r) ? r.a_stSamples[r.ucOldest].lDisplayTime : -1;
}

// Returns 1 only when the time lies between two samples, ends included; the difference then stays
// 0. With samples at 10, 20 and 30, time 25 gives 20 and 30 and returns 1. Time 34 gives the same
// pair with difference 4, time 7 gives 10 and 20 with difference -3, and both return 0.
int NetCar_RingFind(const tdstNetCarRing* p_stRing, int32_t lTime, int32_t* p_lDifference,
                    const tdstNetCarSample** p_p_stOlder, const tdstNetCarSample** p_p_stNewer)
{
    *p_p_stOlder = *p_p_stNewer = nullptr;
    *p_lDifference = 0;
    const int n = NetCar_RingCount(p_stRing);
    if (n == 0)
        return 0;
    // A lone sample fills just one of the two pointers, by the side of the time it lies on, so
    // callers that need a pair must check both for null.
    if (n == 1) {
        const tdstNetCarSample* s = fn_p_stAt(p_stRing, 0);
        if (lTime - s->lDisplayTime < 0)
            *p_p_stNewer = s;
        else
            *p_p_stOlder = s;
        *p_lDifference = lTime - s->lDisplayTime;
        return 0;
    }
    // Walks from the newest pair backwards and stops at the first whose older sample is not after
    // the time. Leaving with 0 from inside the loop can thus only happen at the newest pair, with
    // the time past it.
    for (int iBack = 0; iBack + 1 < n; ++iBack) {
        const tdstNetCarSample* pNewer = fn_p_stAt(p_stRing, iBack);
        const tdstNetCarSample* pOlder = fn_p_stAt(p_stRing, iBack + 1);
        if (pOlder->lDisplayTime - lTime > 0)
            continue;
        *p_p_stOlder = pOlder;
        *p_p_stNewer = pNewer;
        if (pNewer->lDisplayTime - lTime >= 0)
            return 1;
        *p_lDifference = lTime - pNewer->lDisplayTime;
        return 0;
    }
    *p_p_stOlder = fn_p_stAt(p_stRing, n - 1);
    *p_p_stNewer = fn_p_stAt(p_stRing, n - 2);
    *p_lDifference = lTime - (*p_p_stOlder)->lDisplayTime;
    return 0;
}

// Takes the older sample first. On false the output is left untouched, so the caller must not use
// it.
bool fn_bInterpolateCarSamples(const tdstNetCarSample* a, const tdstNetCarSample* b, int32_t lTime,
                               tdstNetCarSample* p_stOut)
{
    if (!a || !b)
        return false;
    // The limit holds on both sides: past the newer sample and before the older one. Within it the
    // same formula extrapolates.
    if (lTime - b->lDisplayTime > k_lNetExtrapolateLimit || a->lDisplayTime - lTime > k_lNetExtrapolateLimit)
        return false;
    const int64_t llSpan = int64_t(b->lDisplayTime - a->lDisplayTime);
    const int64_t llAt = int64_t(lTime - a->lDisplayTime);
    auto fn_lMix = [&](int32_t lA, int32_t lB) {
        // At 1150, values of 100 at 1000 and 200 at 1100 give 100 + 100 * 150 / 100 = 250. Two
        // samples with equal times have no span to divide by, so the newer value is taken.
        return llSpan ? int32_t(lA + (int64_t(lB) - lA) * llAt / llSpan) : lB;
    };
    *p_stOut = *b;
    // The fields not mixed below, such as gear, velocity, heading vector and route cursor, keep
    // the newer sample's values from the copy above.
    p_stOut->lDisplayTime = lTime;
    p_stOut->lX = fn_lMix(a->lX, b->lX);
    p_stOut->lY = fn_lMix(a->lY, b->lY);
    p_stOut->lZ = fn_lMix(a->lZ, b->lZ);
    p_stOut->lSpeed = fn_lMix(a->lSpeed, b->lSpeed);
    p_stOut->lSteering = fn_lMix(a->lSteering, b->lSteering);
    p_stOut->lPitch = fn_lMix(a->lPitch, b->lPitch);
    // Angles take the short way round.
    auto fn_lAngle = [&](int32_t lA, int32_t lB) {
        // k_lNetHeadingRange, R here, is half a turn. From R - 10 to -R + 10 the plain difference
        // is -2R + 20; adding 2R leaves 20, so the car turns slightly instead of spinning nearly
        // all the way round.
        int32_t d = lB - lA;
        if (d > k_lNetHeadingRange)
            d -= 2 * k_lNetHeadingRange;
        else if (d < -k_lNetHeadingRange)
            d += 2 * k_lNetHeadingRange;
        return llSpan ? int32_t(lA + int64_t(d) * llAt / llSpan) : lB;
    };
    p_stOut->lHeading = fn_lAngle(a->lHeading, b->lHeading);
    p_stOut->lRoll = fn_lAngle(a->lRoll, b->lRoll);
    return true;
}

// ---------------------------------------------------------------- records

void NetCar_ResetControl(int iCar)
{
    if (!fn_bCarIndexOk(iCar))
        return;
    tdstNetCarControl& c = g_a_stNetCarControl[iCar];
    c = tdstNetCarControl{};
    c.iSenderPlayer = -1;
    c.ucDriveMode = 1;
    // The starting value doubles as a mark: NetCar_UpdateLatency takes a target still equal to it
    // as not yet measured.
    c.lDisplayDelay = c.lTargetDelay = c.lCoherenceDelay = k_lInitialDelay;
    c.lSampleAge = k_lInitialSampleAge;
}

void NetCar_ResetControls()
{
    for (int i = 0; i < k_iNetCars; ++i)
        NetCar_ResetControl(i);
    g_lNetLatencyWindows = 0;
}

void NetCar_NoteInterval(int iCar, int32_t lSenderTime)
{
    tdstNetCarMode& m = g_a_stNetCarMode[iCar];
    // A last time of 0 means there is no earlier sample, so the first one only sets the starting
    // point.
    if (m.lLastSenderTime != 0) {
        m.a_lIntervals[m.ucIntervalPos & 31] = lSenderTime - m.lLastSenderTime;
        // The low five bits are the write position and 0x40 says that the table has been filled
        // once. After slot 31 the position returns to 0 and 0x40 is set; later calls carry it
        // along.
        const uint8_t ucPos = uint8_t((m.ucIntervalPos & 31) + 1);
        m.ucIntervalPos = uint8_t((m.ucIntervalPos & 0x40) | (ucPos & 31) | (ucPos == 32 ? 0x40 : 0));
    }
    m.lLastSenderTime = lSenderTime;
}

int32_t NetCar_AverageInterval(int iCar)
{
    const tdstNetCarMode& m = g_a_stNetCarMode[iCar];
    // An average over a part-filled table would count empty slots as zero intervals and look too
    // short, so -1 is returned until 32 are in.
    if (!(m.ucIntervalPos & 0x40))
        return -1;
    int64_t ll = 0;
    for (int32_t l : m.a_lIntervals)
        ll += l;
    return int32_t(ll / k_iNetIntervals);
}

uint8_t NetCar_DriveMode(int iCar) { return fn_bCarIndexOk(iCar) ? uint8_t(fn_lModeBits(iCar)) : 0; }

void NetCar_ResetAll()
{
    NetMsg_FreeAllPending();
    fn_vInitCarSimu();
    const tdstCarSimuParams& p = g_stCarSimuParams;
    for (int i = 0; i < k_iNetCars; ++i) {
        tdstNetCarMode& m = g_a_stNetCarMode[i];
        // The sticky flags outlive the reset; the rest of the mode record starts over.
        const uint8_t ucSticky = m.ucFlags & k_ucModeSticky;
        m = tdstNetCarMode{};
        m.ucFlags = uint8_t(ucSticky | (p.ucSimuDynamicDecision ? k_ucModeAuto : 0));
        // The record was just rebuilt, so the mode bits have to be written after it.
        fn_vSetModeBits(i, k_ucDriveSamples);
    }
    NetEvent_ClearReorder();
    NetCar_ResetControls();
    const tdstNetGameSetup* p_stSetup = NetSetup_Get();
    const bool bLan = p_stSetup && p_stSetup->eKind == eNetSetupKind::Ipx;
    const int n = Table_Joueurs.ucTotal < k_iNetCars ? Table_Joueurs.ucTotal : k_iNetCars;
    for (int i = 0; i < n; ++i) {
        if (!fn_bIsRemote(i) || g_a_stJoueurs[i].ulLeftRace)
            continue;
        NetCar_RingReset(&g_a_stNetCarRing[i]);
        tdstNetCarMode& m = g_a_stNetCarMode[i];
        // Type 1 pins the car to samples, type 2 to the simplified simulation; both clear the
        // automatic flag so that NetCar_ChooseDriveMode leaves the mode alone.
        if (p.lTypeOfSimu == 1) {
            m.ucFlags &= uint8_t(~k_ucModeAuto);
            NetCar_SetDriveSamples(i);
        } else if (p.lTypeOfSimu == 2) {
            m.ucFlags &= uint8_t(~k_ucModeAuto);
            NetCar_SetDriveSimplified(i);
        } else {
            // On an IPX game the automatic choice is off unless forced. A null setup counts as not
            // LAN, so the choice is on.
            const bool bAuto = !bLan || p.ucForceDynamicDecision;
            m.ucFlags = uint8_t(bAuto ? m.ucFlags | k_ucModeAuto : m.ucFlags & ~k_ucModeAuto);
            NetCar_SetDriveSamples(i);
        }
        tdstNetCarControl& c = g_a_stNetCarControl[i];
        tdstCar* p_stCar = i < k_lMaxCars ? g_a_stJoueurs[i].p_stCar : nullptr;
        // A remote human's car: the tyre model of a human car, automatic gearbox.
        if ((g_a_stJoueurs[i].ulFlags & k_ulParticipantHuman) && p_stCar) {
            p_stCar->stDynamics.ucTyreModelFlags = 7;
            p_stCar->stDynamics.ucGearboxKind = 4;
        }
        // The heading is 16.16 radians, and the vector below is its unit direction in 16.16.
        // Without a car the angle 0 gives 65536, 0, 0.
        const double dHeading = p_stCar ? double(p_stCar->stDynamics.lHeading) / 65536.0 : 0.0;
        c.a_lForward[0] = int32_t(std::cos(dHeading) * 65536.0);
        c.a_lForward[1] = int32_t(std::sin(dHeading) * 65536.0);
        c.a_lForward[2] = 0;
        c.bInitialised = true;
    }
    // Told last, once modes, delays and emptied rings are final.
    fn_vTellRaceOfCars();
}

// ---------------------------------------------------------------- drive modes

void NetCar_RefreshDriveKind(int iParticipant)
{
    // Local cars are left out, so their control mode is not overwritten. The range check must come
    // first, as fn_bIsRemote indexes the table directly.
    if (!fn_bCarIndexOk(iParticipant) || !fn_bIsRemote(iParticipant))
        return;
    if (iParticipant < k_lMaxCars)
        g_a_stJoueurs[iParticipant].eControlMode =
            g_a_stNetCarControl[iParticipant].ucDriveMode == k_ucDriveSamples ? CONTROL_MODE_SAMPLES : CONTROL_MODE_SIMPLIFIED;
}

void NetCar_SetDriveSamples(int iParticipant)
{
    if (!fn_bCarIndexOk(iParticipant))
        return;
    // The mode is held twice, here and in the flag bits, and the two must change together.
    // NetCar_RefreshDriveKind reads this one, so it has to be set before that call.
    g_a_stNetCarControl[iParticipant].ucDriveMode = k_ucDriveSamples;
    fn_vSetModeBits(iParticipant, k_ucDriveSamples);
    NetCar_RefreshDriveKind(iParticipant);
    if (iParticipant < k_lMaxCars) {
        g_a_stJoueurs[iParticipant].pfnPhysicsStep = fn_vDriveFromRingStep;
        // With no pre-step, the driver installed by NetCar_SetDriveSimplified no longer steers a
        // car that is placed from samples.
        g_a_stJoueurs[iParticipant].pfnPreStep = nullptr;
    }
}

void NetCar_SetDriveSimplified(int iParticipant)
{
    if (!fn_bCarIndexOk(iParticipant))
        return;
    g_a_stNetCarControl[iParticipant].ucDriveMode = k_ucDriveSimplified;
    fn_vSetModeBits(iParticipant, k_ucDriveSimplified);
    NetCar_RefreshDriveKind(iParticipant);
    // The car's own dynamics run the simplified simulation towards the
    // samples, steered by the opponents' driver.
    if (iParticipant < k_lMaxCars) {
        g_a_stCarSimu[iParticipant].bSteerToReceived = 0;
        g_a_stJoueurs[iParticipant].pfnPhysicsStep = fn_vCarPhysicsCallback;
        g_a_stJoueurs[iParticipant].pfnPreStep = fn_vAIDriverStep;
    }
}

// The order matters: the mode is set first, then the newest sample is fed in, and at the end the
// received state is replaced by the car's present state, so the simulation starts from where the
// car is.
void NetCar_SwitchToSimplified(int iParticipant)
{
    if (!fn_bCarIndexOk(iParticipant))
        return;
    NetCar_SetDriveSimplified(iParticipant);
    if (NetCar_GetLatestSample(iParticipant))
        NetCar_FeedCarSimu(iParticipant);
    // The received state taken from the car as it stands.
    if (iParticipant >= 0 && iParticipant < k_lMaxCars)
        fn_vInitCarSimuFromCar(&g_a_stCarSimu[iParticipant].stReceived, &g_a_stJoueurs[iParticipant]);
}

// Kinds 1 and 2 pin the mode and switch off the automatic choice. Kind 3 only switches that choice
// on and leaves the present mode. Kind 4 goes to samples without touching the automatic flag, so
// the mode may change again later. Returns 0 if the kind is out of range or the net is closed.
int NetCar_SetRemoteControlMode(int iKind)
{
    if (iKind < 1 || iKind > 4 || !g_bNetOpen)
        return 0;
    const int n = Table_Joueurs.ucTotal < 8 ? Table_Joueurs.ucTotal : 8;
    for (int i = 0; i < n; ++i) {
        if (!fn_bIsRemote(i))
            continue;
        tdstNetCarMode& m = g_a_stNetCarMode[i];
        switch (iKind) {
        case 1:
            m.ucFlags &= uint8_t(~k_ucModeAuto);
            NetCar_SetDriveSamples(i);
            break;
        case 2:
            m.ucFlags &= uint8_t(~k_ucModeAuto);
            NetCar_SwitchToSimplified(i);
            break;
        case 3:
            m.ucFlags |= k_ucModeAuto;
            break;
        default:
            NetCar_SetDriveSamples(i);
            break;
        }
    }
    return 1;
}

// ---------------------------------------------------------------- per frame

void NetCar_UpdateLatency(int iCar, int32_t lRaceTimeMs, bool bImmediate)
{
    tdstNetCarControl& c = g_a_stNetCarControl[iCar];
    const tdstNetCarSample* s = NetCar_GetLatestSample(iCar);
    // One lag per call: how far the newest sample's display time trails the race clock. Without a
    // sample the window doesn't advance.
    if (s && c.lLagCount < k_iNetLags)
        c.a_lLags[c.lLagCount++] = lRaceTimeMs - s->lDisplayTime;
    if (c.lLagCount >= k_iNetLags) {
        int32_t lMax = c.a_lLags[0];
        for (int32_t l : c.a_lLags)
            lMax = l > lMax ? l : lMax;
        // The worst lag of the window is blended in by a quarter: target 80 and worst lag 120 give
        // (240 + 120) / 4 = 90. The first measured window is taken whole, as there is nothing yet
        // to smooth from.
        c.lTargetDelay = c.bInitialised && c.lTargetDelay != k_lInitialDelay
                             ? int32_t((int64_t(c.lTargetDelay) * 3 + lMax) / 4)
                             : lMax;
        // Taken at the fifth window since the reset, counted over the cars together, and capped by
        // the parameter.
        if (++g_lNetLatencyWindows == k_iCoherenceWindow) {
            const int32_t lLimit = g_stCarSimuParams.lCoherenceAdjustLimit;
            c.lCoherenceDelay = c.lTargetDelay > lLimit ? lLimit : c.lTargetDelay;
        }
        c.lLagCount = 0;
    }
    // The shown delay moves by one per call, because a jump would shift the lookup time and make
    // the car leap. From 10 to 13 it goes 11, 12, 13. bImmediate skips the walk.
    if (bImmediate || std::abs(c.lTargetDelay - c.lDisplayDelay) <= 1)
        c.lDisplayDelay = c.lTargetDelay;
    else
        c.lDisplayDelay += c.lTargetDelay > c.lDisplayDelay ? 1 : -1;
}

// Looks for a sample the car could join without a visible jump. A true result has a side effect:
// it also sets the car's display delay.
bool NetCar_CanSwitchToSamples(int iCar, int32_t lRaceTimeMs)
{
    const tdstNetCarRing& r = g_a_stNetCarRing[iCar];
    if (iCar >= k_lMaxCars || !g_a_stJoueurs[iCar].p_stCar)
        return false;
    const tdstCarDynamics& car = g_a_stJoueurs[iCar].p_stCar->stDynamics;
    const tdstCarSimuParams& p = g_stCarSimuParams;
    const int n = NetCar_RingCount(&r);
    const int64_t llFx = int64_t(std::cos(double(car.lHeading) / 65536.0) * 65536.0);
    const int64_t llFy = int64_t(std::sin(double(car.lHeading) / 65536.0) * 65536.0);
    auto fn_llDist = [&](const tdstNetCarSample* s) {
        const double dx = double(s->lX - car.stPosition.x), dy = double(s->lY - car.stPosition.y);
        return int64_t(std::sqrt(dx * dx + dy * dy));
    };
    for (int iBack = 0; iBack < n && iBack < k_iUsable; ++iBack) {
        const tdstNetCarSample* s = fn_p_stAt(&r, iBack);
        // Distance of the sample along the car's heading, negative when it lies behind. The
        // products are 64-bit, as two 16.16-sized factors overflow 32.
        const int64_t llAhead = (int64_t(s->lX - car.stPosition.x) * llFx + int64_t(s->lY - car.stPosition.y) * llFy) >> 16;
        const int64_t llDist = fn_llDist(s);
        // A sample that is behind and too far off ends the search with no; older ones are not
        // tried.
        if (llAhead <= 0 && llDist > p.lDistanceTest)
            return false;
        // The cosine of the angle between the two headings in 16.16: 65536 when they are the same,
        // 0 at right angles.
        const int64_t llDot = (int64_t(s->a_lHeadingVector[0]) * llFx + int64_t(s->a_lHeadingVector[1]) * llFy) >> 16;
        if (llDot >= p.lDotProdTest && llDist <= p.lDistanceTest + p.lTakeDirToTargetLoose) {
            // Sets the delay to match the chosen sample: at race time 5000 with a sample at 4880
            // it becomes 120. NetCar_UpdateLatency then moves it towards the target.
            g_a_stNetCarControl[iCar].lDisplayDelay = lRaceTimeMs - s->lDisplayTime;
            return true;
        }
    }
    return false;
}

bool NetCar_IsOnSameRoute(int iCar, const tdstNetCarSample* p_stSample)
{
    // The car and the sample at one point of the same route, both in the
    // local car's sector or a neighbour of it.
    const int iLocal = g_lLocalRacer;
    if (!p_stSample || !fn_bCarIndexOk(iCar) || iCar >= k_lMaxCars || iLocal < 0 || iLocal >= k_lMaxCars ||
        !g_a_stJoueurs[iCar].p_stCar || !g_a_stJoueurs[iLocal].p_stCar || !g_a_stJoueurs[iCar].stRouteCursor.p_stPoint)
        return false;
    // Read through the sender's own routine, so route, segment and node are counted the same way
    // as in the sample.
    tdstNetCarState stCar;
    NetCar_ReadCarState(&g_a_stJoueurs[iCar], &stCar);
    if (stCar.lRouteNumber != p_stSample->ucRouteNumber || stCar.lSegment != p_stSample->stRouteCursor.lSegment ||
        stCar.lNode != p_stSample->stRouteCursor.lNode)
        return false;
    const tdstSector* p_stLocal = fn_p_stGetSector(g_a_stJoueurs[iLocal].p_stCar->stDynamics.lSectorIndex);
    const tdstVector3D stAt{p_stSample->lX, p_stSample->lY, p_stSample->lZ};
    tdstSectorList stList;
    return p_stLocal && fn_lGetSectorsNearPoint(g_a_stJoueurs[iCar].p_stCar->stDynamics.stPosition, p_stLocal, 0, &stList) &&
           fn_lGetSectorsNearPoint(stAt, p_stLocal, 0, &stList);
}

namespace {
// The node of a racer's route cursor within its segment; -1 without one.
int32_t fn_lRouteNodeOf(int iRacer)
{
    const tdstRouteCursor& c = g_a_stJoueurs[iRacer].stRouteCursor;
    return c.p_stBlock && c.p_stPoint ? int32_t(c.p_stPoint - c.p_stBlock->p_stFirst) : -1;
}

bool fn_bOnLastLap(int iRacer)
{
    // Laps are counted from zero, so in a race of 3 the last one is 2.
    return g_a_stRaceProgress[iRacer].lState == k_lStateRacing && g_a_stRaceProgress[iRacer].lLaps == g_lRaceLaps - 1;
}
}  // namespace

namespace {
void fn_vChooseDriveMode(int iCar, int32_t lRaceTimeMs, int32_t lFrameTime)
{
    tdstNetCarMode& m = g_a_stNetCarMode[iCar];
    const tdstCarSimuParams& p = g_stCarSimuParams;
    const int32_t lMode = fn_lModeBits(iCar);
    const tdstNetCarSample *p_stPrev, *s;
    NetCar_GetLatestSamples(&g_a_stNetCarRing[iCar], &p_stPrev, &s);
    // Near the end of the race a car the local player has not passed goes
    // back to its samples, so the finish order is its owner's.
    const int iLocal = g_lLocalRacer;
    bool bCorrect = false;
    if (p.lEndOfRaceCorrection > 0 && lMode == k_ucDriveSimplified && !(m.ucFlags & k_ucModeKeep) &&
        iLocal >= 0 && iLocal < k_iNetCars && fn_bOnLastLap(iLocal) && s &&
        fn_lRouteNodeOf(iLocal) < p.lEndOfRaceCorrection) {
        const int32_t lLocalNode = fn_lRouteNodeOf(iLocal);
        // True when the car is ahead of the local player here while its newest sample is level or
        // behind: local node 12, car 14, sample 11.
        bCorrect = lLocalNode < fn_lRouteNodeOf(iCar) && lLocalNode >= s->stRouteCursor.lNode;
    }
    // The keep flag holds off the correction for one pass only, and is cleared even if the mode is
    // pinned.
    m.ucFlags &= uint8_t(~k_ucModeKeep);
    // Switches the automatic choice on too, or a pinned car would leave at the next test without
    // being corrected.
    if (bCorrect)
        m.ucFlags |= k_ucModeAuto | k_ucModeWantSamples;
    if (!(m.ucFlags & k_ucModeAuto))
        return;
    const tdstNetCarControl& c = g_a_stNetCarControl[iCar];
    // Wishes are decided afresh on each pass; one left from an earlier pass must not trigger a
    // switch now.
    if (!bCorrect)
        m.ucFlags = uint8_t(m.ucFlags & ~(k_ucModeWantSamples | k_ucModeWantSimplified));
    if (bCorrect) {
        // Straight to the switch.
    } else if (lMode == k_ucDriveSimplified && NetCar_IsOnSameRoute(iCar, s)) {
        // The newest sample agrees with the car: back to the samples at once.
        m.ucFlags |= k_ucModeCoherent | k_ucModeWantSamples;
    } else {
        // Past this point the newest sample hasn't been shown to agree, so NetCar_DriveFromSamples
        // goes back to interpolating unless the flag is earned again below.
        m.ucFlags &= uint8_t(~k_ucModeCoherent);
        const int32_t lAverage = NetCar_AverageInterval(iCar);
        const int32_t lAgeMs = int32_t((int64_t(c.lSampleAge) * 1000) >> 16);
        if (lMode == k_ucDriveSimplified) {
            // A steady flow needs a full interval table, a short average and a fresh last sample.
            // One frame that fails any of these restarts the count from zero.
            if (lAverage >= 0 && lAverage < p.lMecaToPlaqMsgPeriodTolerance &&
                lAgeMs < p.lMecaToPlaqMsgPeriodTolerance)
                m.lFitTime += lFrameTime;
            else
                m.lFitTime = 0;
        } else if (lMode == k_ucDriveSamples) {
            // The same lookup time as in NetCar_DriveFromSamples, so the test judges the time the
            // car would really be shown at.
            const int32_t lLookup = lRaceTimeMs - c.lDisplayDelay + c.lCoherenceDelay;
            const bool bLate = s && lLookup - s->lDisplayTime > p.lPlaq2MecaExtrapolTolerance;
            const int32_t lOldest = NetCar_OldestSampleTime(iCar);
            // The lookup has fallen behind the oldest sample still held, so no pair can enclose
            // it.
            const bool bEarly = lOldest != -1 && lLookup - lOldest < 0;
            // Until the countdown is over the delays are still settling.
            const bool bStarting = g_ucStartIntroPhase <= 3;
            if (!bStarting && (lAverage > p.lPlaqToMecaMsgPeriodTolerance || bLate || bEarly))
                m.lUnfitTime += lFrameTime;
            else
                m.lUnfitTime = 0;
        }
        // The time test must stand first: NetCar_CanSwitchToSamples changes the display delay when
        // it succeeds.
        if (m.lFitTime > p.lMecaToPlaqStabCounter && NetCar_CanSwitchToSamples(iCar, lRaceTimeMs))
            m.ucFlags |= k_ucModeWantSamples;
        // Leaving the samples needs no waiting period, unlike returning to them: one unfit frame
        // is enough.
        if (m.lUnfitTime > 0)
            m.ucFlags |= k_ucModeWantSimplified;
    }
    if (m.ucFlags & k_ucModeWantSamples) {
        NetCar_SetDriveSamples(iCar);
    } else if (m.ucFlags & k_ucModeWantSimplified) {
        // A missing previous sample simply fails the test. The early return keeps the unfit time,
        // and the next pass judges the car again.
        if (NetCar_IsOnSameRoute(iCar, s) || NetCar_IsOnSameRoute(iCar, p_stPrev)) {
            m.ucFlags |= k_ucModeCoherent;   // late, but where the car is: it stays
            return;
        }
        NetCar_SwitchToSimplified(iCar);
    } else {
        return;
    }
    // Both counts restart after a switch, so time gathered in the old mode can't bring on the next
    // change.
    m.lFitTime = m.lUnfitTime = 0;
    m.ucFlags = uint8_t(m.ucFlags & ~(k_ucModeWantSamples | k_ucModeWantSimplified));
}
}  // namespace

// The inner function leaves by several returns; telling the race from here covers all of them.
void NetCar_ChooseDriveMode(int iCar, int32_t lRaceTimeMs, int32_t lFrameTime)
{
    fn_vChooseDriveMode(iCar, lRaceTimeMs, lFrameTime);
    fn_vTellRaceOfCar(iCar);
}

void NetCar_FeedCarSimu(int iParticipant)
{
    // Has to come first, so that the simulation receives the newest sample and not the one told
    // before.
    fn_vTellRaceOfCar(iParticipant);
    fn_vCarSimuReceivePosition(int32_t(iParticipant));
}

// Runs on a ring of its own, so live cars aren't touched. It pushes 23 samples, more than it needs
// kept, and returns how many lookups fell between two. Times 0, 240 and 500 lie outside and add
// nothing; 225 and 230 count.
int NetCar_RingSelfCheck()
{
    tdstNetCarRing r;
    NetCar_RingReset(&r);
    for (int32_t t = 10; t <= 230; t += 10) {
        tdstNetCarSample s{};
        s.lDisplayTime = s.lSenderTime = t;
        NetCar_RingPush(&r, &s);
    }
    static const int32_t k_a_lTimes[] = {0, 15, 30, 45, 100, 155, 225, 230, 240, 500};
    int iBetween = 0;
    for (int32_t t : k_a_lTimes) {
        int32_t lDiff;
        const tdstNetCarSample *a, *b;
        iBetween += NetCar_RingFind(&r, t, &lDiff, &a, &b);
    }
    return iBetween;
}

void NetCar_DriveFromSamples(int iParticipant, int32_t lRaceTimeMs)
{
    const tdstNetCarRing& r = g_a_stNetCarRing[iParticipant];
    const tdstNetCarControl& c = g_a_stNetCarControl[iParticipant];
    if (NetCar_RingCount(&r) < 1)
        return;
    // The newest sample already matches the car's place on the route, so it is used as it stands,
    // without delay or mixing.
    if (g_a_stNetCarMode[iParticipant].ucFlags & k_ucModeCoherent) {
        fn_vFillCarSample(iParticipant, NetCar_GetLatestSample(iParticipant));
        return;
    }
    const int32_t lLookup = lRaceTimeMs - c.lDisplayDelay + c.lCoherenceDelay;
    int32_t lDiff = 0;
    const tdstNetCarSample *pOlder, *pNewer;
    NetCar_RingFind(&r, lLookup, &lDiff, &pOlder, &pNewer);
    // Too far from the samples, or only one of them: the car's record keeps its last contents.
    if (!pOlder || !pNewer || std::abs(lDiff) > k_lNetExtrapolateLimit)
        return;
    tdstNetCarSample stAt;
    if (fn_bInterpolateCarSamples(pOlder, pNewer, lLookup, &stAt))
        fn_vFillCarSample(iParticipant, &stAt);
}

void NetCar_DriveFromRing(int iParticipant, int32_t lStep)
{
    // Two samples are required, which also guarantees that the newest one read below is not null.
    if (!fn_bCarIndexOk(iParticipant) || iParticipant >= k_lMaxCars ||
        NetCar_RingCount(&g_a_stNetCarRing[iParticipant]) < 2)
        return;
    tdstJoueur& J = g_a_stJoueurs[iParticipant];
    if (J.p_stCar)
        fn_vReplayCarControl(&J, lStep);
    const tdstNetCarSample* s = NetCar_GetLatestSample(iParticipant);
    // The route number changes only if the cursor could be set, which keeps the two in agreement.
    if (fn_bSetRouteCursor(&J.stRouteCursor, s->ucRouteNumber, s->stRouteCursor.lSegment, s->stRouteCursor.lNode))
        J.lRouteIndex = s->ucRouteNumber;
    // The race order follows the car's motion along the route.
    const int64_t llDot = int64_t(s->a_lDisplacement[0]) * s->a_lHeadingVector[0] +
                          int64_t(s->a_lDisplacement[1]) * s->a_lHeadingVector[1];
    // Only the sign counts: positive when the displacement runs along the heading, negative when
    // the car moves backwards. At zero the order stays as it is.
    if (llDot > 0)
        fn_vRaceOrderMoveUp(iParticipant);
    else if (llDot < 0)
        fn_vRaceOrderMoveDown(iParticipant);
}

void NetCar_UpdateRemoteCars()
{
    if (g_ucStartIntroPhase <= 2)
        return;
    const int32_t lNow = fn_lRaceTimeMs();
    const int n = Table_Joueurs.ucTotal < k_iNetCars ? Table_Joueurs.ucTotal : k_iNetCars;
    for (int i = 0; i < n; ++i) {
        tdstNetCarControl& c = g_a_stNetCarControl[i];
        if (!fn_bNetRacerFinished(i) && !g_a_stJoueurs[i].ulLeftRace && fn_bIsRemote(i)) {
            const bool bSimplified = fn_lModeBits(i) == k_ucDriveSimplified;
            // The delay may jump while the start is still settling, or in simplified mode, where
            // the car isn't placed from the delayed lookup.
            NetCar_UpdateLatency(i, lNow, g_ucStartIntroPhase <= 3 || bSimplified);
            NetCar_ChooseDriveMode(i, lNow, g_lFrameDelta);
            // Read again instead of using bSimplified, because the call above may just have
            // switched the mode.
            if (fn_lModeBits(i) == k_ucDriveSimplified) {
                if (NetCar_GetLatestSample(i))
                    NetCar_FeedCarSimu(i);
            } else {
                c.ucDriveMode = k_ucDriveSamples;
                if (i < k_lMaxCars)
                    g_a_stJoueurs[i].pfnPreStep = nullptr;
                NetCar_DriveFromSamples(i, lNow);
            }
        }
        // Runs for skipped cars as well; an age of zero or less stands still.
        if (c.lSampleAge > 0)
            c.lSampleAge += g_lFrameDelta;
    }
}

void NetCar_ClearRemoteCars()
{
    for (int i = 0; i < k_iNetCars; ++i) {
        NetCar_RingReset(&g_a_stNetCarRing[i]);
        // Unlike NetCar_ResetAll this drops the sticky flags too.
        g_a_stNetCarMode[i] = tdstNetCarMode{};
    }
    NetCar_ResetControls();
    // Comes after the rings are emptied, so the race learns that no car has a sample.
    fn_vTellRaceOfCars();
}
