#pragma once

#include <string>
#include <string_view>

namespace engine {

// ASCII letters to lower case, every other byte unchanged: names of files, bundles and assets
// compare this way whatever the locale, and UTF-8 sequences pass through untouched.
inline std::string LowerAscii(std::string_view text) {
    std::string lower(text);
    for (char& c : lower) {
        if (c >= 'A' && c <= 'Z') {
            c = static_cast<char>(c - 'A' + 'a');
        }
    }
    return lower;
}

}  // namespace engine
