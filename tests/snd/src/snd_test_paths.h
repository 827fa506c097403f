// tests/snd/src/snd_test_paths.h — host folders as the sound library names them.
#pragma once
#include <filesystem>
#include <string>

// "/tmp/x" -> "\tmp\x": an absolute Windows-form path the layer maps back.
inline std::string fn_szWindowsPath(const std::filesystem::path& path)
{
    std::string sz = path.string();
    for (char& c : sz)
        if (c == '/') c = '\\';
    return sz;
}
