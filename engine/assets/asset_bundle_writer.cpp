/*
 * Collects assets as named byte strings in memory and lays them out as one bundle: header, index,
 * then asset bytes in the order they were added. The typed Add methods turn their input into bytes
 * and pass through Add, which enforces the naming rules. ToBytes leaves the writer unchanged, so
 * more can be added and the bundle written again.
 */
#include "engine/assets/asset_bundle_writer.h"

#include <cstdio>
#include <filesystem>
#include <fstream>

#include "engine/assets/asset_bundle_manifest.h"
#include "engine/assets/bundle_format.h"
#include "engine/assets/data_asset.h"
#include "engine/assets/texture2d.h"
#include "engine/core/ascii.h"
#include "engine/core/errors.h"

namespace engine {

AssetBundleWriter::AssetBundleWriter(std::string bundleName) : m_name(std::move(bundleName)) {
    if (m_name.empty()) {
        throw ArgumentError("a bundle needs a name");
    }
}

AssetBundleWriter& AssetBundleWriter::AddDependency(std::string bundleName) {
    if (bundleName.empty()) {
        throw ArgumentError("bundle '" + m_name + "': a dependency needs a name");
    }
    m_dependencies.push_back(std::move(bundleName));
    return *this;
}

// Names clash without regard to ASCII case, but only within a type: "Hero" and "hero" cannot both
// be textures, while a texture and a text may share the name.
AssetBundleWriter& AssetBundleWriter::Add(std::string name, AssetType type, std::string bytes) {
    if (name.empty()) {
        throw ArgumentError("bundle '" + m_name + "': an asset needs a name");
    }
    std::string key = LowerAscii(name);
    for (const auto& asset : m_assets) {
        if (asset.type == type && LowerAscii(asset.name) == key) {
            throw ArgumentError("bundle '" + m_name + "' already has a " +
                                std::string(AssetTypeName(type)) + " named '" + asset.name + "'");
        }
    }
    m_assets.push_back({std::move(name), type, std::move(bytes)});
    return *this;
}

AssetBundleWriter& AssetBundleWriter::AddText(std::string name, std::string bytes) {
    return Add(std::move(name), AssetType::Text, std::move(bytes));
}

AssetBundleWriter& AssetBundleWriter::AddPng(std::string name, std::string png) {
    return Add(std::move(name), AssetType::Texture2D, std::move(png));
}

// Encoded at once, so later changes to the texture do not reach the bundle.
AssetBundleWriter& AssetBundleWriter::AddTexture(std::string name, const Texture2D& texture) {
    return Add(std::move(name), AssetType::Texture2D, texture.EncodeToPng());
}

AssetBundleWriter& AssetBundleWriter::AddJson(std::string name, AssetType type,
                                              const Json& description) {
    return Add(std::move(name), type, description.dump());
}

AssetBundleWriter& AssetBundleWriter::AddData(const DataAsset& data) {
    return Add(data.Name(), AssetType::Data, data.Serialize());
}

// The name is fixed, so a second manifest in the same bundle is refused by Add as a duplicate.
AssetBundleWriter& AssetBundleWriter::AddManifest(const AssetBundleManifest& manifest) {
    return Add("AssetBundleManifest", AssetType::Manifest, manifest.ToJson().dump());
}

std::string AssetBundleWriter::ToBytes() const {
    detail::BundleIndex index;
    index.name = m_name;
    index.dependencies = m_dependencies;
    for (const auto& asset : m_assets) {
        index.entries.push_back({asset.name, {}, asset.type, 0, asset.bytes.size()});
    }
    // Offsets are fixed-width, so the index's size is known before they are.
    std::uint64_t indexLength = detail::EncodeIndex(index).size();
    // Offsets count from the start of the file. If header and index take 200 bytes, assets of 50
    // and 30 bytes start at 200 and 250, and offset ends at 280, the full file size.
    std::uint64_t offset = detail::kBundleHeaderSize + indexLength;
    for (auto& entry : index.entries) {
        entry.offset = offset;
        offset += entry.length;
    }
    // Encoded again now that the offsets are filled in; the checksum in the header must cover
    // these final bytes.
    std::string indexBytes = detail::EncodeIndex(index);
    detail::BundleHeader header{detail::kBundleHeaderSize, indexBytes.size(),
                                detail::Crc32(indexBytes)};
    std::string file = detail::EncodeHeader(header);
    file.reserve(static_cast<size_t>(offset));
    file += indexBytes;
    // Must follow the order of index.entries, or the offsets would point at the wrong assets.
    for (const auto& asset : m_assets) {
        file += asset.bytes;
    }
    return file;
}

void AssetBundleWriter::WriteFile(const std::string& path) const {
    std::string bytes = ToBytes();
    // Written beside the target and renamed at the end, so a failed write leaves an existing
    // bundle at path untouched.
    std::string temporary = path + ".writing";
    {
        std::ofstream out(temporary, std::ios::binary | std::ios::trunc);
        out.write(bytes.data(), static_cast<std::streamsize>(bytes.size()));
        // Closing flushes buffered data, so the check comes after it; a failed open, write or
        // flush all show up there.
        out.close();
        if (!out) {
            std::remove(temporary.c_str());
            throw IoError("cannot write bundle file '" + path + "'");
        }
    }
    std::error_code error;
    std::filesystem::rename(temporary, path, error);
    if (error) {
        std::remove(temporary.c_str());
        throw IoError("cannot write bundle file '" + path + "': " + error.message());
    }
}

}  // namespace engine
