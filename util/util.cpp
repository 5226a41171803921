#include "util/util.h"

#include "engine/core/application.h"
#include "frame/app_const.h"

namespace Tessel {
namespace {

using engine::Application;
using engine::RuntimePlatform;

std::string AppFolderName() {
    std::string name(AppConst::AppName);
    for (char& c : name) {
        if (c >= 'A' && c <= 'Z') {
            c = static_cast<char>(c - 'A' + 'a');
        }
    }
    return name;
}

}  // namespace

std::string Util::DataPath() {
    if (Application::IsMobilePlatform()) {
        return Application::PersistentDataPath() + "/" + AppFolderName() + "/";
    }
    return GetEditorDataPath();
}

std::string Util::GetEditorDataPath() {
    if (Application::Platform() == RuntimePlatform::WindowsPlayer) {
        return "c:/" + AppFolderName() + "/";
    }
    return Application::PersistentDataPath() + "/" + AppFolderName() + "/";
}

std::string Util::AppContentPath() {
    const std::string& install = Application::DataPath();
    switch (Application::Platform()) {
        case RuntimePlatform::IPhonePlayer:
            return install + "/Raw/";
        case RuntimePlatform::Android:
            return "jar:file://" + install + "!/assets/";
        default:
            return install + "/StreamingAssets/";
    }
}

std::string Util::GetLocalPath() {
    if (Application::IsMobilePlatform()) {
        return DataPath();
    }
    return Application::StreamingAssetsPath() + "/";
}

std::string Util::GetRelativePath() {
    if (Application::IsMobilePlatform()) {
        return "file:///" + DataPath();
    }
    return "file://" + Application::StreamingAssetsPath() + "/";
}

}  // namespace Tessel
