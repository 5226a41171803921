/*
 * Forwards the network event in a message body to the scripts; the pointer any_cast makes other
 * bodies a quiet return.
 */
#include "net/socket_command.h"

#include "net/network_manager.h"
#include "net/packet.h"
#include "util/util.h"

namespace Tessel {

void SocketCommand::Execute(IMessage& message) {
    const auto* event = std::any_cast<SocketEvent>(&message.Body());
    if (!event) {
        return;
    }
    Util::CallMethod("Network", "OnSocket", event->code, event->packet);
}

}  // namespace Tessel
