/*
 * Turns numbers and strings into bytes on a Stream and back, with the same layout on any host byte
 * order. Wider integers pass through PutLe and GetLe, and floating-point values travel as their
 * bit patterns through the integer methods. Each side keeps a sticky flag, so a caller can run a
 * whole sequence of reads or writes and test ok() once at the end.
 */
#include "engine/io/BinaryReader.h"
#include "engine/io/BinaryWriter.h"

#include <cstring>

namespace engine {

void BinaryWriter::Put(const void* data, size_t size) {
    if (!good) return;
    // An empty write never reaches the stream, so it cannot fail.
    if (size > 0 && !stream.Write(data, static_cast<int64_t>(size))) good = false;
}

void BinaryWriter::PutLe(uint64_t v, int bytes) {
    uint8_t b[8];
    // Shifts work on the value, not on its memory: 0x1234 in two bytes goes out as 34 12. `bytes`
    // must not exceed 8.
    for (int i = 0; i < bytes; ++i) b[i] = static_cast<uint8_t>(v >> (8 * i));
    Put(b, static_cast<size_t>(bytes));
}

void BinaryWriter::WriteFloat(float v) {
    uint32_t bits;
    std::memcpy(&bits, &v, 4);
    WriteU32(bits);
}

void BinaryWriter::WriteDouble(double v) {
    uint64_t bits;
    std::memcpy(&bits, &v, 8);
    WriteU64(bits);
}

void BinaryWriter::Write7BitEncodedInt(int32_t v) {
    auto u = static_cast<uint32_t>(v);
    while (u >= 0x80) {
        // Low seven bits first, with the top bit meaning that more follow: 300 becomes AC 02. A
        // negative value, seen as unsigned, takes five bytes.
        WriteU8(static_cast<uint8_t>(u | 0x80));
        u >>= 7;
    }
    WriteU8(static_cast<uint8_t>(u));
}

void BinaryWriter::WriteString(std::string_view utf8) {
    Write7BitEncodedInt(static_cast<int32_t>(utf8.size()));
    Put(utf8.data(), utf8.size());
}

uint8_t BinaryReader::ReadU8() {
    if (!good) return 0;
    uint8_t b = 0;
    if (stream.Read(&b, 1) != 1) {
        good = false;
        return 0;
    }
    return b;
}

uint64_t BinaryReader::GetLe(int bytes) {
    if (!good) return 0;
    uint8_t b[8] = {};
    if (!stream.ReadExactly(b, bytes)) {
        good = false;
        return 0;
    }
    uint64_t v = 0;
    for (int i = 0; i < bytes; ++i) v |= static_cast<uint64_t>(b[i]) << (8 * i);
    return v;
}

float BinaryReader::ReadFloat() {
    uint32_t bits = ReadU32();
    float v;
    std::memcpy(&v, &bits, 4);
    return good ? v : 0.0f;
}

double BinaryReader::ReadDouble() {
    uint64_t bits = ReadU64();
    double v;
    std::memcpy(&v, &bits, 8);
    return good ? v : 0.0;
}

int32_t BinaryReader::Read7BitEncodedInt() {
    uint32_t result = 0;
    for (int shift = 0; shift < 35; shift += 7) {
        uint8_t b = ReadU8();
        if (!good) return 0;
        // The fifth byte can add only bits 28 to 31, so anything above 0x0F, a continuation bit
        // included, is refused.
        if (shift == 28 && b > 0x0F) {  // more than 32 bits
            good = false;
            return 0;
        }
        result |= static_cast<uint32_t>(b & 0x7F) << shift;
        if ((b & 0x80) == 0) return static_cast<int32_t>(result);
    }
    good = false;
    return 0;
}

std::string BinaryReader::ReadString() {
    int32_t length = Read7BitEncodedInt();
    if (!good) return {};
    // Checked before the allocation, so a corrupt length cannot claim huge memory.
    if (length < 0 || static_cast<size_t>(length) > maxStringBytes) {
        good = false;
        return {};
    }
    std::string s(static_cast<size_t>(length), '\0');
    if (length > 0 && !stream.ReadExactly(s.data(), length)) {
        good = false;
        return {};
    }
    return s;
}

std::vector<uint8_t> BinaryReader::ReadBytes(size_t count) {
    std::vector<uint8_t> out;
    if (!good) return out;
    out.resize(count);
    size_t got = 0;
    while (got < count) {
        int64_t n = stream.Read(out.data() + got, static_cast<int64_t>(count - got));
        if (n < 0) {
            good = false;
            break;
        }
        // The end of the stream is no error here; the result shrinks to what arrived.
        if (n == 0) break;
        got += static_cast<size_t>(n);
    }
    out.resize(got);
    return out;
}

}  // namespace engine
