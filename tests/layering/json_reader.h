// tests/layering/json_reader.h — reads the JSON files CMake writes for its
// file API, so the layering check needs no library of its own.
#pragma once
#include <string>
#include <vector>

struct tdstJson {
    enum class Kind { Null, Bool, Number, String, Array, Object };
    Kind eKind = Kind::Null;
    bool bValue = false;
    double dValue = 0;
    std::string szValue;
    std::vector<tdstJson> a_stItems;        // array items, or object values
    std::vector<std::string> a_szKeys;      // object keys, one per value

    // A missing key or index reads as null, so a chain of look-ups never throws.
    const tdstJson& operator[](const std::string& szKey) const;
    const tdstJson& operator[](size_t ulIndex) const;
    size_t size() const { return a_stItems.size(); }
    bool has(const std::string& szKey) const;
    const std::string& str() const { return szValue; }
    long num() const { return long(dValue); }
};

// Throws std::runtime_error, with the offset, on text that is not JSON.
tdstJson fn_stParseJson(const std::string& szText);
