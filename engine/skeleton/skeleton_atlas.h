#pragma once

#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "engine/assets/asset_type.h"
#include "engine/assets/json_values.h"
#include "engine/assets/material.h"
#include "engine/assets/texture2d.h"
#include "engine/core/math.h"

namespace engine {

// One page of a skeleton atlas: its texture and the material the skeleton draws it with (the
// default UI shader with the page as its main texture).
struct SkeletonAtlasPage {
    std::shared_ptr<Texture2D> texture;
    std::shared_ptr<Material> material;
};

// A named rectangle of a page, in the page's pixels (origin at the bottom-left pixel).
struct SkeletonAtlasRegion {
    std::string name;
    int page = 0;
    int x = 0, y = 0, width = 0, height = 0;
};

// The pictures a skeleton's attachments are cut from: pages and a region table (see
// docs/skeleton-format.md).
class SkeletonAtlas {
  public:
    SkeletonAtlas() = default;
    SkeletonAtlas(std::vector<SkeletonAtlasPage> pages, std::vector<SkeletonAtlasRegion> regions);

    // Reads the atlas description; `resolve` supplies the page textures by name. Throws
    // FormatError naming the place ("regions[3] 'arm': ...") for a bad description, a page
    // that cannot be resolved and a region that leaves its page.
    static SkeletonAtlas FromJson(const Json& json, const AssetResolver& resolve);

    const std::vector<SkeletonAtlasPage>& Pages() const { return m_pages; }
    const std::vector<SkeletonAtlasRegion>& Regions() const { return m_regions; }
    // Null when there is no region of that name.
    const SkeletonAtlasRegion* FindRegion(std::string_view name) const;

  private:
    std::vector<SkeletonAtlasPage> m_pages;
    std::vector<SkeletonAtlasRegion> m_regions;
};

}  // namespace engine
