// tools/dataset/records_writer.cpp — race-end texts and track ids of the default set.
#include "records_writer.h"
#include "dataconst.h"
#include "datafile_writer.h"
#include "world_writer.h"

// Appends after the entries already in the section and checks for no duplicates, so a second call
// on the same section adds the five texts again.
void fn_vAddRaceEndTransitTexts(tdstDicFixtureSection& stTransit)
{
    // The list type is spelled out because a range-for cannot deduce it from nested braces.
    for (const tdstDicFixtureEntry& st : std::initializer_list<tdstDicFixtureEntry>{
             {"GAMEOVR", "GAME OVER"}, {"TIMEOUT", "TIME OUT"}, {"LFTRACE", "LEFT THE RACE"},
             {"NEWRCER", "NEW RACE RECORD"}, {"NEWLAPR", "NEW LAP RECORD"}})
        stTransit.a_stEntries.push_back(st);
}

int32_t fn_lDefaultTrackId(const std::string& szTrack)
{
    // The match is exact and case-sensitive: any other name, even an empty one, gets 5.
    return szTrack == "Oval" ? 4 : 5;
}

#include <fstream>

std::vector<uint8_t> fn_a_ucStartIntroStream()
{
    constexpr int32_t k_lFrames = 62, k_lSide = 128;
    std::vector<uint8_t> a_uc;
    // The size_t cast comes first so the whole product is computed in that type: 62 * 128 * 128 *
    // 2 = 2031616 bytes.
    a_uc.reserve(size_t(k_lFrames) * k_lSide * k_lSide * 2);
    for (int32_t f = 0; f < k_lFrames; ++f) {
        // Both values must fit their 565 fields, as nothing masks them: red falls from 31 to 1,
        // green rises from 0 to 61 (limit 63).
        const uint32_t ulRed = uint32_t(31 - f / 2), ulGreen = uint32_t(f);
        const int32_t lRadius = 60 - f;
        for (int32_t y = 0; y < k_lSide; ++y)
            for (int32_t x = 0; x < k_lSide; ++x) {
                const int32_t dx = x - 64, dy = y - 64;
                // Squared distances avoid a root. The dark disc shrinks by a pixel per frame:
                // radius 60 at f = 0, 10 at f = 50.
                const bool bRing = dx * dx + dy * dy >= lRadius * lRadius;
                const uint16_t uw = bRing ? uint16_t((ulRed << 11) | (ulGreen << 5) | 4u) : uint16_t(0x0841);
                // Low byte first, whatever the host's byte order.
                a_uc.push_back(uint8_t(uw & 0xFF));
                a_uc.push_back(uint8_t(uw >> 8));
            }
    }
    return a_uc;
}

bool fn_bWriteStartIntroStream(const std::filesystem::path& root)
{
    const std::filesystem::path folder = root / "Databin" / "Textures";
    std::error_code ec;
    // With ec this does not throw; a folder that could not be made shows up as a failed stream and
    // a false result.
    std::filesystem::create_directories(folder, ec);
    const std::vector<uint8_t> a_uc = fn_a_ucStartIntroStream();
    std::ofstream stOut(folder / "StartIntro.565", std::ios::binary | std::ios::trunc);
    stOut.write(reinterpret_cast<const char*>(a_uc.data()), std::streamsize(a_uc.size()));
    return bool(stOut);
}

bool fn_bWriteStartIntroSet(const std::filesystem::path& root)
{
    constexpr long k_lKindStartIntro = 42;
    tdstTextureProjectSpec stProject;
    stProject.szName = "StartIntro";
    tdstPageSpec stPage;
    tdstTextureSpec stFrame;
    stFrame.szName = "frame", stFrame.szSecondName = "frame";
    stFrame.x0 = 0, stFrame.y0 = 0, stFrame.x1 = 127, stFrame.y1 = 127, stFrame.wIndex16 = 0;
    stFrame.ulFlags = 1;                // a colour texture: the frames replace its pixels
    stPage.a_stTextures = {stFrame};
    stPage.a_ucPixels.assign(k_ulTexturePageBytes, 0);
    stProject.a_stPages.push_back(std::move(stPage));
    // The same kind goes to the writer and to the key lookup, so the two must change together.
    return fn_bWriteDataFileFixture(root / "Databin" / "Textures", k_lKindStartIntro, fn_ulDataKindKey(k_lKindStartIntro),
                                    fn_a_ucTextureProject(stProject));
}
