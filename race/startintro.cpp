// race/startintro.cpp — the start overlay's phases and its frame stream.
#include "startintro.h"
#include "announcer.h"

#include "datafile.h"
#include "dataconst.h"
#include "enginedll.h"
#include "fatal.h"
#include "raceevents_fill.h"
#include "eventactions.h"
#include "records.h"
#include "options.h"
#include "cheats.h"
#include "texproject.h"
#include "frametime.h"

#include "car.h"
#include "drivers.h"
#include "laps.h"
#include "racenet.h"
#include "racenetnews.h"

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <string>

// Runs the start overlay that holds the race, as a small phase machine over a streamed frame
// buffer, and a separate timed countdown with its camera path. fn_vLoadStartIntro finds the
// texture slot and fills the fixed parts of the quad, and fn_vArmStartIntro raises the hold.
// fn_vUpdateStartIntro, meant to be called once a frame, then opens the stream, waits for the
// network, uploads pictures, and at the end clears the hold and resets the race clock.
// fn_vDrawStartIntro only uses the size and flip the update left. The countdown keeps its own
// state apart from those phases and moves the fly-over's per-view path times.
int32_t g_lStartSequenceState = 0;
tdstStartIntro g_stStartIntro = {};
// 0 idle, 1 open the stream, 2 wait for the start moment, 3 grow and play, 4 ended. Phases 0 and 4
// fall to the default case, where an update does nothing.
uint8_t g_ucStartIntroPhase = 0;
tdstPoliceQuad g_stStartIntroQuad = {};
int32_t g_lStartIntroTexture = -1;
tdstStartCountdown g_stStartCountdown = {};

void fn_vReleaseStartSequence() { g_lStartSequenceState = 0; }

namespace {

const char k_szStreamPath[] = "Databin\\Textures\\StartIntro.565";

constexpr long k_lKindStartIntro = 42;

void fn_vShow(const uint8_t* p_uc)
{
    if (g_lStartIntroTexture >= 0 && g_st3DEngineDll.fn_lReplaceTexture)
        fn_xCall3DEngine(g_st3DEngineDll.fn_lReplaceTexture, g_lStartIntroTexture, 0xFFFFFFFFu, 0,
                         static_cast<const void*>(p_uc));
}

// The platform's paths are Windows paths; the stream is opened as the data
// layer opens its files, with the separators of this system.
FILE* fn_p_stOpenStream()
{
    std::string szPath = k_szStreamPath;
    for (char& c : szPath)
        if (c == '\\') c = '/';
    return std::fopen(szPath.c_str(), "rb");
}

} // namespace

// Returns to the nothing-loaded values, and can run twice in a row. The file needs its test
// because fclose does not accept null, while free does.
void fn_vResetStartIntro()
{
    tdstStartIntro& st = g_stStartIntro;
    if (st.p_stFile) std::fclose(st.p_stFile);
    std::free(st.p_ucBuffer);
    st = tdstStartIntro{};
    st.lFirstFrame = 99999;
    st.lLastLoaded = -1;
    st.lSize = 1;
}

// The reset must come before the first update, because phase 1 overwrites the buffer and stream
// pointers without freeing them.
void fn_vArmStartIntro()
{
    g_lStartSequenceState = 1;
    g_ucStartIntroPhase = 1;
    fn_vResetStartIntro();
}

void fn_vUpdateStartIntro()
{
    tdstStartIntro& st = g_stStartIntro;
    switch (g_ucStartIntroPhase) {
    case 1: {
        st.bFirstSound = false;
        // Zeroed, so that a stream shorter than four frames leaves the rest of the buffer at 0 and
        // not undefined.
        st.p_ucBuffer = static_cast<uint8_t*>(std::calloc(k_lStartIntroBufferFrames, k_lStartIntroFrameBytes));
        st.p_stFile = fn_p_stOpenStream();
        if (!st.p_stFile) {
            const std::string szText = std::string(k_szStreamPath) + " is unavailable.";
            fn_vFatalErrorText("FILEIO", "OPEN", szText.c_str());
        }
        const size_t ulRead = std::fread(st.p_ucBuffer, 1, size_t(k_lStartIntroBufferFrames) * k_lStartIntroFrameBytes, st.p_stFile);
        (void)ulRead;
        st.lFirstFrame = 0;
        st.lLastLoaded = k_lStartIntroBufferFrames - 1;
        g_ucStartIntroPhase = 2;
        break;
    }
    case 2:
        // A network race holds its grid until every machine agreed on the
        // start moment; the session then counts as racing.
        if (!g_stGameMode.bNetwork) g_ucStartIntroPhase = 3;
        else if (!g_stRaceNetSession.pfnStartSyncDone || g_stRaceNetSession.pfnStartSyncDone()) {
            fn_vPostNetMoment(RACE_NET_RACING);
            g_ucStartIntroPhase = 3;
        }
        break;
    case 3: {
        st.lElapsed += g_lFrameDelta;
        const int32_t T = st.lElapsed;
        // Tested before the new frame is worked out: the update that reaches frame 62 plays the go
        // sound and returns, and the next one ends the sequence here.
        if (st.lFrame >= k_lStartIntroFrames) {
            g_lStartSequenceState = 0;
            fn_vResetStartIntro();
            g_ucStartIntroPhase = 4;
            // The race begins: its clock counts from the green light.
            fn_vResetRaceClock();
            return;
        }
        // Size and flip both follow the time. At T = 24576, half of 49152, the size is 80 and the
        // flip is 24576 * 80 * 3 / 49152 = 120, modulo 80 = 40. That puts all four corners at one
        // height: the square is seen edge-on.
        if (T < k_lStartIntroGrowth) {
            if (st.lSize == 1) fn_vShow(st.p_ucBuffer);
            // At least one pixel: a very short first frame must not divide by zero.
            st.lSize = std::max<int32_t>(int32_t(int64_t(T) * k_lStartIntroSize / k_lStartIntroGrowth), 1);
            st.lFlip = int32_t((int64_t(T) * st.lSize * 3 / k_lStartIntroGrowth) % st.lSize);
            return;
        }
        st.lSize = st.lFlip = k_lStartIntroSize;
        if (!st.bFirstSound) {
            st.bFirstSound = true;
            ++fn_rRaceEventsToFill().stHud.lIntroStartSounds;
            fn_lPlayAnnouncer(ANNOUNCER_START);
        }
        // A picture lasts 3276 units, so T = 52428 gives (52428 - 49152) / 3276 = frame 1. Frame 0
        // is uploaded during the growth.
        const int32_t lFrame = (T - k_lStartIntroGrowth) / k_lStartIntroFrameTime;
        if (lFrame <= st.lFrame) return;
        st.lFrame = lFrame;
        if (lFrame >= k_lStartIntroFrames) {
            ++fn_rRaceEventsToFill().stHud.lIntroGoSounds;
            fn_lPlayAnnouncer(ANNOUNCER_GO);
            return;
        }
        // Outside the buffered window, so it is refilled from the wanted frame on. After frames 0
        // to 3 the file stands at frame 4; if a slow frame jumps to 6, the seek first skips 6 - 3
        // - 1 = 2 frames.
        if (lFrame > st.lLastLoaded) {
            const int32_t lCount = std::min(k_lStartIntroBufferFrames, k_lStartIntroFrames - lFrame);
            if (lFrame > st.lLastLoaded + 1)
                std::fseek(st.p_stFile, long(lFrame - st.lLastLoaded - 1) * k_lStartIntroFrameBytes, SEEK_CUR);
            const size_t ulRead = std::fread(st.p_ucBuffer, 1, size_t(lCount) * k_lStartIntroFrameBytes, st.p_stFile);
            (void)ulRead;
            st.lFirstFrame = lFrame;
            // May go past 61 near the end, but frames from 62 on return above before this is
            // compared.
            st.lLastLoaded = lFrame + k_lStartIntroBufferFrames - 1;
            fn_vShow(st.p_ucBuffer);
        } else {
            fn_vShow(st.p_ucBuffer + size_t(lFrame - st.lFirstFrame) * k_lStartIntroFrameBytes);
        }
        break;
    }
    default:
        break;
    }
}

// The corner order matches the texture coordinates set at load. The centre stays put while the
// square grows: size 160 spans y 60 to 220, size 80 spans 100 to 180. The flip moves the two
// heights towards each other and then past.
void fn_vStartIntroQuad(int32_t lWidth, int32_t a_lCorners[4][2])
{
    const int32_t s = g_stStartIntro.lSize, f = g_stStartIntro.lFlip;
    const int32_t x0 = (lWidth - s) / 2, y0 = (k_lStartIntroSize - s) / 2 + 60;
    const int32_t a[4][2] = {{x0, y0 + s - f}, {x0, y0 + f}, {x0 + s, y0 + f}, {x0 + s, y0 + s - f}};
    for (int i = 0; i < 4; ++i) a_lCorners[i][0] = a[i][0], a_lCorners[i][1] = a[i][1];
}

// Each way out without a usable slot clears the start sequence state, so that a missing overlay
// does not hold the race.
void fn_vLoadStartIntro()
{
    g_lStartIntroTexture = -1;
    g_stStartIntroQuad = tdstPoliceQuad{};
    fn_vSetDataDirectory("Databin\\Textures\\");
    if (!fn_bOpenDataFile(k_lKindStartIntro, fn_ulDataKindKey(k_lKindStartIntro))) {
        g_lStartSequenceState = 0;
        return;
    }
    fn_vReadTextureProject(k_lPageKindWorld);
    fn_vCloseDataFile();
    // A race run without a renderer has nothing to show the sequence on: no
    // sequence, and no box about a file that is there.
    if (!g_st3DEngineDll.Material2IdTextureDll) {
        g_lStartSequenceState = 0;
        return;
    }
    const int32_t lSlot = fn_xCall3DEngine(g_st3DEngineDll.Material2IdTextureDll, "StartIntro", "frame");
    if (lSlot == -1) {
        fn_vShowGameBox("Unable to find the file StartIntro.bin", "Error", E_BOX_ERROR);
        g_lStartSequenceState = 0;
        return;
    }
    g_lStartIntroTexture = lSlot;
    // The corners' unit texture coordinates in the renderer's own terms.
    const int32_t a_lUnit[8] = {0, 65536, 0, 0, 65536, 0, 65536, 65536};
    float a_fCoords[8] = {0, 1, 0, 0, 1, 0, 1, 1};
    if (g_st3DEngineDll.RescaleTexCoordsDll)
        fn_xCall3DEngine(g_st3DEngineDll.RescaleTexCoordsDll, lSlot, int32_t(4), a_lUnit, a_fCoords);
    tdstPoliceQuad& st = g_stStartIntroQuad;
    st.ulFlags = 4;                     // textured
    st.lTextureSlot = lSlot;
    for (int i = 0; i < 4; ++i) {
        tdstPoliceCorner& c = st.a_stCorner[i];
        c.lRed = c.lGreen = c.lBlue = c.lAlpha = 255;
        c.fS = a_fCoords[2 * i];
        c.fT = a_fCoords[2 * i + 1];
    }
}

void fn_vDrawStartIntro(int32_t lScreenWidth)
{
    if (g_ucStartIntroPhase != 3 || g_lStartIntroTexture < 0) return;
    int32_t a_lCorners[4][2];
    fn_vStartIntroQuad(lScreenWidth, a_lCorners);
    for (int i = 0; i < 4; ++i) {
        g_stStartIntroQuad.a_stCorner[i].lX = a_lCorners[i][0];
        g_stStartIntroQuad.a_stCorner[i].lY = a_lCorners[i][1];
    }
    if (g_st3DEngineDll.fn_vDisplayPoliceQuadrilatere)
        fn_xCall3DEngine(g_st3DEngineDll.fn_vDisplayPoliceQuadrilatere, &g_stStartIntroQuad);
}

int32_t fn_lGetStartSequenceState()
{
    return g_lStartSequenceState;
}

namespace {

void fn_vStartCountdownTimer(int32_t lDuration)
{
    g_stStartCountdown.bTimerRunning = true;
    g_stStartCountdown.lElapsed = 0;
    g_stStartCountdown.lDuration = lDuration;
}

// Advanced by the frame time; true once the duration is reached.
bool fn_bCountdownTimerDone()
{
    tdstStartCountdown& st = g_stStartCountdown;
    // An idle timer counts as done. A running one advances with each call, so it must be asked
    // only once a frame.
    if (!st.bTimerRunning) return true;
    st.lElapsed += g_lFrameDelta;
    if (st.lElapsed < st.lDuration) return false;
    st.bTimerRunning = false;
    return true;
}

} // namespace

tdstFlyover g_stFlyover = {};

// Expects the racers front first. Six racers give five knots: start, three pair midpoints, end.
// Twenty-two give 13, within the 14 places of a_stKeys.
void fn_vBuildFlyoverPath(const tdstVector3D* a_stPosition, const tdstVector3D* a_stForward, int32_t lRacers)
{
    tdstFlyover& st = g_stFlyover;
    st = tdstFlyover{};
    if (lRacers < 1) return;
    lRacers = std::min(lRacers, k_lFlyoverMaxRacers);
    // The side vector is the forward one turned a quarter, (-fy, fx). Both factors are 16.16, so
    // the product is shifted back by 16; it needs 64 bits, as 1.0 times 20 is already 65536 *
    // 1310720.
    auto Offset = [](const tdstVector3D& p, const tdstVector3D& f, int32_t lAlong, int32_t lSide, int32_t lUp) {
        const int64_t fx = f.x, fy = f.y;
        return tdstVector3D{int32_t(p.x + ((fx * lAlong - fy * lSide) >> 16)), int32_t(p.y + ((fy * lAlong + fx * lSide) >> 16)),
                            p.z + lUp};
    };
    st.a_stKeys[st.lNbKeys++] = Offset(a_stPosition[0], a_stForward[0], 20 << 16, 0, 10 << 16);
    for (int32_t r = 0; r + 1 < lRacers; r += 2) {
        const tdstVector3D stMid = {int32_t((int64_t(a_stPosition[r].x) + a_stPosition[r + 1].x) / 2),
                                    int32_t((int64_t(a_stPosition[r].y) + a_stPosition[r + 1].y) / 2),
                                    int32_t((int64_t(a_stPosition[r].z) + a_stPosition[r + 1].z) / 2)};
        st.a_stKeys[st.lNbKeys++] = Offset(stMid, a_stForward[r], 0, 8 << 16, 4 << 16);
    }
    if (lRacers % 2) st.a_stKeys[st.lNbKeys++] = Offset(a_stPosition[lRacers - 1], a_stForward[lRacers - 1], 0, 8 << 16, 4 << 16);
    st.a_stKeys[st.lNbKeys++] = Offset(a_stPosition[lRacers - 1], a_stForward[lRacers - 1], -(20 << 16), 0, 10 << 16);
}

// Searches by place, so the racers come out front first. One without a car is passed over, and of
// two with the same place only the first is taken, so n can be less than the total.
void fn_vInitFlyover()
{
    tdstVector3D a_stPosition[k_lFlyoverMaxRacers], a_stForward[k_lFlyoverMaxRacers];
    int32_t n = 0;
    // The racers in ranking order.
    const int32_t lTotal = std::min<int32_t>(Table_Joueurs.ucTotal, k_lFlyoverMaxRacers);
    for (int32_t lPlace = 0; lPlace < lTotal; ++lPlace)
        for (int32_t r = 0; r < lTotal; ++r) {
            if (g_a_stRaceProgress[r].lPosition != lPlace || !g_a_stJoueurs[r].p_stCar) continue;
            a_stPosition[n] = g_a_stJoueurs[r].p_stCar->stDynamics.stPosition;
            a_stForward[n++] = g_a_stJoueurs[r].p_stCar->stDynamics.stAxisX;
            break;
        }
    fn_vBuildFlyoverPath(a_stPosition, a_stForward, n);
}

int32_t fn_lSampleFlyover(int32_t lTime, tdstVector3D* p_stPosition, tdstVector3D* p_stLook)
{
    const tdstFlyover& st = g_stFlyover;
    if (st.lNbKeys < 1) return 0;
    const int32_t lLast = st.lNbKeys - 1;
    lTime = std::clamp(lTime, 0, lLast * k_lFlyoverKnotStep);
    // The end time stays in the last segment with u = 1: with five knots, 4.0 s gives i = 3, not
    // 4, and still lands on knot 4.
    const int32_t i = std::min(lTime / k_lFlyoverKnotStep, std::max(lLast - 1, 0));
    const double u = lLast ? double(lTime - i * k_lFlyoverKnotStep) / k_lFlyoverKnotStep : 0.0;
    auto Key = [&](int32_t k) { return st.a_stKeys[std::clamp(k, 0, lLast)]; };
    const tdstVector3D P0 = Key(i - 1), P1 = Key(i), P2 = Key(i + 1), P3 = Key(i + 2);
    // A cubic through the knots (Catmull-Rom): position and its derivative.
    for (int c = 0; c < 3; ++c) {
        const double a = P0[c], b = P1[c], d = P2[c], e = P3[c];
        const double dPos = 0.5 * (2 * b + (d - a) * u + (2 * a - 5 * b + 4 * d - e) * u * u + (3 * b - a - 3 * d + e) * u * u * u);
        const double dDer = 0.5 * ((d - a) + 2 * (2 * a - 5 * b + 4 * d - e) * u + 3 * (3 * b - a - 3 * d + e) * u * u);
        if (p_stPosition) (*p_stPosition)[c] = int32_t(dPos);
        if (p_stLook) (*p_stLook)[c] = int32_t(dDer);
    }
    return i;
}

// Unlike fn_lSampleFlyover, this gives the last knot's own index at the end of the path, which
// fn_vUpdateCountdown relies on.
int32_t fn_lStepFlyover(int32_t lView, int32_t lDirection)
{
    if (lView < 0 || lView > 1) return 0;
    const int32_t lEnd = std::max(g_stFlyover.lNbKeys - 1, 0) * k_lFlyoverKnotStep;
    int32_t& lTime = g_stFlyover.a_lViewTime[lView];
    lTime = std::clamp(lTime + g_lFrameDelta * lDirection, 0, lEnd);
    return lTime / k_lFlyoverKnotStep;
}

void fn_vStartIntroSequence()
{
    tdstStartCountdown& st = g_stStartCountdown;
    st = tdstStartCountdown{};
    if (g_stGameMode.eGameMode == GAMEMODE_TIMEATTACK) {
        st.bFinished = true;
        return;
    }
    if (g_stGameMode.ucStartStyle != 1) return;
    st.bRunning = true;
    st.lState = 0;
    // The fly-over and the network wait do not use up this second: the timer moves only when
    // asked, and state 1 is the first to ask.
    fn_vStartCountdownTimer(65536);
    if (Table_Joueurs.ucTotal >= 2) fn_vInitFlyover();
}

void fn_vEndFlyover()
{
    g_stStartCountdown.lState = g_stGameMode.bNetwork ? 8 : 1;
    g_stStartCountdown.lWaitFrames = 10;
    fn_vPostNetMoment(RACE_NET_APPLY_CAR_SETUPS);
}

// From state 1 on, the stages last 1, 5, 4, 3, 3 and 2 seconds, 18 in all, before bFinished is
// set.
void fn_vUpdateCountdown(int32_t lRacers)
{
    tdstStartCountdown& st = g_stStartCountdown;
    if (!st.bRunning || st.bFinished) return;
    switch (st.lState) {
    case 0:
        if (lRacers <= 1) fn_vEndFlyover();
        else st.lState = 7;
        break;
    case 7:
        // The fly-over ends once its path has passed half the grid.
        if (fn_lStepFlyover(0, 1) > (lRacers + 1) / 2 || fn_lStepFlyover(1, 1) > (lRacers + 1) / 2) fn_vEndFlyover();
        break;
    case 8:
        if (--st.lWaitFrames <= 0) st.lState = 1;
        break;
    case 1:
        if (fn_bCountdownTimerDone()) fn_vStartCountdownTimer(5 << 16), st.lState = 2;
        break;
    case 2:
        if (fn_bCountdownTimerDone()) fn_vStartCountdownTimer(1 << 16), st.lCounter = 1, st.lState = 3;
        break;
    case 3:
        if (!fn_bCountdownTimerDone()) break;
        // lCounter starts at 1, so the fourth expiry makes it 5 and leaves this state: four steps
        // of one second.
        if (++st.lCounter >= 5) fn_vStartCountdownTimer(3 << 16), st.lState = 4;
        else fn_vStartCountdownTimer(1 << 16);
        break;
    case 4:
        if (fn_bCountdownTimerDone()) fn_vStartCountdownTimer(3 << 16), st.lState = 5;
        break;
    case 5:
        if (fn_bCountdownTimerDone()) fn_vStartCountdownTimer(2 << 16), st.lState = 6;
        break;
    case 6:
        if (fn_bCountdownTimerDone()) st.bFinished = true;
        break;
    default:
        break;
    }
}

void fn_vStartIntroNoOp() {}
