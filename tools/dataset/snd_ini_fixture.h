// tools/dataset/snd_ini_fixture.h — SND_KVX.INI texts for the sound
// driver choice.
#pragma once
#include <string>

// What the game ships: sound and wave on, the wave driver "Null" taken
// unconditionally; a WAV file named when szWaveFile is not empty.
std::string fn_szSndIniShipped(const std::string& szWaveFile = "");

// Builds an options file section by section.
class SndIniText {
public:
    SndIniText& section(const std::string& szName);
    SndIniText& key(const std::string& szKey, const std::string& szValue);
    const std::string& text() const { return m_szText; }

private:
    std::string m_szText;
};
