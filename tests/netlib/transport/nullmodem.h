// tests/netlib/transport/nullmodem.h — a null-modem cable for tests: two
// pseudo-terminal pairs whose master ends a relay thread joins, dropping,
// corrupting and delaying bytes as asked. Each machine opens one slave end.
#pragma once
#include <atomic>
#include <cstdint>
#include <string>
#include <thread>

struct tdstLineFaults {
    uint32_t ulDropPerMille = 0;     // bytes lost
    uint32_t ulCorruptPerMille = 0;  // bytes changed
    uint32_t ulDelayMs = 0;          // every byte held back this long
};

class NullModem {
public:
    explicit NullModem(tdstLineFaults stFaults = {}, uint32_t ulSeed = 1);
    ~NullModem();
    bool ok() const { return m_bOk; }
    const std::string& end(int k) const { return m_a_szSlave[k]; }  // device path of end 0 or 1
    uint64_t bytesCarried() const { return m_ulCarried; }

private:
    void run();
    int m_a_iMaster[2] = {-1, -1};
    int m_a_iSlave[2] = {-1, -1};
    std::string m_a_szSlave[2];
    tdstLineFaults m_stFaults;
    uint32_t m_ulRandom;
    std::atomic<bool> m_bStop{false};
    std::atomic<uint64_t> m_ulCarried{0};
    bool m_bOk = false;
    std::thread m_thread;
};
