// platform/kqgame/kqwire.h — the frames the online-service client and our
// lobby server exchange over TCP: a 32-bit little-endian length (type byte
// and body), the type byte, the body. Shared by the client library and the
// server so both read one definition.
#pragma once
#include <cstdint>
#include <cstring>
#include <string>
#include <vector>

namespace kqwire {

// Client to server.
enum : uint8_t {
    C_HELLO = 1,        // empty: asks for the game (answered by S_GAME)
    C_REGISTER = 2,     // name
    C_TO_ALL = 3,       // message id (0-63), data
    C_TO_ONE = 4,       // message id (0-63), player id (16-bit), data
    C_TO_SERVER = 5,    // server message id (1-23), data
    C_SET_DATA = 6,     // slot (0 or 1), data: the sender's own data
    C_TIME = 7,         // empty: asks for the server time
    C_LEAVE = 8,        // empty
};

// Server to client.
enum : uint8_t {
    S_GAME = 101,       // expected players (byte), description
    S_MY_ID = 102,      // id (16-bit), value (16-bit), expected players (byte)
    S_NEW_PLAYER = 103, // id, name
    S_PLAYER_LEFT = 104,// id
    S_NEW_MASTER = 105, // id
    S_PERSONAL = 106,   // message id (byte), sender (16-bit), data
    S_DATA = 107,       // id, slot, data
    S_INFOS = 108,      // id, data: the player's service record
    S_TIME = 109,       // server time in seconds (32-bit)
    S_REFUSED = 110,    // empty: the registration was refused
};

constexpr uint32_t k_ulMaxFrame = 2048;          // type byte and body
constexpr uint32_t k_ulMinPersonal = 5;          // a game message's header
constexpr uint32_t k_ulMaxPersonal = 517;        // header and the largest payload
constexpr int k_iMaxPlayerMessageId = 63;
constexpr uint16_t k_uwNoPlayer = 0xFFFF;
constexpr int k_iNameSize = 32;
constexpr uint16_t k_uwDefaultPort = 4711;

inline void fn_vPut16(std::vector<uint8_t>& a, uint16_t uw)
{
    a.push_back(uint8_t(uw));
    a.push_back(uint8_t(uw >> 8));
}
inline void fn_vPut32(std::vector<uint8_t>& a, uint32_t ul)
{
    for (int i = 0; i < 4; ++i)
        a.push_back(uint8_t(ul >> (8 * i)));
}
inline uint16_t fn_uwGet16(const uint8_t* p) { return uint16_t(p[0] | (p[1] << 8)); }
inline uint32_t fn_ulGet32(const uint8_t* p)
{
    return uint32_t(p[0]) | (uint32_t(p[1]) << 8) | (uint32_t(p[2]) << 16) | (uint32_t(p[3]) << 24);
}

// One whole frame ready to send.
inline std::vector<uint8_t> fn_a_ucFrame(uint8_t ucType, const std::vector<uint8_t>& a_ucBody)
{
    std::vector<uint8_t> a;
    fn_vPut32(a, uint32_t(a_ucBody.size() + 1));
    a.push_back(ucType);
    a.insert(a.end(), a_ucBody.begin(), a_ucBody.end());
    return a;
}

// Takes whole frames off the front of a receive buffer. False when the
// stream is broken (a frame too large or empty): the peer is dropped.
struct tdstFrame {
    uint8_t ucType;
    std::vector<uint8_t> a_ucBody;
};
inline bool fn_bTakeFrames(std::vector<uint8_t>& a_ucBuffer, std::vector<tdstFrame>& a_stOut)
{
    size_t ulAt = 0;
    while (a_ucBuffer.size() - ulAt >= 4) {
        const uint32_t ulLength = fn_ulGet32(a_ucBuffer.data() + ulAt);
        if (ulLength == 0 || ulLength > k_ulMaxFrame)
            return false;
        if (a_ucBuffer.size() - ulAt - 4 < ulLength)
            break;
        const uint8_t* p = a_ucBuffer.data() + ulAt + 4;
        a_stOut.push_back({p[0], std::vector<uint8_t>(p + 1, p + ulLength)});
        ulAt += 4 + ulLength;
    }
    a_ucBuffer.erase(a_ucBuffer.begin(), a_ucBuffer.begin() + long(ulAt));
    return true;
}

// A text field: bounded, always terminated, never longer than iSize - 1.
inline std::string fn_szText(const std::vector<uint8_t>& a, size_t ulFrom, int iSize)
{
    std::string sz;
    for (size_t i = ulFrom; i < a.size() && a[i] && int(sz.size()) < iSize - 1; ++i)
        sz.push_back(char(a[i]));
    return sz;
}

} // namespace kqwire
