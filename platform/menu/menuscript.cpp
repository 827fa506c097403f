// platform/menu/menuscript.cpp — reading the menu script.
#include "menuscript.h"
#include "menupages.h"
#include "menusettings.h"

#include <algorithm>
#include <cerrno>
#include <cmath>
#include <cstddef>
#include <cstdlib>
#include <cstring>
#include <sstream>

namespace {

// Turns the text of a menu script into a list of checked commands, and writes the settings fields
// such commands name. fn_bReadMenuScript splits the text into lines and hands them to
// fn_bParseLine, which picks the command from the first word and checks its arguments with the
// small number, text and post parsers. One table of settings fields joins the two public
// functions: reading stores a field's index in lField, and fn_bSetMenuScriptField later uses that
// index to find the bytes to write. Values are checked and cut to size while reading, so a bad
// line is reported with its number before a command runs.
enum eFieldKind { FIELD_INT, FIELD_BYTE, FIELD_TEXT };

// Describes one settable member by its place in tdstMenuSettings, so a single routine can write
// them through a byte pointer. ulSize bounds the text fields only; the other kinds write a fixed
// one or four bytes.
struct tdstScriptField {
    const char* szName;
    eFieldKind eKind;
    size_t ulOffset;
    size_t ulSize;
};

// The member's own name becomes the script word, so renaming a member changes what scripts must
// say. The kind is given by hand and has to match the member: FIELD_INT copies four bytes whatever
// size the member has.
#define DM_FIELD(kind, name) {#name, kind, offsetof(tdstMenuSettings, name), sizeof(tdstMenuSettings::name)}
// The choices a player makes on the menu pages.
const tdstScriptField k_a_stFields[] = {
    DM_FIELD(FIELD_TEXT, szPlayerName),
    DM_FIELD(FIELD_TEXT, szSecondName),
    DM_FIELD(FIELD_INT, lMoney),
    DM_FIELD(FIELD_BYTE, ucGameKind),
    DM_FIELD(FIELD_BYTE, ucTimeAttackVariant),
    DM_FIELD(FIELD_INT, lChosenCar),
    DM_FIELD(FIELD_INT, lChosenTrack),
    DM_FIELD(FIELD_INT, lChosenSkin),
    DM_FIELD(FIELD_INT, lWeather),
    DM_FIELD(FIELD_BYTE, ucTyreLevel),
    DM_FIELD(FIELD_BYTE, ucPreparationLevel),
    DM_FIELD(FIELD_BYTE, ucNitroLevel),
    DM_FIELD(FIELD_INT, lNitroReserve),
    DM_FIELD(FIELD_INT, lChosenGhost),
    DM_FIELD(FIELD_INT, lNbOpponents),
    DM_FIELD(FIELD_BYTE, ucDifficulty),
    DM_FIELD(FIELD_BYTE, ucAutomaticGearbox),
    DM_FIELD(FIELD_BYTE, ucReversed),
    DM_FIELD(FIELD_INT, lMirrored),
    DM_FIELD(FIELD_INT, lDamageOn),
    DM_FIELD(FIELD_BYTE, ucInputDeviceChoice),
    DM_FIELD(FIELD_BYTE, ucConnectionKind),
    DM_FIELD(FIELD_BYTE, ucChosenSession),
    DM_FIELD(FIELD_TEXT, szHostAddress),
    DM_FIELD(FIELD_TEXT, szChatLine),
    DM_FIELD(FIELD_INT, lMusicVolume),
    DM_FIELD(FIELD_INT, lEffectsVolume),
    DM_FIELD(FIELD_INT, lCarVolume),
};
#undef DM_FIELD

// Accepts a word only if the whole of it is a number within lMin to lMax; lOut stays untouched on
// failure. The 64-bit result lets callers give ranges that reach from INT32_MIN up to UINT32_MAX.
bool fn_bParseInt(const std::string& szWord, int64_t lMin, int64_t lMax, int64_t& lOut)
{
    // Without this test an empty word would pass as 0, since strtoll would stop right at the
    // terminator.
    if (szWord.empty())
        return false;
    // strtoll sets errno on overflow but doesn't clear it on success, so an old error would
    // otherwise refuse a good number.
    errno = 0;
    char* p_cEnd = nullptr;
    // Base 0 takes the base from the prefix: 0x10 is 16 and 010 is 8, while 08 is refused because
    // reading stops at the 8.
    long long llValue = std::strtoll(szWord.c_str(), &p_cEnd, 0);
    if (errno || *p_cEnd || llValue < lMin || llValue > lMax)
        return false;
    lOut = llValue;
    return true;
}

bool fn_bParseReal(const std::string& szWord, float& fOut)
{
    if (szWord.empty())
        return false;
    char* p_cEnd = nullptr;
    double dValue = std::strtod(szWord.c_str(), &p_cEnd);
    // The finite test refuses "inf" and "nan", which strtod reads as valid words, and also a value
    // such as 1e999 that overflows to infinity.
    if (*p_cEnd || !std::isfinite(dValue))
        return false;
    fOut = static_cast<float>(dValue);
    return true;
}

// The rest of a line after the words already read, without its leading blanks.
std::string fn_szRest(std::istringstream& stStream)
{
    std::string szRest;
    std::getline(stStream, szRest);
    size_t ulStart = szRest.find_first_not_of(" \t");
    return ulStart == std::string::npos ? std::string() : szRest.substr(ulStart);
}

// One argument of a post: kind:position=value; a text takes the rest of the line.
bool fn_bParsePostArgument(const std::string& szWord, std::istringstream& stStream, tdstMenuRequest& stRequest,
                           std::string& szError)
{
    // For int:8=0x10 the colon is at 3 and the equal sign at 5, so the position is the one
    // character "8" and the value "0x10". Only the first equal sign splits, so a text value may
    // hold more of them.
    size_t ulColon = szWord.find(':');
    size_t ulEqual = szWord.find('=');
    if (ulColon == std::string::npos || ulEqual == std::string::npos || ulEqual < ulColon) {
        szError = "argument \"" + szWord + "\" is not kind:position=value";
        return false;
    }
    std::string szKind = szWord.substr(0, ulColon);
    std::string szValue = szWord.substr(ulEqual + 1);
    int64_t lOffset = 0;
    // A text is checked here for its first byte only. An unknown kind also gets width 1 and is
    // refused at the end of the chain below.
    int lWidth = szKind == "int" || szKind == "real" ? 4 : szKind == "short" ? 2 : 1;
    if (!fn_bParseInt(szWord.substr(ulColon + 1, ulEqual - ulColon - 1), 4, k_lMenuRequestSize - 1, lOffset) ||
        !fn_bMenuRequestFits(static_cast<int>(lOffset), lWidth)) {
        szError = "argument \"" + szWord + "\" lies outside the request";
        return false;
    }
    int lAt = static_cast<int>(lOffset);
    int64_t lValue = 0;
    float fValue = 0.0f;
    // The range spans signed and unsigned spellings of the same 32 bits: 0xFFFFFFFF and -1 both
    // store -1. The short case does the same with 65535 and -1.
    if (szKind == "int" && fn_bParseInt(szValue, INT32_MIN, UINT32_MAX, lValue))
        fn_vSetMenuRequestInt(stRequest, lAt, static_cast<int32_t>(static_cast<uint32_t>(lValue)));
    else if (szKind == "short" && fn_bParseInt(szValue, INT16_MIN, UINT16_MAX, lValue))
        fn_vSetMenuRequestShort(stRequest, lAt, static_cast<int16_t>(static_cast<uint16_t>(lValue)));
    else if (szKind == "byte" && fn_bParseInt(szValue, 0, 255, lValue))
        fn_vSetMenuRequestByte(stRequest, lAt, static_cast<uint8_t>(lValue));
    else if (szKind == "real" && fn_bParseReal(szValue, fValue))
        fn_vSetMenuRequestReal(stRequest, lAt, fValue);
    else if (szKind == "text") {
        // The word was split off at the first blank, so the rest of the line is joined back with
        // one space, whatever blanks stood there. This empties the stream, so a text is the last
        // argument of its post.
        std::string szRest = fn_szRest(stStream);
        std::string szText = szRest.empty() ? szValue : szValue + " " + szRest;
        fn_vSetMenuRequestText(stRequest, lAt, szText.c_str());
    } else {
        szError = "argument \"" + szWord + "\" has a bad kind or value";
        return false;
    }
    return true;
}

bool fn_bParseLine(const std::string& szLine, tdstMenuScriptLine& stLine, bool& bEmpty, std::string& szError)
{
    std::istringstream stStream(szLine);
    std::string szCommand;
    // A # counts as a comment only at the start of the first word; after a command it is read as
    // an argument.
    bEmpty = !(stStream >> szCommand) || szCommand[0] == '#';
    if (bEmpty)
        return true;
    std::string szWord;
    int64_t lValue = 0;
    // Reads the next word into stLine.lValue, so a second call overwrites the first number.
    auto fn_bNumber = [&](int64_t lMin, int64_t lMax) {
        if (stStream >> szWord && fn_bParseInt(szWord, lMin, lMax, lValue)) {
            stLine.lValue = static_cast<int32_t>(lValue);
            return true;
        }
        szError = szCommand + " needs a number";
        return false;
    };
    if (szCommand == "wait") {
        stLine.eCommand = MENU_SCRIPT_WAIT;
        if (!fn_bNumber(0, INT32_MAX))
            return false;
    } else if (szCommand == "await") {
        stLine.eCommand = MENU_SCRIPT_AWAIT;
        if (!fn_bNumber(INT32_MIN, INT32_MAX))
            return false;
    } else if (szCommand == "page") {
        stLine.eCommand = MENU_SCRIPT_PAGE;
        if (!fn_bNumber(INT32_MIN, INT32_MAX))
            return false;
    } else if (szCommand == "edit") {
        stLine.eCommand = MENU_SCRIPT_EDIT;
        if (!fn_bNumber(INT32_MIN, INT32_MAX))
            return false;
        stLine.szText = fn_szRest(stStream).substr(0, k_lMenuEditBoxTextSize - 1);
    } else if (szCommand == "endedit") {
        stLine.eCommand = MENU_SCRIPT_ENDEDIT;
    } else if (szCommand == "leave") {
        stLine.eCommand = MENU_SCRIPT_LEAVE;
    } else if (szCommand == "key") {
        stLine.eCommand = MENU_SCRIPT_KEY;
        if (!(stStream >> stLine.szText) || fn_eMenuKeyOfName(stLine.szText.c_str()) == MENU_KEY_NONE) {
            szError = "key needs up, down, left, right, enter or escape";
            return false;
        }
    } else if (szCommand == "text") {
        stLine.eCommand = MENU_SCRIPT_TEXT;
        stLine.szText = fn_szRest(stStream).substr(0, k_lMenuEditBoxTextSize - 1);
    } else if (szCommand == "press") {
        stLine.eCommand = MENU_SCRIPT_PRESS;
        if (!fn_bNumber(1, 0xFF))
            return false;
    } else if (szCommand == "click") {
        stLine.eCommand = MENU_SCRIPT_CLICK;
        if (!fn_bNumber(0, k_lMenuPageWidth - 1))
            return false;
        // The x is kept aside because reading y reuses lValue: for "click 10 20", lValue becomes
        // 20, is copied to lValue2, and is then set back to 10.
        const int32_t lX = stLine.lValue;
        if (!fn_bNumber(0, k_lMenuPageHeight - 1))
            return false;
        stLine.lValue2 = stLine.lValue;
        stLine.lValue = lX;
    } else if (szCommand == "post") {
        stLine.eCommand = MENU_SCRIPT_POST;
        if (!fn_bNumber(INT32_MIN, INT32_MAX))
            return false;
        stLine.stRequest.lCode = stLine.lValue;
        while (stStream >> szWord) {
            int64_t lFirst = 0;
            // A number without a colon sets lArgument, and the last one wins if there are several.
            // Anything else has to be a kind:position=value word.
            if (szWord.find(':') == std::string::npos && fn_bParseInt(szWord, INT32_MIN, UINT32_MAX, lFirst))
                stLine.stRequest.lArgument = static_cast<int32_t>(static_cast<uint32_t>(lFirst));
            else if (!fn_bParsePostArgument(szWord, stStream, stLine.stRequest, szError))
                return false;
        }
    } else if (szCommand == "set") {
        stLine.eCommand = MENU_SCRIPT_SET;
        if (!(stStream >> szWord)) {
            szError = "set needs a field name";
            return false;
        }
        // Names match with exact case. lField starts at -1, which is how a name not in the table
        // is noticed below.
        for (size_t i = 0; i < sizeof(k_a_stFields) / sizeof(k_a_stFields[0]); ++i)
            if (szWord == k_a_stFields[i].szName)
                stLine.lField = static_cast<int>(i);
        if (stLine.lField < 0) {
            szError = "no settings field \"" + szWord + "\" can be set";
            return false;
        }
        const tdstScriptField& stField = k_a_stFields[stLine.lField];
        stLine.szText = fn_szRest(stStream);
        if (stField.eKind == FIELD_TEXT) {
            // Longer text is cut, not refused, leaving one byte of the field for the terminator.
            stLine.szText = stLine.szText.substr(0, stField.ulSize - 1);
        } else {
            bool bByte = stField.eKind == FIELD_BYTE;
            // The whole rest of the line has to be the number, so "5 6" fails here without the
            // check for extra words below.
            if (!fn_bParseInt(stLine.szText, bByte ? 0 : INT32_MIN, bByte ? 255 : INT32_MAX, lValue)) {
                szError = std::string("bad value for ") + stField.szName;
                return false;
            }
            stLine.lValue = static_cast<int32_t>(lValue);
        }
    } else {
        szError = "unknown command \"" + szCommand + "\"";
        return false;
    }
    // Catches extra words, as in "wait 5 6". The text and post commands pass because they have
    // already read to the end of the line.
    if (stLine.eCommand != MENU_SCRIPT_SET && stLine.eCommand != MENU_SCRIPT_EDIT && stStream >> szWord) {
        szError = "unexpected \"" + szWord + "\"";
        return false;
    }
    return true;
}

} // namespace

// All or nothing: the first bad line empties the list and ends the reading. On success szError is
// left as it was.
bool fn_bReadMenuScript(const std::string& szText, std::vector<tdstMenuScriptLine>& a_stLines, std::string& szError)
{
    a_stLines.clear();
    std::istringstream stStream(szText);
    std::string szLine;
    int lLine = 0;
    while (std::getline(stStream, szLine)) {
        ++lLine;
        // getline strips only the line feed, so the carriage return of a Windows line ending would
        // otherwise stay at the end of a text value.
        if (!szLine.empty() && szLine.back() == '\r')
            szLine.pop_back();
        // A fresh record for the line brings back the defaults, so no field index or request bytes
        // carry over from the line before.
        tdstMenuScriptLine stLine{};
        bool bEmpty = false;
        std::string szWhy;
        if (!fn_bParseLine(szLine, stLine, bEmpty, szWhy)) {
            szError = "line " + std::to_string(lLine) + ": " + szWhy;
            a_stLines.clear();
            return false;
        }
        if (bEmpty)
            continue;
        stLine.lLine = lLine;
        a_stLines.push_back(std::move(stLine));
    }
    return true;
}

// Returns false, writing nothing, when the line holds no valid field index, as with the default -1
// of other commands.
bool fn_bSetMenuScriptField(tdstMenuSettings& stSettings, const tdstMenuScriptLine& stLine)
{
    if (stLine.lField < 0 || stLine.lField >= static_cast<int>(sizeof(k_a_stFields) / sizeof(k_a_stFields[0])))
        return false;
    const tdstScriptField& stField = k_a_stFields[stLine.lField];
    uint8_t* p_ucField = reinterpret_cast<uint8_t*>(&stSettings) + stField.ulOffset;
    if (stField.eKind == FIELD_TEXT) {
        // Clearing the whole field first leaves no tail of a longer old text, and copying at most
        // ulSize - 1 bytes keeps the last one zero.
        std::memset(p_ucField, 0, stField.ulSize);
        std::memcpy(p_ucField, stLine.szText.data(), std::min(stLine.szText.size(), stField.ulSize - 1));
    } else if (stField.eKind == FIELD_BYTE) {
        *p_ucField = static_cast<uint8_t>(stLine.lValue);
    } else {
        std::memcpy(p_ucField, &stLine.lValue, sizeof(int32_t));
    }
    return true;
}
