// tools/dataset/sound_writer.h — the default data set's sounds and force
// feedback: synthesised sound banks for every event the sound files name
// (the race's common banks, the menus' banks, each car's bank), the tracks'
// roll-off keys, the players'
// default sound, each car's FFBCar.bin and each track's FFBTrack.bin.
#pragma once
#include "announcer.h"

#include <cstdint>
#include <filesystem>
#include <string>
#include <vector>

// PCM samples, 16-bit mono at 22050 Hz.
std::vector<int16_t> fn_a_wEngineLoop(int32_t lPitch);
std::vector<int16_t> fn_a_wTone(int32_t lHertz, int32_t lMilliseconds);
std::vector<int16_t> fn_a_wNoise(int32_t lMilliseconds, uint32_t ulSeed);
// Bank lBank whose events 0..lEvents-1 each play one of the given samples
// in turn (the first looping when bLoopFirst).
std::vector<uint8_t> fn_a_ucSynthBank(int32_t lBank, int32_t lEvents, const std::vector<std::vector<int16_t>>& a_a_wSamples,
                                      bool bLoopFirst);
// The race's common bank 8: its events play the effects in turn, but for
// the announcer's, each of which plays its own chime (a steady tone of
// k_a_lAnnouncerHertz that a listener can pick out of the engines' noise),
// and events 3 and 4, the tunnels' reverb switches, which hand the wave
// driver its effect parameter (on, off).
constexpr int32_t k_a_lReverbSwitchEvents[2] = {3, 4};
constexpr int32_t k_a_lReverbEffects[2] = {1, 0};
constexpr int32_t k_a_lAnnouncerHertz[ANNOUNCER_COUNT] = {1175, 1568, 1397, 587};   // start, go, results, race over
constexpr int32_t k_a_lAnnouncerMs[ANNOUNCER_COUNT] = {350, 600, 500, 700};
std::vector<uint8_t> fn_a_ucRaceCommonBank(const std::vector<std::vector<int16_t>>& a_a_wEffects);
// A RIFF PCM wave file.
std::vector<uint8_t> fn_a_ucWaveFile(const std::vector<int16_t>& a_wFrames, uint32_t ulRate);
// The force-feedback files, whole.
std::vector<uint8_t> fn_a_ucDefaultFFBCarFile();
std::vector<uint8_t> fn_a_ucDefaultFFBTrackFile();

bool fn_bWriteDefaultSoundData(const std::filesystem::path& root, const std::vector<std::string>& a_szTracks);
