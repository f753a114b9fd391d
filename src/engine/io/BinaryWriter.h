#pragma once

#include "engine/io/Stream.h"

#include <cstdint>
#include <string_view>

namespace engine {

// Writes little-endian values to a stream; strings as a 7-bit varint byte count then UTF-8
// bytes. A failed write makes ok() false for good.
class BinaryWriter {
public:
    explicit BinaryWriter(Stream& stream) : stream(stream) {}

    void WriteBool(bool v) { WriteU8(v ? 1 : 0); }
    void WriteU8(uint8_t v) { Put(&v, 1); }
    void WriteI8(int8_t v) { WriteU8(static_cast<uint8_t>(v)); }
    void WriteU16(uint16_t v) { PutLe(v, 2); }
    void WriteI16(int16_t v) { PutLe(static_cast<uint16_t>(v), 2); }
    void WriteU32(uint32_t v) { PutLe(v, 4); }
    void WriteI32(int32_t v) { PutLe(static_cast<uint32_t>(v), 4); }
    void WriteU64(uint64_t v) { PutLe(v, 8); }
    void WriteI64(int64_t v) { PutLe(static_cast<uint64_t>(v), 8); }
    void WriteFloat(float v);
    void WriteDouble(double v);
    void Write7BitEncodedInt(int32_t v);
    void WriteString(std::string_view utf8);
    void WriteBytes(const void* data, size_t size) { Put(data, size); }

    bool ok() const { return good; }
    Stream& BaseStream() { return stream; }

private:
    void Put(const void* data, size_t size);
    void PutLe(uint64_t v, int bytes);

    Stream& stream;
    bool good = true;
};

}  // namespace engine
