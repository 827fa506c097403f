// platform/menu/menupages.cpp — the pages as data: each item says what it
// shows and what Enter, Left and Right do with the settings block. Every
// index read from the settings is checked against its table before use.
#include "menupages.h"
#include "menucatalogue.h"
#include "menufont.h"

#include <algorithm>
#include <cctype>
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
};

enum eValueField { FIELD_OPPONENTS, FIELD_DIFFICULTY, FIELD_REVERSED, FIELD_MIRRORED, FIELD_WEATHER, FIELD_DAMAGE };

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
};
const tdstItem k_a_stCarItems[] = {
    {"CAR", "CAR", ITEM_CAR, 0},
    {"SKIN", "SKIN", ITEM_SKIN, 0},
    {"OK", "OK", ITEM_BACK, 0},
};
const tdstItem k_a_stOptionItems[] = {
    {"MUSIC", "MUSIC", ITEM_VOLUME, 0},
    {"ENGINES", "ENGINES", ITEM_VOLUME, 1},
    {"EFFECTS", "EFFECTS", ITEM_VOLUME, 2},
    {"SPEAKERS", "SPEAKER TEST", ITEM_POST, 100318},
    {"BACK", "BACK", ITEM_BACK, 0},
};
const tdstItem k_a_stStartItems[] = {
    {"GO", "GO", ITEM_START, 0},
    {"BACK", "BACK", ITEM_BACK, 0},
};
// The network page: the connection (LAN, TCP/IP where there is no IPX),
// hosting (the host page, then the session), joining by the typed address
// (find, then join), the lobby's ready mark.
const tdstItem k_a_stNetworkItems[] = {
    {"NET_LAN", "LAN", ITEM_POST, 100200},
    {"NET_HOST", "HOST", ITEM_POST, 100204},
    {"NET_CREATE", "CREATE SESSION", ITEM_POST, 100205},
    {"NET_FIND", "FIND BY ADDRESS", ITEM_POST, 100227},
    {"NET_JOIN", "JOIN", ITEM_POST, 100206},
    {"NET_READY", "READY", ITEM_READY, 0},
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
    DM_PAGE(k_lMenuPageNetwork, "NETWORK", "NETWORK", k_a_stNetworkItems),
};
#undef DM_PAGE

constexpr int32_t k_lStackMax = 16;
struct tdstPagesState {
    int32_t lPage = k_lMenuPageMain;
    int32_t lHighlight = 0;
    int32_t a_lStack[k_lStackMax] = {};
    int32_t lNbStacked = 0;
    tdstMenuPageHooks stHooks{};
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
    if (s_stPages.stHooks.pfnLabel) {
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

// The views of a page: the car or the track map turning beside the items.
void fn_vShowViews(const tdstMenuSettings& st, int32_t lPage)
{
    if (lPage != k_lMenuPageCar && lPage != k_lMenuPageTrack) return;
    const uint8_t ucType = lPage == k_lMenuPageCar ? 2 : 1;
    tdstMenuRequest stCreate{};
    stCreate.lCode = 100003;
    fn_vSetMenuRequestReal(stCreate, 8, 320.0f);
    fn_vSetMenuRequestReal(stCreate, 12, 220.0f);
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
        fn_vPost(stCar);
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
    if (s_stPages.lPage == k_lMenuPageCar || s_stPages.lPage == k_lMenuPageTrack) fn_vPostCode(100004);
    s_stPages.lPage = lPage;
    s_stPages.lHighlight = 0;
    fn_vShowViews(st, lPage);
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
        }
        break;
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
        if (s_stPages.stHooks.pfnOpenEditBox) s_stPages.stHooks.pfnOpenEditBox(k_lMenuNameEditBox, st.szPlayerName);
        break;
    case ITEM_MODE:
        st.ucGameKind = uint8_t(stItem.lValue);
        if (stItem.lValue == 3) fn_vPostCode(100016);
        fn_vOpenPage(st, k_lMenuPageRace, true);
        break;
    case ITEM_GOTO: fn_vOpenPage(st, stItem.lValue, true); break;
    case ITEM_POST: fn_vPostCode(stItem.lValue); break;
    case ITEM_READY: {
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
        case FIELD_DIFFICULTY: std::snprintf(szOut, ulSize, "%d", st.ucDifficulty); break;
        case FIELD_REVERSED: std::snprintf(szOut, ulSize, "%s", k_a_szOffOn[st.ucReversed ? 1 : 0]); break;
        case FIELD_MIRRORED: std::snprintf(szOut, ulSize, "%s", k_a_szOffOn[st.lMirrored ? 1 : 0]); break;
        case FIELD_WEATHER: std::snprintf(szOut, ulSize, "%d", st.lWeather); break;
        case FIELD_DAMAGE: std::snprintf(szOut, ulSize, "%s", k_a_szOffOn[st.lDamageOn ? 1 : 0]); break;
        }
        break;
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
        const int32_t a_lVolume[3] = {st.lMusicVolume, st.lCarVolume, st.lEffectsVolume};
        std::snprintf(szOut, ulSize, "%d", a_lVolume[std::clamp<int32_t>(stItem.lValue, 0, 2)]);
        break;
    }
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
    s_stPages.lNbStacked = 0;
    s_stPages.lPage = k_lMenuPageMain;
    s_stPages.lHighlight = 0;
    if (lStartCode == 1 || lStartCode == 2) {
        s_stPages.a_lStack[s_stPages.lNbStacked++] = k_lMenuPageMain;
        s_stPages.lPage = k_lMenuPageRace;
    }
    (void)stSettings;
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
    if (lId != k_lMenuNameEditBox || !bKept || !szText) return;
    std::snprintf(stSettings.szPlayerName, sizeof stSettings.szPlayerName, "%s", szText);
}

void fn_vDrawMenuPage(const tdstMenuSettings& stSettings, uint16_t* a_uwPage, int32_t lCursorX, int32_t lCursorY)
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
        fn_vValueText(stSettings, stItem, szValue, sizeof szValue);
        fn_vDrawMenuText(a_uwPage, 300, lTop + 5, szValue, uwText, 2);
    }
    // The mouse cursor: a small arrow of white pixels.
    for (int32_t y = 0; y < 10; ++y)
        for (int32_t x = 0; x <= y / 2 + 1; ++x) {
            const int32_t px = lCursorX + x, py = lCursorY + y;
            if (px >= 0 && px < k_lMenuPageWidth && py >= 0 && py < k_lMenuPageHeight)
                a_uwPage[py * k_lMenuPageWidth + px] = 0xFFFF;
        }
}

int32_t fn_lMenuPageShown() { return s_stPages.lPage; }
int32_t fn_lMenuPageHighlight() { return s_stPages.lHighlight; }
int32_t fn_lMenuPageItemCount() { return fn_stPage(s_stPages.lPage).lNbItems; }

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
