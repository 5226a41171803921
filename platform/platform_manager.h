#pragma once

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "frame/base.h"

namespace Tessel {

// The one door to the phone side (store or publisher SDK, the application's native code),
// registered as "PlatformManager". Shell code and scripts call native methods by name with
// string arguments; the native side answers at once or later through one of the receivers.
// This base class stands in where no phone is: its calls do nothing and its receivers only
// report that a variant should have handled them. Main thread only.
//
// Native arguments are passed as a list of strings; an empty list means "no arguments" (the
// scripts' nil array).
class PlatformManager : public Manager {
  public:
    // Takes the channel id and the current resource version from the pack configuration. Throws
    // engine::FormatError for a malformed resource version, leaving both fields as they were.
    virtual void InitChannelId();
    // Receivers: the native side calls them by name (SendMessage on the "GameManager" object)
    // with one string.
    virtual void LoginResult(std::string_view param);
    virtual void PayResult(std::string_view param);
    virtual void SwitchAccountResult(std::string_view param);
    virtual void LogoutResult();
    virtual void CallMethod(std::string_view methodName, const std::vector<std::string>& p);
    virtual int CallMethodReturnInt(std::string_view methodName, const std::vector<std::string>& p);
    virtual std::string CallMethodReturnString(std::string_view methodName,
                                               const std::vector<std::string>& p);
    virtual void ReviceMethod(std::string_view param);
    virtual int64_t CallMethodReturnLong(std::string_view methodName,
                                         const std::vector<std::string>& p);
    virtual void copyAssetRes(std::string_view foPath, std::string_view toPath);
    virtual void copyObbRes(std::string_view foPath, std::string_view toPath);
    // The engine's device identifier here; the phone's own one in the variants.
    virtual std::string getIMEI();

    const std::string& GetChannelId() const { return game_channel_id; }
    const std::string& getAppVer() const { return m_appVer; }
    const std::string& getResVer() const { return m_resVer; }
    std::string getUA() const { return "1"; }
    std::string getDeviceToken() const { return "1"; }

    std::string game_channel_id = "-99";

  protected:
    // Registers the receivers for call-by-name. A variant that overrides Awake calls this one.
    void Awake() override;

    // Hands a receiver's string to the scripts' PlatformManager.<func>.
    void ForwardToScripts(std::string_view func, std::string_view param);

    std::string m_appVer = "1";
    std::string m_resVer = "1";
};

}  // namespace Tessel
