// tools/dataset/hud_writer.h — the HUD, menu, shop and driver data files,
// field by field: the HUD dressing, transition scripts, the track map, the
// upgrade shop, track information, competitors and drivers; and the
// default set's own of each. Writers give the plain (unscrambled) bytes.
#pragma once
#include "world_writer.h"

#include <array>
#include <cstdint>
#include <filesystem>
#include <string>
#include <utility>
#include <vector>

struct tdstDicFixtureSection;
struct tdstTrackDescription;

struct tdstSpriteSetSpec {
    std::string szName, szTextureSet;
    std::vector<std::pair<uint8_t, std::string>> a_stSprites;   // id, texture name
};
// The layout tables at the end of habille.bin, each record as its words and texts.
struct tdstHudTablesSpec {
    std::vector<std::pair<std::string, std::array<int32_t, 5>>> a_stFades;
    std::vector<std::pair<std::string, std::array<int32_t, 18>>> a_stFrames;
    std::vector<std::pair<std::string, std::array<int32_t, 2>>> a_stFocaboxes, a_stWinclips;
    std::vector<std::pair<std::string, std::array<std::string, 5>>> a_stLangages;
    struct Text {
        std::string szName;
        std::array<int32_t, 8> a_lPoints{};
        int32_t lAlign = 1;
        std::string szFont;
        int32_t lLangage = -1;
        std::string szText;
        int32_t lFade = -1, lFrame = -1;
    };
    std::vector<Text> a_stTexts;
};
struct tdstHabilleSpec {
    std::vector<tdstTextureProjectSpec> a_stProjects;
    std::vector<tdstSpriteSetSpec> a_stSets;
    tdstHudTablesSpec stTables;
};
void fn_vPutSpriteSet(ByteWriter& stOut, const tdstSpriteSetSpec& stSet);
std::vector<uint8_t> fn_a_ucHabilleFile(const tdstHabilleSpec& stHabille);

struct tdstTransitionSpec {
    std::array<int32_t, 12> a_lHead{};  // kind (0 text), time, life, sleep, intensities, colours
    std::array<int32_t, 11> a_lBody{};  // rectangles: the first 8
    std::string szFont, szKey;          // texts
};
std::vector<uint8_t> fn_a_ucTransitionScript(const std::vector<tdstTransitionSpec>& a_stElements);

std::vector<uint8_t> fn_a_ucMap3DFile(const tdstTextureProjectSpec& stProject, const tdstObjectSpec& stObject);
// The menu's track map: the road's ribbon along the track's centre line,
// flat, centred and scaled to lie within k_lTrackMapRadius world units.
struct tdstTrackDescription;
constexpr int32_t k_lTrackMapRadius = 6;
tdstObjectSpec fn_stTrackMapObject(const tdstTrackDescription& stTrack);

struct tdstUpgradeSpec {
    std::string szKey;
    std::string szWords;                // what the shop calls it (dictionary section INV)
    uint8_t ucKind = 1, ucAvailability = 1, ucLevel = 1;
    int32_t lPrice = 0, lValue = 0;
    std::string szDecoration = "NONE";
    std::array<float, 4> a_fValues{};   // grip, acceleration, speed, brake
    tdstObjectSpec stObject;            // written for kinds 1, 2, 3 and 5
};
std::vector<uint8_t> fn_a_ucUpgradeFile(const std::vector<tdstUpgradeSpec>& a_stItems);

struct tdstTrackInfoSpec {
    std::string szFullName, szCountry;
    int32_t lFlags = 0, lInfoValue = 0, lId = 0, lLaps = 0;
    std::array<int32_t, 6> a_lValues{};
};
std::vector<uint8_t> fn_a_ucTrackInfoFile(const tdstTrackInfoSpec& stInfo);

struct tdstCompetitorSpec {
    std::string szCarName, szFirstText, szSecondText;
    uint8_t ucByte576 = 0, ucByte577 = 0;
    int32_t lValue580 = 0;
    uint8_t ucFlags = 0;
};
std::vector<uint8_t> fn_a_ucCompetitorFile(const std::vector<tdstCompetitorSpec>& a_stRecords);

struct tdstPilotSpec {
    std::string szName, szSecondName;
    int32_t lId = -1;
    std::array<uint8_t, 3> a_ucLevels{12, 1, 12};
    int32_t lWord296 = 50;
    uint8_t ucByte300 = 0, ucByte301 = 50;
    int32_t lWord304 = 2000;
    std::vector<int32_t> a_lListA{0}, a_lListB{0};    // 1 to 3 values
    std::array<int32_t, 6> a_lVectors{};
};
std::vector<uint8_t> fn_a_ucPilotFile(const std::vector<tdstPilotSpec>& a_stPilots);

// The default set. Per track: habille.bin, map3d.bin, trkinfo.bin,
// comp.bin and the four driver files, appended to the track's files.
void fn_vAppendHudTrackFiles(const tdstTrackDescription& stTrack,
                             std::vector<std::pair<long, std::vector<uint8_t>>>& a_stFiles);
tdstHabilleSpec fn_stDefaultHabille();
std::vector<tdstUpgradeSpec> fn_a_stDefaultUpgrades();
std::vector<tdstCompetitorSpec> fn_a_stDefaultCompetitors();
std::vector<tdstPilotSpec> fn_a_stDefaultPilots(long lKind);
tdstTrackInfoSpec fn_stDefaultTrackInfo(const std::string& szTrack);
// The groups' transition scripts, by group (0 none).
std::vector<tdstTransitionSpec> fn_a_stDefaultTransitions(int32_t lGroup);
// Common: upgtexprj.bin, upg.bin and the transition scripts in Databin\Scripts.
bool fn_bWriteHudCommonFiles(const std::filesystem::path& root);
// The game dictionary's sections these files need: "TRANSIT" and "INV".
std::vector<tdstDicFixtureSection> fn_a_stHudDictionarySections();
