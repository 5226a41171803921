/*
 * Routes each message by name to a command or to the subscribed views. Registrations change two
 * containers under one mutex; ExecuteCommand copies what it needs under that mutex and calls the
 * receivers after releasing it. Views are identified by address, and those that are engine objects
 * also carry a reference that shows whether they still exist.
 */
#include "frame/controller.h"

#include <algorithm>

namespace Tessel {

// The instance is never deleted, so destructors of other static objects can still use the bus at
// exit.
Controller& Controller::Instance() {
    // Function-local statics are created once, thread-safely.
    static Controller* instance = new Controller();
    return *instance;
}

Controller::Controller() {
    InitializeController();
}

// Takes no lock itself: Clear already holds m_syncRoot, and locking a std::mutex twice on one
// thread is undefined behaviour. An override must not lock it either.
void Controller::InitializeController() {
    m_commandMap.clear();
    m_viewCmdMap.clear();
}

void Controller::RegisterCommand(std::string messageName, CommandFactory commandType) {
    std::lock_guard lock(m_syncRoot);
    m_commandMap.insert_or_assign(std::move(messageName), std::move(commandType));
}

bool Controller::HasCommand(std::string_view messageName) const {
    std::lock_guard lock(m_syncRoot);
    return m_commandMap.find(messageName) != m_commandMap.end();
}

void Controller::RemoveCommand(std::string_view messageName) {
    std::lock_guard lock(m_syncRoot);
    if (auto found = m_commandMap.find(messageName); found != m_commandMap.end()) {
        m_commandMap.erase(found);
    }
}

void Controller::RegisterViewCommand(IView& view, std::span<const std::string> commandNames) {
    std::lock_guard lock(m_syncRoot);
    auto entry = std::find_if(m_viewCmdMap.begin(), m_viewCmdMap.end(),
                              [&](const ViewEntry& e) { return e.view == &view; });
    if (entry == m_viewCmdMap.end()) {
        // The flag records whether the cast succeeded, because an empty anchor alone could mean
        // either a destroyed object or a view that never was one. A view of the second kind is
        // called without an existence check, so it must remove its names before it dies.
        auto* object = dynamic_cast<engine::Object*>(&view);
        m_viewCmdMap.push_back({&view,
                                engine::Ref<engine::Object>(object),
                                object != nullptr,
                                {commandNames.begin(), commandNames.end()}});
        return;
    }
    for (const auto& name : commandNames) {
        if (std::find(entry->names.begin(), entry->names.end(), name) == entry->names.end()) {
            entry->names.push_back(name);
        }
    }
}

void Controller::RemoveViewCommand(IView& view, std::span<const std::string> commandNames) {
    std::lock_guard lock(m_syncRoot);
    auto entry = std::find_if(m_viewCmdMap.begin(), m_viewCmdMap.end(),
                              [&](const ViewEntry& e) { return e.view == &view; });
    if (entry == m_viewCmdMap.end()) {
        return;
    }
    for (const auto& name : commandNames) {
        // The entry stays even when its last name goes, so a view that subscribes again keeps its
        // old place in the delivery order.
        std::erase(entry->names, name);
    }
}

std::vector<std::string> Controller::ViewCommands(const IView& view) const {
    std::lock_guard lock(m_syncRoot);
    for (const auto& entry : m_viewCmdMap) {
        if (entry.view == &view) {
            return entry.names;
        }
    }
    return {};
}

void Controller::Clear() {
    std::lock_guard lock(m_syncRoot);
    InitializeController();
}

// The copies fix the receivers at the time of sending: a view subscribed by a receiver gets only
// later messages, and one unsubscribed by an earlier receiver still gets this one.
void Controller::ExecuteCommand(IMessage& message) {
    CommandFactory command;
    std::vector<ViewEntry> views;
    {
        std::lock_guard lock(m_syncRoot);
        if (auto found = m_commandMap.find(message.Name()); found != m_commandMap.end()) {
            command = found->second;
        } else {
            // A destroyed view would be freed memory: drop it from the map for good.
            std::erase_if(m_viewCmdMap,
                          [](const ViewEntry& e) { return e.isEngineObject && !e.anchor; });
            for (const auto& entry : m_viewCmdMap) {
                if (std::find(entry.names.begin(), entry.names.end(), message.Name()) !=
                    entry.names.end()) {
                    // The names are left out of the copy because the match is already made.
                    views.push_back({entry.view, entry.anchor, entry.isEngineObject, {}});
                }
            }
        }
    }
    if (command) {
        // A factory that returns null drops the message; the views are not tried instead.
        if (auto instance = command()) {
            instance->Execute(message);
        }
        return;
    }
    for (auto& entry : views) {
        // A view destroyed by an earlier receiver of this message is skipped.
        if (entry.isEngineObject && !entry.anchor) {
            continue;
        }
        entry.view->OnMessage(message);
    }
}

}  // namespace Tessel
