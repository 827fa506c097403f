// fuzz/targets_game.cpp — game messages from the other machines, through
// the receive buffer into their handlers, in the menus and in a race.
#include "fuzz_support.h"
#include "fuzz_targets.h"

#include "netgame.h"
#include "netmsg.h"

int FuzzGameMessages(const uint8_t* p_ucData, size_t ulSize)
{
    // Handlers show what arrives through the menu engine: it is bound.
    fn_vFuzzPrepareGameMemory();
    if (ulSize < 1) return 0;
    // First byte: the game's state when they arrive (the menus, a race);
    // then messages, each a sender id (16 bits), a length (16 bits, low
    // byte first) and the wire bytes.
    const uint8_t ucState = (p_ucData[0] & 1) ? 4 : 3;
    if (!NetGame_Open()) return 0;
    NetMsg_StartReceiver();
    NetGame_Pump(ucState);
    size_t ulAt = 1;
    int32_t lTime = 1000;
    while (ulSize - ulAt >= 4) {
        const uint16_t uwSender = uint16_t(p_ucData[ulAt] | (p_ucData[ulAt + 1] << 8));
        size_t ulLength = size_t(p_ucData[ulAt + 2] | (p_ucData[ulAt + 3] << 8));
        ulAt += 4;
        if (ulLength > ulSize - ulAt) ulLength = ulSize - ulAt;
        NetMsg_AppendReceived(lTime, uwSender, p_ucData + ulAt, uint32_t(ulLength));
        ulAt += ulLength;
        lTime += 16;
    }
    NetMsg_TakeReceived();
    NetMsg_DispatchReceived();
    NetGame_Pump(ucState);
    NetMsg_StopReceiver();
    NetMsg_FreeReceiver();
    NetGame_ClearSession();
    return 0;
}
