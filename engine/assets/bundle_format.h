#pragma once

// The asset-bundle file format (docs/asset-bundle-format.md): encoding and checked decoding of
// its header and index, and the byte sources a bundle reads from. Internal to engine/assets.

#include <cstdint>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "engine/assets/asset_type.h"

namespace engine::detail {

inline constexpr std::string_view kBundleMagic{"TSLBNDL\x1a", 8};
inline constexpr std::uint32_t kBundleVersion = 1;
inline constexpr std::size_t kBundleHeaderSize = 40;

struct BundleHeader {
    std::uint64_t indexOffset = 0;
    std::uint64_t indexLength = 0;
    std::uint32_t indexCrc = 0;
};

struct BundleEntry {
    std::string name;
    std::string key;  // the name in lower case, for look-ups
    AssetType type = AssetType::Text;
    std::uint64_t offset = 0;
    std::uint64_t length = 0;
};

struct BundleIndex {
    std::string name;
    std::vector<std::string> dependencies;
    std::vector<BundleEntry> entries;
};

// CRC-32 as zlib computes it.
std::uint32_t Crc32(std::string_view bytes);

std::string EncodeHeader(const BundleHeader& header);
std::string EncodeIndex(const BundleIndex& index);

// Both throw FormatError "asset bundle <label>: <problem>" for anything out of shape or out of
// the file's bounds, so nothing is ever read beyond what the file holds.
BundleHeader ParseHeader(std::string_view bytes, std::uint64_t fileSize, std::string_view label);
BundleIndex ParseIndex(std::string_view bytes, const BundleHeader& header, std::uint64_t fileSize,
                       std::string_view label);

// Bytes of an opened bundle. Reads are safe from several threads at once.
class BundleSource {
  public:
    virtual ~BundleSource() = default;
    virtual std::uint64_t Size() const = 0;
    // Throws IoError when the bytes cannot be read (a file cut short after it was opened).
    virtual std::string Read(std::uint64_t offset, std::uint64_t length) const = 0;
};

// Throws IoError when the file cannot be opened or is not a regular file.
std::unique_ptr<BundleSource> OpenFileSource(const std::string& path);
std::unique_ptr<BundleSource> MemorySource(std::string bytes);

}  // namespace engine::detail
