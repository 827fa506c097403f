// netlib/nettransport.h — the level-0 transport descriptor, the registry of
// transports, the level-1 pump that drives them, and the hook table.
#pragma once
#include <cstdint>

enum : uint8_t {
    NETL0_SERIAL = 0,
    NETL0_MODEM = 1,
    NETL0_UDP = 2,
    NETL0_IPX = 3,
    NETL0_TCP = 4,
    NETL0_SHAREDMEM = 5,
    NETL0_TEN = 6,
    NETL0_KQQUENBY = 7,
    NETL0_DPLAY = 8,
    NETL0_NUMBER_OF_PROTOCOLS = 9,
    NETL0_INVALID_PROTOCOL = 10,
    NETL0_UNFILLED = 255,
};
extern const char* const g_a_szNetProtocolNames[11];

constexpr uint16_t NETL0_NO_CHANNEL = 0xFFFF;

// Operations a transport does not have stay null.
struct tdstNetTransport {
    uint8_t ucId;
    uint16_t (*pfnFirstOpenChannel)(tdstNetTransport* p_stSelf) = nullptr;
    uint16_t (*pfnFirstBroadcastChannel)(tdstNetTransport* p_stSelf) = nullptr;
    uint16_t (*pfnNextOpenChannel)(uint16_t uwChannel) = nullptr;
    uint16_t (*pfnNextBroadcastChannel)(uint16_t uwChannel) = nullptr;
    // 0 while there may be more: *pp_ucMessage is a whole header-checked
    // message owned by level 1 from then on, or null.
    uint8_t (*pfnReceive)(uint16_t* p_uwChannel, uint8_t** pp_ucMessage) = nullptr;
    // 0: the transport took the message; else the caller still owns it.
    uint8_t (*pfnSend)(uint16_t uwChannel, uint8_t* p_ucMessage) = nullptr;
    uint8_t (*pfnChannelStatus)(uint16_t uwChannel) = nullptr;
    void (*pfnCloseChannel)(uint16_t uwChannel) = nullptr;
    void (*pfnUpdate)(tdstNetTransport* p_stSelf) = nullptr;
    void (*pfnShutDown)(tdstNetTransport* p_stSelf) = nullptr;
    uint8_t (*pfnOpenChannelToAddress)(uint16_t* p_uwChannel, uint32_t ulAddress) = nullptr;
    uint8_t ucAddressable;
};

struct tdstNetTransportHooks {
    void (*pfnAnnounce)(uint16_t uwChannel, uint32_t ulValue);
    uint8_t (*pfnPostJoinQuery)(uint16_t* p_uwChannel, uint32_t* p_ulValue);
    void (*pfnChannel)(uint16_t uwChannel);
    uint16_t (*pfnChannelPoll)();
};

// Valid only until the next add or remove: find a descriptor again by id.
tdstNetTransport* NetLib_pAddTransport();
void NetLib_vRemoveTransport(uint8_t ucId);
// Registers a transport from its filled descriptor, replacing one with the
// same id (initialising again never lists a transport twice): NETLIB_OK, or
// NETLIB_NO_MEMORY when the registry cannot grow (the old one is gone then).
uint8_t NetLib_eRegisterTransport(const tdstNetTransport& stNew);
tdstNetTransport* NetLib_pFindTransport(uint8_t ucId);
uint16_t NetLib_uwCountTransports();
tdstNetTransport* NetLib_pGetTransport(uint16_t uwIndex);
void NetLib_vPollTransports();
tdstNetTransportHooks* NetLib_pGetTransportHooks();
void NetLib_vClearTransportHooks();
