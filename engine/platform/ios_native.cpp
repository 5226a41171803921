/*
 * Forwards the two native calls to the installed application, or to the desktop phone while none
 * is installed.
 */
#include "engine/platform/ios_native.h"

#include <mutex>

#include "engine/platform/desktop_phone.h"

namespace engine {
namespace {

std::mutex g_mutex;
std::shared_ptr<IosApplication> g_installed;

// Returns a shared pointer copied under the lock, so the application outlives a concurrent
// replacement while its function runs unlocked.
std::shared_ptr<IosApplication> Application() {
    {
        std::lock_guard lock(g_mutex);
        if (g_installed) {
            return g_installed;
        }
    }
    return DesktopPhone::Current();
}

}  // namespace

void SetIosApplication(std::shared_ptr<IosApplication> application) {
    std::lock_guard lock(g_mutex);
    g_installed = std::move(application);
}

void loginABC() {
    Application()->loginABC();
}

void KorviPay(const std::string& order) {
    Application()->KorviPay(order);
}

}  // namespace engine
