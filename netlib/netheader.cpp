// netlib/netheader.cpp — finishing, checking and swapping level-1 headers.
#include "netheader.h"

#include <cstring>
#include <utility>

#include "netlib_internal.h"
#include "netmem.h"

// Builds, completes and verifies message headers held in raw byte blocks. A message comes from
// NetMsg_pNew, gets its payload, and then receives both sums from NetLib_vFinishHeader, so summed
// fields must not change after that. On reception NetLib_bAcceptReceivedHeader tests the low half
// of the checksum, and NetLib_bCheckHeader tests the payload half separately.
void NetMsg_vSetType(uint8_t* m, uint8_t ucType)
{
    NetMsg_vSetFlags(m, uint16_t((NetMsg_uwFlags(m) & ~(31u << 9)) | ((ucType & 31u) << 9)));
}

// Replaces flag bits 0 to 8 and keeps the type and order bits above them. Priority 15, class 2 and
// replaceable 1 give 0x0F | 0x20 | 0x100 = 0x12F.
void NetMsg_vSetUrgency(uint8_t* m, uint8_t ucPriority, uint8_t ucClass, uint8_t ucReplaceable)
{
    uint16_t uw = NetMsg_uwFlags(m) & ~0x1FFu;
    uw |= (ucPriority & 15u) | ((ucClass & 15u) << 4) | ((ucReplaceable & 1u) << 8);
    NetMsg_vSetFlags(m, uw);
}

uint8_t* NetMsg_pNew(uint8_t ucType, uint16_t uwPayload, uint8_t ucDest, uint8_t ucPriority, uint8_t ucClass,
                     uint8_t ucReplaceable)
{
    auto* m = static_cast<uint8_t*>(NetLib_pAlloc(NETL1_HEADER_SIZE + uwPayload));
    if (!m) return nullptr;
    std::memset(m, 0, NETL1_HEADER_SIZE + uwPayload);
    NetMsg_vSetSize(m, uwPayload);
    NetMsg_vSetSource(m, g_ucNetL1LocalId);
    NetMsg_vSetDest(m, ucDest);
    NetMsg_vSetTag(m, 255);
    NetMsg_vSetType(m, ucType);
    NetMsg_vSetUrgency(m, ucPriority, ucClass, ucReplaceable);
    return m;
}

uint8_t* NetMsg_pCopy(const uint8_t* m)
{
    size_t n = NetMsg_ulTotal(m);
    auto* p = static_cast<uint8_t*>(NetLib_pAlloc(n));
    if (p) std::memcpy(p, m, n);
    return p;
}

// The tag is not part of the sum, so setting it later does not invalidate the header.
uint16_t NetLib_uwHeaderSum(const uint8_t* m)
{
    uint16_t uwSize = NetMsg_uwSize(m);
    uint32_t s = NetMsg_ucSession(m) + NetMsg_ucSource(m) + NetMsg_ucDest(m) + (uwSize & 0xFF) + (uwSize >> 8);
    s += NetMsg_ucType(m) + NetMsg_ucSenderOrder(m) + NetMsg_ucOriginOrder(m);
    s += NetMsg_ucPriority(m) + NetMsg_ucClass(m) + NetMsg_ucReplaceable(m);
    return uint16_t(s);
}

uint16_t NetLib_uwPayloadSum(const uint8_t* m)
{
    uint16_t uwWords = NetMsg_uwSize(m) / 2;
    uint16_t s = 0;
    for (uint16_t i = 0; i < uwWords; ++i) s = uint16_t(s + fn_uwGetU16(m, NETL1_HEADER_SIZE + 2u * i));
    return s;
}

void NetLib_vFinishHeader(uint8_t* m)
{
    m[NETL1_OFS_SESSION] = g_ucNetL1SessionByte;
    uint16_t uw = NetMsg_uwFlags(m);
    uw = uint16_t((uw & ~(1u << 14)) | ((g_ucNetL1ByteOrder & 1u) << 14));
    // Only the originating machine sets bit 15; a relayed message keeps the order of its origin.
    if (NetMsg_ucSource(m) == g_ucNetL1LocalId) uw = uint16_t((uw & ~(1u << 15)) | ((g_ucNetL1ByteOrder & 1u) << 15));
    NetMsg_vSetFlags(m, uw);
    // Comes last because the header sum covers the session byte and both order bits set above.
    fn_vPutU32(m, NETL1_OFS_CHECKSUM, (uint32_t(NetLib_uwPayloadSum(m)) << 16) | NetLib_uwHeaderSum(m));
}

uint8_t NetLib_bCheckHeader(const uint8_t* m)
{
    return (NetMsg_ulChecksum(m) >> 16) == NetLib_uwPayloadSum(m) ? 0 : 13;
}

void NetLib_vSwapHeader(uint8_t* m)
{
    std::swap(m[0], m[3]);
    std::swap(m[1], m[2]);
    std::swap(m[4], m[5]);
}

bool NetLib_bAcceptReceivedHeader(uint8_t* m)
{
    // Swapping must come first, since the sum is built from the size field and compared with the
    // stored checksum.
    if (NetMsg_ucSenderOrder(m) != NetLib_ucGetByteOrder()) NetLib_vSwapHeader(m);
    return (NetMsg_ulChecksum(m) & 0xFFFF) == NetLib_uwHeaderSum(m);
}
