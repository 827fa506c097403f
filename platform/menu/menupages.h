// platform/menu/menupages.h — the menu pages our library draws and runs:
// main, single race, time attack, championship with its shop and opponents,
// track, car, options with the control set-up and force feedback, start,
// quit and network with its race settings and chat. Each page is a
// list of items; Up and Down move the highlight, Left and Right change a
// value, Enter acts, Escape goes back through the page stack; a click on an
// item acts like Enter on it.
#pragma once
#include "menurecords.h"
#include "menusettings.h"

#include <cstdint>

enum eMenuKey { MENU_KEY_NONE, MENU_KEY_UP, MENU_KEY_DOWN, MENU_KEY_LEFT, MENU_KEY_RIGHT, MENU_KEY_ENTER, MENU_KEY_BACK };

// Page identifiers as Menu_fn_lGetPageID answers them.
constexpr int32_t k_lMenuPageMain = 1;
constexpr int32_t k_lMenuPageRace = 2;
constexpr int32_t k_lMenuPageTrack = 3;
constexpr int32_t k_lMenuPageCar = 4;
constexpr int32_t k_lMenuPageOptions = 5;
constexpr int32_t k_lMenuPageStart = 6;
constexpr int32_t k_lMenuPageQuit = 7;
constexpr int32_t k_lMenuPageChampionship = 8;
constexpr int32_t k_lMenuPageTimeAttack = 9;
constexpr int32_t k_lMenuPageShop = 10;
constexpr int32_t k_lMenuPageOpponents = 11;
constexpr int32_t k_lMenuPageNetwork = 12;
constexpr int32_t k_lMenuPageControls = 13;
constexpr int32_t k_lMenuPageForceFeedback = 14;
constexpr int32_t k_lMenuPageNetRace = 15;
constexpr int32_t k_lMenuPageChat = 16;
constexpr int32_t k_lMenuPageServiceCars = 17;

// The edit box of the player's name.
constexpr int32_t k_lMenuNameEditBox = 1;
// The edit box of the player's sound file name.
constexpr int32_t k_lMenuSoundEditBox = 2;
// The network page's host address and the chat page's line.
constexpr int32_t k_lMenuAddressEditBox = 3;
constexpr int32_t k_lMenuChatEditBox = 4;

// The speaker test's six lamps (game-to-menu 100322), drawn on the options
// page right of the speaker item, lit or dark.
constexpr int32_t k_lMenuFirstSpeakerLamp = 1001473;
constexpr int32_t k_lMenuLampLeft = 490;
constexpr uint16_t k_uwMenuLampOn = 0x07E0;
constexpr uint16_t k_uwMenuLampOff = 0x2104;

// Item rows: where a click lands.
constexpr int32_t k_lMenuItemTop = 120;
constexpr int32_t k_lMenuItemPitch = 28;
constexpr int32_t k_lMenuItemHeight = 24;
constexpr int32_t k_lMenuItemLeft = 80;
constexpr int32_t k_lMenuItemRight = 560;

// What the pages ask of the session around them.
struct tdstMenuPageHooks {
    bool (*pfnPost)(const tdstMenuRequest& stRequest);
    void (*pfnLeave)();
    void (*pfnOpenEditBox)(int32_t lId, const char* szText);
    const char* (*pfnLabel)(const char* szKey);   // section MENU; null or "" when the dictionary lacks it
};

// The first page for a start code: 1 and 2 the race settings, else main;
// the library's first session opens on main.
void fn_vStartMenuPages(tdstMenuSettings& stSettings, int32_t lStartCode, const tdstMenuPageHooks& stHooks);
// The race choices as the pages hold them, taken each menu frame (the
// track, the weather, the opponents, damage and direction), given back by
// the next session's start after the game's menu start has set them to its
// defaults: the pages show the race as the player chose it, within the run.
void fn_vKeepRaceChoices(const tdstMenuSettings& stSettings);
// A player with no name is named PLAYER.
void fn_vNameThePlayer(tdstMenuSettings& stSettings);
void fn_vMenuPageKey(tdstMenuSettings& stSettings, eMenuKey eKey);
void fn_vMenuPageClick(tdstMenuSettings& stSettings, int32_t lX, int32_t lY);
// The name edit box closed: Enter keeps the text, Escape drops it.
void fn_vMenuPageEditDone(tdstMenuSettings& stSettings, int32_t lId, const char* szText, bool bKept);
// While the control set-up page waits for a binding, the next key, axis
// move or button press is the binding and no menu key: true when taken.
// Enter, a pad button or a click starts the wait; Escape ends it unbound.
bool fn_bMenuPageCaptureInput(tdstMenuSettings& stSettings, const int32_t* a_lMessage);
// One of the game's input messages: the binding awaited, else a menu key.
void fn_vMenuPageInput(tdstMenuSettings& stSettings, const int32_t* a_lMessage);
// A game-to-menu request the pages show: a received chat line (100107),
// the 3D sound answer (100316), a speaker lamp (100322), a voice level
// confirmed (100323), the four-speaker test's end (100325).
void fn_vMenuPageAnswer(const tdstMenuRequest& stRequest);
// szTyping: the text of the edit box open on the highlighted line, shown
// there as it is typed (null: none open).
void fn_vDrawMenuPage(const tdstMenuSettings& stSettings, uint16_t* a_uwPage, int32_t lCursorX, int32_t lCursorY,
                      const char* szTyping = nullptr);

// The key of a keyboard code (scan code, 0x80 for an extended key) or a
// joystick message of the game's input messages.
eMenuKey fn_eMenuKeyOfInput(const int32_t* a_lMessage);
// "UP", "DOWN", "LEFT", "RIGHT", "ENTER", "ESCAPE" (any case); NONE else.
eMenuKey fn_eMenuKeyOfName(const char* szName);

void fn_vResetMenuPages();
// The player's car as new: no damage levels, no wear, every part's whole
// resistance. The library's start, a new championship and a full repair.
void fn_vMarkCarUndamaged(tdstMenuSettings& stSettings);
// What a new player starts with: the car undamaged, sound on at levels that
// sit well together, and the automatic gearbox, so holding the throttle
// moves the car. The library's start.
void fn_vSetNewPlayerDefaults(tdstMenuSettings& stSettings);
