#pragma once

#include "platform/platform_manager.h"

namespace Tessel {

// The iOS variant of the SDK bridge: login and payment go to the application's native
// functions; every receiver reaches the scripts. Nothing else is asked of the native side.
class PlatformManagerIos : public PlatformManager {
  public:
    void InitChannelId() override;
    // The receivers log the payload's length, never the payload: it carries the session token.
    void LoginResult(std::string_view param) override;
    void PayResult(std::string_view param) override;
    void SwitchAccountResult(std::string_view param) override;
    void LogoutResult() override;
    // Throws engine::IndexOutOfRangeError for "PayMonent" without arguments.
    void CallMethod(std::string_view methodName, const std::vector<std::string>& p) override;
    int CallMethodReturnInt(std::string_view methodName,
                            const std::vector<std::string>& p) override;
    std::string CallMethodReturnString(std::string_view methodName,
                                       const std::vector<std::string>& p) override;
    // Logs only the payload's length, as the other receivers do.
    void ReviceMethod(std::string_view param) override;
    int64_t CallMethodReturnLong(std::string_view methodName,
                                 const std::vector<std::string>& p) override;
};

}  // namespace Tessel
