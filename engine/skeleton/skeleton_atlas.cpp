/*
 * Turns a JSON description into texture pages and named pixel rectangles, and finds a rectangle by
 * its name. FromJson reads the pages first, because each region is checked against the page count
 * and the size of its page's texture. A problem it finds is thrown with the place where it sits,
 * so a caller gets a complete atlas or none. The constructor takes its lists as they are; the
 * checks live in FromJson alone.
 */
#include "engine/skeleton/skeleton_atlas.h"

#include <utility>

#include "engine/core/errors.h"
#include "engine/render/draw_list.h"
#include "engine/skeleton/skeleton_json.h"

namespace engine {

SkeletonAtlas::SkeletonAtlas(std::vector<SkeletonAtlasPage> pages,
                             std::vector<SkeletonAtlasRegion> regions)
    : m_pages(std::move(pages)), m_regions(std::move(regions)) {}

SkeletonAtlas SkeletonAtlas::FromJson(const Json& json, const AssetResolver& resolve) {
    using namespace skeleton_json;
    Place place("atlas");
    RequireKeys(json, place, {"pages", "regions"});
    std::vector<SkeletonAtlasPage> pages;
    const Json& pageList = RequireArray(json, "pages", place);
    if (pageList.empty()) {
        throw place.Error("'pages' must name at least one Texture2D");
    }
    for (size_t i = 0; i < pageList.size(); ++i) {
        Place at = place.Index("pages", i);
        if (!pageList[i].is_string() || pageList[i].get<std::string>().empty()) {
            throw at.Error("must name a Texture2D");
        }
        std::string name = pageList[i].get<std::string>();
        // An empty resolver, a null result and an asset of another type all end up as null here
        // and share the error below.
        auto texture = std::dynamic_pointer_cast<Texture2D>(
            resolve ? resolve(name, AssetType::Texture2D) : nullptr);
        if (!texture) {
            throw at.Error("the Texture2D '" + name + "' it refers to is not in the bundle");
        }
        auto material = std::make_shared<Material>(name, nullptr);
        material->SetTexture(kMainTextureName, texture);
        pages.push_back({std::move(texture), std::move(material)});
    }
    std::vector<SkeletonAtlasRegion> regions;
    const Json& regionList = RequireArray(json, "regions", place);
    for (size_t i = 0; i < regionList.size(); ++i) {
        const Json& entry = regionList[i];
        Place at = place.Index("regions", i);
        RequireKeys(entry, at, {"name", "page", "x", "y", "width", "height"});
        SkeletonAtlasRegion region;
        region.name = RequireName(entry, "name", at);
        // From here on errors carry the region's name as well, as in "atlas: regions[3] 'arm':
        // ...".
        at = at.Named(region.name);
        // FindRegion returns the first match, so a second region of the same name could never be
        // reached.
        for (const SkeletonAtlasRegion& earlier : regions) {
            if (earlier.name == region.name) {
                throw at.Error("a second region of that name");
            }
        }
        // ReadIndex refuses negative numbers, so only the upper bound is left to check. A region
        // without 'page' lies on page 0.
        region.page = ReadIndex(entry, "page", at, 0);
        if (region.page >= static_cast<int>(pages.size())) {
            throw at.Error("'page' " + std::to_string(region.page) + " is not a page of the atlas");
        }
        region.x = ReadIndex(entry, "x", at, 0);
        region.y = ReadIndex(entry, "y", at, 0);
        // The fallback of -1 makes a missing size fail the same test as a size of 0.
        region.width = ReadIndex(entry, "width", at, -1);
        region.height = ReadIndex(entry, "height", at, -1);
        if (region.width <= 0 || region.height <= 0) {
            throw at.Error("needs a 'width' and 'height' above 0");
        }
        // The sums are made in 64 bits, since two large ints could overflow. On a page 128 wide, x
        // 100 with width 28 just fits and x 101 does not.
        const Texture2D& page = *pages[static_cast<size_t>(region.page)].texture;
        if (static_cast<long long>(region.x) + region.width > page.Width() ||
            static_cast<long long>(region.y) + region.height > page.Height()) {
            throw at.Error("leaves its page (" + std::to_string(page.Width()) + " x " +
                           std::to_string(page.Height()) + " pixels)");
        }
        regions.push_back(std::move(region));
    }
    return SkeletonAtlas(std::move(pages), std::move(regions));
}

// The pointer leads into m_regions, so it is good only while this atlas lives and its list is not
// replaced.
const SkeletonAtlasRegion* SkeletonAtlas::FindRegion(std::string_view name) const {
    for (const SkeletonAtlasRegion& region : m_regions) {
        if (region.name == name) {
            return &region;
        }
    }
    return nullptr;
}

}  // namespace engine
