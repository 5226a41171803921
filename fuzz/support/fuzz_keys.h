#pragma once

#include "net/tcp_socket_client.h"

namespace tessel_fuzz {

// The session-key derivation the TCP target and its seed writer share: values of the fuzz runs'
// own, unrelated to any game's settings.
inline Tessel::KeyDerivation FuzzKeys() {
    return Tessel::KeyDerivation{7, 13, 0x2f6b5d19u};
}

}  // namespace tessel_fuzz

namespace tessel_fuzz {

// The archive password of the fuzz runs' application package and of the seed archives.
inline constexpr const char* kArchivePassword = "fuzz-archive-password";

}  // namespace tessel_fuzz
