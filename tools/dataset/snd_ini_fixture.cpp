// tools/dataset/snd_ini_fixture.cpp
#include "snd_ini_fixture.h"

// Appends lines to one string and returns the same object so that calls chain; a key falls under
// the section opened last, so the order of calls decides what the text means.
SndIniText& SndIniText::section(const std::string& szName)
{
    m_szText += "[" + szName + "]\r\n";
    return *this;
}

SndIniText& SndIniText::key(const std::string& szKey, const std::string& szValue)
{
    m_szText += szKey + "=" + szValue + "\r\n";
    return *this;
}

std::string fn_szSndIniShipped(const std::string& szWaveFile)
{
    SndIniText stIni;
    stIni.section("Options").key("Sound_ON_OFF", "ON").key("WAV_ON_OFF", "ON");
    stIni.section("DLL_Sxd").key("Unconditionnal", "Null");
    if (!szWaveFile.empty()) stIni.section("Null").key("WaveFile", szWaveFile);
    return stIni.text();
}
