// platform/byteio/byteio.h — little-endian reads and writes for every file and
// wire format, field by field, never by copying a struct.
#pragma once
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <span>
#include <vector>

// Raw accessors at an offset; the caller has checked the bounds.
inline uint8_t fn_ucGetU8(const uint8_t* p, size_t off) { return p[off]; }
inline uint16_t fn_uwGetU16(const uint8_t* p, size_t off)
{
    return uint16_t(p[off] | (p[off + 1] << 8));
}
inline uint32_t fn_ulGetU32(const uint8_t* p, size_t off)
{
    return uint32_t(p[off]) | (uint32_t(p[off + 1]) << 8) | (uint32_t(p[off + 2]) << 16) |
           (uint32_t(p[off + 3]) << 24);
}
inline int16_t fn_wGetS16(const uint8_t* p, size_t off) { return int16_t(fn_uwGetU16(p, off)); }
inline int32_t fn_lGetS32(const uint8_t* p, size_t off) { return int32_t(fn_ulGetU32(p, off)); }
inline float fn_fGetF32(const uint8_t* p, size_t off)
{
    uint32_t ul = fn_ulGetU32(p, off);
    float f;
    std::memcpy(&f, &ul, 4);
    return f;
}

inline void fn_vPutU8(uint8_t* p, size_t off, uint8_t v) { p[off] = v; }
inline void fn_vPutU16(uint8_t* p, size_t off, uint16_t v)
{
    p[off] = uint8_t(v);
    p[off + 1] = uint8_t(v >> 8);
}
inline void fn_vPutU32(uint8_t* p, size_t off, uint32_t v)
{
    p[off] = uint8_t(v);
    p[off + 1] = uint8_t(v >> 8);
    p[off + 2] = uint8_t(v >> 16);
    p[off + 3] = uint8_t(v >> 24);
}
inline void fn_vPutS16(uint8_t* p, size_t off, int16_t v) { fn_vPutU16(p, off, uint16_t(v)); }
inline void fn_vPutS32(uint8_t* p, size_t off, int32_t v) { fn_vPutU32(p, off, uint32_t(v)); }
inline void fn_vPutF32(uint8_t* p, size_t off, float v)
{
    uint32_t ul;
    std::memcpy(&ul, &v, 4);
    fn_vPutU32(p, off, ul);
}

// Sequential reader over a byte span. Running past the end yields zeros and
// clears ok() for good, so a parser reads its fields and checks once.
class ByteReader {
public:
    explicit ByteReader(std::span<const uint8_t> data) : m_data(data) {}
    ByteReader(const void* p, size_t n) : m_data(static_cast<const uint8_t*>(p), n) {}

    uint8_t u8() { return take(1) ? fn_ucGetU8(m_data.data(), m_pos - 1) : 0; }
    uint16_t u16() { return take(2) ? fn_uwGetU16(m_data.data(), m_pos - 2) : 0; }
    uint32_t u32() { return take(4) ? fn_ulGetU32(m_data.data(), m_pos - 4) : 0; }
    int16_t s16() { return int16_t(u16()); }
    int32_t s32() { return int32_t(u32()); }
    float f32() { return take(4) ? fn_fGetF32(m_data.data(), m_pos - 4) : 0.0f; }
    // Copies n bytes out; on a short read the destination is zeroed.
    bool bytes(void* p_vDest, size_t n)
    {
        if (!take(n)) {
            std::memset(p_vDest, 0, n);
            return false;
        }
        std::memcpy(p_vDest, m_data.data() + m_pos - n, n);
        return true;
    }
    bool skip(size_t n) { return take(n); }
    bool seek(size_t pos)
    {
        if (!m_ok || pos > m_data.size()) return m_ok = false;
        m_pos = pos;
        return true;
    }

    bool ok() const { return m_ok; }
    size_t pos() const { return m_pos; }
    size_t size() const { return m_data.size(); }
    size_t remaining() const { return m_ok ? m_data.size() - m_pos : 0; }

private:
    bool take(size_t n)
    {
        if (!m_ok || n > m_data.size() - m_pos) return m_ok = false;
        m_pos += n;
        return true;
    }
    std::span<const uint8_t> m_data;
    size_t m_pos = 0;
    bool m_ok = true;
};

// Sequential writer: into a fixed span (refusing to run past its end) or,
// when built without one, appending to its own growing buffer.
class ByteWriter {
public:
    ByteWriter() : m_grow(true) {}
    explicit ByteWriter(std::span<uint8_t> out) : m_out(out) {}
    ByteWriter(void* p, size_t n) : m_out(static_cast<uint8_t*>(p), n) {}

    void u8(uint8_t v) { if (uint8_t* p = take(1)) fn_vPutU8(p, 0, v); }
    void u16(uint16_t v) { if (uint8_t* p = take(2)) fn_vPutU16(p, 0, v); }
    void u32(uint32_t v) { if (uint8_t* p = take(4)) fn_vPutU32(p, 0, v); }
    void s16(int16_t v) { u16(uint16_t(v)); }
    void s32(int32_t v) { u32(uint32_t(v)); }
    void f32(float v) { if (uint8_t* p = take(4)) fn_vPutF32(p, 0, v); }
    void bytes(const void* p_vSrc, size_t n)
    {
        if (uint8_t* p = take(n); p && n) std::memcpy(p, p_vSrc, n);
    }
    void zeros(size_t n)
    {
        if (uint8_t* p = take(n); p && n) std::memset(p, 0, n);
    }

    bool ok() const { return m_ok; }
    size_t pos() const { return m_pos; }
    // The growing buffer (empty for a writer over a fixed span).
    const std::vector<uint8_t>& buffer() const { return m_buf; }
    std::vector<uint8_t> take_buffer() { return std::move(m_buf); }

private:
    uint8_t* take(size_t n)
    {
        if (!m_ok) return nullptr;
        if (m_grow) {
            m_buf.resize(m_pos + n);
            m_pos += n;
            return m_buf.data() + m_pos - n;
        }
        if (n > m_out.size() - m_pos) {
            m_ok = false;
            return nullptr;
        }
        m_pos += n;
        return m_out.data() + m_pos - n;
    }
    std::span<uint8_t> m_out;
    std::vector<uint8_t> m_buf;
    size_t m_pos = 0;
    bool m_ok = true;
    bool m_grow = false;
};
