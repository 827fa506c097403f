/*
 * Tests the sound engine's lock from several threads: entry before start-up, nesting on one
 * thread, giving up after a wait, refusal while an error box is open, the tracer and the wait for
 * a value. SndBoxRecorder collects the error texts the engine raises, and the tests compare them.
 * Start-up leaves the calling thread holding one entry, so a test must quit once before another
 * thread can get in, and each test that starts the engine shuts it down at its end.
 */
#include "snd_box_recorder.h"

#include "win32.h"

#include <gtest/gtest.h>

#include <atomic>
#include <thread>

namespace {

class SndLockTest : public ::testing::Test {
protected:
    SndBoxRecorder m_stBoxes;
};

// Holds the engine lock on another thread until told to let go.
class OtherHolder {
public:
    // Returns only once the new thread owns the lock, so the caller can count on contention from
    // the next statement on.
    OtherHolder()
        : m_stThread([this] {
              SND_fn_vEnterCriticalSectionThreadSnd_();
              m_bHeld = true;
              while (!m_bRelease) std::this_thread::yield();
              SND_fn_vQuitCriticalSectionThreadSnd();
          })
    {
        while (!m_bHeld) std::this_thread::yield();
    }
    ~OtherHolder()
    {
        m_bRelease = true;
        m_stThread.join();
    }

private:
    std::atomic<bool> m_bHeld{false};
    std::atomic<bool> m_bRelease{false};
    // Declared last because members are initialised in order: the thread reads both flags as soon
    // as it starts.
    std::thread m_stThread;
};

// Reports whether the given entry succeeds on a fresh thread. A nested entry on the caller's own
// thread would succeed and prove nothing about exclusion.
bool fn_bEnterOnOtherThread(SndBool (*pfnEnter)())
{
    bool bGot = false;
    std::thread([&] {
        bGot = pfnEnter() != 0;
        // The lock belongs to the thread that entered, so it must be given back here, before that
        // thread ends.
        if (bGot) SND_fn_vQuitCriticalSectionThreadSnd();
    }).join();
    return bGot;
}

TEST_F(SndLockTest, LockedOperationBeforeStartUpShowsErrorsFourAndTwentyEight)
{
    SND_fn_vEnterCriticalSectionThreadSnd_();
    std::vector<std::string> a_szErrors = m_stBoxes.errors();
    ASSERT_EQ(a_szErrors.size(), 2u);
    EXPECT_EQ(a_szErrors[0], "Sound Engine cannot be used before initialization");
    EXPECT_EQ(a_szErrors[1], "Multi-threading not allowed with SoundLibrary");
    EXPECT_FALSE(SND_fn_bEnterCriticalSectionForDriverThreadSnd());
}

TEST_F(SndLockTest, StartUpOwnsTheLockAndItIsRecursive)
{
    SND_fn_vInitThreadSnd();
    // The starting thread holds it: others cannot get in until start-up ends.
    EXPECT_FALSE(fn_bEnterOnOtherThread(SND_fn_bTryToEnterCriticalSectionThreadSnd));
    m_stBoxes.clear();
    // Entry count: start-up 1, this call 2, the try 3. Two quits bring it back to 1, so the other
    // thread is still refused until the third quit.
    SND_fn_vEnterCriticalSectionThreadSnd_(); // nested on the same thread
    EXPECT_TRUE(SND_fn_bTryToEnterCriticalSectionThreadSnd());
    SND_fn_vQuitCriticalSectionThreadSnd();
    SND_fn_vQuitCriticalSectionThreadSnd();
    EXPECT_FALSE(fn_bEnterOnOtherThread(SND_fn_bTryToEnterCriticalSectionThreadSnd));
    SND_fn_vQuitCriticalSectionThreadSnd(); // the start-up's own entry
    m_stBoxes.clear();
    EXPECT_TRUE(fn_bEnterOnOtherThread(SND_fn_bTryToEnterCriticalSectionThreadSnd));
    EXPECT_TRUE(fn_bEnterOnOtherThread(SND_fn_bEnterCriticalSectionForDriverThreadSnd));
    EXPECT_TRUE(m_stBoxes.errors().empty());
    SND_fn_vDesInitThreadSnd();
}

TEST_F(SndLockTest, TryGivesUpAfterItsWaitWithTheDeadLockDetail)
{
    SND_fn_vInitThreadSnd();
    // Without this quit the holder's thread could not enter, and its constructor would spin.
    SND_fn_vQuitCriticalSectionThreadSnd();
    {
        // The inner scope ends the holder, whose destructor joins its thread, so the lock is free
        // for the later try.
        OtherHolder stHolder;
        EXPECT_FALSE(SND_fn_bTryToEnterCriticalSectionThreadSnd());
    }
    std::vector<std::string> a_szErrors = m_stBoxes.errors();
    ASSERT_EQ(a_szErrors.size(), 1u);
    EXPECT_EQ(a_szErrors[0], "API-System error: DeadLock occured when waiting for Sound Mutex !\nProgram will continue although");
    EXPECT_TRUE(SND_fn_bTryToEnterCriticalSectionThreadSnd()); // free again
    SND_fn_vQuitCriticalSectionThreadSnd();
    SND_fn_vDesInitThreadSnd();
}

TEST_F(SndLockTest, DriverThreadEntryRefusesAtOnceWhileAnErrorBoxIsOpen)
{
    SND_fn_vInitThreadSnd();
    SND_fn_vQuitCriticalSectionThreadSnd();
    static std::atomic<int> s_iDriverResult;
    // -1 tells a callback that never ran from a refusal, which stores 0.
    s_iDriverResult = -1;
    // The game thread shows a box while it holds the lock; a driver thread
    // asking meanwhile must not wait behind the box.
    m_stBoxes.whileOpen([] {
        s_iDriverResult = fn_bEnterOnOtherThread(SND_fn_bEnterCriticalSectionForDriverThreadSnd) ? 1 : 0;
    });
    SND_fn_vEnterCriticalSectionThreadSnd_();
    SND_fn_vDisplayError(E_uwSndApiSystem, nullptr);
    SND_fn_vQuitCriticalSectionThreadSnd();
    EXPECT_EQ(s_iDriverResult, 0);
    // With the box closed the same entry gets the lock.
    EXPECT_TRUE(fn_bEnterOnOtherThread(SND_fn_bEnterCriticalSectionForDriverThreadSnd));
    SND_fn_vDesInitThreadSnd();
}

TEST_F(SndLockTest, DriverThreadWaitingForTheLockGivesUpWhenABoxOpens)
{
    SND_fn_vInitThreadSnd(); // this thread holds it
    std::atomic<int> iResult{-1};
    std::thread stDriver([&] {
        iResult = SND_fn_bEnterCriticalSectionForDriverThreadSnd() ? 1 : 0;
        if (iResult == 1) SND_fn_vQuitCriticalSectionThreadSnd();
    });
    SND_fn_vEnterCriticalSectionForErrorDisplay();
    // This thread keeps the lock throughout, so the driver can finish only by giving up. Joining
    // before the error display is left keeps the box state in force until it has.
    stDriver.join();
    SND_fn_vQuitCriticalSectionForErrorDisplay();
    EXPECT_EQ(iResult, 0);
    SND_fn_vQuitCriticalSectionThreadSnd();
    SND_fn_vDesInitThreadSnd();
}

TEST_F(SndLockTest, TracerNamesTheLastEntry)
{
    SND_fn_vInitThreadSnd();
    SND_fn_vMouchardThreadsnd("..\\snd\\src\\sound3d.c", 412);
    tdstSndTracer stTracer = SND_fn_stGetTracer();
    EXPECT_STREQ(stTracer.szFile, "..\\snd\\src\\sound3d.c");
    EXPECT_EQ(stTracer.lLine, 412);
    EXPECT_EQ(stTracer.ulThread, GetCurrentThreadId());
    SND_fn_vEnterCriticalSectionForErrorDisplay();
    SND_fn_vQuitCriticalSectionForErrorDisplay();
    EXPECT_STREQ(SND_fn_stGetErrorTracer().szFile, "sndthrd");
    SND_fn_vQuitCriticalSectionThreadSnd();
    SND_fn_vDesInitThreadSnd();
}

TEST_F(SndLockTest, WaitForValueReportsADeadLockWhenTheValueNeverComes)
{
    // Time moves only when the loop below advances it, in 100 ms steps while the waiter is
    // blocked.
    w32::fn_vUseManualClock(0);
    volatile int32_t lValue = 0;
    std::atomic<bool> bDone{false};
    std::thread stWaiter([&] {
        SND_fn_vWaitForValueThreadSnd(&lValue, 1);
        bDone = true;
    });
    DWORD ulStart = timeGetTime();
    while (!bDone)
        if (w32::fn_bWaitForTimedWaiters(1, 20)) w32::fn_vAdvanceManualClock(100);
    stWaiter.join();
    EXPECT_GE(timeGetTime() - ulStart, 1000u); // ten polls, 100 ms apart
    // Restored only after the elapsed time is read, since both readings must come from the manual
    // clock.
    w32::fn_vUseRealClock();
    EXPECT_EQ(m_stBoxes.errors(), std::vector<std::string>{"Possible DeadLock with Sound Engine"});

    m_stBoxes.clear();
    lValue = 1;
    SND_fn_vWaitForValueThreadSnd(&lValue, 1);
    EXPECT_TRUE(m_stBoxes.errors().empty());
}

} // namespace
