#pragma once

#include <cstdint>
#include <memory>
#include <stdexcept>
#include <string>
#include <string_view>
#include <vector>

namespace engine {

// What a failing call on the Java side raises: an unknown method, a wrong result type, or an
// exception thrown by the method itself.
class AndroidJavaException : public std::runtime_error {
  public:
    using std::runtime_error::runtime_error;
};

// The application's Android activity, reached by method name with string arguments. Main
// thread only. Every call may throw AndroidJavaException.
class AndroidActivity {
  public:
    virtual ~AndroidActivity() = default;

    virtual void Call(std::string_view method, const std::vector<std::string>& args) = 0;
    virtual int CallInt(std::string_view method, const std::vector<std::string>& args) = 0;
    virtual int64_t CallLong(std::string_view method, const std::vector<std::string>& args) = 0;
    virtual std::string CallString(std::string_view method,
                                   const std::vector<std::string>& args) = 0;
};

// The engine's Android player class, which hands out the activity the application runs in.
class AndroidPlayer {
  public:
    AndroidPlayer() = delete;

    // The static field "currentActivity": the installed activity, else the desktop stand-in of
    // this installation. Any other field throws AndroidJavaException.
    static std::shared_ptr<AndroidActivity> GetStatic(std::string_view field);
    // Installs the activity handed out from now on; null goes back to the desktop stand-in.
    static void SetCurrentActivity(std::shared_ptr<AndroidActivity> activity);
};

}  // namespace engine
