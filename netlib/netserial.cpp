// netlib/netserial.cpp — serial ports, the I/O thread and transport 0.
//
// The ports' reads and writes wait in one poll() on the I/O thread; a
// port's "write event" is a flag plus a wake-up of that poll. Locks per
// port: the port lock (flags, I/O, windows, receive buffer, the link's
// lifetime), then the link's ring or reorder lock inside it.
#include "netserial.h"

#include <poll.h>
#include <sys/eventfd.h>
#include <sys/ioctl.h>
#include <unistd.h>

#include <atomic>
#include <cerrno>
#include <chrono>
#include <cstring>
#include <mutex>
#include <vector>

#include "netclock.h"
#include "netdefs.h"
#include "netheader.h"
#include "netlib_internal.h"
#include "netlog.h"
#include "netmem.h"
#include "netserlink.h"
#include "netsession.h"
#include "nettransport.h"
#include "win32_comm.h"
#include "win32_file.h"
#include "win32_kernel.h"

namespace {
constexpr int32_t k_lLogSerial = 7;  // "L0Serial.log"
// Bytes taken in order from the link wait here until they form a message. A longer message is
// still possible: it is moved piecewise into its own allocation, so this limits one step, not the
// message size.
constexpr uint32_t k_ulReassembly = 1024;
constexpr uint32_t k_ulReceiveBuffer = 72;

// SER_WRITING means a_ucOut holds a packet the line has not fully taken. SER_BROADCAST and
// SER_MODEM only steer the channel walks and the protocol's shutdown. SER_ATTACHED is set after
// the I/O thread has been given the port, later than SER_OPEN.
enum : uint8_t {
    SER_READING = 1,
    SER_WRITING = 2,
    SER_BROADCAST = 4,
    SER_OPEN = 8,
    SER_MODEM = 16,
    SER_ATTACHED = 32,
};

// One record per port, with three separate stages of data: a_ucReceive holds raw line bytes for
// the I/O thread, p_ucReassembly and p_ucMessage rebuild messages for the receiving caller, and
// a_ucOut holds the one packet being written.
struct tdstL0SerialPort {
    // 0 means working and 5 failed; the channel status answers NETLIB_FAILED for any value but 0.
    std::atomic<uint8_t> ucPortState{0};  // set by the I/O thread, read by the channel status
    uint32_t ulReassemblyCount = 0;
    uint8_t* p_ucReassembly = nullptr;
    uint8_t* p_ucMessage = nullptr;
    // While p_ucMessage is set, ulWritePosition plus ulMissing equals the size of the message
    // being rebuilt.
    uint32_t ulWritePosition = 0;
    uint32_t ulMissing = 0;
    uint32_t ulSkip = 0;  // bytes of a message that could not be stored
    // Changed under the port lock; the game thread's channel walks read it without.
    std::atomic<uint8_t> ucFlags{0};
    // 3 until the line settings have been applied, 0 afterwards.
    uint8_t ucLineState = 3;
    HANDLE hPort = INVALID_HANDLE_VALUE;
    DCB stLine{};
    tdstL0SerialLink stLink;
    // True only while stLink and p_ucReassembly are both allocated, so code under the port lock
    // must test it before touching either.
    bool bLink = false;
    uint8_t a_ucReceive[k_ulReceiveBuffer];
    uint32_t ulReceiveCount = 0;
    uint8_t a_ucOut[NETL0_SERIAL_PACKET];
    // Bytes of a_ucOut the line has already taken; the next write continues from here.
    uint32_t ulOutDone = 0;
    std::atomic<bool> bWriteWanted{false};
    std::atomic<bool> bHungUp{false};
    std::mutex mPort;
};

tdstL0SerialPort g_a_stL0SerialPorts[NETL0_SERIAL_PORTS];
uint32_t g_ulSerialRate = 57600;
uint8_t g_ucSerialState = 0;  // bit 0 initialised, bit 2 a port is attached
bool g_bSerialInitialised = false;

// I/O thread.
std::mutex g_mSerialIo;  // attached set and the thread's life
std::vector<uint16_t> g_a_uwAttached;
HANDLE g_hSerialThread = nullptr;
// An eventfd, or -1 while there is none. It is always the first entry of the poll set.
int g_iSerialWake = -1;
std::atomic<bool> g_bSerialStop{false};

uint32_t fn_ulNow() { return NetLib_ulSystemTickCount(); }

int fn_iFd(const tdstL0SerialPort& p) { return w32::fn_iCommDescriptor(p.hPort); }

// Adding to the eventfd's counter makes it readable, which ends the poll. Several wake-ups before
// the thread runs merge into one, since one read resets the counter. The result can be ignored: a
// counter too full to add to is readable anyway.
void fn_vWake()
{
    if (g_iSerialWake >= 0) {
        uint64_t v = 1;
        ssize_t r = write(g_iSerialWake, &v, sizeof v);
        (void)r;
    }
}

// The flag is set before the wake-up, so the thread finds it when it looks at the port.
void fn_vWantWrite(tdstL0SerialPort& p)
{
    p.bWriteWanted = true;
    fn_vWake();
}

// Turns the fourth character into an index: "COM1" gives 0 and "COM5" gives 4. A null or short
// name gives 99, and a character below '1' gives a negative number, so callers have to check both
// ends of the range.
int fn_iIndex(const char* szName)
{
    if (!szName || std::strlen(szName) < 4) return 99;
    return szName[3] - '1';
}

// ---- Reading ----------------------------------------------------------------

// Under the port lock: read what the line holds (at most 72 bytes kept),
// deliver packets whose start byte and sum hold, at most five rounds.
void vL0PCWin95SerialOnRead(tdstL0SerialPort& p)
{
    if (!(p.ucFlags & SER_OPEN) || !p.bLink) return;
    int fd = fn_iFd(p);
    // The limit on rounds keeps one busy line from holding the I/O thread and the port lock for
    // long.
    for (int iStep = 0; iStep < 5; ++iStep) {
        ssize_t n = 0;
        if (p.ulReceiveCount < k_ulReceiveBuffer) {
            n = read(fd, p.a_ucReceive + p.ulReceiveCount, k_ulReceiveBuffer - p.ulReceiveCount);
            // EAGAIN and EINTR only mean that nothing came this time. End of file or another error
            // marks the line as hung up, which takes POLLIN out of its poll set until a poll times
            // out.
            if (n > 0) p.ulReceiveCount += uint32_t(n);
            else if (n == 0 || (errno != EAGAIN && errno != EINTR)) p.bHungUp = true;
        }
        uint32_t ulOffset = 0;
        bool bFound = false;
        // Looks for the first offset where a whole packet checks out. The sum is stored low byte
        // first: q[1] = 0x34 and q[2] = 0x12 stand for 0x1234. The start byte may also occur
        // inside data, so a mismatch moves on by a single byte.
        while (p.ulReceiveCount - ulOffset >= NETL0_SERIAL_PACKET) {
            const uint8_t* q = p.a_ucReceive + ulOffset;
            if (q[0] == NETL0_SERIAL_START && (q[1] | (q[2] << 8)) == uwL0PCWin95SerialPacketSum(q)) {
                bFound = true;
                break;
            }
            ++ulOffset;
        }
        // Drops the bytes before the packet found. When none was found, what stays is shorter than
        // one packet and may be the beginning of the next, to be completed by a later read.
        std::memmove(p.a_ucReceive, p.a_ucReceive + ulOffset, p.ulReceiveCount - ulOffset);
        p.ulReceiveCount -= ulOffset;
        if (bFound) {
            uint8_t a_ucPacket[NETL0_SERIAL_PACKET];
            std::memcpy(a_ucPacket, p.a_ucReceive, NETL0_SERIAL_PACKET);
            p.ulReceiveCount -= NETL0_SERIAL_PACKET;
            std::memmove(p.a_ucReceive, p.a_ucReceive + NETL0_SERIAL_PACKET, p.ulReceiveCount);
            bL0PCWin95SerialReceivePacket(&p.stLink, a_ucPacket, fn_ulNow());
            // No wake-up is needed here: the I/O thread tests this flag right after the read step
            // and so can answer in the same pass.
            p.bWriteWanted = true;
        } else if (n <= 0) {
            return;
        }
    }
}

// ---- Writing ----------------------------------------------------------------

// Under the port lock: finish a pending write, then run writer steps while
// packets go out at once. A line that refuses writes marks the port failed
// instead of ending the process.
void vL0PCWin95SerialOnWrite(tdstL0SerialPort& p)
{
    // Clearing the wish matters: a port that wants to write but has no packet under way makes the
    // thread poll with a time-out of 0, so a wish that can't be served would keep it spinning.
    if (!(p.ucFlags & SER_OPEN) || !p.bLink) {
        p.bWriteWanted = false;
        return;
    }
    int fd = fn_iFd(p);
    // Each round finishes the pending packet and prepares the next. With nothing pending at the
    // start, eight rounds write at most seven packets and leave the eighth in a_ucOut with
    // SER_WRITING set, which the poll then picks up through POLLOUT.
    for (int iPackets = 0; iPackets < 8; ++iPackets) {
        if (p.ucFlags & SER_WRITING) {
            ssize_t n = write(fd, p.a_ucOut + p.ulOutDone, NETL0_SERIAL_PACKET - p.ulOutDone);
            if (n < 0 && errno != EAGAIN && errno != EINTR) {
                NetLib_vLogTextLong(k_lLogSerial, "Write failed on port", long(&p - g_a_stL0SerialPorts));
                p.ucPortState = 5;
                p.ucFlags &= uint8_t(~SER_WRITING);
                p.bWriteWanted = false;
                return;
            }
            // A line may take only part of a packet. SER_WRITING then stays set and ulOutDone
            // marks where to go on. EAGAIN and EINTR end up here too, with no progress counted.
            if (n > 0) p.ulOutDone += uint32_t(n);
            if (p.ulOutDone < NETL0_SERIAL_PACKET) return;  // the poll tells when the line takes more
            p.ucFlags &= uint8_t(~SER_WRITING);
        }
        bool bDrained;
        ucL0PCWin95SerialFillSendSlot(&p.stLink, fn_ulNow(), &bDrained);
        // Nothing to build means the writer is idle; only now is the wish cleared, so a wish set
        // earlier lasts until the link has run out of packets.
        if (!bL0PCWin95SerialBuildNext(&p.stLink, fn_ulNow())) {
            p.bWriteWanted = false;
            return;
        }
        std::memcpy(p.a_ucOut, p.stLink.a_ucPacket, NETL0_SERIAL_PACKET);
        p.ulOutDone = 0;
        p.ucFlags |= SER_WRITING;
    }
}

// Adds the port's conditions to the link's own check of the same name. While a packet is still
// being written no resend is due, because the writer has to finish that one first.
bool bL0PCWin95SerialResendDue(tdstL0SerialPort& p)
{
    return (p.ucFlags & SER_OPEN) && (p.ucFlags & SER_ATTACHED) && !(p.ucFlags & SER_WRITING) && p.bLink &&
           bL0PCWin95SerialResendDue(&p.stLink, fn_ulNow());
}

// Each pass collects the attached ports, polls without holding a lock, then serves the ports one
// by one. Because the set is rebuilt every pass, attaching or detaching takes effect with the next
// one.
DWORD WINAPI vL0PCWin95SerialIOThread(LPVOID)
{
    while (!g_bSerialStop) {
        std::vector<pollfd> a_stPoll;
        std::vector<uint16_t> a_uwPorts;
        bool bBusy = false;
        {
            // Lock order: g_mSerialIo first, then a port's lock. Code that holds a port lock must
            // release it before attaching or detaching, or the two threads could block each other.
            std::lock_guard<std::mutex> l(g_mSerialIo);
            a_stPoll.push_back({g_iSerialWake, POLLIN, 0});
            for (uint16_t i : g_a_uwAttached) {
                tdstL0SerialPort& p = g_a_stL0SerialPorts[i];
                std::lock_guard<std::mutex> g(p.mPort);
                int fd = fn_iFd(p);
                // Ports without a descriptor are left out of both lists, so a_uwPorts[k] keeps
                // matching a_stPoll[k + 1].
                if (fd < 0) continue;
                // A line whose other end is gone is only retried on time-outs.
                short wEvents = p.bHungUp ? 0 : POLLIN;
                if (p.ucFlags & SER_WRITING) wEvents |= POLLOUT;
                else if (p.bWriteWanted) bBusy = true;
                a_stPoll.push_back({fd, wEvents, 0});
                a_uwPorts.push_back(i);
            }
        }
        // A port with something to send and no packet under way must not wait, hence 0. Otherwise
        // the 100 ms time-out makes sure that resends are checked regularly even on a silent line.
        int r = poll(a_stPoll.data(), a_stPoll.size(), bBusy ? 0 : 100);
        if (r < 0 && errno != EINTR) break;
        if (a_stPoll[0].revents & POLLIN) {
            // Reading resets the eventfd's counter; without it each following poll would return at
            // once.
            uint64_t v;
            ssize_t n = read(g_iSerialWake, &v, sizeof v);
            (void)n;
        }
        for (size_t k = 0; k < a_uwPorts.size(); ++k) {
            tdstL0SerialPort& p = g_a_stL0SerialPorts[a_uwPorts[k]];
            // The set was built before the poll, so the port may have been closed since. The read
            // and write steps therefore test SER_OPEN and bLink again under this lock.
            std::lock_guard<std::mutex> g(p.mPort);
            short w = a_stPoll[k + 1].revents;
            // After a time-out a hung-up line gets POLLIN back in the next pass.
            if (r == 0) p.bHungUp = false;
            if (w & (POLLIN | POLLHUP | POLLERR)) vL0PCWin95SerialOnRead(p);
            // Writing comes after reading because a received packet sets bWriteWanted.
            if ((w & POLLOUT) || p.bWriteWanted || bL0PCWin95SerialResendDue(p)) vL0PCWin95SerialOnWrite(p);
        }
    }
    return 0;
}

// The first port attached starts the I/O thread. Nothing is returned, so callers ask
// bL0PCWin95SerialIoThreadRunning afterwards. The caller must not hold the port lock, and must not
// attach a port twice, as the list isn't checked for duplicates.
void vL0PCWin95SerialAttachPort(uint16_t uwIndex)
{
    if (uwIndex >= NETL0_SERIAL_PORTS) return;
    std::lock_guard<std::mutex> l(g_mSerialIo);
    if (!g_hSerialThread) {
        g_iSerialWake = eventfd(0, EFD_NONBLOCK | EFD_CLOEXEC);
        // The stop flag is still set from the last detach; it has to be cleared before the thread
        // starts, or the thread would end at once.
        g_bSerialStop = false;
        g_hSerialThread = g_iSerialWake >= 0 ? CreateThread(nullptr, 0, vL0PCWin95SerialIOThread, nullptr, 0, nullptr)
                                             : nullptr;
        if (!g_hSerialThread) {
            NetLib_vLogText(k_lLogSerial, "The serial I/O thread could not be created");
            if (g_iSerialWake >= 0) close(g_iSerialWake);
            g_iSerialWake = -1;
            return;
        }
        // Time-critical when the system allows it; normal priority works too.
        if (!SetThreadPriority(g_hSerialThread, THREAD_PRIORITY_TIME_CRITICAL))
            NetLib_vLogText(k_lLogSerial, "The serial I/O thread runs at normal priority");
    }
    g_a_uwAttached.push_back(uwIndex);
    fn_vWake();
}

// Takes the port out of the poll set; when it was the last one, the thread is stopped and waited
// for. The caller must not hold a port lock, since the thread may need it to finish its pass.
void vL0PCWin95SerialDetachPort(uint16_t uwIndex)
{
    HANDLE hEnd = nullptr;
    {
        std::lock_guard<std::mutex> l(g_mSerialIo);
        if (uwIndex >= NETL0_SERIAL_PORTS || !g_hSerialThread) return;
        for (size_t i = 0; i < g_a_uwAttached.size(); ++i)
            if (g_a_uwAttached[i] == uwIndex) {
                g_a_uwAttached.erase(g_a_uwAttached.begin() + long(i));
                break;
            }
        if (g_a_uwAttached.empty()) {
            hEnd = g_hSerialThread;
            g_hSerialThread = nullptr;
            g_bSerialStop = true;
        }
        fn_vWake();
    }
    if (hEnd) {
        // Waited for outside g_mSerialIo, because the thread takes that lock in each pass and
        // could otherwise never reach its stop test. The wake descriptor is closed only after
        // this, as the thread polls and reads it.
        WaitForSingleObject(hEnd, INFINITE);
        CloseHandle(hEnd);
        std::lock_guard<std::mutex> l(g_mSerialIo);
        if (!g_hSerialThread && g_iSerialWake >= 0) {
            close(g_iSerialWake);
            g_iSerialWake = -1;
        }
    }
}

// ---- Link start and release ---------------------------------------------------

// Under the port lock. False (nothing held) when memory runs out.
bool fn_bStartLink(tdstL0SerialPort& p, int32_t lWindow, uint32_t ulResend, int32_t lReorder)
{
    // Either both the link and the reassembly buffer are held, or neither. That is what lets bLink
    // alone stand for both, so it is set only after the second allocation.
    if (!bL0PCWin95SerialLinkStart(&p.stLink, lWindow, ulResend, lReorder)) return false;
    p.p_ucReassembly = static_cast<uint8_t*>(NetLib_pAlloc(k_ulReassembly));
    if (!p.p_ucReassembly) {
        vL0PCWin95SerialLinkRelease(&p.stLink);
        return false;
    }
    p.bLink = true;
    p.ulReassemblyCount = 0;
    p.p_ucMessage = nullptr;
    p.ulWritePosition = p.ulMissing = p.ulSkip = 0;
    p.ulReceiveCount = 0;
    p.ulOutDone = 0;
    // Clears any write in progress, so that the rest of a packet from an earlier link is not sent
    // on the new one.
    p.ucFlags &= uint8_t(~(SER_READING | SER_WRITING));
    p.bHungUp = false;
    return true;
}

void fn_vReleaseLink(tdstL0SerialPort& p)
{
    // Makes a second release harmless. A message still being rebuilt is freed with the link; a
    // finished one has been handed to the receiver and p_ucMessage cleared, so it isn't touched
    // here.
    if (!p.bLink) return;
    vL0PCWin95SerialLinkRelease(&p.stLink);
    NetLib_vFree(p.p_ucReassembly);
    NetLib_vFree(p.p_ucMessage);
    p.p_ucReassembly = nullptr;
    p.p_ucMessage = nullptr;
    p.ulReassemblyCount = p.ulWritePosition = p.ulMissing = p.ulSkip = 0;
    p.bLink = false;
}

// Waits for the ring to drain and the packets to be acknowledged, giving up
// when 100 ms pass without progress.
void fn_vWaitProgress(tdstL0SerialPort& p, bool bRing)
{
    uint32_t ulLast = 0xFFFFFFFFu;
    for (;;) {
        uint32_t ulLeft;
        {
            std::lock_guard<std::mutex> g(p.mPort);
            if (!p.bLink || !(p.ucFlags & SER_ATTACHED)) return;
            if (bRing) {
                std::lock_guard<std::mutex> r(p.stLink.mRing);
                // A waiting overflow message counts as one more, so an empty ring with an overflow
                // still pending is not taken for drained.
                ulLeft = ulL0PCWin95SerialRingHeld(&p.stLink.stRing) + (p.stLink.stRing.p_ucOverflow ? 1 : 0);
            } else {
                ulLeft = uint32_t(lL0PCWin95SerialOutstanding(&p.stLink));
            }
        }
        // Goes on only while the count falls from one interval to the next. With 300 left, then
        // 120, it waits again; a second 120 ends it. The start value of ulLast lets the first
        // interval always run.
        if (ulLeft == 0 || ulLeft >= ulLast) return;
        ulLast = ulLeft;
        fn_vWantWrite(p);
        uint32_t ulStart = fn_ulNow();
        // The unsigned difference stays right when the tick counter wraps. The sleep is done
        // without locks, so the I/O thread can get at the port and make the progress waited for.
        while (fn_ulNow() - ulStart < 100) {
            Sleep(5);
            std::lock_guard<std::mutex> g(p.mPort);
            uint32_t ulNow;
            if (bRing) {
                std::lock_guard<std::mutex> r(p.stLink.mRing);
                ulNow = ulL0PCWin95SerialRingHeld(&p.stLink.stRing) + (p.stLink.stRing.p_ucOverflow ? 1 : 0);
            } else {
                ulNow = uint32_t(lL0PCWin95SerialOutstanding(&p.stLink));
            }
            if (ulNow == 0) return;
        }
    }
}

// Closes the line and the link of a port (cable or modem).
void fn_vClosePort(uint16_t uwIndex, bool bKeepHandle)
{
    tdstL0SerialPort& p = g_a_stL0SerialPorts[uwIndex];
    bool bAttached;
    {
        std::lock_guard<std::mutex> g(p.mPort);
        if (!(p.ucFlags & SER_OPEN) && !p.bLink) return;
        bAttached = p.ucFlags & SER_ATTACHED;
    }
    // Flush first, while the I/O thread still serves the port, then detach, then release the link.
    // The port lock is let go meanwhile because both calls take locks of their own and the detach
    // may wait for the thread.
    if (bAttached) {
        vL0PCWin95SerialFlushPort(uwIndex);
        vL0PCWin95SerialDetachPort(uwIndex);
    }
    std::lock_guard<std::mutex> g(p.mPort);
    p.ucFlags &= uint8_t(~(SER_ATTACHED | SER_READING | SER_WRITING));
    // With bKeepHandle the handle and SER_OPEN survive, so that a new link can later be started on
    // the same line.
    if (!bKeepHandle) {
        if (p.hPort != INVALID_HANDLE_VALUE) CloseHandle(p.hPort);
        p.hPort = INVALID_HANDLE_VALUE;
        p.ucFlags &= uint8_t(~SER_OPEN);
    }
    p.bWriteWanted = false;
    fn_vReleaseLink(p);
}

// Finds the first port from i on whose flags, cut down to ucMask, equal ucNeed. For need 8 and
// mask 24, an attached cable port with flags 44 gives 8 and matches, while a modem port with flags
// 60 gives 24 and does not. Starting past the last port yields NETL0_NO_CHANNEL.
uint16_t fn_uwNextPort(uint32_t i, uint8_t ucNeed, uint8_t ucMask)
{
    for (; i < NETL0_SERIAL_PORTS; ++i)
        if ((g_a_stL0SerialPorts[i].ucFlags & ucMask) == ucNeed) return uint16_t(i);
    return NETL0_NO_CHANNEL;
}
uint16_t fn_uwFirstOpen(tdstNetTransport*) { return fn_uwNextPort(0, SER_OPEN, SER_OPEN | SER_MODEM); }
uint16_t fn_uwNextOpen(uint16_t c) { return fn_uwNextPort(c + 1u, SER_OPEN, SER_OPEN | SER_MODEM); }
uint16_t fn_uwFirstBroadcast(tdstNetTransport*)
{
    return fn_uwNextPort(0, SER_OPEN | SER_BROADCAST, SER_OPEN | SER_MODEM | SER_BROADCAST);
}
uint16_t fn_uwNextBroadcast(uint16_t c)
{
    return fn_uwNextPort(c + 1u, SER_OPEN | SER_BROADCAST, SER_OPEN | SER_MODEM | SER_BROADCAST);
}
void fn_vShutDown(tdstNetTransport*) { vL0PCWin95SerialCloseProtocol(); }

// Moves bytes of the reassembly buffer into the message being rebuilt.
void fn_vMoveIntoMessage(tdstL0SerialPort& p, uint32_t n)
{
    // n must not exceed ulReassemblyCount or ulMissing. For a 300-byte message with 200 bytes
    // buffered, n = 200 leaves ulWritePosition at 200 and ulMissing at 100.
    NetLib_vCopy(p.p_ucMessage + p.ulWritePosition, p.p_ucReassembly, n);
    std::memmove(p.p_ucReassembly, p.p_ucReassembly + n, p.ulReassemblyCount - n);
    p.ulReassemblyCount -= n;
    p.ulWritePosition += n;
    p.ulMissing -= n;
}

// The table handed over on registration. Channel numbers of this transport are simply port
// indices, and the walks listed here pass over the modem's port.
constexpr tdstNetTransport k_stTransport = {
    .ucId = NETL0_SERIAL,
    .pfnFirstOpenChannel = fn_uwFirstOpen, .pfnFirstBroadcastChannel = fn_uwFirstBroadcast,
    .pfnNextOpenChannel = fn_uwNextOpen, .pfnNextBroadcastChannel = fn_uwNextBroadcast,
    .pfnReceive = eL0PCWin95SerialReceive,
    .pfnSend = eL0PCWin95SerialSend,
    .pfnChannelStatus = eL0PCWin95SerialChannelStatus,
    .pfnUpdate = vL0PCWin95SerialNoUpdate, .pfnShutDown = fn_vShutDown,
    .ucAddressable = 0,
};
}  // namespace

// Nothing to do per update: the I/O thread moves the data by itself.
void vL0PCWin95SerialNoUpdate(tdstNetTransport*) {}

// Changes just these fields, so the caller fills the DCB with GetCommState first and the others
// keep the device's values.
void vL0PCWin95SerialLineSettings(DCB* d, uint32_t ulRate, uint8_t ucAbortOnError)
{
    d->BaudRate = ulRate;
    d->fBinary = 1;
    d->fParity = 0;
    d->ByteSize = 8;
    d->Parity = NOPARITY;
    d->StopBits = ONESTOPBIT;
    d->fOutxCtsFlow = 1;
    d->fOutxDsrFlow = 0;
    d->fDtrControl = DTR_CONTROL_ENABLE;
    d->fDsrSensitivity = 0;
    d->fRtsControl = RTS_CONTROL_HANDSHAKE;
    d->fOutX = 0;
    d->fInX = 0;
    d->fErrorChar = 0;
    d->fNull = 0;
    d->fAbortOnError = ucAbortOnError & 1;
}
bool bL0PCWin95SerialIsInitialised() { return g_bSerialInitialised; }
bool bL0PCWin95SerialIoThreadRunning()
{
    std::lock_guard<std::mutex> l(g_mSerialIo);
    return g_hSerialThread != nullptr;
}

uint8_t vL0PCWin95SerialInitProtocol(uint32_t ulRate)
{
    // Takes effect for ports opened from now on; a port already open keeps the rate it was set to.
    g_ulSerialRate = ulRate;
    // Initialising again keeps open ports as they are and the one descriptor.
    if (uint8_t e = NetLib_eRegisterTransport(k_stTransport)) {
        // An earlier descriptor went with the failed registration.
        g_ucSerialState &= uint8_t(~1u);
        return e;
    }
    for (tdstL0SerialPort& p : g_a_stL0SerialPorts) {
        std::lock_guard<std::mutex> g(p.mPort);
        if (p.ucFlags & SER_OPEN) continue;
        p.hPort = INVALID_HANDLE_VALUE;
        p.ucLineState = 3;
        p.ucFlags = 0;
    }
    g_bSerialInitialised = true;
    g_ucSerialState |= 1;
    return NETLIB_OK;
}

// Takes no lock: eL0PCWin95SerialOpenPort calls it with the port lock held, and locking that mutex
// again would deadlock.
uint8_t eL0PCWin95SerialSetCommState(uint16_t uwIndex)
{
    if (uwIndex >= NETL0_SERIAL_PORTS) return NETLIB_BAD_CHANNEL;
    tdstL0SerialPort& p = g_a_stL0SerialPorts[uwIndex];
    if (!GetCommState(p.hPort, &p.stLine)) {
        p.ucLineState = 3;
        return NETLIB_FAILED;
    }
    DCB& d = p.stLine;
    vL0PCWin95SerialLineSettings(&d, g_ulSerialRate, 1);
    if (!SetCommState(p.hPort, &d)) {
        p.ucLineState = 3;
        return NETLIB_FAILED;
    }
    p.ucLineState = 0;
    return NETLIB_OK;
}

uint8_t eL0PCWin95SerialOpenPort(const char* szName)
{
    int i = fn_iIndex(szName);
    if (i < 0 || i >= NETL0_SERIAL_PORTS) return NETLIB_BAD_CHANNEL;
    tdstL0SerialPort& p = g_a_stL0SerialPorts[i];
    {
        std::lock_guard<std::mutex> g(p.mPort);
        if (p.ucFlags & SER_OPEN) return NETLIB_PORT_UNAVAILABLE;
        if (p.hPort == INVALID_HANDLE_VALUE)
            p.hPort = CreateFileA(szName, GENERIC_READ | GENERIC_WRITE, 0, nullptr, OPEN_EXISTING, 0, nullptr);
        if (p.hPort == INVALID_HANDLE_VALUE) return NETLIB_PORT_UNAVAILABLE;
        SetupComm(p.hPort, 144, 72);
        // In order: read interval, read multiplier, read constant, write multiplier, write
        // constant. Reads thus get 50 ms in total, whatever their length.
        COMMTIMEOUTS stTimeouts{0, 0, 50, 0, 0xFFFFFFFFu};
        SetCommTimeouts(p.hPort, &stTimeouts);
        // SER_OPEN is left out until the link has started, so sending and receiving refuse the
        // port in the meantime.
        p.ucFlags = SER_BROADCAST;
        COMMPROP stProp;
        if (!GetCommProperties(p.hPort, &stProp) || eL0PCWin95SerialSetCommState(uint16_t(i)) != NETLIB_OK ||
            !PurgeComm(p.hPort, PURGE_TXABORT | PURGE_RXABORT | PURGE_TXCLEAR | PURGE_RXCLEAR)) {
            CloseHandle(p.hPort);
            p.hPort = INVALID_HANDLE_VALUE;
            p.ucFlags = 0;
            return NETLIB_PORT_SETUP_FAILED;
        }
        if (!fn_bStartLink(p, 4, ulL0PCWin95SerialCableResend(g_ulSerialRate), 11)) {
            // A port whose link never started is closed again, not left open and broken.
            CloseHandle(p.hPort);
            p.hPort = INVALID_HANDLE_VALUE;
            p.ucFlags = 0;
            p.ucPortState = 5;
            return NETLIB_NO_MEMORY;
        }
        p.ucFlags |= SER_OPEN;
        p.ucPortState = 0;
    }
    // Called after the port lock is released, because attaching takes g_mSerialIo, which comes
    // before port locks in the lock order.
    vL0PCWin95SerialAttachPort(uint16_t(i));
    bool bRunning = bL0PCWin95SerialIoThreadRunning();
    std::lock_guard<std::mutex> g(p.mPort);
    if (!bRunning) {
        p.ucPortState = 5;
        return NETLIB_OK;  // open, but its channel answers failed
    }
    p.ucFlags |= SER_ATTACHED;
    g_ucSerialState |= 4;
    fn_vWantWrite(p);
    return NETLIB_OK;
}

// The ring goes first, since its bytes still have to become packets; only then can the count of
// unacknowledged packets run down to zero. The caller must not hold the port lock.
void vL0PCWin95SerialFlushPort(uint16_t uwIndex)
{
    if (uwIndex >= NETL0_SERIAL_PORTS) return;
    fn_vWaitProgress(g_a_stL0SerialPorts[uwIndex], true);
    fn_vWaitProgress(g_a_stL0SerialPorts[uwIndex], false);
}

void vL0PCWin95SerialClosePortNum(uint16_t uwIndex)
{
    if (uwIndex >= NETL0_SERIAL_PORTS) return;
    fn_vClosePort(uwIndex, false);
}

// Answers NETLIB_OK even for a name that is no port; closing a closed port does nothing.
uint8_t eL0PCWin95SerialClosePort(const char* szName)
{
    int i = fn_iIndex(szName);
    if (i >= 0 && i < NETL0_SERIAL_PORTS) vL0PCWin95SerialClosePortNum(uint16_t(i));
    return NETLIB_OK;
}

void vL0PCWin95SerialCloseProtocol()
{
    // The modem's port is left alone here; it has its own release function.
    for (uint16_t i = 0; i < NETL0_SERIAL_PORTS; ++i)
        if (!(g_a_stL0SerialPorts[i].ucFlags & SER_MODEM)) vL0PCWin95SerialClosePortNum(i);
    g_ucSerialState = 0;
    NetLib_vRemoveTransport(NETL0_SERIAL);
}

// Opens the port and closes it again. NETLIB_NO thus covers a port that is absent as well as one
// that cannot be opened at the moment.
uint8_t eL0PCWin95SerialProbePort(const char* szName)
{
    int i = fn_iIndex(szName);
    if (i < 0 || i >= NETL0_SERIAL_PORTS) return NETLIB_BAD_CHANNEL;
    HANDLE h = CreateFileA(szName, GENERIC_READ | GENERIC_WRITE, 0, nullptr, OPEN_EXISTING, 0, nullptr);
    if (h == INVALID_HANDLE_VALUE) return NETLIB_NO;
    CloseHandle(h);
    return NETLIB_YES;
}

uint8_t eL0PCWin95SerialProbeAllPorts()
{
    char a_cName[5] = "COM1";
    for (char c = '1'; c <= '5'; ++c) {
        a_cName[3] = c;
        if (eL0PCWin95SerialProbePort(a_cName) == NETLIB_YES) return NETLIB_YES;
    }
    return NETLIB_NO;
}

namespace {
// Waits up to the time left until the descriptor can be read or written.
bool fn_bWaitLine(int fd, short wEvent, std::chrono::steady_clock::time_point tEnd)
{
    // Whole milliseconds, rounded down: with less than one left the wait fails without polling.
    // Callers pass a fixed end time, so repeated waits share one limit.
    auto tLeft = std::chrono::duration_cast<std::chrono::milliseconds>(tEnd - std::chrono::steady_clock::now());
    pollfd stPoll{fd, wEvent, 0};
    return tLeft.count() > 0 && poll(&stPoll, 1, int(tLeft.count())) > 0 && (stPoll.revents & wEvent);
}
}  // namespace

// Asks the device on the line for its identity: a modem echoes the command.
uint8_t eL0PCWin95SerialProbeModem(HANDLE hPort)
{
    int fd = w32::fn_iCommDescriptor(hPort);
    if (hPort == INVALID_HANDLE_VALUE || fd < 0) return NETLIB_NO;
    DCB stLine{};
    stLine.DCBlength = sizeof stLine;
    GetCommState(hPort, &stLine);
    // The port keeps this rate and the time-outs below after the call; nothing is put back.
    vL0PCWin95SerialLineSettings(&stLine, 19200, 0);
    SetCommState(hPort, &stLine);
    COMMTIMEOUTS stTimeouts{0, 0, 100, 0, 100};
    SetCommTimeouts(hPort, &stTimeouts);
    using Clock = std::chrono::steady_clock;
    static const char k_szCommand[] = "ATI0";
    uint32_t ulSent = 0;
    auto tEnd = Clock::now() + std::chrono::milliseconds(stTimeouts.WriteTotalTimeoutConstant);
    // Sends the four characters without the terminating zero or a carriage return, since only
    // their echo is checked. The time limit covers all attempts together, not each write.
    while (ulSent < 4) {
        ssize_t n = write(fd, k_szCommand + ulSent, 4 - ulSent);
        if (n > 0) ulSent += uint32_t(n);
        else if ((n < 0 && errno != EAGAIN && errno != EINTR) || !fn_bWaitLine(fd, POLLOUT, tEnd)) break;
    }
    uint8_t a_ucAnswer[10] = {};
    uint32_t ulGot = 0;
    tEnd = Clock::now() + std::chrono::milliseconds(stTimeouts.ReadTotalTimeoutConstant);
    // An echo of four bytes doesn't fill the buffer, so reading normally goes on until the 100 ms
    // are over.
    while (ulGot < sizeof a_ucAnswer) {
        ssize_t n = read(fd, a_ucAnswer + ulGot, sizeof a_ucAnswer - ulGot);
        if (n > 0) ulGot += uint32_t(n);
        else if (n == 0 || (errno != EAGAIN && errno != EINTR) || !fn_bWaitLine(fd, POLLIN, tEnd)) break;
    }
    // Only "ATI" has to match. The buffer starts zeroed, so a shorter answer such as "AT" fails at
    // the third byte.
    return ulGot > 0 && std::memcmp(a_ucAnswer, k_szCommand, 3) == 0 ? NETLIB_YES : NETLIB_NO;
}

uint8_t eL0PCWin95SerialIsPortOpen(const char* szName)
{
    int i = fn_iIndex(szName);
    if (i < 0 || i >= NETL0_SERIAL_PORTS) return NETLIB_BAD_PORT;
    const tdstL0SerialPort& p = g_a_stL0SerialPorts[i];
    return p.hPort != INVALID_HANDLE_VALUE && (p.ucFlags & SER_OPEN) ? NETLIB_YES : NETLIB_NO;
}

uint8_t eL0PCWin95SerialCheckPort(uint16_t uwIndex)
{
    return uwIndex < NETL0_SERIAL_PORTS ? NETLIB_OK : NETLIB_BAD_CHANNEL;
}

// Not initialised is checked first, then whether a cable port has been attached.
uint8_t eL0PCWin95SerialState()
{
    if (!(g_ucSerialState & 1)) return NETLIB_CHANNEL_UNKNOWN;
    if (!(g_ucSerialState & 4)) return NETLIB_NOT_READY;
    return NETLIB_YES;
}

// Moves ordered bytes from the link into the reassembly buffer, then cuts at most one message out
// of them. On NETLIB_OK the caller owns the returned buffer; NETLIB_INCOMPLETE means that more
// bytes are needed, and the partial state is kept for the next call.
uint8_t eL0PCWin95SerialReceive(uint16_t* p_uwChannel, uint8_t** pp_ucMessage)
{
    *pp_ucMessage = nullptr;
    uint16_t uwIndex = *p_uwChannel;
    if (uwIndex >= NETL0_SERIAL_PORTS) return NETLIB_BAD_CHANNEL;
    tdstL0SerialPort& p = g_a_stL0SerialPorts[uwIndex];
    std::lock_guard<std::mutex> g(p.mPort);
    if (!(p.ucFlags & SER_OPEN)) return NETLIB_CHANNEL_CLOSED;
    if (!p.bLink) return NETLIB_INCOMPLETE;
    {
        std::lock_guard<std::mutex> r(p.stLink.mReorder);
        int32_t n = lL0PCWin95SerialReorderContiguous(&p.stLink.stReorder);
        // Takes no more than fits: with 1000 bytes already waiting, only 24 are read and the
        // others stay in the reorder buffer for a later call.
        int32_t lRoom = int32_t(k_ulReassembly - p.ulReassemblyCount);
        if (n > lRoom) n = lRoom;
        if (n > 0 &&
            eL0PCWin95SerialReorderRead(&p.stLink.stReorder, p.p_ucReassembly + p.ulReassemblyCount, n) == 0) {
            p.ulReassemblyCount += uint32_t(n);
            fn_vWantWrite(p);  // room in the window: acknowledgements may go out
        }
    }
    // Every pass skips bytes, fills the current message or starts a new one, until a message is
    // complete or the bytes run out.
    for (;;) {
        if (p.ulReassemblyCount == 0) return NETLIB_INCOMPLETE;
        if (p.ulSkip) {
            // The rest of a message that found no memory.
            uint32_t n = p.ulSkip < p.ulReassemblyCount ? p.ulSkip : p.ulReassemblyCount;
            std::memmove(p.p_ucReassembly, p.p_ucReassembly + n, p.ulReassemblyCount - n);
            p.ulReassemblyCount -= n;
            p.ulSkip -= n;
            continue;
        }
        if (p.p_ucMessage) {
            // Moves the smaller of what is missing and what is there, so bytes of the following
            // message stay in the buffer.
            fn_vMoveIntoMessage(p, p.ulMissing < p.ulReassemblyCount ? p.ulMissing : p.ulReassemblyCount);
            if (p.ulMissing) return NETLIB_INCOMPLETE;
            *pp_ucMessage = p.p_ucMessage;
            p.p_ucMessage = nullptr;
            p.ulWritePosition = 0;
            return NETLIB_OK;
        }
        if (p.ulReassemblyCount < NETL1_HEADER_SIZE) return NETLIB_INCOMPLETE;
        uint8_t a_ucHeader[NETL1_HEADER_SIZE];
        std::memcpy(a_ucHeader, p.p_ucReassembly, NETL1_HEADER_SIZE);
        if (!NetLib_bAcceptReceivedHeader(a_ucHeader)) {
            // Not a header: drop a byte and look again, so the stream finds its footing.
            std::memmove(p.p_ucReassembly, p.p_ucReassembly + 1, --p.ulReassemblyCount);
            continue;
        }
        // The check ran on a copy; putting it back carries any change it made into the message.
        std::memcpy(p.p_ucReassembly, a_ucHeader, NETL1_HEADER_SIZE);
        // The total includes the header, whose bytes are still in the reassembly buffer and get
        // moved along with the rest.
        uint32_t ulSize = uint32_t(NetMsg_ulTotal(a_ucHeader));
        p.p_ucMessage = static_cast<uint8_t*>(NetLib_pAlloc(ulSize));
        if (!p.p_ucMessage) {
            NetLib_vLogTextLong(k_lLogSerial, "No memory for a message of", long(ulSize));
            // The message's bytes still arrive and must be passed over, or its contents would be
            // searched for headers. For 3000 bytes with 1024 buffered, 1976 remain to be skipped
            // in later calls.
            p.ulSkip = ulSize;
            continue;
        }
        p.ulWritePosition = 0;
        p.ulMissing = ulSize;
    }
}

// On NETLIB_OK the message no longer belongs to the caller; on any other answer it has not been
// freed here and stays the caller's.
uint8_t eL0PCWin95SerialSend(uint16_t uwChannel, uint8_t* m)
{
    if (uwChannel >= NETL0_SERIAL_PORTS) return NETLIB_BAD_CHANNEL;
    tdstL0SerialPort& p = g_a_stL0SerialPorts[uwChannel];
    std::lock_guard<std::mutex> g(p.mPort);
    if (!(p.ucFlags & SER_OPEN) || !p.bLink) return NETLIB_CHANNEL_CLOSED;
    uint8_t e;
    {
        std::lock_guard<std::mutex> r(p.stLink.mRing);
        e = eL0PCWin95SerialRingPut(&p.stLink.stRing, m, uint32_t(NetMsg_ulTotal(m)));
    }
    if (e == 2) return NETLIB_BUSY;
    // Result 0 means the ring is done with the buffer, so it is freed. For other results apart
    // from 2 it must not be freed here.
    if (e == 0) NetLib_vFree(m);
    fn_vWantWrite(p);
    return NETLIB_OK;
}

// Reads the two atomics without the port lock, so a status query doesn't wait for I/O on the line.
uint8_t eL0PCWin95SerialChannelStatus(uint16_t uwChannel)
{
    if (uwChannel >= NETL0_SERIAL_PORTS) return NETLIB_BAD_CHANNEL;
    const tdstL0SerialPort& p = g_a_stL0SerialPorts[uwChannel];
    if (!(p.ucFlags & SER_OPEN)) return NETLIB_CHANNEL_CLOSED;
    return p.ucPortState == 0 ? NETLIB_OK : NETLIB_FAILED;
}

// ---- The modem's port ----------------------------------------------------------

uint8_t eL0PCWin95SerialTakeModemHandle(HANDLE hComm)
{
    tdstL0SerialPort& p = g_a_stL0SerialPorts[NETL0_SERIAL_MODEM_PORT];
    std::lock_guard<std::mutex> g(p.mPort);
    p.ucFlags &= uint8_t(~SER_OPEN);
    if (p.hPort != INVALID_HANDLE_VALUE) return NETLIB_PORT_UNAVAILABLE;
    p.hPort = hComm;
    // Open from here on, but without a link: until one is started, sending answers
    // NETLIB_CHANNEL_CLOSED and receiving NETLIB_INCOMPLETE.
    p.ucFlags = SER_BROADCAST | SER_MODEM | SER_OPEN;
    p.ucPortState = 0;
    GetCommState(hComm, &p.stLine);
    return NETLIB_OK;
}

uint8_t eL0PCWin95ModemStartLink()
{
    tdstL0SerialPort& p = g_a_stL0SerialPorts[NETL0_SERIAL_MODEM_PORT];
    {
        std::lock_guard<std::mutex> g(p.mPort);
        if (p.hPort == INVALID_HANDLE_VALUE) return NETLIB_CHANNEL_CLOSED;
        // Starting again on a running link changes nothing.
        if (p.bLink) return NETLIB_OK;
        SetupComm(p.hPort, 500, 72);
        COMMTIMEOUTS stTimeouts{0, 0, 200, 0, 0xFFFFFFFFu};
        SetCommTimeouts(p.hPort, &stTimeouts);
        if (!PurgeComm(p.hPort, PURGE_TXABORT | PURGE_RXABORT | PURGE_TXCLEAR | PURGE_RXCLEAR)) {
            CloseHandle(p.hPort);
            p.hPort = INVALID_HANDLE_VALUE;
            p.ucPortState = 5;
            return NETLIB_FAILED;
        }
        ClearCommBreak(p.hPort);
        // The modem line gets larger link values than a cable, which passes 4 and 11, and a fixed
        // resend value instead of one worked out from the rate.
        if (!fn_bStartLink(p, 20, 1000, 100)) {
            p.ucPortState = 5;
            return NETLIB_NO_MEMORY;
        }
        p.ucFlags |= SER_OPEN | SER_MODEM | SER_BROADCAST;
        p.ucPortState = 0;
    }
    vL0PCWin95SerialAttachPort(NETL0_SERIAL_MODEM_PORT);
    bool bRunning = bL0PCWin95SerialIoThreadRunning();
    std::lock_guard<std::mutex> g(p.mPort);
    // Unlike the cable's open, which answers NETLIB_OK here, this reports the failure directly.
    if (!bRunning) {
        p.ucPortState = 5;
        return NETLIB_FAILED;
    }
    p.ucFlags |= SER_ATTACHED;
    fn_vWantWrite(p);
    return NETLIB_OK;
}

void vL0PCWin95SerialCloseModemLink() { fn_vClosePort(NETL0_SERIAL_MODEM_PORT, true); }

void vL0PCWin95SerialReleaseModemHandle()
{
    fn_vClosePort(NETL0_SERIAL_MODEM_PORT, false);
    tdstL0SerialPort& p = g_a_stL0SerialPorts[NETL0_SERIAL_MODEM_PORT];
    std::lock_guard<std::mutex> g(p.mPort);
    // The close above returns early when the port is neither open nor linked, so a handle left in
    // the record is closed here. Clearing the flags also ends the modem's reservation of the port.
    if (p.hPort != INVALID_HANDLE_VALUE) CloseHandle(p.hPort);
    p.hPort = INVALID_HANDLE_VALUE;
    p.ucFlags = 0;
}

bool bL0PCWin95SerialModemPortOpen()
{
    const tdstL0SerialPort& p = g_a_stL0SerialPorts[NETL0_SERIAL_MODEM_PORT];
    return (p.ucFlags & SER_OPEN) && (p.ucFlags & SER_MODEM) && p.hPort != INVALID_HANDLE_VALUE;
}

uint16_t uwL0PCWin95SerialFirstModemChannel()
{
    // All three bits are required, so a port whose handle was taken but whose link isn't attached
    // yet is passed over: flags 28 cut down to mask 56 give 24, not 56.
    return fn_uwNextPort(0, SER_OPEN | SER_MODEM | SER_ATTACHED, SER_OPEN | SER_MODEM | SER_ATTACHED);
}
uint16_t uwL0PCWin95SerialNextModemChannel(uint16_t uwChannel)
{
    return fn_uwNextPort(uwChannel + 1u, SER_OPEN | SER_MODEM | SER_ATTACHED, SER_OPEN | SER_MODEM | SER_ATTACHED);
}

HANDLE hL0PCWin95SerialModemHandle() { return g_a_stL0SerialPorts[NETL0_SERIAL_MODEM_PORT].hPort; }
