/*
 * Holds a validated dependency graph between named bundles and answers questions about it. The
 * constructor is the gate: it rejects bad lists, so the queries can follow a dependency name to
 * its entry without checking again. FromJson parses the shape and then goes through that same
 * constructor, while ToJson writes the form FromJson reads. Lookups by name share one linear
 * search.
 */
#include "engine/assets/asset_bundle_manifest.h"

#include <algorithm>
#include <set>

#include "engine/core/errors.h"

namespace engine {

// Messages use Name() because the name parameter has already been moved into the Object base.
// Cycles between different bundles pass, and so does a dependency listed twice in one bundle.
AssetBundleManifest::AssetBundleManifest(std::string name, std::vector<Bundle> bundles)
    : Object(std::move(name)), m_bundles(std::move(bundles)) {
    std::set<std::string, std::less<>> names;
    for (const auto& bundle : m_bundles) {
        if (bundle.name.empty()) {
            throw ArgumentError("manifest '" + Name() + "': a bundle has no name");
        }
        if (!names.insert(bundle.name).second) {
            throw ArgumentError("manifest '" + Name() + "': bundle '" + bundle.name +
                                "' is listed twice");
        }
    }
    // A second pass, since a bundle may depend on one listed after it; names must be complete
    // before dependencies are checked against it.
    for (const auto& bundle : m_bundles) {
        for (const auto& dependency : bundle.dependencies) {
            if (dependency == bundle.name) {
                throw ArgumentError("manifest '" + Name() + "': bundle '" + bundle.name +
                                    "' depends on itself");
            }
            if (!names.contains(dependency)) {
                throw ArgumentError("manifest '" + Name() + "': bundle '" + bundle.name +
                                    "' depends on '" + dependency + "', which is not listed");
            }
        }
    }
}

// The pointer refers into m_bundles, so it must not outlive the manifest. Null means the name is
// not listed.
const AssetBundleManifest::Bundle* AssetBundleManifest::Find(std::string_view bundle) const {
    auto found = std::find_if(m_bundles.begin(), m_bundles.end(),
                              [&](const Bundle& entry) { return entry.name == bundle; });
    return found == m_bundles.end() ? nullptr : &*found;
}

std::vector<std::string> AssetBundleManifest::GetAllAssetBundles() const {
    std::vector<std::string> names;
    names.reserve(m_bundles.size());
    for (const auto& bundle : m_bundles) {
        names.push_back(bundle.name);
    }
    return names;
}

std::vector<std::string> AssetBundleManifest::GetDirectDependencies(std::string_view bundle) const {
    const Bundle* entry = Find(bundle);
    return entry ? entry->dependencies : std::vector<std::string>{};
}

// With a -> [b, c] and b -> [d], the result for a is b, d, c: each dependency is added when first
// reached, and its own are followed before its siblings.
std::vector<std::string> AssetBundleManifest::GetAllDependencies(std::string_view bundle) const {
    std::vector<std::string> all;
    const Bundle* start = Find(bundle);
    if (!start) {
        return all;
    }
    // Seeding with the start keeps it out of the result when a cycle leads back to it.
    std::set<std::string, std::less<>> seen{start->name};
    // An explicit stack: a long dependency chain must not deepen the call stack.
    std::vector<std::pair<const Bundle*, size_t>> stack{{start, 0}};
    while (!stack.empty()) {
        auto& [current, next] = stack.back();
        if (next == current->dependencies.size()) {
            stack.pop_back();
            continue;
        }
        // Advance the position before pushing: emplace_back may reallocate the stack and leave
        // current and next dangling. The dependency reference stays valid, as it points into the
        // manifest.
        const std::string& dependency = current->dependencies[next++];
        if (seen.insert(dependency).second) {
            all.push_back(dependency);
            // Find cannot return null here, because the constructor requires each dependency to be
            // a listed bundle.
            stack.emplace_back(Find(dependency), 0);
        }
    }
    return all;
}

Json AssetBundleManifest::ToJson() const {
    Json bundles = Json::array();
    for (const auto& bundle : m_bundles) {
        Json entry = Json::object();
        entry["name"] = bundle.name;
        entry["dependencies"] = bundle.dependencies;
        bundles.push_back(std::move(entry));
    }
    Json json = Json::object();
    json["bundles"] = std::move(bundles);
    return json;
}

std::shared_ptr<AssetBundleManifest> AssetBundleManifest::FromJson(std::string name,
                                                                   const Json& json) {
    RequireObject(json, "a manifest");
    auto list = json.find("bundles");
    if (list == json.end() || !list->is_array()) {
        throw FormatError("a manifest needs a 'bundles' list");
    }
    std::vector<Bundle> bundles;
    for (const auto& entry : *list) {
        RequireObject(entry, "a manifest entry");
        Bundle bundle;
        bundle.name = ReadString(entry, "name");
        // A missing key means no dependencies; a present value that is not a list is an error,
        // null included.
        if (auto dependencies = entry.find("dependencies"); dependencies != entry.end()) {
            if (!dependencies->is_array()) {
                throw FormatError("the dependencies of '" + bundle.name + "' must be a list");
            }
            for (const auto& dependency : *dependencies) {
                if (!dependency.is_string()) {
                    throw FormatError("the dependencies of '" + bundle.name +
                                      "' must be bundle names");
                }
                bundle.dependencies.push_back(dependency.get<std::string>());
            }
        }
        bundles.push_back(std::move(bundle));
    }
    // The constructor reports bad lists as ArgumentError, but here the fault lies in the parsed
    // data, so callers get FormatError with the same message.
    try {
        return std::make_shared<AssetBundleManifest>(std::move(name), std::move(bundles));
    } catch (const ArgumentError& error) {
        throw FormatError(error.what());
    }
}

}  // namespace engine
