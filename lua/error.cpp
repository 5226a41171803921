/*
 * Builds the exception text as the message followed by the traceback on a new line, or the message
 * alone when there is no traceback.
 */
#include "lua/error.h"

#include <utility>

namespace lua {

namespace {
std::string Describe(const std::string& message, const std::string& traceback) {
    std::string text = message;
    if (!traceback.empty()) {
        text.append(1, '\n').append(traceback);
    }
    return text;
}
}  // namespace

// The base is initialized first, so Describe reads both strings before they are moved into the
// members.
Error::Error(std::string message, std::string traceback)
    : std::runtime_error(Describe(message, traceback)),
      m_message(std::move(message)),
      m_traceback(std::move(traceback)) {}

}  // namespace lua
