#include "engine/assets/asset_bundle.h"

#include <algorithm>
#include <map>
#include <mutex>
#include <unordered_map>
#include <unordered_set>

#include "engine/assets/asset_decoder.h"
#include "engine/assets/asset_worker.h"
#include "engine/assets/bundle_format.h"
#include "engine/core/ascii.h"
#include "engine/core/debug.h"
#include "engine/core/errors.h"
#include "engine/core/main_thread.h"

namespace engine {
namespace detail {

// What an open bundle and its loads in flight share: the index (fixed once opened), the bytes,
// and the loaded assets. Loads run on the main thread and on asset workers at once.
class BundleCore {
  public:
    BundleCore(BundleIndex index, std::shared_ptr<BundleSource> source)
        : m_index(std::move(index)), m_source(std::move(source)) {
        for (size_t i = 0; i < m_index.entries.size(); ++i) {
            m_byKey[m_index.entries[i].key].push_back(i);
        }
    }

    const BundleIndex& Index() const { return m_index; }
    const std::string& Name() const { return m_index.name; }

    std::optional<size_t> Find(std::string_view name, std::optional<AssetType> type) const {
        auto found = m_byKey.find(LowerAscii(name));
        if (found == m_byKey.end()) {
            return std::nullopt;
        }
        for (size_t entry : found->second) {
            if (!type || m_index.entries[entry].type == *type) {
                return entry;
            }
        }
        return std::nullopt;
    }

    // The asset and what it refers to, loaded depth first from a list rather than by recursion:
    // a downloaded bundle may chain its templates, each naming the next, and the stack must not
    // grow with the chain. An asset whose references are not loaded yet is decoded once to learn
    // them (with stand-ins for them) and once more after they are loaded.
    std::shared_ptr<Object> Load(size_t entry) {
        struct Waiting {
            size_t entry;
            std::vector<size_t> references;  // to load before it is decoded again
        };
        // The asset asked for, then each one that the one below it waits for.
        std::vector<Waiting> path{{entry, {}}};
        std::unordered_set<size_t> onPath{entry};
        try {
            for (;;) {
                Waiting& top = path.back();
                std::shared_ptr<BundleSource> source;
                std::shared_ptr<Object> asset = Cached(top.entry, &source);
                if (!asset && !top.references.empty()) {
                    size_t next = top.references.back();
                    top.references.pop_back();
                    if (!Cached(next) && onPath.insert(next).second) {
                        path.push_back({next, {}});
                    }
                    continue;
                }
                if (!asset) {
                    std::vector<size_t> missing;
                    auto decoded = Decode(top.entry, *source, Resolver(onPath, missing));
                    if (!missing.empty()) {
                        top.references = std::move(missing);
                        continue;
                    }
                    asset = Keep(top.entry, std::move(decoded));
                }
                onPath.erase(top.entry);
                path.pop_back();
                if (path.empty()) {
                    return asset;
                }
            }
        } catch (const FormatError& error) {
            if (path.size() < 2) {
                throw;
            }
            // The message names the asset that failed; the one asked for goes in front of it.
            throw FormatError("asset bundle '" + Name() + "': " + What(path.front().entry) + ": " +
                              WithoutBundleName(error));
        }
    }

    void Unload(bool destroyObjects) {
        std::map<size_t, std::shared_ptr<Object>> loaded;
        {
            std::lock_guard lock(m_mutex);
            if (m_unloaded) {
                return;
            }
            m_unloaded = true;
            m_source.reset();  // the file closes once no read is running
            loaded.swap(m_cache);
        }
        if (destroyObjects) {
            for (auto& [entry, asset] : loaded) {
                Object::DestroyImmediate(asset.get());
            }
        }
    }

    std::string Unloaded() const { return "asset bundle '" + Name() + "' has been unloaded"; }

  private:
    std::string What(size_t index) const {
        const BundleEntry& entry = m_index.entries[index];
        return std::string(AssetTypeName(entry.type)) + " '" + entry.name + "'";
    }

    // The loaded asset, or null with the source to decode it from (when asked for).
    std::shared_ptr<Object> Cached(size_t index,
                                   std::shared_ptr<BundleSource>* source = nullptr) const {
        std::lock_guard lock(m_mutex);
        if (m_unloaded) {
            throw MissingReferenceError(Unloaded());
        }
        if (auto cached = m_cache.find(index); cached != m_cache.end()) {
            return cached->second;
        }
        if (source) {
            *source = m_source;
        }
        return nullptr;
    }

    std::shared_ptr<Object> Decode(size_t index, const BundleSource& source,
                                   const AssetResolver& resolve) const {
        const BundleEntry& entry = m_index.entries[index];
        return DecodeAsset(entry, source.Read(entry.offset, entry.length), resolve, Name());
    }

    std::shared_ptr<Object> Keep(size_t index, std::shared_ptr<Object> asset) {
        std::lock_guard lock(m_mutex);
        if (m_unloaded) {
            throw MissingReferenceError(Unloaded() + " while " + m_index.entries[index].name +
                                        " was loading");
        }
        // Another thread may have finished the same asset first: everyone gets that one.
        return m_cache.emplace(index, std::move(asset)).first->second;
    }

    // A decoding error's message without the bundle's name in front, for a message that names
    // it once already.
    std::string WithoutBundleName(const FormatError& error) const {
        std::string message = error.what();
        std::string prefix = "asset bundle '" + Name() + "': ";
        if (message.starts_with(prefix)) {
            message.erase(0, prefix.size());
        }
        return message;
    }

    // Answers the references of an asset being decoded: assets loaded already; assets that refer
    // to nothing themselves, loaded at once; the others are added to `missing` and answered with
    // a stand-in, and the decoded asset is thrown away until they are loaded.
    AssetResolver Resolver(const std::unordered_set<size_t>& onPath, std::vector<size_t>& missing) {
        return [this, &onPath, &missing](std::string_view name,
                                         AssetType type) -> std::shared_ptr<Object> {
            auto found = Find(name, type);
            if (!found) {
                return nullptr;
            }
            std::shared_ptr<BundleSource> source;
            if (auto cached = Cached(*found, &source)) {
                return cached;
            }
            if (onPath.contains(*found)) {
                throw FormatError(What(*found) + " refers to itself through its references");
            }
            if (RefersToAssets(type)) {
                missing.push_back(*found);
                struct StandIn : Object {};
                return std::make_shared<StandIn>();
            }
            try {
                return Keep(*found, Decode(*found, *source, NoReferences));
            } catch (const FormatError& error) {
                throw FormatError(WithoutBundleName(error));
            }
        };
    }

    static std::shared_ptr<Object> NoReferences(std::string_view, AssetType) {
        throw std::logic_error("an asset of a type that refers to no other assets looked one up");
    }

    BundleIndex m_index;
    std::unordered_map<std::string, std::vector<size_t>> m_byKey;
    mutable std::mutex m_mutex;
    std::shared_ptr<BundleSource> m_source;
    std::map<size_t, std::shared_ptr<Object>> m_cache;
    bool m_unloaded = false;
};

namespace {

std::shared_ptr<BundleCore> OpenCore(std::shared_ptr<BundleSource> source, const std::string& label,
                                     std::atomic<float>* progress) {
    std::uint64_t size = source->Size();
    std::string head = source->Read(0, std::min<std::uint64_t>(size, kBundleHeaderSize));
    BundleHeader header = ParseHeader(head, size, label);
    if (progress) {
        progress->store(1.0f / 3.0f);
    }
    BundleIndex index =
        ParseIndex(source->Read(header.indexOffset, header.indexLength), header, size, label);
    if (progress) {
        progress->store(2.0f / 3.0f);
    }
    return std::make_shared<BundleCore>(std::move(index), std::move(source));
}

std::string FileLabel(const std::string& path) {
    return "'" + path + "'";
}
constexpr const char* kMemoryLabel = "in memory";

struct Registry {
    std::mutex mutex;
    // Open order. The raw pointer identifies an entry while its bundle is being destroyed.
    std::vector<std::pair<AssetBundle*, std::weak_ptr<AssetBundle>>> bundles;
};

Registry& GetRegistry() {
    static Registry* registry = new Registry;  // bundles may outlive static destruction
    return *registry;
}

void Deregister(AssetBundle* bundle) {
    auto& registry = GetRegistry();
    std::lock_guard lock(registry.mutex);
    std::erase_if(registry.bundles, [bundle](const auto& entry) { return entry.first == bundle; });
}

}  // namespace
}  // namespace detail

float AssetBundleCreateRequest::Progress() const {
    return m_done ? 1.0f : m_progress->load();
}
float AssetBundleRequest::Progress() const {
    return m_done ? 1.0f : m_progress->load();
}

AssetBundle::AssetBundle(std::shared_ptr<detail::BundleCore> core)
    : Object(core->Name()), m_core(std::move(core)) {}

AssetBundle::~AssetBundle() {
    if (!IsDestroyed()) {
        Unload(false);
    }
}

std::shared_ptr<AssetBundle> AssetBundle::Register(std::shared_ptr<detail::BundleCore> core) {
    auto& registry = detail::GetRegistry();
    // Handles taken under the lock are released after it: a bundle's destructor takes it too.
    std::vector<std::shared_ptr<AssetBundle>> open;
    std::lock_guard lock(registry.mutex);
    for (const auto& [raw, weak] : registry.bundles) {
        if (auto bundle = weak.lock()) {
            open.push_back(std::move(bundle));
            if (open.back()->Name() == core->Name()) {
                throw ArgumentError("asset bundle '" + core->Name() +
                                    "' cannot be opened: a bundle of that name is already loaded");
            }
        }
    }
    auto bundle = std::make_shared<AssetBundle>(std::move(core));
    registry.bundles.emplace_back(bundle.get(), bundle);
    return bundle;
}

std::shared_ptr<AssetBundle> AssetBundle::LoadFromFile(const std::string& path) {
    return Register(
        detail::OpenCore(detail::OpenFileSource(path), detail::FileLabel(path), nullptr));
}

std::shared_ptr<AssetBundle> AssetBundle::LoadFromMemory(std::string bytes) {
    return Register(
        detail::OpenCore(detail::MemorySource(std::move(bytes)), detail::kMemoryLabel, nullptr));
}

namespace {

// Asynchronous failures have no caller to throw to: they are logged as well.
void Finish(std::string error, std::string& errorField, bool& doneField) {
    if (!error.empty()) {
        Debug::LogError(error);
    }
    errorField = std::move(error);
    doneField = true;
}

}  // namespace

std::shared_ptr<AssetBundleCreateRequest> AssetBundle::OpenAsync(SourceFactory makeSource,
                                                                 std::string label) {
    auto request = std::make_shared<AssetBundleCreateRequest>();
    std::weak_ptr<AssetBundleCreateRequest> weak = request;
    auto progress = request->m_progress;
    // Everything the job holds moves on to the main thread: nothing made for the main thread is
    // released on the worker.
    detail::RunOnAssetWorker(
        [weak, progress, makeSource = std::move(makeSource), label = std::move(label)]() mutable {
            std::shared_ptr<detail::BundleCore> core;
            std::string error;
            try {
                core = detail::OpenCore(makeSource(), label, progress.get());
            } catch (const std::exception& failure) {
                error = failure.what();
            }
            makeSource = nullptr;
            MainThread::Post([weak, core = std::move(core), error = std::move(error)]() mutable {
                auto request = weak.lock();
                if (!request) {
                    return;  // nobody waits for it: nothing is registered
                }
                if (core) {
                    try {
                        request->m_bundle = Register(std::move(core));
                    } catch (const std::exception& failure) {
                        error = failure.what();
                    }
                }
                Finish(std::move(error), request->m_error, request->m_done);
            });
        });
    return request;
}

std::shared_ptr<AssetBundleCreateRequest> AssetBundle::LoadFromFileAsync(std::string path) {
    auto label = detail::FileLabel(path);
    return OpenAsync([path = std::move(path)] { return detail::OpenFileSource(path); },
                     std::move(label));
}

std::shared_ptr<AssetBundleCreateRequest> AssetBundle::LoadFromMemoryAsync(std::string bytes) {
    // Shared so that the worker's job, a copyable function, never copies the bytes.
    auto shared = std::make_shared<std::string>(std::move(bytes));
    return OpenAsync([shared] { return detail::MemorySource(std::move(*shared)); },
                     detail::kMemoryLabel);
}

std::vector<std::shared_ptr<AssetBundle>> AssetBundle::GetAllLoadedAssetBundles() {
    auto& registry = detail::GetRegistry();
    std::lock_guard lock(registry.mutex);
    std::vector<std::shared_ptr<AssetBundle>> bundles;
    for (const auto& [raw, weak] : registry.bundles) {
        if (auto bundle = weak.lock()) {
            bundles.push_back(std::move(bundle));
        }
    }
    return bundles;
}

std::shared_ptr<AssetBundle> AssetBundle::FindLoaded(std::string_view name) {
    for (auto& bundle : GetAllLoadedAssetBundles()) {
        if (bundle->Name() == name) {
            return bundle;
        }
    }
    return nullptr;
}

void AssetBundle::UnloadAllAssetBundles(bool unloadAllLoadedObjects) {
    for (auto& bundle : GetAllLoadedAssetBundles()) {
        bundle->Unload(unloadAllLoadedObjects);
    }
}

detail::BundleCore& AssetBundle::Core() const {
    if (IsDestroyed()) {
        throw MissingReferenceError(m_core->Unloaded());
    }
    return *m_core;
}

const std::vector<std::string>& AssetBundle::Dependencies() const {
    return m_core->Index().dependencies;
}

bool AssetBundle::Contains(std::string_view name) const {
    return !IsDestroyed() && m_core->Find(name, std::nullopt).has_value();
}

bool AssetBundle::ContainsScene(std::string_view name) const {
    return !IsDestroyed() && m_core->Find(name, AssetType::Scene).has_value();
}

std::vector<std::string> AssetBundle::GetAllAssetNames() const {
    std::vector<std::string> names;
    if (IsDestroyed()) {
        return names;
    }
    std::vector<std::string_view> seen;
    for (const auto& entry : m_core->Index().entries) {
        if (std::find(seen.begin(), seen.end(), entry.key) == seen.end()) {
            seen.push_back(entry.key);
            names.push_back(entry.name);
        }
    }
    return names;
}

std::vector<std::string> AssetBundle::GetAllSceneNames() const {
    std::vector<std::string> names;
    if (IsDestroyed()) {
        return names;
    }
    for (const auto& entry : m_core->Index().entries) {
        if (entry.type == AssetType::Scene) {
            names.push_back(entry.name);
        }
    }
    return names;
}

std::shared_ptr<Object> AssetBundle::LoadAsset(std::string_view name,
                                               std::optional<AssetType> type) {
    auto& core = Core();
    auto entry = core.Find(name, type);
    return entry ? core.Load(*entry) : nullptr;
}

std::vector<std::shared_ptr<Object>> AssetBundle::LoadAllAssets(std::optional<AssetType> type) {
    auto& core = Core();
    std::vector<std::shared_ptr<Object>> assets;
    const auto& entries = core.Index().entries;
    for (size_t i = 0; i < entries.size(); ++i) {
        if (!type || entries[i].type == *type) {
            assets.push_back(core.Load(i));
        }
    }
    return assets;
}

std::shared_ptr<AssetBundleRequest> AssetBundle::LoadAssetAsync(std::string_view name,
                                                                std::optional<AssetType> type) {
    auto& core = Core();
    std::vector<size_t> entries;
    if (auto entry = core.Find(name, type)) {
        entries.push_back(*entry);
    }
    return LoadEntriesAsync(m_core, std::move(entries));
}

std::shared_ptr<AssetBundleRequest> AssetBundle::LoadAllAssetsAsync(std::optional<AssetType> type) {
    auto& core = Core();
    std::vector<size_t> entries;
    const auto& all = core.Index().entries;
    for (size_t i = 0; i < all.size(); ++i) {
        if (!type || all[i].type == *type) {
            entries.push_back(i);
        }
    }
    return LoadEntriesAsync(m_core, std::move(entries));
}

void AssetBundle::Unload(bool unloadAllLoadedObjects) {
    if (IsDestroyed()) {
        return;
    }
    detail::Deregister(this);
    MarkDestroyed();
    m_core->Unload(unloadAllLoadedObjects);
}

void AssetBundle::DestroyNow() {
    Unload(false);
}

std::shared_ptr<AssetBundleRequest> AssetBundle::LoadEntriesAsync(
    std::shared_ptr<detail::BundleCore> core, std::vector<size_t> entries) {
    auto request = std::make_shared<AssetBundleRequest>();
    auto progress = request->m_progress;
    // The job holds the request until it is delivered, so a continuation (a scene load) runs
    // even when the caller dropped the request; an engine that stops first drops it unrun.
    detail::RunOnAssetWorker([core, entries = std::move(entries), request, progress]() mutable {
        std::vector<std::shared_ptr<Object>> assets;
        std::string error;
        try {
            for (size_t i = 0; i < entries.size(); ++i) {
                assets.push_back(core->Load(entries[i]));
                // The last step, the hand-over, happens on the main thread.
                progress->store(static_cast<float>(i + 1) / static_cast<float>(entries.size() + 1));
            }
        } catch (const std::exception& failure) {
            error = failure.what();
            assets.clear();
        }
        MainThread::Post([core = std::move(core), request = std::move(request),
                          assets = std::move(assets), error = std::move(error)]() mutable {
            bool destroyed = std::any_of(assets.begin(), assets.end(),
                                         [](const auto& asset) { return asset->IsDestroyed(); });
            if (error.empty() && destroyed) {
                error = core->Unloaded() + " with its objects before the load finished";
                assets.clear();
            }
            request->m_asset = assets.empty() ? nullptr : assets.front();
            request->m_assets = std::move(assets);
            Finish(std::move(error), request->m_error, request->m_done);
            if (auto then = std::move(request->m_then)) {
                request->m_then = nullptr;
                then();
            }
        });
    });
    return request;
}

}  // namespace engine
