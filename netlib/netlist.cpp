// netlib/netlist.cpp — lists with head and tail sentinels; nodes carry their
// payload in the same block.
#include "netlist.h"

#include <cstring>

#include "netmem.h"

namespace {
// Keeps variable-size records in a doubly linked list between two empty sentinel nodes, so linking
// and unlinking need no special case at the ends. A cursor pairs a node with its index, and its
// moves answer the payload there, or null on a sentinel. The list must be created before a cursor
// starts on it. Inserting or removing through one cursor does not adjust another on the same list,
// and a payload pointer dies when its node is removed.
void* fn_pPayload(tdstNetListNode* n) { return n + 1; }
void* fn_pPayloadOrNull(const tdstNetListCursor* c)
{
    if (!c->p_stCurrent || c->p_stCurrent == c->p_stList->p_stTail || c->p_stCurrent == c->p_stList->p_stHead)
        return nullptr;
    return fn_pPayload(c->p_stCurrent);
}
// Header and payload share one block, so a single free releases both. The payload is left
// uninitialised.
tdstNetListNode* fn_p_stNewNode(uint32_t ulSize)
{
    auto* n = static_cast<tdstNetListNode*>(NetLib_pAlloc(sizeof(tdstNetListNode) + ulSize));
    if (n) {
        n->p_stNext = n->p_stPrev = nullptr;
        n->ulPayloadSize = ulSize;
        n->ulPad = 0;
    }
    return n;
}
}  // namespace

int8_t NetLib_eListCreate(tdstNetList* l)
{
    l->p_stHead = l->p_stTail = nullptr;
    l->ulCount = 0;
    l->p_stHead = fn_p_stNewNode(0);
    if (!l->p_stHead) return -1;
    l->p_stTail = fn_p_stNewNode(0);
    // On either failure both pointers end up null, so a later NetLib_vListDestroy finds nothing to
    // free.
    if (!l->p_stTail) {
        NetLib_vFree(l->p_stHead);
        l->p_stHead = nullptr;
        return -2;
    }
    l->p_stHead->p_stNext = l->p_stTail;
    l->p_stTail->p_stPrev = l->p_stHead;
    return 0;
}

void NetLib_vListDestroy(tdstNetList* l)
{
    if (!l->p_stHead) return;
    tdstNetListCursor c;
    NetLib_pListBegin(&c, l);
    NetLib_vListClear(&c);
    NetLib_vFree(l->p_stHead);
    NetLib_vFree(l->p_stTail);
    l->p_stHead = l->p_stTail = nullptr;
    l->ulCount = 0;
}

void* NetLib_pListBegin(tdstNetListCursor* c, tdstNetList* l)
{
    c->p_stList = l;
    return NetLib_pListFirst(c);
}

void* NetLib_pListFirst(tdstNetListCursor* c)
{
    // In an empty list this is the tail sentinel: the answer is null and index 0 equals the count.
    c->p_stCurrent = c->p_stList->p_stHead->p_stNext;
    c->ulIndex = 0;
    return fn_pPayloadOrNull(c);
}

void NetLib_vListToEnd(tdstNetListCursor* c)
{
    c->ulIndex = c->p_stList->ulCount;
    c->p_stCurrent = c->p_stList->p_stTail;
}

void* NetLib_pListToLast(tdstNetListCursor* c)
{
    // On an empty list the index wraps to 4294967295 with the cursor on the head sentinel; one
    // NetLib_pListNext brings it to index 0 on the tail.
    c->ulIndex = c->p_stList->ulCount - 1;
    c->p_stCurrent = c->p_stList->p_stTail->p_stPrev;
    return fn_pPayloadOrNull(c);
}

void* NetLib_pListNext(tdstNetListCursor* c)
{
    // Stepping off the last record lands on the tail with index equal to the count; further calls
    // stay there.
    if (c->p_stCurrent == c->p_stList->p_stTail) return nullptr;
    c->p_stCurrent = c->p_stCurrent->p_stNext;
    ++c->ulIndex;
    return fn_pPayloadOrNull(c);
}

void* NetLib_pListPrev(tdstNetListCursor* c)
{
    if (c->p_stCurrent == c->p_stList->p_stHead->p_stNext) return nullptr;  // already first
    c->p_stCurrent = c->p_stCurrent->p_stPrev;
    --c->ulIndex;
    return fn_pPayloadOrNull(c);
}

bool NetLib_bListAtStart(const tdstNetListCursor* c) { return c->ulIndex == 0; }
bool NetLib_bListAtEnd(const tdstNetListCursor* c) { return c->ulIndex == c->p_stList->ulCount; }
bool NetLib_bListAtLast(const tdstNetListCursor* c) { return c->p_stList->ulCount == c->ulIndex + 1; }
void* NetLib_pListCurrent(const tdstNetListCursor* c) { return fn_pPayloadOrNull(c); }
uint32_t NetLib_uwListCount(const tdstNetList* l) { return l->ulCount; }
uint32_t NetLib_uwListCursorCount(const tdstNetListCursor* c) { return c->p_stList->ulCount; }
uint32_t NetLib_uwListIndex(const tdstNetListCursor* c) { return c->ulIndex; }

// The new node takes over the cursor's index, so ulIndex stays as it is: inserting at index 2 of 5
// records moves the old one to 3 and makes the count 6. On the tail this appends. The cursor must
// not stand on the head sentinel, which has no predecessor to link.
void* NetLib_pListInsert(tdstNetListCursor* c, uint32_t ulSize)
{
    tdstNetListNode* n = fn_p_stNewNode(ulSize);
    if (!n) return nullptr;
    tdstNetListNode* at = c->p_stCurrent;
    n->p_stNext = at;
    n->p_stPrev = at->p_stPrev;
    at->p_stPrev->p_stNext = n;
    at->p_stPrev = n;
    c->p_stCurrent = n;
    ++c->p_stList->ulCount;
    return fn_pPayload(n);
}

void* NetLib_pListInsertCopy(tdstNetListCursor* c, const void* p_vData, uint32_t ulSize)
{
    void* p = NetLib_pListInsert(c, ulSize);
    if (p && ulSize) std::memcpy(p, p_vData, ulSize);
    return p;
}

void* NetLib_pListRemove(tdstNetListCursor* c)
{
    tdstNetListNode* n = c->p_stCurrent;
    if (n == c->p_stList->p_stTail || n == c->p_stList->p_stHead) return nullptr;
    n->p_stPrev->p_stNext = n->p_stNext;
    n->p_stNext->p_stPrev = n->p_stPrev;
    // The follower slides into the removed index, so a loop that removes must not also call
    // NetLib_pListNext, or it skips a record.
    c->p_stCurrent = n->p_stNext;
    --c->p_stList->ulCount;
    NetLib_vFree(n);
    return fn_pPayloadOrNull(c);
}

void NetLib_vListClear(tdstNetListCursor* c)
{
    NetLib_pListFirst(c);
    while (c->p_stList->ulCount) NetLib_pListRemove(c);
}

// Walks the shortest way to t, from the cursor, the first node or the tail; a t beyond the count
// becomes the tail.
void* NetLib_pListSeek(tdstNetListCursor* c, uint32_t t)
{
    uint32_t n = c->ulIndex, cnt = c->p_stList->ulCount;
    if (t > cnt) t = cnt;
    if (t < n) {
        // Going back costs n - t steps, from the first node t. With n = 8, t = 5 walks 3 back,
        // while t = 2 starts at the front and takes 2.
        if (n < 2 * t) {
            for (uint32_t i = 0; i < n - t; ++i) c->p_stCurrent = c->p_stCurrent->p_stPrev;
        } else {
            c->p_stCurrent = c->p_stList->p_stHead->p_stNext;
            for (uint32_t i = 0; i < t; ++i) c->p_stCurrent = c->p_stCurrent->p_stNext;
        }
    } else {
        // Going on costs t - n steps, from the tail cnt - t. With n = 2 and cnt = 10, t = 5 gives
        // 8 < 10 and walks 3 on; t = 8 gives 14 and walks 2 back from the tail.
        if (2 * t - n < cnt) {
            for (uint32_t i = 0; i < t - n; ++i) c->p_stCurrent = c->p_stCurrent->p_stNext;
        } else {
            c->p_stCurrent = c->p_stList->p_stTail;
            for (uint32_t i = 0; i < cnt - t; ++i) c->p_stCurrent = c->p_stCurrent->p_stPrev;
        }
    }
    c->ulIndex = t;
    return fn_pPayloadOrNull(c);
}
