#pragma once

#include <functional>
#include <memory>

#include "frame/message.h"

namespace Tessel {

class ICommand {
  public:
    virtual ~ICommand() = default;
    virtual void Execute(IMessage& message) = 0;
};

// Base of every command class: a command is created for one message and dropped after it.
class ControllerCommand : public ICommand {
  public:
    void Execute(IMessage&) override {}
};

// How the bus makes a new command object for each message.
using CommandFactory = std::function<std::unique_ptr<ICommand>()>;

template <class T>
CommandFactory CommandOf() {
    static_assert(std::is_base_of_v<ICommand, T>, "a command class implements ICommand");
    static_assert(std::is_default_constructible_v<T>,
                  "a command class needs a default constructor");
    return [] { return std::make_unique<T>(); };
}

}  // namespace Tessel
