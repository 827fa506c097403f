// base/data/options.cpp — INI options and game-mode set-up.
#include "options.h"
#include "datapath.h"
#include "folders.h"
#include "win32_file.h"
#include <cstdio>
#include <strings.h>

// Keeps the option words, the game mode and the race type as globals for other layers to read, and
// fills the option words from DMR.ini. A read walks the switch table, setting or clearing one bit
// for each key, then strips the bits the renderer cannot support, so that masking has to come
// last. The set-up of a game mode and the preferences touch none of these globals: they go back to
// the caller in a struct, and applying them is the caller's step.
uint32_t g_ulTrackOptions = 0;

void fn_vSetTrackOptions(uint32_t ulOptions) { g_ulTrackOptions = ulOptions; }
uint32_t g_ulPlayerCarOptions = 0;
uint32_t g_ulOtherCarsOptions = 0;
tdstGameMode g_stGameMode = {};
uint32_t g_a_ulRaceType[2] = {0, 1};

// fn_bSplitScreen tests bits 17 and 18 of the first value, so 0x20000 asks for two viewports. The
// 16-bit race types from fn_stGetGameModeSetup cannot carry those bits.
void fn_vSetRaceType(uint32_t ulFirst, uint32_t ulSecond)
{
    g_a_ulRaceType[0] = ulFirst;
    g_a_ulRaceType[1] = ulSecond;
}

namespace {

// Ties one INI switch to one bit; the pointer to the word lets a single loop serve all three
// option words.
struct tdstOptionKey {
    const char* szKey;
    const char* szDefault;
    uint32_t* p_ulWord;
    uint32_t ulBit;
};

// In the order they are read.
const tdstOptionKey k_a_stGraphicsKeys[] = {
    {"TRACK_ShowParticles", "ON", &g_ulTrackOptions, 1u << 0},
    {"TRACK_ShowAnimatedTextures", "ON", &g_ulTrackOptions, 1u << 1},
    {"USE_CompositeTexture", "ON", &g_ulTrackOptions, 1u << 5},
    {"TRACK_ShowFog", "On", &g_ulTrackOptions, 1u << 3},
    {"USE_16x9", "ON", &g_ulTrackOptions, 1u << 9},
    {"PLAYERCAR_ShowSparks", "ON", &g_ulPlayerCarOptions, 1u << 0},
    {"PLAYERCAR_ShowTurboEffect", "ON", &g_ulPlayerCarOptions, 1u << 1},
    {"PLAYERCAR_ShowSkidMarks", "ON", &g_ulPlayerCarOptions, 1u << 2},
    {"PLAYERCAR_ShowGroundReflections", "ON", &g_ulPlayerCarOptions, 1u << 6},
    {"OTHERCARS_ShowSparks", "ON", &g_ulOtherCarsOptions, 1u << 0},
    {"OTHERCARS_ShowTurboEffect", "ON", &g_ulOtherCarsOptions, 1u << 1},
    {"OTHERCARS_ShowSkidMarks", "ON", &g_ulOtherCarsOptions, 1u << 2},
    {"OTHERCARS_ShowChrome", "ON", &g_ulOtherCarsOptions, 1u << 3},
    {"OTHERCARS_ShowSprites", "ON", &g_ulOtherCarsOptions, 1u << 4},
    {"OTHERCARS_ShowTransparency", "ON", &g_ulOtherCarsOptions, 1u << 5},
    {"OTHERCARS_ShowGroundReflections", "ON", &g_ulOtherCarsOptions, 1u << 6},
    {"OTHERCARS_ShowSimplifiedCars", "OFF", &g_ulOtherCarsOptions, 1u << 7},
};

// These are positions in the capability byte, not in the option words, even where the two agree.
constexpr uint8_t k_ucCapsChrome = 1u << 3;
constexpr uint8_t k_ucCapsBlending = 1u << 2;
constexpr uint8_t k_ucCapsComposite = 1u << 5;
// Nitro effect, lights, transparency and ground reflections need blending.
constexpr uint32_t k_ulCarBlendingBits = (1u << 1) | (1u << 4) | (1u << 5) | (1u << 6);

} // namespace

void fn_vGetMainIniPath(char* szDestination, size_t ulSize)
{
    int iLength = std::snprintf(szDestination, ulSize, "%sDMR.ini", g_szInstallDir);
    // snprintf returns the length it wanted, so a result of ulSize or more means the path was cut.
    // An empty path replaces it, since a cut one could name another file.
    if (iLength < 0 || size_t(iLength) >= ulSize) szDestination[0] = '\0';
}

bool fn_bReadGraphicsSwitch(const char* szIni, const char* szKey, const char* szDefault)
{
    char szValue[16] = "";
    // The width 15 leaves room for the terminator in the 16 bytes; change both together.
    fn_lReadIniValue("GRAPHICS", szKey, szDefault, "%15s", szValue, szIni);
    if (strcasecmp(szValue, "ON") == 0) return true;
    // Anything but ON is off, as it always was; a value that is neither is named.
    if (strcasecmp(szValue, "OFF") != 0)
        w32::fn_vSayIniValueOnce(szIni, "GRAPHICS", szKey, szValue, "is neither ON nor OFF; the game takes it as OFF");
    return false;
}

void fn_vReadGraphicsOptions(uint8_t ucEngineCapsFlags)
{
    char szIni[600];
    fn_vGetMainIniPath(szIni, sizeof szIni);
    for (const tdstOptionKey& stKey : k_a_stGraphicsKeys) {
        // Only bits named in the table change, so other bits in the words survive a new read.
        if (fn_bReadGraphicsSwitch(szIni, stKey.szKey, stKey.szDefault)) *stKey.p_ulWord |= stKey.ulBit;
        else *stKey.p_ulWord &= ~stKey.ulBit;
    }
    if (!(ucEngineCapsFlags & k_ucCapsChrome)) {
        // The player's car has no chrome key in the table, so this bit can be cleared here but not
        // set.
        g_ulPlayerCarOptions &= ~(1u << 3);
        g_ulOtherCarsOptions &= ~(1u << 3);
    }
    if (!(ucEngineCapsFlags & k_ucCapsBlending)) {
        g_ulPlayerCarOptions &= ~k_ulCarBlendingBits;
        g_ulOtherCarsOptions &= ~k_ulCarBlendingBits;
        g_ulTrackOptions &= ~(1u << 0);
    }
    if (!(ucEngineCapsFlags & k_ucCapsComposite)) g_ulTrackOptions &= ~(1u << 5);
}

tdstGameModeSetup fn_stGetGameModeSetup(uint8_t ucFirstByte, uint8_t ucFourthByte, uint8_t ucTotal,
                                        bool bRouteAvailable)
{
    tdstGameModeSetup stSetup = {};
    // Low three bits, read as a signed 3-bit number.
    const int iMode = int(ucFirstByte & 7u) >= 4 ? int(ucFirstByte & 7u) - 8 : int(ucFirstByte & 7u);
    // Sign-extended like the mode: 0x11 gives mode 1 and kind 2, while 0x07 gives mode -1 and ends
    // in the default case.
    const int iTimeAttackKind = int((ucFirstByte >> 3) & 7u) >= 4 ? int((ucFirstByte >> 3) & 7u) - 8
                                                                   : int((ucFirstByte >> 3) & 7u);
    stSetup.bSetCounts = !(ucFourthByte & (1u << 1));
    stSetup.ucHumans = 1;
    switch (iMode) {
    case 0:
        stSetup.bKnownMode = true;
        stSetup.uwRaceType[0] = 1;
        stSetup.uwRaceType[1] = 1;
        // The total includes the player, so 6 gives 5 computers. Testing for at least 1 also keeps
        // 0 - 1 from wrapping to 255.
        if (bRouteAvailable && ucTotal >= 1) {
            stSetup.ucTotal = ucTotal;
            stSetup.ucComputers = uint8_t(ucTotal - 1);
        } else {
            stSetup.ucTotal = 1;
        }
        break;
    case 1:
        stSetup.bKnownMode = true;
        stSetup.uwRaceType[0] = 516;
        stSetup.uwRaceType[1] = 4;
        stSetup.bSetTraffic = true;
        stSetup.ucExtraSlots = 1;
        stSetup.bSetGhost = true;
        // The total below stays 2 whether or not the ghost races.
        stSetup.bGhostInRace = iTimeAttackKind == 2;
        stSetup.ucTotal = 2;                    // the player and the ghost
        break;
    case 2:
    case 3:
        stSetup.bKnownMode = true;
        stSetup.uwRaceType[0] = 2;
        stSetup.uwRaceType[1] = 2;
        stSetup.bSetTraffic = true;
        // Fixed field of six: the preferences' count and the route are not consulted here.
        stSetup.ucTrafficLevel = 2;
        stSetup.ucComputers = 5;
        stSetup.ucTotal = 6;
        break;
    default:
        stSetup.bSetCounts = false;
        break;
    }
    return stSetup;
}

void fn_vReadPreferenceValues(tdstPreferences* p_stPreferences)
{
    char szIni[600];
    fn_vGetMainIniPath(szIni, sizeof szIni);
    p_stPreferences->szTrack[0] = '\0';
    if (fn_lReadIniValue("PREFERENCES", "TRACK", "HOLLY", "%255s", p_stPreferences->szTrack, szIni) < 1)
        p_stPreferences->szTrack[0] = '\0';
    long lPlayers = 6;
    if (fn_lReadIniValue("PREFERENCES", "NUMBER OF PLAYERS", "6", "%ld", &lPlayers, szIni) < 1) lPlayers = 6;
    // Clamped to 0..22, so 30 becomes 22. In mode 0 a count of 0 means the player alone.
    p_stPreferences->lPlayers = lPlayers < 0 ? 0 : (lPlayers > 22 ? 22 : lPlayers);
}

void fn_vOptionsNoOp() {}
