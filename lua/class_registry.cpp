// The class registry: classes, their bases, members and overloads, and how they are installed into
// the class tables and metatables.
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

namespace {

// The owner pointer is borrowed: a ClassInfo sits behind a unique_ptr in m_classes, so its address
// stays put while the map grows. NewBinding later compares this owner with the class being
// installed to decide whether self needs casting.
std::shared_ptr<MemberDef> NewDef(std::string_view name, MemberKind kind, const ClassInfo& owner) {
    auto def = std::make_shared<MemberDef>();
    def->name = std::string(name);
    def->kind = kind;
    def->owner = &owner;
    return def;
}

// Methods and static functions are both installed as plain entries of the class table, so
// AddOverload lets them share one name and one overload list.
bool IsFunctionKind(MemberKind kind) {
    return kind == MemberKind::Method || kind == MemberKind::StaticFunction;
}

// The text completes the "X is already ..." errors; both property kinds fall into the default.
const char* KindName(MemberKind kind) {
    switch (kind) {
        case MemberKind::Method:
        case MemberKind::StaticFunction:
            return "a function";
        case MemberKind::Constructor:
            return "a constructor";
        default:
            return "a property";
    }
}

// The deepest registered class below `cls` that the object at `ptr` (as `cls`) belongs to.
const ClassInfo* Deepest(const ClassInfo* cls, void*& ptr) {
    const ClassInfo* best = cls;
    void* bestPtr = ptr;
    for (const ClassInfo* derived : cls->derived) {
        // Without a downcast there is no way to test the object, so this class and everything
        // below it is passed over.
        if (!derived->fromBase) {
            continue;
        }
        void* candidate = derived->fromBase(ptr);
        if (!candidate) {
            continue;
        }
        // The recursive call moves candidate on to the class it returns, so found and candidate
        // match from here on.
        const ClassInfo* found = Deepest(derived, candidate);
        // The ancestor count serves as depth, since SetBase gives a class its base plus all
        // ancestors of that base. The comparison is strict, so of two matches at equal depth the
        // first derived class wins.
        if (found->ancestors.size() > best->ancestors.size()) {
            best = found;
            bestPtr = candidate;
        }
    }
    // Written back only after the loop, because every sibling's downcast has to start from the
    // pointer as cls. If nothing matched, ptr keeps its value.
    ptr = bestPtr;
    return best;
}

}  // namespace

// The result is null for an unrelated class and also for the class itself, so a caller checks for
// identity first, as NewBinding does. The pointer leads into the ancestors vector and must not be
// kept across a SetBase on this class.
const CastChain* ClassInfo::CastsTo(const ClassInfo* ancestor) const {
    for (const Ancestor& entry : ancestors) {
        if (entry.cls == ancestor) {
            return &entry.casts;
        }
    }
    return nullptr;
}

ClassInfo& Core::OpenClass(const ClassTraits& traits, std::string_view path) {
    // Opening a class again under the same path returns the existing entry, so its registration
    // can continue; another path for the same key is an error.
    if (auto it = m_classes.find(traits.key); it != m_classes.end()) {
        if (it->second->path != path) {
            throw Error("the class " + it->second->path + " is registered again as " +
                        std::string(path));
        }
        return *it->second;
    }
    lua_State* L = m_L;
    const int top = lua_gettop(L);
    // Splitting comes before any table is built, so an invalid path throws with the Lua stack
    // untouched.
    const std::vector<std::string_view> parts = SplitPath(path);

    auto info = std::make_unique<ClassInfo>();
    ClassInfo& cls = *info;
    cls.core = this;
    cls.key = traits.key;
    cls.type = *traits.type;
    cls.name = std::string(parts.back());
    cls.path = std::string(path);
    cls.engineObject = traits.engineObject;
    cls.polymorphic = traits.polymorphic;
    cls.fromObject = traits.fromObject;
    cls.dynamicType = traits.dynamicType;
    cls.completeObject = traits.completeObject;

    lua_newtable(L);  // class table: methods, static functions, constructors
    const int table = lua_gettop(L);
    PushRef(L, m_equalsRef);
    lua_setfield(L, table, "Equals");
    lua_newtable(L);
    const int getters = lua_gettop(L);
    lua_newtable(L);
    const int setters = lua_gettop(L);
    lua_newtable(L);
    const int staticGetters = lua_gettop(L);
    lua_newtable(L);
    const int staticSetters = lua_gettop(L);

    // The class table's own metatable: static properties and the constructor call.
    lua_createtable(L, 0, 3);
    const int staticMeta = lua_gettop(L);
    // The factory returns index and then newindex. That leaves newindex on top, which is why
    // __newindex is stored first.
    PushRef(L, m_staticFactoryRef);
    lua_pushvalue(L, staticGetters);
    lua_pushvalue(L, staticSetters);
    lua_pushlstring(L, cls.name.data(), cls.name.size());
    lua_call(L, 3, 2);
    lua_setfield(L, staticMeta, "__newindex");
    lua_setfield(L, staticMeta, "__index");
    lua_pushvalue(L, staticMeta);
    lua_setmetatable(L, table);

    // The objects' metatable.
    lua_createtable(L, 0, 6);
    const int meta = lua_gettop(L);
    // __index starts out as the class table itself, so method look-up needs no function call.
    // UseIndexFunction replaces it once the class gets an instance property.
    lua_pushvalue(L, table);
    lua_setfield(L, meta, "__index");
    PushRef(L, m_instanceFactoryRef);
    lua_pushvalue(L, table);
    lua_pushvalue(L, getters);
    lua_pushvalue(L, setters);
    lua_pushlstring(L, cls.name.data(), cls.name.size());
    lua_call(L, 4, 2);
    lua_setfield(L, meta, "__newindex");
    // Drops the index function the factory also returned; only newindex is wanted at this point.
    lua_settop(L, -2);
    lua_pushcfunction(L, ObjectGc);
    lua_setfield(L, meta, "__gc");
    PushRef(L, m_equalsRef);
    lua_setfield(L, meta, "__eq");
    lua_pushcfunction(L, Guarded<ObjectToString>);
    lua_setfield(L, meta, "__tostring");
    // With __metatable set, getmetatable in a script yields the class table and setmetatable
    // refuses the object, so the real metatable stays out of reach of those two functions.
    lua_pushvalue(L, table);
    lua_setfield(L, meta, "__metatable");

    lua_pushvalue(L, table);
    // PlaceTable throws when a parent in the path is not a table. At this point neither the maps
    // nor the registry references know the class, so resetting the stack is all the undoing needed
    // on the C++ side.
    try {
        PlaceTable(L, path);
    } catch (...) {
        lua_settop(L, top);
        throw;
    }

    cls.metatableRef = NewRefTo(L, meta);
    cls.tableRef = NewRefTo(L, table);
    cls.gettersRef = NewRefTo(L, getters);
    cls.settersRef = NewRefTo(L, setters);
    cls.staticGettersRef = NewRefTo(L, staticGetters);
    cls.staticSettersRef = NewRefTo(L, staticSetters);
    lua_settop(L, top);

    // cls refers to the heap object, not to the unique_ptr, so it stays valid when info is moved
    // into the map below.
    m_byType[cls.type] = &cls;
    m_classOrder.push_back(&cls);
    // A type cached as unknown, or as one of its registered ancestors, may now have a closer
    // match.
    m_engineClassCache.clear();
    m_classes[cls.key] = std::move(info);
    return cls;
}

// Links cls below an already registered base, then copies down what it inherits. The base's member
// map already contains its own inherited members, so one pass over it covers the whole chain.
void Core::SetBase(ClassInfo& cls, TypeKey baseKey, CastFn toBase, CastFn fromBase) {
    auto it = m_classes.find(baseKey);
    // The array entry lives in the same map but cannot serve as a base, so it is treated like an
    // unregistered key.
    if (it == m_classes.end() || it->second->key == KeyOf<ArrayBase>()) {
        throw Error("the base class of " + cls.path + " must be registered before it");
    }
    ClassInfo& base = *it->second;
    if (cls.base == &base) {
        return;
    }
    if (cls.base) {
        throw Error(cls.path + " already has the base class " + cls.base->path);
    }
    // Derived classes copied this class's ancestor list when they were linked. A base added
    // afterwards would be absent from their copies and from their members.
    if (!cls.derived.empty()) {
        throw Error("the base class of " + cls.path + " must be set before classes derive from it");
    }
    cls.base = &base;
    cls.fromBase = fromBase;
    // Chains run from the class outwards. If C derives from B and B from A, C gets B with [C to B]
    // and A with [C to B, B to A]; the loop below prepends toBase to each chain of the base.
    cls.ancestors.push_back({&base, {toBase}});
    for (const Ancestor& ancestor : base.ancestors) {
        CastChain casts{toBase};
        casts.insert(casts.end(), ancestor.casts.begin(), ancestor.casts.end());
        cls.ancestors.push_back({ancestor.cls, std::move(casts)});
    }
    base.derived.push_back(&cls);
    // The ancestor count of cls has grown, and EngineClassOf ranks candidates by it, so earlier
    // answers may be outdated.
    m_engineClassCache.clear();

    for (const auto& [name, slot] : base.members) {
        if (slot.def->kind == MemberKind::Constructor) {
            continue;
        }
        auto own = cls.members.find(name);
        if (own != cls.members.end() && own->second.own) {
            continue;
        }
        // The definition is shared with the base, not copied, so overloads added there later are
        // visible here too. The slot is marked as not own, which lets a later declaration in cls
        // replace it.
        cls.members[name] = MemberSlot{slot.def, false};
        InstallMember(cls, cls.members[name]);
    }
}

// Extends a member the class declared itself, or starts a new definition. An inherited member is
// not extended: the new definition takes over its slot and hides the base's overloads for this
// class and for derived classes without their own.
void Core::AddOverload(ClassInfo& cls, std::string_view name, MemberKind kind, Overload overload) {
    auto it = cls.members.find(name);
    if (it != cls.members.end() && it->second.own) {
        MemberDef& def = *it->second.def;
        const bool compatible =
            def.kind == kind || (IsFunctionKind(def.kind) && IsFunctionKind(kind));
        if (!compatible) {
            throw Error(cls.name + "." + std::string(name) + " is already " + KindName(def.kind));
        }
        // The installed closures read the overload list when called; a member that had one
        // overload was installed with that overload's own closure, which now has to choose.
        def.overloads.push_back(std::move(overload));
        // Reinstalling is needed just at the step from one to two. From then on the closure is
        // Dispatch, which finds a third or later overload in the same list without being replaced.
        if (def.overloads.size() == 2) {
            InstallMember(cls, it->second);
            if (kind != MemberKind::Constructor) {
                Propagate(cls, std::string(name));
            }
        }
        return;
    }
    auto def = NewDef(name, kind, cls);
    def->overloads.push_back(std::move(overload));
    MemberSlot& slot = cls.members[std::string(name)];
    slot = MemberSlot{def, true};
    if (std::find(cls.ownOrder.begin(), cls.ownOrder.end(), name) == cls.ownOrder.end()) {
        cls.ownOrder.emplace_back(name);
    }
    InstallMember(cls, slot);
    // Constructors stay with their class, matching the skip in SetBase.
    if (kind != MemberKind::Constructor) {
        Propagate(cls, std::string(name));
    }
}

// Declaring an own property again replaces getter, setter and type together instead of adding
// overloads. A function or constructor the class itself declared under that name is an error.
void Core::AddProperty(ClassInfo& cls, std::string_view name, bool isStatic, DescribeFn type,
                       std::vector<Overload> getter, std::vector<Overload> setter) {
    auto it = cls.members.find(name);
    if (it != cls.members.end() && it->second.own) {
        const MemberKind kind = it->second.def->kind;
        if (kind != MemberKind::Property && kind != MemberKind::StaticProperty) {
            throw Error(cls.name + "." + std::string(name) + " is already " + KindName(kind));
        }
    }
    auto def = NewDef(name, isStatic ? MemberKind::StaticProperty : MemberKind::Property, cls);
    def->getter = std::move(getter);
    def->setter = std::move(setter);
    def->valueType = type;
    MemberSlot& slot = cls.members[std::string(name)];
    slot = MemberSlot{def, true};
    // A redefined property keeps its original place in the declaration order.
    if (std::find(cls.ownOrder.begin(), cls.ownOrder.end(), name) == cls.ownOrder.end()) {
        cls.ownOrder.emplace_back(name);
    }
    InstallMember(cls, slot);
    Propagate(cls, std::string(name));
}

void Core::Propagate(ClassInfo& cls, const std::string& name) {
    const MemberSlot& source = cls.members.at(name);
    for (ClassInfo* derived : cls.derived) {
        auto it = derived->members.find(name);
        // A class with its own member shields its whole subtree, which already inherits from that
        // class, so the walk stops here.
        if (it != derived->members.end() && it->second.own) {
            continue;
        }
        MemberSlot& slot = derived->members[name];
        slot = MemberSlot{source.def, false};
        InstallMember(*derived, slot);
        // The recursion reads the slot just written in derived, so the slot has to be filled
        // before descending.
        Propagate(*derived, name);
    }
}

// Creates the record a closure finds through its upvalue. The overload list is passed separately
// because a property has two, getter and setter; it must be a list inside def, since only its
// address is stored.
Binding& Core::NewBinding(ClassInfo& cls, const std::shared_ptr<MemberDef>& def,
                          const std::vector<Overload>& overloads, Access access, int base) {
    auto binding = std::make_unique<Binding>();
    binding->core = this;
    binding->cls = &cls;
    // An inherited member expects self as its owner's type, so the binding carries the casts from
    // cls to that owner. For an own member selfCast is left as constructed.
    if (def->owner != &cls) {
        const CastChain* casts = cls.CastsTo(def->owner);
        if (!casts) {
            throw Error("internal: " + cls.name + " does not derive from " + def->owner->name);
        }
        binding->selfCast = *casts;
    }
    binding->def = def;
    binding->overloads = &overloads;
    binding->access = access;
    binding->base = base;
    binding->name = cls.name + "." + def->name;
    // Lua closures hold the raw address of the binding, so the class keeps it on the heap.
    // Reinstalling a member adds a binding and leaves the old one in place, because a script may
    // still hold the earlier closure.
    cls.bindings.push_back(std::move(binding));
    return *cls.bindings.back();
}

void Core::PushBinding(lua_State* L, Binding& binding) {
    lua_pushlightuserdata(L, &binding);
    const std::vector<Overload>& overloads = *binding.overloads;
    // A single overload may bring its own entry function, which skips overload selection. Without
    // one, or with several overloads, the general Dispatch is used.
    const bool alone = overloads.size() == 1 && overloads.front().dispatchAlone;
    lua_pushcclosure(L, alone ? overloads.front().dispatchAlone : Dispatch, 1);
}

// Switches objects from the plain class table to an index function that also consults the getters.
// It reads the same getters table that InstallMember fills, so one switch is enough for all later
// properties.
void Core::UseIndexFunction(ClassInfo& cls) {
    if (cls.indexIsFunction) {
        return;
    }
    lua_State* L = m_L;
    PushRef(L, cls.metatableRef);
    PushRef(L, m_instanceFactoryRef);
    PushRef(L, cls.tableRef);
    PushRef(L, cls.gettersRef);
    PushRef(L, cls.settersRef);
    lua_pushlstring(L, cls.name.data(), cls.name.size());
    lua_call(L, 4, 2);
    // Pops the second newindex; the one OpenClass installed works on the same tables and stays.
    lua_settop(L, -2);
    lua_setfield(L, -2, "__index");
    lua_settop(L, -2);
    cls.indexIsFunction = true;
}

void Core::InstallMember(ClassInfo& cls, const MemberSlot& slot) {
    lua_State* L = m_L;
    const int top = lua_gettop(L);
    const std::shared_ptr<MemberDef>& def = slot.def;
    switch (def->kind) {
        case MemberKind::Method:
        case MemberKind::StaticFunction:
            PushRef(L, cls.tableRef);
            PushBinding(L, NewBinding(cls, def, def->overloads, Access::Call, 1));
            SetField(L, -2, def->name);
            break;
        case MemberKind::Constructor:
            PushRef(L, cls.tableRef);
            PushBinding(L, NewBinding(cls, def, def->overloads, Access::Call, 1));
            SetField(L, -2, def->name);
            // The constructor is also reachable by calling the class table. Lua passes the called
            // table as argument 1 of __call, so the arguments proper begin at 2, hence the
            // different base.
            lua_getmetatable(L, -1);
            PushBinding(L, NewBinding(cls, def, def->overloads, Access::Call, 2));
            lua_setfield(L, -2, "__call");
            break;
        case MemberKind::Property:
        case MemberKind::StaticProperty: {
            const bool isStatic = def->kind == MemberKind::StaticProperty;
            PushRef(L, isStatic ? cls.staticGettersRef : cls.gettersRef);
            PushBinding(L, NewBinding(cls, def, def->getter, Access::Get, 1));
            SetField(L, -2, def->name);
            PushRef(L, isStatic ? cls.staticSettersRef : cls.settersRef);
            // Storing nil clears a setter left by an inherited or earlier property of that name.
            // The newindex function then finds just the getter and reports the property as
            // read-only.
            if (def->setter.empty()) {
                lua_pushnil(L);
            } else {
                PushBinding(L, NewBinding(cls, def, def->setter, Access::Set, 1));
            }
            SetField(L, -2, def->name);
            // Static properties need no switch, since the class table's metatable has had an index
            // function from the start.
            if (!isStatic) {
                UseIndexFunction(cls);
            }
            break;
        }
    }
    lua_settop(L, top);
}

const ClassInfo* Core::FindClass(TypeKey key) const {
    auto it = m_classes.find(key);
    return it == m_classes.end() ? nullptr : it->second.get();
}

// The object must not be null, because typeid reads its dynamic type. An exact match is tried
// first, then a scan; the result is cached even when it is null, so an unknown type is not scanned
// on every call.
const ClassInfo* Core::EngineClassOf(engine::Object* object) const {
    const std::type_index type(typeid(*object));
    if (auto it = m_engineClassCache.find(type); it != m_engineClassCache.end()) {
        return it->second;
    }
    const ClassInfo* best = nullptr;
    if (auto it = m_byType.find(type); it != m_byType.end() && it->second->engineObject) {
        best = it->second;
    } else {
        // An unregistered class: the deepest registered class it derives from.
        for (const ClassInfo* cls : m_classOrder) {
            // A deeper class replaces a shallower one; at equal depth the one registered earlier
            // stays.
            if (cls->engineObject && cls->fromObject(object) &&
                (!best || cls->ancestors.size() > best->ancestors.size())) {
                best = cls;
            }
        }
    }
    m_engineClassCache[type] = best;
    return best;
}

// Finds the most specific registered class for an object known as cls and moves ptr along with it,
// so the returned class and pointer belong together. Non-polymorphic classes and those without
// derived classes return at once, with ptr unchanged.
const ClassInfo* Core::SharedClassOf(const ClassInfo* cls, void*& ptr) const {
    if (!cls->polymorphic || cls->derived.empty()) {
        return cls;
    }
    const std::type_info& type = cls->dynamicType(ptr);
    if (type == cls->type) {
        return cls;
    }
    // The exact dynamic type is registered below cls, so one cast to the complete object replaces
    // the walk through Deepest.
    if (auto it = m_byType.find(std::type_index(type));
        it != m_byType.end() && it->second->DerivesFrom(cls)) {
        ptr = cls->completeObject(ptr);
        return it->second;
    }
    // The dynamic type is unregistered or not linked below cls, so the downcasts of the derived
    // classes are tried one level at a time.
    return Deepest(cls, ptr);
}

}  // namespace lua::detail
