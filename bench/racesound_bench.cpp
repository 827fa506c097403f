// bench/racesound_bench.cpp — the cost of the race frame's sound work
// (fn_vUpdateRaceSounds) with eight cars: the viewed car and seven opponents
// driving round a circle of 100.0, every car's engine event a looping sample,
// the engine voices changing hands as the cars pass, the 3D update placing
// the voices through the game's callbacks, on the staged null wave driver.
// Prints figures; asserts nothing.
#include <chrono>
#include <cmath>
#include <cstdio>
#include <filesystem>
#include <string>
#include <vector>

#include "car.h"
#include "carbhv.h"
#include "gamesound.h"
#include "racesound.h"
#include "snd_bank_writer.h"
#include "sndbank.h"
#include "sndexport.h"
#include "sndfile.h"
#include "startup.h"
#include "camera.h"
#include "win32.h"

namespace {

constexpr int32_t k_lOne = 65536;
constexpr int32_t k_lCars = 8;

// The sound library is given Windows-style paths: "/tmp/a" becomes "\tmp\a".
std::string fn_szWindows(const std::filesystem::path& path)
{
    std::string sz = path.string();
    for (char& c : sz)
        if (c == '/') c = '\\';
    return sz;
}

} // namespace

int main()
{
    namespace fs = std::filesystem;
    const fs::path stTemp = fs::temp_directory_path() / "dm_racesound_bench";
    fs::create_directories(stTemp);
    BankWriter stBank;
    std::vector<int16_t> a_wLoop;
    // 2205 samples at 22050 Hz last a tenth of a second. A step of 0.1 radian makes a tone of
    // about 351 Hz.
    for (int i = 0; i < 2205; ++i) a_wLoop.push_back(int16_t(8000 * std::sin(i * 0.1)));
    stBank.addPcmSample(a_wLoop, 22050, 1, true);
    // One identical event for each car sound index, so every identifier built below finds an event
    // in the bank.
    for (int i = 0; i < k_lCarSoundEvents; ++i) stBank.addEvent({1, 0x00090000, 0, 0, 0, 1, 1});
    {
        const std::vector<uint8_t> a_uc = stBank.build();
        // The bank number 9 occurs in this file name, in the load call and in the upper half of
        // the identifiers; change them together. The file is closed before the library looks for
        // it.
        FILE* p = std::fopen((stTemp / "bnk_9.BNM").c_str(), "wb");
        if (!p) return 1;
        std::fwrite(a_uc.data(), 1, a_uc.size(), p);
        std::fclose(p);
    }
    SND_fn_vSetSoftDirectory(fn_szWindows(fs::path(DM_GAME_DIR) / "kvx" / "dll").c_str());
    g_hInstance = reinterpret_cast<HINSTANCE>(GetModuleHandleA(nullptr));
    fn_vInitGameSound();
    SND_fn_vAddDataDirectory((fn_szWindows(stTemp) + "\\").c_str());
    std::printf("sound start-up result %d\n", g_lSndResult);
    // A failed load does not end the run: the figures then describe silent engines, so read this
    // line before comparing them.
    if (!SND_fn_bLoadBinaryBank(9)) std::printf("bank not loaded: engines silent\n");
    // Bank in the upper 16 bits, event in the lower: event 3 of bank 9 is 589827.
    for (int i = 0; i < k_lCarSoundEvents; ++i) g_a_pstMainCarSoundEvents[i] = (9 << 16) | i;

    // Static, so the records start zeroed and stay in place while the player table points at them.
    static tdstCarBehaviour a_stBehaviour[k_lCars];
    for (int32_t i = 0; i < k_lCars; ++i) {
        g_a_stJoueurs[i].p_stCar = &g_a_stCars.a_stCar[i];
        g_a_stJoueurs[i].p_stCarBehaviour = &a_stBehaviour[i];
        g_a_stCars.a_stCar[i].lCarIndex = i;
        g_a_stCars.a_stCar[i].stOrientation.a_stRow[0] = {k_lOne, 0, 0};
        g_a_stCars.a_stCar[i].stOrientation.a_stRow[2] = {0, 0, k_lOne};
        a_stBehaviour[i].p_stCarSounds = g_a_pstMainCarSoundEvents;
        // Each car gets its own engine speed, from 2000 << 9 for car 0 to 4100 << 9 for car 7.
        a_stBehaviour[i].lDisplayEngineSpeed = (2000 + 300 * i) << 9;
    }
    // Car 0 is the one viewed; the other seven are heard as opponents.
    g_a_stCameras[0].lFollowedCar = 0;
    g_bSndMenuMode = false;
    fn_vResetEngineVoices();

    constexpr int32_t k_lFrames = 20000;
    // Puts every car at its point of the circle for a frame. Car i starts at i radians; car 0
    // advances 0.002 a frame and car 7 about 0.0038, so over the run they make some 6 and 12 laps.
    auto fn_vPlace = [](int32_t lFrame) {
        for (int32_t i = 0; i < k_lCars; ++i) {
            // Each car at its own speed, so the nearest change often.
            const double a = lFrame * 0.002 * (1.0 + 0.13 * i) + i;
            tdstCar& c = g_a_stCars.a_stCar[i];
            c.stPosition = {int32_t(100.0 * std::cos(a) * k_lOne), int32_t(100.0 * std::sin(a) * k_lOne), 0};
            // The velocity is tangent to the circle, at right angles to the radius, with a length
            // of 20.0 for every car.
            c.stVelocity = {int32_t(-20.0 * std::sin(a) * k_lOne), int32_t(20.0 * std::cos(a) * k_lOne), 0};
        }
    };
    char szLabel[21] = "";
    SND_fn_vGetDriverLabel(szLabel, 20);
    std::printf("wave driver \"%s\"\n", szLabel);
    // Untimed frames first, so starting the voices does not weigh on the average or the worst
    // frame. The timed run then begins again from frame 0.
    for (int32_t f = 0; f < 200; ++f) {
        fn_vPlace(f);
        fn_vUpdateRaceSounds();
    }
    double dWorst = 0;
    const auto stStart = std::chrono::steady_clock::now();
    for (int32_t f = 0; f < k_lFrames; ++f) {
        fn_vPlace(f);
        const auto stFrame = std::chrono::steady_clock::now();
        fn_vUpdateRaceSounds();
        // Covers the sound call alone, while the total below also holds the placing and the clock
        // reads.
        dWorst = std::max(dWorst, std::chrono::duration<double, std::micro>(std::chrono::steady_clock::now() - stFrame).count());
    }
    const double dTotal = std::chrono::duration<double, std::micro>(std::chrono::steady_clock::now() - stStart).count();
    std::printf("fn_vUpdateRaceSounds, %d cars, %d frames: %.2f us per frame on average (placing included), worst %.1f us\n",
                k_lCars, k_lFrames, dTotal / k_lFrames, dWorst);
    // Voices stop before the sound system closes, and the folder with the bank goes last, when
    // nothing plays from it.
    fn_vStopAllCarSounds();
    fn_vCloseGameSound();
    fs::remove_all(stTemp);
    return 0;
}
