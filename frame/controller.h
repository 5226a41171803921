#pragma once

#include <map>
#include <mutex>
#include <span>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "engine/core/object.h"
#include "frame/command.h"

namespace Tessel {

class IView {
  public:
    virtual ~IView() = default;
    virtual void OnMessage(IMessage& message) = 0;
};

class IController {
  public:
    virtual ~IController() = default;
    virtual void RegisterCommand(std::string messageName, CommandFactory commandType) = 0;
    virtual void RegisterViewCommand(IView& view, std::span<const std::string> commandNames) = 0;
    virtual void ExecuteCommand(IMessage& message) = 0;
    virtual void RemoveCommand(std::string_view messageName) = 0;
    virtual void RemoveViewCommand(IView& view, std::span<const std::string> commandNames) = 0;
    virtual bool HasCommand(std::string_view messageName) const = 0;
};

// The message bus: a name reaches either the command registered for it (a new command object
// per message) or, without one, every view subscribed to it, in the order the views first
// subscribed. Receivers run on the sender's thread after the lock is released, so they may send
// messages or change subscriptions themselves.
class Controller : public IController {
  public:
    static Controller& Instance();

    void RegisterCommand(std::string messageName, CommandFactory commandType) override;
    void RegisterViewCommand(IView& view, std::span<const std::string> commandNames) override;
    void ExecuteCommand(IMessage& message) override;
    void RemoveCommand(std::string_view messageName) override;
    void RemoveViewCommand(IView& view, std::span<const std::string> commandNames) override;
    bool HasCommand(std::string_view messageName) const override;

    // The names a view receives (empty when it never subscribed).
    std::vector<std::string> ViewCommands(const IView& view) const;
    // Forgets every command and view (a new start-up).
    void Clear();

  protected:
    Controller();
    virtual void InitializeController();

  private:
    struct ViewEntry {
        IView* view;
        // Views that are engine objects are skipped once destroyed instead of being called.
        engine::Ref<engine::Object> anchor;
        bool isEngineObject;
        std::vector<std::string> names;
    };

    mutable std::mutex m_syncRoot;
    std::map<std::string, CommandFactory, std::less<>> m_commandMap;
    std::vector<ViewEntry> m_viewCmdMap;  // in the order views first subscribed
};

}  // namespace Tessel
