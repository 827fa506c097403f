// tools/dataset/sound_writer.cpp — the default data set's sounds and force
// feedback; see sound_writer.h.
#include "sound_writer.h"

#include "byteio.h"
#include "car_writer.h"
#include "dataconst.h"
#include "datafile_writer.h"
#include "ini_writer.h"
#include "snd_bank_writer.h"

#include <cmath>
#include <cstring>
#include <fstream>

namespace fs = std::filesystem;

namespace {

// Synthesises tones, noise and engine loops as 16-bit samples, packs them into banks through
// BankWriter, and writes these with a wave file and the force-feedback files under the install
// root. Samples go into a fresh bank before its events, so a sample's position in the list is also
// its resource index, and events rely on that. The generators use no clock or outside random
// source, so the same arguments give the same samples. fn_bWriteDefaultSoundData drives all of it
// and gathers the write results.
constexpr long k_lKindFFBCar = 51, k_lKindFFBTrack = 52;
constexpr int32_t k_lRate = 22050;

bool fn_bWriteBytes(const fs::path& file, const std::vector<uint8_t>& a_uc)
{
    // The stream does not create folders, so they must exist before it opens; this call throws on
    // failure rather than making the function return false.
    fs::create_directories(file.parent_path());
    std::ofstream stOut(file, std::ios::binary | std::ios::trunc);
    stOut.write(reinterpret_cast<const char*>(a_uc.data()), std::streamsize(a_uc.size()));
    return bool(stOut);
}

// Writes the float's bit pattern, not its rounded value: 1.0f goes out as 0x3F800000.
void fn_vF32(ByteWriter& w, float f)
{
    uint32_t ul;
    std::memcpy(&ul, &f, 4);
    w.u32(ul);
}

} // namespace

// A pitch of 100 gives a period of 220 samples and a loop of 4400. Periods are whole samples, so
// the real pitch is only near lPitch, and the clamps keep zero or very high pitches from giving an
// empty or zero-length period.
std::vector<int16_t> fn_a_wEngineLoop(int32_t lPitch)
{
    // A whole number of periods of a buzzing wave, so the loop joins.
    const int32_t lPeriod = std::max(8, k_lRate / std::max(1, lPitch));
    std::vector<int16_t> a_w;
    for (int32_t i = 0; i < lPeriod * 20; ++i) {
        const double dPhase = double(i % lPeriod) / lPeriod;
        // The ramp reaches 9000 and the sine adds at most 3000, so the sum stays well inside 16
        // bits.
        a_w.push_back(int16_t(9000.0 * (2.0 * dPhase - 1.0) + 3000.0 * std::sin(6.2831853 * 3 * dPhase)));
    }
    return a_w;
}

std::vector<int16_t> fn_a_wTone(int32_t lHertz, int32_t lMilliseconds)
{
    std::vector<int16_t> a_w;
    // The product is 32-bit, so lMilliseconds must stay at or below 97391.
    const int32_t n = k_lRate * lMilliseconds / 1000;
    for (int32_t i = 0; i < n; ++i) {
        // Full level until about the last quarter, then a straight fall towards zero so the end
        // does not click. For 150 ms, n is 3307 and the fall takes the last 827 samples; the + 1
        // avoids dividing by zero when n is under 4.
        const double dFade = std::min(1.0, double(n - i) / (n / 4 + 1));
        a_w.push_back(int16_t(10000.0 * dFade * std::sin(6.2831853 * lHertz * i / k_lRate)));
    }
    return a_w;
}

std::vector<int16_t> fn_a_wNoise(int32_t lMilliseconds, uint32_t ulSeed)
{
    std::vector<int16_t> a_w;
    const int32_t n = k_lRate * lMilliseconds / 1000;
    uint32_t ul = ulSeed;
    for (int32_t i = 0; i < n; ++i) {
        // Relies on unsigned wrap-around. Seed 7 gives 3429651764, whose bits 16 to 30 are 19564,
        // so the first sample is 19564 - 16384 = 3180.
        ul = ul * 1103515245u + 12345u;
        // The multiplication comes before the division to keep precision; it fits 32 bits while n
        // is at most 131072, nearly six seconds.
        a_w.push_back(int16_t((int32_t((ul >> 16) & 0x7FFF) - 0x4000) * (n - i) / n));
    }
    return a_w;
}

std::vector<uint8_t> fn_a_ucSynthBank(int32_t lBank, int32_t lEvents, const std::vector<std::vector<int16_t>>& a_a_wSamples,
                                      bool bLoopFirst)
{
    BankWriter stBank;
    for (size_t i = 0; i < a_a_wSamples.size(); ++i)
        stBank.addPcmSample(a_a_wSamples[i], k_lRate, 1, bLoopFirst && i == 0);
    for (int32_t e = 0; e < lEvents; ++e) {
        tdstBankEventSpec st;
        // Bank number in the high half, resource index in the low: event 5 of bank 17 with four
        // samples gives 0x110001. The sample list must not be empty, or the remainder divides by
        // zero.
        st.lParam8 = (lBank << 16) | int32_t(e % int32_t(a_a_wSamples.size()));   // a resource of this bank
        st.lStopOnKill = 1;
        st.lFollow = 1;
        stBank.addEvent(st);
    }
    return stBank.build();
}

std::vector<uint8_t> fn_a_ucRaceCommonBank(const std::vector<std::vector<int16_t>>& a_a_wEffects)
{
    constexpr int32_t k_lEvents = 32;
    BankWriter stBank;
    for (const std::vector<int16_t>& a_w : a_a_wEffects) stBank.addPcmSample(a_w, k_lRate, 1, false);
    for (int32_t i = 0; i < ANNOUNCER_COUNT; ++i)
        stBank.addPcmSample(fn_a_wTone(k_a_lAnnouncerHertz[i], k_a_lAnnouncerMs[i]), k_lRate, 1, false);
    for (int32_t e = 0; e < k_lEvents; ++e) {
        int32_t lSample = e % int32_t(a_a_wEffects.size());
        // Announcer samples were added after the effects, so with four effects announcer 1 is
        // resource 5.
        for (int32_t i = 0; i < ANNOUNCER_COUNT; ++i)
            if (k_a_lAnnouncerEvents[i] == e) lSample = int32_t(a_a_wEffects.size()) + i;
        tdstBankEventSpec st;
        st.lParam8 = (k_lAnnouncerBank << 16) | lSample;
        st.lStopOnKill = 1;
        st.lFollow = 1;
        // Comes last because it replaces the whole event: the stop and follow flags set above
        // return to 0, and lParam8 holds the effect value instead of a bank and resource.
        for (int32_t i = 0; i < 2; ++i)
            if (k_a_lReverbSwitchEvents[i] == e) st = {9, k_a_lReverbEffects[i]};
        stBank.addEvent(st);
    }
    return stBank.build();
}

std::vector<uint8_t> fn_a_ucWaveFile(const std::vector<int16_t>& a_wFrames, uint32_t ulRate)
{
    ByteWriter w;
    const uint32_t ulData = uint32_t(a_wFrames.size() * 2);
    w.bytes("RIFF", 4);
    // Counts everything after the first eight bytes: 8820 frames make 17640 data bytes, so 17676
    // here and a 17684-byte file.
    w.u32(36 + ulData);
    w.bytes("WAVE", 4);
    w.bytes("fmt ", 4);
    w.u32(16);
    w.u16(1);
    w.u16(1);
    w.u32(ulRate);
    w.u32(ulRate * 2);
    w.u16(2);
    w.u16(16);
    w.bytes("data", 4);
    w.u32(ulData);
    for (int16_t wFrame : a_wFrames) w.u16(uint16_t(wFrame));
    return w.take_buffer();
}

std::vector<uint8_t> fn_a_ucDefaultFFBCarFile()
{
    ByteWriter w;
    w.u32(1);
    for (int r = 0; r < 5; ++r) fn_vF32(w, 1.0f), fn_vF32(w, 0.0f);     // output scale, offset
    for (int r = 0; r < 5; ++r) fn_vF32(w, 0.5f), fn_vF32(w, 0.0f);     // speed coefficient, offset
    // Each of the 15 blocks is 64 curve points and two closing values. The last point is 3780,
    // 5670 or 7560 as c goes from 0 to 2.
    for (int r = 0; r < 5; ++r)
        for (int c = 0; c < 3; ++c) {
            // The steering load grows with the wheel's slip, more in the higher load classes.
            for (int i = 0; i < 64; ++i) fn_vF32(w, float(i) * (60.0f + 30.0f * float(c)));
            fn_vF32(w, 0.0f);
            fn_vF32(w, 20.0f);
        }
    for (int r = 0; r < 10; ++r) w.s32(0), w.s32(2000 << 16), w.s32(6000 << 16);
    for (int k = 0; k < 18; ++k) w.u32(500);     // minimum magnitudes
    for (int k = 0; k < 18; ++k) w.u32(8000);    // maximum magnitudes
    for (int k = 0; k < 18; ++k) fn_vF32(w, 0.0f), fn_vF32(w, 0.6f);
    for (int k = 0; k < 6; ++k) w.u32(30u << 16), w.u32(10u << 16), w.u32(2u << 16);
    return w.take_buffer();
}

// Ten records of ten 32-bit values follow the leading word, 404 bytes in all; fields are known by
// position alone, so their order must hold.
std::vector<uint8_t> fn_a_ucDefaultFFBTrackFile()
{
    ByteWriter w;
    w.u32(1);
    for (int k = 0; k < 10; ++k) {
        w.u32(1);
        fn_vF32(w, 1.0f);
        fn_vF32(w, 0.2f + 0.05f * float(k));
        fn_vF32(w, 0.5f);
        fn_vF32(w, 0.2f);
        w.u32(300);
        w.u32(4000);
        fn_vF32(w, 5.0f);
        fn_vF32(w, 40.0f);
        w.u32(uint32_t(k) << 16);   // rough surfaces only once rolling
    }
    return w.take_buffer();
}

bool fn_bWriteDefaultSoundData(const fs::path& root, const std::vector<std::string>& a_szTracks)
{
    // Each write stands to the left of && bOk, so one failure is remembered without skipping the
    // writes after it.
    bool bOk = true;
    const fs::path resson = root / "Databin" / "Resson";
    const std::vector<std::vector<int16_t>> a_a_wEffects = {fn_a_wTone(660, 150), fn_a_wNoise(200, 7),
                                                            fn_a_wTone(440, 250), fn_a_wNoise(120, 99)};
    // The race's common banks, the menus' banks (22 the music), the
    // environment bank 18 (an event per environment value).
    bOk = fn_bWriteBytes(resson / "bnk_0.BNM", fn_a_ucSynthBank(0, 32, a_a_wEffects, false)) && bOk;
    bOk = fn_bWriteBytes(resson / "bnk_8.BNM", fn_a_ucRaceCommonBank(a_a_wEffects)) && bOk;
    bOk = fn_bWriteBytes(resson / "bnk_17.BNM", fn_a_ucSynthBank(17, 32, a_a_wEffects, false)) && bOk;
    bOk = fn_bWriteBytes(resson / "bnk_18.BNM", fn_a_ucSynthBank(18, 32, {fn_a_wNoise(500, 3)}, true)) && bOk;
    bOk = fn_bWriteBytes(resson / "bnk_22.BNM", fn_a_ucSynthBank(22, 8, {fn_a_wTone(220, 1000), fn_a_wTone(330, 800)}, true)) && bOk;
    // Each car's bank: its events name indexes bank x 100 and up; the engine
    // (the first of them) loops.
    std::vector<std::pair<std::string, int32_t>> a_stCars;
    for (const tdstDefaultCar& st : fn_a_stDefaultCars()) a_stCars.emplace_back(st.szFolder, st.lBank);
    for (const auto& [szFolder, lBank] : a_stCars) {
        const fs::path folder = root / "Databin" / "Cars" / szFolder;
        std::vector<std::vector<int16_t>> a_a_w = {fn_a_wEngineLoop(80 + 10 * lBank)};
        for (const auto& a_w : a_a_wEffects) a_a_w.push_back(a_w);
        // Events before the car's own indexes repeat the samples; the car's
        // own start on the engine.
        BankWriter stBank;
        for (size_t i = 0; i < a_a_w.size(); ++i) stBank.addPcmSample(a_a_w[i], k_lRate, 1, i == 0);
        // For a bank number of 3 this makes 310 events: 0 to 299 play resource 1, 300 the engine,
        // and 301 to 309 cycle through the effects, starting at resource 2.
        for (int32_t e = 0; e < lBank * 100 + 10; ++e) {
            tdstBankEventSpec st;
            const int32_t lOwn = e - lBank * 100;
            st.lParam8 = (lBank << 16) | (lOwn >= 0 ? (lOwn == 0 ? 0 : 1 + lOwn % int32_t(a_a_wEffects.size())) : 1);
            st.lStopOnKill = 1;
            st.lFollow = 1;
            if (lOwn == 0) {
                // The engine's pitch follows the car's engine factor: half
                // the loop's rate plus the factor.
                st.lKind = 6;
                st.lParam12 = 0x10000;
                st.lParam16 = 0x8000;
            }
            stBank.addEvent(st);
        }
        bOk = fn_bWriteBytes(folder / ("bnk_" + std::to_string(lBank) + ".BNM"), stBank.build()) && bOk;
        bOk = fn_bWriteDataFileFixture(folder, k_lKindFFBCar, fn_ulDataKindKey(k_lKindFFBCar), fn_a_ucDefaultFFBCarFile()) &&
              bOk;
    }
    for (const std::string& szTrack : a_szTracks) {
        bOk = fn_bWriteDataFileFixture(root / "Databin" / "Tracks" / szTrack, k_lKindFFBTrack,
                                       fn_ulDataKindKey(k_lKindFFBTrack), fn_a_ucDefaultFFBTrackFile()) && bOk;
        fn_vWriteIniFixture(root / "Data" / "Tracks" / szTrack / (szTrack + ".lev"),
                            {{"INFORMATION", {{"SND_DIST_SATUR", "10"}, {"SND_DIST_BACK", "250"}}}});
    }
    // The rate given here must match the one fn_a_wTone samples at, or the sound plays at another
    // pitch.
    bOk = fn_bWriteBytes(root / "PlayerData" / "Sounds" / "Default.wav", fn_a_ucWaveFile(fn_a_wTone(880, 400), 22050)) && bOk;
    return bOk;
}
