// tests/multiplayer/mpfixture.h — a recording transport and a clock the
// tests move by hand, so the protocol runs without a network.
#pragma once
#include "frameclock.h"
#include <gtest/gtest.h>

#include <cstdint>
#include <map>
#include <string>
#include <vector>

#include "netgame.h"

struct tdstSent {
    uint16_t uwTo;          // 254: to all
    std::vector<uint8_t> a_ucWire;
    uint8_t ucPriority;
    uint8_t ucReplaceable;
};

struct FakeNet {
    static inline uint32_t ulNow = 100000;
    static inline uint16_t uwMe = 10;
    static inline std::vector<tdstSent> a_stSent;
    static inline std::vector<std::string> a_szCalls;
    static inline std::map<uint16_t, tdstNetGamePlayerInfo> mInfos;
    static inline int iSendResult = 0;
    static inline std::vector<uint16_t> a_uwNetLibIds;   // what RefreshPlayers reads
};

// Opens the protocol's tables over the recording transport; the session
// holds the given ids (the own id among them), the first being the master.
class MpTest : public ::testing::Test {
protected:
    void SetUp() override;
    void TearDown() override;
    // The game's clock before the fixture put its own in.
    tdfn_ulGetTimeMs m_pfnGameClock = nullptr;
    void fn_vSession(const std::vector<uint16_t>& a_uwIds, uint16_t uwMaster);
    static void fn_vInfo(uint16_t uwId, const char* szName, bool bTwo = false, const char* szSecond = "");
    // Delivers a message as the transport would: wire bytes from a sender.
    static void fn_vDeliver(uint16_t uwFrom, uint8_t ucId, const std::vector<uint8_t>& a_ucPayload);
    static std::vector<tdstSent> fn_a_stSentWithId(uint8_t ucIdByteMasked);
    // The race rules' progress records for a race of n racers, none of
    // which has crossed a line yet.
    static void fn_vRaceOf(int iRacers);
    // A racer's progress as the race rules keep it: laps done (-1 before
    // the first start-line crossing), last checkpoint and its pass time.
    static void fn_vSetProgress(int iRacer, int32_t lLaps, int32_t lCheckpoint, int32_t lTime, bool bFinished);
    // The network text the race overlay shows in a group ("" when it shows
    // none), and the group showing one (-1 none).
    static std::string fn_szOverlay(int iGroup);
    static int fn_iOverlayGroup();
};

std::vector<uint8_t> fn_a_ucBytes(std::initializer_list<int> a);
