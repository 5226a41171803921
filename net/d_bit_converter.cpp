/*
 * Turns integers and fixed-point floats into bytes and back, in either byte order. Multi-byte
 * writes go through BytesOf into the header's Store. Reads pass CheckRange first and then give a
 * raw pointer to Load, which checks nothing itself, so that order must stay. The pointer overloads
 * add a null check and join the span overloads. No state is kept between calls.
 */
#include "net/d_bit_converter.h"

#include <charconv>
#include <string>

#include "engine/core/debug.h"
#include "engine/core/errors.h"

namespace Tessel {
namespace {

// The argument type fixes the width: 258 with asc true gives 01 02 as an int16_t and 00 00 01 02
// as an int32_t.
template <class T>
std::vector<uint8_t> BytesOf(T value, bool asc) {
    std::vector<uint8_t> bytes(sizeof(T));
    DBitConverter::Store(bytes.data(), value, asc);
    return bytes;
}

// The result refers to the caller's own vector, so a span made from it is valid only while that
// vector lives unchanged.
const std::vector<uint8_t>& Present(const std::vector<uint8_t>* buffer) {
    if (buffer == nullptr) {
        engine::Debug::LogError("Buffer Is Null !");
        throw engine::MissingBufferError("DBitConverter: the buffer is missing");
    }
    return *buffer;
}

}  // namespace

std::vector<uint8_t> DBitConverter::GetBytes(int32_t s, bool asc) {
    return BytesOf(s, asc);
}
std::vector<uint8_t> DBitConverter::GetBytes(int16_t s, bool asc) {
    return BytesOf(s, asc);
}
std::vector<uint8_t> DBitConverter::GetBytes(int64_t s, bool asc) {
    return BytesOf(s, asc);
}
std::vector<uint8_t> DBitConverter::GetBytes(uint8_t b) {
    return {b};
}

std::vector<uint8_t> DBitConverter::GetBytes(float s, bool asc) {
    // 1.5f with asc true becomes 150 and so 00 00 00 96.
    return BytesOf(FloatToFixed(s), asc);
}

int32_t DBitConverter::FloatToFixed(float s) {
    // Multiplied in single precision, as the peers do: 0.29f * 100 is 29, not 28.
    float scaled = s * 100.0f;
    // -2^31 and 2^31 are exact floats; NaN fails both comparisons.
    if (!(scaled >= -2147483648.0f && scaled < 2147483648.0f)) {
        char text[32];
        // to_chars writes no terminator, so the returned end pointer has to bound the text.
        auto end = std::to_chars(text, text + sizeof text, s).ptr;
        throw engine::ArgumentError("DBitConverter: " + std::string(text, end) +
                                    " is outside the fixed-point range");
    }
    // The range test must come first, because casting a float outside the int32 range is
    // undefined. A scaled value of -123.9 becomes -123.
    return static_cast<int32_t>(scaled);
}

void DBitConverter::CheckRange(std::span<const uint8_t> buffer, int32_t startIndex, size_t width) {
    // Summed in 64 bits, since index 2147483647 plus width 4 would overflow an int32.
    const int64_t need = int64_t{startIndex} + static_cast<int64_t>(width);
    const auto length = static_cast<int64_t>(buffer.size());
    if (length < need) {
        engine::Debug::LogError("Invalid Length , Current Length:" + std::to_string(length) +
                                " , Need Length : " + std::to_string(need));
    }
    // The sign needs its own test: index -2 with width 4 needs only 2 bytes by the sum above,
    // which a 10-byte buffer has.
    if (startIndex < 0 || length < need) {
        throw engine::IndexOutOfRangeError("DBitConverter: " + std::to_string(width) +
                                           " bytes at index " + std::to_string(startIndex) +
                                           " are outside a buffer of " + std::to_string(length));
    }
}

int32_t DBitConverter::ToInt(std::span<const uint8_t> buffer, int32_t startIndex, bool asc) {
    CheckRange(buffer, startIndex, 4);
    return Load<int32_t>(buffer.data() + startIndex, asc);
}

int16_t DBitConverter::ToShort(std::span<const uint8_t> buffer, int32_t startIndex, bool asc) {
    CheckRange(buffer, startIndex, 2);
    return Load<int16_t>(buffer.data() + startIndex, asc);
}

int64_t DBitConverter::ToLong(std::span<const uint8_t> buffer, int32_t startIndex, bool asc) {
    CheckRange(buffer, startIndex, 8);
    return Load<int64_t>(buffer.data() + startIndex, asc);
}

float DBitConverter::ToFloat(std::span<const uint8_t> buffer, int32_t startIndex, bool asc) {
    return FixedToFloat(ToInt(buffer, startIndex, asc));
}

int32_t DBitConverter::ToInt(const std::vector<uint8_t>* buffer, int32_t startIndex, bool asc) {
    return ToInt(std::span<const uint8_t>(Present(buffer)), startIndex, asc);
}

int16_t DBitConverter::ToShort(const std::vector<uint8_t>* buffer, int32_t startIndex, bool asc) {
    return ToShort(std::span<const uint8_t>(Present(buffer)), startIndex, asc);
}

int64_t DBitConverter::ToLong(const std::vector<uint8_t>* buffer, int32_t startIndex, bool asc) {
    return ToLong(std::span<const uint8_t>(Present(buffer)), startIndex, asc);
}

float DBitConverter::ToFloat(const std::vector<uint8_t>* buffer, int32_t startIndex, bool asc) {
    return ToFloat(std::span<const uint8_t>(Present(buffer)), startIndex, asc);
}

}  // namespace Tessel
