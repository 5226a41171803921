/*
 * Supplies the addresses and folders used by the build. A value written at run time wins;
 * otherwise a packaged setting or a constant answers. The written values share one process-wide
 * struct, which the setters fill and ResetStatics clears.
 */
#include "frame/app_const.h"

#include <optional>

#include "engine/core/application.h"
#include "frame/build_settings.h"

namespace Tessel {
namespace {

// An empty optional means "not written". An empty string or port 0 that was set counts as written
// and is returned as it is.
struct WrittenStatics {
    std::optional<std::string> httpUrl;
    std::optional<std::string> tcpSocketAddress;
    std::optional<int> tcpSocketPort;
    std::optional<std::string> hotFixName;
};

WrittenStatics& Written() {
    static WrittenStatics written;
    return written;
}

std::string Setting(std::string_view key) {
    return BuildSettings::Packaged().Require(key);
}

}  // namespace

std::string AppConst::ConfigUrl() {
    return "http://" + Setting("web_config_host") + ":30006/";
}

std::string AppConst::HttpURL() {
    // The setting is looked up only without a written value, so a written URL works even when
    // "http_host" is missing.
    if (const auto& url = Written().httpUrl) {
        return *url;
    }
    return "http://" + Setting("http_host") + ":30008/";
}

void AppConst::SetHttpURL(std::string url) {
    Written().httpUrl = std::move(url);
}

std::string AppConst::TCPSocketAddress() {
    if (const auto& address = Written().tcpSocketAddress) {
        return *address;
    }
    return Setting("game_server_address");
}

void AppConst::SetTCPSocketAddress(std::string address) {
    Written().tcpSocketAddress = std::move(address);
}

int AppConst::TCPSocketPort() {
    return Written().tcpSocketPort.value_or(DefaultTCPSocketPort);
}

void AppConst::SetTCPSocketPort(int port) {
    Written().tcpSocketPort = port;
}

std::string AppConst::HotFixName() {
    return Written().hotFixName.value_or(std::string(DefaultHotFixName));
}

void AppConst::SetHotFixName(std::string name) {
    Written().hotFixName = std::move(name);
}

void AppConst::ResetStatics() {
    // Assigning a fresh struct empties all four optionals at once.
    Written() = {};
}

std::string AppConst::FrameworkRoot() {
    return engine::Application::DataPath() + "/Framework";
}

std::string AppConst::HotFixPath() {
    return engine::Application::DataPath() + "/Hotfix";
}

}  // namespace Tessel
