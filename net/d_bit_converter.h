#pragma once

#include <cstddef>
#include <cstdint>
#include <span>
#include <type_traits>
#include <vector>

namespace Tessel {

// Byte-order conversion of the game protocol's numbers. `asc` true is big-endian (the wire
// order, which Packet always uses); false is little-endian.
//
// Reads: a missing buffer logs "Buffer Is Null !" and throws engine::MissingBufferError; fewer
// bytes than the width at startIndex log "Invalid Length , Current Length:<length> , Need Length
// : <startIndex + width>" and throw engine::IndexOutOfRangeError, as does a negative startIndex.
// Nothing is ever read outside the buffer.
//
// Floats travel as fixed point: the value times 100 (single precision), truncated toward zero to
// an int32. A value whose product is NaN or outside the int32 range throws engine::ArgumentError,
// since there is no int32 that stands for it.
class DBitConverter {
  public:
    DBitConverter() = default;

    static std::vector<uint8_t> GetBytes(int32_t s, bool asc);
    static std::vector<uint8_t> GetBytes(int16_t s, bool asc);
    static std::vector<uint8_t> GetBytes(int64_t s, bool asc);
    static std::vector<uint8_t> GetBytes(uint8_t b);
    static std::vector<uint8_t> GetBytes(float s, bool asc);

    static int32_t ToInt(std::span<const uint8_t> buffer, int32_t startIndex, bool asc);
    static int16_t ToShort(std::span<const uint8_t> buffer, int32_t startIndex, bool asc);
    static int64_t ToLong(std::span<const uint8_t> buffer, int32_t startIndex, bool asc);
    static float ToFloat(std::span<const uint8_t> buffer, int32_t startIndex, bool asc);

    // The same reads for a buffer that may be missing (nullptr).
    static int32_t ToInt(const std::vector<uint8_t>* buffer, int32_t startIndex, bool asc);
    static int16_t ToShort(const std::vector<uint8_t>* buffer, int32_t startIndex, bool asc);
    static int64_t ToLong(const std::vector<uint8_t>* buffer, int32_t startIndex, bool asc);
    static float ToFloat(const std::vector<uint8_t>* buffer, int32_t startIndex, bool asc);

    // The fixed-point int32 of a float; throws engine::ArgumentError when there is none.
    static int32_t FloatToFixed(float s);
    static float FixedToFloat(int32_t fixed) { return static_cast<float>(fixed) / 100.0f; }

    // Allocation-free forms for callers that own the bytes: `out` and `in` must hold at least
    // sizeof(T) bytes (unchecked; the checked reads are the To… functions).
    template <class T>
    static void Store(uint8_t* out, T value, bool asc) {
        using U = std::make_unsigned_t<T>;
        auto bits = static_cast<U>(value);
        for (size_t i = 0; i < sizeof(T); ++i) {
            size_t index = asc ? sizeof(T) - 1 - i : i;
            out[index] = static_cast<uint8_t>(bits & 0xFF);
            bits = static_cast<U>(bits >> 8);
        }
    }

    template <class T>
    static T Load(const uint8_t* in, bool asc) {
        using U = std::make_unsigned_t<T>;
        U bits = 0;
        for (size_t i = 0; i < sizeof(T); ++i) {
            size_t index = asc ? i : sizeof(T) - 1 - i;
            bits = static_cast<U>(static_cast<U>(bits << 8) | in[index]);
        }
        return static_cast<T>(bits);
    }

  private:
    // Checks that `width` bytes at startIndex are inside the buffer, logging and throwing as
    // described above.
    static void CheckRange(std::span<const uint8_t> buffer, int32_t startIndex, size_t width);
};

}  // namespace Tessel
