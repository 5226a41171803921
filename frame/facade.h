#pragma once

#include <cstdint>
#include <map>
#include <memory>
#include <span>
#include <stdexcept>
#include <string>
#include <string_view>

#include "engine/core/game_object.h"
#include "frame/controller.h"

namespace Tessel {

// A manager registered under a name is of another class than the one asked for.
class ManagerTypeError : public std::logic_error {
  public:
    using std::logic_error::logic_error;
};

// The manager registry and the way onto the bus. The registry is shared by every facade.
class Facade {
  public:
    virtual ~Facade() = default;

    // Registers `manager` under `typeName` unless a live manager has that name (the first
    // registration wins).
    void AddManager(std::string typeName, engine::Object* manager);
    // The live manager of that name as T; otherwise attaches a new T to the "GameManager"
    // object (its creation hook runs inside this call), registers it and returns null.
    template <class T>
    T* AddManager(std::string typeName);
    // The live manager of that name as T, or null. A manager of another class throws
    // ManagerTypeError.
    template <class T>
    T* GetManager(std::string_view typeName) const;
    // Destroys the manager (when it is an engine component) and removes the entry.
    void RemoveManager(std::string_view typeName);

    virtual void RegisterCommand(std::string commandName, CommandFactory commandType);
    virtual void RemoveCommand(std::string_view commandName);
    virtual bool HasCommand(std::string_view commandName) const;
    void RegisterMultiCommand(CommandFactory commandType,
                              std::span<const std::string> commandNames);
    void RemoveMultiCommand(std::span<const std::string> commandNames);
    // Sends a message synchronously: returns when every receiver has run.
    void SendMessageCommand(std::string message, MessageBody body = {});

    // The scene object "GameManager", found by name and found again once destroyed; throws
    // engine::MissingReferenceError when there is none.
    static engine::GameObject& AppGameManager();

    // Changes whenever a name of the registry gains or loses its manager.
    static uint64_t RegistryGeneration() { return m_registryGeneration; }

  protected:
    Facade();
    virtual void InitFramework();

    IController* m_controller = nullptr;

  private:
    friend class AppFacade;
    engine::Object* FindManager(std::string_view typeName) const;

    static inline engine::Ref<engine::GameObject> m_GameManager;
    static inline std::map<std::string, engine::Ref<engine::Object>, std::less<>> m_Managers;
    static inline uint64_t m_registryGeneration = 0;
};

// The application's facade: its creation registers the start-up command.
class AppFacade : public Facade {
  public:
    static AppFacade& Instance();
    // Sends "StartUp" once: the start-up command runs, then it is unregistered.
    void StartUp();
    // Forgets the facade, the registry and every command and view, so the next Instance()
    // starts a clean frame (a restart of the start-up, a new engine in tests).
    static void Reset();

  protected:
    AppFacade();
    void InitFramework() override;

  private:
    static inline std::unique_ptr<AppFacade> _instance;
};

template <class T>
T* Facade::GetManager(std::string_view typeName) const {
    engine::Object* manager = FindManager(typeName);
    if (!manager) {
        return nullptr;
    }
    // The exact class is the common case and needs no hierarchy walk.
    if (typeid(*manager) == typeid(T)) {
        return static_cast<T*>(manager);
    }
    auto* typed = dynamic_cast<T*>(manager);
    if (!typed) {
        throw ManagerTypeError("the manager registered as '" + std::string(typeName) +
                               "' is of another class");
    }
    return typed;
}

template <class T>
T* Facade::AddManager(std::string typeName) {
    if (FindManager(typeName)) {
        return GetManager<T>(typeName);
    }
    T* manager = AppGameManager().AddComponent<T>();
    AddManager(std::move(typeName), manager);
    return nullptr;
}

// One manager of the registry for callers on hot paths: found by name once and looked up again
// only after the registry changed or the manager was destroyed.
template <class T>
class ManagerHandle {
  public:
    explicit ManagerHandle(std::string name) : m_name(std::move(name)) {}

    // The live manager of that name as T, or null (as Facade::GetManager).
    T* Get() {
        if (m_generation != Facade::RegistryGeneration() || m_manager.WasDestroyed()) {
            m_manager = AppFacade::Instance().GetManager<T>(m_name);
            m_generation = Facade::RegistryGeneration();
        }
        return m_manager.Get();
    }

  private:
    std::string m_name;
    uint64_t m_generation = ~uint64_t{0};
    engine::Ref<T> m_manager;
};

}  // namespace Tessel
