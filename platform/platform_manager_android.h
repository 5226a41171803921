#pragma once

#include <memory>

#include "engine/platform/android_activity.h"
#include "platform/platform_manager.h"

namespace Tessel {

// The Android variant of the SDK bridge: native calls go to the Android activity, captured when
// the component is created. Only the login and ReviceMethod receivers reach the scripts.
class PlatformManagerAndroid : public PlatformManager {
  public:
    void InitChannelId() override;
    // Logs the payload's length, never the payload: it carries the session token.
    void LoginResult(std::string_view param) override;
    // Throws engine::IndexOutOfRangeError for "PayMonent" without arguments; failures of the
    // activity reach the caller.
    void CallMethod(std::string_view methodName, const std::vector<std::string>& p) override;
    int CallMethodReturnInt(std::string_view methodName,
                            const std::vector<std::string>& p) override;
    std::string CallMethodReturnString(std::string_view methodName,
                                       const std::vector<std::string>& p) override;
    // Logs only the payload's length, as LoginResult does.
    void ReviceMethod(std::string_view param) override;
    int64_t CallMethodReturnLong(std::string_view methodName,
                                 const std::vector<std::string>& p) override;
    // Failures are written to the engine error log.
    void copyAssetRes(std::string_view foPath, std::string_view toPath) override;
    void copyObbRes(std::string_view foPath, std::string_view toPath) override;
    // The activity's answer; the engine's device identifier when it is empty or the call fails.
    std::string getIMEI() override;

    std::shared_ptr<engine::AndroidActivity> jo;

  protected:
    void Awake() override;

  private:
    engine::AndroidActivity& Activity() const;
};

}  // namespace Tessel
