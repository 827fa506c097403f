// platform/menu/menuscript.h — the menu script: what our menu engine does in
// place of menu pages, read from a small text file.
#pragma once
#include "menurecords.h"

#include <cstdint>
#include <string>
#include <vector>

enum eMenuScriptCommand {
    MENU_SCRIPT_WAIT,     // let lValue menu frames pass
    MENU_SCRIPT_AWAIT,    // wait for a game-to-menu request with code lValue
    MENU_SCRIPT_SET,      // write a settings field
    MENU_SCRIPT_POST,     // post a menu-to-game request
    MENU_SCRIPT_PAGE,     // show page lValue
    MENU_SCRIPT_EDIT,     // give the focus to edit box lValue holding szText
    MENU_SCRIPT_ENDEDIT,  // the edit box loses the focus
    MENU_SCRIPT_LEAVE,    // set the leave status; the next menu session goes on after it
    MENU_SCRIPT_KEY,      // press a menu key (szText names it)
    MENU_SCRIPT_TEXT,     // type szText into the edit box that has the focus
    MENU_SCRIPT_CLICK,    // click at (lValue, lValue2)
    MENU_SCRIPT_PRESS,    // press the keyboard key of scan code lValue
};

struct tdstMenuScriptLine {
    eMenuScriptCommand eCommand;
    int32_t lValue = 0;
    int32_t lValue2 = 0;
    int lField = -1;        // MENU_SCRIPT_SET: index into the settable fields
    std::string szText;     // MENU_SCRIPT_SET text value, MENU_SCRIPT_EDIT text
    tdstMenuRequest stRequest{}; // MENU_SCRIPT_POST
    int lLine = 0;
};

// Reads a script; false with a message naming the line on a bad script.
bool fn_bReadMenuScript(const std::string& szText, std::vector<tdstMenuScriptLine>& a_stLines, std::string& szError);

// The settings fields a script may set, by their names in tdstMenuSettings.
struct tdstMenuSettings;
bool fn_bSetMenuScriptField(tdstMenuSettings& stSettings, const tdstMenuScriptLine& stLine);
