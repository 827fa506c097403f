// tests/support/shown_boxes.h — the message boxes the game shows, kept in
// memory while a ShownBoxes lives (it is the host backend then): a full disk
// cannot swallow them as it swallows standard error.
#pragma once
#include "host_backend.h"

#include <memory>
#include <mutex>
#include <string>
#include <vector>

class ShownBoxes {
public:
    ShownBoxes() : m_p_stHost(std::make_shared<Host>()) { w32::fn_vSetHostBackend(m_p_stHost); }
    ~ShownBoxes() { w32::fn_vSetHostBackend(nullptr); }
    ShownBoxes(const ShownBoxes&) = delete;
    ShownBoxes& operator=(const ShownBoxes&) = delete;

    // "caption: text" of each box so far.
    std::vector<std::string> boxes() const
    {
        std::lock_guard<std::mutex> stHold(m_p_stHost->stGuard);
        return m_p_stHost->a_szBoxes;
    }

private:
    struct Host : w32::tdstHostBackend {
        void fn_vPresent(HWND, const void*, int, int, int, w32::ePixelFormat) override {}
        int fn_iShowBox(const w32::tdstHostBox& stBox) override
        {
            std::lock_guard<std::mutex> stHold(stGuard);
            a_szBoxes.push_back(stBox.szCaption + ": " + stBox.szText);
            return 0;
        }
        std::mutex stGuard;
        std::vector<std::string> a_szBoxes;
    };
    std::shared_ptr<Host> m_p_stHost;
};
