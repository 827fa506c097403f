// tests/netlib/transport/nullmodem.cpp — the pseudo-terminal relay.
#include "nullmodem.h"

#include <fcntl.h>
#include <poll.h>
#include <stdlib.h>
#include <termios.h>
#include <unistd.h>

#include <chrono>
#include <deque>

namespace {
// Carries bytes between the master ends of two pseudo-terminals and can lose, change or delay them
// on the way. The constructor opens both pairs and then starts the relay thread, which runs until
// the destructor asks it to stop. Each byte read from one end waits in that direction's queue with
// its due time and is then written to the other end. Random faults come from a seeded generator,
// which the thread alone uses once it runs.
struct tdstHeld {
    std::chrono::steady_clock::time_point due;
    uint8_t uc;
};
}  // namespace

// Any failure returns early with m_bOk still false and no thread started; the destructor closes
// whatever was opened.
NullModem::NullModem(tdstLineFaults stFaults, uint32_t ulSeed) : m_stFaults(stFaults), m_ulRandom(ulSeed)
{
    for (int k = 0; k < 2; ++k) {
        m_a_iMaster[k] = posix_openpt(O_RDWR | O_NOCTTY | O_CLOEXEC);
        // The slave cannot be opened until grantpt and unlockpt have succeeded.
        if (m_a_iMaster[k] < 0 || grantpt(m_a_iMaster[k]) != 0 || unlockpt(m_a_iMaster[k]) != 0) return;
        const char* szName = ptsname(m_a_iMaster[k]);
        if (!szName) return;
        // Copied at once, because ptsname may reuse its buffer on the next call.
        m_a_szSlave[k] = szName;
        // Held open here so the master never sees a hang-up, and raw from
        // the start so nothing is echoed before a machine sets the line.
        m_a_iSlave[k] = open(szName, O_RDWR | O_NOCTTY | O_CLOEXEC);
        if (m_a_iSlave[k] < 0) return;
        termios t{};
        tcgetattr(m_a_iSlave[k], &t);
        cfmakeraw(&t);
        tcsetattr(m_a_iSlave[k], TCSANOW, &t);
        // Non-blocking, so that neither a read without data nor a write to a full line can stall
        // the relay of the other direction.
        fcntl(m_a_iMaster[k], F_SETFL, fcntl(m_a_iMaster[k], F_GETFL) | O_NONBLOCK);
    }
    m_bOk = true;
    m_thread = std::thread([this] { run(); });
}

NullModem::~NullModem()
{
    m_bStop = true;
    // Joined before the descriptors are closed, since the thread still uses them. After a failed
    // constructor there is no thread to join.
    if (m_thread.joinable()) m_thread.join();
    for (int k = 0; k < 2; ++k) {
        if (m_a_iSlave[k] >= 0) close(m_a_iSlave[k]);
        if (m_a_iMaster[k] >= 0) close(m_a_iMaster[k]);
    }
}

void NullModem::run()
{
    std::deque<tdstHeld> a_held[2];  // bytes on their way from end k to the other
    auto fn_ulRandom = [this] {
        // The upper bits are used because the low bits of such a generator repeat after short
        // cycles. The result, 0 to 999, compares directly with a per-mille rate.
        m_ulRandom = m_ulRandom * 1103515245u + 12345u;
        return (m_ulRandom >> 16) % 1000;
    };
    while (!m_bStop) {
        pollfd a[2] = {{m_a_iMaster[0], POLLIN, 0}, {m_a_iMaster[1], POLLIN, 0}};
        // The 2 ms limit also sets how soon held bytes and the stop flag are looked at when the
        // line is quiet.
        poll(a, 2, 2);
        auto now = std::chrono::steady_clock::now();
        for (int k = 0; k < 2; ++k) {
            uint8_t buf[512];
            ssize_t n = read(m_a_iMaster[k], buf, sizeof buf);
            // A read that finds nothing returns -1, and the loop then does not run.
            for (ssize_t i = 0; i < n; ++i) {
                if (fn_ulRandom() < m_stFaults.ulDropPerMille) continue;
                uint8_t uc = buf[i];
                // The mask is 1 to 255 and never 0, so a corrupted byte really differs from the
                // original.
                if (fn_ulRandom() < m_stFaults.ulCorruptPerMille) uc = uint8_t(uc ^ (1 + fn_ulRandom() % 255));
                a_held[k].push_back({now + std::chrono::milliseconds(m_stFaults.ulDelayMs), uc});
            }
            uint8_t out[512];
            size_t m = 0;
            // Every byte has the same delay, so the queue is in order of due time and looking at
            // the front is enough.
            while (!a_held[k].empty() && a_held[k].front().due <= now && m < sizeof out) {
                out[m++] = a_held[k].front().uc;
                a_held[k].pop_front();
            }
            if (m) {
                ssize_t w = write(m_a_iMaster[1 - k], out, m);
                // What the other end could not take yet goes back to the front.
                for (size_t i = m; i > size_t(w < 0 ? 0 : w); --i) a_held[k].push_front({now, out[i - 1]});
                // Counts what the other end accepted; bytes put back are counted when they finally
                // go.
                if (w > 0) m_ulCarried += uint64_t(w);
            }
        }
    }
}
