/*
 * Keeps one process-wide slot for the installed activity, guarded by a mutex, and falls back to
 * the desktop phone while the slot is empty.
 */
#include "engine/platform/android_activity.h"

#include <mutex>

#include "engine/platform/desktop_phone.h"

namespace engine {
namespace {

std::mutex g_mutex;
std::shared_ptr<AndroidActivity> g_installed;

}  // namespace

std::shared_ptr<AndroidActivity> AndroidPlayer::GetStatic(std::string_view field) {
    if (field != "currentActivity") {
        throw AndroidJavaException("java.lang.NoSuchFieldError: no static field \"" +
                                   std::string(field) + "\" on the player class");
    }
    {
        // The lock ends with this block, so DesktopPhone::Current() runs without it.
        std::lock_guard lock(g_mutex);
        if (g_installed) {
            return g_installed;
        }
    }
    return DesktopPhone::Current();
}

void AndroidPlayer::SetCurrentActivity(std::shared_ptr<AndroidActivity> activity) {
    std::lock_guard lock(g_mutex);
    g_installed = std::move(activity);
}

}  // namespace engine
