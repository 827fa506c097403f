// tests/netlib/netmachine/testtransport.h — a transport between test
// processes over local datagram sockets in one folder, with loss, delay,
// reordering and cut links that a script can set.
//
// Machine k binds "<folder>/m<k>.sock". Channel k reaches machine k;
// channel 0 is the broadcast channel (every peer).
#pragma once
#include <cstdint>
#include <string>
#include <vector>

struct tdstTestLinkSettings {
    uint32_t ulLossPercent = 0;  // each datagram sent is lost with this chance
    uint32_t ulDelayMs = 0;      // held back this long ...
    uint32_t ulJitterMs = 0;     // ... plus up to this much more, which reorders
};

bool fn_bOpenTestTransport(const std::string& szFolder, uint16_t uwSelf, const std::vector<uint16_t>& a_uwPeers,
                           uint32_t ulSeed);
void fn_vCloseTestTransport();
tdstTestLinkSettings& fn_stTestLink();
void fn_vCutTestLink(uint16_t uwPeer);  // nothing passes between us and that peer
uint32_t fn_ulTestDatagramsLost();
