#pragma once

#include <functional>
#include <string>
#include <string_view>
#include <typeindex>
#include <vector>

namespace engine {
class Component;
class GameObject;
}  // namespace engine

namespace Tessel {

// One of the program's own classes, by the full name scripts know it under ("Tessel.GameManager"
// for the classes of the frame namespace, the bare name for the others).
struct ShellType {
    std::string fullName;
    std::type_index type;
    // For component classes: attaches a new instance to an object. Empty otherwise.
    std::function<engine::Component*(engine::GameObject&)> addComponent;
};

// The program's own classes that scripts can name.
class ShellTypes {
  public:
    static const ShellType* Find(std::string_view fullName);
    static const std::vector<ShellType>& All();
};

}  // namespace Tessel
