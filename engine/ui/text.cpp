#include "engine/ui/text.h"

#include <string>

#include "engine/core/errors.h"

namespace engine {

void Text::SetFontSize(int size) {
    if (size < kMinFontSize || size > kMaxFontSize) {
        throw ArgumentError("font size " + std::to_string(size) + " is outside " +
                            std::to_string(kMinFontSize) + ".." + std::to_string(kMaxFontSize));
    }
    m_fontSize = size;
}

}  // namespace engine
