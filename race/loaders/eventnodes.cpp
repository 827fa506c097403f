// race/loaders/eventnodes.cpp — event-node lists.
#include "eventnodes.h"
#include "loaders_internal.h"

#include "fatal.h"
#include "eventactions.h"

#include <vector>

namespace {

// Builds an event list from the open data file in stages. The records are first read into a local
// vector, then resolved against the registered actions into two parallel arrays, the nodes and
// their kept flags. The list is published before the nodes are linked, because the links go
// through the same lookup that callers use, and it works on the list and its flags.
struct tdstNodeRecord {
    int32_t lAction, lSet, lNext;
};

// The node's handler and parameters, or false when it names what is not there.
bool fn_bResolveNode(const tdstNodeRecord& stRecord, int32_t lNbNodes, tdstEventNode& stNode)
{
    if (stRecord.lAction < 1 || stRecord.lAction > g_lNbEventActions) return false;
    // -1 passes as no next node. A link may point forward, backward or at the node itself.
    if (stRecord.lNext < -1 || stRecord.lNext >= lNbNodes) return false;
    const tdstEventAction& stAction = g_a_stEventActions[stRecord.lAction - 1];
    stNode.pfnHandler = stAction.pfnHandler;
    stNode.p_vParameters = nullptr;
    if (stAction.lParameterSize > 0) {
        // With 8-byte parameters and 3 sets, lSet 0, 1 and 2 land on byte offsets 8, 16 and 24.
        if (!stAction.p_ucParameters || stRecord.lSet < 0 || stRecord.lSet >= stAction.lNbParameterSets) return false;
        // Set 0 stays zero: the file's sets are 1 to n.
        stNode.p_vParameters = stAction.p_ucParameters + size_t(stRecord.lSet + 1) * size_t(stAction.lParameterSize);
    }
    return true;
}

} // namespace

bool fn_vReadEventNodeList(tdstEventNodeList* p_stList)
{
    *p_stList = tdstEventNodeList{};
    uint16_t uwCount;
    if (!fn_bReadFieldU16(uwCount)) return false;
    std::vector<tdstNodeRecord> a_stRecords(uwCount);
    for (tdstNodeRecord& st : a_stRecords)
        if (!fn_bReadFieldS32(st.lAction) || !fn_bReadFieldS32(st.lSet) || !fn_bReadFieldS32(st.lNext)) return false;
    // An empty list is valid, and leaving here matters because an allocation of 0 records answers
    // null, which would pass for exhausted memory below.
    if (uwCount == 0) return true;
    tdstEventNode* a_stNodes = fn_p_AllocRecords<tdstEventNode>(uwCount);
    uint8_t* a_ucKept = fn_p_AllocRecords<uint8_t>(uwCount);
    if (!a_stNodes || !a_ucKept) {
        fn_p_vDebugTrace("Out of memory: event nodes");
        return false;
    }
    for (int32_t i = 0; i < uwCount; ++i) {
        a_ucKept[i] = fn_bResolveNode(a_stRecords[size_t(i)], uwCount, a_stNodes[i]);
        if (!a_ucKept[i]) {
            fn_p_vDebugTrace("Event node dropped: unknown action, parameter set or next node");
            // A node refused for its parameter set already holds its handler, so it is wiped
            // whole.
            a_stNodes[i] = tdstEventNode{};
        }
    }
    *p_stList = {uwCount, a_stNodes, a_ucKept};
    // Links need a pass of their own: node 0 may name node 5, whose kept flag is unknown until the
    // first loop ends. A dropped target leaves the link null.
    for (int32_t i = 0; i < uwCount; ++i)
        if (a_ucKept[i]) a_stNodes[i].p_stNext = fn_p_stGetEventNode(p_stList, a_stRecords[size_t(i)].lNext);
    return true;
}

tdstEventNode* fn_p_stGetEventNode(const tdstEventNodeList* p_stList, int32_t lIndex)
{
    if (!p_stList || lIndex < 0 || lIndex >= p_stList->lNbNodes || !p_stList->p_ucKept[lIndex]) return nullptr;
    return &p_stList->p_stNodes[lIndex];
}
