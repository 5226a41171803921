/*
 * Keeps named managers in one registry shared by every facade and forwards commands and messages
 * to the Controller instance. AppFacade is created on first use and registers the start-up
 * command, which StartUp() sends and then removes. Each registry change made here raises a
 * generation number, which tells ManagerHandle to look its manager up again.
 */
#include "frame/facade.h"

#include "engine/core/errors.h"
#include "frame/noti_const.h"
#include "frame/start_up_command.h"

namespace Tessel {

Facade::Facade() {
    InitFramework();
}

void Facade::InitFramework() {
    if (!m_controller) {
        m_controller = &Controller::Instance();
    }
}

engine::GameObject& Facade::AppGameManager() {
    // The Ref also tests false once its object was destroyed, so the scene is searched again then.
    if (!m_GameManager) {
        m_GameManager = engine::GameObject::Find("GameManager");
    }
    if (!m_GameManager) {
        throw engine::MissingReferenceError("there is no scene object named GameManager");
    }
    return *m_GameManager;
}

engine::Object* Facade::FindManager(std::string_view typeName) const {
    auto found = m_Managers.find(typeName);
    return found == m_Managers.end() ? nullptr : found->second.Get();
}

void Facade::AddManager(std::string typeName, engine::Object* manager) {
    // A destroyed manager no longer holds its name.
    if (!FindManager(typeName)) {
        // insert_or_assign, not emplace: the key may still be there with a destroyed manager, and
        // emplace would keep that dead entry.
        m_Managers.insert_or_assign(std::move(typeName), engine::Ref<engine::Object>(manager));
        ++m_registryGeneration;
    }
}

void Facade::RemoveManager(std::string_view typeName) {
    auto found = m_Managers.find(typeName);
    if (found == m_Managers.end()) {
        return;
    }
    // Only a component is destroyed; another kind of object merely loses its entry. A manager
    // destroyed earlier gives null here, and its entry is still erased.
    if (engine::Object* manager = found->second.Get(); dynamic_cast<engine::Component*>(manager)) {
        engine::Object::Destroy(manager);
    }
    m_Managers.erase(found);
    ++m_registryGeneration;
}

void Facade::RegisterCommand(std::string commandName, CommandFactory commandType) {
    m_controller->RegisterCommand(std::move(commandName), std::move(commandType));
}

void Facade::RemoveCommand(std::string_view commandName) {
    m_controller->RemoveCommand(commandName);
}

bool Facade::HasCommand(std::string_view commandName) const {
    return m_controller->HasCommand(commandName);
}

void Facade::RegisterMultiCommand(CommandFactory commandType,
                                  std::span<const std::string> commandNames) {
    for (const auto& name : commandNames) {
        RegisterCommand(name, commandType);
    }
}

void Facade::RemoveMultiCommand(std::span<const std::string> commandNames) {
    for (const auto& name : commandNames) {
        RemoveCommand(name);
    }
}

void Facade::SendMessageCommand(std::string message, MessageBody body) {
    Message note(std::move(message), std::move(body));
    m_controller->ExecuteCommand(note);
}

// The base constructor could only run the base version; the override runs now.
AppFacade::AppFacade() {
    InitFramework();
}

AppFacade& AppFacade::Instance() {
    if (!_instance) {
        // The constructor is protected, so std::make_unique could not call it.
        _instance.reset(new AppFacade());
    }
    return *_instance;
}

void AppFacade::InitFramework() {
    Facade::InitFramework();
    RegisterCommand(NotiConst::START_UP, CommandOf<StartUpCommand>());
}

void AppFacade::StartUp() {
    SendMessageCommand(NotiConst::START_UP);
    // With the registration gone, a second StartUp() does not run the command again.
    RemoveCommand(NotiConst::START_UP);
}

void AppFacade::Reset() {
    _instance.reset();
    m_Managers.clear();
    // Raised, not zeroed: a handle that outlives the reset must see a different number.
    ++m_registryGeneration;
    m_GameManager.Reset();
    Controller::Instance().Clear();
}

}  // namespace Tessel
