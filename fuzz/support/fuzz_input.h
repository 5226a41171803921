#pragma once

#include <cstddef>
#include <cstdint>
#include <span>
#include <string>
#include <vector>

namespace tessel_fuzz {

// Splits a fuzz input into the choices and the bytes a target needs. Reading past the end gives
// zeros and empty pieces, so every input drives some path to its end.
class FuzzInput {
  public:
    FuzzInput(const uint8_t* data, size_t size) : m_data(data), m_size(size) {}

    bool Empty() const { return m_pos >= m_size; }
    size_t Remaining() const { return m_size - m_pos; }

    uint8_t Byte() { return m_pos < m_size ? m_data[m_pos++] : 0; }
    bool Bool() { return (Byte() & 1) != 0; }
    // Big-endian, from as many bytes as are left.
    template <class T>
    T Integer() {
        uint64_t value = 0;
        for (size_t i = 0; i < sizeof(T); ++i) {
            value = (value << 8) | Byte();
        }
        return static_cast<T>(value);
    }
    // A value in [0, bound), bound > 0.
    size_t Below(size_t bound) { return Integer<uint16_t>() % bound; }

    // A piece of at most `limit` bytes, its length taken from a 16-bit prefix.
    std::vector<uint8_t> Piece(size_t limit) {
        size_t length = Integer<uint16_t>() % (limit + 1);
        return Take(length);
    }
    std::string PieceText(size_t limit) {
        auto bytes = Piece(limit);
        return std::string(bytes.begin(), bytes.end());
    }
    std::vector<uint8_t> Take(size_t length) {
        length = std::min(length, Remaining());
        std::vector<uint8_t> bytes(m_data + m_pos, m_data + m_pos + length);
        m_pos += length;
        return bytes;
    }
    std::vector<uint8_t> Rest() { return Take(Remaining()); }
    std::string RestText() {
        auto bytes = Rest();
        return std::string(bytes.begin(), bytes.end());
    }

  private:
    const uint8_t* m_data;
    size_t m_size;
    size_t m_pos = 0;
};

// Stops the run the way a sanitizer would, so that broken promises count as crashes.
[[noreturn]] void Fail(const std::string& what);

}  // namespace tessel_fuzz
