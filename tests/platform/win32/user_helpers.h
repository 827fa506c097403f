// tests/platform/win32/user_helpers.h — a window that records what it gets,
// a clean window layer per test, and a watchdog so a deadlock fails loudly
// instead of hanging the suite.
#pragma once
#include "host_backend.h"
#include "win32.h"

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <cstdio>
#include <cstdlib>
#include <mutex>
#include <thread>
#include <vector>

struct tdstLogged {
    HWND hwnd;
    UINT ulMsg;
    WPARAM wParam;
    LPARAM lParam;
};

// Every message a recording window receives, in order, from any thread.
class MessageLog {
public:
    void add(HWND h, UINT m, WPARAM w, LPARAM l)
    {
        std::lock_guard<std::mutex> lock(m_mutex);
        m_a.push_back({h, m, w, l});
    }
    std::vector<tdstLogged> of(UINT ulMsg) const
    {
        std::lock_guard<std::mutex> lock(m_mutex);
        std::vector<tdstLogged> a;
        for (auto& s : m_a)
            if (s.ulMsg == ulMsg) a.push_back(s);
        return a;
    }
    // Only the messages among a_ulWanted, in order of arrival.
    std::vector<UINT> sequence(std::initializer_list<UINT> a_ulWanted) const
    {
        std::lock_guard<std::mutex> lock(m_mutex);
        std::vector<UINT> a;
        for (auto& s : m_a)
            for (UINT u : a_ulWanted)
                if (s.ulMsg == u) a.push_back(u);
        return a;
    }
    void clear()
    {
        std::lock_guard<std::mutex> lock(m_mutex);
        m_a.clear();
    }

private:
    mutable std::mutex m_mutex;
    std::vector<tdstLogged> m_a;
};

inline MessageLog g_stLog;

inline LRESULT CALLBACK fn_lRecordingProc(HWND h, UINT m, WPARAM w, LPARAM l)
{
    g_stLog.add(h, m, w, l);
    if (m == WM_DESTROY) PostQuitMessage(0);
    return DefWindowProcA(h, m, w, l);
}

// A popup without frame at the given place, recording into g_stLog.
inline HWND fn_hMakeWindow(int x = 0, int y = 0, int cx = 640, int cy = 480, DWORD ulStyle = WS_POPUP | WS_VISIBLE,
                           WNDPROC pfnProc = fn_lRecordingProc)
{
    static std::atomic<int> s_iClass{0};
    char szClass[32];
    std::snprintf(szClass, sizeof szClass, "TestClass%d", s_iClass++);
    WNDCLASSA stClass{};
    stClass.lpfnWndProc = pfnProc;
    stClass.lpszClassName = szClass;
    if (!RegisterClassA(&stClass)) return nullptr;
    return CreateWindowExA(0, szClass, "Test", ulStyle, x, y, cx, cy, nullptr, nullptr, nullptr, nullptr);
}

class UserTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        DM_InitUser();
        g_stLog.clear();
    }
    void TearDown() override
    {
        DM_ShutdownUser();
        g_stLog.clear();
    }
};

// Aborts the test program when a scenario has not finished in time.
class Watchdog {
public:
    explicit Watchdog(int iSeconds = 30)
        : m_thread([this, iSeconds] {
              std::unique_lock<std::mutex> lock(m_mutex);
              if (!m_cv.wait_for(lock, std::chrono::seconds(iSeconds), [this] { return m_bDone; })) {
                  std::fprintf(stderr, "watchdog: scenario did not finish (deadlock?)\n");
                  std::abort();
              }
          })
    {
    }
    ~Watchdog()
    {
        {
            std::lock_guard<std::mutex> lock(m_mutex);
            m_bDone = true;
        }
        m_cv.notify_all();
        m_thread.join();
    }

private:
    std::mutex m_mutex;
    std::condition_variable m_cv;
    bool m_bDone = false;
    std::thread m_thread;
};
