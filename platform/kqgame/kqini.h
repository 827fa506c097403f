// platform/kqgame/kqini.h — the small settings files of the online service
// (the client library's KQGame.ini, the lobby server's config): sections
// and key=value lines, blanks trimmed, everything else skipped.
#pragma once
#include <fstream>
#include <string>

namespace kqini {

inline std::string fn_szTrim(std::string sz)
{
    while (!sz.empty() && (sz.back() == ' ' || sz.back() == '\r' || sz.back() == '\t'))
        sz.pop_back();
    size_t i = 0;
    while (i < sz.size() && (sz[i] == ' ' || sz[i] == '\t'))
        ++i;
    return sz.substr(i);
}

// Calls fnValue(section, key, value) for each key line; false when the file
// cannot be opened.
template <class F>
bool fn_bReadIni(const std::string& szPath, F fnValue)
{
    std::ifstream in(szPath);
    if (!in)
        return false;
    std::string szLine, szSection;
    while (std::getline(in, szLine)) {
        szLine = fn_szTrim(szLine);
        if (szLine.size() > 2 && szLine.front() == '[' && szLine.back() == ']') {
            szSection = szLine.substr(1, szLine.size() - 2);
            continue;
        }
        const size_t ulEq = szLine.find('=');
        if (ulEq == std::string::npos)
            continue;
        fnValue(szSection, fn_szTrim(szLine.substr(0, ulEq)), fn_szTrim(szLine.substr(ulEq + 1)));
    }
    return true;
}

} // namespace kqini
