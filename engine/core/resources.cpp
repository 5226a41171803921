/*
 * Finds text files under the data path's Resources folder and shares each loaded one through a
 * mutex-guarded cache. A name is checked, resolved to a file and then looked up by that file's
 * path, so the same name with or without its extension reaches one asset.
 */
#include "engine/core/resources.h"

#include <filesystem>
#include <fstream>
#include <map>
#include <mutex>
#include <sstream>

#include "engine/core/application.h"

namespace engine {
namespace {

constexpr std::string_view kTextExtensions[] = {".txt", ".bytes", ".json", ".xml", ".csv", ".lua"};

std::mutex g_cacheMutex;
std::map<std::string, std::shared_ptr<TextAsset>, std::less<>> g_cache;

bool IsRegularFile(const std::filesystem::path& path) {
    // The error_code overload reports failures as false instead of throwing.
    std::error_code error;
    return std::filesystem::is_regular_file(path, error);
}

}  // namespace

bool Resources::IsNameInside(std::string_view name) {
    if (name.empty() || name.front() == '/') {
        return false;
    }
    // Compares whole path components, so "a..b" passes while "a/../b" is refused.
    for (const auto& part : std::filesystem::path(name)) {
        if (part == "..") {
            return false;
        }
    }
    return true;
}

std::string Resources::Root() {
    return Application::DataPath() + "/Resources";
}

std::optional<std::string> Resources::FindFile(std::string_view name) {
    if (!IsNameInside(name)) {
        return std::nullopt;
    }
    std::string base = Root() + "/" + std::string(name);
    // The exact name wins; after that the first extension in list order does.
    if (IsRegularFile(base)) {
        return base;
    }
    for (auto extension : kTextExtensions) {
        std::string candidate = base + std::string(extension);
        if (IsRegularFile(candidate)) {
            return candidate;
        }
    }
    return std::nullopt;
}

std::shared_ptr<TextAsset> Resources::LoadText(std::string_view name) {
    auto file = FindFile(name);
    if (!file) {
        return nullptr;
    }
    // Held through the read, so two threads asking for one file cannot both load it.
    std::lock_guard lock(g_cacheMutex);
    if (auto found = g_cache.find(*file); found != g_cache.end()) {
        return found->second;
    }
    std::ifstream in(*file, std::ios::binary);
    if (!in) {
        return nullptr;
    }
    std::ostringstream bytes;
    bytes << in.rdbuf();
    auto slash = name.find_last_of('/');
    auto asset = std::make_shared<TextAsset>(
        std::string(slash == std::string_view::npos ? name : name.substr(slash + 1)), bytes.str());
    g_cache.emplace(*file, asset);
    return asset;
}

size_t Resources::UnloadUnusedAssets() {
    std::lock_guard lock(g_cacheMutex);
    // A count of 1 means only the cache holds the asset.
    return std::erase_if(g_cache, [](const auto& entry) { return entry.second.use_count() == 1; });
}

}  // namespace engine
