// bench/netcar_bench.cpp — what the remote cars cost per race frame: seven
// remote cars, each with a full ring of samples arriving every 50 ms,
// updated (latency, drive-mode choice, interpolation) once per 16 ms frame;
// each remote car a car record that the sample driving's physics step
// places; and the unpacking of a car-state message of seven records.
// Prints figures; asserts nothing.
#include <chrono>
#include <cstdio>

#include "car.h"
#include "carbhv.h"
#include "drivers.h"
#include "frametime.h"
#include "laps.h"
#include "netcar.h"
#include "netgame.h"
#include "startintro.h"

namespace {
uint32_t g_ulClock = 100000;
uint32_t fn_ulClock() { return g_ulClock; }
constexpr int k_iRemote = 7;
constexpr int k_iFrames = 200000;
tdstCar g_a_stRemoteCars[k_iRemote + 1];
tdstCarBehaviour g_a_stRemoteBehaviours[k_iRemote + 1];
}  // namespace

int main()
{
    NetGame_ClearSession();
    g_pfnGetTimeMs = fn_ulClock;
    Table_Joueurs.ucTotal = 8;
    for (int i = 1; i <= k_iRemote; ++i) {
        g_a_stJoueurs[i].ulFlags = k_ulParticipantHuman | k_ulParticipantRemote;
        g_a_stJoueurs[i].uwNetCarId = uint32_t(i);
        g_a_stRemoteBehaviours[i].lMaxSteer = 0x8000;
        g_a_stJoueurs[i].p_stCar = &g_a_stRemoteCars[i];
        g_a_stJoueurs[i].p_stCarBehaviour = &g_a_stRemoteBehaviours[i];
    }
    NetCar_ResetAll();
    g_ucStartIntroPhase = 4;
    g_lFrameDelta = 16 * 65536 / 1000;
    // A message of seven long records, each car moving along x.
    tdstNetGameMessage m;
    uint8_t* p = m.a_ucPayload;
    for (int i = 1; i <= k_iRemote; ++i) {
        tdstNetCarState s{};
        s.lX = i * 0x10000;
        s.lMaxSteering = 0x8000;
        int iSize = 0;
        NetCar_PackRecord(i, &s, p, &iSize, false);
        p += iSize;
    }
    NetMsg_Build(&m, NETMSG_CARSTATE, nullptr, 0, 0);
    m.uwLength = uint16_t(p - m.a_ucPayload);
    double dUnpack = 0, dUpdate = 0, dPlace = 0;
    int iMessages = 0;
    for (int f = 0; f < k_iFrames; ++f) {
        const int32_t lNow = f * 16;
        g_lRaceClock = int32_t(int64_t(lNow) * 65536 / 1000);
        if (f % 3 == 0) {
            m.lTimeStamp = lNow - 40;
            m.lReceiveTime = lNow;
            for (int i = 0; i < k_iRemote; ++i)
                m.a_ucPayload[i * 20 + 5] = uint8_t(f);   // the cars move on
            const auto t0 = std::chrono::steady_clock::now();
            NetCar_OnStates(&m, 0);
            dUnpack += std::chrono::duration<double, std::micro>(std::chrono::steady_clock::now() - t0).count();
            ++iMessages;
        }
        const auto t0 = std::chrono::steady_clock::now();
        NetCar_UpdateRemoteCars();
        const auto t1 = std::chrono::steady_clock::now();
        // The physics steps of sample driving put each car on its sample
        // (these bare cars have no dynamics for the simplified simulation).
        for (int i = 1; i <= k_iRemote; ++i)
            if (NetCar_DriveMode(i) == k_ucDriveSamples)
                NetCar_DriveFromRing(i, g_lFrameDelta);
        dUpdate += std::chrono::duration<double, std::micro>(t1 - t0).count();
        dPlace += std::chrono::duration<double, std::micro>(std::chrono::steady_clock::now() - t1).count();
    }
    std::printf("NetCar_UpdateRemoteCars, %d remote cars: %.3f us per frame\n", k_iRemote, dUpdate / k_iFrames);
    int iSamples = 0;
    for (int i = 1; i <= k_iRemote; ++i)
        iSamples += NetCar_DriveMode(i) == k_ucDriveSamples;
    std::printf("remote cars on their samples at the end: %d of %d\n", iSamples, k_iRemote);
    std::printf("sample driving's physics steps, %d remote cars: %.3f us per frame\n", k_iRemote, dPlace / k_iFrames);
    std::printf("NetCar_OnStates, %d records: %.3f us per message\n", k_iRemote, dUnpack / iMessages);
    std::printf("car-state bytes per machine at 50 ms (UDP), one car: %d per second of game payload\n",
                (5 + 20) * 1000 / 50);
    return 0;
}
