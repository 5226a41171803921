/*
 * Turns messages into readable text: ToString joins the name with BodyText's result, and BodyText
 * tries one exact type after another on the std::any until a cast matches.
 */
#include "frame/message.h"

#include <charconv>
#include <vector>

namespace Tessel {
namespace {

template <class T>
std::string NumberText(T value) {
    // Holds the shortest round-trip form of the number types used below, so the error code is not
    // checked. 0.5f gives "0.5" and 1.0f gives "1", whatever the locale.
    char text[64];
    auto result = std::to_chars(text, text + sizeof text, value);
    return std::string(text, result.ptr);
}

}  // namespace

std::string BodyText(const MessageBody& body) {
    if (!body.has_value()) {
        return "null";
    }
    if (auto* text = std::any_cast<std::string>(&body)) {
        return *text;
    }
    if (auto* text = std::any_cast<const char*>(&body)) {
        return *text ? *text : "null";
    }
    if (auto* value = std::any_cast<bool>(&body)) {
        return *value ? "True" : "False";
    }
    if (auto* value = std::any_cast<int>(&body)) {
        return NumberText(*value);
    }
    if (auto* value = std::any_cast<long long>(&body)) {
        return NumberText(*value);
    }
    if (auto* value = std::any_cast<float>(&body)) {
        return NumberText(*value);
    }
    if (auto* value = std::any_cast<double>(&body)) {
        return NumberText(*value);
    }
    if (auto* values = std::any_cast<std::vector<float>>(&body)) {
        std::string text = "[";
        for (size_t i = 0; i < values->size(); ++i) {
            // The separator precedes each element but the first: {0.5f, 2.0f} gives "[0.5, 2]",
            // and an empty array "[]".
            text += (i ? ", " : "") + NumberText((*values)[i]);
        }
        return text + "]";
    }
    return body.type().name();
}

std::string Message::ToString() const {
    return "Notification Name: " + m_name + "\nBody:" + BodyText(m_body);
}

}  // namespace Tessel
