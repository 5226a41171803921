#pragma once

#include <memory>
#include <string>

namespace engine {

// The two native functions of the iOS application that the SDK bridge calls.
class IosApplication {
  public:
    virtual ~IosApplication() = default;

    virtual void loginABC() = 0;
    virtual void KorviPay(const std::string& order) = 0;
};

// Installs the application the native functions reach; null goes back to the desktop stand-in.
void SetIosApplication(std::shared_ptr<IosApplication> application);

// The native functions themselves, as the bridge calls them. Main thread only.
void loginABC();
void KorviPay(const std::string& order);

}  // namespace engine
