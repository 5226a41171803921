/*
 * Reads a rule file into the answers a game server gives, and looks them up for requests. Parse
 * goes line by line: the line is cut into tokens, the first picks the rule, and the rest become a
 * message code, a delay or payload bytes. The results go through the same setters that code can
 * call without a file, so later lines add to or replace what earlier ones set. A lookup tries the
 * code's own entry first and the default only when there is none. The first bad line ends parsing
 * with a RulesError.
 */
#include "tools/devserver/responder_rules.h"

#include <charconv>
#include <fstream>
#include <sstream>

namespace devserver {
namespace {

// Splits a line into tokens at blanks; a quoted text is one token, quotes kept, with \" and \\.
std::vector<std::string> Tokens(std::string_view line, int number) {
    std::vector<std::string> tokens;
    size_t i = 0;
    while (i < line.size()) {
        if (line[i] == ' ' || line[i] == '\t' || line[i] == '\r') {
            ++i;
            continue;
        }
        // A comment starts only where a token could; in "07#x" the mark is part of the token.
        if (line[i] == '#') {
            break;
        }
        std::string token;
        if (line[i] == '"') {
            token += '"';
            ++i;
            bool closed = false;
            while (i < line.size()) {
                char c = line[i++];
                // The backslash is dropped and the next character taken as it is, so \n gives the
                // letter n. A backslash that ends the line is kept, and the text then counts as
                // unclosed.
                if (c == '\\' && i < line.size()) {
                    token += line[i++];
                } else if (c == '"') {
                    closed = true;
                    break;
                } else {
                    token += c;
                }
            }
            if (!closed) {
                throw RulesError("rules line " + std::to_string(number) + ": unclosed text");
            }
            // The quotes stay on so that Payload can tell the text "07" from the hex byte 07.
            token += '"';
        } else {
            while (i < line.size() && line[i] != ' ' && line[i] != '\t' && line[i] != '\r') {
                token += line[i++];
            }
        }
        tokens.push_back(std::move(token));
    }
    return tokens;
}

template <class T>
bool ParseNumber(std::string_view text, T& value) {
    // The whole text must be used up and must fit T: "12x" fails on the end pointer, "40000" as
    // int16_t on the range. from_chars takes no leading plus or blank.
    auto [end, error] = std::from_chars(text.data(), text.data() + text.size(), value);
    return error == std::errc() && end == text.data() + text.size() && !text.empty();
}

template <class T>
void AppendBigEndian(std::vector<uint8_t>& out, T value) {
    auto bits = static_cast<std::make_unsigned_t<T>>(value);
    // Highest byte first: the int32_t 258 is shifted by 24, 16, 8 and 0 and gives 00 00 01 02.
    for (int shift = static_cast<int>(sizeof(T) * 8) - 8; shift >= 0; shift -= 8) {
        out.push_back(static_cast<uint8_t>(bits >> shift));
    }
}

std::vector<uint8_t> Payload(const std::vector<std::string>& tokens, size_t first, int number) {
    auto fail = [number](const std::string& why) {
        return RulesError("rules line " + std::to_string(number) + ": " + why);
    };
    std::vector<uint8_t> payload;
    for (size_t i = first; i < tokens.size(); ++i) {
        std::string_view token = tokens[i];
        if (token.size() >= 2 && token.front() == '"') {
            std::string_view text = token.substr(1, token.size() - 2);
            // The count includes the closing 0, so "hi" becomes 00 00 00 03 68 69 00, and an empty
            // text still gives five bytes.
            AppendBigEndian(payload, static_cast<int32_t>(text.size() + 1));
            payload.insert(payload.end(), text.begin(), text.end());
            payload.push_back(0);
        } else if (token.starts_with("int:")) {
            int32_t value = 0;
            if (!ParseNumber(token.substr(4), value)) {
                throw fail("'" + std::string(token) + "' is not a 32-bit number");
            }
            AppendBigEndian(payload, value);
        } else if (token.starts_with("short:")) {
            int16_t value = 0;
            if (!ParseNumber(token.substr(6), value)) {
                throw fail("'" + std::string(token) + "' is not a 16-bit number");
            }
            AppendBigEndian(payload, value);
        } else if (token.starts_with("long:")) {
            int64_t value = 0;
            if (!ParseNumber(token.substr(5), value)) {
                throw fail("'" + std::string(token) + "' is not a 64-bit number");
            }
            AppendBigEndian(payload, value);
        } else {
            unsigned value = 0;
            auto [end, error] =
                std::from_chars(token.data(), token.data() + token.size(), value, 16);
            // from_chars alone would accept "7" or "123", so the length is checked too.
            if (token.size() != 2 || error != std::errc() || end != token.data() + 2) {
                throw fail("'" + std::string(token) +
                           "' is neither a hex byte, int:, short:, long: nor a quoted text");
            }
            payload.push_back(static_cast<uint8_t>(value));
        }
    }
    if (payload.empty()) {
        throw fail("a payload needs at least its message code");
    }
    return payload;
}

uint8_t Code(const std::string& token, int number) {
    unsigned value = 0;
    // Codes are read as decimal while bare payload bytes are hex: 10 as a code is ten, 10 in a
    // payload is sixteen.
    if (!ParseNumber(std::string_view(token), value) || value > 255) {
        throw RulesError("rules line " + std::to_string(number) + ": '" + token +
                         "' is not a message code (0 to 255)");
    }
    return static_cast<uint8_t>(value);
}

}  // namespace

ResponderRules ResponderRules::Parse(std::string_view text) {
    ResponderRules rules;
    int number = 0;
    while (!text.empty()) {
        auto end = text.find('\n');
        std::string_view line = text.substr(0, end);
        text = end == std::string_view::npos ? std::string_view{} : text.substr(end + 1);
        ++number;
        auto tokens = Tokens(line, number);
        if (tokens.empty()) {
            continue;
        }
        const std::string& verb = tokens[0];
        // Must run before tokens[1] is touched, since a lone verb leaves only one token.
        auto need = [&](size_t count) {
            if (tokens.size() < count) {
                throw RulesError("rules line " + std::to_string(number) + ": '" + verb +
                                 "' needs more arguments");
            }
        };
        if (verb == "default") {
            need(2);
            if (tokens.size() != 2 || (tokens[1] != "echo" && tokens[1] != "silent")) {
                throw RulesError("rules line " + std::to_string(number) +
                                 ": default is 'echo' or 'silent'");
            }
            rules.SetDefault(tokens[1] == "echo" ? Default::Echo : Default::Silent);
        } else if (verb == "reply") {
            need(3);
            // Repeated lines for one code add frames in file order. After a silent line for the
            // same code, a reply line adds to the emptied list, so the code answers again.
            rules.AddReply(Code(tokens[1], number), Payload(tokens, 2, number));
        } else if (verb == "silent") {
            need(2);
            if (tokens.size() != 2) {
                throw RulesError("rules line " + std::to_string(number) +
                                 ": 'silent' takes one code");
            }
            rules.SetSilent(Code(tokens[1], number));
        } else if (verb == "push") {
            need(3);
            unsigned delay = 0;
            if (!ParseNumber(std::string_view(tokens[1]), delay)) {
                throw RulesError("rules line " + std::to_string(number) + ": '" + tokens[1] +
                                 "' is not a delay in milliseconds");
            }
            rules.AddPush(std::chrono::milliseconds(delay), Payload(tokens, 2, number));
        } else {
            throw RulesError("rules line " + std::to_string(number) + ": unknown rule '" + verb +
                             "' (default, reply, silent, push)");
        }
    }
    return rules;
}

ResponderRules ResponderRules::LoadFile(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    if (!in) {
        throw RulesError("cannot read the rule file " + path);
    }
    std::ostringstream text;
    text << in.rdbuf();
    return Parse(text.str());
}

std::vector<std::vector<uint8_t>> ResponderRules::RepliesTo(uint8_t code,
                                                            std::span<const uint8_t> body) const {
    // An entry without payloads is found too and returns an empty list, which is how a silent code
    // overrides an echo default.
    if (auto found = m_replies.find(code); found != m_replies.end()) {
        return found->second;
    }
    if (m_default == Default::Silent) {
        return {};
    }
    std::vector<uint8_t> echo;
    echo.reserve(body.size() + 1);
    // The body comes without its code, so code 7 with body 01 02 is echoed as the single payload
    // 07 01 02.
    echo.push_back(code);
    echo.insert(echo.end(), body.begin(), body.end());
    return {std::move(echo)};
}

void ResponderRules::AddReply(uint8_t code, std::vector<uint8_t> payload) {
    m_replies[code].push_back(std::move(payload));
}

void ResponderRules::SetSilent(uint8_t code) {
    // operator[] creates the entry when there is none; an absent entry would fall back to the
    // default instead of staying silent. Replies added earlier for the code are dropped.
    m_replies[code].clear();
}

void ResponderRules::AddPush(std::chrono::milliseconds delay, std::vector<uint8_t> payload) {
    m_pushes.push_back(Push{delay, std::move(payload)});
}

}  // namespace devserver
