/*
 * Checks how C++ objects appear to scripts under two kinds of ownership. Engine objects belong to
 * the engine and may be destroyed while a script still holds them, so the cases look at identity,
 * comparison with nil and the errors that refuse access. Objects held by std::shared_ptr are kept
 * alive by Lua as well, and weak pointers show when the last owner lets go. Destroying an engine
 * object takes effect only once the frame has been stepped, so the checks on destroyed objects
 * must come after that.
 */
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <memory>
#include <string>

#include "engine/core/component.h"
#include "engine/core/game_object.h"
#include "lua/class.h"
#include "lua/state.h"
#include "tests/support/engine_fixture.h"

namespace {

using ::testing::HasSubstr;

class Mover : public engine::Behaviour {
  public:
    void Advance() { ++steps; }
    int steps = 0;
};

// Registered only through its base: scripts see it as a Mover.
class FastMover : public Mover {};

class Objects : public tessel_test::EngineTest {
  protected:
    Objects() {
        lua::Class<engine::Behaviour>(state, "Behaviour")
            .Property("enabled", &engine::Behaviour::Enabled, &engine::Behaviour::SetEnabled);
        // Scripts reach the class by its full path, while messages and tostring use only the last
        // part, "Mover". Advance is bound at run time and again at compile time, so that both
        // kinds of binding are tested on live and destroyed objects. Same takes a pointer and a
        // Ref, which can be null; Steps takes a reference, which cannot.
        lua::Class<Mover>(state, "Tessel.Mover")
            .Base<engine::Behaviour>()
            .Function("Advance", &Mover::Advance)
            .Function<&Mover::Advance>("AdvanceFixed")
            .Field("steps", &Mover::steps)
            .StaticFunction("Same", [](Mover* a, engine::Ref<Mover> b) { return a == b.Get(); })
            .StaticFunction("Steps", [](const Mover& mover) { return mover.steps; });
    }
    template <class T = lua::Value>
    T Eval(const std::string& expression) {
        // The text is placed after `return`, so it has to be an expression and not a statement.
        // Only the first result is converted.
        return state.Run("return " + expression, "eval.lua").at(0).As<T>();
    }

    std::string ErrorOf(const std::string& code) {
        try {
            state.Run(code, "objects.lua");
        } catch (const lua::Error& error) {
            return error.Message();
        }
        // This matches none of the expected messages, so a chunk that wrongly succeeds fails the
        // comparison with a readable text.
        return "no error";
    }

    // As a member it is destroyed before the EngineTest base, so the state closes while that part
    // of the fixture still exists.
    lua::State state;
};

TEST_F(Objects, OneUserdataPerEngineObjectWithItsMostDerivedClass) {
    // One object goes in as a FastMover pointer, a Behaviour pointer and a Ref to Component.
    // `rawequal` passes over `__eq`, so it proves that all three globals hold the same userdata.
    auto* mover = engine::GameObject::Create("hero")->AddComponent<FastMover>();
    state.SetGlobal("a", mover);
    state.SetGlobal("b", static_cast<engine::Behaviour*>(mover));
    state.SetGlobal("c", engine::Ref<engine::Component>(mover));
    EXPECT_TRUE(Eval<bool>("rawequal(a, b) and rawequal(b, c)"));
    // The object was pushed as a Behaviour here, yet it has the Mover metatable: the class follows
    // the object's real type, up to the nearest registered base.
    EXPECT_TRUE(Eval<bool>("getmetatable(b) == Tessel.Mover"));
    // Both names call the same method, so `steps` ends at 2. `enabled` is reached through the
    // registered base class.
    state.Run("b:Advance(); b:AdvanceFixed(); b.enabled = false", "use.lua");
    EXPECT_EQ(mover->steps, 2);
    EXPECT_FALSE(mover->Enabled());
    EXPECT_TRUE(Eval<bool>("Tessel.Mover.Same(a, c)"));
    EXPECT_EQ(Eval<std::string>("tostring(a)"), "hero (Mover)");
}

TEST_F(Objects, DestroyedObjectComparesEqualToNilAndRefusesAccess) {
    auto* object = engine::GameObject::Create("panel");
    // Refs, unlike raw pointers, can still be asked after the frame whether their object was
    // destroyed.
    engine::Ref<Mover> mover = object->AddComponent<Mover>();
    engine::Ref<Mover> other = engine::GameObject::Create("other")->AddComponent<Mover>();
    state.SetGlobal("m", mover);
    state.SetGlobal("o", other);
    state.SetGlobal("live", engine::GameObject::Create("live")->AddComponent<Mover>());

    engine::Object::Destroy(mover.Get());
    engine::Object::Destroy(other.Get());
    // Destroy waits for the end of the frame.
    EXPECT_FALSE(Eval<bool>("IsNil(m)"));
    // Carries out the pending destruction; without it both objects would still be alive in the
    // checks below.
    Step();
    ASSERT_TRUE(mover.WasDestroyed());

    // Lua 5.1 consults `__eq` only when both operands have the same type. So `m == o` can be true
    // for two distinct userdata, while a comparison with nil has to go through IsNil or Equals.
    const std::pair<const char*, bool> checks[] = {
        {"IsNil(m)", true},
        {"m:Equals(nil)", true},
        {"Tessel.Mover.Equals(m, nil)", true},
        {"m == o", true},  // two destroyed objects: both nil
        {"m == live", false},
        {"live:Equals(nil)", false},
        {"IsNil(live)", false},
        {"m == nil", false},  // Lua 5.1 never asks a userdata whether it equals nil
        {"IsNil(nil) and not IsNil(false) and not IsNil(0)", true},
    };
    for (const auto& [expression, expected] : checks) {
        EXPECT_EQ(Eval<bool>(expression), expected) << expression;
    }
    EXPECT_EQ(ErrorOf("m:Advance()"),
              "objects.lua:1: Mover.Advance: the Mover has been destroyed but is still accessed");
    // The compile-time binding must give the same text as the run-time one, apart from the
    // method's name.
    EXPECT_EQ(ErrorOf("m:AdvanceFixed()"),
              "objects.lua:1: Mover.AdvanceFixed: the Mover has been destroyed but is still "
              "accessed");
    EXPECT_EQ(ErrorOf("local s = m.steps"),
              "objects.lua:1: Mover.steps: the Mover has been destroyed but is still accessed");
    // The property is declared on Behaviour, but the message names the class of the object.
    EXPECT_EQ(ErrorOf("m.enabled = true"),
              "objects.lua:1: Mover.enabled: the Mover has been destroyed but is still accessed");
    // tostring raises no error here, but the object's name is no longer part of the text.
    EXPECT_EQ(Eval<std::string>("tostring(m)"), "destroyed Mover");
    // A destroyed object passed where a pointer is taken arrives as null; where a reference is
    // taken it is refused.
    EXPECT_TRUE(Eval<bool>("Tessel.Mover.Same(m, nil)"));
    EXPECT_EQ(ErrorOf("Tessel.Mover.Steps(m)"),
              "objects.lua:1: bad argument #1 to 'Steps' (Mover expected, got destroyed Mover)");

    // Pushing a destroyed object gives nil.
    state.SetGlobal("again", mover);
    // Unlike `m` above, this global was set after the destruction and holds a real nil, so plain
    // `==` is enough.
    EXPECT_TRUE(Eval<bool>("again == nil"));
}

TEST_F(Objects, UnregisteredEngineClassIsRefusedWithAClearError) {
    // The fixture registers Behaviour and Mover and this class derives from neither, so there is
    // no base to stand in as there is for FastMover.
    class Plain : public engine::Component {};
    auto* plain = engine::GameObject::Create("x")->AddComponent<Plain>();
    try {
        state.SetGlobal("p", plain);
        ADD_FAILURE() << "pushed";
    } catch (const lua::Error& error) {
        EXPECT_THAT(error.Message(), HasSubstr("no registered class for the engine object"));
    }
    // The refused push must leave nothing half built on the stack.
    EXPECT_EQ(state.Top(), 0);
}

struct Tracked {
    explicit Tracked(int v) : value(v) {}
    int value;
};

TEST(SharedObjects, LuaKeepsTheObjectUntilItCollectsTheLastUserdata) {
    lua::State state;
    lua::Class<Tracked>(state, "Tracked").Constructor<int>().Field("value", &Tracked::value);
    auto object = std::make_shared<Tracked>(5);
    // Watches the object without owning it, so it expires exactly when the last shared_ptr goes.
    std::weak_ptr<Tracked> watch = object;
    state.SetGlobal("t", object);
    state.SetGlobal("u", object);
    EXPECT_TRUE(state.Run("return rawequal(t, u)", "same.lua").at(0).AsBoolean());
    // From here on only Lua owns the object, and the collection that follows must not free it
    // while the globals still reach it.
    object.reset();
    state.Collect();
    EXPECT_FALSE(watch.expired());
    // One global is dropped and the other kept: the object must live on, and the 9 written through
    // `t` must be visible from C++.
    state.Run("t.value = 9; u = nil", "drop.lua");
    EXPECT_EQ(watch.lock()->value, 9);
    state.Run("t = nil", "drop.lua");
    state.Collect();
    EXPECT_TRUE(watch.expired());

    // A finalizer that runs after the object's own (Lua calls them newest first) and keeps the
    // object: the finalized userdata is no object any more, and using it is a clear error.
    watch = state
                .Run(R"(
        local keeper = newproxy(true)
        local object = Tracked(4)
        getmetatable(keeper).__gc = function() resurrected = object end
        return object
    )",
                     "resurrect.lua")
                .at(0)
                .As<std::shared_ptr<Tracked>>();
    // The shared_ptr taken from the result was a temporary, so by now Lua is the only owner. The
    // second collection goes over the userdata again after it was finalized and stored in
    // `resurrected`.
    state.Collect();
    state.Collect();
    EXPECT_TRUE(watch.expired());
    // The userdata itself is still there; only the C++ object it held is gone.
    EXPECT_EQ(state.Run("return type(resurrected)", "check.lua").at(0).AsString(), "userdata");
    EXPECT_THAT(state
                    .Run("local ok, e = pcall(function() return resurrected.value + 0 end) "
                         "return tostring(e)",
                         "use.lua")
                    .at(0)
                    .AsString(),
                HasSubstr("Tracked expected"));

    // Made in Lua, handed to C++: C++ keeps it after Lua lets go.
    auto made = state.Run("return Tracked(3)", "make.lua").at(0).As<std::shared_ptr<Tracked>>();
    // The userdata is unreachable by now, so `made` alone keeps the object alive through this
    // collection.
    state.Collect();
    EXPECT_EQ(made->value, 3);
}

}  // namespace
