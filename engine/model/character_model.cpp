/*
 * Turns a parsed JSON description into a finished CharacterModel, or throws at the first problem
 * with the path to where it sits. FromJson works top down, and the order matters: pages come first
 * because drawables need the page count, the stacked positions and the final texture size, and
 * parameters come before the blink list and the keyforms, which name them and are stored as
 * indices. The small helpers each check one kind of value and take the place text used in the
 * error. Running budgets for vertices and triangle indices are shared by the whole model and are
 * lowered as arrays are read.
 */
#include "engine/model/character_model.h"
#include "engine/core/index_of.h"

#include <algorithm>
#include <cmath>
#include <cstring>
#include <initializer_list>
#include <limits>
#include <set>
#include <utility>

#include "engine/assets/texture2d.h"
#include "engine/core/errors.h"

namespace engine {
namespace {

// Problems are reported with the path to their place: "drawables[2] 'eye_l': uvs[5]".
[[noreturn]] void Fail(const std::string& place, const std::string& problem) {
    // An empty place stands for the top level of the description, so the problem is then reported
    // without a prefix.
    throw FormatError(place.empty() ? problem : place + ": " + problem);
}

// Builds the path of a key inside an object: "drawables[2]" and "uvs" give "drawables[2].uvs",
// while at the top level the key stands alone without a leading dot.
std::string Member(const std::string& place, std::string_view key) {
    return place.empty() ? std::string(key) : place + "." + std::string(key);
}

std::string Element(const std::string& place, size_t index) {
    return place + "[" + std::to_string(index) + "]";
}

// Refuses keys outside the list. Without this, a misspelt optional key would go unnoticed and its
// default would be used instead.
void AllowKeys(const Json& object, const std::string& place,
               std::initializer_list<std::string_view> keys) {
    for (const auto& [key, value] : object.items()) {
        if (std::find(keys.begin(), keys.end(), key) == keys.end()) {
            Fail(place, "unknown key '" + key + "'");
        }
    }
}

// Returns a reference into `object`, not a copy, so the result is usable only while the JSON it
// came from is alive.
const Json& Required(const Json& object, const std::string& place, std::string_view key) {
    auto found = object.find(key);
    if (found == object.end()) {
        Fail(place, "'" + std::string(key) + "' is missing");
    }
    return *found;
}

const Json& RequireArray(const Json& value, const std::string& place) {
    if (!value.is_array()) {
        Fail(place, "must be an array");
    }
    return value;
}

// Reads the value as a double and checks it before narrowing. A number such as 1e300 is finite as
// a double but does not fit a float, so it is refused here. Callers can therefore compare the
// result without thinking of NaN or infinity.
float Number(const Json& value, const std::string& place) {
    if (!value.is_number()) {
        Fail(place, "must be a number");
    }
    double number = value.get<double>();
    if (!std::isfinite(number) || std::fabs(number) > std::numeric_limits<float>::max()) {
        Fail(place, "must be a finite number");
    }
    return static_cast<float>(number);
}

// The fallback applies only when the key is absent. A key that is present with a wrong value, null
// included, still fails in Number.
float NumberOr(const Json& object, const std::string& place, std::string_view key, float fallback) {
    auto found = object.find(key);
    return found == object.end() ? fallback : Number(*found, Member(place, key));
}

// Both bounds are inclusive. A number written with a fraction, even 2.0, is stored as floating
// point and refused. The unsigned check has to come before the conversion: 18446744073709551615
// would turn into -1, which lies inside a range such as the draw order's -1000000 to 1000000 and
// would be accepted.
long long Integer(const Json& value, const std::string& place, long long low, long long high) {
    if (!value.is_number_integer()) {
        Fail(place, "must be a whole number");
    }
    // An unsigned value above the signed range reads as negative; check it as what it is.
    if (value.is_number_unsigned() &&
        value.get<std::uint64_t>() >
            static_cast<std::uint64_t>(std::numeric_limits<long long>::max())) {
        Fail(place, "must lie between " + std::to_string(low) + " and " + std::to_string(high));
    }
    long long number = value.get<long long>();
    if (number < low || number > high) {
        Fail(place, "must lie between " + std::to_string(low) + " and " + std::to_string(high));
    }
    return number;
}

std::string Text(const Json& value, const std::string& place) {
    if (!value.is_string()) {
        Fail(place, "must be a text");
    }
    std::string text = value.get<std::string>();
    if (text.empty()) {
        Fail(place, "must not be empty");
    }
    return text;
}

// A flat array [x0, y0, x1, y1, ...] of points.
std::vector<Vector2> Points(const Json& value, const std::string& place, int& budget) {
    RequireArray(value, place);
    if (value.size() % 2 != 0) {
        Fail(place, "must hold an x and a y for every vertex (an even count of numbers)");
    }
    size_t count = value.size() / 2;
    // The count is held against what is left of the budget before anything is reserved, so an
    // oversized array costs no memory here. The check also keeps the subtraction below from taking
    // the budget under zero, which the cast to size_t relies on at the next call.
    if (count > static_cast<size_t>(budget)) {
        Fail(place, "the model has more than " + std::to_string(CharacterModel::kMaxVertices) +
                        " vertices in all");
    }
    budget -= static_cast<int>(count);
    std::vector<Vector2> points;
    points.reserve(count);
    for (size_t i = 0; i < count; ++i) {
        // Errors name the position in the flat array, not the point: the y of point 3 is reported
        // as element 7.
        points.push_back({Number(value[2 * i], Element(place, 2 * i)),
                          Number(value[2 * i + 1], Element(place, 2 * i + 1))});
    }
    return points;
}

// A source page and its place in the stack. FromJson creates it with top 0, CombinePages fills in
// the real row, and FromJson reads it again when it moves the uvs.
struct Page {
    std::shared_ptr<Texture2D> texture;
    int top = 0;  // the first row of its region in the combined texture, padding included
};

// Stacks the pages bottom to top, each inside a border of its own edge pixels.
std::shared_ptr<Texture2D> CombinePages(const std::string& name, std::vector<Page>& pages) {
    constexpr int pad = CharacterModel::kPagePadding;
    std::int64_t width = 0;
    std::int64_t height = 0;
    // Lays out the stack before any pixel is touched. With a padding of 2, pages of 100x50 and
    // 60x30 get a width of max(104, 64) = 104, tops at rows 0 and 54, and a total height of 54 +
    // 34 = 88. The height is checked after each page, so the next page's top fits an int.
    for (Page& page : pages) {
        width = std::max<std::int64_t>(width, page.texture->Width() + 2 * pad);
        page.top = static_cast<int>(height);
        height += page.texture->Height() + 2 * pad;
        if (height > Texture2D::kMaxSize) {
            Fail("pages", "the pages stacked are more than " + std::to_string(Texture2D::kMaxSize) +
                              " pixels high");
        }
    }
    // Both factors are 64-bit, so the product is formed without overflowing an int, and it is
    // checked before the combined texture is allocated.
    if (width * height > Texture2D::kMaxDecodedPixelCount) {
        Fail("pages", "the pages together hold more than " +
                          std::to_string(Texture2D::kMaxDecodedPixelCount) + " pixels");
    }
    auto combined = std::make_shared<Texture2D>(name + " pages", static_cast<int>(width),
                                                static_cast<int>(height));
    std::span<std::uint8_t> out = combined->MutablePixels();
    for (const Page& page : pages) {
        const Texture2D& source = *page.texture;
        std::span<const std::uint8_t> in = source.Pixels();
        const int w = source.Width();
        const int h = source.Height();
        // A page without pixels has no edge to repeat, and the clamps below would get an upper
        // bound of -1 under their lower bound of 0. Its rows in the stack stay reserved.
        if (w == 0 || h == 0) {
            continue;
        }
        // Runs over the page and its border in one pass; clamping the source position makes the
        // border repeat the nearest edge pixel. For y = -2 the source row is 0 and the target row
        // is top + 2 - 2 = top, so the target never goes negative before it becomes a size_t.
        for (int y = -pad; y < h + pad; ++y) {
            const int sy = std::clamp(y, 0, h - 1);
            const size_t row = static_cast<size_t>(page.top + pad + y) * width;
            for (int x = -pad; x < w + pad; ++x) {
                const int sx = std::clamp(x, 0, w - 1);
                // Offsets are counted in pixels up to here and multiplied by 4 at the end, as a
                // pixel takes four bytes in both textures.
                std::memcpy(&out[(row + static_cast<size_t>(pad + x)) * 4],
                            &in[(static_cast<size_t>(sy) * w + sx) * 4], 4);
            }
        }
    }
    return combined;
}

}  // namespace

// FromJson also calls this while the list is still growing, where it sees just the parameters read
// so far; that is how a repeated id is found.
int CharacterModel::FindParameter(std::string_view id) const {
    return IndexOfField(m_parameters, &ModelParameter::id, id);
}

// FromJson refuses repeated names, so at most one drawable can match.
int CharacterModel::FindDrawable(std::string_view name) const {
    return IndexOfField(m_drawables, &ModelDrawableData::name, name);
}

// The model is filled in place and handed out only by the last line. When a check throws on the
// way, the shared pointer releases the half-built model and the caller gets nothing.
std::shared_ptr<CharacterModel> CharacterModel::FromJson(std::string name, const Json& json,
                                                         const AssetResolver& resolve) {
    if (!json.is_object()) {
        Fail("", "a model description must be a JSON object");
    }
    AllowKeys(json, "",
              {"version", "size", "pages", "parameters", "eyeBlinkParameters", "drawables"});
    long long version =
        Integer(Required(json, "", "version"), "version", 0, std::numeric_limits<int>::max());
    if (version != kFormatVersion) {
        Fail("version", "version " + std::to_string(version) +
                            " is not supported (this runtime reads version " +
                            std::to_string(kFormatVersion) + ")");
    }
    // The constructor is private, so std::make_shared cannot reach it and the object is created
    // with new. `name` is moved away here; later code has to ask the model for its name.
    std::shared_ptr<CharacterModel> model(new CharacterModel(std::move(name)));

    const Json& size = RequireArray(Required(json, "", "size"), "size");
    if (size.size() != 2) {
        Fail("size", "must be [width, height]");
    }
    model->m_size = {Number(size[0], "size[0]"), Number(size[1], "size[1]")};
    if (model->m_size.x <= 0 || model->m_size.y <= 0) {
        Fail("size", "width and height must be above 0");
    }

    const Json& pageNames = RequireArray(Required(json, "", "pages"), "pages");
    if (pageNames.empty() || pageNames.size() > static_cast<size_t>(kMaxPages)) {
        Fail("pages", "must name 1 to " + std::to_string(kMaxPages) + " Texture2D assets");
    }
    std::vector<Page> pages;
    for (size_t i = 0; i < pageNames.size(); ++i) {
        std::string place = Element("pages", i);
        std::string page = Text(pageNames[i], place);
        // The cast gives null both when the resolver returns null and when the asset is of another
        // type, so one check covers the two cases.
        auto texture = std::dynamic_pointer_cast<Texture2D>(resolve(page, AssetType::Texture2D));
        if (!texture) {
            Fail(place, "the Texture2D '" + page + "' it names is not in the bundle");
        }
        pages.push_back({std::move(texture), 0});
    }
    model->m_pageCount = static_cast<int>(pages.size());
    // A single page is shared as it is, without padding or a copy. The uv code further down tests
    // the same page count and leaves the uvs unmoved in that case; the two tests must stay in
    // step.
    if (pages.size() == 1) {
        model->m_texture = pages[0].texture;
    } else {
        model->m_texture = CombinePages(model->Name(), pages);
    }

    if (auto parameters = json.find("parameters"); parameters != json.end()) {
        RequireArray(*parameters, "parameters");
        if (parameters->size() > static_cast<size_t>(kMaxParameters)) {
            Fail("parameters", "at most " + std::to_string(kMaxParameters) + " parameters");
        }
        for (size_t i = 0; i < parameters->size(); ++i) {
            const Json& entry = (*parameters)[i];
            std::string place = Element("parameters", i);
            if (!entry.is_object()) {
                Fail(place, "must be an object");
            }
            AllowKeys(entry, place, {"id", "min", "max", "default"});
            ModelParameter parameter;
            parameter.id = Text(Required(entry, place, "id"), Member(place, "id"));
            // From here on errors carry the id as well as the index, as in "parameters[3]
            // 'smile'".
            place += " '" + parameter.id + "'";
            if (model->FindParameter(parameter.id) >= 0) {
                Fail(place, "the id is taken by an earlier parameter");
            }
            parameter.minimum = NumberOr(entry, place, "min", 0);
            parameter.maximum = NumberOr(entry, place, "max", 1);
            // Equal limits are refused too. The defaults take part in the check: an entry that
            // gives only a 'min' of 2 fails, because 'max' is then 1.
            if (!(parameter.minimum < parameter.maximum)) {
                Fail(place, "'min' must be below 'max'");
            }
            // Falls back to the minimum, not to zero, so an omitted default lies in the range
            // whatever the limits are.
            parameter.defaultValue = NumberOr(entry, place, "default", parameter.minimum);
            if (parameter.defaultValue < parameter.minimum ||
                parameter.defaultValue > parameter.maximum) {
                Fail(Member(place, "default"), "must lie between 'min' and 'max'");
            }
            model->m_parameters.push_back(std::move(parameter));
        }
    }

    if (auto blink = json.find("eyeBlinkParameters"); blink != json.end()) {
        RequireArray(*blink, "eyeBlinkParameters");
        for (size_t i = 0; i < blink->size(); ++i) {
            std::string place = Element("eyeBlinkParameters", i);
            std::string id = Text((*blink)[i], place);
            int index = model->FindParameter(id);
            if (index < 0) {
                Fail(place, "there is no parameter '" + id + "'");
            }
            // Compares the resolved indices. Ids are unique by now, so an equal index means the
            // same id was listed before.
            if (std::find(model->m_eyeBlinkParameters.begin(), model->m_eyeBlinkParameters.end(),
                          index) != model->m_eyeBlinkParameters.end()) {
                Fail(place, "'" + id + "' is listed twice");
            }
            model->m_eyeBlinkParameters.push_back(index);
        }
    }

    const Json& drawables = RequireArray(Required(json, "", "drawables"), "drawables");
    if (drawables.size() > static_cast<size_t>(kMaxDrawables)) {
        Fail("drawables", "at most " + std::to_string(kMaxDrawables) + " drawables");
    }
    // Declared outside the loop on purpose: the limits hold for the model as a whole, so many
    // small drawables are stopped just as one huge one is.
    int vertexBudget = kMaxVertices;
    int indexBudget = kMaxIndices;
    std::set<std::string> names;
    for (size_t i = 0; i < drawables.size(); ++i) {
        const Json& entry = drawables[i];
        std::string place = Element("drawables", i);
        if (!entry.is_object()) {
            Fail(place, "must be an object");
        }
        AllowKeys(entry, place,
                  {"id", "page", "order", "opacity", "vertices", "uvs", "triangles", "keyforms"});
        ModelDrawableData drawable;
        drawable.name = Text(Required(entry, place, "id"), Member(place, "id"));
        place += " '" + drawable.name + "'";
        if (!names.insert(drawable.name).second) {
            Fail(place, "the id is taken by an earlier drawable");
        }
        if (auto page = entry.find("page"); page != entry.end()) {
            // The upper bound is what makes the lookup in `pages` below valid. Without a "page"
            // key the drawable stays on page 0, which exists because at least one page is
            // required.
            drawable.page =
                static_cast<int>(Integer(*page, Member(place, "page"), 0, model->m_pageCount - 1));
        }
        if (auto order = entry.find("order"); order != entry.end()) {
            drawable.drawOrder =
                static_cast<int>(Integer(*order, Member(place, "order"), -1000000, 1000000));
        }
        drawable.opacity = NumberOr(entry, place, "opacity", 1);
        if (drawable.opacity < 0 || drawable.opacity > 1) {
            Fail(Member(place, "opacity"), "must lie between 0 and 1");
        }
        drawable.positions =
            Points(Required(entry, place, "vertices"), Member(place, "vertices"), vertexBudget);
        // The uvs, the triangle indices and the shapes in the keyforms are all held to this count.
        // It may be zero, as long as the drawable then lists no triangles.
        const size_t vertexCount = drawable.positions.size();
        std::vector<Vector2> uvs =
            Points(Required(entry, place, "uvs"), Member(place, "uvs"), vertexBudget);
        if (uvs.size() != vertexCount) {
            Fail(Member(place, "uvs"), "has " + std::to_string(uvs.size()) + " points for " +
                                           std::to_string(vertexCount) + " vertices");
        }
        const Page& page = pages[static_cast<size_t>(drawable.page)];
        const float atlasWidth = static_cast<float>(model->m_texture->Width());
        const float atlasHeight = static_cast<float>(model->m_texture->Height());
        for (size_t v = 0; v < uvs.size(); ++v) {
            Vector2 uv = uvs[v];
            // Once pages are stacked, a uv outside its own page could land on a neighbour's
            // pixels, so nothing beyond the edges is accepted.
            if (uv.x < 0 || uv.x > 1 || uv.y < 0 || uv.y > 1) {
                Fail(Element(Member(place, "uvs"), 2 * v), "uvs must lie between 0 and 1");
            }
            if (pages.size() > 1) {
                const float w = static_cast<float>(page.texture->Width());
                const float h = static_cast<float>(page.texture->Height());
                // Moves a uv from its page to the combined texture: scale to the page's pixels,
                // add the offset past the padding, divide by the whole size. For a 60x30 page at
                // top 54 in a 104x88 texture, (0.5, 0.5) becomes (2 + 30) / 104 = 0.308 and (56 +
                // 15) / 88 = 0.807.
                uv = {(kPagePadding + uv.x * w) / atlasWidth,
                      (static_cast<float>(page.top + kPagePadding) + uv.y * h) / atlasHeight};
            }
            drawable.uvs.push_back(uv);
        }
        const Json& triangles =
            RequireArray(Required(entry, place, "triangles"), Member(place, "triangles"));
        if (triangles.size() % 3 != 0) {
            Fail(Member(place, "triangles"), "must hold three vertex indices for every triangle");
        }
        // Checked against the remaining budget before the reserve below, so the count in the file
        // cannot force a large allocation.
        if (triangles.size() > static_cast<size_t>(indexBudget)) {
            Fail(Member(place, "triangles"), "the model has more than " +
                                                 std::to_string(kMaxIndices) +
                                                 " triangle indices in all");
        }
        indexBudget -= static_cast<int>(triangles.size());
        drawable.triangles.reserve(triangles.size());
        for (size_t t = 0; t < triangles.size(); ++t) {
            std::string at = Element(Member(place, "triangles"), t);
            // With no vertices the allowed range would be 0 to -1, and the message from Integer
            // would make no sense, so this case gets its own.
            if (vertexCount == 0) {
                Fail(at, "the drawable has no vertices");
            }
            drawable.triangles.push_back(static_cast<std::uint32_t>(
                Integer(triangles[t], at, 0, static_cast<long long>(vertexCount) - 1)));
        }

        if (auto keyforms = entry.find("keyforms"); keyforms != entry.end()) {
            std::string keyPlace = Member(place, "keyforms");
            if (!keyforms->is_object()) {
                Fail(keyPlace, "must be an object");
            }
            AllowKeys(*keyforms, keyPlace, {"parameter", "keys"});
            std::string id =
                Text(Required(*keyforms, keyPlace, "parameter"), Member(keyPlace, "parameter"));
            // Stored as an index, which stays right because no parameter is added or removed after
            // this point.
            drawable.parameter = model->FindParameter(id);
            if (drawable.parameter < 0) {
                Fail(Member(keyPlace, "parameter"), "there is no parameter '" + id + "'");
            }
            const Json& keys =
                RequireArray(Required(*keyforms, keyPlace, "keys"), Member(keyPlace, "keys"));
            if (keys.empty() || keys.size() > static_cast<size_t>(kMaxKeyforms)) {
                Fail(Member(keyPlace, "keys"),
                     "must hold 1 to " + std::to_string(kMaxKeyforms) + " keys");
            }
            for (size_t k = 0; k < keys.size(); ++k) {
                std::string at = Element(Member(keyPlace, "keys"), k);
                const Json& key = keys[k];
                if (!key.is_object()) {
                    Fail(at, "must be an object");
                }
                AllowKeys(key, at, {"value", "opacity", "vertices"});
                ModelKeyform keyform;
                keyform.value = Number(Required(key, at, "value"), Member(at, "value"));
                // Written as a negated "greater than" so that equal values fail as well: no two
                // keys of a drawable share a value, and the list is sorted without a sorting step.
                // The first key has nothing to be compared with.
                if (!drawable.keyforms.empty() &&
                    !(keyform.value > drawable.keyforms.back().value)) {
                    Fail(Member(at, "value"), "key values must rise from key to key");
                }
                // A key without an opacity takes the drawable's own, not 1, so the drawable's
                // opacity has to be read before its keyforms.
                keyform.opacity = NumberOr(key, at, "opacity", drawable.opacity);
                if (keyform.opacity < 0 || keyform.opacity > 1) {
                    Fail(Member(at, "opacity"), "must lie between 0 and 1");
                }
                if (auto vertices = key.find("vertices"); vertices != key.end()) {
                    keyform.positions = Points(*vertices, Member(at, "vertices"), vertexBudget);
                    if (keyform.positions.size() != vertexCount) {
                        Fail(Member(at, "vertices"), "has " +
                                                         std::to_string(keyform.positions.size()) +
                                                         " points for the drawable's " +
                                                         std::to_string(vertexCount) + " vertices");
                    }
                } else {
                    // A key without vertices gets a full copy of the drawable's shape, so it is
                    // charged like one that lists them. Otherwise a short file could multiply its
                    // memory: 16 such keys on a drawable of 1000 vertices hold 16000 positions.
                    // The check comes before the copy for that reason.
                    if (vertexCount > static_cast<size_t>(vertexBudget)) {
                        Fail(at, "the model has more than " + std::to_string(kMaxVertices) +
                                     " vertices in all");
                    }
                    vertexBudget -= static_cast<int>(vertexCount);
                    keyform.positions = drawable.positions;
                }
                drawable.keyforms.push_back(std::move(keyform));
            }
        }
        model->m_drawables.push_back(std::move(drawable));
    }
    return model;
}

}  // namespace engine
