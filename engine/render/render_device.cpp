/*
 * Keeps one process-wide flag, on by default, whose relaxed atomic access makes it readable from
 * several threads without ordering other memory.
 */
#include "engine/render/render_device.h"

#include <atomic>

namespace engine {
namespace {

std::atomic<bool> g_imageEffects{true};

}  // namespace

bool RenderDevice::SupportsImageEffects() {
    return g_imageEffects.load(std::memory_order_relaxed);
}

void RenderDevice::SetSupportsImageEffects(bool supported) {
    g_imageEffects.store(supported, std::memory_order_relaxed);
}

}  // namespace engine
