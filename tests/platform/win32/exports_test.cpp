// libdmwin32.so exports the layer's interface only: the Win32 names, its
// DM_ entries and the routines its headers declare, none of its internals,
// of the static libraries it holds or of the standard library's templates.
#include "elf_reader.h"
#include "win32.h"

#include <dlfcn.h>
#include <gtest/gtest.h>

#include <set>
#include <string>

TEST(Win32Exports, OnlyTheLayersInterfaceIsExported)
{
    Dl_info stInfo{};
    ASSERT_NE(dladdr(reinterpret_cast<void*>(&CreateMutexA), &stInfo), 0);
    tdstElfDynamic stDynamic;
    ASSERT_TRUE(fn_bReadElfDynamic(stInfo.dli_fname, stDynamic)) << stInfo.dli_fname;

    std::set<std::string> a_szPlainNames;   // up to the argument list
    for (const std::string& szName : stDynamic.a_szExports) {
        SCOPED_TRACE(szName);
        a_szPlainNames.insert(szName.substr(0, szName.find('(')));
        // The standard library's template instances.
        EXPECT_NE(szName.rfind("std::", 0), 0u);
        EXPECT_NE(szName.rfind("void std::", 0), 0u);
        EXPECT_EQ(szName.find("__gnu_cxx::"), std::string::npos);
        EXPECT_EQ(szName.find(" for std::"), std::string::npos);
        EXPECT_EQ(szName.find("std::__detail"), std::string::npos);
    }
    // Inside the layer: the user part's lock, the byte readers it links in.
    for (const char* szInternal : {"w32::fn_stLockUser", "w32::fn_vWakeUser", "fn_vPutU16", "fn_vPutU32"})
        EXPECT_EQ(a_szPlainNames.count(szInternal), 0u) << szInternal;
    // The interface.
    for (const char* szEntry : {"CreateMutexA", "GetPrivateProfileSectionA", "timeGetTime", "DM_SafePoint",
                                "DM_InitModules", "w32::fn_vUseManualClock", "w32::fn_vSetHostBackend"})
        EXPECT_EQ(a_szPlainNames.count(szEntry), 1u) << szEntry;
    // Thousands before the interface was drawn.
    EXPECT_LT(stDynamic.a_szExports.size(), 600u);
}
