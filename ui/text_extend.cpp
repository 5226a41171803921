/*
 * Looks up a string through a script function and puts it into the Text on the same object. Start
 * leaves at the first step that yields nothing to show, silently when there is no string and with
 * a warning for an unsuitable value or a missing Text. AsText turns the script value into
 * characters.
 */
#include "ui/text_extend.h"

#include <charconv>
#include <optional>
#include <vector>

#include "engine/core/debug.h"
#include "engine/core/game_object.h"
#include "engine/ui/text.h"
#include "lua/value.h"
#include "util/util.h"

namespace Tessel {
namespace {

// What a script result reads as on screen; nothing for a value that is no text.
std::optional<std::string> AsText(const lua::Value& value) {
    switch (value.GetType()) {
        case lua::Value::Type::String:
            return value.AsString();
        case lua::Value::Type::Number: {
            char buffer[32];
            // to_chars writes no terminator, so the string is built from the range that ends at
            // `end`; the number 3 reads "3".
            auto [end, error] = std::to_chars(buffer, buffer + sizeof buffer, value.AsNumber());
            return error == std::errc() ? std::optional<std::string>(std::string(buffer, end))
                                        : std::nullopt;
        }
        case lua::Value::Type::Boolean:
            return value.AsBoolean() ? "true" : "false";
        default:
            return std::nullopt;
    }
}

}  // namespace

void TextExtend::Start() {
    if (LocalStringKey.empty()) {
        return;
    }
    std::optional<std::vector<lua::Value>> results =
        Util::CallMethodRetrunObjectArr("Game", "GetStringsValeByKey", {LocalStringKey});
    // Nil has to be caught here: AsText gives nothing for it, and Start would then log a warning.
    if (!results || results->empty() || results->front().IsNil()) {
        return;
    }
    std::optional<std::string> shown = AsText(results->front());
    if (!shown) {
        engine::Debug::LogWarning("textExtend: the string for '" + LocalStringKey + "' at " +
                                  GetGameObject().Name() + " is no text");
        return;
    }
    if (shown->empty()) {
        return;
    }
    engine::Text* text = GetGameObject().GetComponent<engine::Text>();
    if (!text) {
        engine::Debug::LogWarning("textExtend not found text component at " +
                                  GetGameObject().Name());
        return;
    }
    text->SetText(*shown);
}

}  // namespace Tessel
