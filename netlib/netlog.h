// netlib/netlog.h — the network library's debug log: numbered, time-stamped
// lines in 20 channels, each a file in the folder "Log" under the current
// directory. Channels start disabled; each has its own mutex so lines from the
// serial I/O thread and the game thread never mix.
#pragma once
#include <cstdint>

constexpr int32_t NETLIB_LOG_CHANNELS = 20;

// Closes any open file, enables the channel and keeps its file open for
// appending (creating "Log" when missing).
void NetLib_vLogOpenChannel(int32_t lChannel);
// Closes the open file; the channel stays enabled and each line then opens
// and closes the file.
void NetLib_vLogCloseChannel(int32_t lChannel);
void NetLib_vLogDisableChannel(int32_t lChannel);
// Writes one line "counter,ticks>text" whether or not the channel is enabled.
void NetLib_vLogWriteLine(int32_t lChannel, const char* szText);

// The formatted writers write one line only when the channel is enabled.
void NetLib_vLogPrintf(int32_t lChannel, const char* szFormat, ...) __attribute__((format(printf, 2, 3)));
void NetLib_vLogText(int32_t lChannel, const char* szText);
void NetLib_vLogTextLong(int32_t lChannel, const char* szText, long lNumber);
void NetLib_vLogTwoTextLongs(int32_t lChannel, const char* szText1, long lNumber1, const char* szText2, long lNumber2);
void NetLib_vLogThreeTextLongs(int32_t lChannel, const char* szText1, long lNumber1, const char* szText2,
                               long lNumber2, const char* szText3, long lNumber3);
void NetLib_vLogFourTextLongs(int32_t lChannel, const char* szText1, long lNumber1, const char* szText2,
                              long lNumber2, const char* szText3, long lNumber3, const char* szText4, long lNumber4);
void NetLib_vLogTwoTexts(int32_t lChannel, const char* szText1, const char* szText2);
void NetLib_vLogThreeTexts(int32_t lChannel, const char* szText1, const char* szText2, const char* szText3);
void NetLib_vLogTextLongText(int32_t lChannel, const char* szText1, long lNumber, const char* szText2);
void NetLib_vLogTwoTextsLong(int32_t lChannel, const char* szText1, const char* szText2, long lNumber);
// "text : " then the bytes in hex, up to a line of about 600 characters.
void NetLib_vLogHexDump(int32_t lChannel, const char* szText, const void* p_vBytes, long lCount);

// Empties the channel's file whether or not the channel is enabled (creating
// "Log" when missing); an open file is replaced by the emptied one.
void NetLib_vLogTruncate(int32_t lChannel);

