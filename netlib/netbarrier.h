// netlib/netbarrier.h — a numbered meeting point: each machine announces it
// with some data and waits until every other player (or one) announced the
// same barrier, or its time runs out.
#pragma once
#include <cstdint>

typedef void (*tdfnNetBarrierCallback)(uint8_t ucSender, uint8_t ucBarrier, const void* p_vData, uint32_t ulSize);

uint8_t NetLib_eBarrier(uint8_t ucBarrier, uint32_t ulTimeOutMs, const void* p_vData, uint32_t ulSize,
                        tdfnNetBarrierCallback pfnCallback, uint8_t ucUnreliable, uint8_t ucTarget);
