#pragma once

#include <chrono>
#include <cstdint>
#include <map>
#include <span>
#include <stdexcept>
#include <string>
#include <string_view>
#include <vector>

namespace devserver {

// A rule file that cannot be used; the text names the line.
class RulesError : public std::runtime_error {
  public:
    using std::runtime_error::runtime_error;
};

// What the game server answers. Without rules every request is echoed: the reply's payload is
// the request's code and body. A rule file, one rule a line ("#" starts a comment):
//
//   default echo|silent        what requests without a rule of their own get (echo)
//   reply CODE PAYLOAD...      a request with CODE gets a frame with PAYLOAD; repeat the line
//                              for more frames, in order
//   silent CODE                a request with CODE gets nothing
//   push DELAY_MS PAYLOAD...   DELAY_MS after the handshake, every connection gets PAYLOAD
//
// CODE is 0 to 255. A PAYLOAD is at least one byte, its first the reply's message code, made of
// tokens: a two-digit hex byte (07), int:N (4 bytes), short:N (2), long:N (8), all big-endian,
// and "text": a server text, the int32 count of its UTF-8 bytes plus one, the bytes and a 0.
class ResponderRules {
  public:
    enum class Default { Echo, Silent };
    struct Push {
        std::chrono::milliseconds delay{0};
        std::vector<uint8_t> payload;
    };

    // Throws RulesError naming the line.
    static ResponderRules Parse(std::string_view text);
    // Throws RulesError when the file cannot be read, as Parse otherwise.
    static ResponderRules LoadFile(const std::string& path);

    // The payloads of the frames that answer a request, in sending order.
    std::vector<std::vector<uint8_t>> RepliesTo(uint8_t code, std::span<const uint8_t> body) const;
    const std::vector<Push>& Pushes() const { return m_pushes; }

    void SetDefault(Default answer) { m_default = answer; }
    void AddReply(uint8_t code, std::vector<uint8_t> payload);
    void SetSilent(uint8_t code);
    void AddPush(std::chrono::milliseconds delay, std::vector<uint8_t> payload);

  private:
    Default m_default = Default::Echo;
    // An entry with no payloads is a silent code.
    std::map<uint8_t, std::vector<std::vector<uint8_t>>> m_replies;
    std::vector<Push> m_pushes;
};

}  // namespace devserver
