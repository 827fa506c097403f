// platform/menu/menusession.cpp — the settings block, the request queues,
// the menu session with its script and page, the timer library, the display
// helpers, and the library's export table.
#include "menu.h"
#include "menulib.h"
#include "menuscript.h"
#include "menupages.h"
#include "menukeep.h"
#include "erm.h"
#include "mmg.h"
#include "exports.h"
#include "win32_kernel.h"

#include <atomic>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <deque>
#include <memory>
#include <mutex>
#include <sstream>
#include <string>
#include <type_traits>
#include <vector>

namespace {

constexpr int k_lMenuObjectsMax = 64;
constexpr int k_lAutoScrollTextsMax = 4;

// One slot of the object table. The area and object numbers together are the key, and the slot's
// address is the handle the game holds, so a slot must not move or be reused while the game runs.
struct tdstMenuObject {
    int32_t lArea;
    int32_t lObject;
    int32_t lInstance;
};

// Game-to-menu requests are posted from the game thread and from sound
// threads; the menus take them in once a frame.
struct tdstGameToMenuQueue {
    std::mutex stLock;
    tdstMenuRequest a_stRequests[k_lMenuRequestQueueLength];
    int32_t lCount = 0;
};

// Must stay trivially copyable, because fn_vClearLibrary wipes it with memset. Anything that owns
// memory or a lock (strings, vectors, mutexes) therefore lives beside it as a separate static.
struct tdstMenuState {
    tdstMenuSettings stSettings;
    tdstMenuRequestQueue stMenuToGame;
    tdstMenuPage stPage;
    tdstMenuEditBox stEditBox;
    bool bEditBoxActive;
    uint8_t a_ucPageStack[k_lMenuPageStackSize];
    int32_t lPageStackPointer;
    uint16_t a_uwRenderBuffer[k_lMenuPageWidth * k_lMenuPageHeight];
    tdstAutoScrollText a_stAutoScroll[k_lAutoScrollTextsMax];
    int32_t lNbAutoScroll;
    tdstMenuObject a_stObjects[k_lMenuObjectsMax];
    int32_t lNbObjects;
    int32_t lCursorObject; // what Menu_fn_pstGetCursorSO hands out
    int32_t lCursorX, lCursorY;
    int32_t lMouseX, lMouseY;
    int32_t bMouseActive;
    int32_t bMouseNotMoved;
    int32_t bAutoScroll;
    int32_t bMouseInClientArea;
    int32_t bRepeatValidation;
    int32_t lLastInputCode;
    uint8_t ucRgbFormat;
    bool bEngineStarted;
    bool bSessionRunning;
    bool bProjectOpen;
    bool bKeptRead;
    uint8_t ucEngineChannel;
    tdfn_szMenuDictionaryText pfnDictionaryText;
    void* p_vDictionary;
};

// Too big for the stack; owned, so unloading the library gives it back.
const std::unique_ptr<tdstMenuState> s_p_stState = std::make_unique<tdstMenuState>();
tdstGameToMenuQueue s_stGameToMenu;
std::mutex s_stMenuToGameLock;
// 0 while the pages may take input; any other value means the menus are being left. InitGameMenu
// does not set it back to 0 itself, the game can do so through Zelt_fn_vSetZeltEngineStatus.
std::atomic<int32_t> s_lEngineStatus{0};
std::vector<std::string> s_a_szBitmaps;
// How many pictures the last Menu_fn_bAllocRunTimeIncludedBitmaps call allowed;
// Menu_fn_lIncludeRunTimeBitmap refuses to grow the list beyond it.
size_t s_ulBitmapCapacity = 0;

// The script and where it stands.
struct tdstScriptState {
    bool bLoaded = false;
    std::vector<tdstMenuScriptLine> a_stLines;
    // Kept from one session to the next: InitGameMenu clears bSessionDone and leaves this alone,
    // so a script goes on with the line after its leave.
    size_t ulNext = 0;
    int32_t lWaitFrames = 0;
    bool bAwaiting = false;
    int32_t lAwaitCode = 0;
    // Codes the game posted that no await has looked at yet, oldest first:
    // an await goes through them in order, so two awaited requests taken in
    // within one frame both count.
    std::deque<int32_t> a_lUnseenCodes;
    bool bSessionDone = false; // a leave ran in this session
    DWORD ulStartMs = 0; // the game's clock, so tests can move it
    bool bTimeLimited = false; // only when DASHMOOR_MENU_TIME_LIMIT asks
    unsigned ulTimeLimitMs = 0;
    bool bTimedOut = false;
};
tdstScriptState s_stScript;
constexpr size_t k_ulUnseenCodesMax = 4096;

tdstMenuState& fn_stState()
{
    return *s_p_stState;
}

// Marks the script as loaded before trying, so an unset variable or an unreadable file is looked
// at once and not again at every session.
void fn_vLoadScript()
{
    s_stScript.bLoaded = true;
    const char* szPath = std::getenv(k_szMenuScriptVariable);
    if (!szPath || !*szPath)
        return;
    std::ifstream stFile(szPath, std::ios::binary);
    if (!stFile) {
        std::fprintf(stderr, "menu script %s: cannot be opened; running without it\n", szPath);
        return;
    }
    std::ostringstream stText;
    stText << stFile.rdbuf();
    std::string szError;
    if (!fn_bReadMenuScript(stText.str(), s_stScript.a_stLines, szError))
        std::fprintf(stderr, "menu script %s, %s; running without it\n", szPath, szError.c_str());
}

// A player's menus wait for the player; a limit is for scripted runs that
// must end whatever happens.
void fn_vReadTimeLimit()
{
    s_stScript.bTimeLimited = false;
    const char* szValue = std::getenv(k_szMenuTimeLimitVariable);
    if (!szValue || !*szValue)
        return;
    char* p_cEnd = nullptr;
    unsigned long ulValue = std::strtoul(szValue, &p_cEnd, 10);
    // Trailing characters make the value invalid, so "500ms" is refused. The upper bound is one
    // day, 86400000 ms, which fits the unsigned field.
    if (*p_cEnd || ulValue > 24ul * 3600 * 1000) {
        std::fprintf(stderr, "%s=%s is not a time in milliseconds; the menus wait for the player\n",
                     k_szMenuTimeLimitVariable, szValue);
        return;
    }
    s_stScript.bTimeLimited = true;
    s_stScript.ulTimeLimitMs = static_cast<unsigned>(ulValue);
}

// Shared way into the menu-to-game queue for the script, the pages and the game's own export. The
// request is copied under the lock; a full queue changes nothing and gives false, and reporting
// that is left to the caller.
bool fn_bPostMenuToGame(const tdstMenuRequest& stRequest)
{
    std::lock_guard<std::mutex> stGuard(s_stMenuToGameLock);
    tdstMenuRequestQueue& stQueue = fn_stState().stMenuToGame;
    // The count is checked for negative values as well, because
    // Menu_fn_pstGetMenuToGameRequestsQueue gives the caller a writable pointer to this queue.
    if (stQueue.lCount < 0 || stQueue.lCount >= k_lMenuRequestQueueLength)
        return false;
    stQueue.a_stRequests[stQueue.lCount++] = stRequest;
    return true;
}

void fn_vPostCode(int32_t lCode)
{
    tdstMenuRequest stRequest{};
    stRequest.lCode = lCode;
    if (!fn_bPostMenuToGame(stRequest))
        std::fprintf(stderr, "menu engine: the menu-to-game queue is full; request %d dropped\n", lCode);
}

// An await is met by the first unseen code equal to its own; the codes
// before it are passed over.
void fn_vLookForAwaitedCode()
{
    auto& a_lUnseen = s_stScript.a_lUnseenCodes;
    while (s_stScript.bAwaiting && !a_lUnseen.empty()) {
        s_stScript.bAwaiting = a_lUnseen.front() != s_stScript.lAwaitCode;
        a_lUnseen.pop_front();
    }
}

// Carries out one line at once. Waiting commands only set fields, which fn_vRunScriptFrame tests
// before it takes the next line. Press, click and text go through the same entry points the game
// calls, so the same session and edit box conditions apply to them.
void fn_vRunScriptLine(const tdstMenuScriptLine& stLine)
{
    tdstMenuState& stState = fn_stState();
    switch (stLine.eCommand) {
    case MENU_SCRIPT_WAIT:
        s_stScript.lWaitFrames = stLine.lValue;
        break;
    case MENU_SCRIPT_AWAIT:
        s_stScript.bAwaiting = true;
        s_stScript.lAwaitCode = stLine.lValue;
        fn_vLookForAwaitedCode();
        break;
    case MENU_SCRIPT_SET:
        fn_bSetMenuScriptField(stState.stSettings, stLine);
        break;
    case MENU_SCRIPT_POST:
        if (!fn_bPostMenuToGame(stLine.stRequest))
            std::fprintf(stderr, "menu script line %d: the menu-to-game queue is full\n", stLine.lLine);
        break;
    case MENU_SCRIPT_PAGE:
        stState.stPage.lPageId = stLine.lValue;
        break;
    case MENU_SCRIPT_EDIT:
        // Cleared first so nothing of an earlier text is left behind the new one.
        stState.stEditBox = tdstMenuEditBox{};
        stState.stEditBox.lId = stLine.lValue;
        std::snprintf(stState.stEditBox.szText, sizeof(stState.stEditBox.szText), "%s", stLine.szText.c_str());
        // Measured on the copied text, since snprintf cuts a text that is longer than the box.
        stState.stEditBox.lLength = static_cast<int32_t>(std::strlen(stState.stEditBox.szText));
        stState.bEditBoxActive = true;
        break;
    case MENU_SCRIPT_ENDEDIT:
        // Closes the box without telling the pages. A script that wants the text accepted or
        // cancelled there sends the enter or back key instead, which reaches fn_vMenuPageEditDone.
        stState.bEditBoxActive = false;
        break;
    case MENU_SCRIPT_LEAVE:
        s_lEngineStatus = 1;
        // Stops the line loop straight after this line, so the lines that follow wait for the next
        // session.
        s_stScript.bSessionDone = true;
        break;
    case MENU_SCRIPT_KEY: {
        const eMenuKey eKey = fn_eMenuKeyOfName(stLine.szText.c_str());
        // An open edit box takes the keys before the page does. Back becomes Escape and enter
        // becomes Return; other keys become 0, which the box ignores.
        if (stState.bEditBoxActive)
            Menu_fn_vProcessKeyInEditBox(eKey == MENU_KEY_BACK ? 0x1B : eKey == MENU_KEY_ENTER ? 0x0D : 0, 0);
        else
            fn_vMenuPageKey(stState.stSettings, eKey);
        break;
    }
    case MENU_SCRIPT_TEXT:
        // Read as unsigned, because a character above 127 could otherwise turn negative and fail
        // the box's test for at least 32.
        for (unsigned char ucCharacter : stLine.szText)
            Menu_fn_vProcessKeyInEditBox(ucCharacter, 1);
        break;
    case MENU_SCRIPT_PRESS: {
        int32_t a_lMessage[9] = {};
        // The input code is the ninth value of a message; the other eight stay zero here.
        a_lMessage[8] = stLine.lValue;
        Menu_fn_vProcessInputMessages(a_lMessage);
        break;
    }
    case MENU_SCRIPT_CLICK:
        // The press only moves the mouse position; it is the release that the page takes as a
        // click.
        Menu_fn_vProcessButtonDownMessage(stLine.lValue, stLine.lValue2, 1);
        Menu_fn_vProcessButtonUpMessage(stLine.lValue, stLine.lValue2, 1);
        break;
    }
}

// One menu frame of the script.
void fn_vRunScriptFrame()
{
    if (s_stScript.bSessionDone)
        return;
    // A wait of 3 set in frame 10 counts down to 2 in frame 11 and 1 in frame 12, then reaches 0
    // in frame 13, where the next line runs. A wait of 0 does not stop the loop at all.
    if (s_stScript.lWaitFrames > 0 && --s_stScript.lWaitFrames > 0)
        return;
    while (!s_stScript.bAwaiting && !s_stScript.bSessionDone && s_stScript.lWaitFrames == 0 &&
           s_stScript.ulNext < s_stScript.a_stLines.size())
        fn_vRunScriptLine(s_stScript.a_stLines[s_stScript.ulNext++]);
}

// Ends a session whose time is up, at most once: both flags set below make later calls return
// early until InitGameMenu clears them.
void fn_vCheckTimeLimit()
{
    if (!s_stScript.bTimeLimited || s_stScript.bTimedOut || s_stScript.bSessionDone)
        return;
    // Unsigned subtraction stays right across the clock's wrap: a start at 0xFFFFFF00 and a
    // reading of 0x00000100 give 0x200, that is 512 ms.
    const DWORD ulElapsed = timeGetTime() - s_stScript.ulStartMs; // wraps like the clock
    if (ulElapsed < s_stScript.ulTimeLimitMs)
        return;
    s_stScript.bTimedOut = true;
    s_stScript.bSessionDone = true;
    // Posted before the status is raised, so a game that sees the status change already finds the
    // quit request in the queue.
    fn_vPostCode(k_lMenuRequestQuit);
    s_lEngineStatus = 1;
}

// Finds a handle by comparing addresses and never reads through it, so a null or foreign pointer
// simply gives null. Slots not yet handed out do not count.
tdstMenuObject* fn_p_stObjectOf(void* p_vObject)
{
    tdstMenuState& stState = fn_stState();
    for (int32_t i = 0; i < stState.lNbObjects; ++i)
        if (p_vObject == &stState.a_stObjects[i])
            return &stState.a_stObjects[i];
    return nullptr;
}

// The pages' way to post. Unlike fn_vPostCode it takes a whole request with its arguments and
// tells the page whether it got in.
bool fn_bPagePost(const tdstMenuRequest& stRequest)
{
    if (fn_bPostMenuToGame(stRequest))
        return true;
    std::fprintf(stderr, "menu engine: the menu-to-game queue is full; request %d dropped\n", stRequest.lCode);
    return false;
}

// Raises the status and nothing else. When this happens while a game request is being answered,
// Menu_fn_vProcessGameToMenuRequests notices the change from 0 and ends the script's part of the
// session.
void fn_vPageLeave()
{
    s_lEngineStatus = 1;
}

// Replaces any box already open; a null text opens an empty one. The text must not point into the
// current box, because the box is cleared before the text is copied.
void fn_vPageOpenEditBox(int32_t lId, const char* szText)
{
    tdstMenuState& stState = fn_stState();
    stState.stEditBox = tdstMenuEditBox{};
    stState.stEditBox.lId = lId;
    std::snprintf(stState.stEditBox.szText, sizeof stState.stEditBox.szText, "%s", szText ? szText : "");
    stState.stEditBox.lLength = static_cast<int32_t>(std::strlen(stState.stEditBox.szText));
    stState.bEditBoxActive = true;
}

// Page labels come from section MENU of the game's menu dictionary when it
// gave one.
const char* fn_szPageLabel(const char* szKey)
{
    tdstMenuState& stState = fn_stState();
    return stState.pfnDictionaryText ? stState.pfnDictionaryText(stState.p_vDictionary, "MENU", szKey) : nullptr;
}

// The calls the pages make back into this file, handed over at each session start, so the pages
// need no access to the state record itself.
constexpr tdstMenuPageHooks k_stPageHooks = {fn_bPagePost, fn_vPageLeave, fn_vPageOpenEditBox, fn_szPageLabel};

// Sets only what must differ from a zeroed record, plus the page, so it belongs after the record
// has been zeroed and does not clear a used one.
void fn_vResetSession()
{
    tdstMenuState& stState = fn_stState();
    stState.bMouseActive = 1;
    stState.stPage = tdstMenuPage{};
}

} // namespace

// Settings and requests.

void Menu_fn_vGetMenuSettings(tdstMenuSettings** pp_stSettings)
{
    if (pp_stSettings)
        *pp_stSettings = &fn_stState().stSettings;
}

// Takes a copy under the lock, so the caller may reuse its request at once. Returns 0 for a null
// request or a full queue and leaves the queue as it was.
int32_t Menu_fn_bAddGameToMenuRequest(const tdstMenuRequest* p_stRequest)
{
    if (!p_stRequest)
        return 0;
    std::lock_guard<std::mutex> stGuard(s_stGameToMenu.stLock);
    if (s_stGameToMenu.lCount >= k_lMenuRequestQueueLength)
        return 0;
    s_stGameToMenu.a_stRequests[s_stGameToMenu.lCount++] = *p_stRequest;
    return 1;
}

int32_t Menu_fn_bAddMenuToGameRequest(const tdstMenuRequest* p_stRequest)
{
    return p_stRequest && fn_bPostMenuToGame(*p_stRequest) ? 1 : 0;
}

tdstMenuRequestQueue* Menu_fn_pstGetMenuToGameRequestsQueue()
{
    return &fn_stState().stMenuToGame;
}

// The menu frame: take in what the game posted, then run the script.
void Menu_fn_vProcessGameToMenuRequests()
{
    // The requests are moved to a local copy so the lock is held only briefly. Holding it while
    // the pages answer would block the posting threads, and a post made from within an answer
    // would lock the same mutex twice.
    tdstMenuRequest a_stTaken[k_lMenuRequestQueueLength];
    int32_t lTaken = 0;
    {
        std::lock_guard<std::mutex> stGuard(s_stGameToMenu.stLock);
        lTaken = s_stGameToMenu.lCount;
        std::memcpy(a_stTaken, s_stGameToMenu.a_stRequests, sizeof(tdstMenuRequest) * lTaken);
        s_stGameToMenu.lCount = 0;
    }
    // Without a script nothing would ever use up the codes, so they are not collected.
    if (!s_stScript.a_stLines.empty()) {
        for (int32_t i = 0; i < lTaken; ++i)
            s_stScript.a_lUnseenCodes.push_back(a_stTaken[i].lCode);
        // Bounds the list when a script does not await for a long time; the oldest codes go first.
        while (s_stScript.a_lUnseenCodes.size() > k_ulUnseenCodesMax)
            s_stScript.a_lUnseenCodes.pop_front();
        fn_vLookForAwaitedCode();
    }
    // Remembered so that a leave caused by these answers can be told from a status that was
    // already set before the frame.
    const int32_t lStatusBefore = s_lEngineStatus;
    // Requests are answered even when no session is running; the test for a session comes after
    // this loop.
    for (int32_t i = 0; i < lTaken; ++i)
        fn_vMenuPageAnswer(a_stTaken[i]);
    if (!fn_stState().bSessionRunning)
        return;
    // The pages left at the game's call (the network race starts): the
    // script goes on in the next session, back from the race.
    if (lStatusBefore == 0 && s_lEngineStatus != 0) {
        s_stScript.bSessionDone = true;
        fn_vKeepRaceChoices(fn_stState().stSettings);
        return;
    }
    fn_vRunScriptFrame();
    fn_vCheckTimeLimit();
    // Until the kept choices have been read the settings are only defaults, and saving them would
    // overwrite what the player had kept.
    if (fn_stState().bKeptRead)
        fn_vKeepChoices(fn_stState().stSettings);
    // Each frame, so the choices are the player's, not those the game's
    // hand-over to the race then writes (a championship's drawn weather).
    fn_vKeepRaceChoices(fn_stState().stSettings);
}

// Engine and session.

int32_t Zelt_fn_bInitEngine(tdstMenuEngineInit* p_stInit)
{
    if (!p_stInit)
        return 0;
    tdstMenuState& stState = fn_stState();
    stState.ucEngineChannel = p_stInit->ucMemoryChannel;
    stState.bEngineStarted = true;
    return 1;
}

void Zelt_fn_vCloseEngine()
{
    fn_stState().bEngineStarted = false;
}

// Only whether the pointer is null matters. It is neither read nor stored.
int32_t Zelt_fn_bOpenProject(void* p_vProject)
{
    fn_stState().bProjectOpen = p_vProject != nullptr;
    return p_vProject ? 1 : 0;
}

void Zelt_fn_vCloseProject()
{
    fn_stState().bProjectOpen = false;
}

// Starts a session on the given page. The script and the kept choices are loaded by the first
// session only, while the page, the edit box, the session flags and the time limit are set anew
// each time. The script's position is kept.
int32_t InitGameMenu(char* szText, const char*, const char*, const char*, int32_t lStartPage)
{
    tdstMenuState& stState = fn_stState();
    if (szText)
        szText[0] = '\0';
    if (!s_stScript.bLoaded)
        fn_vLoadScript();
    // The choices kept from the last run come in once; later sessions hold them.
    if (!stState.bKeptRead) {
        // A reference to the live settings, so a_lAfter further down sees the values
        // fn_vReadKeptChoices has put in, while a_lBefore holds the earlier ones.
        const tdstMenuSettings& st = stState.stSettings;
        const int32_t a_lBefore[6] = {st.lMusicVolume, st.lMusicMuted, st.lCarVolume, st.lCarMuted, st.lEffectsVolume, st.lEffectsMuted};
        fn_vReadKeptChoices(stState.stSettings);
        stState.bKeptRead = true;
        // The game applied the sound levels before the menus came in: kept
        // ones go to it as a level the sound page changed, which applies all.
        const int32_t a_lAfter[6] = {st.lMusicVolume, st.lMusicMuted, st.lCarVolume, st.lCarMuted, st.lEffectsVolume, st.lEffectsMuted};
        // If the kept choices change any of the six, for example lMusicVolume from 5 to 3, one
        // request is posted; if all six are equal the game is left alone.
        if (std::memcmp(a_lBefore, a_lAfter, sizeof a_lBefore) != 0) {
            tdstMenuRequest stRequest{};
            stRequest.lCode = 100301;
            stRequest.lArgument = 0;
            fn_vSetMenuRequestInt(stRequest, 8, st.lMusicVolume);
            fn_bPostMenuToGame(stRequest);
        }
    }
    stState.stPage = tdstMenuPage{lStartPage, 0, 0};
    stState.bEditBoxActive = false;
    // The pages start from the settings, so this comes after the kept choices have been read in.
    fn_vStartMenuPages(stState.stSettings, lStartPage, k_stPageHooks);
    stState.bSessionRunning = true;
    s_stScript.bSessionDone = false;
    s_stScript.bTimedOut = false;
    fn_vReadTimeLimit();
    // Taken at each session start, so the limit counts for one session and not for the whole run.
    s_stScript.ulStartMs = timeGetTime();
    return 1;
}

// Saves the choices a last time and stops input and script. The settings, the objects and the
// script's position remain for the next session. An open edit box is dropped without an answer to
// the pages.
void Menu_fn_vExit()
{
    tdstMenuState& stState = fn_stState();
    if (stState.bKeptRead)
        fn_vKeepChoices(stState.stSettings);
    stState.bSessionRunning = false;
    stState.bEditBoxActive = false;
    stState.lNbAutoScroll = 0;
}

void Zelt_fn_vSetZeltEngineStatus(int32_t lStatus)
{
    s_lEngineStatus = lStatus;
}

int32_t Zelt_fn_eGetZeltEngineStatus()
{
    return s_lEngineStatus;
}

// The page shown, with the mouse cursor where the game put it.
void Menu_PreparePage()
{
    tdstMenuState& stState = fn_stState();
    // The cursor shows only while the mouse is over the game's window.
    const bool bCursor = stState.bMouseInClientArea != 0;
    // With the mouse outside the window the cursor is drawn at -100, -100, off the page. The text
    // is null when no edit box is open, which differs from an open box with an empty text.
    fn_vDrawMenuPage(stState.stSettings, stState.a_uwRenderBuffer, bCursor ? stState.lCursorX : -100,
                     bCursor ? stState.lCursorY : -100, stState.bEditBoxActive ? stState.stEditBox.szText : nullptr);
}

// Address of the library's own page buffer, one 16-bit value per pixel. Menu_PreparePage draws
// into it, so its content is as old as the last call of that.
intptr_t Zelt_fn_lGetZeltEngineRenderBufferAdr()
{
    return reinterpret_cast<intptr_t>(fn_stState().a_uwRenderBuffer);
}

uint16_t Zelt_fn_usGetZeltEngineRenderBuffer(int32_t lPixel)
{
    if (lPixel < 0 || lPixel >= k_lMenuPageWidth * k_lMenuPageHeight)
        return 0;
    return fn_stState().a_uwRenderBuffer[lPixel];
}

// Pages.

tdstMenuPage* Menu_fn_pstGetPage()
{
    return &fn_stState().stPage;
}

int32_t Menu_fn_lGetPageID()
{
    return fn_stState().stPage.lPageId;
}

void Menu_fn_vGoTo(int32_t lPage, int32_t lArea, int32_t lObject)
{
    fn_stState().stPage = tdstMenuPage{lPage, lArea, lObject};
}

// Only the position goes back to 0; the stack's bytes stay as they are.
void Menu_FlushStack()
{
    fn_stState().lPageStackPointer = 0;
}

// Copies the full k_lMenuPageStackSize bytes whatever the stack pointer says, so the caller's
// buffer must be at least that long. The pointer is set separately.
void Zelt_fn_vSetZeltEnginePageStack(const void* p_vStack)
{
    if (p_vStack)
        std::memcpy(fn_stState().a_ucPageStack, p_vStack, k_lMenuPageStackSize);
}

void* Zelt_fn_lpGetZeltEnginePageStack()
{
    return fn_stState().a_ucPageStack;
}

void Zelt_fn_vSetZeltEnginePageStackPointer(int32_t lPosition)
{
    // The size itself is allowed, as it is the position of a full stack. A value outside the range
    // is ignored and the old position stays.
    if (lPosition >= 0 && lPosition <= k_lMenuPageStackSize)
        fn_stState().lPageStackPointer = lPosition;
}

int32_t Zelt_fn_lGetZeltEnginePageStackPointer()
{
    return fn_stState().lPageStackPointer;
}

// Objects and instances.

void* Menu_fn_pFindObjectInArea(int32_t lArea, int32_t lObject)
{
    tdstMenuState& stState = fn_stState();
    for (int32_t i = 0; i < stState.lNbObjects; ++i)
        if (stState.a_stObjects[i].lArea == lArea && stState.a_stObjects[i].lObject == lObject)
            return &stState.a_stObjects[i];
    if (stState.lNbObjects >= k_lMenuObjectsMax)
        return nullptr;
    stState.a_stObjects[stState.lNbObjects] = tdstMenuObject{lArea, lObject, 0};
    return &stState.a_stObjects[stState.lNbObjects++];
}

void Menu_fn_vChangeCurrentInstance(void* p_vObject, int32_t lInstance)
{
    if (tdstMenuObject* p_stObject = fn_p_stObjectOf(p_vObject))
        p_stObject->lInstance = lInstance;
}

// Auto-scroll texts.

int32_t Menu_fn_lGetAutoScrollTextNb()
{
    return fn_stState().lNbAutoScroll;
}

tdstAutoScrollText* Menu_fn_pstGetAutoScrollTextObj(int32_t lIndex)
{
    tdstMenuState& stState = fn_stState();
    return (lIndex >= 0 && lIndex < stState.lNbAutoScroll) ? &stState.a_stAutoScroll[lIndex] : nullptr;
}

int32_t Menu_fn_bGenericScrollTextIsVertical(tdstAutoScrollText* p_stText)
{
    return p_stText ? p_stText->bVertical : 0;
}

int32_t Menu_fn_lGenericScrollTextScrollStep(tdstAutoScrollText* p_stText)
{
    return p_stText ? p_stText->lScrollStep : 0;
}

void Menu_fn_vScrollText(tdstAutoScrollText* p_stText, int32_t lStep)
{
    if (p_stText)
        p_stText->lPosition += lStep;
}

// Mouse, keys and edit boxes.

void Menu_fn_vProcessMouseMoveMessage(int32_t lX, int32_t lY)
{
    fn_stState().lMouseX = lX;
    fn_stState().lMouseY = lY;
}

void Menu_fn_vProcessButtonDownMessage(int32_t lX, int32_t lY, int32_t)
{
    Menu_fn_vProcessMouseMoveMessage(lX, lY);
}

void Menu_fn_vProcessButtonUpMessage(int32_t lX, int32_t lY, int32_t)
{
    Menu_fn_vProcessMouseMoveMessage(lX, lY);
    tdstMenuState& stState = fn_stState();
    // A click reaches the page only in a running session that is not being left, and not while an
    // edit box is open. The mouse position is updated in any case.
    if (stState.bSessionRunning && !stState.bEditBoxActive && s_lEngineStatus == 0)
        fn_vMenuPageClick(stState.stSettings, lX, lY);
}

// The message must hold at least nine values, as index 8 is read. The code is remembered even when
// the page is not given the message.
void Menu_fn_vProcessInputMessages(const int32_t* a_lMessage)
{
    if (!a_lMessage)
        return;
    tdstMenuState& stState = fn_stState();
    stState.lLastInputCode = a_lMessage[8];
    if (stState.bSessionRunning && !stState.bEditBoxActive && s_lEngineStatus == 0)
        fn_vMenuPageInput(stState.stSettings, a_lMessage);
}

tdstMenuEditBox* Menu_fn_pstGetEditBox()
{
    tdstMenuState& stState = fn_stState();
    return stState.bEditBoxActive ? &stState.stEditBox : nullptr;
}

// Characters go into the text; Return validates and Escape leaves the box.
void Menu_fn_vProcessKeyInEditBox(int32_t lCode, int32_t bCharacter)
{
    tdstMenuState& stState = fn_stState();
    if (!stState.bEditBoxActive)
        return;
    tdstMenuEditBox& stBox = stState.stEditBox;
    if (bCharacter) {
        if (lCode == 8) {
            if (stBox.lLength > 0)
                stBox.szText[--stBox.lLength] = '\0';
        } else if (lCode >= 32 && lCode < 256 && lCode != 127 && stBox.lLength < k_lMenuEditBoxTextSize - 1) {
            // One byte is kept for the terminating zero, so a box of size n holds n - 1
            // characters; further ones are ignored. Control codes and 127 are not inserted.
            stBox.szText[stBox.lLength++] = static_cast<char>(lCode);
            stBox.szText[stBox.lLength] = '\0';
        }
    } else if (lCode == 0x0D || lCode == 0x1B) {
        // Closed before the pages are told, so that a page may open another box in its answer and
        // have it stay open. The text passed is the box's own buffer, which opening a new box
        // overwrites.
        stState.bEditBoxActive = false;
        fn_vMenuPageEditDone(stState.stSettings, stBox.lId, stBox.szText, lCode == 0x0D);
    }
}

// The address of this field serves only as a token for the cursor;
// TDE_vChangeSuperObjetCoordinates compares against it and ignores other objects.
void* Menu_fn_pstGetCursorSO()
{
    return &fn_stState().lCursorObject;
}

void TDE_vChangeSuperObjetCoordinates(void* p_vObject, int32_t lX, int32_t lY)
{
    tdstMenuState& stState = fn_stState();
    if (p_vObject == &stState.lCursorObject) {
        stState.lCursorX = lX;
        stState.lCursorY = lY;
    }
}

// Engine flags.

int32_t Zelt_fn_bGetZeltMouseActive() { return fn_stState().bMouseActive; }
// Of the flags here the library itself uses only the client area one, in Menu_PreparePage. The
// others are stored for the game to read back.
void Zelt_fn_vSetZeltMouseActive(int32_t bActive) { fn_stState().bMouseActive = bActive; }
int32_t Zelt_fn_bGetZeltEngineMouseNotMoved() { return fn_stState().bMouseNotMoved; }
void Zelt_fn_vSetZeltEngineMouseNotMoved(int32_t bNotMoved) { fn_stState().bMouseNotMoved = bNotMoved; }
int32_t Zelt_fn_bGetZeltEngineAutoScroll() { return fn_stState().bAutoScroll; }
void Zelt_fn_vSetZeltEngineAutoScroll(int32_t bAutoScroll) { fn_stState().bAutoScroll = bAutoScroll; }
int32_t Zelt_fn_bGetZeltEngineMouseInClientArea() { return fn_stState().bMouseInClientArea; }
void Zelt_fn_vSetZeltEngineMouseInClientArea(int32_t bIn) { fn_stState().bMouseInClientArea = bIn; }
int32_t Zelt_fn_bGetZeltEngineProcessRepeatValidation() { return fn_stState().bRepeatValidation; }
void Zelt_fn_vSetZeltEngineProcessRepeatValidation(int32_t bRepeat) { fn_stState().bRepeatValidation = bRepeat; }
int32_t Zelt_fn_lGetZeltEngineActiveCoordinatesX() { return 0; }
int32_t Zelt_fn_lGetZeltEngineActiveCoordinatesY() { return 0; }
const char* Zelt_fn_szGetZeltEngineGlobalStrings(int32_t) { return ""; }
intptr_t Zelt_fn_vGetZeltEngine() { return 0; }
void Zelt_fn_vInitLib() {}

// The function and its dictionary belong together and are used each time a page asks for a label,
// so both must stay valid until replaced. A null function turns the lookup off.
void Menu_fn_vSetDictionnaryAccess(tdfn_szMenuDictionaryText pfnText, void* p_vDictionary)
{
    fn_stState().pfnDictionaryText = pfnText;
    fn_stState().p_vDictionary = p_vDictionary;
}

// Run-time bitmaps: the pictures the game names for the menu pages.

int32_t Menu_fn_bAllocRunTimeIncludedBitmaps(int32_t lCount)
{
    if (lCount < 0 || lCount > 4096)
        return 0;
    s_a_szBitmaps.clear();
    s_ulBitmapCapacity = static_cast<size_t>(lCount);
    return 1;
}

// Returns the picture's index, counted from 0. With a capacity of 2 the calls give 0, 1 and then
// -1; the same path added twice gets two entries.
int32_t Menu_fn_lIncludeRunTimeBitmap(const char* szPath)
{
    if (!szPath || s_a_szBitmaps.size() >= s_ulBitmapCapacity)
        return -1;
    s_a_szBitmaps.emplace_back(szPath);
    return static_cast<int32_t>(s_a_szBitmaps.size() - 1);
}

void Menu_fn_vDeleteRunTimeIncludedBitmaps()
{
    s_a_szBitmaps.clear();
    // With the capacity at 0, further pictures are refused until the next allocation call.
    s_ulBitmapCapacity = 0;
}

// Timer library and display helpers.

int16_t TMR_fn_wInitLibrary()
{
    return 0;
}

void TDE_fn_vInitLib() {}

void TDE_fn_vSetRBGFormat(uint8_t ucFormat)
{
    fn_stState().ucRgbFormat = ucFormat;
}

uint8_t TDE_fn_ucGetRBGFormat()
{
    return fn_stState().ucRgbFormat;
}

// Entries the game binds but never calls.
intptr_t Menu_fn_bInitMenu(intptr_t, intptr_t, intptr_t, intptr_t, intptr_t) { return 0; }
int32_t Zelt_fn_bMainLoop() { return 0; }
intptr_t Zelt_fn_bRunProject(intptr_t) { return 0; }
intptr_t Menu_bFillGraphInstance(intptr_t, intptr_t, intptr_t, intptr_t, intptr_t, intptr_t, intptr_t, intptr_t,
                                 intptr_t, intptr_t, intptr_t, intptr_t, intptr_t) { return 0; }
intptr_t Menu_fn_vActivateArea(intptr_t, intptr_t) { return 0; }
intptr_t Menu_fn_pFindArea(intptr_t) { return 0; }
intptr_t Menu_vDeleteInstanceFromListBox(intptr_t, intptr_t) { return 0; }
intptr_t Menu_vAddInstanceToListBox(intptr_t, intptr_t, intptr_t) { return 0; }
intptr_t Menu_fn_vCreateListBoxInstance(intptr_t, intptr_t, intptr_t, intptr_t, intptr_t) { return 0; }
intptr_t Menu_fn_pChangeObjectTextString(intptr_t, intptr_t) { return 0; }
intptr_t Menu_fn_vGenericScrollText(intptr_t, intptr_t, intptr_t) { return 0; }
intptr_t Menu_fn_vSyncScrollText(intptr_t, intptr_t) { return 0; }
intptr_t Menu_fn_vSetSliderValue(intptr_t, intptr_t) { return 0; }
intptr_t Menu_fn_vProcessAction(intptr_t, intptr_t) { return 0; }
intptr_t Menu_EditBoxValidate(intptr_t, intptr_t) { return 0; }
intptr_t Menu_fn_vProcessKeyDownMessage(intptr_t, intptr_t) { return 0; }
intptr_t Menu_fn_vProcessKeyUpMessage(intptr_t, intptr_t) { return 0; }
intptr_t Menu_fn_vProcessSysKeyUpMessage(intptr_t, intptr_t) { return 0; }
intptr_t Menu_fn_vProcessSizeMessage(intptr_t, intptr_t, intptr_t) { return 0; }
intptr_t Menu_fn_vProcessPaintMessage(intptr_t) { return 0; }
void Menu_fn_vProcessKillFocusMessage() {}
void Menu_ProcessTimerForAnimation() {}
intptr_t Menu_fn_vProcessKeyboardMessages(intptr_t) { return 0; }
intptr_t Menu_fn_vProcessJoystickMessages(intptr_t) { return 0; }
void InitControls() {}
void* Menu_fn_pstGetActionButtonValidated() { return nullptr; }

namespace {

// The whole library as it is at load; what the memory manager still holds is
// given back.
void fn_vClearLibrary()
{
    static_assert(std::is_trivially_copyable_v<tdstMenuState>);
    std::memset(s_p_stState.get(), 0, sizeof(tdstMenuState)); // too big to build on the stack
    // Must follow the memset, which would otherwise wipe the defaults again.
    fn_vSetNewPlayerDefaults(s_p_stState->stSettings);
    fn_vResetSession();
    {
        std::lock_guard<std::mutex> stGuard(s_stGameToMenu.stLock);
        s_stGameToMenu.lCount = 0;
    }
    s_lEngineStatus = 0;
    s_a_szBitmaps.clear();
    s_ulBitmapCapacity = 0;
    // Also clears bLoaded, and the memset has cleared bKeptRead, so the next InitGameMenu reads
    // the script from its first line and the kept choices afresh.
    s_stScript = tdstScriptState{};
    fn_vMmgReset();
    fn_vErmReset();
    fn_vResetMenuPages();
}

} // namespace

extern "C" void MenuDll_Init()
{
    fn_vClearLibrary();
}

// Does the same as the init, so the library can be started again after it.
extern "C" void MenuDll_Shutdown()
{
    fn_vClearLibrary();
}

namespace {
// At load only the session and the new player's settings need values other
// than zero; the other files' records may not be built yet, so the full init
// is not run from here.
struct tdstMenuLoad {
    // Statics within one file are built in order of declaration, so the state record above exists
    // by now. This object has to stay below it.
    tdstMenuLoad()
    {
        fn_vSetNewPlayerDefaults(fn_stState().stSettings);
        fn_vResetSession();
    }
} s_stMenuLoad;
} // namespace

// Builds the decorated stdcall name of 32-bit Windows: Menu_fn_vScrollText with lBytes 8 is
// exported as "_Menu_fn_vScrollText@8".
#define DM_MENU_EXPORT_1(name, lBytes) DM_EXPORT("_" #name "@" #lBytes, name)
// An entry whose bBound is 0 expands to nothing and so is not exported.
#define DM_MENU_EXPORT_0(name, lBytes)
#define DM_MENU_EXPORT_SELECT(bBound, name, lBytes) DM_MENU_EXPORT_##bBound(name, lBytes)
// Applied to each row of the entry list. bBound goes through one more macro before it is pasted
// into a name, so it may itself be a macro, as long as it ends up as 0 or 1.
#define DM_MENU_EXPORT(lSlot, name, lBytes, bBound, tdRet, params, args) DM_MENU_EXPORT_SELECT(bBound, name, lBytes)

DM_EXPORTS_BEGIN
    DM_MENU_DLL_ENTRIES(DM_MENU_EXPORT)
    DM_EXPORT("MenuDll_Init", MenuDll_Init)
    DM_EXPORT("MenuDll_Shutdown", MenuDll_Shutdown)
DM_EXPORTS_END
DM_DEFINE_MODULE_EXPORTS_NO_VERSION()
