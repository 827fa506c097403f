// tools/dataset/dataset.cpp — the default data set.
#include "dataset.h"
#include "icon_writer.h"
#include "carparams_writer.h"

#include "car_writer.h"
#include "damage_writer.h"
#include "datafile.h"
#include "datafile_writer.h"
#include "dataconst.h"
#include "dictionary_writer.h"
#include "records_writer.h"
#include "menupages_writer.h"
#include "hud_writer.h"
#include "hudlayout_writer.h"
#include "loading_writer.h"
#include "video_writer.h"
#include "snd_bank_writer.h"
#include "sound_writer.h"
#include "track_generator.h"

#include <fstream>

namespace fs = std::filesystem;

namespace {

// Builds the default data tree under one root by calling a writer for each kind of file in turn.
// The loading picture, the progress screen and a one-tone sound bank are computed here from simple
// formulas; the other content comes from generators elsewhere in the tool. One success flag runs
// through all the steps.
constexpr long k_lKindCameraModes = 36;

} // namespace

uint16_t fn_uwDefaultLoadingPixel(int32_t x, int32_t y)
{
    if (y < 300) {
        // Red and green rise while blue falls: row 0 gives 8, 8, 24 and row 299 gives 27, 31, 17.
        // They must stay within 31, 63 and 31, or the shifts would run into the neighbouring
        // colour.
        const uint16_t r = uint16_t(8 + y * 20 / 300), g = uint16_t(8 + y * 24 / 300), b = uint16_t(24 - y * 8 / 300);
        return uint16_t(r << 11 | g << 5 | b);
    }
    const int32_t lFromCentre = x > 320 ? x - 320 : 320 - x;
    // The road's half width grows by 2 pixels per row, from 10 at y = 300 to 210 at y = 400.
    const bool bRoad = lFromCentre < (y - 300) * 2 + 10;
    // y / 12 is odd for 12 rows and even for the next 12, which makes the dashes; y = 300 gives 25
    // and starts with one.
    const bool bStripe = bRoad && lFromCentre < 3 && ((y / 12) & 1);
    return bStripe ? 0xFFE0 : bRoad ? 0x39E7 : 0x1A04;
}

namespace {

// The track progress screen: a dark background, two 8 x 8 lamps, a row of
// eight cells along the bottom.
tdstProgressFixture fn_stProgressScreen()
{
    tdstProgressFixture st;
    st.a_uwBackground = fn_a_uwLoadingPattern([](int32_t, int32_t y) { return uint16_t(y < 400 ? 0x1082 : 0x2104); });
    st.lWidth = 8, st.lHeight = 8;
    // Each bitmap needs lWidth * lHeight = 64 pixels, and the positions below must number lRows *
    // lCellsPerRow = 8.
    st.a_a_uwBitmaps = {std::vector<uint16_t>(64, 0x4208), std::vector<uint16_t>(64, 0x07E0)};
    st.lRows = 1, st.lCellsPerRow = 8;
    for (int32_t i = 0; i < 8; ++i) st.a_stPositions.emplace_back(200 + i * 30, 440);
    return st;
}

// Bank 0: one short tone, one event playing it.
std::vector<uint8_t> fn_a_ucDefaultBank()
{
    BankWriter stBank;
    std::vector<int16_t> a_wFrames(2205);
    // A square wave: the sign flips every 25 frames, so a period is 50 frames.
    for (size_t i = 0; i < a_wFrames.size(); ++i) a_wFrames[i] = int16_t((i / 25) % 2 ? 6000 : -6000);
    const int iSample = stBank.addPcmSample(a_wFrames);
    tdstBankEventSpec stEvent;
    // The event refers to its sample by the index addPcmSample returned, so the sample has to be
    // added first.
    stEvent.lParam8 = iSample;
    stBank.addEvent(stEvent);
    return stBank.build();
}

bool fn_bWriteFile(const fs::path& file, const std::vector<uint8_t>& a_uc)
{
    fs::create_directories(file.parent_path());
    std::error_code ec;
    // If the path is a link, this removes the link itself, so the write below cannot change its
    // target.
    fs::remove(file, ec);
    std::ofstream stOut(file, std::ios::binary | std::ios::trunc);
    stOut.write(reinterpret_cast<const char*>(a_uc.data()), std::streamsize(a_uc.size()));
    return bool(stOut);
}

} // namespace

bool fn_bWriteDefaultDataSet(const fs::path& root)
{
    bool bOk = true;
    // Each call stands left of && bOk, so it runs even after an earlier failure; the other way
    // round, the first failure would skip the remaining files.
    bOk = fn_bWriteDictionaryFixture(root, "English", "DIC_ERR", "DIC_ERR", fn_a_stErrorDictionaryFixture()) && bOk;
    std::vector<tdstDicFixtureSection> a_stGame = fn_a_stGameDialogDictionarySections();
    for (const tdstDicFixtureSection& st : fn_a_stHudDictionarySections()) a_stGame.push_back(st);
    a_stGame.push_back(fn_stHabilDictionarySection());
    bOk = fn_bWriteDictionaryFixture(root, "English", "DIC_GAM", "DIC_GAM", a_stGame) && bOk;
    bOk = fn_bWriteHudCommonFiles(root) && bOk;
    bOk = fn_bWriteRaceHudScript(root) && bOk;
    bOk = fn_bWriteDictionaryFixture(root, "English", "DIC_MNU", "DIC_MNU", {fn_stMenuPagesDictionarySection()}) && bOk;
    bOk = fn_bWriteLoadingImage(root, fn_a_uwLoadingPattern(fn_uwDefaultLoadingPixel)) && bOk;
    bOk = fn_bWriteProgressScreen(root, fn_stProgressScreen()) && bOk;
    bOk = fn_bWriteFile(root / "Databin" / "Sound" / "bnk_0.BNM", fn_a_ucDefaultBank()) && bOk;
    bOk = fn_bWriteDataFileFixture(root / "Databin" / "Scripts", k_lKindCameraModes, fn_ulDataKindKey(k_lKindCameraModes),
                                   fn_a_ucCameraModesFile(fn_a_a_ucDefaultCameraModes())) && bOk;
    bOk = fn_bWriteTrack(root, fn_stOvalTrack()) && bOk;
    bOk = fn_bWriteTrack(root, fn_stHillsTrack()) && bOk;
    bOk = fn_bWriteDefaultCars(root) && bOk;
    bOk = fn_bWriteDefaultCarParameters(root) && bOk;
    // The names come from the same functions as the tracks written above, so the sound data
    // follows a renamed track.
    bOk = fn_bWriteDefaultSoundData(root, {fn_stOvalTrack().szName, fn_stHillsTrack().szName}) && bOk;
    bOk = fn_bWriteDefaultSimuParams(root) && bOk;
    bOk = fn_bWriteStartIntroStream(root) && bOk;
    bOk = fn_bWriteStartIntroSet(root) && bOk;
    bOk = fn_bWriteDefaultVideos(root, {"English"}) && bOk;
    bOk = fn_bWriteGameIcon(root) && bOk;
    return bOk;
}
