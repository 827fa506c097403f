// The keyboard as Windows describes it: scan codes to virtual keys, key
// names, and the characters key-downs make.
#include "user_internal.h"

#include <atomic>
#include <cstring>

namespace w32 {
namespace {

// Turns scan codes into virtual keys and key names, and virtual keys into characters. Letter keys
// come from row strings picked by the shared layout index, while the other keys sit in one fixed
// table. For keys that are not extended, the virtual-key and key-name lookups both ask the letter
// rows first and fall back to the table, so a layout can put a letter on a key that the table also
// lists. The character lookup starts from the virtual key alone and does not look at the layout.
struct tdstKey {
    uint8_t ucScan;
    UINT ulVk;            // without the extended flag
    const char* szName;
    UINT ulVkExtended;    // 0: the key does not exist extended
    const char* szNameExtended;
};

// Set-1 scan codes of the US keyboard; the letters come from the layout.
constexpr tdstKey c_a_stKeys[] = {
    {0x01, VK_ESCAPE, "Esc", 0, nullptr},
    {0x02, '1', "1", 0, nullptr}, {0x03, '2', "2", 0, nullptr}, {0x04, '3', "3", 0, nullptr},
    {0x05, '4', "4", 0, nullptr}, {0x06, '5', "5", 0, nullptr}, {0x07, '6', "6", 0, nullptr},
    {0x08, '7', "7", 0, nullptr}, {0x09, '8', "8", 0, nullptr}, {0x0A, '9', "9", 0, nullptr},
    {0x0B, '0', "0", 0, nullptr},
    {0x0C, VK_OEM_MINUS, "-", 0, nullptr}, {0x0D, VK_OEM_PLUS, "=", 0, nullptr},
    {0x0E, VK_BACK, "Backspace", 0, nullptr}, {0x0F, VK_TAB, "Tab", 0, nullptr},
    {0x1A, VK_OEM_4, "[", 0, nullptr}, {0x1B, VK_OEM_6, "]", 0, nullptr},
    {0x1C, VK_RETURN, "Enter", VK_RETURN, "Num Enter"},
    {0x1D, VK_CONTROL, "Ctrl", VK_CONTROL, "Right Ctrl"},
    {0x27, VK_OEM_1, ";", 0, nullptr}, {0x28, VK_OEM_7, "'", 0, nullptr}, {0x29, VK_OEM_3, "`", 0, nullptr},
    {0x2A, VK_SHIFT, "Shift", 0, nullptr}, {0x2B, VK_OEM_5, "\\", 0, nullptr},
    {0x33, VK_OEM_COMMA, ",", 0, nullptr}, {0x34, VK_OEM_PERIOD, ".", 0, nullptr},
    {0x35, VK_OEM_2, "/", VK_DIVIDE, "Num /"},
    {0x36, VK_SHIFT, "Right Shift", 0, nullptr},
    {0x37, VK_MULTIPLY, "Num *", VK_SNAPSHOT, "Prnt Scrn"},
    {0x38, VK_MENU, "Alt", VK_MENU, "Right Alt"},
    {0x39, VK_SPACE, "Space", 0, nullptr}, {0x3A, VK_CAPITAL, "Caps Lock", 0, nullptr},
    {0x3B, VK_F1, "F1", 0, nullptr}, {0x3C, VK_F2, "F2", 0, nullptr}, {0x3D, VK_F3, "F3", 0, nullptr},
    {0x3E, VK_F4, "F4", 0, nullptr}, {0x3F, VK_F5, "F5", 0, nullptr}, {0x40, VK_F6, "F6", 0, nullptr},
    {0x41, VK_F7, "F7", 0, nullptr}, {0x42, VK_F8, "F8", 0, nullptr}, {0x43, VK_F9, "F9", 0, nullptr},
    {0x44, VK_F10, "F10", 0, nullptr},
    {0x45, VK_PAUSE, "Pause", VK_NUMLOCK, "Num Lock"},
    {0x46, VK_SCROLL, "Scroll Lock", VK_CANCEL, "Break"},
    {0x47, VK_HOME, "Num 7", VK_HOME, "Home"}, {0x48, VK_UP, "Num 8", VK_UP, "Up"},
    {0x49, VK_PRIOR, "Num 9", VK_PRIOR, "Page Up"}, {0x4A, VK_SUBTRACT, "Num -", 0, nullptr},
    {0x4B, VK_LEFT, "Num 4", VK_LEFT, "Left"}, {0x4C, VK_CLEAR, "Num 5", 0, nullptr},
    {0x4D, VK_RIGHT, "Num 6", VK_RIGHT, "Right"}, {0x4E, VK_ADD, "Num +", 0, nullptr},
    {0x4F, VK_END, "Num 1", VK_END, "End"}, {0x50, VK_DOWN, "Num 2", VK_DOWN, "Down"},
    {0x51, VK_NEXT, "Num 3", VK_NEXT, "Page Down"}, {0x52, VK_INSERT, "Num 0", VK_INSERT, "Insert"},
    {0x53, VK_DELETE, "Num Del", VK_DELETE, "Delete"},
    {0x57, VK_F11, "F11", 0, nullptr}, {0x58, VK_F12, "F12", 0, nullptr},
    {0x5B, 0, nullptr, VK_LWIN, "Left Windows"}, {0x5C, 0, nullptr, VK_RWIN, "Right Windows"},
    {0x5D, 0, nullptr, VK_APPS, "Application"},
};

// The letter on each letter key, by layout (rows 0x10-0x19, 0x1E-0x26, 0x2C-0x32).
constexpr const char* c_a_szLetterRows[3][3] = {
    {"QWERTYUIOP", "ASDFGHJKL", "ZXCVBNM"},
    {"AZERTYUIOP", "QSDFGHJKLM", "WXCVBN"},
    {"QWERTZUIOP", "ASDFGHJKL", "YXCVBNM"},
};
// Scan code of the first key in each row; a letter's position in its row string is added to this.
constexpr uint8_t c_a_ucRowStart[3] = {0x10, 0x1E, 0x2C};

// Index into c_a_szLetterRows, so it has to stay within 0 to 2. It is atomic because the layout
// may be set on one thread while another translates keys.
std::atomic<int> g_iLayout{0};

// The length of each row string decides how many scan codes the row covers, so rows may differ in
// length between layouts. With the second layout, 0x27 lies in the middle row (0x1E + 9) and gives
// 'M'; with the first, that row ends at 0x26 and 0x27 gives 0.
char fn_cLetterOf(uint8_t ucScan)
{
    for (int iRow = 0; iRow < 3; ++iRow) {
        const char* szRow = c_a_szLetterRows[g_iLayout.load()][iRow];
        size_t ulLen = std::strlen(szRow);
        if (ucScan >= c_a_ucRowStart[iRow] && ucScan < c_a_ucRowStart[iRow] + ulLen)
            return szRow[ucScan - c_a_ucRowStart[iRow]];
    }
    return 0;
}

// Each scan code has one entry that serves both its plain and its extended key, so the caller must
// pick the matching pair of fields. A found entry can still hold 0 or a null name for the variant
// asked for, as 0x5B does when it is not extended.
const tdstKey* fn_pFindKey(uint8_t ucScan)
{
    for (auto& stKey : c_a_stKeys)
        if (stKey.ucScan == ucScan) return &stKey;
    return nullptr;
}

} // namespace

UINT fn_ulVirtualKeyOf(uint8_t ucScanCode, bool bExtended)
{
    // The virtual key of a letter is its uppercase ASCII code, so the letter itself is the answer.
    // Extended codes skip this step because the letter rows describe plain keys only.
    if (!bExtended)
        if (char c = fn_cLetterOf(ucScanCode)) return static_cast<UINT>(c);
    auto p = fn_pFindKey(ucScanCode);
    if (!p) return 0;
    return bExtended ? p->ulVkExtended : p->ulVk;
}

// Gives the character for a US keyboard, or 0 when the key makes none, as for F1 or the arrows.
// Caps Lock plays no part: only bShift selects the case.
int fn_iCharacterOf(UINT ulVk, bool bShift)
{
    // Indexed by the digit's value, so it starts with the character of Shift+0: '2' has index 2
    // and gives '@'.
    static constexpr char c_szShiftedDigits[] = ")!@#$%^&*(";
    struct tdstChar {
        UINT ulVk;
        char cPlain, cShifted;
    };
    static constexpr tdstChar c_a_stChars[] = {
        {VK_SPACE, ' ', ' '},      {VK_RETURN, '\r', '\r'},   {VK_BACK, '\b', '\b'},     {VK_TAB, '\t', '\t'},
        {VK_ESCAPE, 0x1B, 0x1B},   {VK_OEM_MINUS, '-', '_'},  {VK_OEM_PLUS, '=', '+'},   {VK_OEM_COMMA, ',', '<'},
        {VK_OEM_PERIOD, '.', '>'}, {VK_OEM_2, '/', '?'},      {VK_OEM_1, ';', ':'},      {VK_OEM_3, '`', '~'},
        {VK_OEM_4, '[', '{'},      {VK_OEM_5, '\\', '|'},     {VK_OEM_6, ']', '}'},      {VK_OEM_7, '\'', '"'},
        {VK_MULTIPLY, '*', '*'},   {VK_ADD, '+', '+'},        {VK_SUBTRACT, '-', '-'},   {VK_DIVIDE, '/', '/'},
    };
    if (ulVk >= 'A' && ulVk <= 'Z') return bShift ? static_cast<int>(ulVk) : static_cast<int>(ulVk - 'A' + 'a');
    if (ulVk >= '0' && ulVk <= '9') return bShift ? c_szShiftedDigits[ulVk - '0'] : static_cast<int>(ulVk);
    for (auto& st : c_a_stChars)
        if (st.ulVk == ulVk) return bShift ? st.cShifted : st.cPlain;
    return 0;
}

void fn_vSetKeyboardLayout(eKeyboardLayout eLayout)
{
    // The enumerator's value is used directly as the row index, so the order of eKeyboardLayout
    // must match that of c_a_szLetterRows.
    g_iLayout = static_cast<int>(eLayout);
}

void fn_vClearKeyboardLayout()
{
    // Layout 0 is the QWERTY set, which is also the initial value of the index.
    g_iLayout = 0;
}

} // namespace w32

using namespace w32;

int WINAPI GetKeyNameTextA(LONG lParam, LPSTR lpString, int cchSize)
{
    if (!lpString || cchSize <= 0) return 0;
    // Takes the lParam of a key message: bits 16 to 23 hold the scan code and bit 24 the extended
    // flag. For example, 0x011C0000 is scan code 0x1C, extended, which is named "Num Enter".
    auto ucScan = static_cast<uint8_t>((lParam >> 16) & 0xFF);
    bool bExtended = (lParam & (1 << 24)) != 0;
    // A letter is its own name; the second element terminates the string. An extended key leaves
    // it empty and so goes to the table.
    char szLetter[2] = {bExtended ? '\0' : fn_cLetterOf(ucScan), '\0'};
    const char* szName = szLetter[0] ? szLetter : nullptr;
    if (!szName)
        if (auto p = fn_pFindKey(ucScan)) szName = bExtended ? p->szNameExtended : p->szName;
    if (!szName) {
        lpString[0] = '\0';
        return 0;
    }
    // Keeps one byte for the terminator: "Enter" with cchSize 4 is cut to "Ent" and 3 is returned.
    size_t ulLen = std::min(std::strlen(szName), static_cast<size_t>(cchSize - 1));
    std::memcpy(lpString, szName, ulLen);
    lpString[ulLen] = '\0';
    return static_cast<int>(ulLen);
}
