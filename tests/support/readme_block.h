// tests/support/readme_block.h — the shell lines of a README walk-through,
// so a test runs them exactly as printed; header-only.
#pragma once
#include <sstream>
#include <string>

// The lines of the one ``` block between "<!-- NAME: begin -->" and
// "<!-- NAME: end -->"; empty when the markers or the block are not there
// once.
inline std::string fn_szReadmeBlock(const std::string& szReadme, const std::string& szName)
{
    const std::string szBegin = "<!-- " + szName + ": begin -->", szEnd = "<!-- " + szName + ": end -->";
    const size_t ulBegin = szReadme.find(szBegin), ulEnd = szReadme.find(szEnd);
    if (ulBegin == std::string::npos || ulEnd == std::string::npos || ulEnd < ulBegin)
        return "";
    std::istringstream in(szReadme.substr(ulBegin + szBegin.size(), ulEnd - ulBegin - szBegin.size()));
    std::string szLines, szLine;
    bool bInBlock = false;
    int iBlocks = 0;
    while (std::getline(in, szLine)) {
        if (szLine.rfind("```", 0) == 0) {
            bInBlock = !bInBlock;
            iBlocks += bInBlock;
            continue;
        }
        if (bInBlock)
            szLines += szLine + "\n";
    }
    return iBlocks == 1 && !bInBlock ? szLines : "";
}
