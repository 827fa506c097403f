// tests/race/net_restart.h — a network session as the race's restart sees it:
// open or not, hosted here or not, an online-service championship or not,
// over a transport that counts the restart messages it is given.
#pragma once
#include <cstring>

#include "menudll.h"
#include "menusettings.h"
#include "netgame.h"

struct NetRestartSession {
    static inline int iSent = 0;
    static inline int iSendResult = 0;
    static inline bool bHost = false;
    static inline tdstMenuSettings stSettings{};
    static inline tdstMenuSettings* p_stOldSettings = nullptr;
    static inline tdstNetGameTransport stOldTransport{};
    static inline bool bSaved = false;

    static void Set(bool bSession, bool bHostHere, bool bServiceChampionship, int iResult)
    {
        Clear();
        p_stOldSettings = g_p_stMenuSettings;
        stOldTransport = g_stNetGameTransport;
        bSaved = true;
        g_bNetSessionActive = bSession;
        bHost = bHostHere;
        iSendResult = iResult;
        g_stNetGameTransport.pfnIsMaster = [] { return bHost; };
        g_stNetGameTransport.pfnSendToAll = [](tdstNetGameMessage* p_stMsg, uint8_t, uint8_t) {
            if ((p_stMsg->ucId & k_ucNetIdMask) == NETMSG_RESTARTRACE)
                ++iSent;
            return iSendResult;
        };
        std::memset(&stSettings, 0, sizeof stSettings);
        stSettings.ucConnectionKind = bServiceChampionship ? 5 : 3;
        stSettings.ucGameKind = bServiceChampionship ? 3 : 4;
        g_p_stMenuSettings = &stSettings;
    }
    // Back to no session and the transport and settings found before.
    static void Clear()
    {
        if (bSaved) {
            g_p_stMenuSettings = p_stOldSettings;
            g_stNetGameTransport = stOldTransport;
        }
        bSaved = false;
        g_bNetSessionActive = false;
        iSent = 0;
    }
};
