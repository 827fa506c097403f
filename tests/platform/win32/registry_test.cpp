/*
 * Runs the Win32 registry calls against registry.txt, the text file in the machine folder that
 * holds their data. The tests either write through keys and read back through the calls and as
 * text, or plant a text and watch how the calls answer. That file is the shared state: a key
 * already open sees edits made to it from outside. A file that cannot be fully parsed or opened
 * must make changes fail, and must keep its content.
 */
#include "fd_limit.h"
#include "machine_dir.h"
#include "win32.h"

#include <cstring>
#include <filesystem>
#include <gtest/gtest.h>
#include <string>

namespace fs = std::filesystem;

namespace {

// The size passed includes the closing NUL, so "1.0" is stored as 4 bytes. The size checks below
// count on that.
LONG fn_lSetText(HKEY h, const char* szName, const char* szText)
{
    return RegSetValueExA(h, szName, 0, REG_SZ, reinterpret_cast<const BYTE*>(szText), DWORD(std::strlen(szText) + 1));
}

} // namespace

TEST(Registry, ValuesSurviveAReopenAndAnswerWithTheWin32Codes)
{
    MachineDir machine;
    HKEY hKey = nullptr;
    DWORD ulDisposition = 0;
    ASSERT_EQ(RegCreateKeyExA(HKEY_LOCAL_MACHINE, "SOFTWARE\\Quenby\\Dashmoor", 0, nullptr, REG_OPTION_NON_VOLATILE,
                              KEY_ALL_ACCESS, nullptr, &hKey, &ulDisposition),
              ERROR_SUCCESS);
    EXPECT_EQ(ulDisposition, REG_CREATED_NEW_KEY);
    EXPECT_EQ(fn_lSetText(hKey, "Exec", "D:\\Games\\Dashmoor\\release.exe"), ERROR_SUCCESS);
    EXPECT_EQ(fn_lSetText(hKey, "Version", "1.0"), ERROR_SUCCESS);
    EXPECT_EQ(fn_lSetText(hKey, "VERSION", "1.1"), ERROR_SUCCESS);  // the same value, case aside
    DWORD ulCount = 42;
    EXPECT_EQ(RegSetValueExA(hKey, "Count", 0, REG_DWORD, reinterpret_cast<const BYTE*>(&ulCount), 4), ERROR_SUCCESS);
    EXPECT_EQ(RegCloseKey(hKey), ERROR_SUCCESS);
    // The handle's value is unchanged in the variable, but closing has retired it, so a second
    // close must be recognised as stale.
    EXPECT_EQ(RegCloseKey(hKey), ERROR_INVALID_HANDLE);

    ASSERT_EQ(RegCreateKeyExA(HKEY_LOCAL_MACHINE, "software\\QUENBY\\dashmoor", 0, nullptr, 0, KEY_ALL_ACCESS,
                              nullptr, &hKey, &ulDisposition),
              ERROR_SUCCESS);
    EXPECT_EQ(ulDisposition, REG_OPENED_EXISTING_KEY);
    RegCloseKey(hKey);

    // Opened again one level at a time, as regtool does.
    HKEY hSoftware, hQuenby;
    ASSERT_EQ(RegOpenKeyExA(HKEY_LOCAL_MACHINE, "Software", 0, KEY_READ, &hSoftware), ERROR_SUCCESS);
    ASSERT_EQ(RegOpenKeyExA(hSoftware, "quenby", 0, KEY_READ, &hQuenby), ERROR_SUCCESS);
    ASSERT_EQ(RegOpenKeyExA(hQuenby, "DASHMOOR", 0, KEY_READ, &hKey), ERROR_SUCCESS);
    // Starts out as a valid handle, so a null afterwards proves that the failed open cleared it.
    HKEY hMissing = hKey;
    EXPECT_EQ(RegOpenKeyExA(hQuenby, "Lodestar Games", 0, KEY_READ, &hMissing), ERROR_FILE_NOT_FOUND);
    EXPECT_EQ(hMissing, nullptr);

    char a_c[128];
    // The size goes both ways: the buffer's capacity going in, the value's byte count coming out.
    // It therefore has to be set again before each query.
    DWORD ulType = 0, ulSize = sizeof a_c;
    EXPECT_EQ(RegQueryValueExA(hKey, "exec", nullptr, &ulType, reinterpret_cast<BYTE*>(a_c), &ulSize), ERROR_SUCCESS);
    EXPECT_EQ(ulType, REG_SZ);
    EXPECT_STREQ(a_c, "D:\\Games\\Dashmoor\\release.exe");
    EXPECT_EQ(ulSize, std::strlen(a_c) + 1);

    ulSize = 0;  // a null buffer asks the size
    EXPECT_EQ(RegQueryValueExA(hKey, "Version", nullptr, nullptr, nullptr, &ulSize), ERROR_SUCCESS);
    EXPECT_EQ(ulSize, 4u);
    // "1.1" needs 4 bytes with its NUL. With room for 3 the call fails but reports 4, so that a
    // caller can retry with a large enough buffer.
    ulSize = 3;
    EXPECT_EQ(RegQueryValueExA(hKey, "Version", nullptr, nullptr, reinterpret_cast<BYTE*>(a_c), &ulSize),
              ERROR_MORE_DATA);
    EXPECT_EQ(ulSize, 4u);
    DWORD ulRead = 0;
    ulSize = 4;
    EXPECT_EQ(RegQueryValueExA(hKey, "Count", nullptr, &ulType, reinterpret_cast<BYTE*>(&ulRead), &ulSize),
              ERROR_SUCCESS);
    EXPECT_EQ(ulType, REG_DWORD);
    EXPECT_EQ(ulRead, 42u);
    ulSize = sizeof a_c;
    EXPECT_EQ(RegQueryValueExA(hKey, "Missing", nullptr, nullptr, reinterpret_cast<BYTE*>(a_c), &ulSize),
              ERROR_FILE_NOT_FOUND);

    // Opened for reading only: no writes through it.
    EXPECT_EQ(fn_lSetText(hKey, "Exec", "x"), ERROR_ACCESS_DENIED);
    // A number that did not come from an open call has to be rejected as a handle, not used as a
    // pointer.
    EXPECT_EQ(RegQueryValueExA(reinterpret_cast<HKEY>(0x7654), "Exec", nullptr, nullptr, nullptr, &ulSize),
              ERROR_INVALID_HANDLE);

    // The file is re-read on every call: what another process (or a
    // player's editor) changed is seen through a key already open.
    const fs::path regFile = machine.dir() / "registry.txt";
    std::string szText = fn_szReadWholeFile(regFile);
    size_t ulAt = szText.find("\"1.1\"");
    // Stops here if the text is missing, since replace would throw with npos as its position.
    ASSERT_NE(ulAt, std::string::npos) << szText;
    machine.dir().write("registry.txt", szText.replace(ulAt, 5, "\"2.0\""));
    ulSize = sizeof a_c;
    // hKey was opened before the edit, so answering "2.0" rules out a copy kept since the open.
    EXPECT_EQ(RegQueryValueExA(hKey, "Version", nullptr, nullptr, reinterpret_cast<BYTE*>(a_c), &ulSize),
              ERROR_SUCCESS);
    EXPECT_STREQ(a_c, "2.0");
    RegCloseKey(hKey);
    RegCloseKey(hQuenby);
    RegCloseKey(hSoftware);
}

TEST(Registry, TheFileIsReadableTextThatKeepsEveryByte)
{
    MachineDir machine;
    HKEY hKey;
    // One call creates the intermediate keys as well, which is why the file below has three
    // sections. The first two have no values.
    ASSERT_EQ(RegCreateKeyExA(HKEY_CLASSES_ROOT, "CLSID\\{30355649-0000-0010-8000-00AA00389B71}\\InprocServer32", 0,
                              nullptr, 0, KEY_ALL_ACCESS, nullptr, &hKey, nullptr),
              ERROR_SUCCESS);
    // A null name means the key's default value. It is written as "@" in the file, and the query
    // below reaches it through an empty name.
    EXPECT_EQ(fn_lSetText(hKey, nullptr, "C:\\WINDOWS\\SYSTEM\\ir50_32.dll"), ERROR_SUCCESS);  // default value
    EXPECT_EQ(fn_lSetText(hKey, "Say \"hi\"", "line1\nline2"), ERROR_SUCCESS);
    const BYTE a_ucBlob[] = {0x00, 0x7F, 0xFF};
    EXPECT_EQ(RegSetValueExA(hKey, "Blob", 0, REG_BINARY, a_ucBlob, 3), ERROR_SUCCESS);
    // Three bytes without a NUL. Quoted text would lose that difference, so the file holds
    // hex(1):61,62,63, where 1 is the number of REG_SZ, just as the 3 in the Blob line is that of
    // REG_BINARY.
    EXPECT_EQ(RegSetValueExA(hKey, "Raw", 0, REG_SZ, reinterpret_cast<const BYTE*>("abc"), 3), ERROR_SUCCESS);
    RegCloseKey(hKey);

    EXPECT_EQ(fn_szReadWholeFile(machine.dir() / "registry.txt"),
              "; Dashmoor registry: one key per [section], one value per line.\n"
              "\n[HKEY_CLASSES_ROOT\\CLSID]\n"
              "\n[HKEY_CLASSES_ROOT\\CLSID\\{30355649-0000-0010-8000-00AA00389B71}]\n"
              "\n[HKEY_CLASSES_ROOT\\CLSID\\{30355649-0000-0010-8000-00AA00389B71}\\InprocServer32]\n"
              "@=\"C:\\\\WINDOWS\\\\SYSTEM\\\\ir50_32.dll\"\n"
              "\"Say \\\"hi\\\"\"=\"line1\\x0aline2\"\n"
              "\"Blob\"=hex(3):00,7f,ff\n"
              "\"Raw\"=hex(1):61,62,63\n");

    ASSERT_EQ(RegOpenKeyExA(HKEY_CLASSES_ROOT, "clsid\\{30355649-0000-0010-8000-00aa00389b71}\\INPROCSERVER32", 0,
                            KEY_READ, &hKey),
              ERROR_SUCCESS);
    char a_c[64];
    DWORD ulSize = sizeof a_c;
    EXPECT_EQ(RegQueryValueExA(hKey, "", nullptr, nullptr, reinterpret_cast<BYTE*>(a_c), &ulSize), ERROR_SUCCESS);
    EXPECT_STREQ(a_c, "C:\\WINDOWS\\SYSTEM\\ir50_32.dll");
    ulSize = sizeof a_c;
    EXPECT_EQ(RegQueryValueExA(hKey, "say \"HI\"", nullptr, nullptr, reinterpret_cast<BYTE*>(a_c), &ulSize),
              ERROR_SUCCESS);
    EXPECT_STREQ(a_c, "line1\nline2");
    // Overwrites the old text, so that zero bytes left by earlier queries cannot pass for ones
    // written by the next.
    std::memset(a_c, '#', sizeof a_c);
    ulSize = sizeof a_c;
    DWORD ulType = 0;
    EXPECT_EQ(RegQueryValueExA(hKey, "Blob", nullptr, &ulType, reinterpret_cast<BYTE*>(a_c), &ulSize), ERROR_SUCCESS);
    EXPECT_EQ(ulType, REG_BINARY);
    // Both strings are built with explicit lengths because the data begins with a zero byte, which
    // would otherwise end them at once.
    EXPECT_EQ(std::string(a_c, ulSize), std::string("\x00\x7f\xff", 3));
    // A text stored without its NUL still comes back terminated.
    ulSize = sizeof a_c;
    EXPECT_EQ(RegQueryValueExA(hKey, "Raw", nullptr, nullptr, reinterpret_cast<BYTE*>(a_c), &ulSize), ERROR_SUCCESS);
    // The size stays at the 3 bytes stored; the added terminator is not counted.
    EXPECT_EQ(ulSize, 3u);
    EXPECT_STREQ(a_c, "abc");
    RegCloseKey(hKey);
}

TEST(Registry, AnUnreadableFileIsReadAsFarAsItGoesButNeverOverwritten)
{
    MachineDir machine;
    // The unreadable line and the unknown root key come after a good section, so the value before
    // them can still be read.
    const std::string szBad =
        "[HKEY_LOCAL_MACHINE\\SOFTWARE\\Quenby\\Lodestar Games\\Dashmoor]\n"
        "\"Exec\"=\"D:\\\\release -Lodestar\"\n"
        "garbage line\n"
        "[HKEY_NOWHERE\\x]\n";
    machine.dir().write("registry.txt", szBad);
    HKEY hKey;
    ASSERT_EQ(RegOpenKeyExA(HKEY_LOCAL_MACHINE, "SOFTWARE\\Quenby\\Lodestar Games\\Dashmoor", 0, KEY_READ, &hKey),
              ERROR_SUCCESS);
    char a_c[128];
    DWORD ulSize = sizeof a_c;
    EXPECT_EQ(RegQueryValueExA(hKey, "Exec", nullptr, nullptr, reinterpret_cast<BYTE*>(a_c), &ulSize), ERROR_SUCCESS);
    EXPECT_STREQ(a_c, "D:\\release -Lodestar");
    RegCloseKey(hKey);

    // Adding a key means rewriting the file, and that would drop the lines that could not be
    // understood. The call must fail instead and leave the text exactly as it was.
    EXPECT_EQ(RegCreateKeyExA(HKEY_LOCAL_MACHINE, "SOFTWARE\\Quenby\\Dashmoor", 0, nullptr, 0, KEY_ALL_ACCESS,
                              nullptr, &hKey, nullptr),
              ERROR_REGISTRY_CORRUPT);
    EXPECT_EQ(fn_szReadWholeFile(machine.dir() / "registry.txt"), szBad);
}

TEST(Registry, AFileThatCannotBeOpenedIsNotTakenForAnEmptyOne)
{
    MachineDir machine;
    const std::string szKept =
        "[HKEY_LOCAL_MACHINE\\SOFTWARE\\Quenby\\Lodestar Games\\Dashmoor]\n"
        "\"Exec\"=\"D:\\\\release -Lodestar\"\n"
        "[HKEY_CURRENT_USER\\Software\\Quenby\\Dashmoor]\n"
        "\"Name\"=\"Ann\"\n";
    machine.dir().write("registry.txt", szKept);
    HKEY hKey = nullptr;
    w32::fn_szGetMachineFolder();  // made before no file can be opened
    LONG lCreated;
    {
        // Limited to this block because reading the file back for the check below needs a
        // descriptor again.
        FdLimit stNoMoreFiles;
        lCreated = RegCreateKeyExA(HKEY_LOCAL_MACHINE, "SOFTWARE\\Quenby\\Dashmoor", 0, nullptr, 0, KEY_ALL_ACCESS,
                                   nullptr, &hKey, nullptr);
    }
    // Any error code will do here; what matters is that the failed open is not treated as an empty
    // registry, which would replace both kept sections with the new key alone.
    EXPECT_NE(lCreated, ERROR_SUCCESS);
    EXPECT_EQ(fn_szReadWholeFile(machine.dir() / "registry.txt"), szKept);
}
