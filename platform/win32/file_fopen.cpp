// The C-runtime fopen on Windows paths. Text-mode reads drop the CR of each
// CR LF, as the Windows runtime does, so line readers and string compares
// see the same lines whichever system saved the file.
#include "win32_file.h"
#include "handles.h"
#include "paths.h"

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <string>

namespace {

struct tdstTextStream {
    std::string szData;
    size_t ulPos = 0;
};

ssize_t fn_lTextRead(void* p_vCookie, char* p_cBuf, size_t ulSize)
{
    auto* p = static_cast<tdstTextStream*>(p_vCookie);
    size_t ulCount = std::min(ulSize, p->szData.size() - p->ulPos);
    std::memcpy(p_cBuf, p->szData.data() + p->ulPos, ulCount);
    p->ulPos += ulCount;
    return static_cast<ssize_t>(ulCount);
}

int fn_iTextSeek(void* p_vCookie, off64_t* p_lOffset, int iWhence)
{
    auto* p = static_cast<tdstTextStream*>(p_vCookie);
    off64_t lBase = iWhence == SEEK_SET ? 0 : iWhence == SEEK_CUR ? off64_t(p->ulPos) : off64_t(p->szData.size());
    off64_t lNew = lBase + *p_lOffset;
    if (lNew < 0 || lNew > off64_t(p->szData.size())) {
        errno = EINVAL;
        return -1;
    }
    p->ulPos = size_t(lNew);
    *p_lOffset = lNew;
    return 0;
}

int fn_iTextClose(void* p_vCookie)
{
    delete static_cast<tdstTextStream*>(p_vCookie);
    return 0;
}

} // namespace

FILE* w32_fopen(const char* szPath, const char* szMode)
{
    if (!szPath || !szMode || !*szMode) {
        errno = EINVAL;
        return nullptr;
    }
    // A mode that may change the file takes the player's copy of it; one
    // that keeps the content ("a", "r+") starts from the file as it is seen.
    const bool bChanges = szMode[0] != 'r' || std::strchr(szMode, '+');
    std::string szHost;
    errno = 0;
    if (!(bChanges ? w32::fn_bMapWritePath(szPath, szHost) : w32::fn_bMapPath(szPath, szHost))) {
        if (!errno) errno = ENOENT;
        return nullptr;
    }
    if (bChanges && szMode[0] != 'w') {
        std::string szSeen;
        w32::fn_bMapPath(szPath, szSeen);
        if (!w32::fn_bCopyForWriting(szSeen, szHost)) return nullptr;
    }
    // The Windows runtime's 't' means text, the default here.
    std::string szHostMode;
    for (const char* p = szMode; *p; ++p) {
        if (*p != 't') szHostMode += *p;
    }
    const bool bTextRead = szMode[0] == 'r' && !std::strchr(szMode, 'b') && !std::strchr(szMode, '+');
    FILE* p_stFile = std::fopen(szHost.c_str(), szHostMode.c_str());
    if (!p_stFile || !bTextRead) return p_stFile;

    auto* p_stText = new tdstTextStream;
    char a_cChunk[8192];
    size_t n;
    while ((n = std::fread(a_cChunk, 1, sizeof a_cChunk, p_stFile)) > 0) p_stText->szData.append(a_cChunk, n);
    const bool bFailed = std::ferror(p_stFile);
    std::fclose(p_stFile);
    if (bFailed) {
        delete p_stText;
        errno = EIO;
        return nullptr;
    }
    std::string& sz = p_stText->szData;
    size_t ulOut = 0;
    for (size_t i = 0; i < sz.size(); ++i) {
        if (sz[i] == '\r' && i + 1 < sz.size() && sz[i + 1] == '\n') continue;
        sz[ulOut++] = sz[i];
    }
    sz.resize(ulOut);
    cookie_io_functions_t stIo{fn_lTextRead, nullptr, fn_iTextSeek, fn_iTextClose};
    FILE* p_stText_file = fopencookie(p_stText, "r", stIo);
    if (!p_stText_file) delete p_stText;
    return p_stText_file;
}
