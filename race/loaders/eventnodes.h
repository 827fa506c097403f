// race/loaders/eventnodes.h — an event-node list as the beacon, decor and
// animation files carry it: nodes naming a registered event action, a set
// of its parameters and the next node.
#pragma once
#include <cstdint>

struct tdstEventNode;

struct tdstEventNodeList {
    int32_t lNbNodes;
    tdstEventNode* p_stNodes;
    uint8_t* p_ucKept;                  // 0: the node was invalid and dropped
};

// Reads one list from the open data file. A node naming an action that is
// not registered, a parameter set the action does not have or a next node
// outside the list is dropped: it is none wherever it is named. False when
// the list is cut short (the list is then empty).
bool fn_vReadEventNodeList(tdstEventNodeList* p_stList);

// The node at lIndex, or null for -1, an index outside the list or a
// dropped node.
tdstEventNode* fn_p_stGetEventNode(const tdstEventNodeList* p_stList, int32_t lIndex);
