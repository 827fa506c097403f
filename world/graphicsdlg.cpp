// world/graphicsdlg.cpp — the graphics-options dialog.
#include "graphicsdlg.h"
#include "world_internal.h"
#include "dictionary.h"
#include "options.h"
#include "renderchoice.h"
#include "win32_file.h"
#include "win32_module.h"
#include "win32_user.h"

#include <algorithm>
#include <cstdio>
#include <strings.h>

// Runs the modal dialog where the player picks graphics card, resolution, texture quality and
// visual options, and stores the result on OK. One table of keys drives the check boxes: reading
// them from the ini file, setting them from a detail preset, labelling them and saving them. The
// detail level and the custom flag are shared state that decides whether a preset or the player
// sets the boxes. Opening fills the lists first, then measures the window, then loads the options;
// OK saves while the controls still exist, and Cancel writes neither ini values nor option words.
int32_t g_lDetailLevel = 2;
bool g_bCustomVisualOptions = false;

namespace {

enum : int {
    IDC_ADAPTER = 1002,
    IDC_RESOLUTION = 1003,
    IDC_DETAIL = 1363,
    IDC_SWITCH = 1301,
    IDC_RANGE = 1364,
    IDC_TEXTURE = 1096,
    IDC_LOW = 1421,
    IDC_MEDIUM = 1422,
    IDC_HIGH = 1423,
    IDC_TRACK_REFLECTIONS = 1669, // read and written, but the dialog has no such box
};

// Preset levels at which a box is checked (bit n: level n); the two screen
// options keep whatever the player chose.
constexpr uint8_t k_ucKeep = 0x80;
// Bit 0 is Low, bit 1 Medium and bit 2 High, so 0x6 checks a box at Medium and High, 0x4 at High
// alone and 0x1 at Low alone.
constexpr uint8_t k_ucLevels12 = 0x6;
constexpr uint8_t k_ucEveryLevel = 0x7;

// One row per stored setting. Reading, presets, saving and labels all loop over these rows, so a
// new check box needs a row here and a control with the same id in the dialog template. A row
// whose word is null is saved to the ini file without touching an option word.
struct tdstGraphicsKey {
    const char* szKey;
    int iId;                 // IDC_TEXTURE: the texture combo, else a check box
    const char* szDefault;
    uint8_t ucPresetLevels;
    uint32_t* p_ulWord;      // the option word a box also sets at once, or null
    uint32_t ulBit;
    const char* szText;      // its label's dictionary key
};

// In the order they are written, after "VisualLevel" and "VisibilityRange".
const tdstGraphicsKey k_a_stGraphicsKeys[] = {
    {"TRACK_ShowParticles", 1661, "On", k_ucLevels12, nullptr, 0, "SHOWPSY"},
    {"TRACK_ShowFog", 42049, "On", k_ucEveryLevel, nullptr, 0, "SHOWFOG"},
    {"TRACK_ShowAnimatedTextures", 1662, "On", k_ucLevels12, nullptr, 0, "SHOWANI"},
    {"TRACK_ShowReflections", IDC_TRACK_REFLECTIONS, "On", 0x4, &g_ulTrackOptions, 1u << 2, "SHOWREF"},
    {"PLAYERCAR_ShowSparks", 1664, "On", k_ucEveryLevel, nullptr, 0, "SHOESPR"},
    {"PLAYERCAR_ShowTurboEffect", 1666, "On", k_ucEveryLevel, nullptr, 0, "SHOWNIT"},
    {"PLAYERCAR_ShowParticles", 1663, "On", k_ucLevels12, nullptr, 0, "SHOWSMO"},
    {"PLAYERCAR_ShowSkidMarks", 1665, "On", k_ucLevels12, nullptr, 0, "SHOWSKI"},
    {"PLAYERCAR_ShowChrome", 1667, "On", k_ucLevels12, &g_ulPlayerCarOptions, 1u << 3, "SHOWCHR"},
    {"PLAYERCAR_ShowSprites", 1668, "On", k_ucEveryLevel, &g_ulPlayerCarOptions, 1u << 4, "SHOWLIG"},
    {"PLAYERCAR_ShowTransparency", 1676, "On", k_ucLevels12, &g_ulPlayerCarOptions, 1u << 5, "SHOWTRS"},
    {"PLAYERCAR_ShowGroundReflections", 1671, "On", k_ucLevels12, nullptr, 0, "SHOWREF"},
    {"OTHERCARS_ShowSparks", 1670, "On", 0x4, nullptr, 0, "SHOESPR"},
    {"OTHERCARS_ShowTurboEffect", 1672, "On", 0x4, nullptr, 0, "SHOWNIT"},
    {"OTHERCARS_ShowChrome", 1673, "On", 0x4, nullptr, 0, "SHOWCHR"},
    {"OTHERCARS_ShowSprites", 1674, "On", k_ucLevels12, nullptr, 0, "SHOWLIG"},
    {"OTHERCARS_ShowTransparency", 1675, "On", 0x4, nullptr, 0, "SHOWTRS"},
    {"OTHERCARS_ShowGroundReflections", 1678, "On", 0x4, nullptr, 0, "SHOWREF"},
    {"OTHERCARS_ShowSimplifiedCars", 1680, "Off", 0x1, nullptr, 0, "SIMPL"},
    {"USE_CompositeTexture", 1677, "On", k_ucLevels12, nullptr, 0, "SHOWTEX"},
    {"TextureSize", IDC_TEXTURE, "1", k_ucKeep, nullptr, 0, nullptr},
    {"USE_16x9", 42050, "Off", k_ucKeep, nullptr, 0, "SEIZN"},
    {"USE_INTERLACED_VIDEO", 42051, "Off", k_ucKeep, &g_ulTrackOptions, 1u << 10, "VIDEO"},
};

// The other controls whose texts come from the dictionary.
struct tdstControlText {
    int iId;
    const char* szText;
};
// These dictionary texts replace the English captions of the template when the dialog opens. The
// check boxes get theirs from k_a_stGraphicsKeys instead.
const tdstControlText k_a_stControlTexts[] = {
    {1, "OK"},           {2, "CANCEL"},        {1147, "DRIVER"},  {1659, "DRVMSG"}, {1693, "RESOL"},
    {1429, "GRDET"},     {IDC_LOW, "LOW"},     {IDC_MEDIUM, "MEDIUM"}, {IDC_HIGH, "HIGH"},
    {1435, "VISOPT"},    {1430, "GENSETT"},    {1431, "PLAYCAR"}, {1432, "OPPOCAR"},
    {1433, "CLIPDIS"},   {1434, "TEXQUAL"},    {1436, "NEAR"},    {1437, "FAR"},
};

// The index is both the position of the detail slider and the bit number in ucPresetLevels. The
// same words are written to and matched against "VisualLevel", so renaming or reordering them
// changes how stored settings are read.
constexpr const char* k_a_szDetailLevel[3] = {"Low", "Medium", "High"};
constexpr const char* k_a_szTextureQuality[k_lTextureQualityCount] = {"8 Bits", "16 Bits", "32 Bits"};
// Texture quality bits 6 to 8 of the general option word.
constexpr uint32_t k_ulTextureBits = 0x1C0u;
// Parallel to k_a_szTextureQuality: "16 Bits" sets bit 6, "32 Bits" sets bits 6 and 7, and "8
// Bits" sets none. Bit 8 belongs to the mask but to no choice, so choosing any quality clears it.
constexpr uint32_t k_a_ulTextureQualityBits[k_lTextureQualityCount] = {0x0, 0x40, 0xC0};

const char* fn_szDialogText(const char* szKey)
{
    return fn_szGetDictionnaryText(&g_stGameDictionnary, "GROPTDG", szKey);
}

} // namespace

namespace {

using w32::eDialogControl;

// The dialog's resource: the driver, resolution, detail and texture choices
// on the left half, the visual options and clipping distance on the right.
void fn_vRegisterGraphicsDialogTemplate(HINSTANCE hInstance)
{
    w32::tdstDialogTemplate stTemplate;
    stTemplate.iId = k_iGraphicsDialogId;
    stTemplate.szCaption = "Dashmoor -  Graphic options";
    stTemplate.cx = 401;
    stTemplate.cy = 224;
    // The captions given here are what the window starts with; fn_vSetDialogTexts overwrites those
    // that have a dictionary key. The combo boxes start empty and are filled in fn_vInitDialog.
    auto fn_vAdd = [&](int iId, eDialogControl eKind, const char* szText, int x, int y, int cx, int cy) {
        stTemplate.a_stControls.push_back({iId, eKind, szText, x, y, cx, cy});
    };
    fn_vAdd(1147, eDialogControl::GroupBox, " Driver ", 6, 4, 188, 70);
    fn_vAdd(1659, eDialogControl::Static, "Choose the graphics card the game draws with.", 12, 14, 176, 16);
    fn_vAdd(IDC_ADAPTER, eDialogControl::ComboBox, "", 12, 32, 176, 80);
    fn_vAdd(1693, eDialogControl::Static, "Resolution", 12, 52, 60, 10);
    fn_vAdd(IDC_RESOLUTION, eDialogControl::ComboBox, "", 76, 50, 112, 80);
    fn_vAdd(1429, eDialogControl::GroupBox, " Graphic details ", 6, 78, 188, 46);
    fn_vAdd(IDC_DETAIL, eDialogControl::TrackBar, "", 12, 90, 176, 16);
    fn_vAdd(IDC_LOW, eDialogControl::Static, "Low", 12, 110, 40, 10);
    fn_vAdd(IDC_MEDIUM, eDialogControl::Static, "Medium", 80, 110, 40, 10);
    fn_vAdd(IDC_HIGH, eDialogControl::Static, "High", 160, 110, 28, 10);
    fn_vAdd(1434, eDialogControl::GroupBox, "Texture quality", 6, 128, 188, 30);
    fn_vAdd(IDC_TEXTURE, eDialogControl::ComboBox, "", 12, 140, 176, 60);
    fn_vAdd(1424, eDialogControl::Image, "223", 6, 162, 100, 40);
    fn_vAdd(IDC_SWITCH, eDialogControl::PushButton, "Advanced  >>", 112, 164, 82, 14);
    fn_vAdd(IDOK, eDialogControl::DefPushButton, "OK", 112, 184, 38, 14);
    fn_vAdd(IDCANCEL, eDialogControl::PushButton, "Cancel", 156, 184, 38, 14);
    // The right column starts at x 202, just past half the dialog's width of 401. Halving the
    // window in fn_vShowVisualOptions therefore hides it, so controls that must stay visible in
    // preset mode belong left of that line.
    fn_vAdd(1435, eDialogControl::GroupBox, " Visual options ", 202, 4, 192, 170);
    fn_vAdd(1430, eDialogControl::GroupBox, "General settings", 208, 14, 180, 50);
    fn_vAdd(1661, eDialogControl::CheckBox, "Show particle systems", 212, 24, 84, 10);
    fn_vAdd(1662, eDialogControl::CheckBox, "Show animated textures", 300, 24, 84, 10);
    fn_vAdd(42049, eDialogControl::CheckBox, "Show Fog", 212, 36, 84, 10);
    fn_vAdd(42051, eDialogControl::CheckBox, "Interlaced video", 300, 36, 84, 10);
    fn_vAdd(42050, eDialogControl::CheckBox, "Wide screen", 212, 48, 84, 10);
    fn_vAdd(1677, eDialogControl::CheckBox, "Show composite texture (voodoo 2)", 300, 48, 84, 10);
    fn_vAdd(1431, eDialogControl::GroupBox, "Player's car", 208, 66, 88, 104);
    fn_vAdd(1664, eDialogControl::CheckBox, "Show sparks", 212, 76, 80, 10);
    fn_vAdd(1667, eDialogControl::CheckBox, "Show chrome", 212, 88, 80, 10);
    fn_vAdd(1676, eDialogControl::CheckBox, "Show transparency", 212, 100, 80, 10);
    fn_vAdd(1668, eDialogControl::CheckBox, "Show lights", 212, 112, 80, 10);
    fn_vAdd(1666, eDialogControl::CheckBox, "Show nitro effect", 212, 124, 80, 10);
    fn_vAdd(1671, eDialogControl::CheckBox, "Show reflections", 212, 136, 80, 10);
    fn_vAdd(1663, eDialogControl::CheckBox, "Show smoke", 212, 148, 80, 10);
    fn_vAdd(1665, eDialogControl::CheckBox, "Show skid marks", 212, 160, 80, 10);
    fn_vAdd(1432, eDialogControl::GroupBox, "Opponent's car", 300, 66, 88, 104);
    fn_vAdd(1670, eDialogControl::CheckBox, "Show sparks", 304, 76, 80, 10);
    fn_vAdd(1673, eDialogControl::CheckBox, "Show chrome", 304, 88, 80, 10);
    fn_vAdd(1675, eDialogControl::CheckBox, "Show transparency", 304, 100, 80, 10);
    fn_vAdd(1674, eDialogControl::CheckBox, "Show lights", 304, 112, 80, 10);
    fn_vAdd(1672, eDialogControl::CheckBox, "Show nitro effect", 304, 124, 80, 10);
    fn_vAdd(1678, eDialogControl::CheckBox, "Show reflections", 304, 136, 80, 10);
    fn_vAdd(1680, eDialogControl::CheckBox, "Show simplified cars", 304, 148, 80, 10);
    fn_vAdd(1433, eDialogControl::GroupBox, "Clipping distance", 202, 178, 192, 40);
    fn_vAdd(IDC_RANGE, eDialogControl::TrackBar, "", 208, 190, 180, 16);
    fn_vAdd(1436, eDialogControl::Static, "Near", 208, 206, 40, 10);
    fn_vAdd(1437, eDialogControl::Static, "Far", 360, 206, 28, 10);
    w32::fn_vRegisterDialogTemplate(hInstance, stTemplate);
}

// The window's full size in pixels, measured by fn_vInitGraphicsOptions before the first resize.
// Both are 0 until then, so fn_vShowVisualOptions must not run earlier, and measuring an already
// halved window would halve it again.
int s_iFullWidth = 0;
int s_iHeight = 0;

void fn_vSetDialogWidth(HWND hDialog, int iWidth)
{
    // SWP_NOMOVE makes the zero position ignored; the height is passed again because the call sets
    // both dimensions.
    SetWindowPos(hDialog, nullptr, 0, 0, iWidth, s_iHeight, SWP_NOMOVE | SWP_NOZORDER);
}

// The slider and its three captions are greyed together in custom mode, where the level no longer
// decides the boxes.
void fn_vEnableDetailControls(HWND hDialog, bool bEnable)
{
    for (int iId : {int(IDC_DETAIL), int(IDC_LOW), int(IDC_MEDIUM), int(IDC_HIGH)})
        EnableWindow(GetDlgItem(hDialog, iId), bEnable ? TRUE : FALSE);
}

void fn_vSetTrackBar(HWND hDialog, int iId, int32_t lPosition)
{
    SendDlgItemMessageA(hDialog, iId, TBM_SETPOS, TRUE, LPARAM(lPosition));
}

// Gives -1 when nothing is selected, so callers check or clamp the result before using it as an
// index.
int32_t fn_lGetSelection(HWND hDialog, int iId)
{
    return int32_t(SendDlgItemMessageA(hDialog, iId, CB_GETCURSEL, 0, 0));
}

// Custom mode shows the visual options at full width; preset mode hides
// them and lets the detail level choose.
void fn_vShowVisualOptions(HWND hDialog, bool bCustom)
{
    // A dialog 600 pixels wide becomes 300 in preset mode and returns to 600 in custom mode.
    fn_vSetDialogWidth(hDialog, bCustom ? s_iFullWidth : s_iFullWidth / 2);
    fn_vEnableDetailControls(hDialog, !bCustom);
    SetDlgItemTextA(hDialog, IDC_SWITCH, fn_szDialogText(bCustom ? "ADVANC" : "CUSTOM"));
}

void fn_vSetDialogTexts(HWND hDialog)
{
    char szCaption[256];
    std::snprintf(szCaption, sizeof szCaption, "Dashmoor - %s", fn_szDialogText("TITLE"));
    SetWindowTextA(hDialog, szCaption);
    for (const tdstControlText& stControl : k_a_stControlTexts)
        SetDlgItemTextA(hDialog, stControl.iId, fn_szDialogText(stControl.szText));
    for (const tdstGraphicsKey& stKey : k_a_stGraphicsKeys)
        if (stKey.szText)
            SetDlgItemTextA(hDialog, stKey.iId, fn_szDialogText(stKey.szText));
}

// The order matters: the combo lists are filled before an entry is selected, as selecting in an
// empty list leaves no selection. That includes the texture list, whose selection is made inside
// fn_vInitGraphicsOptions.
void fn_vInitDialog(HWND hDialog)
{
    RECT stDesktop = {};
    GetWindowRect(GetDesktopWindow(), &stDesktop);
    // On a 1024 by 768 desktop this puts the top left corner at 512 - 164 = 348 and 384 - 222 =
    // 162. SWP_NOSIZE keeps the size, which is measured later.
    SetWindowPos(hDialog, nullptr, stDesktop.right / 2 - 164, stDesktop.bottom / 2 - 222, 0, 0,
                 SWP_NOSIZE | SWP_NOZORDER);
    ShowWindow(hDialog, SW_SHOW);

    const tdstAdapterChoice* p_stChoice = g_p_stAdapterChoice;
    // Without an adapter choice the list stays empty, and fn_vAcceptDialog then stores no adapter.
    if (p_stChoice)
        for (int32_t i = 0; i < p_stChoice->lEntryCount; ++i)
            SendDlgItemMessageA(hDialog, IDC_ADAPTER, CB_ADDSTRING, 0,
                                reinterpret_cast<LPARAM>(p_stChoice->a_stEntry[i].szAdapterName));
    // Entries are added in index order, so the selected position can be used directly as the
    // quality index; the resolution list works the same way with g_lResolutionIndex.
    for (const char* szQuality : k_a_szTextureQuality)
        SendDlgItemMessageA(hDialog, IDC_TEXTURE, CB_ADDSTRING, 0, reinterpret_cast<LPARAM>(szQuality));
    for (const tdstResolution& stResolution : g_a_stResolution)
        SendDlgItemMessageA(hDialog, IDC_RESOLUTION, CB_ADDSTRING, 0, reinterpret_cast<LPARAM>(stResolution.szText));
    SendDlgItemMessageA(hDialog, IDC_ADAPTER, CB_SETCURSEL, WPARAM(p_stChoice ? p_stChoice->lSelected : 0), 0);
    SendDlgItemMessageA(hDialog, IDC_RESOLUTION, CB_SETCURSEL, WPARAM(g_lResolutionIndex), 0);

    fn_vInitGraphicsOptions(hDialog);
    fn_vSetDialogTexts(hDialog);
}

void fn_vAcceptDialog(HWND hDialog)
{
    // Saving comes first because it changes bits of g_ulTrackOptions directly; the word handed to
    // fn_vSetTrackOptions below then already holds them.
    fn_vSaveGraphicsOptions(hDialog);
    int32_t lQuality = fn_lGetSelection(hDialog, IDC_TEXTURE);
    // For "32 Bits" (index 2) the three texture bits are cleared and 0xC0 is set. With no
    // selection the old texture bits stay.
    if (lQuality >= 0 && lQuality < k_lTextureQualityCount)
        fn_vSetTrackOptions((g_ulTrackOptions & ~k_ulTextureBits) | k_a_ulTextureQualityBits[lQuality]);
    if (g_p_stAdapterChoice) {
        int32_t lAdapter = fn_lGetSelection(hDialog, IDC_ADAPTER);
        // Falls back to the first adapter when the list has a single entry or the selection is
        // empty or out of range.
        g_p_stAdapterChoice->lSelected =
            (g_p_stAdapterChoice->lEntryCount > 1 && lAdapter >= 0 && lAdapter < g_p_stAdapterChoice->lEntryCount)
                ? lAdapter
                : 0;
    }
    // An empty selection (-1) is stored as the first size, never as -1.
    g_lResolutionIndex = std::clamp<int32_t>(fn_lGetSelection(hDialog, IDC_RESOLUTION), 0, k_lResolutionCount - 1);
    // The 1 becomes the result of DialogBoxParamA and tells fn_bRunGraphicsDialog that the choices
    // were accepted; Cancel ends with 0.
    EndDialog(hDialog, 1);
}

// Checks the boxes from their stored values ("on" in any case); bOnlyKept:
// only the boxes no preset sets.
void fn_vReadCheckBoxes(HWND hDialog, const char* szIni, bool bOnlyKept)
{
    for (const tdstGraphicsKey& stKey : k_a_stGraphicsKeys) {
        // The texture row is skipped because its control is a combo box and its value an index,
        // not a switch.
        if (stKey.iId == IDC_TEXTURE || (bOnlyKept && !(stKey.ucPresetLevels & k_ucKeep)))
            continue;
        CheckDlgButton(hDialog, stKey.iId,
                       fn_bReadGraphicsSwitch(szIni, stKey.szKey, stKey.szDefault) ? BST_CHECKED : BST_UNCHECKED);
    }
}

// Going to custom leaves the boxes as the preset set them, as a starting point. Going back applies
// the preset again, which overwrites what the player checked by hand, except for the boxes marked
// k_ucKeep.
void fn_vToggleCustomMode(HWND hDialog)
{
    g_bCustomVisualOptions = !g_bCustomVisualOptions;
    if (!g_bCustomVisualOptions) {
        // The slider is disabled in custom mode but still holds its position, so the level it
        // shows is the one applied.
        g_lDetailLevel = int32_t(SendDlgItemMessageA(hDialog, IDC_DETAIL, TBM_GETPOS, 0, 0));
        fn_vApplyDetailPreset(hDialog, g_lDetailLevel);
    }
    fn_vShowVisualOptions(hDialog, g_bCustomVisualOptions);
}

} // namespace

// Returns TRUE for messages it has handled and FALSE to leave the rest to the system's default
// dialog handling.
INT_PTR CALLBACK fn_bGraphicsDialogProc(HWND hDialog, UINT ulMessage, WPARAM wParam, LPARAM lParam)
{
    switch (ulMessage) {
    case WM_INITDIALOG:
        fn_vInitDialog(hDialog);
        return TRUE;
    case WM_COMMAND:
        switch (LOWORD(wParam)) {
        case IDOK:
            fn_vAcceptDialog(hDialog);
            return TRUE;
        case IDCANCEL:
            EndDialog(hDialog, 0);
            return TRUE;
        case IDC_SWITCH:
            fn_vToggleCustomMode(hDialog);
            return TRUE;
        default:
            return FALSE;
        }
    case WM_HSCROLL:
        // Both sliders send WM_HSCROLL, and lParam carries the handle of the one that moved. The
        // position is asked from the control because wParam holds it only for thumb movements, not
        // for arrow or page steps.
        if (reinterpret_cast<HWND>(lParam) == GetDlgItem(hDialog, IDC_DETAIL)) {
            g_lDetailLevel = int32_t(SendDlgItemMessageA(hDialog, IDC_DETAIL, TBM_GETPOS, 0, 0));
            fn_vApplyDetailPreset(hDialog, g_lDetailLevel);
            return TRUE;
        }
        if (reinterpret_cast<HWND>(lParam) == GetDlgItem(hDialog, IDC_RANGE)) {
            // Moves the range alone. In preset mode the next change of the detail level replaces
            // this value with level + 1.
            g_lVisibilityRangeIndex = int32_t(SendDlgItemMessageA(hDialog, IDC_RANGE, TBM_GETPOS, 0, 0));
            return TRUE;
        }
        return FALSE;
    default:
        return FALSE;
    }
}

// Loads the stored options into an open dialog whose lists are already filled. A known level name
// takes the preset path, where the range and most boxes follow from the level; any other text
// takes the custom path, where they come from the ini file. The window must still have its full
// size when this starts.
void fn_vInitGraphicsOptions(HWND hDialog)
{
    RECT stRect = {};
    GetWindowRect(hDialog, &stRect);
    s_iFullWidth = stRect.right - stRect.left;
    s_iHeight = stRect.bottom - stRect.top;

    char szIni[600];
    fn_vGetMainIniPath(szIni, sizeof szIni);
    char szLevel[64] = "";
    GetPrivateProfileStringA("GRAPHICS", "VisualLevel", "High", szLevel, sizeof szLevel, szIni);
    // MAKELONG puts the minimum in the low word and the maximum in the high word, here 0 to 2. The
    // ranges are set before the positions, since a slider limits its position to its range.
    SendDlgItemMessageA(hDialog, IDC_DETAIL, TBM_SETRANGE, TRUE, MAKELONG(0, 2));
    SendDlgItemMessageA(hDialog, IDC_RANGE, TBM_SETRANGE, TRUE, MAKELONG(0, k_lVisibilityRangeCount - 1));
    int32_t lQuality = fn_lReadGraphicsIndex("TextureSize", "1", 0, k_lTextureQualityCount - 1);
    SendDlgItemMessageA(hDialog, IDC_TEXTURE, CB_SETCURSEL, WPARAM(lQuality), 0);

    // Stays -1 when the stored text matches no level name. The comparison ignores case, so
    // "medium" gives level 1.
    int32_t lLevel = -1;
    for (int32_t i = 0; i < 3; ++i)
        if (strcasecmp(szLevel, k_a_szDetailLevel[i]) == 0)
            lLevel = i;
    if (lLevel < 0) {
        // "Custom" is a valid value and is accepted silently; only other unknown texts are
        // reported.
        if (strcasecmp(szLevel, "Custom") != 0)
            w32::fn_vSayIniValueOnce(szIni, "GRAPHICS", "VisualLevel", szLevel,
                                     "is none of Low, Medium, High and Custom; the game takes it as Custom");
        g_bCustomVisualOptions = true;
        // Custom mode has no level of its own, so the disabled slider rests on High, which is also
        // the level applied if the player switches back without moving it.
        g_lDetailLevel = 2;
        fn_vSetTrackBar(hDialog, IDC_DETAIL, 2);
        g_lVisibilityRangeIndex = fn_lReadGraphicsIndex("VisibilityRange", "3", 0, k_lVisibilityRangeCount - 1);
        fn_vSetTrackBar(hDialog, IDC_RANGE, g_lVisibilityRangeIndex);
        fn_vShowVisualOptions(hDialog, true);
        fn_vReadCheckBoxes(hDialog, szIni, false);
        return;
    }
    // The screen options belong to no preset: they keep what was stored, or
    // a preset start would turn them off at the next OK.
    fn_vReadCheckBoxes(hDialog, szIni, true);
    g_lDetailLevel = lLevel;
    fn_vSetTrackBar(hDialog, IDC_DETAIL, lLevel);
    fn_vSetTrackBar(hDialog, IDC_RANGE, lLevel + 1);
    // Sets the range and the preset boxes; the boxes marked k_ucKeep were read just above and are
    // left untouched by it.
    fn_vApplyDetailPreset(hDialog, lLevel);
    g_bCustomVisualOptions = false;
    fn_vShowVisualOptions(hDialog, false);
}

// The range follows the level: Low gives index 1, Medium 2 and High 3. Only the controls and
// g_lVisibilityRangeIndex change here; ini values and option words wait for OK.
void fn_vApplyDetailPreset(HWND hDialog, int32_t lLevel)
{
    g_lVisibilityRangeIndex = lLevel + 1;
    fn_vSetTrackBar(hDialog, IDC_RANGE, lLevel + 1);
    CheckDlgButton(hDialog, 42049, BST_CHECKED);
    // Outside 0 to 2 only the range and the fog box are set. The return also keeps a negative
    // level out of the shift below, where it would be undefined.
    if (lLevel < 0 || lLevel > 2)
        return;
    for (const tdstGraphicsKey& stKey : k_a_stGraphicsKeys)
        if (!(stKey.ucPresetLevels & k_ucKeep))
            CheckDlgButton(hDialog, stKey.iId, (stKey.ucPresetLevels >> lLevel) & 1 ? BST_CHECKED : BST_UNCHECKED);
}

// Writes every row in both modes. In preset mode the hidden boxes still hold the preset's values,
// so the ini file gets these next to the level name.
void fn_vSaveGraphicsOptions(HWND hDialog)
{
    fn_vWriteGraphicsValue("VisualLevel", g_bCustomVisualOptions                       ? "Custom"
                                          : (g_lDetailLevel >= 0 && g_lDetailLevel < 3) ? k_a_szDetailLevel[g_lDetailLevel]
                                                                                        : "Low");
    char szValue[16];
    std::snprintf(szValue, sizeof szValue, "%d", int(g_lVisibilityRangeIndex));
    fn_vWriteGraphicsValue("VisibilityRange", szValue);
    for (const tdstGraphicsKey& stKey : k_a_stGraphicsKeys) {
        if (stKey.iId == IDC_TEXTURE) {
            // An empty selection is stored as the first quality, never as -1.
            int32_t lQuality = fn_lGetSelection(hDialog, IDC_TEXTURE);
            std::snprintf(szValue, sizeof szValue, "%d", int(lQuality >= 0 && lQuality < k_lTextureQualityCount ? lQuality : 0));
            fn_vWriteGraphicsValue(stKey.szKey, szValue);
            continue;
        }
        const bool bChecked = IsDlgButtonChecked(hDialog, stKey.iId) == BST_CHECKED;
        fn_vWriteGraphicsValue(stKey.szKey, bChecked ? "On" : "Off");
        // The bit is cleared and then set again if checked, so the other bits of the word survive:
        // with bit 3, a word of 0x30 becomes 0x38 when checked and stays 0x30 when not.
        if (stKey.p_ulWord) {
            *stKey.p_ulWord &= ~stKey.ulBit;
            if (bChecked)
                *stKey.p_ulWord |= stKey.ulBit;
        }
    }
}

// Registers the template first, because DialogBoxParamA looks it up by its id. The call then
// blocks until EndDialog: 1 from OK returns true, while 0 from Cancel and -1 from a failed start
// return false.
bool fn_bRunGraphicsDialog()
{
    HINSTANCE hInstance = GetModuleHandleA(nullptr);
    fn_vRegisterGraphicsDialogTemplate(hInstance);
    // No owner: the main window does not exist yet.
    INT_PTR iResult = DialogBoxParamA(hInstance, MAKEINTRESOURCEA(k_iGraphicsDialogId), nullptr,
                                      fn_bGraphicsDialogProc, 0);
    // A dialog that could not run made no choice.
    return iResult > 0;
}


// Returns to the start values: level 2, High, in preset mode. The stored ini values are not
// touched.
void fn_vClearGraphicsOptions()
{
    g_lDetailLevel = 2;
    g_bCustomVisualOptions = false;
}
