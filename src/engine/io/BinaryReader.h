#pragma once

#include "engine/io/Stream.h"

#include <cstdint>
#include <string>
#include <vector>

namespace engine {

// Reads what BinaryWriter writes. Reading past the end (or a malformed string length) makes
// ok() false for good, and that read and every later one give zero values.
class BinaryReader {
public:
    explicit BinaryReader(Stream& stream) : stream(stream) {}

    bool ReadBool() { return ReadU8() != 0; }
    uint8_t ReadU8();
    int8_t ReadI8() { return static_cast<int8_t>(ReadU8()); }
    uint16_t ReadU16() { return static_cast<uint16_t>(GetLe(2)); }
    int16_t ReadI16() { return static_cast<int16_t>(GetLe(2)); }
    uint32_t ReadU32() { return static_cast<uint32_t>(GetLe(4)); }
    int32_t ReadI32() { return static_cast<int32_t>(GetLe(4)); }
    uint64_t ReadU64() { return GetLe(8); }
    int64_t ReadI64() { return static_cast<int64_t>(GetLe(8)); }
    float ReadFloat();
    double ReadDouble();
    int32_t Read7BitEncodedInt();
    std::string ReadString();
    std::vector<uint8_t> ReadBytes(size_t count);  // fewer at the end (ok() stays true)

    bool ok() const { return good; }
    Stream& BaseStream() { return stream; }

    // A cap on one string's byte count, against corrupt lengths (default 64 MB).
    size_t maxStringBytes = 64u << 20;

private:
    uint64_t GetLe(int bytes);

    Stream& stream;
    bool good = true;
};

}  // namespace engine
