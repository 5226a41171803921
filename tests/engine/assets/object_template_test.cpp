/*
 * Checks building object trees from template JSON, copying live objects with their settings, and
 * refusing bad input at the right stage. Templates come either straight from JSON text or out of a
 * bundle that is written and opened in memory. Probe carries plain values, references and an asset
 * through each path and records what its Awake saw. Mistakes in a template's structure must
 * surface while it is parsed or loaded, while values a component refuses surface on instantiation.
 * Tests of refused copies and instances compare the number of scene roots before and after, to
 * show that nothing half-built remains.
 */
#include "engine/assets/object_template.h"

#include <gtest/gtest.h>

#include "engine/assets/asset_bundle.h"
#include "engine/assets/asset_bundle_writer.h"
#include "engine/assets/sprite.h"
#include "engine/assets/texture2d.h"
#include "engine/core/errors.h"
#include "engine/core/scene.h"
#include "engine/core/transform.h"
#include "engine/render/renderer.h"
#include "engine/ui/input_router.h"
#include "engine/ui/selectable.h"
#include "tests/engine/assets/asset_test_support.h"

namespace {

using engine::AssetType;
using engine::GameObject;
using engine::Json;
using engine::ObjectTemplate;
using engine::Renderer;
using engine::Vector3;
using tessel_test::Probe;

// References run both ways: the root's Probe points down to ids that appear later in the text, and
// Shadow points up to the root. They can therefore be resolved only with the whole tree in view.
// Hand's rotation is a quarter turn about z, since the sine and cosine of the half angle, 45
// degrees, are both about 0.7071.
constexpr const char* kHero = R"({"root": {
    "name": "Hero", "id": "hero", "layer": 5,
    "components": [
        {"type": "Transform", "settings": {"localPosition": [1, 2, 3], "localScale": [2, 2, 2]}},
        {"type": "Probe", "settings": {"count": 3, "label": "hi",
            "target": {"$ref": "hand"}, "renderer": {"$ref": "bodyRenderer"},
            "sprite": {"$asset": "star", "type": "Sprite"}}}
    ],
    "children": [
        {"name": "Body",
         "components": [{"type": "Renderer", "id": "bodyRenderer", "settings": {"sortingOrder": 7}}],
         "children": [{"name": "Hand", "id": "hand", "layer": 2, "components": [
             {"type": "Transform", "settings": {"localRotation": [0, 0, 0.70710678, 0.70710678]}}]}]},
        {"name": "Shadow", "active": false,
         "components": [{"type": "Probe", "settings": {"label": "shadow", "target": {"$ref": "hero"}}}]}
    ]}})";

class Templates : public tessel_test::AssetTest {
  protected:
    // The entries form a chain: hero refers to the sprite star, and star to the texture atlas.
    // Loading hero alone must bring in the other two.
    std::shared_ptr<engine::AssetBundle> HeroBundle() {
        engine::AssetBundleWriter writer("art_prefabs_hero.assetpack");
        writer.AddTexture("atlas", engine::Texture2D("atlas", 4, 4));
        writer.AddJson("star", AssetType::Sprite, Json{{"texture", "atlas"}});
        writer.AddJson("hero", AssetType::ObjectTemplate, Json::parse(kHero));
        return engine::AssetBundle::LoadFromMemory(writer.ToBytes());
    }

    // Counts the active scene only, which is where objects created without a parent are expected
    // to land in these tests.
    static size_t RootCount() { return engine::Scenes::Active().RootCount(); }
};

TEST_F(Templates, InstantiatesIndependentClonesWithReferencesInsideEach) {
    auto bundle = HeroBundle();
    auto hero = bundle->LoadAsset<ObjectTemplate>("hero");
    ASSERT_TRUE(hero);
    GameObject* a = engine::Instantiate(*hero);
    GameObject* b = engine::Instantiate(*hero);
    ASSERT_NE(a, b);

    // Both clones exist before either is checked, so a reference wired to the wrong clone fails in
    // one of the two rounds.
    for (GameObject* clone : {a, b}) {
        EXPECT_EQ(clone->Name(), "Hero(Clone)");
        EXPECT_EQ(clone->Layer(), 5);
        EXPECT_EQ(clone->GetTransform().Parent(), nullptr);
        EXPECT_EQ(clone->GetTransform().LocalPosition(), (Vector3{1, 2, 3}));
        EXPECT_EQ(clone->GetTransform().LocalScale(), (Vector3{2, 2, 2}));
        engine::Transform* hand = clone->GetTransform().Find("Body/Hand");
        ASSERT_NE(hand, nullptr);
        EXPECT_EQ(hand->GetGameObject().Layer(), 2);
        // Compared approximately because the JSON gives the rotation rounded to eight decimals.
        EXPECT_TRUE(
            hand->LocalRotation().ApproximatelyEquals(engine::Quaternion::Euler({0, 0, 90})));

        auto* probe = clone->GetComponent<Probe>();
        ASSERT_NE(probe, nullptr);
        EXPECT_EQ(probe->count, 3);
        EXPECT_TRUE(probe->awoken);
        EXPECT_EQ(probe->labelAtAwake, "hi");  // settings were in place before Awake
        // Must be this clone's own hand, found by path above, not the other clone's or one kept in
        // the template.
        EXPECT_EQ(probe->target.Get(), &hand->GetGameObject());
        auto* body = clone->GetTransform().Find("Body");
        EXPECT_EQ(probe->renderer.Get(), body->GetGameObject().GetComponent<Renderer>());
        EXPECT_EQ(probe->renderer->SortingOrder(), 7);
        // Loading star by name yields the very sprite the template refers to, so the clones and
        // later loads share one object.
        EXPECT_EQ(probe->sprite, bundle->LoadAsset<engine::Sprite>("star"));

        auto& shadow = clone->GetTransform().Find("Shadow")->GetGameObject();
        EXPECT_FALSE(shadow.ActiveSelf());
        auto* shadowProbe = shadow.GetComponent<Probe>();
        EXPECT_FALSE(shadowProbe->awoken);  // inactive objects do not wake
        // Settings and references are filled in even though this object never woke.
        EXPECT_EQ(shadowProbe->target.Get(), clone);
    }
    // Each clone has its own settings: setting 10 on one leaves the other at the template's 3.
    a->GetComponent<Probe>()->count = 10;
    EXPECT_EQ(b->GetComponent<Probe>()->count, 3);

    // Below a parent the template's values are local; the template outlives its bundle.
    bundle->Unload(false);
    auto* parent = GameObject::Create("Parent");
    parent->GetTransform().SetLocalPosition({10, 0, 0});
    GameObject* child = engine::Instantiate(*hero, &parent->GetTransform());
    EXPECT_EQ(child->GetTransform().Parent(), &parent->GetTransform());
    EXPECT_EQ(child->GetTransform().LocalPosition(), (Vector3{1, 2, 3}));
    // The parent stands at x 10 without rotation or scaling, so local (1, 2, 3) becomes world (11,
    // 2, 3).
    EXPECT_TRUE(child->GetTransform().Position().ApproximatelyEquals({11, 2, 3}));
    EXPECT_TRUE(child->GetComponent<Probe>()->sprite);
}

TEST_F(Templates, LiveObjectsCopyWithTheirSettings) {
    // A separate root, so it lies outside the tree that is copied; Weapon below is inside it. The
    // two targets show how a copy treats each kind of reference.
    auto* world = GameObject::Create("World");
    auto* unit = GameObject::Create("Unit");
    unit->SetLayer(3);
    unit->GetTransform().SetLocalPosition({0, 5, 0});
    auto* weapon = GameObject::Create("Weapon", unit->GetTransform());
    auto* weaponRenderer = weapon->AddComponent<Renderer>();
    weaponRenderer->SetSortingOrder(9);
    weapon->SetActive(false);
    auto* inner = unit->AddComponent<Probe>();
    inner->count = 4;
    inner->label = "inner";
    inner->target = weapon;
    inner->renderer = weaponRenderer;
    auto texture = std::make_shared<engine::Texture2D>("t", 2, 2);
    inner->sprite = std::make_shared<engine::Sprite>("s", texture, engine::Rect{0, 0, 1, 1});
    // A second Probe on the same object: the copy must keep both, and in order, because the checks
    // below tell them apart by index.
    auto* outer = unit->AddComponent<Probe>();
    outer->target = world;

    GameObject* copy = engine::Instantiate(*unit);
    EXPECT_EQ(copy->Name(), "Unit(Clone)");
    EXPECT_EQ(copy->Layer(), 3);
    EXPECT_EQ(copy->GetTransform().LocalPosition(), (Vector3{0, 5, 0}));
    auto probes = copy->GetComponents<Probe>();
    ASSERT_EQ(probes.size(), 2u);
    auto* copiedWeapon = &copy->GetTransform().Find("Weapon")->GetGameObject();
    EXPECT_NE(copiedWeapon, weapon);
    EXPECT_FALSE(copiedWeapon->ActiveSelf());
    EXPECT_EQ(probes[0]->count, 4);
    // Probe's write function does not save labelAtAwake, so this value can come only from the
    // copy's own Awake, which must have run after the label was set.
    EXPECT_EQ(probes[0]->labelAtAwake, "inner");
    EXPECT_EQ(probes[0]->target.Get(), copiedWeapon);  // inside the copy: rewired
    EXPECT_EQ(probes[0]->renderer.Get(), copiedWeapon->GetComponent<Renderer>());
    EXPECT_EQ(probes[0]->renderer->SortingOrder(), 9);
    EXPECT_EQ(probes[0]->sprite, inner->sprite);  // assets are shared
    EXPECT_EQ(probes[1]->target.Get(), world);    // outside the copy: kept
    // Rewiring the copy must not touch the original's reference.
    EXPECT_EQ(inner->target.Get(), weapon);

    // A reference that is gone by the time of the copy reads as empty in it.
    engine::Object::DestroyImmediate(world);
    GameObject* later = engine::Instantiate(*unit);
    EXPECT_FALSE(later->GetComponents<Probe>()[1]->target);
}

// The unregistered component sits on a child, so the check has to cover the whole tree before the
// first object is created.
TEST_F(Templates, UnregisteredComponentsStopACopyBeforeAnythingIsMade) {
    auto* unit = GameObject::Create("Unit");
    GameObject::Create("Child", unit->GetTransform())->AddComponent<tessel_test::Unregistered>();
    size_t roots = RootCount();
    try {
        engine::Instantiate(*unit);
        ADD_FAILURE() << "copied";
    } catch (const engine::ArgumentError& error) {
        std::string message = error.what();
        // The type has no registered name to report, so the message gives its C++ name, along with
        // the path of the object that holds it.
        EXPECT_NE(message.find("tessel_test::Unregistered"), std::string::npos) << message;
        EXPECT_NE(message.find("'Unit/Child'"), std::string::npos) << message;
    }
    // Unit was already a root when the count was taken, so a partial copy would raise it by one.
    EXPECT_EQ(RootCount(), roots);
}

// These errors come from parsing alone; no case gets as far as Instantiate.
TEST_F(Templates, BadTemplatesAreLoadErrorsThatNameTheProblem) {
    auto star = std::make_shared<engine::Sprite>(
        "star", std::make_shared<engine::Texture2D>("t", 1, 1), engine::Rect{0, 0, 1, 1});
    // Knows a single asset, star as a Sprite. Asking for moon gives null, which the parser must
    // report as a missing asset.
    engine::AssetResolver resolver = [&](std::string_view name, AssetType type) {
        return name == "star" && type == AssetType::Sprite ? star : nullptr;
    };
    struct Case {
        const char* json;
        const char* problem;
    };
    // Each entry pairs a faulty document with a fragment of the expected message. Where an
    // object's position matters the message gives its path, as in 'Root/Kid'. Layer 40 fails
    // because 31 is the highest. The transform case puts a Transform after a Renderer, where it is
    // neither first nor allowed. The last entry is text that breaks off in the middle.
    const Case cases[] = {
        {R"({"root": {"name": "Root", "children": [{"name": "Kid",
            "components": [{"type": "Rigidbody"}]}]}})",
         "object 'Root/Kid': unknown component type 'Rigidbody'"},
        {R"({"root": {"components": [{"type": "Probe", "settings": {"target": {"$ref": "ghost"}}}]}})",
         "no object or component has the id 'ghost'"},
        {R"({"root": {"id": "x", "children": [{"id": "x"}]}})", "the id 'x' is used twice"},
        {R"({"root": {"components": [{"type": "Probe", "settings": {"sprite":
            {"$asset": "moon", "type": "Sprite"}}}]}})",
         "the Sprite 'moon' it refers to does not exist"},
        {R"({"root": {"components": [{"type": "Probe", "settings": {"sprite":
            {"$asset": "star", "type": "Mesh"}}}]}})",
         "unknown asset type 'Mesh'"},
        {R"({"root": {"components": [{"type": "Renderer"}, {"type": "Transform"}]}})",
         "must be its first and only transform"},
        {R"({"root": {"layer": 40}})", "'layer' must be between 0 and 31"},
        {R"({"root": {"layers": 4}})", "unknown key 'layers'"},
        {R"({"root": {"active": "yes"}})", "'active' must be true or false"},
        {R"({"roots": []})", "unknown key 'roots'"},
        {R"({})", "has no 'root'"},
        {R"({"root": {"components": [{"type": "Probe", "settings": {"target": {"$external": 0}}}]}})",
         "exist only in copies of live objects"},
        {R"({"root": {"components": [{"type": "Probe", "settings": {"target": {"$ref": 3}}}]}})",
         "a reference must be"},
        {R"({"root": {"components": [{"type": "Probe", "settings": 5}]}})",
         "the settings of Probe must be an object"},
        {R"({"root": )", "is not valid JSON"},
    };
    for (const Case& bad : cases) {
        try {
            ObjectTemplate::FromJson("bad", bad.json, resolver);
            ADD_FAILURE() << bad.json << " parsed";
        } catch (const engine::FormatError& error) {
            std::string message = error.what();
            // With a start position of 0, rfind can match only at the beginning, so this demands
            // the template's name as a prefix.
            EXPECT_EQ(message.rfind("template 'bad'", 0), 0u) << message;
            EXPECT_NE(message.find(bad.problem), std::string::npos) << message;
        }
    }
    // The counterpart to the refusals: with the same resolver a correct reference parses, and
    // Assets lists exactly the one sprite it names.
    EXPECT_EQ(
        ObjectTemplate::FromJson("good", R"({"root": {"components": [{"type": "Probe", "settings":
                      {"sprite": {"$asset": "star", "type": "Sprite"}}}]}})",
                                 resolver)
            ->Assets(),
        std::vector<std::shared_ptr<engine::Object>>{star});
}

TEST_F(Templates, BundledTemplateErrorsNameBundleTemplateAndType) {
    engine::AssetBundleWriter writer("art_prefabs_bad.assetpack");
    // Writing and opening the bundle happen outside the try block, so both must accept the faulty
    // entries; the error has to come from LoadAsset.
    writer.AddJson(
        "bad", AssetType::ObjectTemplate,
        Json::parse(R"({"root": {"name": "Root", "components": [{"type": "Rigidbody"}]}})"));
    // Probe's read function never looks at "extra", so the cycle must be found by searching the
    // settings for asset references, not by reading the component.
    writer.AddJson("loop", AssetType::ObjectTemplate,
                   Json::parse(R"({"root": {"components": [{"type": "Probe", "settings":
                       {"extra": {"$asset": "loop", "type": "ObjectTemplate"}}}]}})"));
    auto bundle = engine::AssetBundle::LoadFromMemory(writer.ToBytes());
    struct Case {
        const char* name;
        const char* message;
    };
    // The first message is expected whole, from the bundle through the template to the object,
    // which proves that each level adds its name.
    for (const Case& bad :
         {Case{"bad",
               "asset bundle 'art_prefabs_bad.assetpack': ObjectTemplate 'bad': object "
               "'Root': unknown component type 'Rigidbody'"},
          Case{"loop", "ObjectTemplate 'loop' refers to itself"}}) {
        try {
            bundle->LoadAsset<ObjectTemplate>(bad.name);
            ADD_FAILURE() << bad.name << " loaded";
        } catch (const engine::FormatError& error) {
            EXPECT_NE(std::string(error.what()).find(bad.message), std::string::npos)
                << error.what();
        }
    }
}

// Here the JSON is well formed and its ids exist, so parsing succeeds; the component's read
// function runs on Instantiate and is what refuses the value.
TEST_F(Templates, SettingsAComponentRefusesLeaveNothingBehind) {
    struct Case {
        const char* json;
        const char* problem;
    };
    // In the second case the id 'a' does exist but belongs to an object, while Probe asks for a
    // Renderer. In the third, a scale has two numbers instead of three.
    const Case cases[] = {
        {R"({"root": {"name": "A", "children": [{"name": "B", "components": [
            {"type": "Probe", "settings": {"count": "three"}}]}]}})",
         "object 'A/B': settings of Probe: 'count' must be a whole number"},
        {R"({"root": {"name": "A", "id": "a", "components": [
            {"type": "Probe", "settings": {"renderer": {"$ref": "a"}}}]}})",
         "names an object where a component is wanted"},
        {R"({"root": {"name": "A", "components": [
            {"type": "Transform", "settings": {"localScale": [1, 2]}}]}})",
         "'localScale' must be [x, y, z]"},
    };
    for (const Case& bad : cases) {
        // Stays outside the try block, since a throw at this point would mean the mistake was
        // caught too early. No resolver is passed because no case names an asset.
        auto refused = ObjectTemplate::FromJson("refused", bad.json);
        size_t roots = RootCount();
        try {
            engine::Instantiate(*refused);
            ADD_FAILURE() << bad.json << " instantiated";
        } catch (const engine::FormatError& error) {
            EXPECT_NE(std::string(error.what()).find(bad.problem), std::string::npos)
                << error.what();
        }
        // In the first case the refusal comes from child B, so its parent A must be gone too;
        // otherwise the count would be one higher.
        EXPECT_EQ(RootCount(), roots);
    }
}

}  // namespace

namespace {

// Covers reading the settings of the router, button and toggle from a template; unlike the
// graphics, they are not copied again here.
TEST_F(Templates, UiControlsKeepTheirSettings) {
    auto layout = engine::ObjectTemplate::FromJson("panel", R"({"root": {"name": "Panel",
        "components": [{"type": "InputRouter", "settings": {"dragThreshold": 4}}],
        "children": [
            {"name": "Ok", "components": [{"type": "Button", "settings": {"interactable": false}}]},
            {"name": "Sound", "components": [{"type": "Toggle", "settings": {"isOn": true}}]}]}})");
    engine::GameObject* panel = engine::Instantiate(*layout);
    // The button and toggle sit on different children, one of each in the tree, so searching by
    // type finds the right one without a path.
    auto* button = panel->GetComponentInChildren<engine::Button>();
    auto* toggle = panel->GetComponentInChildren<engine::Toggle>();
    ASSERT_NE(button, nullptr);
    ASSERT_NE(toggle, nullptr);
    EXPECT_FALSE(button->Interactable());
    EXPECT_TRUE(toggle->IsOn());
    auto* router = panel->GetComponent<engine::InputRouter>();
    ASSERT_NE(router, nullptr);
    EXPECT_EQ(router->DragThreshold(), 4);
}

}  // namespace
