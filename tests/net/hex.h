#pragma once

#include <cstdint>
#include <cstdio>
#include <span>
#include <sstream>
#include <string>
#include <string_view>
#include <vector>

namespace net_test {

using Bytes = std::vector<uint8_t>;

// "00 0A FF": failures then show the bytes the way the wire layout is written down.
inline std::string Hex(std::span<const uint8_t> bytes) {
    std::string text;
    for (uint8_t byte : bytes) {
        char digits[4];
        std::snprintf(digits, sizeof digits, "%02X", byte);
        if (!text.empty()) {
            text += ' ';
        }
        text += digits;
    }
    return text;
}

inline Bytes FromHex(std::string_view hex) {
    Bytes bytes;
    std::istringstream in{std::string(hex)};
    std::string pair;
    while (in >> pair) {
        bytes.push_back(static_cast<uint8_t>(std::stoul(pair, nullptr, 16)));
    }
    return bytes;
}

}  // namespace net_test
