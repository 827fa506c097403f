// platform/menu/api/menusettings.h — tdstMenuSettings, the one block through
// which the game and the menu engine library share state. The library owns
// it; the game gets its address from Menu_fn_vGetMenuSettings. Both sides
// include this header and address fields by name. Widths are the game's;
// pointers are native. Gaps the game never touches are kept as unused bytes
// so the record reads like the menus' own layout.
#pragma once
#include <cstddef>
#include <cstdint>

constexpr int k_lMenuSavedCarsMax = 30;
constexpr int k_lMenuInputDevicesMax = 16;
constexpr int k_lMenuControlActions = 9;
constexpr int k_lMenuOpponentsMax = 5;
// A network session's computer opponents: the lobby's opponent table holds six.
constexpr int k_lMenuNetOpponentsMax = 6;
constexpr int k_lMenuSessionsMax = 16;
constexpr int k_lMenuLobbyPlayersMax = 6;
constexpr int k_lMenuKQCarRecords = 5;
// A player's stored part resistance at or above its level's whole stands for
// the whole: what the menus keep for a part no race has worn.
constexpr uint16_t k_uwWholeResistance = 0xFFFF;

// One input device as the control pages show it.
struct tdstMenuInputDevice {
    char szName[32];
    uint8_t ucPresent;
    uint8_t a_ucUnused33[3];
    int32_t lNbAxes;
    char a_szAxisNames[8][32];
    int32_t lNbButtons;
    char a_szButtonNames[32][32];
    uint8_t ucForceFeedback;
    uint8_t a_ucUnused1325[3];
    int32_t lDeviceKind;         // 5 joystick of type 2, 2 type 3, else 1
};
static_assert(sizeof(tdstMenuInputDevice) == 1332);

// One configurable control action: a key, an axis with direction and
// inversion, or a button.
struct tdstMenuControlBinding {
    int32_t lDevice;
    int32_t lJoystick;
    int32_t lAxis;
    int32_t lAxisDirection;
    int32_t lInverted;
    int32_t lButton;             // -1 none
    int32_t lKeyScanCode;
};
static_assert(sizeof(tdstMenuControlBinding) == 28);

// A championship opponent, in racer-slot order.
struct tdstMenuOpponent {
    int32_t lMoney;
    int32_t lCarId;
    char szName[32];
    char szSecondName[32];
    uint8_t a_ucDamageLevels[12];
    int32_t lNitroReserve;
    int32_t lDamageValue;
    uint8_t a_ucUnused92[4];
    uint8_t a_ucFittedParts[5];
    uint8_t ucOption0;
    uint8_t ucOption2;
    uint8_t ucOption1;
    uint8_t ucTyreLevel;
    uint8_t ucPreparationLevel;
    uint8_t ucNitroLevel;
    uint8_t ucUnused107;
};
static_assert(sizeof(tdstMenuOpponent) == 108);

// A network session being set up, joined or listed.
struct tdstMenuSession {
    uint8_t a_ucUnused0[4];
    char szName[41];
    uint8_t ucMaxPlayers;        // 0 means 8
    uint8_t ucLobbyPlayers;
    uint8_t ucOpponents;
    uint8_t ucGameMode;          // 1 championship rules, 0 single race
    uint8_t a_ucUnused49[3];
    int32_t lRaceValue;
    int32_t lDamageOn;
    int32_t lMirrored;
    int32_t lReversed;
    int32_t lOption4;
    int32_t lOption5;
    uint8_t a_ucUnused76[4];
};
static_assert(sizeof(tdstMenuSession) == 80);

struct tdstMenuLobbyPlayer {
    char szName[16];
    uint8_t ucReady;
    uint8_t a_ucUnused17[3];
    int32_t lCarId;
    int32_t lPlayerId;           // -1 empty
};
static_assert(sizeof(tdstMenuLobbyPlayer) == 28);

struct tdstMenuSettings {
    // Header, player and shop values.
    const char* p_szInstallDir;
    char szPlayerName[32];
    char szNetPlayerName[32];
    int32_t lMoney;
    int32_t lChampionshipStartMoney;
    int32_t lHighestCup;
    int32_t a_lDamageLevels[12];
    int32_t lDamageValue;
    char szSecondName[256];
    uint8_t ucGameKind;          // 3 championship, 4 single race, 6 time attack
    uint8_t ucTimeAttackVariant;
    uint8_t a_ucUnused390[2];

    // Catalogues (element layouts belong to the menu data fill).
    void* p_stMenuCars;
    void* p_stCarParts;
    void* p_stUpgradeItems;
    void* p_stUpgradeType1;
    void* p_stUpgradeNitro;
    void* p_stUpgradeType2;
    void* p_stUpgradeOther;
    void* p_stMenuTracks;
    char a_szSavedCars[k_lMenuSavedCarsMax][256];
    int32_t lNitroPrice;         // 10 units of nitro reserve
    int32_t lRepairPrice;        // one damage point
    int32_t lNbCars;
    int32_t lNbSavedCars;
    int32_t lNbUpgradeType1;
    int32_t lNbUpgradeNitro;
    int32_t lNbUpgradeItems;
    int32_t lNbUpgradeOther;
    int32_t lNbTracks;
    int32_t lNbCarParts;

    // Race choices of the local player.
    int32_t lChosenCar;
    int32_t lMenuSelection0;     // -1 at every menu start
    uint8_t a_ucUnused8152[4];
    int32_t lMenuSelection1;     // -1 at every menu start
    int32_t lMenuSelection2;     // -1 at every menu start
    int32_t lChosenTrack;        // -1 none; only the low byte is used
    int32_t lChampionshipTrack;
    int32_t lChampionshipFirstTrack;
    uint8_t a_ucFittedParts[5];
    uint8_t ucCarOption0;
    uint8_t ucCarOption2;
    uint8_t ucCarOption1;
    int32_t lCarOption1Race;
    uint8_t ucTyreLevel;
    uint8_t ucPreparationLevel;
    uint8_t ucNitroLevel;
    uint8_t ucUnused8191;
    int32_t lNitroReserve;
    int32_t lMenuValue0;         // 0 at every menu start
    uint8_t a_ucUnused8200[4];
    int32_t lMenuValue1;         // 100 at every menu start
    int32_t lMenuValue2;         // 100 at every menu start
    int32_t lWeather;
    int32_t lChosenSkin;
    int32_t lLastPrize;
    int32_t lChampionshipRaceValue;
    int32_t lChampionshipStanding;
    void* p_stChampionship;
    void* p_stTrackTable;
    int32_t lEveryRaceOpen;
    int32_t lNbInputDevices;
    tdstMenuInputDevice a_stInputDevices[k_lMenuInputDevicesMax];

    // Controls, force feedback and sound.
    tdstMenuControlBinding a_stControls[k_lMenuControlActions];
    uint8_t a_ucUnused29812[28];
    uint8_t ucInputDeviceChoice; // 1 wheel, 2 analog joystick, 3 digital pad
    uint8_t ucGameOption6;
    uint8_t ucControlOption;
    uint8_t ucUnused29843;
    int32_t lControlSetting0;    // percentage 0-100
    int32_t lControlSetting1;    // percentage 0-100
    uint8_t ucForceFeedback;
    uint8_t a_ucUnused29853[3];
    uint16_t uwForceFeedbackStrength;
    uint8_t a_ucUnused29858[2];
    int32_t a_lForceFeedbackGains[4]; // steering, impacts, surface, centring
    int32_t lEffectsVolume;
    int32_t lEffectsMuted;
    int32_t lMusicVolume;
    int32_t lMusicMuted;
    int32_t lCarVolume;
    int32_t lCarMuted;
    uint8_t ucSwapSpeakers;
    uint8_t a_ucUnused29901[3];
    uint8_t ucSpeakerConfig;
    uint8_t a_ucUnused29905[39];

    // Championship opponents.
    tdstMenuOpponent a_stOpponents[k_lMenuOpponentsMax];

    // Single-race choices.
    int32_t lChosenGhost;
    int32_t lNbOpponents;
    uint8_t ucDifficulty;
    uint8_t a_ucUnused30493[3];
    uint8_t ucReversed;
    uint8_t a_ucUnused30497[3];
    int32_t lMirrored;
    uint8_t a_ucUnused30504[4];
    int32_t lDamageOn;

    // Network session, connection and lobby.
    tdstMenuSession stSession;
    tdstMenuSession stSavedSession;
    uint8_t ucNbSessions;
    uint8_t a_ucUnused30673[3];
    tdstMenuSession a_stSessions[k_lMenuSessionsMax];
    uint8_t ucChosenSession;
    uint8_t ucConnectionKind;    // 0 local, 1-4 network kinds, 5 online service
    uint8_t ucUnused31958;
    uint8_t a_ucConnectionAvailable[5];
    char szPhoneNumber[20];
    uint8_t ucNbPhoneNumbers;
    char a_szPhoneNumbers[10][20];
    uint8_t ucUnused32185;
    uint8_t a_ucSerialOptions[5];
    uint8_t ucNbHostAddresses;
    char szHostAddress[16];
    char a_szHostAddresses[16][16];
    uint8_t a_ucUnused32464[8];
    uint8_t a_ucSessionFlags[8];
    uint8_t ucJoiner;
    uint8_t ucSelectedLobbyEntry;
    uint8_t a_ucUnused32482[2];
    tdstMenuLobbyPlayer a_stLobbyPlayers[k_lMenuLobbyPlayersMax];
    uint16_t uwKickPlayerId;
    uint8_t a_ucUnused32654[2];
    char szChatLine[244];
    int32_t lLobbyDataComplete;
    int32_t lLobbyRefresh;
    int32_t lNetSessionActive;
    int32_t lConnectionChosen;
    int32_t lSessionHighestCup;
    uint8_t a_ucUnused32920[4];
    int32_t lNetErrorText;
    int32_t lLobbyLaunched;
    uint8_t a_ucUnused32932[2616];

    // Online-service car records.
    uint8_t a_ucKQCarRecords[k_lMenuKQCarRecords][76];
    int32_t a_lKQCarValues[k_lMenuKQCarRecords];
    int32_t lChangedCarRecord;
    uint8_t ucLocalCarRecord;
    uint8_t a_ucUnused35953[15];
    int32_t lNetChosenTrack;
    uint8_t ucMenuDataFilled;
    uint8_t a_ucUnused35973[7];
    int32_t lCatalogueValue;     // 0, written with the catalogue refresh
    int32_t lCataloguePrice;

    // Fields the race and car code read that have no place above; new
    // fields go after these, and no range is ever reused.
    uint16_t a_uwResistance[12]; // integer parts; k_uwWholeResistance: not worn
    uint8_t ucSparksLocal;       // bit 0: collision sparks on the local humans' cars
    uint8_t ucSparksOthers;      // bit 0: on every other car
    uint8_t ucHudMph;
    uint8_t ucDisplayChoice;
    uint8_t ucAutomaticGearbox;
    uint8_t a_ucUnused36017[3];
    int32_t a_lAnalogSteering[2]; // 0..100
    int32_t a_lUpgradeGroupPrices[4][4];
    int32_t a_lNitroLevelPrices[5];
    int32_t a_lPreparationLevelPrices[4];
    int32_t a_lTyreLevelPrices[4];
};

// Between pointers the fields keep the menus' own spacing.
#define DM_SETTINGS_SPAN(from, to) (offsetof(tdstMenuSettings, to) - offsetof(tdstMenuSettings, from))
static_assert(DM_SETTINGS_SPAN(szPlayerName, ucTimeAttackVariant) == 389 - 4);
static_assert(DM_SETTINGS_SPAN(a_szSavedCars, lChosenCar) == 8144 - 424);
static_assert(DM_SETTINGS_SPAN(lChosenCar, lEveryRaceOpen) == 8240 - 8144 + 8); // two pointers widened
static_assert(DM_SETTINGS_SPAN(lEveryRaceOpen, a_stControls) == 29560 - 8240);
static_assert(DM_SETTINGS_SPAN(a_stControls, a_stOpponents) == 29944 - 29560);
static_assert(DM_SETTINGS_SPAN(a_stOpponents, stSession) == 30512 - 29944);
static_assert(DM_SETTINGS_SPAN(stSession, ucChosenSession) == 31956 - 30512);
static_assert(DM_SETTINGS_SPAN(ucChosenSession, a_stLobbyPlayers) == 32484 - 31956);
static_assert(DM_SETTINGS_SPAN(a_stLobbyPlayers, lLobbyLaunched) == 32928 - 32484);
static_assert(DM_SETTINGS_SPAN(lLobbyLaunched, a_ucKQCarRecords) == 35548 - 32928);
static_assert(DM_SETTINGS_SPAN(a_ucKQCarRecords, lCataloguePrice) == 35984 - 35548);
static_assert(DM_SETTINGS_SPAN(lCataloguePrice, a_uwResistance) == 35988 - 35984);
#undef DM_SETTINGS_SPAN
