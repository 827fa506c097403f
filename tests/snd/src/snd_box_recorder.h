// tests/snd/src/snd_box_recorder.h — answers the sound library's boxes from
// a script and keeps what they showed; closes the library between tests.
#pragma once
#include "snd_internal.h"
#include "snddll.h"
#include "snddrv.h"
#include "sndbank.h"
#include "snderr.h"
#include "sndfile.h"
#include "sndmath.h"
#include "sndlib.h"
#include "sndthrd.h"
#include "win32.h"

#include <deque>
#include <mutex>
#include <string>
#include <vector>

// No driver libraries: every entry is its default stub, and the start-up's
// binders leave the table as it is.
inline void fn_vBindEveryDriverGroupToNothing()
{
    SND_fn_vBindDriverSxd(nullptr);
    SND_fn_vBindDriverMidiCD(nullptr);
    SND_fn_vBindDriverMPEG(nullptr);
    SND_fn_vBindDriverADPCM(nullptr);
    SND_fn_vBindDriverRecord(nullptr);
    SND_fn_vBindDriverSupervisater(nullptr);
}

struct tdstShownBox {
    std::string szText;
    std::string szCaption;
    uint32_t ulStyle;
};

class SndBoxRecorder {
public:
    SndBoxRecorder()
    {
        fn_vFreshRun();
        s_p_stCurrent = this;
        w32::fn_vSetMessageBoxHook([](const w32::tdstMessageBox& stBox) {
            return fn_lAnswer(stBox.szText.c_str(), stBox.szCaption.c_str(), stBox.ulType);
        });
    }
    ~SndBoxRecorder()
    {
        w32::fn_vSetMessageBoxHook(nullptr);
        fn_vFreshRun();
        s_p_stCurrent = nullptr;
    }

    void answer(int32_t lAnswer)
    {
        std::lock_guard<std::mutex> stHold(m_stGuard);
        m_a_lAnswers.push_back(lAnswer);
    }
    std::vector<tdstShownBox> boxes()
    {
        std::lock_guard<std::mutex> stHold(m_stGuard);
        return m_a_stBoxes;
    }
    // The boxes captioned "Sound Error".
    std::vector<std::string> errors()
    {
        std::vector<std::string> a_szTexts;
        for (const tdstShownBox& stBox : boxes())
            if (stBox.szCaption == "Sound Error") a_szTexts.push_back(stBox.szText);
        return a_szTexts;
    }
    void clear()
    {
        std::lock_guard<std::mutex> stHold(m_stGuard);
        m_a_stBoxes.clear();
    }
    // Runs while the next box is open (on the showing thread), before it answers.
    void whileOpen(void (*pfnWhile)()) { m_pfnWhileOpen = pfnWhile; }

private:
    // The library closed (which forgets what its run left behind) and its
    // directories given up, as a new run finds it.
    static void fn_vFreshRun()
    {
        SND_fn_vDesInitSoundLibrary();
        SND_fn_vPurgeDataDirectory();
        SND_fn_vSetSoftDirectory("");
    }
    static int32_t fn_lAnswer(const char* szText, const char* szCaption, uint32_t ulStyle)
    {
        SndBoxRecorder* p = s_p_stCurrent;
        void (*pfnWhile)() = nullptr;
        int32_t lAnswer;
        {
            std::lock_guard<std::mutex> stHold(p->m_stGuard);
            p->m_a_stBoxes.push_back({szText, szCaption, ulStyle});
            if (!p->m_a_lAnswers.empty()) {
                lAnswer = p->m_a_lAnswers.front();
                p->m_a_lAnswers.pop_front();
            } else {
                lAnswer = w32::fn_iHeadlessAnswer(ulStyle); // as nobody there would answer
            }
            std::swap(pfnWhile, p->m_pfnWhileOpen);
        }
        if (pfnWhile) pfnWhile();
        return lAnswer;
    }

    static inline SndBoxRecorder* s_p_stCurrent = nullptr;
    std::mutex m_stGuard;
    std::vector<tdstShownBox> m_a_stBoxes;
    std::deque<int32_t> m_a_lAnswers;
    void (*m_pfnWhileOpen)() = nullptr;
};
