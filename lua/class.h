#pragma once

#include <lua.hpp>

#include <functional>
#include <memory>
#include <string_view>
#include <tuple>
#include <type_traits>
#include <typeinfo>
#include <utility>

#include "engine/core/object.h"
#include "lua/array.h"
#include "lua/core.h"
#include "lua/function.h"
#include "lua/stack.h"
#include "lua/state.h"
#include "lua/value.h"

namespace lua {

namespace detail {

template <class... A>
struct TypeList {};

// Return type, parameters and kind of anything callable that a class registers.
template <class F>
struct CallableTraits : CallableTraits<decltype(&F::operator())> {
    static constexpr bool kMember = false;
};
template <class R, class... A>
struct CallableTraits<R (*)(A...)> {
    using Result = R;
    using Params = TypeList<A...>;
    static constexpr bool kMember = false;
};
template <class R, class... A>
struct CallableTraits<R (*)(A...) noexcept> : CallableTraits<R (*)(A...)> {};
template <class R, class C, class... A>
struct CallableTraits<R (C::*)(A...)> {
    using Result = R;
    using Params = TypeList<A...>;
    using Class = C;
    static constexpr bool kMember = true;
};
template <class R, class C, class... A>
struct CallableTraits<R (C::*)(A...) const> : CallableTraits<R (C::*)(A...)> {};
template <class R, class C, class... A>
struct CallableTraits<R (C::*)(A...) noexcept> : CallableTraits<R (C::*)(A...)> {};
template <class R, class C, class... A>
struct CallableTraits<R (C::*)(A...) const noexcept> : CallableTraits<R (C::*)(A...)> {};

template <class List>
struct First {
    using Type = void;
};
template <class A, class... Rest>
struct First<TypeList<A, Rest...>> {
    using Type = A;
};
template <class List>
struct Rest;
template <class A, class... R>
struct Rest<TypeList<A, R...>> {
    using Type = TypeList<R...>;
};

// Whether a parameter takes the object itself: T&, const T&, T*, const T*.
template <class T, class P>
constexpr bool IsSelfParam() {
    using B = std::remove_cv_t<std::remove_pointer_t<std::remove_reference_t<P>>>;
    return (std::is_reference_v<P> || std::is_pointer_v<P>)&&std::is_base_of_v<B, T>;
}

template <class R>
int PushResults(lua_State* L, R&& result) {
    using B = Bare<R>;
    if constexpr (IsTuple<B>::value) {
        std::apply([L](auto&&... values) { (lua::Push(L, values), ...); }, result);
        return static_cast<int>(std::tuple_size_v<B>);
    } else {
        lua::Push(L, std::forward<R>(result));
        return 1;
    }
}

template <class R, class... A, class Fn, size_t... I>
int CallAndPush(lua_State* L, int first, Fn&& fn, TypeList<A...>, std::index_sequence<I...>) {
    // Braced initialisation reads the arguments left to right, so the first bad one is reported.
    std::tuple<decltype(Stack<Bare<A>>::Get(L, 0))...> args{
        Stack<Bare<A>>::Get(L, first + static_cast<int>(I))...};
    if constexpr (std::is_void_v<R>) {
        std::apply(fn, std::move(args));
        return 0;
    } else {
        return PushResults(L, std::apply(fn, std::move(args)));
    }
}

template <class R, class... A, class Fn>
int CallAndPush(lua_State* L, int first, Fn&& fn, TypeList<A...> params) {
    return CallAndPush<R>(L, first, std::forward<Fn>(fn), params, std::index_sequence_for<A...>{});
}

template <class... A>
constexpr int RequiredCount() {
    int required = 0;
    int position = 0;
    ((++position, required = IsOptional<Bare<A>>::value ? required : position), ...);
    return required;
}

template <class... A>
int ScoreArgs(lua_State* L, int first, int count) {
    constexpr int params = static_cast<int>(sizeof...(A));
    if (count < RequiredCount<A...>() || count > params) {
        return -1;
    }
    int total = 0;
    [[maybe_unused]] int position = 0;
    bool fits = true;
    (void)L;
    (void)first;
    (
        [&] {
            if (fits) {
                const int score = Stack<Bare<A>>::Check(L, first + position);
                fits = score >= 0;
                total += score;
            }
            ++position;
        }(),
        ...);
    return fits ? total : -1;
}

template <class R>
std::vector<DescribeFn> ResultDescriptions() {
    if constexpr (std::is_void_v<R>) {
        return {};
    } else if constexpr (IsTuple<Bare<R>>::value) {
        return []<size_t... I>(std::index_sequence<I...>) {
            return std::vector<DescribeFn>{DescribeOf<std::tuple_element_t<I, Bare<R>>>()...};
        }
        (std::make_index_sequence<std::tuple_size_v<Bare<R>>>{});
    } else {
        return {DescribeOf<R>()};
    }
}

template <Overload::Invoke kInvoke, class F, class R, class... A>
Overload MakeOverload(bool method, F f, TypeList<A...>,
                      lua_CFunction alone = &DispatchAlone<kInvoke>) {
    Overload overload;
    overload.invoke = kInvoke;
    overload.dispatchAlone = alone;
    overload.score = &ScoreArgs<A...>;
    overload.target = std::make_shared<F>(std::move(f));
    overload.method = method;
    overload.params = static_cast<int>(sizeof...(A));
    overload.required = RequiredCount<A...>();
    overload.paramTypes = {DescribeOf<A>()...};
    overload.resultTypes = ResultDescriptions<R>();
    return overload;
}

// A member function: the object is the first Lua argument.
template <class T, class F, class R, class... A>
[[gnu::always_inline]] inline int InvokeMember(lua_State* L, const Binding& binding,
                                               const Overload& overload) {
    F& f = *static_cast<F*>(overload.target.get());
    T* self = static_cast<T*>(SelfOf(L, binding));
    return CallAndPush<R>(
        L, binding.base + 1,
        [&](auto&&... args) -> decltype(auto) {
            return (self->*f)(std::forward<decltype(args)>(args)...);
        },
        TypeList<A...>{});
}

// A callable whose first parameter (of type S) is the object, with the Lua arguments from
// `first` on.
template <class T, class F, class R, class S, class... A>
[[gnu::always_inline]] inline int CallWithSelf(lua_State* L, const F& f, T* self, int first) {
    return CallAndPush<R>(
        L, first,
        [&](auto&&... args) -> decltype(auto) {
            if constexpr (std::is_pointer_v<S>) {
                return f(self, std::forward<decltype(args)>(args)...);
            } else {
                return f(*self, std::forward<decltype(args)>(args)...);
            }
        },
        TypeList<A...>{});
}

template <class T, class F, class R, class S, class... A>
[[gnu::always_inline]] inline int InvokeWithSelf(lua_State* L, const Binding& binding,
                                                 const Overload& overload) {
    const F& f = *static_cast<const F*>(overload.target.get());
    T* self = static_cast<T*>(SelfOf(L, binding));
    return CallWithSelf<T, F, R, S, A...>(L, f, self, binding.base + 1);
}

// Callables that carry nothing (functions fixed at compile time, lambdas without captures) are
// made where they are called, so the closure needs its binding only for what is not the common
// case.
template <class F>
constexpr bool kStateless = std::is_empty_v<F>&& std::is_default_constructible_v<F>;

// The closure of a lone method with a stateless callable: an object of exactly the declaring
// class, alive, is called without reading the closure's upvalue (the binding); anything else,
// and every failure, goes the way of DispatchAlone.
template <class T, class F, class R, class S, class... A>
int DispatchStatelessMethod(lua_State* L) {
    constexpr Overload::Invoke kInvoke = &InvokeWithSelf<T, F, R, S, A...>;
    Box* box = BoxAt(L, 1);
    if (!box || box->cls->key != KeyOf<T>() || !IsAlive(*box)) {
        return DispatchAlone<kInvoke>(L);
    }
    int badArgument = 0;
    int results;
    {
        ActiveScope scope(box->cls->core, L);
        try {
            results = CallWithSelf<T, F, R, S, A...>(L, F{}, static_cast<T*>(box->ptr), 2);
        } catch (...) {
            results = CaughtFailure(L, BindingOf(L), badArgument);
        }
    }
    return results >= 0 ? results : RaiseFailure(L, results, badArgument);
}

template <class F, class R, class... A>
[[gnu::always_inline]] inline int InvokeStatic(lua_State* L, const Binding& binding,
                                               const Overload& overload) {
    F& f = *static_cast<F*>(overload.target.get());
    return CallAndPush<R>(
        L, binding.base,
        [&](auto&&... args) -> decltype(auto) { return f(std::forward<decltype(args)>(args)...); },
        TypeList<A...>{});
}

template <class T, class F, class R, class S, class... A>
Overload MakeWithSelf(F f, TypeList<S, A...>) {
    constexpr Overload::Invoke kInvoke = &InvokeWithSelf<T, F, R, S, A...>;
    if constexpr (kStateless<F>) {
        return MakeOverload<kInvoke, F, R>(true, std::move(f), TypeList<A...>{},
                                           &DispatchStatelessMethod<T, F, R, S, A...>);
    } else {
        return MakeOverload<kInvoke, F, R>(true, std::move(f), TypeList<A...>{});
    }
}

template <class F, class R, class... A>
Overload MakeStatic(F f, TypeList<A...> params) {
    return MakeOverload<&InvokeStatic<F, R, A...>, F, R>(false, std::move(f), params);
}

template <class T, class F, class R, class... A>
Overload MakeMember(F f, TypeList<A...> params) {
    return MakeOverload<&InvokeMember<T, F, R, A...>, F, R>(true, std::move(f), params);
}

// A function of class T: member pointers and callables taking the object first are methods,
// anything else static (or everything, when `forceStatic`).
template <class T, class F>
Overload MakeFunction(F f, bool forceStatic) {
    using Traits = CallableTraits<F>;
    using R = typename Traits::Result;
    using Params = typename Traits::Params;
    if constexpr (Traits::kMember) {
        static_assert(std::is_base_of_v<typename Traits::Class, T>,
                      "a member function of another class");
        return MakeMember<T, F, R>(std::move(f), Params{});
    } else if constexpr (IsSelfParam<T, typename First<Params>::Type>()) {
        if (!forceStatic) {
            return MakeWithSelf<T, F, R>(std::move(f), Params{});
        }
        return MakeStatic<F, R>(std::move(f), Params{});
    } else {
        return MakeStatic<F, R>(std::move(f), Params{});
    }
}

// A function known at compile time, as a callable the compiler can inline: member functions
// become callables taking the object first.
template <auto F, class Params = typename CallableTraits<decltype(F)>::Params>
struct Fixed;
template <auto F, class... A>
struct Fixed<F, TypeList<A...>> {
    using Traits = CallableTraits<decltype(F)>;
    template <class Self>
    decltype(auto) operator()(Self& self, A... args) const requires Traits::kMember {
        return (self.*F)(std::forward<A>(args)...);
    }
    decltype(auto) operator()(A... args) const requires(!Traits::kMember) {
        return F(std::forward<A>(args)...);
    }
};

template <class T, auto F>
Overload MakeFixed() {
    using Traits = CallableTraits<decltype(F)>;
    using R = typename Traits::Result;
    using Params = typename Traits::Params;
    if constexpr (Traits::kMember) {
        static_assert(std::is_base_of_v<typename Traits::Class, T>,
                      "a member function of another class");
        return []<class... A>(TypeList<A...>) {
            return MakeWithSelf<T, Fixed<F>, R>(Fixed<F>{}, TypeList<T&, A...>{});
        }(Params{});
    } else if constexpr (IsSelfParam<T, typename First<Params>::Type>()) {
        return MakeWithSelf<T, Fixed<F>, R>(Fixed<F>{}, Params{});
    } else {
        return MakeStatic<Fixed<F>, R>(Fixed<F>{}, Params{});
    }
}

template <class T>
ClassTraits TraitsOf() {
    ClassTraits traits{};
    traits.key = KeyOf<T>();
    traits.type = &typeid(T);
    traits.engineObject = std::is_base_of_v<engine::Object, T>;
    traits.polymorphic = std::is_polymorphic_v<T>;
    if constexpr (std::is_base_of_v<engine::Object, T>) {
        traits.fromObject = [](engine::Object* object) -> void* {
            return dynamic_cast<T*>(object);
        };
    }
    if constexpr (std::is_polymorphic_v<T>) {
        traits.dynamicType = [](void* p) -> const std::type_info& {
            return typeid(*static_cast<T*>(p));
        };
        traits.completeObject = [](void* p) -> void* {
            return dynamic_cast<void*>(static_cast<T*>(p));
        };
    }
    return traits;
}

}  // namespace detail

// Registers a C++ class for scripts, under a dotted path: "Packet" is a global,
// "Tessel.GameManager" the field GameManager of the global table Tessel (made when missing).
//
//   lua::Class<Packet>(state, "Packet")
//       .Constructor<>()
//       .Constructor<int32_t>()
//       .Function<&Packet::writeInt>("writeInt")
//       .Property("Position", &Packet::Position, &Packet::SetPosition)
//       .Property("Size", &Packet::Size);
//
// Engine objects (anything deriving engine::Object) travel as weak handles and have no
// constructors; other classes travel as std::shared_ptr. Registering the same type again adds
// to its registration.
template <class T>
class Class {
  public:
    Class(State& state, std::string_view path)
        : m_core(state.GetCore()), m_info(m_core.OpenClass(detail::TraitsOf<T>(), path)) {}

    // Declares the registered base class: its members are copied into this class's tables, and
    // objects of this class pass wherever the base is expected. Call it first.
    template <class B>
    Class& Base() {
        static_assert(std::is_base_of_v<B, T> && !std::is_same_v<B, T>, "not a base class");
        detail::CastFn up = [](void* p) -> void* { return static_cast<B*>(static_cast<T*>(p)); };
        detail::CastFn down = nullptr;
        if constexpr (std::is_polymorphic_v<B>) {
            down = [](void* p) -> void* { return dynamic_cast<T*>(static_cast<B*>(p)); };
        }
        m_core.SetBase(m_info, detail::KeyOf<B>(), up, down);
        return *this;
    }

    // A constructor with these parameter types, callable as T.New(...) and T(...).
    template <class... A>
    Class& Constructor() {
        static_assert(!std::is_base_of_v<engine::Object, T>,
                      "engine objects are made by the engine, not constructed by scripts");
        // Aggregates are initialised with braces: clang 14 has no parenthesised aggregate
        // initialisation, so make_shared cannot build them from members there.
        constexpr bool kParens = std::is_constructible_v<T, A...>;
        static_assert(kParens || (std::is_aggregate_v<T> && requires(A... args) { T{args...}; }),
                      "no such constructor");
        auto make = [](A... args) {
            if constexpr (kParens) {
                return std::make_shared<T>(std::forward<A>(args)...);
            } else {
                return std::make_shared<T>(T{std::forward<A>(args)...});
            }
        };
        m_core.AddOverload(
            m_info, "New", detail::MemberKind::Constructor,
            detail::MakeStatic<decltype(make), std::shared_ptr<T>>(make, detail::TypeList<A...>{}));
        return *this;
    }

    // A function; registering a name again adds an overload, chosen by argument count and types.
    // Member functions and callables taking the object first are called with method syntax.
    template <class F>
    Class& Function(std::string_view name, F f) {
        const bool method =
            detail::CallableTraits<F>::kMember ||
            detail::IsSelfParam<
                T, typename detail::First<typename detail::CallableTraits<F>::Params>::Type>();
        m_core.AddOverload(m_info, name,
                           method ? detail::MemberKind::Method : detail::MemberKind::StaticFunction,
                           detail::MakeFunction<T>(std::move(f), false));
        return *this;
    }

    // The same for a function fixed at compile time (Function<&Packet::writeInt>("writeInt")),
    // the way to bind member functions: the call is inlined into the closure, and an object of
    // exactly this class is called without reading the closure's binding.
    template <auto F>
    Class& Function(std::string_view name) {
        detail::Overload overload = detail::MakeFixed<T, F>();
        m_core.AddOverload(
            m_info, name,
            overload.method ? detail::MemberKind::Method : detail::MemberKind::StaticFunction,
            std::move(overload));
        return *this;
    }

    // A function called on the class table, whatever its parameters.
    template <class F>
    Class& StaticFunction(std::string_view name, F f) {
        m_core.AddOverload(m_info, name, detail::MemberKind::StaticFunction,
                           detail::MakeFunction<T>(std::move(f), true));
        return *this;
    }

    // A read-only property (obj.Name): a const member function or a callable taking the object.
    template <class G>
    Class& Property(std::string_view name, G get) {
        return AddProperty(name, std::move(get), nullptr);
    }
    // A read-write property (obj.Name, obj.Name = v).
    template <class G, class S>
    Class& Property(std::string_view name, G get, S set) {
        return AddProperty(name, std::move(get), std::move(set));
    }

    // The same with the getter (and setter) fixed at compile time
    // (Property<&Packet::Position, &Packet::SetPosition>("Position")), the way to bind member
    // functions as properties: reads and writes take the short way of fixed functions.
    template <auto G>
    Class& Property(std::string_view name) {
        return AddPropertyOverloads(name, detail::MakeFixed<T, G>(), {});
    }
    template <auto G, auto S>
    Class& Property(std::string_view name) {
        return AddPropertyOverloads(name, detail::MakeFixed<T, G>(), {detail::MakeFixed<T, S>()});
    }

    // A data member, read-write unless it is const.
    template <class M, class C>
    Class& Field(std::string_view name, M C::*member) {
        static_assert(std::is_base_of_v<C, T>, "a field of another class");
        auto get = [member](const T& self) -> const M& { return self.*member; };
        if constexpr (std::is_const_v<M>) {
            return AddProperty(name, get, nullptr);
        } else {
            auto set = [member](T& self, const M& value) { self.*member = value; };
            return AddProperty(name, get, set);
        }
    }
    template <class M, class C>
    Class& ReadOnlyField(std::string_view name, M C::*member) {
        static_assert(std::is_base_of_v<C, T>, "a field of another class");
        return AddProperty(
            name, [member](const T& self) -> const M& { return self.*member; }, nullptr);
    }

    // A property of the class table (T.Name): a callable without parameters, and a setter
    // taking the value.
    template <class G>
    Class& StaticProperty(std::string_view name, G get) {
        return AddStaticProperty(name, std::move(get), nullptr);
    }
    template <class G, class S>
    Class& StaticProperty(std::string_view name, G get, S set) {
        return AddStaticProperty(name, std::move(get), std::move(set));
    }
    // A variable read and written through the class table.
    template <class V>
    Class& StaticField(std::string_view name, V* variable) {
        auto get = [variable]() -> const V& { return *variable; };
        if constexpr (std::is_const_v<V>) {
            return AddStaticProperty(name, get, nullptr);
        } else {
            return AddStaticProperty(name, get, [variable](const V& value) { *variable = value; });
        }
    }
    // A read-only value of the class table.
    template <class V>
    Class& Constant(std::string_view name, V value) {
        return AddStaticProperty(
            name, [value]() -> const V& { return value; }, nullptr);
    }

  private:
    template <class G, class S>
    Class& AddProperty(std::string_view name, G get, S set) {
        std::vector<detail::Overload> setter;
        if constexpr (!std::is_same_v<S, std::nullptr_t>) {
            setter.push_back(detail::MakeFunction<T>(std::move(set), false));
        }
        return AddPropertyOverloads(name, detail::MakeFunction<T>(std::move(get), false),
                                    std::move(setter));
    }

    // `setter` holds the setter, or nothing for a read-only property.
    Class& AddPropertyOverloads(std::string_view name, detail::Overload getter,
                                std::vector<detail::Overload> setter) {
        if (!getter.method || getter.params != 0 || getter.resultTypes.size() != 1) {
            throw Error("the getter of " + m_info.name + "." + std::string(name) +
                        " must take only the object and return one value");
        }
        if (!setter.empty() && (!setter.front().method || setter.front().params != 1)) {
            throw Error("the setter of " + m_info.name + "." + std::string(name) +
                        " must take the object and the value");
        }
        const detail::DescribeFn type = getter.resultTypes.front();
        m_core.AddProperty(m_info, name, false, type, {std::move(getter)}, std::move(setter));
        return *this;
    }

    template <class G, class S>
    Class& AddStaticProperty(std::string_view name, G get, S set) {
        detail::Overload getter = detail::MakeFunction<T>(std::move(get), true);
        if (getter.params != 0 || getter.resultTypes.size() != 1) {
            throw Error("the getter of " + m_info.name + "." + std::string(name) +
                        " must take nothing and return one value");
        }
        std::vector<detail::Overload> setter;
        if constexpr (!std::is_same_v<S, std::nullptr_t>) {
            setter.push_back(detail::MakeFunction<T>(std::move(set), true));
            if (setter.front().params != 1) {
                throw Error("the setter of " + m_info.name + "." + std::string(name) +
                            " must take the value");
            }
        }
        const detail::DescribeFn type = getter.resultTypes.front();
        m_core.AddProperty(m_info, name, true, type, {std::move(getter)}, std::move(setter));
        return *this;
    }

    detail::Core& m_core;
    detail::ClassInfo& m_info;
};

// Registers an enumeration as a table of named integers with IntToEnum(n), which returns n when
// it is one of the values and raises an error otherwise. Reading an unknown name is an error.
//
//   lua::Enum<Endian>(state, "ReadFileStream.ENUM_ENDIAN_MODE")
//       .Value("ENUM_ENDIAN_MODE_BIG", Endian::Big);
template <class E>
class Enum {
  public:
    Enum(State& state, std::string_view path)
        : m_core(state.GetCore()), m_info(m_core.OpenEnum(detail::KeyOf<E>(), path)) {
        static_assert(std::is_enum_v<E>, "not an enumeration");
    }

    Enum& Value(std::string_view name, E value) {
        m_core.AddEnumValue(m_info, name,
                            static_cast<long long>(static_cast<std::underlying_type_t<E>>(value)));
        return *this;
    }

  private:
    detail::Core& m_core;
    detail::EnumInfo& m_info;
};

}  // namespace lua
