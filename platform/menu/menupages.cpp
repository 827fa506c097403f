// platform/menu/menupages.cpp — the pages as data: each item says what it
// shows and what Enter, Left and Right do with the settings block. Every
// index read from the settings is checked against its table before use.
#include "menupages.h"
#include "menucatalogue.h"
#include "menufont.h"

#include <algorithm>
#include <iterator>
#include <cctype>
#include <cmath>
#include <cstdio>
#include <cstring>

namespace {

enum eItemKind {
    ITEM_NAME,        // the player's name: Enter opens the edit box
    ITEM_MODE,        // Enter sets the game kind and opens the race page
    ITEM_GOTO,        // Enter opens a page
    ITEM_VALUE,       // Left and Right step a settings value
    ITEM_TRACK,       // Left and Right choose the track
    ITEM_CAR,         // Left and Right choose the car
    ITEM_SKIN,        // Left and Right choose the car's skin
    ITEM_VOLUME,      // Left and Right change a sound line's volume
    ITEM_POST,        // Enter posts a code
    ITEM_READY,       // Enter posts the lobby's ready mark (100220 with 1)
    ITEM_START,       // Enter posts the race request and leaves
    ITEM_QUIT,        // Enter posts the quit request and leaves
    ITEM_BACK,        // Enter goes back
    ITEM_INFO,        // shows a value; nothing to act on
    ITEM_NEW_CHAMPIONSHIP, // Enter starts a new championship
    ITEM_GHOST,       // Left and Right choose the ghost to race against (or none)
    ITEM_SHOP,        // Left and Right choose a level, Enter buys it
    ITEM_OPPONENT,    // one championship opponent's line
    ITEM_PRESET,      // Left and Right choose a sound preset, Enter applies it
    ITEM_VOICES,      // Left and Right choose the number of voices
    ITEM_SPEAKERS,    // Left and Right choose two or four speakers, Enter tests them
    ITEM_SOUND_NAME,  // Enter types the player's sound file name
    ITEM_SOUND_PLAY,  // Enter plays the player's sound file
    ITEM_BINDING,     // one control action's binding: Enter waits for the new one, Left and Right invert an axis
    ITEM_CONTROLS_DEFAULT, // Enter gives back the game's own bindings
    ITEM_ADDRESS,     // Enter types the host's address
    ITEM_CHAT,        // Enter types a chat line and sends it
    ITEM_CAR_RECORD,  // one of the online service's five cars: Enter races it
};

enum eValueField {
    FIELD_OPPONENTS, FIELD_DIFFICULTY, FIELD_REVERSED, FIELD_MIRRORED, FIELD_WEATHER, FIELD_DAMAGE,
    FIELD_FF_ON, FIELD_FF_STRENGTH, FIELD_FF_STEERING, FIELD_FF_IMPACTS, FIELD_FF_SURFACE, FIELD_FF_CENTRING,
    // The session's race settings, the host's to choose.
    FIELD_NET_OPPONENTS, FIELD_NET_TRACK, FIELD_NET_WEATHER, FIELD_NET_REVERSED, FIELD_NET_MIRRORED, FIELD_NET_KIND,
    FIELD_NET_DAMAGE,
};
enum eInfoField { INFO_MONEY, INFO_NEXT_TRACK, INFO_SOUND_3D, INFO_CAR_PRICE, INFO_CAR_PERFORMANCE, INFO_BEST_LAP, INFO_BEST_RACE };
// The shop's rows: a level of the upgrade items, an optional part or an
// assistance item, ten units of nitro, or the repair of all damage.
enum eShopRow { SHOP_TYRES, SHOP_PREPARATION, SHOP_NITRO_BOTTLE, SHOP_PARTS, SHOP_ASSISTANCE, SHOP_NITRO, SHOP_REPAIR };

struct tdstItem {
    const char* szKey;      // the dictionary key
    const char* szText;     // shown without a dictionary
    eItemKind eKind;
    int32_t lValue;         // page, game kind, code, field or sound line
};

struct tdstPageDef {
    int32_t lId;
    const char* szKey;
    const char* szTitle;
    const tdstItem* a_stItems;
    int32_t lNbItems;
};

const tdstItem k_a_stMainItems[] = {
    {"NAME", "NAME", ITEM_NAME, 0},
    {"SINGLE_RACE", "SINGLE RACE", ITEM_MODE, 4},
    {"TIME_ATTACK", "TIME ATTACK", ITEM_MODE, 6},
    {"CHAMPIONSHIP", "CHAMPIONSHIP", ITEM_MODE, 3},
    {"NETWORK", "NETWORK", ITEM_GOTO, k_lMenuPageNetwork},
    {"OPTIONS", "OPTIONS", ITEM_GOTO, k_lMenuPageOptions},
    {"QUIT", "QUIT", ITEM_GOTO, k_lMenuPageQuit},
};
const tdstItem k_a_stRaceItems[] = {
    {"TRACK", "TRACK", ITEM_GOTO, k_lMenuPageTrack},
    {"CAR", "CAR", ITEM_GOTO, k_lMenuPageCar},
    {"OPPONENTS", "OPPONENTS", ITEM_VALUE, FIELD_OPPONENTS},
    {"DIFFICULTY", "DIFFICULTY", ITEM_VALUE, FIELD_DIFFICULTY},
    {"REVERSED", "REVERSED", ITEM_VALUE, FIELD_REVERSED},
    {"MIRRORED", "MIRRORED", ITEM_VALUE, FIELD_MIRRORED},
    {"WEATHER", "WEATHER", ITEM_VALUE, FIELD_WEATHER},
    {"DAMAGE", "DAMAGE", ITEM_VALUE, FIELD_DAMAGE},
    {"START", "START", ITEM_GOTO, k_lMenuPageStart},
};
const tdstItem k_a_stTrackItems[] = {
    {"TRACK", "TRACK", ITEM_TRACK, 0},
    {"OK", "OK", ITEM_BACK, 0},
    {"BEST_LAP", "BEST LAP", ITEM_INFO, INFO_BEST_LAP},
    {"BEST_RACE", "BEST RACE", ITEM_INFO, INFO_BEST_RACE},
};
const tdstItem k_a_stCarItems[] = {
    {"CAR", "CAR", ITEM_CAR, 0},
    {"SKIN", "SKIN", ITEM_SKIN, 0},
    {"OK", "OK", ITEM_BACK, 0},
    {"PRICE", "PRICE", ITEM_INFO, INFO_CAR_PRICE},
    {"PERFORMANCE", "PERFORMANCE", ITEM_INFO, INFO_CAR_PERFORMANCE},
    {"MY_CARS", "MY CARS", ITEM_GOTO, k_lMenuPageServiceCars},
};
// The player's cars kept by the online service, one row per record.
const tdstItem k_a_stServiceCarItems[] = {
    {nullptr, "1", ITEM_CAR_RECORD, 0}, {nullptr, "2", ITEM_CAR_RECORD, 1}, {nullptr, "3", ITEM_CAR_RECORD, 2},
    {nullptr, "4", ITEM_CAR_RECORD, 3}, {nullptr, "5", ITEM_CAR_RECORD, 4}, {"BACK", "BACK", ITEM_BACK, 0},
};
const tdstItem k_a_stTimeAttackItems[] = {
    {"TRACK", "TRACK", ITEM_GOTO, k_lMenuPageTrack},
    {"CAR", "CAR", ITEM_GOTO, k_lMenuPageCar},
    {"GHOST", "GHOST", ITEM_GHOST, 0},
    {"REVERSED", "REVERSED", ITEM_VALUE, FIELD_REVERSED},
    {"MIRRORED", "MIRRORED", ITEM_VALUE, FIELD_MIRRORED},
    {"WEATHER", "WEATHER", ITEM_VALUE, FIELD_WEATHER},
    {"START", "START", ITEM_GOTO, k_lMenuPageStart},
};
const tdstItem k_a_stChampionshipItems[] = {
    {"NEW_CHAMPIONSHIP", "NEW CHAMPIONSHIP", ITEM_NEW_CHAMPIONSHIP, 0},
    {"NEXT_RACE", "NEXT RACE", ITEM_GOTO, k_lMenuPageStart},
    {"NEXT_TRACK", "TRACK", ITEM_INFO, INFO_NEXT_TRACK},
    {"CAR", "CAR", ITEM_GOTO, k_lMenuPageCar},
    {"SHOP", "SHOP", ITEM_GOTO, k_lMenuPageShop},
    {"OPPONENTS", "OPPONENTS", ITEM_GOTO, k_lMenuPageOpponents},
    {"MONEY", "MONEY", ITEM_INFO, INFO_MONEY},
    {"BACK", "BACK", ITEM_BACK, 0},
};
const tdstItem k_a_stShopItems[] = {
    {"TYRES", "TYRES", ITEM_SHOP, SHOP_TYRES},
    {"PREPARATION", "PREPARATION", ITEM_SHOP, SHOP_PREPARATION},
    {"NITRO_BOTTLE", "NITRO BOTTLE", ITEM_SHOP, SHOP_NITRO_BOTTLE},
    {"PARTS", "PARTS", ITEM_SHOP, SHOP_PARTS},
    {"ASSISTANCE", "ASSISTANCE", ITEM_SHOP, SHOP_ASSISTANCE},
    {"NITRO", "NITRO", ITEM_SHOP, SHOP_NITRO},
    {"REPAIRS", "REPAIRS", ITEM_SHOP, SHOP_REPAIR},
    {"MONEY", "MONEY", ITEM_INFO, INFO_MONEY},
    {"BACK", "BACK", ITEM_BACK, 0},
};
const tdstItem k_a_stOpponentItems[] = {
    // Numbered, not looked up: the dictionary's short keys would take them
    // all for its OPPONENTS.
    {nullptr, "1", ITEM_OPPONENT, 0}, {nullptr, "2", ITEM_OPPONENT, 1}, {nullptr, "3", ITEM_OPPONENT, 2},
    {nullptr, "4", ITEM_OPPONENT, 3}, {nullptr, "5", ITEM_OPPONENT, 4}, {"BACK", "BACK", ITEM_BACK, 0},
};
const tdstItem k_a_stOptionItems[] = {
    {"MUSIC", "MUSIC", ITEM_VOLUME, 0},
    {"ENGINES", "ENGINES", ITEM_VOLUME, 1},
    {"EFFECTS", "EFFECTS", ITEM_VOLUME, 2},
    {"PRESET", "PRESET", ITEM_PRESET, 0},
    {"VOICES", "VOICES", ITEM_VOICES, 0},
    {"SOUND_3D", "3D SOUND", ITEM_INFO, INFO_SOUND_3D},
    {"SPEAKERS", "SPEAKER TEST", ITEM_SPEAKERS, 0},
    {"PLAYER_SOUND", "PLAYER SOUND", ITEM_SOUND_NAME, 0},
    {"PLAY_SOUND", "PLAY SOUND", ITEM_SOUND_PLAY, 0},
    {"CONTROLS", "CONTROLS", ITEM_GOTO, k_lMenuPageControls},
    {"FORCE_FEEDBACK", "FORCE FEEDBACK", ITEM_GOTO, k_lMenuPageForceFeedback},
    {"BACK", "BACK", ITEM_BACK, 0},
};
// The nine configurable actions in the order the settings block keeps
// their bindings.
const tdstItem k_a_stControlItems[] = {
    {"CTRL_ACCELERATE", "ACCELERATE", ITEM_BINDING, 0}, {"CTRL_BRAKE", "BRAKE", ITEM_BINDING, 1},
    {"CTRL_LEFT", "LEFT", ITEM_BINDING, 2},             {"CTRL_RIGHT", "RIGHT", ITEM_BINDING, 3},
    {"CTRL_NITRO", "NITRO", ITEM_BINDING, 4},           {"CTRL_HANDBRAKE", "HANDBRAKE", ITEM_BINDING, 5},
    {"CTRLGUP", "GEAR UP", ITEM_BINDING, 6},       {"CTRLGDN", "GEAR DOWN", ITEM_BINDING, 7},
    {"CTRL_HORN", "HORN", ITEM_BINDING, 8},             {"CTRL_DEFAULTS", "DEFAULTS", ITEM_CONTROLS_DEFAULT, 0},
    {"BACK", "BACK", ITEM_BACK, 0},
};
const tdstItem k_a_stForceFeedbackItems[] = {
    {"FORCE_FEEDBACK", "FORCE FEEDBACK", ITEM_VALUE, FIELD_FF_ON},
    {"FF_STRENGTH", "STRENGTH", ITEM_VALUE, FIELD_FF_STRENGTH},
    {"FF_STEERING", "STEERING", ITEM_VALUE, FIELD_FF_STEERING},
    {"FF_IMPACTS", "IMPACTS", ITEM_VALUE, FIELD_FF_IMPACTS},
    {"FF_SURFACE", "SURFACE", ITEM_VALUE, FIELD_FF_SURFACE},
    {"FF_CENTRING", "CENTRING", ITEM_VALUE, FIELD_FF_CENTRING},
    {"BACK", "BACK", ITEM_BACK, 0},
};
const tdstItem k_a_stStartItems[] = {
    {"GO", "GO", ITEM_START, 0},
    {"BACK", "BACK", ITEM_BACK, 0},
};
// The network page: the connection (LAN, TCP/IP where there is no IPX),
// hosting (the host page, then the session), joining by the typed address
// (find, then join), the lobby's ready mark, the online service (its
// lobby then takes the same ready mark) and the session's computer
// opponents, which the host chooses.
const tdstItem k_a_stNetworkItems[] = {
    {"NET_LAN", "LAN", ITEM_POST, 100200},
    {"NET_HOST", "HOST", ITEM_POST, 100204},
    {"NET_CREATE", "CREATE SESSION", ITEM_POST, 100205},
    {"NET_FIND", "FIND BY ADDRESS", ITEM_POST, 100227},
    {"NET_JOIN", "JOIN", ITEM_POST, 100206},
    {"NET_READY", "READY", ITEM_READY, 0},
    {"NET_ONLINE", "ONLINE SERVICE", ITEM_POST, 100203},
    {"OPPONENTS", "OPPONENTS", ITEM_VALUE, FIELD_NET_OPPONENTS},
    {"NET_ADDRESS", "ADDRESS", ITEM_ADDRESS, 0},
    {"NET_RACE", "RACE SETTINGS", ITEM_GOTO, k_lMenuPageNetRace},
    {"NET_CHAT", "CHAT", ITEM_GOTO, k_lMenuPageChat},
    {"BACK", "BACK", ITEM_BACK, 0},
};
// What the host chooses for the session's race; a joiner sees it.
const tdstItem k_a_stNetRaceItems[] = {
    {"OPPONENTS", "OPPONENTS", ITEM_VALUE, FIELD_NET_OPPONENTS},
    {"TRACK", "TRACK", ITEM_VALUE, FIELD_NET_TRACK},
    {"WEATHER", "WEATHER", ITEM_VALUE, FIELD_NET_WEATHER},
    {"REVERSED", "REVERSED", ITEM_VALUE, FIELD_NET_REVERSED},
    {"MIRRORED", "MIRRORED", ITEM_VALUE, FIELD_NET_MIRRORED},
    {"RACE_KIND", "RACE KIND", ITEM_VALUE, FIELD_NET_KIND},
    {"DAMAGE", "DAMAGE", ITEM_VALUE, FIELD_NET_DAMAGE},
    {"BACK", "BACK", ITEM_BACK, 0},
};
const tdstItem k_a_stChatItems[] = {
    {"NET_SAY", "SAY", ITEM_CHAT, 0},
    {"BACK", "BACK", ITEM_BACK, 0},
};
const tdstItem k_a_stQuitItems[] = {
    {"QUIT_GAME", "QUIT GAME", ITEM_QUIT, 0},
    {"BACK", "BACK", ITEM_BACK, 0},
};

#define DM_PAGE(id, key, title, items) {id, key, title, items, int32_t(sizeof items / sizeof items[0])}
const tdstPageDef k_a_stPages[] = {
    DM_PAGE(k_lMenuPageMain, "MAIN", "DASHMOOR", k_a_stMainItems),
    DM_PAGE(k_lMenuPageRace, "RACE", "RACE", k_a_stRaceItems),
    DM_PAGE(k_lMenuPageTrack, "TRACK", "TRACK", k_a_stTrackItems),
    DM_PAGE(k_lMenuPageCar, "CAR", "CAR", k_a_stCarItems),
    DM_PAGE(k_lMenuPageOptions, "OPTIONS", "OPTIONS", k_a_stOptionItems),
    DM_PAGE(k_lMenuPageStart, "START", "START", k_a_stStartItems),
    DM_PAGE(k_lMenuPageQuit, "QUIT", "QUIT", k_a_stQuitItems),
    DM_PAGE(k_lMenuPageChampionship, "CHAMPIONSHIP", "CHAMPIONSHIP", k_a_stChampionshipItems),
    DM_PAGE(k_lMenuPageTimeAttack, "TIME_ATTACK", "TIME ATTACK", k_a_stTimeAttackItems),
    DM_PAGE(k_lMenuPageShop, "SHOP", "SHOP", k_a_stShopItems),
    DM_PAGE(k_lMenuPageOpponents, "OPPONENTS", "OPPONENTS", k_a_stOpponentItems),
    DM_PAGE(k_lMenuPageNetwork, "NETWORK", "NETWORK", k_a_stNetworkItems),
    DM_PAGE(k_lMenuPageControls, "CONTROLS", "CONTROLS", k_a_stControlItems),
    DM_PAGE(k_lMenuPageForceFeedback, "FORCE_FEEDBACK", "FORCE FEEDBACK", k_a_stForceFeedbackItems),
    DM_PAGE(k_lMenuPageNetRace, "NET_RACE", "RACE SETTINGS", k_a_stNetRaceItems),
    DM_PAGE(k_lMenuPageChat, "NET_CHAT", "CHAT", k_a_stChatItems),
    DM_PAGE(k_lMenuPageServiceCars, "MY_CARS", "MY CARS", k_a_stServiceCarItems),
};
#undef DM_PAGE

constexpr int32_t k_lStackMax = 16;
constexpr int32_t k_lChatLinesMax = 12;
struct tdstPagesState {
    int32_t lPage = k_lMenuPageMain;
    int32_t lHighlight = 0;
    int32_t a_lStack[k_lStackMax] = {};
    int32_t lNbStacked = 0;
    tdstMenuPageHooks stHooks{};
    int32_t a_lShopLevel[7] = {};     // the level each shop row shows, from 0
    int32_t lPreset = 1;              // 1 or 2
    int32_t lVoices = 2;              // 0, 1 or 2: 8, 12 or 16 voices
    int32_t lVoicesKnown = -1;        // the highest level the game confirmed
    int32_t lSound3D = -1;            // the game's answer: 0 or 1, -1 not yet
    int32_t lFourSpeakers = 0;
    uint8_t a_ucLamps[6] = {};        // speaker lamps 1001473 to 1001478
    char szSoundName[64] = "";
    bool bSessionRan = false;         // the first session opens on the main page
    int32_t lCaptureSlot = -1;        // the binding waiting for its key, axis or button
    int32_t lCaptureHeldKey = 0;      // the key that started the wait, until it is let go
    char szNotice[64] = "";           // what the last binding did, under the control rows
    char a_szChat[k_lChatLinesMax][80] = {};  // received and sent chat lines, oldest first
    int32_t lNbChat = 0;
    // The race choices as the last session left them: the game's menu start
    // sets some back to its defaults, and a player finds them as chosen.
    bool bRaceChoicesKept = false;
    int32_t lTrack = 0, lWeather = 0, lOpponents = 0, lDamageOn = 1;
    uint8_t ucReversed = 0;
};
tdstPagesState s_stPages;

const tdstPageDef& fn_stPage(int32_t lId)
{
    for (const tdstPageDef& stPage : k_a_stPages)
        if (stPage.lId == lId) return stPage;
    return k_a_stPages[0];
}

const char* fn_szLabel(const char* szKey, const char* szText)
{
    if (s_stPages.stHooks.pfnLabel && szKey) {
        const char* szFound = s_stPages.stHooks.pfnLabel(szKey);
        if (szFound && *szFound) return szFound;
    }
    return szText;
}

void fn_vPost(const tdstMenuRequest& stRequest)
{
    if (s_stPages.stHooks.pfnPost) s_stPages.stHooks.pfnPost(stRequest);
}

void fn_vPostCode(int32_t lCode, int32_t lFirst = 0)
{
    tdstMenuRequest st{};
    st.lCode = lCode;
    st.lArgument = lFirst;
    fn_vPost(st);
}

int32_t fn_lNbTracks(const tdstMenuSettings& st)
{
    return st.p_stMenuTracks ? std::max<int32_t>(st.lNbTracks, 0) : 0;
}
int32_t fn_lNbCars(const tdstMenuSettings& st)
{
    return st.p_stMenuCars ? std::max<int32_t>(st.lNbCars, 0) : 0;
}
const tdstMenuCar* fn_p_stChosenCar(const tdstMenuSettings& st)
{
    if (st.lChosenCar < 0 || st.lChosenCar >= fn_lNbCars(st)) return nullptr;
    return &static_cast<const tdstMenuCar*>(st.p_stMenuCars)[st.lChosenCar];
}

// A track record holds five ghosts in each list.
constexpr int32_t k_lGhostEntries = 5;

// One level of a shop row as the shop offers it.
struct tdstShopOffer {
    const char* szName;
    int32_t lPrice;
    bool bOwned;
    int32_t lViewKind;    // the upgrade kind the item view shows, 0 none
};

int32_t fn_lCount(const void* p_v, int32_t lCount, int32_t lMax)
{
    return p_v ? std::clamp<int32_t>(lCount, 0, lMax) : 0;
}

int32_t fn_lShopLevels(const tdstMenuSettings& st, int32_t lRow)
{
    switch (lRow) {
    case SHOP_TYRES: return fn_lCount(st.p_stUpgradeType1, st.lNbUpgradeType1, 3);
    case SHOP_PREPARATION: return fn_lCount(st.p_stUpgradeType2, 2, 2);
    case SHOP_NITRO_BOTTLE: return fn_lCount(st.p_stUpgradeNitro, st.lNbUpgradeNitro, 4);
    case SHOP_PARTS: return fn_lCount(st.p_stCarParts, st.lNbCarParts, k_lMenuCarParts);
    case SHOP_ASSISTANCE: return fn_lCount(st.p_stUpgradeOther, st.lNbUpgradeOther, k_lMenuUpgradeOthers);
    default: return 1;
    }
}

// The nitro the car's bottle holds: the fitted bottle's capacity, 40 without.
int32_t fn_lNitroCapacity(const tdstMenuSettings& st)
{
    const int32_t lLevel = st.ucNitroLevel;
    if (lLevel >= 1 && lLevel <= fn_lShopLevels(st, SHOP_NITRO_BOTTLE))
        return int32_t(static_cast<const tdstMenuUpgradeItem*>(st.p_stUpgradeNitro)[lLevel - 1].fValue);
    return 40;
}

uint8_t* fn_p_ucAssistanceFlag(tdstMenuSettings& st, int32_t lLevel)
{
    // Road map, radar detector, insurance: option bits 0, 2 and 1.
    uint8_t* a_p_ucFlags[3] = {&st.ucCarOption0, &st.ucCarOption2, &st.ucCarOption1};
    return a_p_ucFlags[std::clamp<int32_t>(lLevel, 0, 2)];
}

bool fn_bShopOffer(const tdstMenuSettings& st, int32_t lRow, int32_t lLevel, tdstShopOffer& stOffer)
{
    if (lLevel < 0 || lLevel >= fn_lShopLevels(st, lRow)) return false;
    auto fn_vItem = [&](const void* p_vItems, int32_t lKind, int32_t lHave) {
        const tdstMenuUpgradeItem& stItem = static_cast<const tdstMenuUpgradeItem*>(p_vItems)[lLevel];
        stOffer = {stItem.szName, stItem.lPrice, lHave >= lLevel + 1, lKind};
    };
    switch (lRow) {
    case SHOP_TYRES: fn_vItem(st.p_stUpgradeType1, 1, st.ucTyreLevel); break;
    case SHOP_PREPARATION: fn_vItem(st.p_stUpgradeType2, 2, st.ucPreparationLevel); break;
    case SHOP_NITRO_BOTTLE: fn_vItem(st.p_stUpgradeNitro, 5, st.ucNitroLevel); break;
    case SHOP_PARTS: {
        const tdstMenuPart& stPart = static_cast<const tdstMenuPart*>(st.p_stCarParts)[lLevel];
        stOffer = {stPart.szName, stPart.a_lValues[0], st.a_ucFittedParts[lLevel] != 0, 0};
        break;
    }
    case SHOP_ASSISTANCE: {
        const tdstMenuPart& stPart = static_cast<const tdstMenuPart*>(st.p_stUpgradeOther)[lLevel];
        const uint8_t a_ucFlags[3] = {st.ucCarOption0, st.ucCarOption2, st.ucCarOption1};
        stOffer = {stPart.szName, stPart.a_lValues[0], a_ucFlags[lLevel % 3] != 0, 3};
        break;
    }
    case SHOP_NITRO: stOffer = {"10 UNITS", st.lNitroPrice, st.lNitroReserve >= fn_lNitroCapacity(st), 0}; break;
    case SHOP_REPAIR: {
        // The repair price is one damage level's.
        int64_t llLevels = 0;
        for (const int32_t lLevel : st.a_lDamageLevels) llLevels += std::clamp<int32_t>(lLevel, 0, 3);
        const int64_t llPrice = int64_t(std::max<int32_t>(st.lRepairPrice, 0)) * llLevels;
        stOffer = {"ALL DAMAGE", int32_t(std::min<int64_t>(llPrice, INT32_MAX)), llLevels == 0, 0};
        break;
    }
    default: return false;
    }
    return true;
}

// Pays and fits one shop item; nothing when it is fitted already or the
// money does not reach its price.
void fn_vBuy(tdstMenuSettings& st, int32_t lRow)
{
    const int32_t lLevel = s_stPages.a_lShopLevel[std::clamp<int32_t>(lRow, 0, 6)];
    tdstShopOffer stOffer{};
    if (!fn_bShopOffer(st, lRow, lLevel, stOffer) || stOffer.bOwned || stOffer.lPrice < 0 || stOffer.lPrice > st.lMoney)
        return;
    st.lMoney -= stOffer.lPrice;
    switch (lRow) {
    case SHOP_TYRES: st.ucTyreLevel = uint8_t(lLevel + 1); break;
    case SHOP_PREPARATION: st.ucPreparationLevel = uint8_t(lLevel + 1); break;
    case SHOP_NITRO_BOTTLE: st.ucNitroLevel = uint8_t(lLevel + 1); break;
    case SHOP_PARTS: st.a_ucFittedParts[lLevel] = 1; break;
    case SHOP_ASSISTANCE: *fn_p_ucAssistanceFlag(st, lLevel) = 1; break;
    case SHOP_NITRO: st.lNitroReserve = std::min(std::max<int32_t>(st.lNitroReserve, 0) + 10, fn_lNitroCapacity(st)); break;
    case SHOP_REPAIR: fn_vMarkCarUndamaged(st); break;
    default: break;
    }
}

// The shop's item view shows the highlighted row's item at its level.
void fn_vShowShopItem(const tdstMenuSettings& st)
{
    if (s_stPages.lPage != k_lMenuPageShop) return;
    const int32_t lRow = fn_stPage(k_lMenuPageShop).a_stItems[std::clamp<int32_t>(s_stPages.lHighlight, 0, 8)].lValue;
    tdstShopOffer stOffer{};
    if (fn_stPage(k_lMenuPageShop).a_stItems[std::clamp<int32_t>(s_stPages.lHighlight, 0, 8)].eKind != ITEM_SHOP ||
        !fn_bShopOffer(st, lRow, s_stPages.a_lShopLevel[lRow], stOffer) || stOffer.lViewKind == 0)
        return;
    tdstMenuRequest stItem{};
    stItem.lCode = 100010;
    fn_vSetMenuRequestInt(stItem, 8, s_stPages.a_lShopLevel[lRow]);
    fn_vSetMenuRequestByte(stItem, 12, uint8_t(stOffer.lViewKind));
    fn_vPost(stItem);
}

// The ghosts of the chosen track (its reversed list on a reversed track):
// entries whose file name is set.
const char* fn_szGhostName(const tdstMenuSettings& st, int32_t lGhost)
{
    const int32_t lTrack = st.lChosenTrack & 0xFF;
    if (lGhost < 0 || lGhost >= k_lGhostEntries || lTrack >= fn_lNbTracks(st)) return nullptr;
    const tdstMenuTrack& stTrack = static_cast<const tdstMenuTrack*>(st.p_stMenuTracks)[lTrack];
    const uint8_t* p_ucList = st.ucReversed ? stTrack.a_ucReversedGhosts : stTrack.a_ucGhosts;
    const char* szName = reinterpret_cast<const char*>(p_ucList + size_t(lGhost) * k_lMenuGhostEntrySize);
    return szName[0] ? szName : nullptr;
}

int32_t fn_lNbGhosts(const tdstMenuSettings& st)
{
    int32_t lCount = 0;
    while (lCount < k_lGhostEntries && fn_szGhostName(st, lCount)) ++lCount;
    return lCount;
}

// Asks the game what the sound options page shows: the 3D driver and the
// number of voices each level needs.
void fn_vAskSoundOptions()
{
    s_stPages.lSound3D = -1;
    s_stPages.lVoicesKnown = -1;
    fn_vPostCode(100316);
    for (int32_t lLevel = 0; lLevel < 3; ++lLevel) {
        tdstMenuRequest st{};
        st.lCode = 100323;
        st.lArgument = lLevel;
        fn_vSetMenuRequestInt(st, 8, lLevel);
        fn_vPost(st);
    }
}

void fn_vPostText(int32_t lCode, const char* szText)
{
    tdstMenuRequest st{};
    st.lCode = lCode;
    fn_vSetMenuRequestText(st, 8, szText);
    fn_vPost(st);
}

// The bindings the game gives when the settings block holds none, in the
// block's order: Up, Down, Left, Right, Space, S, A, Z, H.
constexpr int32_t k_a_lDefaultKeys[k_lMenuControlActions] = {0xC8, 0xD0, 0xCB, 0xCD, 0x39, 0x1F, 0x1E, 0x2C, 0x23};
constexpr int32_t k_lEscapeScanCode = 0x01;
// The game hands the menus one code for Enter or Space let go.
constexpr int32_t k_lEnterSpaceReleased = 0xEF;

// A player who has typed no name (or an empty one) races and chats under
// the default one: the race copies this name to the results and records.
const char* fn_szDefaultName()
{
    return "PLAYER";
}

tdstMenuControlBinding fn_stKeyBinding(int32_t lScanCode)
{
    return {0, 0, 0, 0, 0, -1, lScanCode};
}

// An all-zero block: the game binds its own defaults at the race.
bool fn_bControlsEmpty(const tdstMenuSettings& st)
{
    static constexpr tdstMenuControlBinding k_stEmpty{};
    for (const tdstMenuControlBinding& stBinding : st.a_stControls)
        if (std::memcmp(&stBinding, &k_stEmpty, sizeof stBinding) != 0) return false;
    return true;
}

tdstMenuControlBinding fn_stShownBinding(const tdstMenuSettings& st, int32_t lSlot)
{
    return fn_bControlsEmpty(st) ? fn_stKeyBinding(k_a_lDefaultKeys[lSlot]) : st.a_stControls[lSlot];
}

// Two bindings that the same key, button or axis side sets off.
bool fn_bSameInput(const tdstMenuControlBinding& a, const tdstMenuControlBinding& b)
{
    if ((a.lDevice <= 0) != (b.lDevice <= 0)) return false;
    if (a.lDevice <= 0) return a.lKeyScanCode == b.lKeyScanCode;
    if ((a.lButton != -1) != (b.lButton != -1) || a.lJoystick != b.lJoystick) return false;
    if (a.lButton != -1) return a.lButton == b.lButton;
    return a.lAxis == b.lAxis && a.lAxisDirection == b.lAxisDirection;
}

const char* fn_szActionName(int32_t lSlot);

// The new binding of a slot. One that another action holds is swapped: that
// action takes this slot's old binding. Escape pauses the race, so it is
// refused.
void fn_vSetBinding(tdstMenuSettings& st, int32_t lSlot, const tdstMenuControlBinding& stNew)
{
    if (stNew.lDevice <= 0 && stNew.lKeyScanCode == k_lEscapeScanCode) {
        std::snprintf(s_stPages.szNotice, sizeof s_stPages.szNotice, "%s", fn_szLabel("CTRLREF", "ESCAPE PAUSES THE RACE: REFUSED"));
        return;
    }
    if (fn_bControlsEmpty(st))
        for (int32_t i = 0; i < k_lMenuControlActions; ++i) st.a_stControls[i] = fn_stKeyBinding(k_a_lDefaultKeys[i]);
    const tdstMenuControlBinding stOld = st.a_stControls[lSlot];
    s_stPages.szNotice[0] = '\0';
    for (int32_t i = 0; i < k_lMenuControlActions; ++i)
        if (i != lSlot && fn_bSameInput(st.a_stControls[i], stNew)) {
            st.a_stControls[i] = stOld;
            std::snprintf(s_stPages.szNotice, sizeof s_stPages.szNotice, "%s %.30s",
                          fn_szLabel("CTRL_SWAPPED", "SWAPPED WITH"), fn_szActionName(i));
        }
    st.a_stControls[lSlot] = stNew;
}

const char* fn_szActionName(int32_t lSlot)
{
    const tdstItem& stItem = k_a_stControlItems[std::clamp<int32_t>(lSlot, 0, k_lMenuControlActions - 1)];
    return fn_szLabel(stItem.szKey, stItem.szText);
}

// DirectInput scan codes by the names on the keys.
const char* fn_szKeyName(int32_t lCode)
{
    static const struct { int32_t lCode; const char* szName; } k_a_stNames[] = {
        {0x0E, "BACKSPACE"}, {0x0F, "TAB"},      {0x1C, "ENTER"},    {0x1D, "LEFT CTRL"}, {0x2A, "LEFT SHIFT"},
        {0x36, "RIGHT SHIFT"}, {0x38, "LEFT ALT"}, {0x39, "SPACE"},  {0x9C, "PAD ENTER"}, {0x9D, "RIGHT CTRL"},
        {0xB8, "RIGHT ALT"}, {0xC7, "HOME"},     {0xC8, "UP"},       {0xC9, "PAGE UP"},   {0xCB, "LEFT"},
        {0xCD, "RIGHT"},     {0xCF, "END"},      {0xD0, "DOWN"},     {0xD1, "PAGE DOWN"}, {0xD2, "INSERT"},
        {0xD3, "DELETE"},    {0x57, "F11"},      {0x58, "F12"},
    };
    for (const auto& st : k_a_stNames)
        if (st.lCode == lCode) return st.szName;
    static const char k_szRows[] = "1234567890" "QWERTYUIOP" "ASDFGHJKL" "ZXCVBNM";
    static char a_szLetter[2][4];
    static int iNext = 0;
    auto fn_szOne = [](char c) {
        char* sz = a_szLetter[iNext ^= 1];
        sz[0] = c, sz[1] = '\0';
        return static_cast<const char*>(sz);
    };
    if (lCode >= 0x02 && lCode <= 0x0B) return fn_szOne(k_szRows[lCode - 0x02]);
    if (lCode >= 0x10 && lCode <= 0x19) return fn_szOne(k_szRows[10 + lCode - 0x10]);
    if (lCode >= 0x1E && lCode <= 0x26) return fn_szOne(k_szRows[20 + lCode - 0x1E]);
    if (lCode >= 0x2C && lCode <= 0x32) return fn_szOne(k_szRows[29 + lCode - 0x2C]);
    return nullptr;
}

// A binding as the page shows it: the key, the pad's button, or the pad's
// axis with its side and inversion.
void fn_vBindingText(const tdstMenuControlBinding& st, char* szOut, size_t ulSize)
{
    if (st.lDevice <= 0) {
        const int32_t lCode = st.lKeyScanCode & 0xFF;
        if (const char* szName = fn_szKeyName(lCode)) std::snprintf(szOut, ulSize, "KEY %s", szName);
        else if (lCode >= 0x3B && lCode <= 0x44) std::snprintf(szOut, ulSize, "KEY F%d", int(lCode - 0x3A));
        else std::snprintf(szOut, ulSize, "KEY %02X", unsigned(lCode));
    } else if (st.lButton != -1) {
        std::snprintf(szOut, ulSize, "PAD %d BUTTON %d", int(st.lJoystick + 1), int(st.lButton + 1));
    } else {
        std::snprintf(szOut, ulSize, "PAD %d AXIS %d %s%s", int(st.lJoystick + 1), int(st.lAxis + 1),
                      st.lAxisDirection > 0 ? "+" : st.lAxisDirection < 0 ? "-" : "", st.lInverted ? " INV" : "");
    }
}

void fn_vAddChatLine(const char* szName, const char* szText)
{
    if (s_stPages.lNbChat == k_lChatLinesMax) {
        std::memmove(s_stPages.a_szChat[0], s_stPages.a_szChat[1], sizeof s_stPages.a_szChat - sizeof s_stPages.a_szChat[0]);
        --s_stPages.lNbChat;
    }
    std::snprintf(s_stPages.a_szChat[s_stPages.lNbChat++], sizeof s_stPages.a_szChat[0], "%.31s: %.44s", szName, szText);
}

// The views of a page: the car or the track map turning beside the items.
void fn_vShowViews(const tdstMenuSettings& st, int32_t lPage)
{
    if (lPage != k_lMenuPageCar && lPage != k_lMenuPageTrack && lPage != k_lMenuPageShop) return;
    const uint8_t ucType = lPage == k_lMenuPageCar ? 2 : lPage == k_lMenuPageTrack ? 1 : 4;
    // The track map goes below the track page's rows, so the best times stay
    // readable beside it.
    const float fTop = lPage == k_lMenuPageTrack
                           ? float(k_lMenuItemTop + fn_stPage(k_lMenuPageTrack).lNbItems * k_lMenuItemPitch + 8)
                           : 220.0f;
    tdstMenuRequest stCreate{};
    stCreate.lCode = 100003;
    fn_vSetMenuRequestReal(stCreate, 8, 320.0f);
    fn_vSetMenuRequestReal(stCreate, 12, fTop);
    fn_vSetMenuRequestReal(stCreate, 32, 620.0f);
    fn_vSetMenuRequestReal(stCreate, 36, 460.0f);
    fn_vSetMenuRequestByte(stCreate, 48, ucType);
    fn_vPost(stCreate);
    tdstMenuRequest stShow{};
    stShow.lCode = 100005;
    fn_vSetMenuRequestByte(stShow, 48, ucType);
    fn_vPost(stShow);
    if (lPage == k_lMenuPageCar) {
        tdstMenuRequest stCar{};
        stCar.lCode = 100007;
        fn_vSetMenuRequestByte(stCar, 8, 2);
        fn_vSetMenuRequestShort(stCar, 12, int16_t(st.lChosenCar));
        fn_vSetMenuRequestShort(stCar, 14, int16_t(st.lChosenSkin));
        // Its looks: the fitted parts and the tyres above level 1, then the
        // damage levels of its eight body parts and four wheels.
        for (int i = 0; i < 5; ++i) fn_vSetMenuRequestByte(stCar, 16 + i, st.a_ucFittedParts[i]);
        fn_vSetMenuRequestByte(stCar, 21, st.ucTyreLevel > 1 ? 1 : 0);
        for (int i = 0; i < 12; ++i) fn_vSetMenuRequestByte(stCar, 24 + i, uint8_t(std::clamp<int32_t>(st.a_lDamageLevels[i], 0, 3)));
        fn_vPost(stCar);
    } else if (lPage == k_lMenuPageShop) {
        fn_vShowShopItem(st);
    } else {
        tdstMenuRequest stTrack{};
        stTrack.lCode = 100011;
        fn_vSetMenuRequestInt(stTrack, 8, st.lChosenTrack & 0xFF);
        fn_vPost(stTrack);
    }
}

void fn_vOpenPage(const tdstMenuSettings& st, int32_t lPage, bool bPush)
{
    if (bPush && s_stPages.lNbStacked < k_lStackMax) s_stPages.a_lStack[s_stPages.lNbStacked++] = s_stPages.lPage;
    if (s_stPages.lPage == k_lMenuPageCar || s_stPages.lPage == k_lMenuPageTrack || s_stPages.lPage == k_lMenuPageShop)
        fn_vPostCode(100004);
    s_stPages.lPage = lPage;
    s_stPages.lHighlight = 0;
    s_stPages.lCaptureSlot = -1;
    s_stPages.szNotice[0] = '\0';
    fn_vShowViews(st, lPage);
    if (lPage == k_lMenuPageOptions) fn_vAskSoundOptions();
}

void fn_vBack(tdstMenuSettings& st)
{
    if (s_stPages.lNbStacked > 0)
        fn_vOpenPage(st, s_stPages.a_lStack[--s_stPages.lNbStacked], false);
    else if (s_stPages.lPage == k_lMenuPageMain)
        fn_vOpenPage(st, k_lMenuPageQuit, true);
    else
        fn_vOpenPage(st, k_lMenuPageMain, false);
}

int32_t fn_lStep(int32_t lValue, int32_t lDelta, int32_t lMin, int32_t lMax)
{
    if (lMax < lMin) return lMin;
    if (lValue < lMin || lValue > lMax) return lMin;
    const int32_t lCount = lMax - lMin + 1;
    return lMin + ((lValue - lMin + lDelta) % lCount + lCount) % lCount;
}

// On the network pages the game kind is the session's race kind, 4 single
// race or 3 championship: the master's ready mark draws a weather in place
// of the chosen one for any other kind, and the race starts in that kind.
void fn_vFollowSessionKind(tdstMenuSettings& st) { st.ucGameKind = st.stSession.ucGameMode == 1 ? 3 : 4; }

void fn_vChangeValue(tdstMenuSettings& st, const tdstItem& stItem, int32_t lDelta)
{
    switch (stItem.eKind) {
    case ITEM_VALUE:
        switch (stItem.lValue) {
        case FIELD_OPPONENTS: st.lNbOpponents = fn_lStep(st.lNbOpponents, lDelta, 0, k_lMenuOpponentsMax); break;
        case FIELD_DIFFICULTY: st.ucDifficulty = uint8_t(fn_lStep(st.ucDifficulty, lDelta, 0, 2)); break;
        case FIELD_REVERSED: st.ucReversed = uint8_t(fn_lStep(st.ucReversed, lDelta, 0, 1)); break;
        case FIELD_MIRRORED: st.lMirrored = fn_lStep(st.lMirrored, lDelta, 0, 1); break;
        case FIELD_WEATHER: st.lWeather = fn_lStep(st.lWeather, lDelta, 0, 6); break;
        case FIELD_DAMAGE: st.lDamageOn = fn_lStep(st.lDamageOn, lDelta, 0, 1); break;
        case FIELD_FF_ON:
            st.ucForceFeedback = uint8_t(fn_lStep(st.ucForceFeedback == 1 ? 1 : 0, lDelta, 0, 1));
            // Switched on with every level at 0 it would still feel of
            // nothing: the levels start full.
            if (st.ucForceFeedback && st.uwForceFeedbackStrength == 0 &&
                std::all_of(std::begin(st.a_lForceFeedbackGains), std::end(st.a_lForceFeedbackGains), [](int32_t l) { return l == 0; })) {
                st.uwForceFeedbackStrength = 100;
                std::fill(std::begin(st.a_lForceFeedbackGains), std::end(st.a_lForceFeedbackGains), 100);
            }
            break;
        case FIELD_FF_STRENGTH:
            st.uwForceFeedbackStrength = uint16_t(std::clamp<int32_t>(st.uwForceFeedbackStrength / 10 * 10 + 10 * lDelta, 0, 100));
            break;
        case FIELD_FF_STEERING:
        case FIELD_FF_IMPACTS:
        case FIELD_FF_SURFACE:
        case FIELD_FF_CENTRING: {
            int32_t& lGain = st.a_lForceFeedbackGains[stItem.lValue - FIELD_FF_STEERING];
            lGain = std::clamp<int32_t>(lGain / 10 * 10 + 10 * lDelta, 0, 100);
            break;
        }
        default:
            // The session's race settings are the host's: a joiner's would
            // be overwritten by the next it receives.
            if (st.ucJoiner) break;
            switch (stItem.lValue) {
            case FIELD_NET_OPPONENTS:
                st.stSession.ucOpponents = uint8_t(fn_lStep(st.stSession.ucOpponents, lDelta, 0, k_lMenuNetOpponentsMax));
                break;
            case FIELD_NET_TRACK:
                if (fn_lNbTracks(st) == 0) return;
                st.lChosenTrack = st.lNetChosenTrack = fn_lStep(st.lChosenTrack & 0xFF, lDelta, 0, fn_lNbTracks(st) - 1);
                break;
            case FIELD_NET_WEATHER: st.lWeather = fn_lStep(st.lWeather, lDelta, 0, 6); break;
            case FIELD_NET_REVERSED: st.stSession.lReversed = fn_lStep(st.stSession.lReversed, lDelta, 0, 1); break;
            case FIELD_NET_MIRRORED: st.stSession.lMirrored = fn_lStep(st.stSession.lMirrored, lDelta, 0, 1); break;
            case FIELD_NET_KIND:
                st.stSession.ucGameMode = uint8_t(fn_lStep(st.stSession.ucGameMode, lDelta, 0, 1));
                fn_vFollowSessionKind(st);
                break;
            case FIELD_NET_DAMAGE: st.stSession.lDamageOn = fn_lStep(st.stSession.lDamageOn, lDelta, 0, 1); break;
            default: return;
            }
            fn_vPostCode(k_lMenuRequestRaceSettingsChanged);
            break;
        }
        break;
    case ITEM_BINDING: {
        // Left and Right turn an axis round.
        const int32_t lSlot = std::clamp<int32_t>(stItem.lValue, 0, k_lMenuControlActions - 1);
        tdstMenuControlBinding stBinding = fn_stShownBinding(st, lSlot);
        if (stBinding.lDevice <= 0 || stBinding.lButton != -1) break;
        stBinding.lInverted = stBinding.lInverted ? 0 : 1;
        st.a_stControls[lSlot] = stBinding;
        break;
    }
    case ITEM_TRACK:
        if (fn_lNbTracks(st) > 0) {
            st.lChosenTrack = fn_lStep(st.lChosenTrack & 0xFF, lDelta, 0, fn_lNbTracks(st) - 1);
            fn_vShowViews(st, k_lMenuPageTrack);
        }
        break;
    case ITEM_CAR:
        if (fn_lNbCars(st) > 0) {
            st.lChosenCar = fn_lStep(st.lChosenCar, lDelta, 0, fn_lNbCars(st) - 1);
            st.lChosenSkin = 0;
            fn_vShowViews(st, k_lMenuPageCar);
        }
        break;
    case ITEM_SKIN:
        if (const tdstMenuCar* p_stCar = fn_p_stChosenCar(st); p_stCar && p_stCar->lNbSkins > 0) {
            st.lChosenSkin = fn_lStep(st.lChosenSkin, lDelta, 0, std::min<int32_t>(p_stCar->lNbSkins, 50) - 1);
            fn_vShowViews(st, k_lMenuPageCar);
        }
        break;
    case ITEM_GHOST: {
        // -1 races without a ghost.
        const int32_t lGhost = st.ucTimeAttackVariant == 1 ? st.lChosenGhost : -1;
        const int32_t lNext = fn_lStep(lGhost, lDelta, -1, fn_lNbGhosts(st) - 1);
        st.ucTimeAttackVariant = lNext >= 0 ? 1 : 0;
        st.lChosenGhost = std::max<int32_t>(lNext, 0);
        break;
    }
    case ITEM_SHOP: {
        int32_t& lLevel = s_stPages.a_lShopLevel[std::clamp<int32_t>(stItem.lValue, 0, 6)];
        lLevel = fn_lStep(lLevel, lDelta, 0, fn_lShopLevels(st, stItem.lValue) - 1);
        fn_vShowShopItem(st);
        break;
    }
    case ITEM_PRESET: s_stPages.lPreset = fn_lStep(s_stPages.lPreset, lDelta, 1, 2); break;
    case ITEM_VOICES: {
        s_stPages.lVoices = fn_lStep(s_stPages.lVoices, lDelta, 0, 2);
        tdstMenuRequest stRequest{};
        stRequest.lCode = 100315;
        stRequest.lArgument = s_stPages.lVoices;
        fn_vPost(stRequest);
        break;
    }
    case ITEM_SPEAKERS: s_stPages.lFourSpeakers = fn_lStep(s_stPages.lFourSpeakers, lDelta, 0, 1); break;
    case ITEM_VOLUME: {
        int32_t* a_p_lVolume[3] = {&st.lMusicVolume, &st.lCarVolume, &st.lEffectsVolume};
        int32_t& lVolume = *a_p_lVolume[std::clamp<int32_t>(stItem.lValue, 0, 2)];
        lVolume = std::clamp<int32_t>(lVolume + 15 * lDelta, 0, 255);
        tdstMenuRequest stRequest{};
        stRequest.lCode = 100301;
        stRequest.lArgument = stItem.lValue;
        fn_vSetMenuRequestInt(stRequest, 8, lVolume);
        fn_vPost(stRequest);
        break;
    }
    default: break;
    }
}

void fn_vActivate(tdstMenuSettings& st, const tdstItem& stItem)
{
    switch (stItem.eKind) {
    case ITEM_NAME:
        // The default name is a stand-in: the box opens empty on it.
        if (s_stPages.stHooks.pfnOpenEditBox)
            s_stPages.stHooks.pfnOpenEditBox(k_lMenuNameEditBox,
                                             std::strcmp(st.szPlayerName, fn_szDefaultName()) == 0 ? "" : st.szPlayerName);
        break;
    case ITEM_MODE:
        st.ucGameKind = uint8_t(stItem.lValue);
        // A time attack runs alone; a championship against five opponents.
        if (stItem.lValue == 6) st.lNbOpponents = 0;
        if (stItem.lValue == 3) st.lNbOpponents = k_lMenuOpponentsMax;
        if (stItem.lValue == 4 && st.lNbOpponents <= 0) st.lNbOpponents = k_lMenuOpponentsMax;
        fn_vOpenPage(st, stItem.lValue == 6 ? k_lMenuPageTimeAttack : stItem.lValue == 3 ? k_lMenuPageChampionship : k_lMenuPageRace,
                     true);
        break;
    case ITEM_NEW_CHAMPIONSHIP:
        // A fresh car and the championship's starting money.
        fn_vPostCode(100016);
        st.ucGameKind = 3;
        st.lMoney = st.lChampionshipStartMoney;
        std::memset(st.a_ucFittedParts, 0, sizeof st.a_ucFittedParts);
        st.ucCarOption0 = st.ucCarOption1 = st.ucCarOption2 = 0;
        st.ucTyreLevel = st.ucPreparationLevel = st.ucNitroLevel = 0;
        st.lNitroReserve = 0;
        fn_vMarkCarUndamaged(st);
        s_stPages.lHighlight = 1;
        break;
    case ITEM_SHOP: fn_vBuy(st, stItem.lValue); break;
    case ITEM_PRESET: fn_vPostCode(100312, s_stPages.lPreset); break;
    case ITEM_SPEAKERS: fn_vPostCode(100318, s_stPages.lFourSpeakers); break;
    case ITEM_SOUND_NAME:
        if (s_stPages.stHooks.pfnOpenEditBox) s_stPages.stHooks.pfnOpenEditBox(k_lMenuSoundEditBox, s_stPages.szSoundName);
        break;
    case ITEM_SOUND_PLAY:
        if (s_stPages.szSoundName[0]) fn_vPostText(100311, s_stPages.szSoundName);
        break;
    case ITEM_BINDING:
        s_stPages.lCaptureSlot = std::clamp<int32_t>(stItem.lValue, 0, k_lMenuControlActions - 1);
        s_stPages.lCaptureHeldKey = 0;
        s_stPages.szNotice[0] = '\0';
        break;
    case ITEM_CONTROLS_DEFAULT:
        std::memset(st.a_stControls, 0, sizeof st.a_stControls);
        std::snprintf(s_stPages.szNotice, sizeof s_stPages.szNotice, "%s", fn_szLabel("CTRLRST", "DEFAULTS RESTORED"));
        break;
    case ITEM_ADDRESS:
        if (s_stPages.stHooks.pfnOpenEditBox) s_stPages.stHooks.pfnOpenEditBox(k_lMenuAddressEditBox, st.szHostAddress);
        break;
    case ITEM_CHAT:
        if (s_stPages.stHooks.pfnOpenEditBox) s_stPages.stHooks.pfnOpenEditBox(k_lMenuChatEditBox, "");
        break;
    case ITEM_VOLUME: {
        // Enter mutes or unmutes the line.
        int32_t* a_p_lMuted[3] = {&st.lMusicMuted, &st.lCarMuted, &st.lEffectsMuted};
        int32_t& lMuted = *a_p_lMuted[std::clamp<int32_t>(stItem.lValue, 0, 2)];
        lMuted = lMuted ? 0 : 1;
        tdstMenuRequest stRequest{};
        stRequest.lCode = 100303;
        stRequest.lArgument = stItem.lValue;
        fn_vSetMenuRequestInt(stRequest, 8, lMuted);
        fn_vPost(stRequest);
        break;
    }
    case ITEM_INFO:
    case ITEM_OPPONENT:
    case ITEM_GHOST:
    case ITEM_VOICES: break;
    case ITEM_GOTO: fn_vOpenPage(st, stItem.lValue, true); break;
    case ITEM_POST: fn_vPostCode(stItem.lValue); break;
    case ITEM_CAR_RECORD: {
        // The game copies the records into the settings and races this one.
        st.ucLocalCarRecord = uint8_t(std::clamp<int32_t>(stItem.lValue, 0, k_lMenuKQCarRecords - 1));
        tdstMenuRequest stApply{};
        stApply.lCode = 100012;
        fn_vSetMenuRequestInt(stApply, 8, 3);
        fn_vPost(stApply);
        break;
    }
    case ITEM_READY: {
        // A joiner's session kind is the host's, received since the page opened.
        fn_vFollowSessionKind(st);
        tdstMenuRequest stReady{};
        stReady.lCode = 100220;
        fn_vSetMenuRequestInt(stReady, 8, 1);
        fn_vPost(stReady);
        break;
    }
    case ITEM_START:
        fn_vPostCode(k_lMenuRequestStartRace);
        if (s_stPages.stHooks.pfnLeave) s_stPages.stHooks.pfnLeave();
        break;
    case ITEM_QUIT:
        fn_vPostCode(k_lMenuRequestQuit);
        if (s_stPages.stHooks.pfnLeave) s_stPages.stHooks.pfnLeave();
        break;
    case ITEM_BACK: fn_vBack(st); break;
    default: fn_vChangeValue(st, stItem, 1); break;
    }
}

// Values a player reads as words: the dictionary's text under the key, the
// English word without one, the number when the value has no name.
struct tdstValueName { const char* szKey; const char* szText; };
// The weather indexes pick the track's ambience records of the default data
// set: day, night, dusk, fog, rain, passing fog, wet.
// In the race's weather numbers, which also order each track's ambiences.
const tdstValueName k_a_stWeatherNames[] = {{"WTHR_0", "DAYLIGHT"}, {"WTHR_1", "CLOUDY"}, {"WTHR_2", "NIGHT"},
                                            {"WTHR_3", "DUSK"},     {"WTHR_4", "RAIN"},   {"WTHR_5", "PASSING FOG"},
                                            {"WTHR_6", "WET"}};
const tdstValueName k_a_stDifficultyNames[] = {{"DIFF_0", "EASY"}, {"DIFF_1", "MEDIUM"}, {"DIFF_2", "HARD"}};
const tdstValueName k_a_stRaceKindNames[] = {{"KIND_0", "SINGLE RACE"}, {"KIND_1", "CHAMPIONSHIP"}};

template <size_t N>
void fn_vNamedValue(const tdstValueName (&a_stNames)[N], int32_t lValue, char* szOut, size_t ulSize)
{
    if (lValue >= 0 && size_t(lValue) < N)
        std::snprintf(szOut, ulSize, "%.40s", fn_szLabel(a_stNames[lValue].szKey, a_stNames[lValue].szText));
    else
        std::snprintf(szOut, ulSize, "%d", lValue);
}

// What an item shows after its label.
void fn_vValueText(const tdstMenuSettings& st, const tdstItem& stItem, char* szOut, size_t ulSize)
{
    szOut[0] = '\0';
    static const char* const k_a_szOffOn[2] = {"OFF", "ON"};
    switch (stItem.eKind) {
    case ITEM_NAME: std::snprintf(szOut, ulSize, "%.31s", st.szPlayerName); break;
    case ITEM_VALUE:
        switch (stItem.lValue) {
        case FIELD_OPPONENTS: std::snprintf(szOut, ulSize, "%d", st.lNbOpponents); break;
        case FIELD_DIFFICULTY: fn_vNamedValue(k_a_stDifficultyNames, st.ucDifficulty, szOut, ulSize); break;
        case FIELD_REVERSED: std::snprintf(szOut, ulSize, "%s", k_a_szOffOn[st.ucReversed ? 1 : 0]); break;
        case FIELD_MIRRORED: std::snprintf(szOut, ulSize, "%s", k_a_szOffOn[st.lMirrored ? 1 : 0]); break;
        case FIELD_WEATHER: fn_vNamedValue(k_a_stWeatherNames, st.lWeather, szOut, ulSize); break;
        case FIELD_DAMAGE: std::snprintf(szOut, ulSize, "%s", k_a_szOffOn[st.lDamageOn ? 1 : 0]); break;
        case FIELD_FF_ON: std::snprintf(szOut, ulSize, "%s", k_a_szOffOn[st.ucForceFeedback == 1 ? 1 : 0]); break;
        case FIELD_FF_STRENGTH: std::snprintf(szOut, ulSize, "%d %%", int(st.uwForceFeedbackStrength)); break;
        case FIELD_FF_STEERING:
        case FIELD_FF_IMPACTS:
        case FIELD_FF_SURFACE:
        case FIELD_FF_CENTRING:
            std::snprintf(szOut, ulSize, "%d %%", int(st.a_lForceFeedbackGains[stItem.lValue - FIELD_FF_STEERING]));
            break;
        case FIELD_NET_OPPONENTS: std::snprintf(szOut, ulSize, "%d", st.stSession.ucOpponents); break;
        case FIELD_NET_TRACK: {
            const int32_t lTrack = st.lChosenTrack & 0xFF;
            if (st.lChosenTrack >= 0 && lTrack < fn_lNbTracks(st))
                std::snprintf(szOut, ulSize, "%.40s", static_cast<const tdstMenuTrack*>(st.p_stMenuTracks)[lTrack].szName);
            break;
        }
        case FIELD_NET_WEATHER: fn_vNamedValue(k_a_stWeatherNames, st.lWeather, szOut, ulSize); break;
        case FIELD_NET_REVERSED: std::snprintf(szOut, ulSize, "%s", k_a_szOffOn[st.stSession.lReversed ? 1 : 0]); break;
        case FIELD_NET_MIRRORED: std::snprintf(szOut, ulSize, "%s", k_a_szOffOn[st.stSession.lMirrored ? 1 : 0]); break;
        case FIELD_NET_KIND: fn_vNamedValue(k_a_stRaceKindNames, st.stSession.ucGameMode, szOut, ulSize); break;
        case FIELD_NET_DAMAGE: std::snprintf(szOut, ulSize, "%s", k_a_szOffOn[st.stSession.lDamageOn ? 1 : 0]); break;
        }
        break;
    case ITEM_BINDING:
        if (s_stPages.lCaptureSlot == stItem.lValue)
            std::snprintf(szOut, ulSize, "%s", fn_szLabel("CTRL_PRESS", "PRESS OR MOVE..."));
        else
            fn_vBindingText(fn_stShownBinding(st, std::clamp<int32_t>(stItem.lValue, 0, k_lMenuControlActions - 1)), szOut, ulSize);
        break;
    case ITEM_ADDRESS: std::snprintf(szOut, ulSize, "%.15s", st.szHostAddress); break;
    case ITEM_TRACK: {
        const int32_t lTrack = st.lChosenTrack & 0xFF;
        if (lTrack < fn_lNbTracks(st))
            std::snprintf(szOut, ulSize, "< %.40s >", static_cast<const tdstMenuTrack*>(st.p_stMenuTracks)[lTrack].szName);
        break;
    }
    case ITEM_CAR:
        if (const tdstMenuCar* p_stCar = fn_p_stChosenCar(st))
            std::snprintf(szOut, ulSize, "< %.34s >", p_stCar->szName);
        break;
    case ITEM_SKIN:
        if (const tdstMenuCar* p_stCar = fn_p_stChosenCar(st);
            p_stCar && p_stCar->p_stSkins && st.lChosenSkin >= 0 && st.lChosenSkin < p_stCar->lNbSkins)
            std::snprintf(szOut, ulSize, "< %.30s >", p_stCar->p_stSkins[st.lChosenSkin].szName);
        break;
    case ITEM_VOLUME: {
        const int32_t lLine = std::clamp<int32_t>(stItem.lValue, 0, 2);
        const int32_t a_lVolume[3] = {st.lMusicVolume, st.lCarVolume, st.lEffectsVolume};
        const int32_t a_lMuted[3] = {st.lMusicMuted, st.lCarMuted, st.lEffectsMuted};
        if (a_lMuted[lLine]) std::snprintf(szOut, ulSize, "OFF");
        else std::snprintf(szOut, ulSize, "%d", a_lVolume[lLine]);
        break;
    }
    case ITEM_INFO:
        switch (stItem.lValue) {
        case INFO_MONEY: std::snprintf(szOut, ulSize, "%d $", st.lMoney); break;
        case INFO_NEXT_TRACK:
            if (st.lChampionshipTrack >= 0 && st.lChampionshipTrack < fn_lNbTracks(st))
                std::snprintf(szOut, ulSize, "%.40s",
                              static_cast<const tdstMenuTrack*>(st.p_stMenuTracks)[st.lChampionshipTrack].szName);
            break;
        case INFO_CAR_PRICE:
            if (const tdstMenuCar* p_stCar = fn_p_stChosenCar(st)) std::snprintf(szOut, ulSize, "%d $", p_stCar->lPrice);
            break;
        case INFO_CAR_PERFORMANCE:
            // The four values as the catalogue gives them, in hundredths.
            if (const tdstMenuCar* p_stCar = fn_p_stChosenCar(st)) {
                int32_t a_lValues[4];
                const float a_fValues[4] = {p_stCar->fPerformance0, p_stCar->fPerformance1, p_stCar->fPerformance2,
                                            p_stCar->fPerformance3};
                for (int i = 0; i < 4; ++i)
                    a_lValues[i] = std::isfinite(a_fValues[i]) ? int32_t(std::clamp(a_fValues[i] * 100.0f, -999.0f, 999.0f) + 0.5f) : 0;
                std::snprintf(szOut, ulSize, "%d %d %d %d", a_lValues[0], a_lValues[1], a_lValues[2], a_lValues[3]);
            }
            break;
        case INFO_BEST_LAP:
        case INFO_BEST_RACE: {
            const int32_t lTrack = st.lChosenTrack & 0xFF;
            if (lTrack >= fn_lNbTracks(st)) break;
            const tdstMenuTrack& stTrack = static_cast<const tdstMenuTrack*>(st.p_stMenuTracks)[lTrack];
            const char* szTime = stItem.lValue == INFO_BEST_LAP ? stTrack.szBestLap : stTrack.szBestRace;
            std::snprintf(szOut, ulSize, "%.12s", szTime);
            break;
        }
        case INFO_SOUND_3D:
            if (s_stPages.lSound3D >= 0) std::snprintf(szOut, ulSize, "%s", k_a_szOffOn[s_stPages.lSound3D ? 1 : 0]);
            break;
        }
        break;
    case ITEM_GHOST:
        if (const char* szGhost = st.ucTimeAttackVariant == 1 ? fn_szGhostName(st, st.lChosenGhost) : nullptr)
            std::snprintf(szOut, ulSize, "< %.30s >", szGhost);
        else
            std::snprintf(szOut, ulSize, "NONE");
        break;
    case ITEM_SHOP: {
        tdstShopOffer stOffer{};
        if (fn_bShopOffer(st, stItem.lValue, s_stPages.a_lShopLevel[std::clamp<int32_t>(stItem.lValue, 0, 6)], stOffer))
            std::snprintf(szOut, ulSize, "%.16s %d%s", stOffer.szName, stOffer.lPrice, stOffer.bOwned ? " *" : "");
        break;
    }
    case ITEM_OPPONENT: {
        const tdstMenuOpponent& stOpp = st.a_stOpponents[std::clamp<int32_t>(stItem.lValue, 0, k_lMenuOpponentsMax - 1)];
        char szName[33];
        std::snprintf(szName, sizeof szName, "%.31s", stOpp.szName[0] ? stOpp.szName : stOpp.szSecondName);
        if (szName[0]) std::snprintf(szOut, ulSize, "%.24s %d $", szName, stOpp.lMoney);
        break;
    }
    case ITEM_CAR_RECORD: {
        // The record's car by name, its skin, and a mark on the one raced.
        const int32_t lRecord = std::clamp<int32_t>(stItem.lValue, 0, k_lMenuKQCarRecords - 1);
        const uint8_t* p_ucRecord = st.a_ucKQCarRecords[lRecord];
        if (!p_ucRecord[0]) {
            std::snprintf(szOut, ulSize, "-");
            break;
        }
        const char* szCar = "?";
        for (int32_t i = 0; i < fn_lNbCars(st); ++i)
            if (static_cast<const tdstMenuCar*>(st.p_stMenuCars)[i].lCarId == p_ucRecord[0])
                szCar = static_cast<const tdstMenuCar*>(st.p_stMenuCars)[i].szName;
        std::snprintf(szOut, ulSize, "%.20s %.20s%s", szCar, reinterpret_cast<const char*>(p_ucRecord + 44),
                      lRecord == st.ucLocalCarRecord ? " *" : "");
        break;
    }
    case ITEM_PRESET: std::snprintf(szOut, ulSize, "< %d >", s_stPages.lPreset); break;
    case ITEM_VOICES: std::snprintf(szOut, ulSize, "< %d >", 8 + 4 * s_stPages.lVoices); break;
    case ITEM_SPEAKERS: std::snprintf(szOut, ulSize, "< %d >", s_stPages.lFourSpeakers ? 4 : 2); break;
    case ITEM_SOUND_NAME: std::snprintf(szOut, ulSize, "%.30s", s_stPages.szSoundName); break;
    default: break;
    }
}

uint16_t fn_uwRgb(unsigned r, unsigned g, unsigned b)
{
    return uint16_t(((r >> 3) << 11) | ((g >> 2) << 5) | (b >> 3));
}

} // namespace

void fn_vStartMenuPages(tdstMenuSettings& stSettings, int32_t lStartCode, const tdstMenuPageHooks& stHooks)
{
    s_stPages.stHooks = stHooks;
    fn_vNameThePlayer(stSettings);
    s_stPages.lNbStacked = 0;
    s_stPages.lPage = k_lMenuPageMain;
    s_stPages.lHighlight = 0;
    s_stPages.lSound3D = s_stPages.lVoicesKnown = -1;
    std::memset(s_stPages.a_ucLamps, 0, sizeof s_stPages.a_ucLamps);
    // After a race: the page of the game kind raced; the next championship
    // race: the championship page. The first session, after the intro,
    // always opens on the main page whatever game kind the settings hold.
    const bool bFirst = !s_stPages.bSessionRan;
    s_stPages.bSessionRan = true;
    if (!bFirst && s_stPages.bRaceChoicesKept) {
        stSettings.lChosenTrack = s_stPages.lTrack;
        stSettings.lWeather = s_stPages.lWeather;
        stSettings.lNbOpponents = s_stPages.lOpponents;
        stSettings.lDamageOn = s_stPages.lDamageOn;
        stSettings.ucReversed = s_stPages.ucReversed;
    }
    if (!bFirst && (lStartCode == 1 || lStartCode == 2)) {
        s_stPages.a_lStack[s_stPages.lNbStacked++] = k_lMenuPageMain;
        s_stPages.lPage = lStartCode == 2 ? k_lMenuPageChampionship
                          : stSettings.ucGameKind == 6 ? k_lMenuPageTimeAttack
                                                       : k_lMenuPageRace;
    }
}

void fn_vKeepRaceChoices(const tdstMenuSettings& stSettings)
{
    s_stPages.bRaceChoicesKept = true;
    s_stPages.lTrack = stSettings.lChosenTrack;
    s_stPages.lWeather = stSettings.lWeather;
    s_stPages.lOpponents = stSettings.lNbOpponents;
    s_stPages.lDamageOn = stSettings.lDamageOn;
    s_stPages.ucReversed = stSettings.ucReversed;
}

void fn_vMenuPageKey(tdstMenuSettings& stSettings, eMenuKey eKey)
{
    const tdstPageDef& stPage = fn_stPage(s_stPages.lPage);
    const int32_t lCount = stPage.lNbItems;
    s_stPages.lHighlight = std::clamp<int32_t>(s_stPages.lHighlight, 0, lCount - 1);
    const tdstItem& stItem = stPage.a_stItems[s_stPages.lHighlight];
    switch (eKey) {
    case MENU_KEY_UP: s_stPages.lHighlight = (s_stPages.lHighlight + lCount - 1) % lCount; break;
    case MENU_KEY_DOWN: s_stPages.lHighlight = (s_stPages.lHighlight + 1) % lCount; break;
    case MENU_KEY_LEFT: fn_vChangeValue(stSettings, stItem, -1); break;
    case MENU_KEY_RIGHT: fn_vChangeValue(stSettings, stItem, 1); break;
    case MENU_KEY_ENTER: fn_vActivate(stSettings, stItem); break;
    case MENU_KEY_BACK: fn_vBack(stSettings); break;
    default: break;
    }
}

void fn_vMenuPageClick(tdstMenuSettings& stSettings, int32_t lX, int32_t lY)
{
    if (lX < k_lMenuItemLeft || lX >= k_lMenuItemRight || lY < k_lMenuItemTop) return;
    const int32_t lRow = (lY - k_lMenuItemTop) / k_lMenuItemPitch;
    if ((lY - k_lMenuItemTop) % k_lMenuItemPitch >= k_lMenuItemHeight) return;
    if (lRow >= fn_stPage(s_stPages.lPage).lNbItems) return;
    s_stPages.lHighlight = lRow;
    fn_vMenuPageKey(stSettings, MENU_KEY_ENTER);
}

void fn_vMenuPageEditDone(tdstMenuSettings& stSettings, int32_t lId, const char* szText, bool bKept)
{
    if (!bKept || !szText) return;
    if (lId == k_lMenuNameEditBox) {
        std::snprintf(stSettings.szPlayerName, sizeof stSettings.szPlayerName, "%s", szText);
        fn_vNameThePlayer(stSettings);
    } else if (lId == k_lMenuSoundEditBox) {
        std::snprintf(s_stPages.szSoundName, sizeof s_stPages.szSoundName, "%s", szText);
        fn_vPostText(100317, s_stPages.szSoundName);
    } else if (lId == k_lMenuAddressEditBox) {
        std::snprintf(stSettings.szHostAddress, sizeof stSettings.szHostAddress, "%s", szText);
    } else if (lId == k_lMenuChatEditBox && szText[0]) {
        // The game sends the settings' chat line to the session's players.
        std::snprintf(stSettings.szChatLine, sizeof stSettings.szChatLine, "%s", szText);
        fn_vPostCode(100212);
        fn_vAddChatLine(stSettings.szPlayerName, szText);
    }
}

bool fn_bMenuPageCaptureInput(tdstMenuSettings& stSettings, const int32_t* a_lMessage)
{
    const int32_t lSlot = s_stPages.lCaptureSlot;
    if (lSlot < 0 || !a_lMessage || s_stPages.lPage != k_lMenuPageControls) return false;
    tdstMenuControlBinding stNew{};
    if (a_lMessage[0] != 1) {
        const int32_t lCode = a_lMessage[8];
        // The key that started the wait, repeating while held, and its
        // release are not the new binding; once let go it may be.
        if (lCode == k_lEnterSpaceReleased) {
            s_stPages.lCaptureHeldKey = 0;
            return true;
        }
        if (lCode == s_stPages.lCaptureHeldKey) return true;
        if (lCode == k_lEscapeScanCode) {
            s_stPages.lCaptureSlot = -1;
            s_stPages.lCaptureHeldKey = 0;
            return true;
        }
        if (lCode <= 0 || lCode > 0xFF) return true;
        stNew = fn_stKeyBinding(lCode);
    } else if (a_lMessage[6] >= 0 && a_lMessage[7] != 0) {
        stNew = {1, a_lMessage[1], a_lMessage[6], a_lMessage[7] > 0 ? 1 : -1, 0, -1, 0};
    } else if (a_lMessage[3] >= 0 && a_lMessage[4] == 1) {
        stNew = {1, a_lMessage[1], 0, 0, 0, a_lMessage[3], 0};
    } else {
        return true;   // a button let go
    }
    s_stPages.lCaptureSlot = -1;
    s_stPages.lCaptureHeldKey = 0;
    fn_vSetBinding(stSettings, lSlot, stNew);
    return true;
}

void fn_vMenuPageInput(tdstMenuSettings& stSettings, const int32_t* a_lMessage)
{
    if (!a_lMessage || fn_bMenuPageCaptureInput(stSettings, a_lMessage)) return;
    const bool bWaiting = s_stPages.lCaptureSlot >= 0;
    fn_vMenuPageKey(stSettings, fn_eMenuKeyOfInput(a_lMessage));
    // A wait started from the keyboard: that key is still down.
    if (!bWaiting && s_stPages.lCaptureSlot >= 0 && a_lMessage[0] != 1) s_stPages.lCaptureHeldKey = a_lMessage[8];
}

void fn_vMenuPageAnswer(const tdstMenuRequest& stRequest)
{
    const int32_t lFirst = stRequest.lArgument;
    switch (stRequest.lCode) {
    case 100107: {
        // The sender's name (32 bytes) at 8, the line at 40.
        char szName[33], szLine[80];
        std::snprintf(szName, sizeof szName, "%.32s", reinterpret_cast<const char*>(stRequest.a_ucArguments));
        std::snprintf(szLine, sizeof szLine, "%.79s", reinterpret_cast<const char*>(stRequest.a_ucArguments) + 32);
        fn_vAddChatLine(szName, szLine);
        break;
    }
    case 100316: s_stPages.lSound3D = lFirst ? 1 : 0; break;
    case 100322:
        if (lFirst >= k_lMenuFirstSpeakerLamp && lFirst < k_lMenuFirstSpeakerLamp + 6)
            s_stPages.a_ucLamps[lFirst - k_lMenuFirstSpeakerLamp] = fn_lGetMenuRequestInt(stRequest, 8) ? 1 : 0;
        break;
    case 100323:
        // Each level the game confirms; the highest is the one set.
        if (lFirst >= 0 && lFirst <= 2 && lFirst > s_stPages.lVoicesKnown) s_stPages.lVoices = s_stPages.lVoicesKnown = lFirst;
        break;
    case 100325: std::memset(s_stPages.a_ucLamps, 0, sizeof s_stPages.a_ucLamps); break;
    case k_lMenuRequestStartRace:
        // The network race starts: the game calls the menus off, and they
        // leave for it as START does.
        fn_vPostCode(k_lMenuRequestStartRace);
        if (s_stPages.stHooks.pfnLeave) s_stPages.stHooks.pfnLeave();
        break;
    default: break;
    }
}

void fn_vDrawMenuPage(const tdstMenuSettings& stSettings, uint16_t* a_uwPage, int32_t lCursorX, int32_t lCursorY,
                      const char* szTyping)
{
    const uint16_t uwBackground = fn_uwRgb(16, 24, 64);
    const uint16_t uwText = fn_uwRgb(220, 220, 230);
    const uint16_t uwBand = fn_uwRgb(200, 120, 24);
    const uint16_t uwTitle = fn_uwRgb(255, 210, 64);
    std::fill(a_uwPage, a_uwPage + k_lMenuPageWidth * k_lMenuPageHeight, uwBackground);
    const tdstPageDef& stPage = fn_stPage(s_stPages.lPage);
    fn_vDrawMenuText(a_uwPage, 40, 40, fn_szLabel(stPage.szKey, stPage.szTitle), uwTitle, 4);
    for (int32_t i = 0; i < stPage.lNbItems; ++i) {
        const int32_t lTop = k_lMenuItemTop + i * k_lMenuItemPitch;
        if (i == s_stPages.lHighlight)
            for (int32_t y = lTop; y < lTop + k_lMenuItemHeight; ++y)
                std::fill(a_uwPage + y * k_lMenuPageWidth + k_lMenuItemLeft, a_uwPage + y * k_lMenuPageWidth + k_lMenuItemRight,
                          uwBand);
        const tdstItem& stItem = stPage.a_stItems[i];
        fn_vDrawMenuText(a_uwPage, k_lMenuItemLeft + 12, lTop + 5, fn_szLabel(stItem.szKey, stItem.szText), uwText, 2);
        char szValue[64];
        if (szTyping && i == s_stPages.lHighlight) {
            // Its end, where the typing goes on, and the cursor.
            const size_t ulLength = std::strlen(szTyping);
            std::snprintf(szValue, sizeof szValue, "%s_", szTyping + (ulLength > 20 ? ulLength - 20 : 0));
        }
        else {
            fn_vValueText(stSettings, stItem, szValue, sizeof szValue);
        }
        fn_vDrawMenuText(a_uwPage, 300, lTop + 5, szValue, uwText, 2);
    }
    // What the last binding did, below the control rows; the chat's lines
    // below its items.
    if (s_stPages.lPage == k_lMenuPageControls && s_stPages.szNotice[0])
        fn_vDrawMenuText(a_uwPage, k_lMenuItemLeft + 12, k_lMenuItemTop + stPage.lNbItems * k_lMenuItemPitch + 8, s_stPages.szNotice,
                         uwTitle, 2);
    if (s_stPages.lPage == k_lMenuPageChat)
        for (int32_t i = 0; i < s_stPages.lNbChat; ++i)
            fn_vDrawMenuText(a_uwPage, 40, k_lMenuItemTop + stPage.lNbItems * k_lMenuItemPitch + 8 + i * 20, s_stPages.a_szChat[i],
                             uwText, 2);
    // The speaker lamps beside the speaker test.
    if (s_stPages.lPage == k_lMenuPageOptions)
        for (int32_t i = 0; i < stPage.lNbItems; ++i) {
            if (stPage.a_stItems[i].eKind != ITEM_SPEAKERS) continue;
            const int32_t lTop = k_lMenuItemTop + i * k_lMenuItemPitch + 4;
            for (int32_t n = 0; n < 6; ++n)
                for (int32_t y = lTop; y < lTop + 16; ++y)
                    std::fill(a_uwPage + y * k_lMenuPageWidth + k_lMenuLampLeft + n * 10,
                              a_uwPage + y * k_lMenuPageWidth + k_lMenuLampLeft + n * 10 + 8,
                              s_stPages.a_ucLamps[n] ? k_uwMenuLampOn : k_uwMenuLampOff);
        }
    // The mouse cursor: a small arrow of white pixels.
    for (int32_t y = 0; y < 10; ++y)
        for (int32_t x = 0; x <= y / 2 + 1; ++x) {
            const int32_t px = lCursorX + x, py = lCursorY + y;
            if (px >= 0 && px < k_lMenuPageWidth && py >= 0 && py < k_lMenuPageHeight)
                a_uwPage[py * k_lMenuPageWidth + px] = 0xFFFF;
        }
}

eMenuKey fn_eMenuKeyOfInput(const int32_t* a_lMessage)
{
    if (!a_lMessage) return MENU_KEY_NONE;
    if (a_lMessage[0] == 1) {
        // A joystick: the axes' directions and the first two buttons pressed.
        switch (a_lMessage[5]) {
        case 1: return MENU_KEY_LEFT;
        case 2: return MENU_KEY_RIGHT;
        case 3: return MENU_KEY_UP;
        case 4: return MENU_KEY_DOWN;
        default: break;
        }
        if (a_lMessage[2] == 1) return MENU_KEY_ENTER;
        if (a_lMessage[2] == 3) return MENU_KEY_BACK;
        return MENU_KEY_NONE;
    }
    switch (a_lMessage[8]) {
    case 0x48: case 0xC8: return MENU_KEY_UP;
    case 0x50: case 0xD0: return MENU_KEY_DOWN;
    case 0x4B: case 0xCB: return MENU_KEY_LEFT;
    case 0x4D: case 0xCD: return MENU_KEY_RIGHT;
    case 0x1C: case 0x9C: case 0x39: return MENU_KEY_ENTER;
    case 0x01: return MENU_KEY_BACK;
    default: return MENU_KEY_NONE;
    }
}

eMenuKey fn_eMenuKeyOfName(const char* szName)
{
    struct Name { const char* sz; eMenuKey e; };
    static const Name k_a_stNames[] = {{"UP", MENU_KEY_UP},       {"DOWN", MENU_KEY_DOWN},   {"LEFT", MENU_KEY_LEFT},
                                       {"RIGHT", MENU_KEY_RIGHT}, {"ENTER", MENU_KEY_ENTER}, {"ESCAPE", MENU_KEY_BACK}};
    for (const Name& st : k_a_stNames) {
        size_t i = 0;
        while (szName[i] && st.sz[i] && std::toupper(static_cast<unsigned char>(szName[i])) == st.sz[i]) ++i;
        if (!szName[i] && !st.sz[i]) return st.e;
    }
    return MENU_KEY_NONE;
}

void fn_vResetMenuPages()
{
    s_stPages = tdstPagesState{};
}

void fn_vMarkCarUndamaged(tdstMenuSettings& st)
{
    std::memset(st.a_lDamageLevels, 0, sizeof st.a_lDamageLevels);
    st.lDamageValue = 0;
    std::fill(std::begin(st.a_uwResistance), std::end(st.a_uwResistance), k_uwWholeResistance);
}

void fn_vSetNewPlayerDefaults(tdstMenuSettings& st)
{
    fn_vMarkCarUndamaged(st);
    // Sound lines run 0-127; the music sits under the engines, the effects
    // (crashes, radars, the announcer) on top. Steps of 15, as the sound
    // page moves them.
    st.lMusicVolume = 90;
    st.lCarVolume = 105;
    st.lEffectsVolume = 120;
    st.lMusicMuted = st.lCarMuted = st.lEffectsMuted = 0;
    st.ucAutomaticGearbox = 1;
}

void fn_vNameThePlayer(tdstMenuSettings& st)
{
    if (st.szPlayerName[0] == '\0') std::snprintf(st.szPlayerName, sizeof st.szPlayerName, "%.31s", fn_szDefaultName());
}
