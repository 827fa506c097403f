// platform/menu/api/menurecords.h — the records the game and the menu engine
// library hand each other by address: requests and their queue, the engine
// start record, and the library's page, edit-box and scroll-text records.
// Shared by the game and our menu engine library.
#pragma once
#include <cstdint>
#include <cstring>

// One request, the same in both directions: a code, a first integer, and
// further arguments whose layout depends on the code (integers, 16-bit
// values, reals, bytes or a text at fixed positions of the record).
constexpr int k_lMenuRequestSize = 264;
struct tdstMenuRequest {
    int32_t lCode;
    int32_t lArgument;
    uint8_t a_ucArguments[256];
};
static_assert(sizeof(tdstMenuRequest) == k_lMenuRequestSize);

// Typed access to a request by position in the record (0 is the code).
// Out-of-record positions read as 0 and write nothing.
inline bool fn_bMenuRequestFits(int lOffset, int lWidth)
{
    return lOffset >= 0 && lWidth > 0 && lOffset <= k_lMenuRequestSize - lWidth;
}
inline int32_t fn_lGetMenuRequestInt(const tdstMenuRequest& stRequest, int lOffset)
{
    int32_t lValue = 0;
    if (fn_bMenuRequestFits(lOffset, 4))
        std::memcpy(&lValue, reinterpret_cast<const uint8_t*>(&stRequest) + lOffset, 4);
    return lValue;
}
inline void fn_vSetMenuRequestInt(tdstMenuRequest& stRequest, int lOffset, int32_t lValue)
{
    if (fn_bMenuRequestFits(lOffset, 4))
        std::memcpy(reinterpret_cast<uint8_t*>(&stRequest) + lOffset, &lValue, 4);
}
inline int16_t fn_wGetMenuRequestShort(const tdstMenuRequest& stRequest, int lOffset)
{
    int16_t wValue = 0;
    if (fn_bMenuRequestFits(lOffset, 2))
        std::memcpy(&wValue, reinterpret_cast<const uint8_t*>(&stRequest) + lOffset, 2);
    return wValue;
}
inline void fn_vSetMenuRequestShort(tdstMenuRequest& stRequest, int lOffset, int16_t wValue)
{
    if (fn_bMenuRequestFits(lOffset, 2))
        std::memcpy(reinterpret_cast<uint8_t*>(&stRequest) + lOffset, &wValue, 2);
}
inline float fn_fGetMenuRequestReal(const tdstMenuRequest& stRequest, int lOffset)
{
    float fValue = 0.0f;
    if (fn_bMenuRequestFits(lOffset, 4))
        std::memcpy(&fValue, reinterpret_cast<const uint8_t*>(&stRequest) + lOffset, 4);
    return fValue;
}
inline void fn_vSetMenuRequestReal(tdstMenuRequest& stRequest, int lOffset, float fValue)
{
    if (fn_bMenuRequestFits(lOffset, 4))
        std::memcpy(reinterpret_cast<uint8_t*>(&stRequest) + lOffset, &fValue, 4);
}
inline uint8_t fn_ucGetMenuRequestByte(const tdstMenuRequest& stRequest, int lOffset)
{
    return fn_bMenuRequestFits(lOffset, 1) ? reinterpret_cast<const uint8_t*>(&stRequest)[lOffset] : 0;
}
inline void fn_vSetMenuRequestByte(tdstMenuRequest& stRequest, int lOffset, uint8_t ucValue)
{
    if (fn_bMenuRequestFits(lOffset, 1))
        reinterpret_cast<uint8_t*>(&stRequest)[lOffset] = ucValue;
}
// Copies a text into the record from lOffset, cut to fit and always ended.
inline void fn_vSetMenuRequestText(tdstMenuRequest& stRequest, int lOffset, const char* szText)
{
    if (!fn_bMenuRequestFits(lOffset, 1))
        return;
    char* szDest = reinterpret_cast<char*>(&stRequest) + lOffset;
    size_t ulRoom = static_cast<size_t>(k_lMenuRequestSize - lOffset);
    size_t ulLength = szText ? strnlen(szText, ulRoom - 1) : 0;
    if (ulLength)
        std::memcpy(szDest, szText, ulLength);
    szDest[ulLength] = '\0';
}
// The text at lOffset; a text running to the record's end is cut there.
inline void fn_vGetMenuRequestText(const tdstMenuRequest& stRequest, int lOffset, char* szOut, size_t ulOutSize)
{
    if (!ulOutSize)
        return;
    szOut[0] = '\0';
    if (!fn_bMenuRequestFits(lOffset, 1))
        return;
    const char* szSource = reinterpret_cast<const char*>(&stRequest) + lOffset;
    size_t ulLength = strnlen(szSource, static_cast<size_t>(k_lMenuRequestSize - lOffset));
    if (ulLength >= ulOutSize)
        ulLength = ulOutSize - 1;
    std::memcpy(szOut, szSource, ulLength);
    szOut[ulLength] = '\0';
}

// The menu-to-game queue as the library hands it out: 30 records and the
// number in use. The game drains it once per menu frame.
constexpr int32_t k_lMenuRequestQueueLength = 30;
struct tdstMenuRequestQueue {
    tdstMenuRequest a_stRequests[k_lMenuRequestQueueLength];
    int32_t lCount;
};

// The number of requests the game may read from the queue: the count
// comes from the library and is never trusted past the 30 records.
inline int32_t fn_lMenuRequestQueueCount(const tdstMenuRequestQueue* p_stQueue)
{
    if (!p_stQueue || p_stQueue->lCount < 0)
        return 0;
    return p_stQueue->lCount > k_lMenuRequestQueueLength ? k_lMenuRequestQueueLength : p_stQueue->lCount;
}

// Request codes the engine library itself posts or waits for.
constexpr int32_t k_lMenuRequestStartRace = 100001;
constexpr int32_t k_lMenuRequestQuit = 100002;
// The host changed the network session's race settings.
constexpr int32_t k_lMenuRequestRaceSettingsChanged = 100224;

// The engine start record, built at every menu start.
struct tdstMenuEngineInit {
    uint32_t ulValue0;           // 1,100,000
    uint32_t ulValue1;           // 100,000
    uint32_t ulValue2;           // 500,000
    uint32_t ulValue3;           // 614,656
    uint32_t ulValue4;           // 9,200,000
    uint32_t ulValue5;           // 100,000
    uint8_t ucMemoryChannel;     // the game thread's channel for the engine's own use
    void* hWindow;               // game window
    void* hInstance;             // program instance
    uint32_t ulValue9;           // 0
    uint32_t ulValue10;          // 1
    uint32_t ulValue11;          // 0
    uint32_t ulValue12;          // 0
    const char* szMasterFile;    // full path of "master.mrc"
    const char* szUnused;        // null
    const char* szMenuSoundFile; // null when the file does not exist
    const char* szMenuSoundResourceFile; // the language's; null when absent
    uint32_t ulValue17;          // 0
};

// The page being shown.
struct tdstMenuPage {
    int32_t lPageId;
    int32_t lArea;
    int32_t lObject;
};

// A text field that has the keyboard focus.
constexpr int k_lMenuEditBoxTextSize = 256;
struct tdstMenuEditBox {
    int32_t lId;
    int32_t lLength;
    char szText[k_lMenuEditBoxTextSize];
};

// A text that scrolls by itself; the scroll bar is given by its position
// and its two end points (16.16 screen coordinates).
struct tdstAutoScrollText {
    int32_t bHasScrollBar;
    int32_t bVertical;
    int32_t lScrollStep;
    int32_t lPosition;
    int32_t lEndAX, lEndAY;
    int32_t lEndBX, lEndBY;
};

// The one text lookup the game hands the engine (dictionary, section, key).
typedef const char* (*tdfn_szMenuDictionaryText)(void* p_vDictionary, const char* szSection, const char* szKey);

// The menu page's 16-bit render buffer.
constexpr int32_t k_lMenuPageWidth = 640;
constexpr int32_t k_lMenuPageHeight = 480;
constexpr int32_t k_lMenuPageStackSize = 1024;
