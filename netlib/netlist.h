// netlib/netlist.h — the doubly linked list of variable-size records behind
// every queue of the network library, walked with a cursor.
#pragma once
#include <cstdint>

struct tdstNetListNode {
    tdstNetListNode* p_stNext;
    tdstNetListNode* p_stPrev;
    uint32_t ulPayloadSize;
    uint32_t ulPad;  // payload follows, 8-byte aligned
};

struct tdstNetList {
    tdstNetListNode* p_stHead;  // sentinels
    tdstNetListNode* p_stTail;
    uint32_t ulCount;
};

struct tdstNetListCursor {
    tdstNetList* p_stList;
    tdstNetListNode* p_stCurrent;
    uint32_t ulIndex;           // == count on the tail sentinel
};

int8_t NetLib_eListCreate(tdstNetList* p_stList);  // 0, -1 / -2 when a sentinel fails
void NetLib_vListDestroy(tdstNetList* p_stList);
void* NetLib_pListBegin(tdstNetListCursor* c, tdstNetList* p_stList);
void* NetLib_pListFirst(tdstNetListCursor* c);
void NetLib_vListToEnd(tdstNetListCursor* c);
void* NetLib_pListToLast(tdstNetListCursor* c);
void* NetLib_pListNext(tdstNetListCursor* c);
void* NetLib_pListPrev(tdstNetListCursor* c);
bool NetLib_bListAtStart(const tdstNetListCursor* c);
bool NetLib_bListAtEnd(const tdstNetListCursor* c);
bool NetLib_bListAtLast(const tdstNetListCursor* c);
void* NetLib_pListCurrent(const tdstNetListCursor* c);
uint32_t NetLib_uwListCount(const tdstNetList* p_stList);
uint32_t NetLib_uwListCursorCount(const tdstNetListCursor* c);
uint32_t NetLib_uwListIndex(const tdstNetListCursor* c);
// Inserts before the current node; the cursor then stands on the new one.
void* NetLib_pListInsert(tdstNetListCursor* c, uint32_t ulSize);
void* NetLib_pListInsertCopy(tdstNetListCursor* c, const void* p_vData, uint32_t ulSize);
// Removes the current node; answers the following payload (null at the end).
void* NetLib_pListRemove(tdstNetListCursor* c);
void NetLib_vListClear(tdstNetListCursor* c);
void* NetLib_pListSeek(tdstNetListCursor* c, uint32_t ulIndex);
