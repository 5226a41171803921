/*
 * Builds a skeleton from JSON and answers lookups by name on the result. FromJson reads the atlas,
 * then has a Reader go through bones, slots, skins and animations in that order, because each step
 * resolves names against the lists filled before it. Names of bones and slots become indices, and
 * pixel lengths become units on the way. Problems are thrown with the place in the JSON where they
 * were found. The SkeletonAsset constructor then checks the bone and slot links again and makes
 * sure a default skin exists.
 */
#include "engine/skeleton/skeleton_asset.h"
#include "engine/core/index_of.h"

#include <cmath>
#include <utility>

#include "engine/core/errors.h"
#include "engine/skeleton/skeleton_json.h"

namespace engine {
namespace {

using skeleton_json::Place;
using skeleton_json::ReadNumber;
using skeleton_json::RequireArray;
using skeleton_json::RequireKeys;
using skeleton_json::RequireName;

// Holds the lists while a skeleton is being read. ReadBones, ReadSlots and ReadSkins fill them,
// and ReadAnimation only looks things up in them. The atlas is held by reference, so it must stay
// in place until the last read is done.
struct Reader {
    const SkeletonAtlas& atlas;
    float unitsPerPixel;
    std::vector<SkeletonBoneData> bones;
    std::vector<SkeletonSlotData> slots;
    std::vector<std::shared_ptr<SkeletonSkin>> skins;

    // Searches only the bones read so far, which ReadBones relies on to reject parents that come
    // later.
    int BoneIndex(std::string_view name) const {
        for (size_t i = 0; i < bones.size(); ++i) {
            if (bones[i].name == name) {
                return static_cast<int>(i);
            }
        }
        return -1;
    }
    int SlotIndex(std::string_view name) const {
        for (size_t i = 0; i < slots.size(); ++i) {
            if (slots[i].name == name) {
                return static_cast<int>(i);
            }
        }
        return -1;
    }
    // Looks through all skins because the one in use is not known at load time. It gives useful
    // answers only once ReadSkins has run.
    bool AnySkinHas(int slot, std::string_view name) const {
        for (const auto& skin : skins) {
            if (skin->GetAttachment(slot, name)) {
                return true;
            }
        }
        return false;
    }

    // Appends bones in file order, so a bone's position in the list is the index that slots,
    // parents and timelines store.
    void ReadBones(const Json& list, const Place& place) {
        for (size_t i = 0; i < list.size(); ++i) {
            const Json& entry = list[i];
            Place at = place.Index("bones", i);
            RequireKeys(entry, at, {"name", "parent", "x", "y", "rotation", "scaleX", "scaleY"});
            SkeletonBoneData bone;
            bone.name = RequireName(entry, "name", at);
            at = at.Named(bone.name);
            // The new bone is not in the list yet, so any match is an earlier bone with the same
            // name.
            if (BoneIndex(bone.name) >= 0) {
                throw at.Error("a second bone of that name");
            }
            std::string parent = skeleton_json::OptionalString(entry, "parent", at);
            // A missing or empty parent leaves the index at -1, which marks a root.
            if (!parent.empty()) {
                // Since only earlier bones can be found, a parent's index is lower than its
                // child's. That rules out cycles and a bone that names itself.
                bone.parent = BoneIndex(parent);
                if (bone.parent < 0) {
                    throw at.Error("the parent '" + parent + "' is not an earlier bone");
                }
            }
            // Only the offsets are lengths in pixels: at 100 pixels per unit, x = 50 becomes 0.5.
            // Rotation and scale are taken as written.
            bone.x = ReadNumber(entry, "x", at, 0) * unitsPerPixel;
            bone.y = ReadNumber(entry, "y", at, 0) * unitsPerPixel;
            bone.rotation = ReadNumber(entry, "rotation", at, 0);
            bone.scaleX = ReadNumber(entry, "scaleX", at, 1);
            bone.scaleY = ReadNumber(entry, "scaleY", at, 1);
            bones.push_back(std::move(bone));
        }
    }

    // Needs the bones to be read already. The setup attachment is stored unchecked here because
    // the skins come later; FromJson checks it after ReadSkins.
    void ReadSlots(const Json& list, const Place& place) {
        for (size_t i = 0; i < list.size(); ++i) {
            const Json& entry = list[i];
            Place at = place.Index("slots", i);
            RequireKeys(entry, at, {"name", "bone", "attachment", "color"});
            SkeletonSlotData slot;
            slot.name = RequireName(entry, "name", at);
            at = at.Named(slot.name);
            if (SlotIndex(slot.name) >= 0) {
                throw at.Error("a second slot of that name");
            }
            std::string bone = RequireName(entry, "bone", at);
            slot.bone = BoneIndex(bone);
            if (slot.bone < 0) {
                throw at.Error("the bone '" + bone + "' is not a bone of the skeleton");
            }
            slot.attachment = skeleton_json::OptionalString(entry, "attachment", at);
            // A slot without a color keeps the default white. An error from ReadColor is thrown
            // again with the slot's place, so the message tells which slot is meant.
            if (auto color = entry.find("color"); color != entry.end()) {
                try {
                    slot.color = ReadColor(*color, "color");
                } catch (const FormatError& error) {
                    throw at.Error(error.what());
                }
            }
            slots.push_back(std::move(slot));
        }
    }

    // Collects what an attachment needs to draw one atlas region: the texture and material of its
    // page, and its rectangle there.
    AttachmentPicture Picture(const std::string& regionName, const Place& at) const {
        const SkeletonAtlasRegion* region = atlas.FindRegion(regionName);
        if (!region) {
            throw at.Error("the atlas has no region '" + regionName + "'");
        }
        const SkeletonAtlasPage& page = atlas.Pages()[static_cast<size_t>(region->page)];
        // The values are matched to the fields of AttachmentPicture by position, so their order
        // here must follow the struct.
        return {region->name, page.texture,  page.material, region->x,
                region->y,    region->width, region->height};
    }

    // Turns a flat number list into vectors, each multiplied by the scale. With scale 0.01, [10,
    // 20, 30, 40] becomes (0.1, 0.2) and (0.3, 0.4).
    std::vector<Vector2> ReadPairs(const Json& entry, std::string_view key, const Place& at,
                                   float scale) const {
        const Json& list = RequireArray(entry, key, at);
        if (list.size() % 2 != 0) {
            throw at.Error("'" + std::string(key) + "' must hold x, y pairs");
        }
        std::vector<Vector2> pairs(list.size() / 2);
        for (size_t i = 0; i < list.size(); ++i) {
            // The type is tested first because get throws the JSON library's own exception for a
            // value that is not a number, and FromJson does not catch that one.
            if (!list[i].is_number() || !std::isfinite(list[i].get<double>())) {
                throw at.Error("'" + std::string(key) + "' must hold finite numbers");
            }
            // Even positions fill x and odd ones y of the same pair: items 2 and 3 both go to pair
            // 1.
            float value = static_cast<float>(list[i].get<double>()) * scale;
            (i % 2 == 0 ? pairs[i / 2].x : pairs[i / 2].y) = value;
        }
        return pairs;
    }

    // Makes a textured rectangle or a mesh, depending on the type. The type defaults to a region
    // and the region name to the attachment's own name, so an empty object shows the region of the
    // same name at its full size.
    std::shared_ptr<SkeletonAttachment> ReadAttachment(const std::string& name, const Json& entry,
                                                       const Place& at) const {
        if (!entry.is_object()) {
            throw at.Error("must be a JSON object");
        }
        std::string type = skeleton_json::OptionalString(entry, "type", at, "region");
        std::string regionName = skeleton_json::OptionalString(entry, "region", at, name);
        if (type == "region") {
            RequireKeys(
                entry, at,
                {"type", "region", "x", "y", "rotation", "scaleX", "scaleY", "width", "height"});
            AttachmentPicture picture = Picture(regionName, at);
            RegionPlacement placement;
            placement.x = ReadNumber(entry, "x", at, 0) * unitsPerPixel;
            placement.y = ReadNumber(entry, "y", at, 0) * unitsPerPixel;
            placement.rotation = ReadNumber(entry, "rotation", at, 0);
            placement.scaleX = ReadNumber(entry, "scaleX", at, 1);
            placement.scaleY = ReadNumber(entry, "scaleY", at, 1);
            // Width and height are given in pixels and default to the region's size, so a region
            // 64 pixels wide measures 0.64 units at 100 pixels per unit. They are read before the
            // picture is moved into the attachment.
            placement.width =
                ReadNumber(entry, "width", at, static_cast<float>(picture.width)) * unitsPerPixel;
            placement.height =
                ReadNumber(entry, "height", at, static_cast<float>(picture.height)) * unitsPerPixel;
            return std::make_shared<PictureAttachment>(name, std::move(picture), placement);
        }
        if (type == "mesh") {
            RequireKeys(entry, at, {"type", "region", "vertices", "uvs", "triangles"});
            AttachmentPicture picture = Picture(regionName, at);
            auto shape = std::make_shared<MeshShape>();
            // Positions are lengths and get scaled to units, while uvs are fractions of the region
            // and keep scale 1. The positions must be read before the triangles, whose indices are
            // checked against their count.
            shape->positions = ReadPairs(entry, "vertices", at, unitsPerPixel);
            shape->pictureUvs = ReadPairs(entry, "uvs", at, 1);
            for (Vector2 uv : shape->pictureUvs) {
                if (uv.x < 0 || uv.x > 1 || uv.y < 0 || uv.y > 1) {
                    throw at.Error("'uvs' must lie from 0 to 1 across the region");
                }
            }
            const Json& triangles = RequireArray(entry, "triangles", at);
            for (const Json& index : triangles) {
                // The order of the tests matters: a negative index is turned away before the cast
                // to unsigned, which would make it a huge number. With 4 vertices, 0 to 3 pass and
                // 4 fails.
                if (!index.is_number_integer() || index.get<std::int64_t>() < 0 ||
                    static_cast<std::uint64_t>(index.get<std::int64_t>()) >=
                        shape->positions.size()) {
                    throw at.Error("'triangles' must hold indices of its vertices");
                }
                shape->triangles.push_back(static_cast<std::uint32_t>(index.get<std::int64_t>()));
            }
            // Equal counts mean that an index checked against the positions is also valid for the
            // uvs.
            if (shape->positions.size() != shape->pictureUvs.size()) {
                throw at.Error("'vertices' and 'uvs' must have as many pairs");
            }
            if (shape->triangles.size() % 3 != 0) {
                throw at.Error("'triangles' must hold three indices a triangle");
            }
            return std::make_shared<ShapeAttachment>(name, std::move(picture), std::move(shape));
        }
        throw at.Error("unknown attachment type '" + type + "' (region or mesh)");
    }

    // Walks three nested objects, from skin name to slot name to attachment name. Slots are stored
    // by index, so ReadSlots must have run.
    void ReadSkins(const Json& skinsJson, const Place& place) {
        for (const auto& [skinName, slotsJson] : skinsJson.items()) {
            Place at = place.Key("skins").Named(skinName);
            if (!slotsJson.is_object()) {
                throw at.Error("must map slot names to attachments");
            }
            auto skin = std::make_shared<SkeletonSkin>(skinName);
            for (const auto& [slotName, attachments] : slotsJson.items()) {
                Place slotAt = at.Key(slotName);
                int slot = SlotIndex(slotName);
                if (slot < 0) {
                    throw slotAt.Error("not a slot of the skeleton");
                }
                if (!attachments.is_object()) {
                    throw slotAt.Error("must map attachment names to attachments");
                }
                for (const auto& [attachmentName, entry] : attachments.items()) {
                    // An empty name means "show nothing" in slots and attachment keys, so an
                    // attachment called that could not be chosen by them.
                    if (attachmentName.empty()) {
                        throw slotAt.Error("an attachment needs a name");
                    }
                    skin->SetAttachment(
                        slot, attachmentName,
                        ReadAttachment(attachmentName, entry, slotAt.Key(attachmentName)));
                }
            }
            skins.push_back(std::move(skin));
        }
    }

    // Reads the keys of one bone timeline with values as written. ReadAnimation converts
    // translations to units afterwards, as this function is static and has no scale.
    static std::vector<BoneKey> ReadBoneKeys(const Json& list, BoneTimeline::Kind kind,
                                             const Place& at) {
        if (!list.is_array() || list.empty()) {
            throw at.Error("must be a list of keys");
        }
        std::vector<BoneKey> keys;
        // A missing component takes the value that leaves the setup pose alone, 1 for scale and 0
        // for translation. A scale key with only x = 2 thus doubles the width and keeps the
        // height.
        float fallback = kind == BoneTimeline::Kind::Scale ? 1.0f : 0.0f;
        for (size_t i = 0; i < list.size(); ++i) {
            Place keyAt = at.Index("keys", i);
            BoneKey key;
            if (kind == BoneTimeline::Kind::Rotate) {
                RequireKeys(list[i], keyAt, {"time", "angle"});
                key.x = ReadNumber(list[i], "angle", keyAt, 0);
            } else {
                RequireKeys(list[i], keyAt, {"time", "x", "y"});
                key.x = ReadNumber(list[i], "x", keyAt, fallback);
                key.y = ReadNumber(list[i], "y", keyAt, fallback);
            }
            key.time = ReadNumber(list[i], "time", keyAt, 0);
            // Times 0, 0.5, 0.5 pass, and the equal pair makes the value jump; 0.5 followed by 0.2
            // fails. Sampling searches the keys by time and the duration comes from the last key,
            // so both depend on this order.
            if (key.time < 0 || (!keys.empty() && key.time < keys.back().time)) {
                throw keyAt.Error("key times must start at 0 or later and never go back");
            }
            keys.push_back(key);
        }
        return keys;
    }

    // Resolves bone, slot and attachment names against the lists, so it must run after the other
    // three readers. Each kind of movement of a bone becomes its own timeline.
    std::shared_ptr<SkeletonAnimation> ReadAnimation(const std::string& name, const Json& json,
                                                     const Place& at) const {
        RequireKeys(json, at, {"bones", "slots"});
        std::vector<BoneTimeline> boneTimelines;
        for (const auto& [boneName, timelines] :
             skeleton_json::OptionalObject(json, "bones", at).items()) {
            Place boneAt = at.Key("bones").Named(boneName);
            int bone = BoneIndex(boneName);
            if (bone < 0) {
                throw boneAt.Error("not a bone of the skeleton");
            }
            RequireKeys(timelines, boneAt, {"rotate", "translate", "scale"});
            for (const auto& [kindName, keys] : timelines.items()) {
                BoneTimeline timeline;
                // Whatever is neither rotate nor translate is taken as scale, so a kind added to
                // the key list above needs its own case here.
                timeline.kind = kindName == "rotate"      ? BoneTimeline::Kind::Rotate
                                : kindName == "translate" ? BoneTimeline::Kind::Translate
                                                          : BoneTimeline::Kind::Scale;
                timeline.bone = bone;
                timeline.keys = ReadBoneKeys(keys, timeline.kind, boneAt.Key(kindName));
                // Only translations are lengths. Angles and scale factors must not be multiplied
                // by the unit size.
                if (timeline.kind == BoneTimeline::Kind::Translate) {
                    for (BoneKey& key : timeline.keys) {
                        key.x *= unitsPerPixel;
                        key.y *= unitsPerPixel;
                    }
                }
                boneTimelines.push_back(std::move(timeline));
            }
        }
        std::vector<AttachmentTimeline> attachmentTimelines;
        for (const auto& [slotName, timelines] :
             skeleton_json::OptionalObject(json, "slots", at).items()) {
            Place slotAt = at.Key("slots").Named(slotName);
            int slot = SlotIndex(slotName);
            if (slot < 0) {
                throw slotAt.Error("not a slot of the skeleton");
            }
            RequireKeys(timelines, slotAt, {"attachment"});
            const Json& list = timelines.at("attachment");
            if (!list.is_array() || list.empty()) {
                throw slotAt.Key("attachment").Error("must be a list of keys");
            }
            AttachmentTimeline timeline;
            timeline.slot = slot;
            for (size_t i = 0; i < list.size(); ++i) {
                Place keyAt = slotAt.Index("attachment", i);
                RequireKeys(list[i], keyAt, {"time", "name"});
                AttachmentKey key;
                key.time = ReadNumber(list[i], "time", keyAt, 0);
                // The same order rule as for bone keys. Applying the animation finds the current
                // key with a binary search, which needs sorted times.
                if (key.time < 0 ||
                    (!timeline.keys.empty() && key.time < timeline.keys.back().time)) {
                    throw keyAt.Error("key times must start at 0 or later and never go back");
                }
                key.name = skeleton_json::OptionalString(list[i], "name", keyAt);
                // An empty name is allowed and hides the slot from that time on. Any other must
                // exist for this slot in at least one skin.
                if (!key.name.empty() && !AnySkinHas(slot, key.name)) {
                    throw keyAt.Error("no skin has the attachment '" + key.name +
                                      "' for this slot");
                }
                timeline.keys.push_back(std::move(key));
            }
            attachmentTimelines.push_back(std::move(timeline));
        }
        return std::make_shared<SkeletonAnimation>(name, std::move(boneTimelines),
                                                   std::move(attachmentTimelines));
    }
};

}  // namespace

// Takes over the lists and checks the links between them, which also covers skeletons built
// without FromJson. After the members are initialized the parameters are moved from, so the body
// uses only the members.
SkeletonAsset::SkeletonAsset(std::string name, std::vector<SkeletonBoneData> bones,
                             std::vector<SkeletonSlotData> slots,
                             std::vector<std::shared_ptr<SkeletonSkin>> skins,
                             std::vector<std::shared_ptr<SkeletonAnimation>> animations,
                             SkeletonAtlas atlas)
    : Object(std::move(name)),
      m_bones(std::move(bones)),
      m_slots(std::move(slots)),
      m_skins(std::move(skins)),
      m_animations(std::move(animations)),
      m_atlas(std::move(atlas)) {
    for (size_t i = 0; i < m_bones.size(); ++i) {
        // A parent must have a lower index than its child, so for bone 2 the values -1, 0 and 1
        // pass and 2 or more fails. Code that goes through the bones in order can then count on
        // the parent coming first.
        if (m_bones[i].parent >= static_cast<int>(i)) {
            throw ArgumentError("skeleton '" + Name() + "': bone '" + m_bones[i].name +
                                "' must come after its parent");
        }
    }
    for (const SkeletonSlotData& slot : m_slots) {
        if (slot.bone < 0 || slot.bone >= static_cast<int>(m_bones.size())) {
            throw ArgumentError("skeleton '" + Name() + "': slot '" + slot.name +
                                "' hangs on no bone");
        }
    }
    // An existing default skin is shared, not copied. Otherwise an empty one is added at the end,
    // so the indices of the other skins do not change.
    m_defaultSkin = FindSkin("default");
    if (!m_defaultSkin) {
        m_defaultSkin = std::make_shared<SkeletonSkin>("default");
        m_skins.push_back(m_defaultSkin);
    }
}

std::shared_ptr<SkeletonAsset> SkeletonAsset::FromJson(std::string name, const Json& skeleton,
                                                       const Json& atlasJson,
                                                       const AssetResolver& resolve) {
    // The atlas is read inside the try block as well, so its format errors get the skeleton's name
    // in front like those of the skeleton's own JSON.
    try {
        SkeletonAtlas atlas = SkeletonAtlas::FromJson(atlasJson, resolve);
        Place place("");
        RequireKeys(skeleton, place, {"pixelsPerUnit", "bones", "slots", "skins", "animations"});
        float pixelsPerUnit = ReadNumber(skeleton, "pixelsPerUnit", place, 100);
        // The value is used as a divisor below, so zero must be refused, and a negative one would
        // mirror the skeleton.
        if (pixelsPerUnit <= 0) {
            throw place.Error("'pixelsPerUnit' must be above 0");
        }
        // The reader refers to this atlas, which is why it is moved into the asset only after the
        // animations have been read.
        Reader reader{atlas, 1.0f / pixelsPerUnit, {}, {}, {}};
        reader.ReadBones(RequireArray(skeleton, "bones", place), place);
        if (reader.bones.empty()) {
            throw place.Error("a skeleton needs at least one bone");
        }
        reader.ReadSlots(RequireArray(skeleton, "slots", place), place);
        reader.ReadSkins(skeleton_json::OptionalObject(skeleton, "skins", place), place);
        // This check waits until now because slots are read before the skins that hold their
        // attachments. The loop index is also the slot index under which the skins store them.
        for (size_t i = 0; i < reader.slots.size(); ++i) {
            const SkeletonSlotData& slot = reader.slots[i];
            if (!slot.attachment.empty() &&
                !reader.AnySkinHas(static_cast<int>(i), slot.attachment)) {
                throw place.Index("slots", i)
                    .Named(slot.name)
                    .Error("no skin has its attachment '" + slot.attachment + "'");
            }
        }
        std::vector<std::shared_ptr<SkeletonAnimation>> animations;
        for (const auto& [animationName, entry] :
             skeleton_json::OptionalObject(skeleton, "animations", place).items()) {
            animations.push_back(reader.ReadAnimation(
                animationName, entry, place.Key("animations").Named(animationName)));
        }
        return std::make_shared<SkeletonAsset>(std::move(name), std::move(reader.bones),
                                               std::move(reader.slots), std::move(reader.skins),
                                               std::move(animations), std::move(atlas));
    } catch (const FormatError& error) {
        throw FormatError("skeleton '" + name + "': " + error.what());
    } catch (const ArgumentError& error) {
        throw FormatError("skeleton '" + name + "': " + error.what());
    }
}

std::shared_ptr<SkeletonAsset> SkeletonAsset::FromBundleJson(std::string name, const Json& json,
                                                             const AssetResolver& resolve) {
    // With both keys present, a size of 2 leaves no room for a third.
    if (!json.is_object() || !json.contains("skeleton") || !json.contains("atlas") ||
        json.size() != 2) {
        throw FormatError("skeleton '" + name +
                          "': must be an object of 'skeleton' and 'atlas' and nothing else");
    }
    return FromJson(std::move(name), json.at("skeleton"), json.at("atlas"), resolve);
}

// The index found is the one that parent links, slots and bone timelines use.
int SkeletonAsset::FindBoneIndex(std::string_view name) const {
    return IndexOfField(m_bones, &SkeletonBoneData::name, name);
}

int SkeletonAsset::FindSlotIndex(std::string_view name) const {
    return IndexOfField(m_slots, &SkeletonSlotData::name, name);
}

// Returns the first match in list order. The constructor also calls this to look for the default
// skin, so it must work before that member is set.
std::shared_ptr<SkeletonSkin> SkeletonAsset::FindSkin(std::string_view name) const {
    for (const auto& skin : m_skins) {
        if (skin->Name() == name) {
            return skin;
        }
    }
    return nullptr;
}

// The returned pointer shares ownership, so a track can go on playing the animation even after the
// asset is released. Names are not checked for duplicates in the constructor, and the first match
// wins.
std::shared_ptr<SkeletonAnimation> SkeletonAsset::FindAnimation(std::string_view name) const {
    for (const auto& animation : m_animations) {
        if (animation->Name() == name) {
            return animation;
        }
    }
    return nullptr;
}

}  // namespace engine
