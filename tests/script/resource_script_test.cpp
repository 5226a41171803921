/*
 * Runs Lua snippets against the resource, scene and pool managers and against asset bundles opened
 * by path, then checks the outcome from both the Lua and the C++ side. The base fixture writes
 * small bundles with a manifest, registers the managers on the facade and publishes the resource
 * manager to scripts as the global rm, which the tests initialize before loading through it.
 * Snippets of one test share a Lua state: globals set in one Run are read by later ones, while
 * locals end with their chunk. Asynchronous results are awaited by stepping frames.
 */
#include <gtest/gtest.h>

#include <string>
#include <utility>
#include <vector>

#include "engine/assets/asset_bundle.h"
#include "engine/assets/asset_bundle_writer.h"
#include "engine/assets/texture2d.h"
#include "engine/core/debug.h"
#include "engine/core/game_object.h"
#include "engine/core/scene.h"
#include "engine/ui/event_delivery.h"
#include "engine/ui/selectable.h"
#include "frame/facade.h"
#include "frame/manager_name.h"
#include "lua/state.h"
#include "resources/object_pool_manager.h"
#include "resources/scene_manager.h"
#include "script/lua_manager.h"
#include "tests/resources/resource_test_support.h"

namespace {

using engine::AssetBundleWriter;
using engine::AssetType;
using engine::GameObject;
using engine::Json;
using engine::LogCapture;
using engine::LogType;
using Tessel::AppFacade;
using Tessel::ManagerName;

// The script host beside the asset-bundle, scene and pool managers on the kept "GameManager",
// with bundles in the data folder: art_ui_icons (a 4x2 texture and the sprite cut from it, the
// template "panel", the text "notes"), art_scenes_battle (scenes Battle and Hud) and the
// manifest listing both.
class ResourceScriptTest : public tessel_test::ResourceTest {
  protected:
    // The facade is reset first so that managers registered earlier do not carry over. The Lua
    // manager has to be registered before m_host is fetched, and m_host has to be set before the
    // closing Run, which goes through State().
    ResourceScriptTest() {
        AppFacade::Reset();
        AppFacade& facade = AppFacade::Instance();
        facade.AddManager(ManagerName::Resource, m_manager);
        facade.AddManager<Tessel::LuaManager>(ManagerName::Lua);
        facade.AddManager<Tessel::SceneManager>(ManagerName::SceneManager);
        facade.AddManager<Tessel::ObjectPoolManager>(ManagerName::ObjectPool);
        m_host = facade.GetManager<Tessel::LuaManager>(ManagerName::Lua);

        AssetBundleWriter icons("art_ui_icons.assetpack");
        icons.AddTexture("star", engine::Texture2D("star", 4, 2));
        // The sprite names its texture by asset name, so both share the name star and only the
        // asset type tells them apart.
        icons.AddJson("star", AssetType::Sprite, Json{{"texture", "star"}});
        icons.AddJson("panel", AssetType::ObjectTemplate,
                      Json::parse(R"({"root": {"name": "Panel"}})"));
        icons.AddText("notes", "hello");
        Write(icons, "art_ui_icons.assetpack");
        AssetBundleWriter scenes("art_scenes_battle.assetpack");
        scenes.AddJson("Battle", AssetType::Scene,
                       Json::parse(R"({"roots": [{"name": "Arena"}]})"));
        scenes.AddJson("Hud", AssetType::Scene, Json::parse(R"({"roots": [{"name": "Bar"}]})"));
        Write(scenes, "art_scenes_battle.assetpack");
        WriteManifest({{"art_ui_icons.assetpack", {}}, {"art_scenes_battle.assetpack", {}}});
        Run("rm = Tessel.LuaHelper.GetResManager()");
    }
    // A derived destructor runs before that of its base, so the facade is reset while the members
    // of ResourceTest, m_manager among them, still exist.
    ~ResourceScriptTest() override { AppFacade::Reset(); }

    lua::State& State() { return *m_host->GetState(); }
    // Hands back only the first value the chunk returns, or a default Value if it returns none, so
    // a snippet that checks several things must join them into one string.
    lua::Value Run(const std::string& code) {
        std::vector<lua::Value> results = State().Run(code, "test");
        return results.empty() ? lua::Value() : results.front();
    }
    // Snippets convert their result with tostring, table.concat or an appended '' so that a string
    // arrives here, even for a count such as #got.
    std::string Text(const std::string& code) { return Run(code).As<std::string>(); }
    // The message of the error `code` raises, caught in Lua.
    std::string ErrorOf(const std::string& code) {
        // The code becomes the body of a function on a single line, so it may end in a return, but
        // a trailing Lua line comment would swallow the closing end. If nothing is raised the
        // result is 'no error', which then shows up in the failed search.
        return Text("local ok, e = pcall(function() " + code +
                    " end) return ok and 'no error' or tostring(e)");
    }
    // Initialize from Lua, run until its callback has been called.
    bool InitializeFromLua() {
        // The flag is cleared before the call, so a callback that ran at once would not have its
        // true overwritten.
        Run("inited = false rm:Initialize('StreamingAssets', function() inited = true end)");
        return StepUntil([this] { return Run("return inited").As<bool>(); });
    }

    // Borrowed from the facade and dereferenced by State() without a check, so it is usable only
    // once the constructor has set it.
    Tessel::LuaManager* m_host = nullptr;
};

// Follows one bundle from four synchronous loads to its last unload, checking the Lua types of the
// assets and the reference count that keeps them alive.
TEST_F(ResourceScriptTest, SynchronousLoadsHandScriptsTheEngineAssets) {
    ASSERT_TRUE(InitializeFromLua());
    EXPECT_TRUE(m_manager->AssetBundleManifest());
    // The callbacks store into globals that the same chunk reads straight afterwards, which works
    // only if the loads deliver before they return. rawequal requires sprite.texture and the
    // separately loaded texture to be the very same Lua object. The notes load passes nil as its
    // first callback to show that the second one alone is enough.
    EXPECT_EQ(Text(R"(
        rm:LoadSpriteAssetSync('Art/UI/Icons/star', function(s) sprite = s end)
        rm:LoadTextureAssetSync('Art/UI/Icons/star', function(t) texture = t end)
        rm:LoadObjectAssetSync('Art/UI/Icons/panel', function(p) panel = p end)
        rm:LoadObjectAssetSync('Art/UI/Icons/notes', nil, function(n) notes = n end)
        return table.concat({ tostring(getmetatable(sprite) == Sprite), sprite.name,
                              tostring(rawequal(sprite.texture, texture)),
                              tostring(getmetatable(texture) == Texture2D),
                              texture.width, texture.height,
                              tostring(getmetatable(panel) == ObjectTemplate), panel.name,
                              notes.text }, ' ')
    )"),
              "true star true true 4 2 true panel hello");
    EXPECT_EQ(Count("art_ui_icons.assetpack"), 4);

    // Each load took a reference: the fourth unload closes the bundle and, thorough, destroys
    // what was loaded from it.
    Run("for i = 1, 3 do rm:UnloadAssetBundle('art_ui_icons', true) end");
    // Four loads less three unloads leave one reference, so the sprite must still be alive
    // although the thorough flag was passed each time.
    EXPECT_EQ(Count("art_ui_icons.assetpack"), 1);
    EXPECT_EQ(Text("return tostring(IsNil(sprite))"), "false");
    // The name differs in case and has no extension, yet it must reach the same bundle and drop
    // its last reference.
    Run("rm:UnloadAssetBundle('Art_UI_Icons', true)");
    EXPECT_FALSE(IsOpen("art_ui_icons.assetpack"));
    // The globals still hold their handles after the assets are gone. IsNil and Equals(nil) must
    // answer true on such a handle, whereas reading a property of it raises an error.
    EXPECT_EQ(Text("return tostring(IsNil(sprite)) .. ' ' .. tostring(IsNil(texture)) .. ' ' .. "
                   "tostring(sprite:Equals(nil))"),
              "true true true");
    EXPECT_NE(ErrorOf("return texture.width").find("destroyed"), std::string::npos);
}

// Issues three loads in one frame, the second with a callback that raises an error, to show that
// the error costs neither neighbour its delivery.
TEST_F(ResourceScriptTest, AsynchronousLoadsDeliverOnALaterFrameAndSurviveAFailingCallback) {
    ASSERT_TRUE(InitializeFromLua());
    LogCapture log;
    // The first load opens the bundle and reports its progress; the others join it.
    Run(R"(
        got, progress = {}, {}
        rm:LoadObjectAsset('Art/UI/Icons/notes',
                           function(n) got[#got + 1] = 'action:' .. n.text end,
                           function(n) got[#got + 1] = 'func:' .. n.text end,
                           function(p) progress[#progress + 1] = p end)
        rm:LoadObjectAsset('Art/UI/Icons/notes', function(n) error('boom') end)
        rm:LoadSpriteAsset('Art/UI/Icons/star', function(s) got[#got + 1] = tostring(s) end)
    )");
    // No frame has been stepped since the requests, so a count above zero would mean a callback
    // ran inside the load call.
    EXPECT_EQ(Text("return #got .. ''"), "0");
    // Three entries are expected: two from the first load, which passes two callbacks, and one
    // from the sprite. The failing callback adds none.
    ASSERT_TRUE(StepUntil([this] { return Run("return #got").As<int>() == 3; }));
    // The order is fixed as well: action before func within one load, and the loads in the order
    // they were requested.
    EXPECT_EQ(Text("return table.concat(got, ',')"), "action:hello,func:hello,star (Sprite)");
    EXPECT_EQ(Text("return tostring(progress[#progress])"), "1");
    EXPECT_TRUE(log.Contains(LogType::Exception, "boom")) << "the script's error is logged";
}

// Separates three kinds of failure: an asset missing from a good bundle, a bundle that cannot be
// opened, and arguments of the wrong type, which raise a Lua error.
TEST_F(ResourceScriptTest, MissingBundlesAndAssetsAndBadArguments) {
    ASSERT_TRUE(InitializeFromLua());
    LogCapture log;
    // A missing asset is delivered as nil; a bundle that does not open calls nobody.
    Run(R"(
        calls = {}
        local function record(tag) return function(o) calls[#calls + 1] = tag .. ':' .. tostring(o) end end
        rm:LoadObjectAssetSync('Art/UI/Icons/none', record('asset'))
        rm:LoadObjectAssetSync('Art/Nowhere/thing', record('syncBundle'))
        rm:LoadObjectAsset('Art/Nowhere/other', record('asyncBundle'))
        rm:UnloadAssetBundle('never_opened', true)
    )");
    // A callback that must not come cannot be waited for, so a fixed number of frames gives the
    // asynchronous request time to fail.
    StepFrames(10);
    EXPECT_EQ(Text("return table.concat(calls, ',')"), "asset:nil");
    // The last part of a path is the asset and the rest names the bundle: Art/Nowhere/thing looks
    // in art_nowhere.assetpack for thing.
    EXPECT_TRUE(log.Contains(LogType::Error, "art_nowhere.assetpack"));
    // The load that delivered nil still took a reference on the bundle it opened, so a caller has
    // to unload even when the asset was missing.
    EXPECT_EQ(Count("art_ui_icons.assetpack"), 1);

    // With a colon call the numbering starts after self, so the path is argument 1 and the
    // callback argument 2. The last case calls with a dot and a plain table as self, and that is
    // reported as argument 1 too.
    const std::pair<const char*, const char*> cases[] = {
        {"rm:LoadObjectAssetSync(nil)",
         "bad argument #1 to 'LoadObjectAssetSync' (string expected, got nil)"},
        {"rm:LoadSpriteAsset('Art/UI/Icons/star', 5)",
         "bad argument #2 to 'LoadSpriteAsset' (function expected, got number)"},
        {"rm:Initialize('StreamingAssets', 'done')",
         "bad argument #2 to 'Initialize' (function expected, got string)"},
        {"rm:UnloadAssetBundle({}, true)",
         "bad argument #1 to 'UnloadAssetBundle' (string expected, got table)"},
        {"Tessel.ResourceManager.LoadObjectAssetSync({}, 'Art/UI/Icons/star')",
         "bad argument #1 to 'LoadObjectAssetSync' (ResourceManager expected, got table)"},
    };
    for (const auto& [code, message] : cases) {
        const std::string error = ErrorOf(code);
        // The message is searched for rather than compared whole, because Lua can put the chunk
        // name and line in front of it.
        EXPECT_NE(error.find(message), std::string::npos) << code << ": " << error;
    }
}

// Loads a scene before and after its bundle is open, then adds and removes a second scene beside
// it. The object Menu serves as a witness: it survives a refused load and goes with a real one.
TEST_F(ResourceScriptTest, ScenesLoadFromLuaOnceTheirBundleIsOpen) {
    ASSERT_TRUE(InitializeFromLua());
    LogCapture log;
    Run(R"(
        sm = Tessel.LuaHelper.GetSceneManager()
        menu = GameObject.New('Menu')
        values = {}
        sm:LoadScene('Battle', function(p) values[#values + 1] = p end)
    )");
    // One value in the list means the progress callback was called exactly once for the refused
    // load.
    StepFrames(5);
    // The scene bundle is not open yet: the report ends at once and the scenes stay.
    EXPECT_EQ(Text("return #values .. ' ' .. tostring(IsNil(menu))"), "1 false");
    EXPECT_GE(log.Count(LogType::Error), 1u);

    // Loading any path inside the bundle opens it, here asset Battle of art_scenes_battle. The
    // list is emptied first so that the report of the refused load cannot satisfy the wait below.
    Run(R"(
        rm:LoadObjectAssetSync('Art/Scenes/Battle/Battle', function(o) opened = tostring(o) end)
        values = {}
        sm:LoadScene('Battle', function(p) values[#values + 1] = p end)
    )");
    EXPECT_EQ(Text("return opened"), "nil");  // scene bundles are only opened
    // While the list is empty this reads values[0], which is nil in Lua, so the comparison is
    // false rather than an error.
    ASSERT_TRUE(StepUntil([this] { return Run("return values[#values] == 1").As<bool>(); }));
    // Progress 1 is not taken as proof that the old scene has gone, so a few more frames pass
    // before Menu is checked.
    StepFrames(3);
    // The resource manager must outlive the scene change, since scripts keep using rm afterwards.
    EXPECT_EQ(Text("return tostring(IsNil(menu)) .. ' ' .. GameObject.Find('Arena').name .. ' ' .. "
                   "tostring(IsNil(rm))"),
              "true Arena false");

    // Called with a dot, without a manager instance. Unlike LoadScene it leaves the current scene
    // in place, so Arena has to be found next to Bar.
    Run("Tessel.SceneManager.AddScene('Hud')");
    ASSERT_TRUE(StepUntil([] { return GameObject::Find("Bar") != nullptr; }));
    EXPECT_NE(GameObject::Find("Arena"), nullptr);
    Run("Tessel.SceneManager.RemoveScene('Hud')");
    // Removal is waited for by scene name. After it Bar must be gone and Arena untouched, so only
    // the objects of Hud were taken.
    ASSERT_TRUE(StepUntil([] { return engine::Scenes::Find("Hud") == nullptr; }));
    EXPECT_EQ(GameObject::Find("Bar"), nullptr);
    EXPECT_NE(GameObject::Find("Arena"), nullptr);
}

// Covers pools filled from a scene object and from a bundle template, copies made without a pool,
// and calls that name an unknown pool or pass a wrong prefab.
TEST_F(ResourceScriptTest, PoolsAreUsedByNameFromLua) {
    ASSERT_TRUE(InitializeFromLua());
    // Three Gets from a pool created with 2 and 2 show that it hands out more than it keeps. After
    // a and b are released, the next Get must return b, the one released last, while a stays
    // inactive in the pool.
    EXPECT_EQ(Text(R"(
        pm = Tessel.LuaHelper.GetObjectPoolManager()
        local made = pm:CreatePool('bullets', 2, 2, GameObject.New('Bullet'))
        a, b, c = pm:Get('bullets'), pm:Get('bullets'), pm:Get('bullets')
        pm:Release('bullets', a)
        pm:Release('bullets', b)
        pm:Release('bullets', c)  -- beyond the two the pool keeps
        return table.concat({ tostring(made), tostring(pm:GetPool('bullets')), a.name,
                              tostring(a.activeSelf), tostring(rawequal(pm:Get('bullets'), b)) },
                            ' ')
    )"),
              "true true Bullet(Clone) false true");
    // The surplus c is checked only after a frame, since destruction takes effect when the frame
    // is stepped. The pooled a must still exist.
    StepFrames(1);
    EXPECT_EQ(Text("return tostring(IsNil(c)) .. ' ' .. tostring(IsNil(a))"), "true false");

    // A template loaded from a bundle is a prefab too.
    EXPECT_EQ(Text(R"(
        rm:LoadObjectAssetSync('Art/UI/Icons/panel', function(t) template = t end)
        local made = pm:CreatePool('panels', 1, 1, template)
        local p = pm:Get('panels')
        return tostring(made) .. ' ' .. p.name .. ' ' .. tostring(p.activeSelf)
    )"),
              "true Panel(Clone) true");

    // Without a pool: a template or a scene object copied, as a root or below a parent.
    EXPECT_EQ(Text(R"(
        local root = Object.Instantiate(template)
        local holder = GameObject.New('Holder')
        local child = Object.Instantiate(root, holder.transform)
        return table.concat({ root.name, child.name, tostring(child.transform.parent.gameObject == holder),
                              tostring(IsNil(root.transform.parent)) }, ' ')
    )"),
              "Panel(Clone) Panel(Clone)(Clone) true true");
    // A string matches none of the accepted argument types, so the call raises an error instead of
    // looking up an object of that name.
    EXPECT_NE(ErrorOf("Object.Instantiate('panel')").find("no overload takes"), std::string::npos);

    LogCapture log;
    // An unknown pool name raises no Lua error: the script goes on, Get yields nil, GetPool yields
    // false, and the misuse appears only in the log.
    EXPECT_EQ(Text("pm:Release('nope', a) return tostring(pm:Get('nope')) .. ' ' .. "
                   "tostring(pm:GetPool('nope'))"),
              "nil false");
    EXPECT_TRUE(log.Contains(LogType::Error, "Invalid pool name specified: nope"));
    EXPECT_TRUE(log.Contains(LogType::Warning, "No pool available with name: nope"));
    const std::string error = ErrorOf("pm:CreatePool('x', 1, 1, 'Bullet')");
    EXPECT_NE(error.find("no overload takes"), std::string::npos) << error;
    // The rejected call must not leave a half-made pool registered under its name.
    EXPECT_EQ(Text("return tostring(pm:GetPool('x'))"), "false");
}

// Ties a Lua table to a component and follows it through timer ticks, clicks and destruction,
// ending with the release of the bundle handed to it.
TEST_F(ResourceScriptTest, ALuaBehaviourAddedFromLuaCallsItsTableAndReleasesItsBundles) {
    ASSERT_TRUE(InitializeFromLua());
    GameObject* ok = GameObject::Create("Ok");
    ok->AddComponent<engine::Button>();
    // The button is created in C++ and published as a global, so that clicks can be delivered to
    // the same object the script subscribes to.
    State().SetGlobal("ok", ok);
    // The object carries the same name as the global table Panel, and nothing else in this script
    // links the two. The direct TimerUpdate call brings ticks to 1.
    Run(R"(
        Panel = { ticks = 0, clicks = {} }
        function Panel.TimerUpdate() Panel.ticks = Panel.ticks + 1 end
        panel = GameObject.New('Panel')
        lb = panel:AddComponent('Tessel.LuaBehaviour')
        lb:TimerUpdate()
        lb:AddClick(ok, function(go) Panel.clicks[#Panel.clicks + 1] = go.name end)
        rm:LoadSpriteAssetSync('Art/UI/Icons/star', function(s) sprite = s end)
        lb:AddAsset('art_ui_icons')
    )");
    engine::PointerEvent click;
    engine::EventDelivery::Deliver(*ok, click, &engine::ClickListener::OnPointerClick);
    // The second click is delivered after removal, so Panel.clicks must still hold the single
    // entry Ok.
    Run("lb:RemoveClick(ok)");
    engine::EventDelivery::Deliver(*ok, click, &engine::ClickListener::OnPointerClick);
    EXPECT_EQ(Text("return Panel.ticks .. ' ' .. table.concat(Panel.clicks, ',') .. ' ' .. "
                   "tostring(getmetatable(lb) == Tessel.LuaBehaviour)"),
              "1 Ok true");
    const std::string error = ErrorOf("lb:AddClick('Ok', function() end)");
    EXPECT_NE(error.find("bad argument #1 to 'AddClick' (GameObject expected, got string)"),
              std::string::npos)
        << error;

    // The timer manager ticks the panel's table too.
    Run("tm = GameObject.New('Timers'):AddComponent('Tessel.TimerManager') "
        "tm:AddTimerEvent(Tessel.TimerInfo('Panel', lb))");
    // The direct call already left ticks at 1, so reaching 2 takes at least one call through the
    // timer manager.
    ASSERT_TRUE(StepUntil([this] { return Run("return Panel.ticks").As<int>() >= 2; }));

    // Destroying the panel releases its bundle with the assets loaded from it.
    EXPECT_EQ(Count("art_ui_icons.assetpack"), 1);
    // Destroy does not act at once, so a frame is stepped before the bundle and the handles are
    // checked.
    Run("Object.Destroy(panel)");
    Step();
    EXPECT_FALSE(IsOpen("art_ui_icons.assetpack"));
    EXPECT_EQ(Text("return tostring(IsNil(lb)) .. ' ' .. tostring(IsNil(sprite))"), "true true");
    EXPECT_NE(ErrorOf("lb:AddAsset('x')").find("destroyed"), std::string::npos);
}

// A bundle opened by a script directly, beside the asset-bundle manager.
class AssetBundleScriptTest : public ResourceScriptTest {
  protected:
    // Runs after the base constructor, so the Lua state already exists. The bundle is absent from
    // the manifest and is reached through the global path. Star is stored twice under different
    // types, Greeting has a capital to test case, and the broken file exists but holds no bundle.
    AssetBundleScriptTest() {
        AssetBundleWriter writer("direct.assetpack");
        writer.AddText("Greeting", "hi there");
        writer.AddTexture("star", engine::Texture2D("star", 3, 5));
        writer.AddJson("star", AssetType::Sprite, Json{{"texture", "star"}});
        writer.AddJson("hero", AssetType::AnimatorController, Json{{"states", {"Idle"}}});
        writer.AddDependency("art_ui_icons.assetpack");
        Write(writer, "direct.assetpack");
        WriteBytes("broken.assetpack", "not a bundle");
        State().SetGlobal("path", BundleFile("direct.assetpack"));
    }
};

// Opens a bundle by path and checks asset lookup, the list of names, the error messages and both
// ways of unloading.
TEST_F(AssetBundleScriptTest, ABundleOpensLoadsAndUnloadsFromLua) {
    // Lookup ignores case, and without a type star gives the texture, while asking for a Sprite
    // gives the one whose texture is 5 high. Four assets yield three names because star is listed
    // once. The returned array is indexed from 0, as names[0] shows, and ToTable turns it into a
    // table that table.concat can join. The animator controller arrives with the plain Object
    // metatable.
    EXPECT_EQ(Text(R"(
        b = AssetBundle.LoadFromFile(path)
        greeting = b:LoadAsset('greeting')
        local names = b:GetAllAssetNames()
        local hero = b:LoadAsset('hero')
        return table.concat({ b.name, tostring(getmetatable(b) == AssetBundle),
                              greeting.text, tostring(getmetatable(greeting) == TextAsset),
                              tostring(rawequal(b:LoadAsset('GREETING', 'TextAsset'), greeting)),
                              tostring(getmetatable(b:LoadAsset('star')) == Texture2D),
                              b:LoadAsset('star', 'Sprite').texture.height,
                              tostring(b:LoadAsset('star', 'TextAsset')),
                              tostring(b:LoadAsset('none')),
                              tostring(getmetatable(hero) == Object), hero.name,
                              tostring(b:Contains('Star')), tostring(b:Contains('none')),
                              names.Length, #names, names[0], table.concat(names:ToTable(), '+') },
                            ' ')
    )"),
              "direct.assetpack true hi there true true true 5 nil nil true hero true false 3 3 "
              "Greeting Greeting+star+hero");
    // The Lua handle and the C++ registry must refer to one and the same bundle object, not to two
    // openings of the file.
    EXPECT_EQ(engine::AssetBundle::FindLoaded("direct.assetpack").get(),
              State().GetGlobal("b").As<engine::AssetBundle*>());

    // gsub returns the new string and the number of replacements, so that case passes a second
    // value to LoadFromFile, and the error must still name the broken file.
    const std::pair<const char*, const char*> cases[] = {
        {"b:LoadAsset('star', 'Nope')", "AssetBundle.LoadAsset: no asset type named 'Nope'"},
        {"b.name = 'other'", "AssetBundle.name is read-only"},
        {"AssetBundle.LoadFromFile(path)", "is already loaded"},
        {"AssetBundle.LoadFromFile(path .. '.missing')", "direct.assetpack.missing"},
        {"AssetBundle.LoadFromFile(path:gsub('direct', 'broken'))", "broken.assetpack"},
        {"b:LoadAsset(nil)", "bad argument #1 to 'LoadAsset' (string expected, got nil)"},
    };
    for (const auto& [code, message] : cases) {
        const std::string error = ErrorOf(code);
        EXPECT_NE(error.find(message), std::string::npos) << code << ": " << error;
    }

    // Unloaded with its objects: the bundle and its assets read as nil.
    Run("b:Unload(true)");
    EXPECT_EQ(Text("return tostring(IsNil(b)) .. ' ' .. tostring(b:Equals(nil)) .. ' ' .. "
                   "tostring(IsNil(greeting))"),
              "true true true");
    EXPECT_NE(ErrorOf("b:Contains('greeting')").find("destroyed"), std::string::npos);
    // The path can be opened again below only because unloading also removed the bundle from the
    // loaded ones.
    EXPECT_EQ(engine::AssetBundle::FindLoaded("direct.assetpack"), nullptr);

    // Without its objects the assets stay usable; opening it again works.
    EXPECT_EQ(Text("b = AssetBundle.LoadFromFile(path) greeting = b:LoadAsset('Greeting') "
                   "b:Unload(false) return tostring(IsNil(b)) .. ' ' .. greeting.text"),
              "true hi there");
}

// The asynchronous forms read on a worker thread; scripts poll the request (or wait on it with
// coroutine.www) until it is done.
TEST_F(AssetBundleScriptTest, AsynchronousOpensAndLoadsDeliverThroughTheirRequests) {
    // Takes the name of a Lua global, because the request lives in the script and is looked up
    // afresh on every poll.
    const auto doneAfterFrames = [this](const std::string& request) {
        return StepUntil([&] { return Run("return " + request + ".isDone").As<bool>(); });
    };
    Run("open = AssetBundle.LoadFromFileAsync(path) missing = AssetBundle.LoadFromFileAsync(path "
        ".. '.missing')");
    // Before any frame is stepped the request is unfinished, and its assetBundle reads nil instead
    // of blocking or raising an error.
    EXPECT_EQ(Text("return tostring(open.isDone) .. ' ' .. tostring(open.assetBundle)"),
              "false nil");
    ASSERT_TRUE(doneAfterFrames("open"));
    ASSERT_TRUE(doneAfterFrames("missing"));
    Run("b = open.assetBundle one = b:LoadAssetAsync('greeting', 'TextAsset') "
        "all = b:LoadAllAssetsAsync('Sprite')");
    ASSERT_TRUE(doneAfterFrames("one"));
    ASSERT_TRUE(doneAfterFrames("all"));
    State().SetGlobal("scenes", BundleFile("art_scenes_battle.assetpack"));
    // A successful request has an empty error, which explains the two spaces after the first 1.
    // LoadAllAssets counts 4 because star is both a texture and a sprite, and filtering by
    // Texture2D leaves 1. The find call uses plain matching, as a dot would otherwise match any
    // character.
    EXPECT_EQ(Text(R"(
        local s = AssetBundle.LoadFromFile(scenes)
        return table.concat({ open.progress, open.error, b.name, one.asset.text, one.progress,
                              all.allAssets.Length, all.allAssets[0].name, #b:LoadAllAssets(),
                              #b:LoadAllAssets('Texture2D'), b.dependencies[0],
                              #b:GetAllSceneNames(), table.concat(s:GetAllSceneNames():ToTable(), '+'),
                              tostring(IsNil(missing.assetBundle)),
                              tostring(missing.error:find('direct.assetpack.missing', 1, true) ~= nil) },
                            ' ')
    )"),
              "1  direct.assetpack hi there 1 1 star 4 1 art_ui_icons.assetpack 0 Battle+Hud true "
              "true");
    EXPECT_NE(ErrorOf("b:LoadAllAssets('Nope')").find("no asset type named 'Nope'"),
              std::string::npos);
}

// Shows that the Lua handle owns the opening: the bundle closes when the handle is collected,
// without a call to Unload.
TEST_F(AssetBundleScriptTest, AScriptHandleKeepsTheBundleOpenUntilCollected) {
    Run("b = AssetBundle.LoadFromFile(path)");
    // Another script can find nothing to reopen while the handle lives.
    EXPECT_NE(ErrorOf("AssetBundle.LoadFromFile(path)").find("already loaded"), std::string::npos);
    // The global is the only reference to the handle, so it has to be cleared before a collection
    // can finalize it.
    Run("b = nil collectgarbage() collectgarbage()");
    EXPECT_EQ(engine::AssetBundle::FindLoaded("direct.assetpack"), nullptr);
    EXPECT_EQ(Text("return AssetBundle.LoadFromFile(path).name"), "direct.assetpack");
}

}  // namespace
