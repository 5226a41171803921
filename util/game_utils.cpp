#include "util/game_utils.h"

#include "engine/core/debug.h"
#include "engine/web/web_request.h"

namespace Tessel {
namespace {

bool Escaped(unsigned char byte) {
    if (byte < 32 || byte > 126) {
        return true;
    }
    constexpr std::string_view kReserved = "@&;:<>=?\"'/\\!#%+$,{}|^[]`";
    return kReserved.find(static_cast<char>(byte)) != std::string_view::npos;
}

}  // namespace

std::string UrlEncode(std::string_view text) {
    constexpr char kHex[] = "0123456789abcdef";
    std::string encoded;
    encoded.reserve(text.size());
    for (char c : text) {
        auto byte = static_cast<unsigned char>(c);
        if (byte == ' ') {
            encoded += '+';
        } else if (Escaped(byte)) {
            encoded += '%';
            encoded += kHex[byte >> 4];
            encoded += kHex[byte & 0xf];
        } else {
            encoded += c;
        }
    }
    return encoded;
}

void GameUtils::SendHttp(std::string_view Url, std::string_view datastr,
                         std::function<void(const std::string&)>, std::function<void(int)>) {
    StartCoroutine(SendGet(std::string(Url), std::string(datastr)));
}

engine::Routine GameUtils::SendGet(std::string Url, std::string datastr) {
    auto request = engine::WebRequest::Get(Url + "a=" + UrlEncode(datastr));
    co_await request;
    if (!request->Error().empty()) {
        engine::Debug::Log(request->Error());
    } else {
        engine::Debug::Log(request->Text());
    }
}

}  // namespace Tessel
