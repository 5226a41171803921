// Objects on the Lua stack: the userdata of engine and shared objects, their metamethods, and
// finding an object of a class in an argument.
#include "lua/core.h"

#include <lua.hpp>

#include <algorithm>
#include <memory>
#include <stdexcept>
#include <string>
#include <utility>
#include <vector>

#include "lua/array.h"
#include "lua/runtime_internals.h"
#include "lua/stack.h"

namespace lua::detail {

// Only the box itself is read: during lua_close the core may already be gone.
int ObjectGc(lua_State* L) {
    Box* box = BoxAt(L, 1);
    if (!box) {
        return 0;
    }
    // Lua frees only the userdata's memory, so the destructor is called by hand to let go of the
    // reference and owner the box holds. The kind picks the type, since a box made by placement
    // new must be destroyed as what it was built as.
    if (box->kind == BoxKind::Engine) {
        static_cast<EngineBox*>(box)->~EngineBox();
    } else {
        static_cast<SharedBox*>(box)->~SharedBox();
    }
    // A finalizer may still reach the userdata: it no longer counts as an object.
    box->mark = 0;
    return 0;
}

// Expects two live boxes; ObjectEquals settles the destroyed cases before it calls this.
bool SameObject(const Box& a, const Box& b) {
    if (a.kind != b.kind) {
        return false;
    }
    if (a.kind == BoxKind::Engine) {
        return static_cast<const EngineBox&>(a).ref.Get() ==
               static_cast<const EngineBox&>(b).ref.Get();
    }
    // Ownership is compared instead of ptr, because ptr is the address as the box's own class and
    // can differ between a base and a derived view of one object.
    const auto& x = static_cast<const SharedBox&>(a).owner;
    const auto& y = static_cast<const SharedBox&>(b).owner;
    return !x.owner_before(y) && !y.owner_before(x);
}

// __eq of every class and the Equals method: a destroyed engine object equals nil and every
// other destroyed object, as it does for the engine.
int ObjectEquals(lua_State* L) {
    Box* a = BoxAt(L, 1);
    bool equal = false;
    if (!a) {
        equal = lua_rawequal(L, 1, 2) != 0;
    } else if (lua_type(L, 2) <= LUA_TNIL) {
        // A type at or below LUA_TNIL is nil or a missing argument, so Equals() called without one
        // also asks whether the object is destroyed.
        equal = !IsAlive(*a);
    } else if (Box* b = BoxAt(L, 2)) {
        const bool aliveA = IsAlive(*a);
        const bool aliveB = IsAlive(*b);
        // One live and one destroyed object are never equal; two destroyed ones are, whatever
        // their classes. A second argument that is neither nil nor an object leaves the result
        // false.
        equal = aliveA && aliveB ? SameObject(*a, *b) : aliveA == aliveB;
    }
    lua_pushboolean(L, equal);
    return 1;
}

// True for nil, a missing argument and a destroyed object. Other values, false included, are not
// nil.
int IsNilFunction(lua_State* L) {
    bool isNil = lua_type(L, 1) <= LUA_TNIL;
    if (!isNil) {
        if (Box* box = BoxAt(L, 1)) {
            isNil = !IsAlive(*box);
        }
    }
    lua_pushboolean(L, isNil);
    return 1;
}

int ObjectToString(lua_State* L) {
    Box* box = BoxAt(L, 1);
    if (!box) {
        lua_pushstring(L, luaL_typename(L, 1));
        return 1;
    }
    if (box->kind == BoxKind::Engine) {
        if (auto* object = static_cast<EngineBox*>(box)->ref.Get()) {
            lua_pushfstring(L, "%s (%s)", object->Name().c_str(), box->cls->name.c_str());
        } else {
            lua_pushfstring(L, "destroyed %s", box->cls->name.c_str());
        }
    } else {
        lua_pushfstring(L, "%s: %p", box->cls->name.c_str(), box->ptr);
    }
    return 1;
}

// Finds self at the binding's base index and returns its address as the class that declares the
// member. The class is checked before liveness, so a wrong object gives a type error even when it
// is destroyed.
void* CheckSelf(lua_State* L, const Binding& binding) {
    const int index = binding.base;
    Box* box = BoxAt(L, index);
    const ClassInfo* owner = binding.def->owner;
    const CastChain* casts = nullptr;
    if (box && box->cls == binding.cls) {
        // The usual case: the object is exactly the class the binding was made for, and its stored
        // cast chain saves a search.
        casts = &binding.selfCast;
    } else if (box && box->cls->core == binding.core) {
        // Otherwise the object must belong to the same core and be, or derive from, the owner
        // class. A null chain means neither holds.
        casts = box->cls == owner ? &kNoCasts : box->cls->CastsTo(owner);
    }
    if (!casts) {
        ThrowType(L, index, owner->name);
    }
    if (!IsAlive(*box)) {
        throw std::runtime_error("the " + box->cls->name +
                                 " has been destroyed but is still accessed");
    }
    return ApplyCasts(*casts, box->ptr);
}

// Three outcomes besides the throw: no box for an allowed nil, a box with a null ptr for a
// destroyed object, and both set for a live one. Callers rely on the difference: reading a
// reference throws on a null ptr, while reading a raw pointer passes it on as null.
Found FindObject(lua_State* L, int index, TypeKey key, bool allowNil) {
    if (allowNil && lua_type(L, index) <= LUA_TNIL) {
        return {};
    }
    if (Box* box = BoxAt(L, index)) {
        const ClassInfo* actual = box->cls;
        const CastChain* casts = nullptr;
        if (actual->key == key) {
            casts = &kNoCasts;
        } else if (const ClassInfo* wanted = actual->core->FindClass(key)) {
            casts = actual->CastsTo(wanted);
        }
        if (casts) {
            if (!IsAlive(*box)) {
                return {box, nullptr};
            }
            return {box, ApplyCasts(*casts, box->ptr)};
        }
    }
    ThrowType(L, index, ClassLabel(CoreOf(L), key));
}

// Scores 3 for the exact class, 2 for a derived one, 1 for an allowed nil and -1 for no fit. Given
// a derived object, an overload taking that class (3) thus beats one taking its base (2). Liveness
// is not scored; it matters only once the argument is read.
int ScoreObject(lua_State* L, int index, TypeKey key, bool allowNil) {
    if (lua_type(L, index) <= LUA_TNIL) {
        return allowNil ? 1 : -1;
    }
    const Box* box = BoxAt(L, index);
    if (!box) {
        return -1;
    }
    const ClassInfo* actual = box->cls;
    if (actual->key == key) {
        return 3;
    }
    const ClassInfo* wanted = actual->core->FindClass(key);
    return wanted && actual->CastsTo(wanted) ? 2 : -1;
}

// Keeps one userdata per engine object through the cache table, keyed by instance id, so repeated
// pushes yield the same Lua value while its entry lasts. Exactly one value is left on the stack on
// each normal return.
void PushEngineObject(lua_State* L, engine::Object* object, std::shared_ptr<void> owner) {
    if (!object || object->IsDestroyed()) {
        lua_pushnil(L);
        return;
    }
    Core& core = CoreOf(L);
    const int id = object->InstanceId();
    PushRef(L, core.CacheRef());
    lua_rawgeti(L, -1, id);
    if (lua_type(L, -1) == LUA_TUSERDATA) {
        auto* box = static_cast<EngineBox*>(lua_touserdata(L, -1));
        // An entry counts only if its reference still resolves to this very object; otherwise a
        // new box replaces it under the same id.
        if (box->ref.Get() == object) {
            // An object first pushed by raw pointer has no owner. A later push through a
            // shared_ptr supplies it, after which the object can be read back as a shared_ptr. An
            // owner already there is kept.
            if (owner && !box->owner) {
                box->owner = std::move(owner);
            }
            lua_remove(L, -2);
            return;
        }
    }
    // Pops the rejected entry and leaves the cache table on top, where the store below expects it.
    lua_settop(L, -2);
    const ClassInfo* cls = core.EngineClassOf(object);
    if (!cls) {
        lua_settop(L, -2);
        throw Error("no registered class for the engine object of type " +
                    Demangle(typeid(*object).name()));
    }
    void* ptr = cls->fromObject(object);
    auto* box = static_cast<EngineBox*>(lua_newuserdata(L, sizeof(EngineBox)));
    // The box is constructed before the metatable is attached, so __gc cannot run on uninitialised
    // memory.
    new (box) EngineBox{
        {cls, ptr, BoxKind::Engine}, engine::Ref<engine::Object>(object), std::move(owner)};
    PushRef(L, cls->metatableRef);
    lua_setmetatable(L, -2);
    // The stack is now cache, userdata, userdata: rawseti takes the copy, and removing the cache
    // leaves the userdata alone.
    lua_pushvalue(L, -1);
    lua_rawseti(L, -3, id);
    lua_remove(L, -2);
}

// The cache key is the identity address, not ptr, so one object pushed as different classes finds
// the same userdata. For polymorphic types PushShared passes the address of the most derived
// object.
void PushSharedObject(lua_State* L, TypeKey key, const std::type_info& type, void* ptr,
                      const void* identity, std::shared_ptr<void> owner) {
    Core& core = CoreOf(L);
    PushRef(L, core.CacheRef());
    lua_pushlightuserdata(L, const_cast<void*>(identity));
    lua_rawget(L, -2);
    if (lua_type(L, -1) == LUA_TUSERDATA) {
        auto* box = static_cast<SharedBox*>(lua_touserdata(L, -1));
        if (box->cls->key != key) {
            // Pushed before through a base class without RTTI: learn the more derived class.
            const ClassInfo* wanted = core.FindClass(key);
            // The class only ever moves toward a more derived one; pushing a known object as its
            // base changes nothing. The box is updated in place, so references scripts already
            // hold gain the derived class too, and cls, ptr and metatable must change together.
            if (wanted && wanted != box->cls && wanted->DerivesFrom(box->cls)) {
                box->cls = wanted;
                box->ptr = ptr;
                PushRef(L, wanted->metatableRef);
                lua_setmetatable(L, -2);
            }
        }
        lua_remove(L, -2);
        return;
    }
    lua_settop(L, -2);
    const ClassInfo* cls = core.FindClass(key);
    if (!cls) {
        lua_settop(L, -2);
        throw Error("the class " + Demangle(type.name()) + " is not registered");
    }
    cls = core.SharedClassOf(cls, ptr);
    auto* box = static_cast<SharedBox*>(lua_newuserdata(L, sizeof(SharedBox)));
    new (box) SharedBox{{cls, ptr, BoxKind::Shared}, std::move(owner)};
    PushRef(L, cls->metatableRef);
    lua_setmetatable(L, -2);
    lua_pushlightuserdata(L, const_cast<void*>(identity));
    lua_pushvalue(L, -2);
    // With cache, userdata, key and userdata on the stack, the cache sits at -4. The rawset pops
    // the key and the copy.
    lua_rawset(L, -4);
    lua_remove(L, -2);
}

}  // namespace lua::detail
